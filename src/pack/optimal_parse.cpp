// optimal_parse.cpp - the optimal parse: the shortest stream the packer's token forms allow.
//
// The problem
// -----------
// A stream is the header byte, tokens covering the body (all data bytes but the last) and
// the end marker, so the shortest stream is the cheapest cover of the body by tokens.
// The price of a token depends only on its form: a literal run of m bytes (1 to 64) costs
// 1 + m bytes, so a stretch of literals is a chain of such runs; a fill of 2 to 32 bytes,
// or a copy of 2 to 9 bytes from at most 3071 back, costs 2; a fill of 33 to 8192 bytes,
// or a copy of 3 to 255 bytes from at most 8191 back (10 or more, or from beyond 3071),
// costs 3. Every length up to a match's length is a match at the same distance.
//
// Levels instead of positions
// ---------------------------
// Let H(x) be the least cost of covering the first x body bytes. H never falls as x grows:
// the last token of a cover of x + 1 bytes, shortened by one byte, covers x bytes for no
// more (a literal run loses a byte; a fill or copy of 33 or 10 turns into the cheaper form
// of 32 or 9; a copy of 3 from beyond 3071, a copy of 2 or a fill of 2 become literals of
// the same price). So the positions of cost k or less form a prefix [0, R_k], and the
// parse computes R_0 = 0, R_1, R_2, ... until R_K reaches the body's end: K is the
// shortest body cover, K + 2 the shortest stream.
//
// A token of price c from any x <= R_{k-c} ends at most at R_k, and the farthest of each
// kind starts at R_{k-c} itself: with L(x) the longest match at x, x + L(x) never falls
// as x grows (a match at x - 1 is one byte shorter at x, same distance), and likewise
// x + min(9, L(x)) for the matches within 3071, and x + min(cap, run length) for fills.
// Where the kind gives nothing at R_{k-c} (no match of 3, no pair within 3071, no run of
// 2), the earlier positions reach no further than R_{k-c} + 2 or + 1, which literals of
// the same price reach too. Literal runs of m bytes from x <= R_{k-1-m} end at most at
// R_{k-1-m} + m. So
//
//   R_k = max( R_{k-1},                                             nothing new
//              R_{k-1-m} + m               for m = 1 .. 64,          a literal run
//              R_{k-2} + min(9, L_near),   R_{k-2} + min(32, run),   price 2
//              R_{k-3} + L_far,            R_{k-3} + min(8192, run)  price 3 )
//
// with the searches asked only at the positions R_j: the greatest of these is exactly the
// farthest position of cost k, which proves the parse shortest. (tests/optimal_test.cpp
// holds it to an exhaustive search and to a plain shortest path over every distance.)
//
// Of the shortest, the fastest
// ---------------------------
// Of the streams of that length, the parse picks the one z80/depack_fast.asm unpacks in
// the fewest T-states by the model in depack_cost.hpp. Every shortest stream is a chain of
// tight tokens (a token of price c from y to x with H(x) = H(y) + c), and within a level
// the positions that lie on some shortest stream form a suffix of it, up to R_k; so
// fastest_cover.cpp runs a shortest path by T-states backwards over the weighed positions
// of each level, through every tight token between them: every literal run, every fill
// and copy length, near or middle copy by the longest match within 2047 and within 3071.
//
// What it weighs: in each level, R_k and the WEIGHED_PER_LEVEL - 1 positions below it (all of a
// level narrower than that). A shortest stream that passes a position farther below its level's
// reach is not weighed; the suffix property detects when that can happen (the level's
// lowest weighed position lies on a shortest stream: pack_optimal reports it through
// `exact`). The length is exact in every case: the stream through the R_k is always
// weighed. Measured over the corpus files of at most 40000 bytes, with
// depack_fast: 30.26 T-states a byte when only tokens that end at an R_k were weighed,
// 29.19 with WEIGHED_PER_LEVEL = 4, 29.10 with 8, 29.08 with 32 and 29.07 weighing every
// shortest stream; the time of the parse grows with WEIGHED_PER_LEVEL (every weighed position is
// probed), and 4 keeps the corpus within five times the greedy pack.
//
// Costs
// -----
// Time: the level pass probes every weighed position, in ascending order: a ChainSearch
// find (which files positions as the greedy parse's does), its run length and, where the
// longest match lies beyond 2047, a NearSearch find; its levels cost a constant amount
// of work each (a sliding maximum over the last 64 levels gives the literal runs). The
// choice costs, per weighed position, the tight tokens into the useful suffixes of the
// levels it reaches. make bench gives the corpus at about four and a half times the
// greedy parse's time, and no input at more than about fourteen.
// Memory: a Level of 16 bytes per stream byte, a Candidate of 32 bytes per weighed
// position (at most 2.1 MiB each for 64 KiB of data), the ChainSearch tables and 144 KiB
// of NearSearch tables.
#include "pack/optimal_parse.hpp"

#include <algorithm>
#include <cassert>

#include "pack/monotone_queue.hpp"
#include "pack/token.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {
namespace {

// The positions weighed in each level: its reach and the WEIGHED_PER_LEVEL - 1 below it,
// or all of the level's if it has fewer (see "Of the shortest, the fastest" above).
constexpr std::size_t WEIGHED_PER_LEVEL = 4;

class OptimalParse {
  public:
    OptimalParse(std::span<const std::uint8_t> data, std::size_t start, ChainSearch::Tables& chains,
                 OptimalTables& tables)
        : in_(data.data()),
          start_(start),
          body_(data.size() - 1),
          chain_(data, body_, chains),
          near_(data, body_, tables.near),
          levels_(tables.levels),
          cands_(tables.candidates) {
        // No stream is longer than packed_bound, so no cover costs more than that.
        levels_.resize(packed_bound(data.size()) + 1);
        cands_.clear();
        cands_.reserve(std::min<std::size_t>(body_ + 1, 4096));
    }

    // Writes the stream; returns its length. exact: whether the choice among the shortest
    // streams weighed all of them.
    std::size_t run(std::uint8_t* out, bool& exact) {
        exact = true;
        std::size_t at = 0;
        out[at++] = in_[body_];  // the header byte: the last byte travels first
        if (body_ > start_) {
            const std::size_t last = find_levels();
            exact = choose_fastest(levels_, last, cands_, body_);
            at = write_tokens(out, at);
        }
        out[at++] = END_MARKER;
        return at;
    }

  private:
    // The levels up to the first that reaches the body's end; returns its number.
    std::size_t find_levels() {
        levels_[0] = {static_cast<std::uint32_t>(start_), 0, 0, NONE};
        add_candidate(start_, 0);
        std::size_t k = 0;
        literal_from_.clear();
        while (levels_[k].reach < body_) {
            ++k;
            if (k >= 3 && levels_[k - 3].top != NONE) push_window(k - 3);
            literal_from_.drop_front([k](std::uint32_t j) { return j + 65 < k; });
            next_level(k);
        }
        return k;
    }

    const Candidate* top(std::size_t k) const {
        return levels_[k].top != NONE ? &cands_[levels_[k].top] : nullptr;
    }

    void next_level(std::size_t k) {
        const Candidate* two = k >= 2 ? top(k - 2) : nullptr;
        const Candidate* three = k >= 3 ? top(k - 3) : nullptr;
        const std::size_t before = levels_[k - 1].reach;

        // The farthest position of cost k.
        std::size_t r = before;
        if (two != nullptr) {
            r = std::max<std::size_t>(r, two->pos + 1);
            if (two->middle_length >= 2)
                r = std::max<std::size_t>(r, two->pos + two->middle_length);
            if (two->fill >= 2)
                r = std::max<std::size_t>(r, two->pos + std::min<int>(two->fill, MAX_SHORT_FILL));
        }
        if (three != nullptr) {
            if (three->far_length >= 3)
                r = std::max<std::size_t>(r, three->pos + three->far_length);
            if (three->fill > MAX_SHORT_FILL)
                r = std::max<std::size_t>(r, three->pos + three->fill);
        }
        if (!literal_from_.empty()) {
            const std::size_t lit = literal_from_.front();
            r = std::max(r, std::min<std::size_t>(body_, levels_[lit].reach + (k - 1 - lit)));
        }

        Level& cur = levels_[k];
        cur = {static_cast<std::uint32_t>(r), NONE, NONE, NONE};
        if (r == before) return;
        // The level's positions are (before, r]; the last WEIGHED_PER_LEVEL are weighed.
        const std::size_t from =
            r - before > WEIGHED_PER_LEVEL ? r - WEIGHED_PER_LEVEL + 1 : before + 1;
        cur.first = static_cast<std::uint32_t>(cands_.size());
        for (std::size_t pos = from; pos <= r; ++pos) add_candidate(pos, k);
        cur.top = static_cast<std::uint32_t>(cands_.size() - 1);
    }

    // Files pos as a candidate of level k, with what the searches find there.
    void add_candidate(std::size_t pos, std::size_t k) {
        Candidate c;
        static_cast<PositionProbe&>(c) = probe_position(chain_, near_, pos, body_);
        c.pos = static_cast<std::uint32_t>(pos);
        c.level = static_cast<std::uint32_t>(k);
        c.next = NONE;
        c.tstates = UNREACHED;
        cands_.push_back(c);
    }

    // Keeps the window of levels j (newest last) whose literal runs may end at the next
    // level, with the one of the largest R_j - j first.
    void push_window(std::size_t j) {
        const auto key = [this](std::size_t i) {
            return static_cast<std::int64_t>(levels_[i].reach) - static_cast<std::int64_t>(i);
        };
        literal_from_.push(static_cast<std::uint32_t>(j),
                           [&](std::uint32_t i) { return key(i) <= key(j); });
    }

    // Writes the chosen tokens, first to last.
    std::size_t write_tokens(std::uint8_t* out, std::size_t at) {
        for (std::uint32_t i = 0; cands_[i].pos != body_; i = cands_[i].next) {
            const Candidate& c = cands_[i];
            at = write_probed_token(out, at, static_cast<TokenKind>(c.form), c.length, c, in_,
                                    c.pos);
        }
        return at;
    }

    const std::uint8_t* in_;
    std::size_t start_;  // the first position the stream covers; before it, the dictionary
    std::size_t body_;
    ChainSearch chain_;
    NearSearch near_;
    std::vector<Level>& levels_;
    std::vector<Candidate>& cands_;
    // The levels j whose literal runs may end at the next level, the one of the largest
    // R_j - j first.
    MonotoneQueue<128> literal_from_;
};

}  // namespace

std::size_t pack_optimal(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                         ChainSearch::Tables& chains, OptimalTables& tables, bool* exact,
                         std::size_t start) {
    assert(start < data.size() && data.size() <= MAX_DATA);
    assert(out.size() >= packed_bound(data.size() - start));
    bool weighed_all = true;
    const std::size_t n = OptimalParse(data, start, chains, tables).run(out.data(), weighed_all);
    if (exact != nullptr) *exact = weighed_all;
    return n;
}

}  // namespace zxsqz::detail
