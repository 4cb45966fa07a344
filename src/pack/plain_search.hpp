// plain_search.hpp - PlainSearch, the plain search, the reference: every distance, every step.
//
// Tries each distance from 1 to MAX_DISTANCE, nearest first, and keeps a match only when
// it is strictly longer than the one kept, so of equally long matches the nearest wins.
// Up to 8191 x 255 byte comparisons a step: far too slow for everyday use, but plainly
// right, and so the yardstick that every faster search is proved against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pack/match.hpp"
#include "pack/scan.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {

class PlainSearch {
  public:
    // body: the number of leading bytes of data that matches may cover.
    PlainSearch(std::span<const std::uint8_t> data, std::size_t body)
        : in_(data.data()), body_(body) {}

    Match find(std::size_t pos) const {
        Match best;
        const std::size_t max_len = std::min<std::size_t>(MAX_COPY, body_ - pos);
        const std::size_t max_dist = std::min<std::size_t>(MAX_DISTANCE, pos);
        for (std::size_t d = 1; d <= max_dist; ++d) {
            const std::uint8_t* ref = in_ + pos - d;
            std::size_t len = 0;
            while (len < max_len && ref[len] == in_[pos + len]) ++len;
            if (static_cast<int>(len) > best.length) {
                best.length = static_cast<int>(len);
                best.distance = static_cast<int>(d);
            }
        }
        return best;
    }

    std::size_t run_length(std::size_t pos) { return runs_.length(in_, pos, body_); }

  private:
    const std::uint8_t* in_;
    std::size_t body_;
    RunScan runs_;
};

}  // namespace zxsqz::detail
