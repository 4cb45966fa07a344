// near_search.hpp - NearSearch: the longest match within MAX_MIDDLE_DISTANCE and the longest
// within MAX_NEAR_DISTANCE, cut at MAX_SHORT_COPY bytes, for the optimal parse.
//
// The optimal parse needs two matches at a position: the longest within MAX_DISTANCE
// (ChainSearch finds it, nearest first) and the longest within MAX_MIDDLE_DISTANCE, of
// which only MAX_SHORT_COPY bytes can be used at the price of two bytes. When the first
// lies within MAX_NEAR_DISTANCE it serves for both short kinds; only otherwise is this
// search asked, and then only how long, up to MAX_SHORT_COPY, and where, within each of
// the two windows: a copy from within MAX_NEAR_DISTANCE is a near copy, one from farther
// a middle copy, which costs the fast depacker more T-states.
//
// Algorithm
// ---------
// Positions are filed, only when a search needs them and never more than
// MAX_MIDDLE_DISTANCE back, on two hash chains, of the next SPAN bytes and of the next
// three, newest first, and in a table of the newest position of every pair of bytes. A
// search first walks the chain of SPAN bytes to the first position within reach that
// really shares them: the nearest match of the full length. Without one, it walks the
// chain of three bytes within reach and keeps the nearest of the longest (only a strictly
// longer match replaces the one kept), and the best kept when the walk first passes
// MAX_NEAR_DISTANCE is the nearer window's; without a match of three, the pair table gives
// the nearest pair. So it finds what trying every distance would.
//
// Costs
// -----
// Memory: 128 KiB of pair table, 8 KiB of heads and 8 KiB of links per chain, in Tables
// that the caller owns; they are cleared by the first search of a pack, so a pack that
// never asks pays nothing. Time: a hash and three stores for every position filed; a
// search walks one chain within 3071 bytes, which is long only for data of very few
// symbols, and there the chain of SPAN bytes mostly answers at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "pack/match.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {

class NearSearch {
  public:
    static constexpr std::size_t SPAN = MAX_SHORT_COPY;
    static constexpr std::size_t REACH = MAX_MIDDLE_DISTANCE;
    static constexpr std::size_t NEAR = MAX_NEAR_DISTANCE;
    static constexpr std::size_t SLOTS = 4096;  // ring of positions: > REACH, power of 2
    static constexpr std::size_t HEAD_BITS = 12;
    static_assert(SLOTS > REACH);

    struct Tables {
        std::array<std::uint16_t, 65536> pairs;           // newest position + 1 per pair of bytes
        std::array<std::uint16_t, 2 << HEAD_BITS> heads;  // [0]: three bytes, [1]: SPAN
        std::array<std::uint16_t, 2 * SLOTS> links;       // position + 1, 0: none
    };

    // body: the number of leading bytes of data that matches may cover.
    NearSearch(std::span<const std::uint8_t> data, std::size_t body, Tables& tables)
        : in_(data.data()), size_(data.size()), body_(body), t_(&tables) {}

    struct Found {
        Match middle;  // within REACH
        Match near;    // within MAX_NEAR_DISTANCE
    };

    // The nearest of the longest matches at pos within REACH and within MAX_NEAR_DISTANCE
    // bytes back, cut at SPAN bytes and at the body's end; length 0 when not even two
    // bytes match. Positions are asked for in ascending order.
    Found find(std::size_t pos) {
        if (pos + 2 > body_) return {};
        if (!cleared_) {
            t_->pairs.fill(0);
            t_->heads.fill(0);
            cleared_ = true;
        }
        file_up_to(pos);
        const std::size_t cap = std::min(SPAN, body_ - pos);
        const std::size_t oldest = pos > REACH ? pos - REACH : 0;
        const std::size_t near_oldest = pos > NEAR ? pos - NEAR : 0;
        const std::uint8_t* cur = in_ + pos;
        Found found;
        if (cap == SPAN) {
            for (std::size_t node = t_->heads[head(pos, 1)]; node != 0;) {
                const std::size_t p = node - 1;
                if (p < oldest || p >= pos) break;
                if (std::memcmp(in_ + p, cur, SPAN) == 0) {
                    found.middle = {static_cast<int>(SPAN), static_cast<int>(pos - p)};
                    if (p >= near_oldest) return {found.middle, found.middle};
                    break;
                }
                const std::size_t next = t_->links[SLOTS + (p & (SLOTS - 1))];
                if (next >= node) break;
                node = next;
            }
        }
        Match best;
        bool near_done = false;
        if (cap >= 3 && pos + 3 <= size_) {
            for (std::size_t node = t_->heads[head(pos, 0)]; node != 0;) {
                const std::size_t p = node - 1;
                if (p < oldest || p >= pos) break;
                if (p < near_oldest && !near_done) {
                    found.near = best;
                    near_done = true;
                    if (found.middle.length != 0) break;  // the full length lies beyond
                }
                std::size_t len = 0;
                while (len < cap && in_[p + len] == cur[len]) ++len;
                if (static_cast<int>(len) > best.length && len >= 3) {
                    best = {static_cast<int>(len), static_cast<int>(pos - p)};
                    if (len == cap) break;
                }
                const std::size_t next = t_->links[p & (SLOTS - 1)];
                if (next >= node) break;
                node = next;
            }
        }
        if (!near_done) found.near = best;
        if (found.middle.length == 0) found.middle = best;
        const std::size_t node = t_->pairs[pair(pos)];
        if (node != 0 && node - 1 >= oldest && node - 1 < pos) {
            const Match pair_match = {2, static_cast<int>(pos - (node - 1))};
            if (found.middle.length == 0) found.middle = pair_match;
            if (found.near.length == 0 && node - 1 >= near_oldest) found.near = pair_match;
        }
        return found;
    }

  private:
    std::size_t pair(std::size_t p) const { return std::size_t{in_[p]} << 8 | in_[p + 1]; }

    // The head index of p's chain of three bytes (level 0) or of SPAN bytes (level 1).
    std::size_t head(std::size_t p, int level) const {
        std::uint64_t key;
        if (level == 0) {
            key = std::uint64_t{in_[p]} | std::uint64_t{in_[p + 1]} << 8 |
                  std::uint64_t{in_[p + 2]} << 16;
        } else {
            std::memcpy(&key, in_ + p, 8);
            key ^= std::uint64_t{in_[p + 8]} << 29;
        }
        const std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
        return (level << HEAD_BITS) | static_cast<std::size_t>(h >> (64 - HEAD_BITS));
    }

    // Files every position in reach of pos not yet filed, in ascending order.
    void file_up_to(std::size_t pos) {
        std::size_t p = std::max(filed_, pos > REACH ? pos - REACH : 0);
        for (; p < pos; ++p) {
            const auto node = static_cast<std::uint16_t>(p + 1);
            t_->pairs[pair(p)] = node;
            if (p + 3 <= size_) {
                const std::size_t h = head(p, 0);
                t_->links[p & (SLOTS - 1)] = t_->heads[h];
                t_->heads[h] = node;
            }
            if (p + SPAN <= size_) {
                const std::size_t h = head(p, 1);
                t_->links[SLOTS + (p & (SLOTS - 1))] = t_->heads[h];
                t_->heads[h] = node;
            }
        }
        filed_ = pos;
    }

    const std::uint8_t* in_;
    std::size_t size_;
    std::size_t body_;
    Tables* t_;
    std::size_t filed_ = 0;
    bool cleared_ = false;
};

}  // namespace zxsqz::detail
