// greedy_parse.hpp - the greedy single-pass PackedStream coder (private).
//
// At every step the parse measures two candidates at the cursor, a fill and a copy,
// by their gain: the bytes a token covers minus the bytes it takes. A token of positive
// gain is written at once (the fill wins ties). With no literal stretch pending, a token
// of gain 0 is written too, but behind the literal anchor: should a literal step follow,
// the stretch starts at the anchor and its literal runs overwrite the zero-gain tokens.
// Otherwise the byte at the cursor joins the literal stretch, which is written as runs
// of up to 64 bytes when the next token or the end comes.
//
// It asks the search once per step, at ascending positions, and is written over any
// MatchSearch: ChainSearch for packing, PlainSearch as the reference the tests compare
// it with. Both give the same stream, byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pack/match.hpp"
#include "pack/token_writer.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {

// Stands for "no candidate" and loses every comparison: real gains are -2 or more.
constexpr int NO_CANDIDATE = -10;

constexpr int copy_gain(int length, int distance) {
    const bool far = length > MAX_SHORT_COPY || distance > MAX_MIDDLE_DISTANCE;
    return far ? length - 3 : length - 2;
}

template <MatchSearch Search>
class GreedyParse {
  public:
    // search: a search over in's body (all but its last byte), not yet asked. The stream
    // covers in from `start` on; the bytes before it are a dictionary that copies may
    // reach into.
    GreedyParse(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Search& search,
                std::size_t start)
        : in_(in.data()),
          out_(out.data()),
          body_(in.size() - 1),
          search_(search),
          cursor_(start),
          literal_start_(start) {}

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
        const std::size_t count = std::min<std::size_t>(search_.run_length(cursor_), MAX_FILL);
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
            literal_slot_ = write_literal_run(out_, literal_slot_, in_ + literal_start_, k);
            literal_start_ += k;
        }
        packed_ = literal_slot_;
    }

    void emit_run() {
        flush_literals();
        packed_ = write_fill(out_, packed_, run_count_, in_[cursor_]);
        advance(static_cast<std::size_t>(run_count_));
    }

    void emit_match() {
        flush_literals();
        packed_ = write_copy(out_, packed_, match_.length, match_.distance);
        advance(static_cast<std::size_t>(match_.length));
    }

    // Moves the cursor past a token; later matches may still start in what it covers.
    void advance(std::size_t count) { cursor_ += count; }

    const std::uint8_t* in_;
    std::uint8_t* out_;
    std::size_t body_;  // bytes the tokens cover: all but the last
    Search& search_;

    std::size_t cursor_;
    std::size_t packed_ = 0;
    bool literal_pending_ = false;
    std::size_t literal_start_;
    std::size_t literal_slot_ = 0;
    int run_count_ = 0;
    Match match_;
};

// Packs data[start..] (1 or more bytes; data at most MAX_DATA bytes) into out (at least
// packed_bound(data.size() - start) bytes), with data[0..start) as a dictionary that
// copies may reach into, and search, a search over data's body not yet asked. Returns
// the stream's length.
template <MatchSearch Search>
std::size_t pack_greedy(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        Search& search, std::size_t start = 0) {
    return GreedyParse<Search>(data, out, search, start).run();
}

}  // namespace zxsqz::detail
