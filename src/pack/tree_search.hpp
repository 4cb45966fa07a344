// tree_search.hpp - TreeSearch: the exact match search, by binary trees and run records.
//
// The key of a position
// ---------------------
// Call the key of a body position p the bytes from p on, cut at MAX_COPY bytes and at
// the end of the body. The length of a match from p for a later position x is exactly
// the common prefix of the two keys: x's key is never longer than p's, so both cuts
// come from x. Keys are ordered as strings, a proper prefix before its extensions.
// Two keys of fewer than MAX_COPY bytes are never equal (they end at the body's end
// and so differ in length); keys of MAX_COPY bytes may be.
//
// Binary trees
// ------------
// Every position is filed under the two bytes it starts with, so a match of two bytes
// or more can only come from the same file. Each file is a binary tree that is, at
// once, a search tree by key and a heap by position, the newest position at the root
// (a Cartesian tree). A new position x is inserted as the new root: the search for x's
// key walks down from the old root, and every node met joins x's left subtree if its
// key is smaller than x's, its right subtree otherwise. Along the walk, the common
// prefixes with the nearest smaller and the nearest greater key met so far bound the
// common prefix of every node still below, so each comparison starts at the smaller of
// the two. A node whose key equals x's (MAX_COPY bytes in common) is dropped, and x
// takes over its two subtrees: whatever the later position, that node matches exactly
// as far as x does and lies farther back, so it is never needed again. Nodes more than
// MAX_DISTANCE bytes back are cut off where the walk meets them; the heap order puts
// every node below them further back still.
//
// Why it is exact: the nodes whose keys share at least L bytes with x's form one
// stretch of the key order, around the place of x. The newest of them is newer than
// every node between it and that place, which puts it on the walk; the walk meets
// nodes newest first, so the first node reaching the longest length is the nearest of
// that length. A match is kept only when strictly longer than the one kept, as the
// plain search does. The trees need no depth limit and give the same match as trying
// every distance.
//
// Runs
// ----
// A tree degrades on long runs of one byte: the positions of a run have keys b^j c...,
// one for each j, ordered by j, so each insertion walks down as many nodes as the run
// has bytes left. The positions of a run are therefore split by j, the number of
// equal bytes from the position on (at most MAX_COPY). Positions with j below
// LONG_RUN go into the trees as above. Positions with j of LONG_RUN or more are never
// inserted: instead each run holding such positions is recorded once, as its start
// and its end, in a list per byte value. For such a position x the best match comes
// from the records alone, since any position with j' >= LONG_RUN matches min(j, j')
// bytes, or, when j' = j, j bytes and then as far as the bytes after the two runs
// agree. In a recorded run the position with j' = j is the nearest one worth taking
// (nearer ones match fewer bytes, farther ones the same or fewer); when the run is
// too short or reaches out of the window, its oldest position within reach is. Tree
// positions of the same byte match such an x by j' < LONG_RUN bytes and are searched
// only when no record lies within reach. The other way round, a tree position x with
// 2 <= j < LONG_RUN matches every recorded position by exactly j bytes, and of those
// the last one of the newest recorded run is the nearest. Positions inside a run are
// skipped in a single step.
//
// Matches of a single byte have negative gain and never change a decision of the
// packer, so the search leaves them out: it reports length 0 where the longest match
// is one byte long. Every match of two bytes or more is reported exactly.
//
// Costs
// -----
// Memory: at most 185 KiB of tables, sized once when the search is made: the tree
// roots (two bytes for each of the 65,536 two-byte prefixes, or for fewer hashed ones
// below 32 KiB of input: trees that share a root stay exact, since only positions with
// the same two bytes can match two or more), two child links per position of the
// window, and a ring of run records. Time: each position is one walk down its
// tree, which stays shallow for most data (about twice the logarithm of the positions
// sharing the prefix). Comparisons run eight bytes at a time and start from the
// prefixes already known: also, when x - 1 matched node p by L bytes, x starts at
// L - 1 bytes against node p + 1, so repeated data costs one byte compare a position
// instead of MAX_COPY. The positions of a long run cost nothing to insert, and a
// search from inside a run looks at one record per earlier long run of its byte
// within reach, stopping as soon as a match of the longest possible length turns up.
//
// When it gains least: every position pays for its walk, the positions a copy covers
// too, while the plain search pays only at the packer's steps. On data that packs into
// long copies (low-entropy data, periodic data of long periods, small inputs) the two
// costs come closest; README.md gives the measured ratios.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "pack/match.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {

class TreeSearch {
  public:
    // body: the number of leading bytes of data that matches may cover.
    TreeSearch(std::span<const std::uint8_t> data, std::size_t body)
        : in_(data.data()),
          body_(body),
          root_bits_(std::clamp<std::size_t>(std::bit_width(body), MIN_ROOT_BITS, 16)),
          root_(std::make_unique<std::uint16_t[]>(std::size_t{1} << root_bits_)),
          t_(new Tables) {
        // Links and records are always written before they are read; only the roots and
        // the newest record of each byte must start out empty.
        t_->newest_run.fill(0);
    }

    Match find(std::size_t pos) { return visit(pos); }

    void skip(std::size_t pos, std::size_t count) {
        const std::size_t end = std::min(pos + count, body_ < 2 ? 0 : body_ - 1);
        while (pos < end) {
            if (pos >= run_end_) start_run(pos);
            // The positions of a long run are never inserted: go past them at once.
            if (run_end_ - pos >= LONG_RUN) {
                pos = std::min(end, run_end_ - LONG_RUN + 1);
                continue;
            }
            visit(pos);
            ++pos;
        }
    }

  private:
    // Runs of at least this many equal bytes are kept as records rather than in the
    // trees. Smaller: fewer tree nodes per run, but more records for a search inside
    // a run to look at; the trees walk about LONG_RUN^2 / 2 nodes per run.
    static constexpr std::size_t LONG_RUN = 8;

    static constexpr std::size_t WINDOW = MAX_DISTANCE;
    static constexpr std::size_t SLOTS = 8192;  // ring of positions: > WINDOW, power of 2
    static constexpr std::size_t CAP = MAX_COPY;
    // More than the long runs that can reach into the window at once (each holds
    // LONG_RUN positions or more), so a record in reach is never overwritten.
    static constexpr std::size_t RECORDS = std::bit_ceil(WINDOW / LONG_RUN + 2);

    // The roots: one per two-byte prefix for inputs of 32 KiB or more; smaller inputs
    // share out fewer roots by a hash of the prefix, as few as 2^MIN_ROOT_BITS, so that a
    // small input sets up small tables.
    static constexpr std::size_t MIN_ROOT_BITS = 10;

    static_assert(SLOTS > WINDOW && std::has_single_bit(SLOTS));
    static_assert(MAX_INPUT <= 65536, "tree links hold a position + 1 in 16 bits");

    struct RunRecord {
        std::uint32_t start;
        std::uint32_t end;   // first position after the run
        std::uint32_t prev;  // number of the previous record of the same byte, 0: none
    };

    struct Tables {
        // Children of the node at position p: [2 * (p % SLOTS)] holds the smaller key,
        // the next entry the greater one; position + 1, 0: none.
        std::array<std::uint16_t, 2 * SLOTS> child;
        std::array<RunRecord, RECORDS> runs;        // record number n lives at (n - 1) % RECORDS
        std::array<std::uint32_t, 256> newest_run;  // per byte value; 0: none
    };

    // Number of bytes from a and b that agree, knowing that the first `len` do, up to
    // limit. Reads no byte at or beyond a + limit or b + limit.
    static std::size_t extend(const std::uint8_t* a, const std::uint8_t* b, std::size_t len,
                              std::size_t limit) {
        while (len + 8 <= limit) {
            std::uint64_t wa;
            std::uint64_t wb;
            std::memcpy(&wa, a + len, 8);
            std::memcpy(&wb, b + len, 8);
            if (wa != wb) {
                const std::uint64_t diff = wa ^ wb;
                if constexpr (std::endian::native == std::endian::little)
                    return len + static_cast<std::size_t>(std::countr_zero(diff) >> 3);
                else
                    return len + static_cast<std::size_t>(std::countl_zero(diff) >> 3);
            }
            len += 8;
        }
        while (len < limit && a[len] == b[len]) ++len;
        return len;
    }

    // The tree of the position whose bytes begin at p.
    std::size_t tree_of(const std::uint8_t* p) const {
        const std::uint32_t prefix = static_cast<std::uint32_t>(p[0]) << 8 | p[1];
        if (root_bits_ == 16) return prefix;
        return (prefix * 0x9E3779B1u) >> (32 - root_bits_);
    }

    // Registers the run of equal bytes that begins at pos (pos is where the previous
    // run ended) and records it if it holds positions with LONG_RUN equal bytes ahead.
    void start_run(std::size_t pos) {
        const std::uint8_t b = in_[pos];
        std::size_t end = pos + 1;
        const std::uint64_t pattern = 0x0101010101010101ull * b;
        while (end + 8 <= body_) {
            std::uint64_t w;
            std::memcpy(&w, in_ + end, 8);
            if (w != pattern) break;
            end += 8;
        }
        while (end < body_ && in_[end] == b) ++end;
        run_start_ = pos;
        run_end_ = end;
        if (end - pos >= LONG_RUN) {
            const std::uint32_t n = ++run_count_;
            t_->runs[(n - 1) % RECORDS] = {static_cast<std::uint32_t>(pos),
                                           static_cast<std::uint32_t>(end), t_->newest_run[b]};
            t_->newest_run[b] = n;
        }
    }

    // The record numbered n, or null when it is gone from the ring.
    const RunRecord* record(std::uint32_t n) const {
        if (n == 0 || n + RECORDS <= run_count_) return nullptr;
        return &t_->runs[(n - 1) % RECORDS];
    }

    // Sees position pos and returns its match; every body position passes here once,
    // in ascending order, except the inner positions of long runs.
    Match visit(std::size_t pos) {
        if (pos + 2 > body_) return {};  // no two bytes left to match
        if (pos >= run_end_) start_run(pos);
        const std::size_t limit = std::min(CAP, body_ - pos);
        const std::size_t run = std::min(run_end_ - pos, CAP);  // equal bytes ahead, j
        if (run >= LONG_RUN) return long_run_match(pos, run, limit);
        Match best = insert(pos, limit);
        if (run >= 2) {
            // Every recorded position matches exactly `run` bytes; the nearest is the
            // last one of the newest recorded run.
            const RunRecord* r = record(t_->newest_run[in_[pos]]);
            if (r != nullptr) {
                const std::size_t y = r->end - LONG_RUN;
                const int len = static_cast<int>(run);
                const int dist = static_cast<int>(pos - y);
                if (pos - y <= WINDOW &&
                    (len > best.length || (len == best.length && dist < best.distance)))
                    best = {len, dist};
            }
        }
        return best;
    }

    // Inserts pos into the tree of its first two bytes; returns the nearest of the
    // longest matches among the positions in that tree.
    Match insert(std::size_t pos, std::size_t limit) {
        Tables& t = *t_;
        const std::uint8_t* cur = in_ + pos;
        const std::size_t tree = tree_of(cur);
        const std::size_t oldest = pos > WINDOW ? pos - WINDOW : 0;
        const std::size_t hinted = hint_for_ == pos ? hint_node_ : SIZE_MAX;

        // Where the next node smaller than pos (index 0) or greater (index 1) hangs,
        // and the common prefix with the last such node met.
        std::uint16_t* pending[2] = {&t.child[2 * (pos % SLOTS)], &t.child[2 * (pos % SLOTS) + 1]};
        std::size_t side_len[2] = {0, 0};
        std::size_t node = root_[tree];
        root_[tree] = static_cast<std::uint16_t>(pos + 1);

        Match best;
        std::size_t best_node = 0;
        while (node != 0 && node - 1 >= oldest) {
            const std::size_t p = node - 1;
            std::size_t len = std::min(side_len[0], side_len[1]);
            if (p == hinted) len = std::max(len, std::min(hint_len_, limit));
            len = extend(in_ + p, cur, len, limit);
            if (static_cast<int>(len) > best.length) {
                best = {static_cast<int>(len), static_cast<int>(pos - p)};
                best_node = p;
            }
            std::uint16_t* kids = &t.child[2 * (p % SLOTS)];
            if (len == CAP) {
                // Equal keys: pos takes p's place and p leaves the tree.
                *pending[0] = kids[0];
                *pending[1] = kids[1];
                pending[0] = nullptr;
                break;
            }
            // Whether p's key sorts after pos's. A key cut short by the body's end is a
            // proper prefix of p's and sorts first. Both bytes read lie in the data.
            const std::size_t greater = static_cast<std::size_t>(len == limit) |
                                        static_cast<std::size_t>(in_[p + len] > cur[len]);
            *pending[greater] = static_cast<std::uint16_t>(node);
            pending[greater] = &kids[greater ^ 1];
            side_len[greater] = len;
            node = kids[greater ^ 1];
        }
        if (pending[0] != nullptr) {
            *pending[0] = 0;
            *pending[1] = 0;
        }
        // The next position matches best_node + 1 by at least one byte fewer.
        if (best.length > 1) {
            hint_for_ = pos + 1;
            hint_node_ = best_node + 1;
            hint_len_ = static_cast<std::size_t>(best.length) - 1;
        }
        return best;
    }

    // The nearest of the longest matches among the tree positions of pos's prefix,
    // without inserting pos.
    Match search_tree(std::size_t pos, std::size_t limit) const {
        const Tables& t = *t_;
        const std::uint8_t* cur = in_ + pos;
        const std::size_t oldest = pos > WINDOW ? pos - WINDOW : 0;
        std::size_t lt_len = 0;
        std::size_t gt_len = 0;
        std::size_t node = root_[tree_of(cur)];
        Match best;
        while (node != 0 && node - 1 >= oldest) {
            const std::size_t p = node - 1;
            const std::size_t len = extend(in_ + p, cur, std::min(lt_len, gt_len), limit);
            if (static_cast<int>(len) > best.length)
                best = {static_cast<int>(len), static_cast<int>(pos - p)};
            if (len == limit) break;
            const std::uint16_t* kids = &t.child[2 * (p % SLOTS)];
            if (in_[p + len] < cur[len]) {
                lt_len = len;
                node = kids[1];
            } else {
                gt_len = len;
                node = kids[0];
            }
        }
        return best;
    }

    // The match for a position with `run` >= LONG_RUN equal bytes ahead (run <= limit).
    Match long_run_match(std::size_t pos, std::size_t run, std::size_t limit) const {
        Match best;
        if (pos > run_start_) {
            // The byte before is one of the same run: run bytes from distance 1.
            best = {static_cast<int>(run), 1};
            if (run == limit) return best;
        }
        const std::size_t oldest = pos > WINDOW ? pos - WINDOW : 0;
        for (const RunRecord* r = record(t_->newest_run[in_[pos]]); r != nullptr;
             r = record(r->prev)) {
            if (r->start == run_start_) continue;   // the run of pos itself
            if (r->end - LONG_RUN < oldest) break;  // no recorded position within reach
            const std::size_t first = std::max<std::size_t>(r->start, oldest);
            std::size_t from;
            std::size_t len;
            if (r->end - first >= run) {
                // The position with exactly `run` equal bytes ahead, then the bytes
                // after both runs.
                from = r->end - run;
                len =
                    run < limit ? extend(in_ + r->end, in_ + pos + run, 0, limit - run) + run : run;
            } else {
                from = first;
                len = r->end - first;
            }
            if (static_cast<int>(len) > best.length) {
                best = {static_cast<int>(len), static_cast<int>(pos - from)};
                if (len == limit) break;
            }
        }
        if (best.length == 0) best = search_tree(pos, limit);
        return best;
    }

    const std::uint8_t* in_;
    std::size_t body_;
    std::size_t root_bits_;
    // Root of each tree, as position + 1; 0: empty.
    std::unique_ptr<std::uint16_t[]> root_;
    std::unique_ptr<Tables> t_;

    std::size_t run_start_ = 0;
    std::size_t run_end_ = 0;  // the run of equal bytes that holds the last position seen
    std::uint32_t run_count_ = 0;

    // What the position hint_for_ is known to share with an earlier position.
    std::size_t hint_for_ = SIZE_MAX;
    std::size_t hint_node_ = 0;
    std::size_t hint_len_ = 0;
};

}  // namespace zxsqz::detail
