// fastest_cover.cpp - of the shortest covers, the one the fast depacker unpacks soonest.
//
// The level pass (optimal_parse.cpp) gives H(x), the least cost of covering the first x
// body bytes, as levels: H(x) = k for x in (R_{k-1}, R_k]. A cover of the least cost K
// passes each of its positions x at cost exactly H(x) (a cheaper way to x would give a
// cheaper cover), so its tokens are tight: a token of price c from y ends at x with
// H(x) = H(y) + c. Conversely every chain of tight tokens from 0 to the body's end is a
// shortest cover. So the fastest shortest cover is a shortest path by T-states through the
// tight tokens, from the body's end backwards: F(y), the fewest T-states from y to the end
// over tight tokens, is the least over the tight tokens from y of the token's T-states
// (depack_cost.hpp) plus F at its end. A position with such a way on is useful.
//
// Within a level the useful positions are a suffix [u_k, R_k]: with G(x) the least cost
// of covering the body from x on, x is useful exactly when H(x) + G(x) = K, and G never
// rises as x grows (the first token of a cover from x, cut by one byte at its start, covers
// from x + 1 for no more), so if x is useful every later position of its level is too.
// So the tight tokens of one kind from y into level k end at the positions of
// [u_k, R_k] within the kind's lengths from y, and those are walked; literal runs of 2 to
// 64 bytes cost 51 + 21 m T-states, linear in m, and are taken from a sliding window of
// the useful positions x in (y + 1, y + 64] that keeps the one with the largest
// H(x) - x (a run from y to x is tight when H(x) - x = H(y) - y + 1, and no position in
// reach has more), then the fewest F(x) + 21 x.
//
// Only the candidates are weighed: positions of a level up to some depth below its reach.
// The suffix property tells when that is enough: if a level's lowest candidate is not
// useful, no position below it is either. If it is, and positions below it were left
// out, covers through those were not weighed, and this returns false.
#include <cassert>

#include "pack/depack_cost.hpp"
#include "pack/monotone_queue.hpp"
#include "pack/optimal_parse.hpp"

namespace zxsqz::detail {
namespace {

constexpr std::uint64_t LITERAL_T_PER_BYTE = 21;
static_assert(depack_fast_tstates(TokenKind::literal_run, 3) -
                  depack_fast_tstates(TokenKind::literal_run, 2) ==
              LITERAL_T_PER_BYTE);
constexpr std::uint64_t LITERAL_T_BASE =
    depack_fast_tstates(TokenKind::literal_run, 2) - 2 * LITERAL_T_PER_BYTE;

class Chooser {
  public:
    Chooser(std::vector<Level>& levels, std::size_t last, std::vector<Candidate>& cands,
            std::size_t body)
        : levels_(levels), last_(last), cands_(cands), body_(body) {}

    bool run() {
        for (std::size_t k = 0; k <= last_; ++k) levels_[k].useful_from = NONE;
        pushed_ = cands_.size();
        bool exact = true;
        for (std::size_t i = cands_.size(); i-- > 0;) {
            Candidate& y = cands_[i];
            slide_window(i);
            if (y.pos == body_) {
                y.tstates = 0;
            } else {
                weigh(y);
            }
            Level& lv = levels_[y.level];
            if (y.tstates != UNREACHED) lv.useful_from = y.pos;
            // The level's lowest candidate: were positions below it left out, they might
            // lie on shortest covers too.
            if (i == lv.first && lv.useful_from == y.pos && y.level > 0 &&
                y.pos > levels_[y.level - 1].reach + 1)
                exact = false;
        }
        assert(cands_[0].tstates != UNREACHED);
        return exact;
    }

  private:
    // The useful candidate at position x of level k, or nullptr.
    const Candidate* useful(std::size_t k, std::size_t x) const {
        if (k > last_) return nullptr;
        const Level& lv = levels_[k];
        if (lv.useful_from == NONE || x < lv.useful_from || x > lv.reach) return nullptr;
        return &cands_[lv.top - (lv.reach - x)];
    }

    void consider(Candidate& y, const Candidate& x, TokenKind form, std::uint64_t t) {
        const std::uint64_t total = x.tstates + t;
        if (total < y.tstates) {
            y.tstates = static_cast<std::uint32_t>(total);
            y.form = static_cast<std::uint8_t>(form);
            y.length = static_cast<std::uint16_t>(x.pos - y.pos);
            y.next = static_cast<std::uint32_t>(&x - cands_.data());
        }
    }

    // Every tight token from y of price c into level k whose length is in [lo, hi].
    template <class Cost>
    void tokens_into(Candidate& y, std::size_t price, std::size_t lo, std::size_t hi, Cost cost) {
        const std::size_t k = y.level + price;
        if (lo > hi || k > last_ || levels_[k].useful_from == NONE) return;
        const std::size_t from = std::max<std::size_t>(y.pos + lo, levels_[k].useful_from);
        const std::size_t to = std::min<std::size_t>(y.pos + hi, levels_[k].reach);
        for (std::size_t x = from; x <= to; ++x) {
            const Candidate* c = useful(k, x);
            if (c == nullptr || c->tstates == UNREACHED) continue;
            const auto n = static_cast<int>(x - y.pos);
            consider(y, *c, cost(n), depack_fast_tstates(cost(n), n));
        }
    }

    void weigh(Candidate& y) {
        // One literal.
        if (const Candidate* x = useful(y.level + 2, y.pos + 1))
            consider(y, *x, TokenKind::literal_run, depack_fast_tstates(TokenKind::literal_run, 1));
        // Literal runs of 2 to 64: the window's best.
        if (!window_.empty()) {
            const Candidate& x = cands_[window_.front()];
            if (key_level(x) == key_level(y) + 1)
                consider(y, x, TokenKind::literal_run,
                         LITERAL_T_BASE + LITERAL_T_PER_BYTE * (x.pos - y.pos));
        }
        const std::size_t fill = y.fill;
        const std::size_t short_fill = std::min<std::size_t>(fill, MAX_SHORT_FILL);
        tokens_into(y, 2, 2, short_fill, [](int) { return TokenKind::short_fill; });
        tokens_into(y, 2, 2, y.middle_length, [&y](int n) {
            return n <= y.near_length ? TokenKind::near_copy : TokenKind::middle_copy;
        });
        tokens_into(y, 3, MAX_SHORT_FILL + 1, fill, [](int) { return TokenKind::long_fill; });
        tokens_into(y, 3, 3, y.far_length, [](int) { return TokenKind::far_copy; });
    }

    // H(x) - x, shifted to stay positive.
    static std::int64_t key_level(const Candidate& c) {
        return static_cast<std::int64_t>(c.level) - static_cast<std::int64_t>(c.pos);
    }
    static std::uint64_t key_t(const Candidate& c) {
        return c.tstates + LITERAL_T_PER_BYTE * c.pos;
    }

    // Before weighing candidate i: the window holds the useful candidates x in
    // (pos + 1, pos + 64], the best first (largest H(x) - x, then fewest F(x) + 21 x).
    void slide_window(std::size_t i) {
        const std::size_t pos = cands_[i].pos;
        while (pushed_ > i + 1 && cands_[pushed_ - 1].pos >= pos + 2) {
            --pushed_;
            const Candidate& x = cands_[pushed_];
            if (x.tstates == UNREACHED) continue;
            window_.push(static_cast<std::uint32_t>(pushed_), [&](std::uint32_t i) {
                const Candidate& back = cands_[i];
                return !(key_level(back) > key_level(x) ||
                         (key_level(back) == key_level(x) && key_t(back) < key_t(x)));
            });
        }
        window_.drop_front([&](std::uint32_t i) { return cands_[i].pos > pos + MAX_LITERAL_RUN; });
    }

    std::vector<Level>& levels_;
    std::size_t last_;
    std::vector<Candidate>& cands_;
    std::size_t body_;
    MonotoneQueue<128> window_;  // > 63 positions in the window
    std::size_t pushed_ = 0;     // the lowest candidate offered to the window
};

}  // namespace

bool choose_fastest(std::vector<Level>& levels, std::size_t last,
                    std::vector<Candidate>& candidates, std::size_t body) {
    return Chooser(levels, last, candidates, body).run();
}

}  // namespace zxsqz::detail
