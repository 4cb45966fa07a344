// run_records.hpp - RunRecords: the runs of equal bytes the chain search keeps off its chains.
//
// Runs
// ----
// The positions of a long run of one byte would share every chain of that byte. So a
// run is split by j, the number of equal bytes from a position on: the positions with j
// below LONG_RUN are chained, those with j of LONG_RUN or more are never inserted, and
// each run holding such positions is recorded once, on a list per byte value; so is each
// shorter run of two bytes or more, on a list of its own. A search from inside a run of
// LONG_RUN or more takes distance 1 when it can, else the best recorded long run in reach
// (the position with the same j, which then matches on past both runs). With none in
// reach, every match of two bytes or more starts in a shorter run of the byte (or in the
// last bytes of a long one at the window's far end) and ends with it: the longest is the
// first byte in reach of the longest such run, the nearest first, found on the short run
// list. Such a search uses no chain at all. A search with 2 <= j < LONG_RUN also weighs
// the last recorded long run of its byte, whose position with j = LONG_RUN matches
// exactly j bytes (chain_search.hpp does that).
//
// Records are numbered from 1 in the order of their runs and kept in two rings, long and
// short, each large enough for every run that fits in the window; a record's prev is the
// number of the previous record of the same byte, and a number that has left its ring
// reads as none.
//
// Costs: 24 KiB of long and 96 KiB of short records; recording a run costs three
// stores; a search from a long run walks the records of its byte in reach, newest first.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "pack/match.hpp"
#include "pack/scan.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {

class RunRecords {
  public:
    // Runs of at least this many equal bytes are kept as records rather than chained.
    static constexpr std::size_t LONG_RUN = 8;

    struct Record {
        std::uint32_t start;
        std::uint32_t end;   // first position after the run
        std::uint32_t prev;  // number of the previous record of the same byte, 0: none
    };

    static constexpr std::size_t REACH = MAX_DISTANCE;
    static constexpr std::size_t PAIR_REACH = MAX_MIDDLE_DISTANCE;
    static constexpr std::size_t LONG_SLOTS = std::bit_ceil(REACH / LONG_RUN + 2);
    static constexpr std::size_t SHORT_SLOTS = std::bit_ceil(REACH / 2 + 2);

    // Both rings at their largest, owned by the caller with the chains' tables.
    struct Tables {
        std::array<Record, LONG_SLOTS> ring;    // record number n lives at (n - 1) % LONG_SLOTS
        std::array<std::uint32_t, 256> newest;  // per byte value; 0: none
        std::array<Record, SHORT_SLOTS> short_ring;  // runs of 2 to LONG_RUN - 1 bytes
        std::array<std::uint32_t, 256> newest_short;
    };

    // body: the number of leading bytes of in that matches may cover. Records and rings
    // are written before they are read; only the newest record of each byte must start
    // out empty.
    RunRecords(const std::uint8_t* in, std::size_t body, Tables& tables)
        : in_(in), body_(body), tables_(&tables) {
        tables_->newest.fill(0);
        tables_->newest_short.fill(0);
    }

    // The number of bytes from pos (pos < body) up to the body's end that equal the
    // byte at pos. The packer's fill scan asks this at its step and the recording of
    // runs at the same position next: both pay one scan (RunScan keeps the last).
    std::size_t run_length(std::size_t pos) { return scan_.length(in_, pos, body_); }

    // The end of the last run registered: every run before it has been recorded.
    std::size_t run_end() const { return run_end_; }

    // Registers the run of equal bytes that begins at pos (pos is where the previous
    // run ended, or a jump past the window) and records it if it is two bytes or more.
    void start(std::size_t pos) {
        const std::size_t end = pos + run_length(pos);
        run_start_ = pos;
        run_end_ = end;
        add(in_[pos], pos, end);
    }

    // The match for pos, which has LONG_RUN equal bytes or more ahead, limit being the
    // cut: first registers every run up to the one through pos.
    Match long_match(std::size_t pos, std::size_t limit) {
        register_up_to(pos);
        return long_run_match(pos, std::min(run_end_ - pos, MAX_CAP), limit);
    }

    // For a position with 2 <= run < LONG_RUN equal bytes ahead: the last long run of its
    // byte in reach matches exactly `run` bytes from its position with LONG_RUN ahead;
    // takes that match when it is longer than best, or as long and nearer.
    void weigh_last_long(std::size_t pos, std::size_t run, Match& best) const {
        const Record* r = newest_long(in_[pos]);
        if (r == nullptr) return;
        const std::size_t y = r->end - LONG_RUN;
        const int len = static_cast<int>(run);
        const int dist = static_cast<int>(pos - y);
        if (pos - y <= REACH && (len > best.length || (len == best.length && dist < best.distance)))
            best = {len, dist};
    }

    // The newest long run of b still kept, or null.
    const Record* newest_long(std::uint8_t b) const { return long_record(tables_->newest[b]); }

    // The number of the last long record, and of the oldest one still kept.
    std::uint32_t long_count() const { return long_count_; }
    std::uint32_t oldest_long() const {
        return long_count_ >= LONG_SLOTS ? static_cast<std::uint32_t>(long_count_ - LONG_SLOTS + 1)
                                         : 1;
    }
    // The long record numbered n, oldest_long() <= n <= long_count().
    const Record& long_at(std::uint32_t n) const { return tables_->ring[(n - 1) % LONG_SLOTS]; }

  private:
    static constexpr std::size_t MAX_CAP = MAX_COPY;

    // Records the run [start, end) of the byte b, if it is two bytes or more long.
    void add(std::uint8_t b, std::size_t start, std::size_t end) {
        if (end - start >= LONG_RUN) {
            const std::uint32_t n = ++long_count_;
            tables_->ring[(n - 1) % LONG_SLOTS] = {static_cast<std::uint32_t>(start),
                                                   static_cast<std::uint32_t>(end),
                                                   tables_->newest[b]};
            tables_->newest[b] = n;
        } else if (end - start >= 2) {
            const std::uint32_t n = ++short_count_;
            tables_->short_ring[(n - 1) % SHORT_SLOTS] = {static_cast<std::uint32_t>(start),
                                                          static_cast<std::uint32_t>(end),
                                                          tables_->newest_short[b]};
            tables_->newest_short[b] = n;
        }
    }

    // Registers every run from the end of the last one registered, or from the oldest
    // position in reach of pos if that is later, up to the run through pos. Where that
    // jumps into a run, the run is registered from the jump on: only its positions from
    // there on are in reach of any later search, so that changes no match.
    [[gnu::noinline]] void register_up_to(std::size_t pos) {
        std::size_t p = std::max(run_end_, pos > REACH ? pos - REACH : 0);
        while (p <= pos) {
            start(p);
            p = run_end_;
        }
    }

    // The match for pos, which has `run` >= LONG_RUN equal bytes ahead (run <= limit) in
    // the run registered last. Distance 1 when pos is not the run's first byte, else the
    // best long run of the byte in reach, else short_match.
    [[gnu::noinline]] Match long_run_match(std::size_t pos, std::size_t run,
                                           std::size_t limit) const {
        const std::uint8_t* in = in_;
        const std::size_t run_start = run_start_;
        Match best;
        if (pos > run_start) {
            best = {static_cast<int>(run), 1};
            if (run == limit) return best;
        }
        const std::size_t oldest = pos > REACH ? pos - REACH : 0;
        std::size_t tail_end = 0;  // a long run of which only its last bytes are in reach
        for (const Record* r = newest_long(in[pos]); r != nullptr; r = long_record(r->prev)) {
            if (r->start == run_start) continue;
            if (r->end - LONG_RUN < oldest) {
                tail_end = r->end;
                break;
            }
            const std::size_t first = std::max<std::size_t>(r->start, oldest);
            std::size_t from;
            std::size_t len;
            if (r->end - first >= run) {
                from = r->end - run;
                len = run < limit ? match_length(in + r->end, in + pos + run, 0, limit - run) + run
                                  : run;
            } else {
                from = first;
                len = r->end - first;
            }
            if (static_cast<int>(len) > best.length) {
                best = {static_cast<int>(len), static_cast<int>(pos - from)};
                if (len == limit) break;
            }
        }
        if (best.length == 0) best = short_match(in[pos], pos, oldest, tail_end);
        return best;
    }

    // The record numbered n, or null when it is gone from the ring.
    const Record* long_record(std::uint32_t n) const {
        if (n == 0 || n + LONG_SLOTS <= long_count_) return nullptr;
        return &tables_->ring[(n - 1) % LONG_SLOTS];
    }

    const Record* short_record(std::uint32_t n) const {
        if (n == 0 || n + SHORT_SLOTS <= short_count_) return nullptr;
        return &tables_->short_ring[(n - 1) % SHORT_SLOTS];
    }

    // The match for a position that starts a run of LONG_RUN or more bytes b when no long
    // run of b is in reach. Every match of two bytes or more starts then in a run of b that
    // is shorter in reach (the short runs, and the last bytes of the long run that ends at
    // tail_end, the farthest of all, if it is in reach at all), and matches exactly the
    // bytes of that run ahead of it: the longest is the first byte in reach of the longest
    // run, found nearest first. A longest of two bytes counts only as a pair would.
    [[gnu::noinline]] Match short_match(std::uint8_t b, std::size_t pos, std::size_t oldest,
                                        std::size_t tail_end) const {
        Match best;
        for (const Record* r = short_record(tables_->newest_short[b]); r != nullptr;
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
        if (best.length == 2 && static_cast<std::size_t>(best.distance) > PAIR_REACH) return {};
        return best;
    }

    const std::uint8_t* in_;
    std::size_t body_;
    Tables* tables_;
    RunScan scan_;
    std::size_t run_start_ = 0;
    std::size_t run_end_ = 0;
    std::uint32_t long_count_ = 0;
    std::uint32_t short_count_ = 0;
};

}  // namespace zxsqz::detail
