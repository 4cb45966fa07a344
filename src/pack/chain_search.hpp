// chain_search.hpp - ChainSearch: the chain search, an exact match search by prefix chains.
//
// Chains
// ------
// Every body position p is filed on LEVELS chains, one for each prefix length LEN[i]
// (2, 3, 4, 6, 8, 12, 16, 32 and 128 bytes) that fits before the body's end: the chain
// of level i through p links the earlier positions whose LEN[i] bytes hash alike, newest
// first. A head table per level holds the newest position of each hash; the links live
// in a ring of 8192 entries per level, indexed by position % 8192, which is enough since
// nothing more than MAX_DISTANCE = 8191 bytes back is ever followed. Inserting a position
// costs a hash and two stores per level and nothing else, whatever the data.
//
// A search from pos first probes levels upward: the probe of level i walks its chain
// from the head to the first position within reach that really shares LEN[i] bytes with
// pos (positions that only share the hash are passed over), and its match length m tells
// that every level up to m is filled too, so the next probe is of the lowest level above
// m. When level k has no such position, the longest match is shorter than LEN[k], at
// least LEN[k - 1] long, and every position reaching it lies on the chain of level
// k - 1. That chain is walked newest first, and a position replaces the one kept only
// when its match is strictly longer: the first position to reach the longest length is
// the nearest of that length. Each position is first tested on the one byte just past
// the length kept, and the walk ends once the length reaches LEN[k] - 1, the cut at
// MAX_COPY or the body's end (a probe that reaches that cut ends the search at once).
// So the search gives the same match as trying every distance from 1 to MAX_DISTANCE.
//
// Two exceptions from gain: a match of a single byte never changes a decision of the
// packer, so it is reported as none; a match of two bytes counts only within
// MAX_MIDDLE_DISTANCE (farther, it costs more than the two literals), so the level of
// pairs is probed only that far back, and a longest match of two bytes is that probe's.
// Every match of three bytes or more is reported exactly.
//
// Positions inside runs of RunRecords::LONG_RUN equal bytes or more are never chained:
// run_records.hpp keeps those runs, and answers the searches from them.
//
// Filing late, and the capped scan
// --------------------------------
// A position is filed only when a search needs the chains: a search from pos first files
// every position from max(first one not yet filed, pos - MAX_DISTANCE) up to pos, in
// order, since nothing farther back is in reach of pos or of any later search, so the
// positions a parse passes by cost nothing until then. Runs met on the way are recorded, and the
// positions of the long runs that a search from a long run has recorded already are passed over by
// their records. After a search whose match reached its cut (MAX_COPY or the body's end), as in
// periodic data, long repeats and runs, the next search first tries capped_match (scan.hpp): the
// nearest position whose match reaches the cut again is the nearest of the longest, found without
// the chains. When none is found within CAPPED_TRIES tries, the search files what it needs and uses
// the chains; filing late costs no more than filing at once.
//
// Costs
// -----
// Memory: heads of 2^bits entries of two bytes per level, bits from 8 to MAX_HEAD_BITS
// by the input's size (144 KiB for 64 KiB of input), links of two bytes per level and
// position up to 8192 positions (144 KiB), and the run records (120 KiB); about 410 KiB
// in all at most, in Tables that the caller owns (a PackWorkspace) and may hand from pack
// to pack; a search clears only what it reads before writing (the heads in use and the
// newest record of each byte).
// Time: every position that a search through the chains has in reach pays its insertion, about 15
// ns on the benchmark's machine; a search pays a probe per filled level it climbs and a walk over
// the positions of one level within reach, which the doubling levels keep short; positions inside
// long runs cost nothing, and a search from a long run a walk over the records of its byte in
// reach. The packer's fill scan and the run recording share one scan of each run (RunScan keeps the
// last). A capped scan costs a memrchr over the bytes back to its match (at most MAX_DISTANCE) and
// one comparison per position tried.
//
// When it gains least: small inputs, where the plain search has a short window and this
// one the fixed cost of clearing its heads; data of long runs, where both spend most of
// their time in the fill scan; text-like data, where every copy covers positions filed
// one by one. Random-looking data costs a few cache misses per search.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "pack/match.hpp"
#include "pack/run_records.hpp"
#include "pack/scan.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {

class ChainSearch {
  public:
    struct Tables;

    // body: the number of leading bytes of data that matches may cover. tables: the
    // search's working memory, owned by the caller and used by this search alone while
    // it lives; whatever an earlier search left in it is never read.
    ChainSearch(std::span<const std::uint8_t> data, std::size_t body, Tables& tables)
        : in_(data.data()),
          size_(data.size()),
          body_(body),
          bits_(std::clamp<std::size_t>(std::bit_width(body) + 1, MIN_HEAD_BITS, MAX_HEAD_BITS)),
          mask_(std::min(SLOTS, std::bit_ceil(std::max<std::size_t>(body, 1))) - 1),
          heads_(tables.heads.data()),
          prev_(tables.prev.data()),
          records_(data.data(), body, tables.runs) {
        // Links are written before they are read; only the heads in use must start out
        // empty (RunRecords clears what it needs).
        std::memset(heads_, 0, (LEVELS << bits_) * sizeof(std::uint16_t));
    }

    ChainSearch(const ChainSearch&) = delete;
    ChainSearch& operator=(const ChainSearch&) = delete;

    // The match at pos. After a match that reached its cut, tries the capped scan first;
    // otherwise, or when that finds nothing, files the positions up to pos that the
    // chains still lack and searches them.
    Match find(std::size_t pos) {
        if (pos + 2 > body_) return {};
        const std::size_t limit = std::min(CAP, body_ - pos);
        Match best;
        if (!capped_ || !capped_match(in_, pos, REACH, limit, CAPPED_TRIES, best))
            best = visit(pos, limit);
        capped_ = static_cast<std::size_t>(best.length) == limit;
        return best;
    }

    // The number of bytes from pos (pos < body) up to the body's end that equal the
    // byte at pos. The packer's fill scan asks this at its step and the search's run
    // registration at the same position next, so the last run scanned is kept: both
    // then pay one scan, and the steps of a fill longer than MAX_FILL none.
    std::size_t run_length(std::size_t pos) { return records_.run_length(pos); }

  private:
    // Prefix lengths of the chains. More levels shorten the walks (each covers the lengths
    // up to the next level) but every level costs every position a hash and two stores.
    static constexpr std::size_t LEVELS = 9;
    static constexpr std::array<std::size_t, LEVELS> LEN = {2, 3, 4, 6, 8, 12, 16, 32, 128};

    static constexpr std::size_t LONG_RUN = RunRecords::LONG_RUN;
    // Positions sharing the first byte that the capped scan tries before it leaves the
    // search to the chains: enough for periodic data, where the first or second one
    // reaches the cut, while over a few symbols the scan would meet one in a few bytes.
    static constexpr std::size_t CAPPED_TRIES = 32;
    // How far back matches are looked for: any length, and pairs (see above).
    static constexpr std::size_t REACH = MAX_DISTANCE;
    static constexpr std::size_t PAIR_REACH = MAX_MIDDLE_DISTANCE;
    static constexpr std::size_t SLOTS = 8192;  // ring of positions: > REACH, power of 2
    static constexpr std::size_t CAP = MAX_COPY;
    // Head-table size per level: about two heads per position for small inputs, so that
    // set-up stays proportional to the input; at most 2^MAX_HEAD_BITS, which keeps all
    // heads within a few hundred KiB, near the cache, at the price of more shared hashes.
    static constexpr std::size_t MIN_HEAD_BITS = 8;
    static constexpr std::size_t MAX_HEAD_BITS = 13;

    static_assert(SLOTS > REACH && std::has_single_bit(SLOTS));
    static_assert(MAX_DATA <= 65536, "links hold a position + 1 in 16 bits");
    static_assert(LEN.back() < CAP);

  public:
    // All tables at their largest, about 410 KiB. A caller that packs many inputs in turn
    // hands the same tables to each search, which then neither allocates nor faults their
    // pages in again.
    struct Tables {
        std::array<std::uint16_t, (LEVELS << MAX_HEAD_BITS)> heads;  // position + 1, 0: none
        std::array<std::uint16_t, LEVELS * SLOTS> prev;              // [p % SLOTS * LEVELS + level]
        RunRecords::Tables runs;
    };

  private:
    // The eight bytes from p as a little-endian number; p + 8 must lie within the data.
    std::uint64_t load(std::size_t p) const {
        std::uint64_t w;
        std::memcpy(&w, in_ + p, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        return w;
    }

    // The eight bytes from p as a little-endian number, zero past the data's end.
    std::uint64_t word(std::size_t p) const {
        std::uint64_t w = 0;
        if (p + 8 <= size_) {
            w = load(p);
        } else {
            for (std::size_t k = 0; p + k < size_; ++k) w |= std::uint64_t{in_[p + k]} << (8 * k);
        }
        return w;
    }

    // The head-table index of pos on each level that fits before the body's end; returns
    // how many levels fit.
    std::size_t hash_levels(std::size_t pos, std::size_t* idx) const {
        const std::size_t room = body_ - pos;
        if (room >= LEN.back() && pos + LEN.back() + 8 <= size_) {
            // Every level fits and every word lies in the data: no checks.
            hash_all(pos, idx, std::make_index_sequence<LEVELS>{});
            return LEVELS;
        }
        std::size_t i = 0;
        for (; i < LEVELS && LEN[i] <= room; ++i) idx[i] = index_of(i, pos, word(pos));
        return i;
    }

    template <std::size_t... I>
    void hash_all(std::size_t pos, std::size_t* idx, std::index_sequence<I...>) const {
        const std::uint64_t w = load(pos);
        ((idx[I] = index_of(I, pos, w)), ...);
    }

    // Hashes the LEN[level] bytes from pos, the first eight of which are w; they lie in
    // the body.
    std::size_t index_of(std::size_t level, std::size_t pos, std::uint64_t w) const {
        const std::size_t len = LEN[level];
        std::uint64_t key;
        if (len < 8) {
            key = w << (64 - 8 * len);
        } else if (len == 8) {
            key = w;
        } else {
            // The first and the last eight bytes: positions that differ only in between
            // share a chain, and the walk tells them apart.
            key = w ^ std::rotl(load(pos + len - 8) * 0x9E3779B97F4A7C15ull, 29);
        }
        return (level << bits_) |
               static_cast<std::size_t>(((key + len) * 0xFF51AFD7ED558CCDull) >> (64 - bits_));
    }

    void insert(std::size_t pos, const std::size_t* idx, std::size_t levels) {
        std::uint16_t* link = &prev_[(pos & mask_) * LEVELS];
        const auto node = static_cast<std::uint16_t>(pos + 1);
        for (std::size_t i = 0; i < levels; ++i) {
            link[i] = heads_[idx[i]];
            heads_[idx[i]] = node;
        }
    }

    std::size_t link(std::size_t p, std::size_t level) const {
        return prev_[(p & mask_) * LEVELS + level];
    }

    // The nearest position on the chain of `level` from `node` on, no older than oldest,
    // whose match reaches LEN[level] bytes; returns that match's length, 0 if none.
    std::size_t probe(std::size_t pos, std::size_t level, std::size_t node, std::size_t oldest,
                      std::size_t limit, std::size_t& at) const {
        const std::uint8_t* cur = in_ + pos;
        while (node != 0 && node - 1 >= oldest) {
            const std::size_t p = node - 1;
            const std::size_t len = match_length(in_ + p, cur, 0, limit);
            if (len >= LEN[level]) {
                at = p;
                return len;
            }
            node = link(p, level);
        }
        return 0;
    }

    // The nearest of the longest matches among the chained positions, pos not inserted.
    Match chain_match(std::size_t pos, std::size_t limit, const std::size_t* idx,
                      std::size_t levels) const {
        const std::size_t oldest = pos > REACH ? pos - REACH : 0;
        const std::size_t pair_oldest = pos > PAIR_REACH ? pos - PAIR_REACH : 0;
        std::size_t at = 0;
        std::size_t m = probe(pos, 0, heads_[idx[0]], pair_oldest, limit, at);
        Match best;
        if (m > 0) best = {static_cast<int>(m), static_cast<int>(pos - at)};
        if (m == limit) return best;
        std::size_t probed = 0;  // the level whose first reaching position is `at`
        std::size_t k = 1;
        while (k < levels && LEN[k] <= m) ++k;
        std::size_t walk;
        std::size_t bound;
        for (;;) {
            if (k >= levels) {
                walk = k - 1;
                bound = limit;
                break;
            }
            std::size_t at_k = 0;
            const std::size_t m_k = probe(pos, k, heads_[idx[k]], oldest, limit, at_k);
            if (m_k == 0) {
                if (k == 1) return best;  // pairs only: the nearest within reach, or none
                walk = k - 1;
                bound = LEN[k] - 1;
                break;
            }
            if (m_k == limit) return {static_cast<int>(m_k), static_cast<int>(pos - at_k)};
            m = m_k;
            at = at_k;
            probed = k;
            while (k < levels && LEN[k] <= m) ++k;
        }
        if (walk == 0) return best;  // pairs only: the nearest within reach, or none
        // Every position matching the longest length lies on the chain of `walk`.
        std::size_t len_best;
        std::size_t from_best;
        std::size_t node;
        if (walk == probed) {
            len_best = m;
            from_best = at;
            node = link(at, walk);
        } else {
            len_best = LEN[walk] - 1;
            from_best = SIZE_MAX;
            node = heads_[idx[walk]];
        }
        const std::uint8_t* cur = in_ + pos;
        while (len_best < bound && node != 0 && node - 1 >= oldest) {
            const std::size_t p = node - 1;
            if (in_[p + len_best] == cur[len_best]) {
                const std::size_t len = match_length(in_ + p, cur, 0, limit);
                if (len > len_best) {
                    len_best = len;
                    from_best = p;
                }
            }
            node = link(p, walk);
        }
        if (from_best == SIZE_MAX) return best;
        return {static_cast<int>(len_best), static_cast<int>(pos - from_best)};
    }

    // Files every position from the oldest one in reach of pos, or from the first one not
    // yet filed if that is later, up to pos (not included), in ascending order, but for
    // the positions with LONG_RUN equal bytes ahead. Positions farther back than the window
    // are never filed: no search could reach them. Where the runs are registered already
    // (up to where the last long run search registered them), the long run records tell
    // which positions to pass over; from there on, the runs are registered on the way.
    void catch_up(std::size_t pos) {
        std::size_t p = std::max(filed_, pos > REACH ? pos - REACH : 0);
        if (p < records_.run_end()) p = file_registered(p, std::min(pos, records_.run_end()));
        while (p < pos) {
            if (p >= records_.run_end()) records_.start(p);
            // The positions of a long run are never inserted: go past them at once.
            if (records_.run_end() - p >= LONG_RUN) {
                p = std::min(pos, records_.run_end() - LONG_RUN + 1);
                continue;
            }
            std::size_t idx[LEVELS];
            const std::size_t levels = hash_levels(p, idx);
            insert(p, idx, levels);
            ++p;
        }
        filed_ = std::max(filed_, pos);
    }

    // Files the positions from p up to `to`, whose runs are registered, passing over
    // those with LONG_RUN equal bytes ahead: [start, end - LONG_RUN] of each long run
    // record. Records are numbered in the order of their positions; skip_ is the first
    // one whose stretch may still lie ahead. Returns `to`.
    [[gnu::noinline]] std::size_t file_registered(std::size_t p, std::size_t to) {
        std::uint32_t n = std::max(skip_, records_.oldest_long());
        const std::uint32_t count = records_.long_count();
        while (p < to) {
            while (n <= count && records_.long_at(n).end - LONG_RUN < p) ++n;
            std::size_t stop = to;
            if (n <= count) {
                const RunRecords::Record& r = records_.long_at(n);
                if (r.start <= p) {
                    p = std::min<std::size_t>(to, r.end - LONG_RUN + 1);
                    continue;
                }
                stop = std::min<std::size_t>(to, r.start);
            }
            for (; p < stop; ++p) {
                std::size_t idx[LEVELS];
                const std::size_t levels = hash_levels(p, idx);
                insert(p, idx, levels);
            }
        }
        skip_ = n;
        return to;
    }

    // Searches from pos, then files pos; every position before pos in reach of it has
    // been filed.
    Match visit(std::size_t pos, std::size_t limit) {
        if (run_length(pos) >= LONG_RUN) return records_.long_match(pos, limit);
        catch_up(pos);
        if (pos >= records_.run_end()) records_.start(pos);
        const std::size_t run = records_.run_end() - pos;
        std::size_t idx[LEVELS];
        const std::size_t levels = hash_levels(pos, idx);
        Match best = chain_match(pos, limit, idx, levels);
        insert(pos, idx, levels);
        filed_ = pos + 1;
        if (run >= 2) records_.weigh_last_long(pos, run, best);
        return best;
    }

    const std::uint8_t* in_;
    std::size_t size_;
    std::size_t body_;
    std::size_t bits_;
    std::size_t mask_;
    std::uint16_t* heads_;
    std::uint16_t* prev_;
    RunRecords records_;

    std::uint32_t skip_ = 1;  // see catch_up
    std::size_t filed_ = 0;   // the first position not yet considered for filing
    bool capped_ = false;     // the last match reached its cut
};

}  // namespace zxsqz::detail
