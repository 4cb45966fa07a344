// chain_search.hpp - ChainSearch: the exact match search, by prefix chains of several lengths.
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
// Runs
// ----
// The positions of a long run of one byte would share every chain of that byte. So a
// run is split by j, the number of equal bytes from a position on: the
// positions with j below LONG_RUN are chained, those with j of LONG_RUN or more are never
// inserted, and each run holding such positions is recorded once per byte value; so is
// each shorter run of two bytes or more, in a list of its own. A search from inside a run
// of LONG_RUN or more takes distance 1 when it can, else the best recorded long run in
// reach (the position with the same j, which then matches on past both runs). With none in
// reach, every match of two bytes or more starts in a shorter run of the byte (or in the
// last bytes of a long one at the window's far end) and ends with it: the longest is the
// first byte in reach of the longest such run, the nearest first, found in the short run
// list. Such a search uses no chain at all. A search with 2 <= j < LONG_RUN also weighs
// the last recorded long run of its byte, whose position with j = LONG_RUN matches exactly
// j bytes.
//
// Filing late, and the capped scan
// --------------------------------
// A position is filed only when a chain search needs it: a search from pos with j below
// LONG_RUN first files every position from max(first one not yet filed, pos -
// MAX_DISTANCE) up to pos, in order, since nothing farther back is in reach of pos or of
// any later search. skip itself does nothing. Runs met on the way are registered as
// above; a search from a long run registers the runs up to its own without filing, and
// the filing later passes over the long runs so registered by their records. A run cut by
// the jump to pos - MAX_DISTANCE is registered from the jump on, which changes no match
// in reach.
//
// After a search whose match reached its cut (MAX_COPY or the body's end), as in
// periodic data, long repeats and runs, the next search first scans back, nearest first,
// for a position whose match reaches the cut again, testing only positions that share
// the first two bytes (found with memrchr). No match is longer than the cut and every
// nearer position has been tried, so the first one found is the nearest of the longest:
// the search ends there without the chains. When none is found, or after CAPPED_TRIES
// positions sharing the first byte have failed (data of few symbols), the search files
// what it needs and uses the chains; filing late costs no more than filing at once.
//
// Costs
// -----
// Memory: heads of 2^bits entries of two bytes per level, bits from 8 to MAX_HEAD_BITS
// by the input's size (144 KiB for 64 KiB of input), links of two bytes per level and
// position up to 8192 positions (144 KiB), 24 KiB of long and 96 KiB of short run
// records; about 410 KiB in all at most, in Tables that the caller owns (a PackWorkspace)
// and may hand from pack to pack; a search clears only what it reads before writing (the
// heads in use and the newest record of each byte).
// Time: every position that a chain search has in reach pays its insertion, about 15 ns
// on the benchmark's machine; a search pays a probe per filled level it climbs and a walk
// over the positions of one level within reach, which the doubling levels keep short;
// positions inside long runs cost nothing, and a search from a long run a walk over the
// records of its byte in reach. The packer's fill scan and the run registration share
// one scan of each run (run_length keeps the last). A capped scan costs a memrchr over
// the bytes back to its match (at most MAX_DISTANCE) and one comparison per position tried.
//
// When it gains least: small inputs, where the plain search has a short window and this
// one the fixed cost of clearing its heads; data of long runs, where both spend most of
// their time in the fill scan; text-like data, where every copy covers positions filed
// one by one. Random-looking data costs a few cache
// misses per search. README.md gives the measured ratios.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pack/match.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {

// The index of the first byte, in memory order, at which two words loaded from memory
// differ; diff is their exclusive or and not 0.
inline std::size_t first_different_byte(std::uint64_t diff) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(diff) >> 3);
    else
        return static_cast<std::size_t>(std::countl_zero(diff) >> 3);
}

// The number of bytes from p, up to n, that equal b, knowing that the first `from` do:
// 32 bytes a step with SSE2, else eight, then byte by byte. Reads nothing at or past p + n.
inline std::size_t equal_bytes(const std::uint8_t* p, std::size_t from, std::size_t n,
                               std::uint8_t b) {
    std::size_t k = from;
    // Most runs in most data end at once: those need no wide compare.
    if (k < n && p[k] != b) return k;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(b));
    while (k + 32 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 16));
        const auto lo = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v)));
        const auto hi = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(y, v)));
        const std::uint32_t same = lo | hi << 16;
        if (same != 0xFFFFFFFFu) return k + static_cast<std::size_t>(std::countr_one(same));
        k += 32;
    }
#endif
    const std::uint64_t pattern = 0x0101010101010101ull * b;
    while (k + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + k, 8);
        if (w != pattern) return k + first_different_byte(w ^ pattern);
        k += 8;
    }
    while (k < n && p[k] == b) ++k;
    return k;
}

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
          tables_(&tables),
          heads_(tables.heads.data()),
          prev_(tables.prev.data()) {
        // Links and records are written before they are read; only the heads in use and
        // the newest record of each byte must start out empty.
        std::memset(heads_, 0, (LEVELS << bits_) * sizeof(std::uint16_t));
        tables_->newest.fill(0);
        tables_->newest_short.fill(0);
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
        if (!capped_ || !capped_scan(pos, limit, best)) best = visit(pos, limit);
        capped_ = static_cast<std::size_t>(best.length) == limit;
        return best;
    }

    // Nothing to do at once: find files the positions it needs when it needs them.
    void skip(std::size_t, std::size_t) const {}

    // The number of bytes from pos (pos < body) up to the body's end that equal the
    // byte at pos. The packer's fill scan asks this at its step and the search's run
    // registration at the same position next, so the last run scanned is kept: both
    // then pay one scan, and the steps of a fill longer than MAX_FILL none.
    std::size_t run_length(std::size_t pos) {
        if (pos < scan_from_ || pos >= scan_end_) {
            scan_from_ = pos;
            scan_end_ = pos + equal_bytes(in_ + pos, 1, body_ - pos, in_[pos]);
        }
        return scan_end_ - pos;
    }

  private:
    // Prefix lengths of the chains. More levels shorten the walks (each covers the lengths
    // up to the next level) but every level costs every position a hash and two stores.
    static constexpr std::size_t LEVELS = 9;
    static constexpr std::array<std::size_t, LEVELS> LEN = {2, 3, 4, 6, 8, 12, 16, 32, 128};

    // Runs of at least this many equal bytes are kept as records rather than chained.
    static constexpr std::size_t LONG_RUN = 8;
    // Positions sharing the first byte that the capped scan tries before it leaves the
    // search to the chains: enough for periodic data, where the first or second one
    // reaches the cut, while over a few symbols the scan would meet one in a few bytes.
    static constexpr std::size_t CAPPED_TRIES = 32;
    static constexpr std::size_t WINDOW = MAX_DISTANCE;
    static constexpr std::size_t PAIR_WINDOW = MAX_MIDDLE_DISTANCE;
    static constexpr std::size_t SLOTS = 8192;  // ring of positions: > WINDOW, power of 2
    static constexpr std::size_t CAP = MAX_COPY;
    static constexpr std::size_t RECORDS = std::bit_ceil(WINDOW / LONG_RUN + 2);
    static constexpr std::size_t SHORT_RECORDS = std::bit_ceil(WINDOW / 2 + 2);
    // Head-table size per level: about two heads per position for small inputs, so that
    // set-up stays proportional to the input; at most 2^MAX_HEAD_BITS, which keeps all
    // heads within a few hundred KiB, near the cache, at the price of more shared hashes.
    static constexpr std::size_t MIN_HEAD_BITS = 8;
    static constexpr std::size_t MAX_HEAD_BITS = 13;

    static_assert(SLOTS > WINDOW && std::has_single_bit(SLOTS));
    static_assert(MAX_DATA <= 65536, "links hold a position + 1 in 16 bits");
    static_assert(LEN.back() < CAP);

    struct RunRecord {
        std::uint32_t start;
        std::uint32_t end;   // first position after the run
        std::uint32_t prev;  // number of the previous record of the same byte, 0: none
    };

  public:
    // All tables at their largest, about 410 KiB. A caller that packs many inputs in turn
    // hands the same tables to each search, which then neither allocates nor faults their
    // pages in again.
    struct Tables {
        std::array<std::uint16_t, (LEVELS << MAX_HEAD_BITS)> heads;  // position + 1, 0: none
        std::array<std::uint16_t, LEVELS * SLOTS> prev;              // [p % SLOTS * LEVELS + level]
        std::array<RunRecord, RECORDS> ring;    // record number n lives at (n - 1) % RECORDS
        std::array<std::uint32_t, 256> newest;  // per byte value; 0: none
        // Runs of 2 to LONG_RUN - 1 bytes, as above.
        std::array<RunRecord, SHORT_RECORDS> short_ring;
        std::array<std::uint32_t, 256> newest_short;
    };

  private:
    // Number of bytes from a and b that agree, knowing that the first `len` do, up to
    // limit. Reads no byte at or beyond a + limit or b + limit.
    static std::size_t extend(const std::uint8_t* a, const std::uint8_t* b, std::size_t len,
                              std::size_t limit) {
        while (len + 8 <= limit) {
            std::uint64_t wa;
            std::uint64_t wb;
            std::memcpy(&wa, a + len, 8);
            std::memcpy(&wb, b + len, 8);
            if (wa != wb) return len + first_different_byte(wa ^ wb);
            len += 8;
        }
        while (len < limit && a[len] == b[len]) ++len;
        return len;
    }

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
            const std::size_t len = extend(in_ + p, cur, 0, limit);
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
        const std::size_t oldest = pos > WINDOW ? pos - WINDOW : 0;
        const std::size_t pair_oldest = pos > PAIR_WINDOW ? pos - PAIR_WINDOW : 0;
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
                const std::size_t len = extend(in_ + p, cur, 0, limit);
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

    // Registers the run of equal bytes that begins at pos (pos is where the previous
    // run ended) and records it if it holds positions with LONG_RUN equal bytes ahead.
    void start_run(std::size_t pos) {
        const std::uint8_t b = in_[pos];
        const std::size_t end = pos + run_length(pos);
        run_start_ = pos;
        run_end_ = end;
        if (end - pos >= LONG_RUN) {
            const std::uint32_t n = ++run_count_;
            tables_->ring[(n - 1) % RECORDS] = {static_cast<std::uint32_t>(pos),
                                                static_cast<std::uint32_t>(end),
                                                tables_->newest[b]};
            tables_->newest[b] = n;
        } else if (end - pos >= 2) {
            const std::uint32_t n = ++short_count_;
            tables_->short_ring[(n - 1) % SHORT_RECORDS] = {static_cast<std::uint32_t>(pos),
                                                            static_cast<std::uint32_t>(end),
                                                            tables_->newest_short[b]};
            tables_->newest_short[b] = n;
        }
    }

    // The record numbered n, or null when it is gone from the ring.
    const RunRecord* record(std::uint32_t n) const {
        if (n == 0 || n + RECORDS <= run_count_) return nullptr;
        return &tables_->ring[(n - 1) % RECORDS];
    }

    const RunRecord* short_record(std::uint32_t n) const {
        if (n == 0 || n + SHORT_RECORDS <= short_count_) return nullptr;
        return &tables_->short_ring[(n - 1) % SHORT_RECORDS];
    }

    // Registers every run from the end of the last one registered, or from the oldest
    // position in reach of pos if that is later, up to the run through pos. Where that
    // jumps into a run, the run is registered from the jump on: only its positions from
    // there on are in reach of any later search, so that changes no match.
    [[gnu::noinline]] void register_runs(std::size_t pos) {
        std::size_t p = std::max(run_end_, pos > WINDOW ? pos - WINDOW : 0);
        while (p <= pos) {
            start_run(p);
            p = run_end_;
        }
    }

    // Files every position from the oldest one in reach of pos, or from the first one not
    // yet filed if that is later, up to pos (not included), in ascending order, but for
    // the positions with LONG_RUN equal bytes ahead. Positions farther back than the window
    // are never filed: no search could reach them. Where the runs are registered already
    // (up to where the last long run search registered them), the long run records tell
    // which positions to pass over; from there on, the runs are registered on the way.
    void catch_up(std::size_t pos) {
        std::size_t p = std::max(filed_, pos > WINDOW ? pos - WINDOW : 0);
        if (p < run_end_) p = file_registered(p, std::min(pos, run_end_));
        while (p < pos) {
            if (p >= run_end_) start_run(p);
            // The positions of a long run are never inserted: go past them at once.
            if (run_end_ - p >= LONG_RUN) {
                p = std::min(pos, run_end_ - LONG_RUN + 1);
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
        std::uint32_t n = skip_;
        if (run_count_ >= RECORDS && n + RECORDS <= run_count_)
            n = static_cast<std::uint32_t>(run_count_ - RECORDS + 1);
        while (p < to) {
            while (n <= run_count_ && tables_->ring[(n - 1) % RECORDS].end - LONG_RUN < p) ++n;
            std::size_t stop = to;
            if (n <= run_count_) {
                const RunRecord& r = tables_->ring[(n - 1) % RECORDS];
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

    // The nearest position within reach whose match from pos reaches limit, tried
    // nearest first on the first two bytes; since no match is longer than limit, that is
    // the nearest of the longest. Returns false, with best untouched, when none does
    // or when CAPPED_TRIES positions sharing the first byte have failed.
    bool capped_scan(std::size_t pos, std::size_t limit, Match& best) const {
        const std::uint8_t* cur = in_ + pos;
        const std::uint8_t* oldest = cur - std::min(WINDOW, pos);
        const std::uint8_t* end = cur;  // candidates lie in [oldest, end)
        for (std::size_t tries = 0; tries < CAPPED_TRIES && end > oldest; ++tries) {
            const std::uint8_t* p = last_of(oldest, end, cur[0]);
            if (p == nullptr) return false;
            if (p[1] == cur[1] && extend(p, cur, 2, limit) == limit) {
                best = {static_cast<int>(limit), static_cast<int>(cur - p)};
                return true;
            }
            end = p;
        }
        return false;
    }

    // The last byte equal to b in [from, to), or null.
    static const std::uint8_t* last_of(const std::uint8_t* from, const std::uint8_t* to,
                                       std::uint8_t b) {
#if defined(__GLIBC__)
        return static_cast<const std::uint8_t*>(
            memrchr(from, b, static_cast<std::size_t>(to - from)));
#else
        while (to > from)
            if (*--to == b) return to;
        return nullptr;
#endif
    }

    // Searches from pos, then files pos; every position before pos in reach of it has
    // been filed.
    Match visit(std::size_t pos, std::size_t limit) {
        if (run_length(pos) >= LONG_RUN) {
            register_runs(pos);
            return long_run_match(pos, std::min(run_end_ - pos, CAP), limit);
        }
        catch_up(pos);
        if (pos >= run_end_) start_run(pos);
        const std::size_t run = run_end_ - pos;
        std::size_t idx[LEVELS];
        const std::size_t levels = hash_levels(pos, idx);
        Match best = chain_match(pos, limit, idx, levels);
        insert(pos, idx, levels);
        filed_ = pos + 1;
        if (run >= 2) {
            const RunRecord* r = record(tables_->newest[in_[pos]]);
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

    // The match for a position with `run` >= LONG_RUN equal bytes ahead (run <= limit).
    [[gnu::noinline]] Match long_run_match(std::size_t pos, std::size_t run,
                                           std::size_t limit) const {
        Match best;
        if (pos > run_start_) {
            best = {static_cast<int>(run), 1};
            if (run == limit) return best;
        }
        const std::size_t oldest = pos > WINDOW ? pos - WINDOW : 0;
        std::size_t tail_end = 0;  // a long run of which only its last bytes are in reach
        for (const RunRecord* r = record(tables_->newest[in_[pos]]); r != nullptr;
             r = record(r->prev)) {
            if (r->start == run_start_) continue;
            if (r->end - LONG_RUN < oldest) {
                tail_end = r->end;
                break;
            }
            const std::size_t first = std::max<std::size_t>(r->start, oldest);
            std::size_t from;
            std::size_t len;
            if (r->end - first >= run) {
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
        if (best.length == 0) best = short_run_match(pos, oldest, tail_end);
        return best;
    }

    // The match for a position that starts a run of LONG_RUN or more bytes b when no long
    // run of b is in reach. Every match of two bytes or more starts then in a run of b that
    // is shorter in reach (the short runs, and the last bytes of the long run that ends at
    // tail_end, the farthest of all, if it is in reach at all), and matches exactly the
    // bytes of that run ahead of it: the longest is the first byte in reach of the longest
    // run, found nearest first. A longest of two bytes counts only as a pair would.
    [[gnu::noinline]] Match short_run_match(std::size_t pos, std::size_t oldest,
                                            std::size_t tail_end) const {
        Match best;
        for (const RunRecord* r = short_record(tables_->newest_short[in_[pos]]); r != nullptr;
             r = short_record(r->prev)) {
            if (r->end < oldest + 2) break;
            const std::size_t first = std::max<std::size_t>(r->start, oldest);
            const std::size_t len = r->end - first;
            if (static_cast<int>(len) > best.length) {
                best = {static_cast<int>(len), static_cast<int>(pos - first)};
                if (len == LONG_RUN - 1) return best;
            }
        }
        if (tail_end >= oldest + 2 && static_cast<int>(tail_end - oldest) > best.length)
            best = {static_cast<int>(tail_end - oldest), static_cast<int>(pos - oldest)};
        if (best.length == 2 && static_cast<std::size_t>(best.distance) > PAIR_WINDOW) return {};
        return best;
    }

    const std::uint8_t* in_;
    std::size_t size_;
    std::size_t body_;
    std::size_t bits_;
    std::size_t mask_;
    Tables* tables_;
    std::uint16_t* heads_;
    std::uint16_t* prev_;

    std::size_t run_start_ = 0;
    std::size_t run_end_ = 0;
    std::uint32_t run_count_ = 0;    // long run records
    std::uint32_t short_count_ = 0;  // short run records
    std::uint32_t skip_ = 1;         // see catch_up
    std::size_t filed_ = 0;          // the first position not yet considered for filing
    bool capped_ = false;            // the last match reached its cut
    std::size_t scan_from_ = 0;      // every byte in [scan_from_, scan_end_) is the same,
    std::size_t scan_end_ = 0;       // and the one at scan_end_ (if in the body) differs
};

}  // namespace zxsqz::detail
