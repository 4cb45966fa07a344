// packer.cpp - the greedy single-pass PackedStream coder, its report and self-check.
//
// At every step the packer measures two candidates at the cursor, a fill and a copy,
// by their gain: the bytes a token covers minus the bytes it takes. A token of positive
// gain is written at once (the fill wins ties). With no literal stretch pending, a token
// of gain 0 is written too, but behind the literal anchor: should a literal step follow,
// the stretch starts at the anchor and its literal runs overwrite the zero-gain tokens.
// Otherwise the byte at the cursor joins the literal stretch, which is written as runs
// of up to 64 bytes when the next token or the end comes.
#include "zxsqz/packer.hpp"

#include <cassert>
#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include "pack/chain_search.hpp"
#include "pack/match.hpp"
#include "pack/optimal_parse.hpp"
#include "pack/plain_search.hpp"
#include "pack/scan.hpp"
#include "pack/token_writer.hpp"

namespace zxsqz {
namespace {

using detail::Match;

// Stands for "no candidate" and loses every comparison: real gains are -2 or more.
constexpr int NO_CANDIDATE = -10;

constexpr int copy_gain(int length, int distance) {
    const bool far = length > MAX_SHORT_COPY || distance > MAX_MIDDLE_DISTANCE;
    return far ? length - 3 : length - 2;
}

template <class Search>
class PackerState {
  public:
    // search_args: what the search takes beyond the data and the body's length.
    template <class... SearchArgs>
    PackerState(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                SearchArgs&... search_args)
        : in_(in.data()),
          out_(out.data()),
          body_(in.size() - 1),
          search_(in, body_, search_args...) {}

    std::size_t run() {
        out_[0] = in_[body_];  // the header byte: the last byte travels first
        packed_ = 1;
        literal_slot_ = 1;
        while (cursor_ < body_) step();
        flush_literals();
        out_[packed_++] = END_MARKER;
        return packed_;
    }

  private:
    void step() {
        const int r = find_run();
        const int m = find_match();
        if (r > 0 && r >= m) {
            emit_run();
            move_anchor();
        } else if (m > 0 && m >= r) {
            emit_match();
            move_anchor();
        } else if (!literal_pending_ && r == 0 && r >= m) {
            emit_run();  // zero gain: stays only if no literal step follows
        } else if (!literal_pending_ && m == 0 && m >= r) {
            emit_match();
        } else {
            literal_pending_ = true;
            ++cursor_;
        }
    }

    // The anchor follows the last token of positive gain.
    void move_anchor() {
        literal_pending_ = false;
        literal_start_ = cursor_;
        literal_slot_ = packed_;
    }

    int find_run() {
        // The bytes from the cursor equal to its byte, up to MAX_FILL and the body's end.
        // A search that scans runs itself keeps its last scan, so it is done once.
        const std::size_t end = std::min<std::size_t>(body_ - cursor_, MAX_FILL);
        std::size_t count;
        if constexpr (requires { search_.run_length(cursor_); })
            count = std::min(search_.run_length(cursor_), end);
        else
            count = detail::equal_bytes(in_ + cursor_, 1, end, in_[cursor_]);
        run_count_ = static_cast<int>(count);
        if (count == 1) return NO_CANDIDATE;
        return count <= MAX_SHORT_FILL ? run_count_ - 2 : run_count_ - 3;
    }

    int find_match() {
        match_ = search_.find(cursor_);
        if (match_.length == 0) return NO_CANDIDATE;
        return copy_gain(match_.length, match_.distance);
    }

    void flush_literals() {
        if (!literal_pending_) return;
        std::size_t n = cursor_ - literal_start_;
        while (n > 0) {
            const std::size_t k = std::min<std::size_t>(n, MAX_LITERAL_RUN);
            n -= k;
            literal_slot_ = detail::write_literal_run(out_, literal_slot_, in_ + literal_start_, k);
            literal_start_ += k;
        }
        packed_ = literal_slot_;
    }

    void emit_run() {
        flush_literals();
        packed_ = detail::write_fill(out_, packed_, run_count_, in_[cursor_]);
        advance(static_cast<std::size_t>(run_count_));
    }

    void emit_match() {
        flush_literals();
        packed_ = detail::write_copy(out_, packed_, match_.length, match_.distance);
        advance(static_cast<std::size_t>(match_.length));
    }

    // Moves the cursor past a token; the search still sees every covered position.
    void advance(std::size_t count) {
        search_.skip(cursor_ + 1, count - 1);
        cursor_ += count;
    }

    const std::uint8_t* in_;
    std::uint8_t* out_;
    std::size_t body_;  // bytes the tokens cover: all but the last
    Search search_;

    std::size_t cursor_ = 0;
    std::size_t packed_ = 0;
    bool literal_pending_ = false;
    std::size_t literal_start_ = 0;
    std::size_t literal_slot_ = 0;
    int run_count_ = 0;
    Match match_;
};

template <class Search, class... SearchArgs>
std::size_t pack_with(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                      SearchArgs&... search_args) {
    return PackerState<Search>(data, out, search_args...).run();
}

}  // namespace

struct PackWorkspace::Impl {
    detail::FastSearch::Tables chains;
    detail::OptimalTables optimal;  // the optimal parse's levels grow on first use
};

// The tables are left uninitialised: every search clears what it reads first.
PackWorkspace::PackWorkspace() : impl_(std::make_unique_for_overwrite<Impl>()) {}
PackWorkspace::~PackWorkspace() = default;
PackWorkspace::PackWorkspace(PackWorkspace&&) noexcept = default;
PackWorkspace& PackWorkspace::operator=(PackWorkspace&&) noexcept = default;

std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        PackWorkspace& workspace, MatchSearch search) {
    assert(!data.empty() && data.size() <= MAX_DATA);
    assert(out.size() >= packed_bound(data.size()));
    switch (search) {
        case MatchSearch::plain:
            return pack_with<detail::PlainSearch>(data, out);
        case MatchSearch::fast:
            return pack_with<detail::FastSearch>(data, out, workspace.impl_->chains);
    }
    return 0;
}

std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        MatchSearch search) {
    if (search == MatchSearch::plain) {
        assert(!data.empty() && data.size() <= MAX_DATA);
        assert(out.size() >= packed_bound(data.size()));
        return pack_with<detail::PlainSearch>(data, out);
    }
    PackWorkspace workspace;
    return pack_stream(data, out, workspace, search);
}

std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        PackWorkspace& workspace, Parse parse) {
    switch (parse) {
        case Parse::greedy:
            break;
        case Parse::best:
            return detail::pack_optimal(data, out, workspace.impl_->chains,
                                        workspace.impl_->optimal);
        case Parse::fast_unpack:
            return detail::pack_fast_unpack(data, out, workspace.impl_->chains,
                                            workspace.impl_->optimal, FAST_UNPACK_BYTE);
    }
    return pack_stream(data, out, workspace, MatchSearch::fast);
}

std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        Parse parse) {
    PackWorkspace workspace;
    return pack_stream(data, out, workspace, parse);
}

namespace {

// The report and the self-check around a stream that `packer` writes into out.
template <class Packer>
PackResult pack_and_check(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                          std::ostream& report, Packer packer) {
    report << "Paking...\n";
    PackResult result;
    result.packed_length = packer();

    char line[160];
    std::snprintf(
        line, sizeof line, "Source lenght: %d\nPacked lenght: %d\nRatio: %.1f%%\n",
        static_cast<int>(data.size()), static_cast<int>(result.packed_length),
        static_cast<double>(result.packed_length * 100) / static_cast<double>(data.size()));
    report << line;

    // The check buffer starts cleared, so bytes a faulty stream never writes read as 0.
    std::vector<std::uint8_t> check(data.size(), 0);
    const DecodeResult decoded = unpack(out.first(result.packed_length), check);
    result.verified = decoded.ok() && decoded.out_length == data.size() &&
                      std::equal(check.begin(), check.end(), data.begin());
    report << (result.verified ? "File compare: OK\n\n" : "File compare: ERROR!\n\n");
    return result;
}

}  // namespace

PackResult pack(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                std::ostream& report, MatchSearch search) {
    return pack_and_check(data, out, report, [&] { return pack_stream(data, out, search); });
}

PackResult pack(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                std::ostream& report, Parse parse) {
    return pack_and_check(data, out, report, [&] { return pack_stream(data, out, parse); });
}

}  // namespace zxsqz
