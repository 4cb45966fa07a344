// The chain search (prefix chains and run records) against the plain one: the same
// match wherever the packer can tell, and so the same stream, over seeded inputs of every
// kind the chain search finds hard: runs, periodic data, low-entropy data, repeats at the distance
// thresholds, prefixes around every chain length, matches cut at MAX_COPY and at the end
// of the body, windows of 64 KiB.
//
// The plain search costs up to MAX_DISTANCE x MAX_COPY comparisons a call, so whole
// streams are compared on small inputs, and large inputs are compared at sampled
// positions, the chain search seeing every position in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pack/chain_search.hpp"
#include "pack/plain_search.hpp"
#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz {
namespace {

using detail::ChainSearch;
using detail::Match;
using detail::PlainSearch;
using testing::Bytes;
using testing::pack_bytes;
using testing::Rng;
using testing::text;

// Whether the packer can tell this match from none: only matches of gain 0 or more are
// ever written, and all weaker ones lose to every fill and to a literal step alike.
bool decides(Match m) {
    if (m.length < MIN_COPY) return false;
    const bool far = m.length > MAX_SHORT_COPY || m.distance > MAX_MIDDLE_DISTANCE;
    return (far ? m.length - 3 : m.length - 2) >= 0;
}

// Compares a search with the plain one at one position; it must give exactly the plain
// search's match when that decides anything, and no deciding match otherwise.
void expect_same_match(const Match& plain, const Match& fast, std::size_t pos,
                       const std::string& what) {
    if (decides(plain)) {
        ASSERT_TRUE(fast.length == plain.length && fast.distance == plain.distance)
            << what << " at " << pos << ": plain " << plain.length << "@" << plain.distance
            << ", fast " << fast.length << "@" << fast.distance;
    } else {
        ASSERT_FALSE(decides(fast))
            << what << " at " << pos << ": plain " << plain.length << "@" << plain.distance
            << ", fast " << fast.length << "@" << fast.distance;
    }
}

// The chain search over the data, with tables of its own.
struct ChainUnderTest {
    ChainUnderTest(const Bytes& data, std::size_t body)
        : tables(std::make_unique_for_overwrite<ChainSearch::Tables>()),
          search(data, body, *tables) {}

    void expect_find(const Match& plain, std::size_t pos, const std::string& what) {
        ASSERT_NO_FATAL_FAILURE(expect_same_match(plain, search.find(pos), pos, what));
    }

    std::unique_ptr<ChainSearch::Tables> tables;
    ChainSearch search;
};

// Walks the body as the packer does, one find a step and a jump over each match that
// decides, and now and then jumps over a stretch of 1 to 300 bytes instead, so that finds
// also land inside runs and repeats. Compares every find and run length with the plain
// search.
void expect_same_walk(const Bytes& data, std::uint32_t seed, const std::string& what) {
    const std::size_t body = data.size() - 1;
    PlainSearch plain(data, body);
    ChainUnderTest fast(data, body);
    Rng rng(seed);
    std::size_t pos = 0;
    while (pos < body) {
        std::size_t step = 1;
        if (rng.below(8) == 0) {
            step = 1 + rng.below(300);
        } else {
            const Match p = plain.find(pos);
            ASSERT_EQ(fast.search.run_length(pos), plain.run_length(pos)) << what << " at " << pos;
            ASSERT_NO_FATAL_FAILURE(fast.expect_find(p, pos, what));
            if (decides(p)) step = static_cast<std::size_t>(p.length);
            ++pos;
            --step;
        }
        pos += std::min(step, body - pos);
    }
}

// Compares the searches at the given positions (ascending) only; the chain search is
// asked nothing in between.
void expect_same_at(const Bytes& data, const std::vector<std::size_t>& probes,
                    const std::string& what) {
    const std::size_t body = data.size() - 1;
    const PlainSearch plain(data, body);
    ChainUnderTest fast(data, body);
    std::size_t pos = 0;
    for (const std::size_t at : probes) {
        if (at >= body || at < pos) continue;
        ASSERT_NO_FATAL_FAILURE(fast.expect_find(plain.find(at), at, what));
        pos = at + 1;
    }
}

// `count` positions spread over the body by a seeded draw, plus the last few.
std::vector<std::size_t> sample(std::size_t size, std::size_t count, std::uint32_t seed) {
    std::vector<std::size_t> probes;
    Rng rng(seed);
    for (std::size_t i = 0; i < count; ++i)
        probes.push_back(rng.below(static_cast<std::uint32_t>(size)));
    for (std::size_t back = 1; back <= 4 && back < size; ++back) probes.push_back(size - 1 - back);
    std::sort(probes.begin(), probes.end());
    probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
    return probes;
}

void expect_same_stream(const Bytes& data, const std::string& what) {
    ASSERT_EQ(testing::pack_plain(data), pack_bytes(data)) << what;
}

// Both checks, for inputs small enough for the plain search to pack whole.
void expect_same(const Bytes& data, std::uint32_t seed, const std::string& what) {
    ASSERT_NO_FATAL_FAILURE(expect_same_walk(data, seed, what));
    ASSERT_NO_FATAL_FAILURE(expect_same_stream(data, what));
}

TEST(Search, SameStreamsForThePackersSmallCases) {
    std::vector<Bytes> cases = {text("A"),
                                text("AA"),
                                text("AB"),
                                text("AAAB"),
                                text("AAAAA"),
                                text("ABCDE"),
                                text("ABABAB"),
                                text("AAB"),
                                text("AAxyz"),
                                text("AABBBz"),
                                text("AAAABBxyz"),
                                text("abcabcabcabcX"),
                                text("0123456789012345678901234567890123456789!")};
    for (const std::size_t n : {33, 34, 8193, 8194, 8195, 8196, 65536})
        cases.push_back(Bytes(n, 'A'));
    for (const auto& data : cases)
        ASSERT_NO_FATAL_FAILURE(expect_same(data, 1, "case of " + std::to_string(data.size())));
}

// A thousand small inputs of mixed kinds and sizes.
TEST(Search, SameOnMixedSmallInputs) {
    for (std::uint32_t seed = 0; seed < 1000; ++seed) {
        Rng rng(seed);
        const std::size_t n = 1 + rng.below(seed < 100 ? 40 : 600);
        Bytes data;
        switch (seed % 7) {
            case 0:
                data = testing::random_bytes(n, seed);
                break;
            case 1:
                data = testing::alphabet_bytes(n, 2 + seed % 3, seed);
                break;
            case 2:
                data = testing::run_bytes(n, 1 + seed % 40, seed);
                break;
            case 3:
                data = testing::periodic_bytes(n, 1 + seed % 17, seed);
                break;
            case 4:
                data = testing::text_bytes(n, seed);
                break;
            case 5:
                data = testing::screen_bytes(n, seed);
                break;
            default:
                data = testing::letter_runs(n, 2 + seed % 3, 12, 300, seed);
                break;
        }
        ASSERT_NO_FATAL_FAILURE(expect_same(data, seed, "mixed seed " + std::to_string(seed)));
    }
}

// Sizes from 1 to 65536: whole streams up to a few KiB, sampled positions beyond.
TEST(Search, SameAtEverySize) {
    std::vector<std::size_t> sizes;
    for (std::size_t n = 1; n <= 70; ++n) sizes.push_back(n);
    for (const std::size_t n : {127, 128, 255, 256, 257, 258, 511, 1000, 2047, 4096})
        sizes.push_back(n);
    for (const std::size_t n : sizes) {
        const auto seed = static_cast<std::uint32_t>(n);
        ASSERT_NO_FATAL_FAILURE(
            expect_same(testing::alphabet_bytes(n, 4, seed), seed, "4 letters"));
        ASSERT_NO_FATAL_FAILURE(
            expect_same(testing::letter_runs(n, 2, 6, 40, seed), seed, "letter runs"));
    }
    for (const std::size_t n : {8191, 8192, 8193, 8194, 16384, 40000, 65535, 65536}) {
        const auto seed = static_cast<std::uint32_t>(n);
        const auto probes = sample(n, 24, seed);
        ASSERT_NO_FATAL_FAILURE(expect_same_at(testing::text_bytes(n, seed), probes, "text"));
        ASSERT_NO_FATAL_FAILURE(
            expect_same_at(testing::alphabet_bytes(n, 2, seed), probes, "2 letters"));
        ASSERT_NO_FATAL_FAILURE(expect_same_at(testing::screen_bytes(n, seed), probes, "screen"));
    }
}

// Runs of every length around the record threshold, MAX_COPY and MAX_FILL, over small
// alphabets so that runs of one byte recur with other lengths and other successors.
TEST(Search, SameOnRuns) {
    std::uint32_t seed = 0;
    for (const std::uint32_t max_run : {2u, 3u, 7u, 8u, 9u, 16u, 40u, 254u, 256u, 300u}) {
        for (const std::uint32_t symbols : {1u, 2u, 3u, 200u}) {
            ++seed;
            const auto data = testing::letter_runs(3000, symbols, max_run, 2 * max_run, seed);
            ASSERT_NO_FATAL_FAILURE(
                expect_same(data, seed, "runs up to " + std::to_string(max_run)));
        }
        ASSERT_NO_FATAL_FAILURE(expect_same(testing::run_bytes(4000, max_run, seed), seed, "runs"));
    }
    // Long runs in a 64 KiB window: runs reach past MAX_FILL and records leave the window.
    for (std::uint32_t s = 1; s <= 4; ++s) {
        const auto data = testing::letter_runs(65536, 1 + s, 30, 9000, s);
        ASSERT_NO_FATAL_FAILURE(expect_same_stream(data, "long letter runs"));
        ASSERT_NO_FATAL_FAILURE(
            expect_same_at(data, sample(data.size(), 40, s), "long letter runs"));
    }
}

// Two runs of one byte in unrepeated data, the second starting where the window's far
// end falls before, inside or after the first: matches from the first run are cut by
// the window as well as by the runs' lengths.
TEST(Search, SameForRunsAtTheWindowsEnd) {
    std::uint32_t seed = 0;
    for (const std::size_t first : {9, 20, 100, 300}) {
        for (const std::size_t second : {9, 40, 300}) {
            const std::size_t shifts[] = {0,         1,         2,         first / 2, first - 9,
                                          first - 8, first - 7, first - 1, first,     first + 3};
            for (const std::size_t shift : shifts) {
                const std::size_t at = 100;
                const std::size_t at2 = at + shift + MAX_DISTANCE;
                Bytes data = testing::unrepeated_bytes(at2 + second + 20, ++seed);
                std::fill_n(data.begin() + at, first, 'r');
                std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(at2), second, 'r');
                std::vector<std::size_t> probes;
                for (std::size_t p = at2; p < at2 + std::min<std::size_t>(second, 12); ++p)
                    probes.push_back(p);
                for (std::size_t back = 10; back > 0; --back)
                    if (second >= back) probes.push_back(at2 + second - back);
                ASSERT_NO_FATAL_FAILURE(expect_same_at(data, probes,
                                                       "runs of " + std::to_string(first) +
                                                           " and " + std::to_string(second) +
                                                           ", shift " + std::to_string(shift)));
            }
        }
    }
}

// A run of eight bytes or more whose byte recurs within reach only in shorter runs: at
// the run's first byte the longest match is the first byte in reach of the longest of
// those. Short runs of 2 to 7 bytes at drawn places, with a pair around the pairs'
// reach and the last bytes of a long run at the window's far end; runs that meet merge.
TEST(Search, SameForLongRunsAfterShorterRunsOfTheirByte) {
    Rng rng(77);
    for (std::uint32_t seed = 1; seed <= 80; ++seed) {
        const std::size_t at = MAX_DISTANCE + 300;
        const std::size_t run = 8 + rng.below(seed % 4 == 0 ? 300 : 4);
        Bytes data = testing::unrepeated_bytes(at + run + 20, seed);
        const auto put = [&](std::size_t from, std::size_t length) {
            std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(from), length, 'r');
        };
        const std::size_t shorts = rng.below(6);
        for (std::size_t i = 0; i < shorts; ++i)
            put(at - 3 - rng.below(MAX_DISTANCE + 20), 2 + rng.below(6));
        if (seed % 3 == 0)  // a pair just inside or outside the pairs' reach
            put(at - MAX_MIDDLE_DISTANCE - 1 + rng.below(3), 2);
        if (seed % 5 == 0)  // a long run whose last 1 to 8 bytes are in reach
            put(at - MAX_DISTANCE - 20 + rng.below(8), 20);
        put(at, run);
        ASSERT_NO_FATAL_FAILURE(
            expect_same_at(data, {at - 1, at, at + 1, at + run - 8, at + run - 1},
                           "long run after shorter ones, seed " + std::to_string(seed)));
    }
}

// A block repeated once, just below, at and above each distance threshold, with lengths
// around the short-copy and MAX_COPY limits; some blocks reach the end of the body.
TEST(Search, SameAtDistanceThresholds) {
    const std::size_t distances[] = {2046, 2047, 2048, 2049, 3070, 3071,
                                     3072, 3073, 8190, 8191, 8192, 8193};
    const std::size_t blocks[] = {2, 3, 9, 10, 254, 255, 256};
    std::uint32_t seed = 0;
    for (const std::size_t d : distances) {
        for (const std::size_t block : blocks) {
            ++seed;
            const std::size_t at = 50 + seed % 13;
            const std::size_t tail = seed % 3 == 0 ? 1 : 20;  // 1: the block ends the body
            const Bytes data = testing::repeat_at(at + d + block + tail, at, block, d, seed);
            std::vector<std::size_t> probes;
            for (std::size_t p = at + d - 3; p < at + d + block + 3; ++p) probes.push_back(p);
            ASSERT_NO_FATAL_FAILURE(expect_same_at(
                data, probes, "block " + std::to_string(block) + " at " + std::to_string(d)));
        }
    }
    // Whole streams across the copy forms' thresholds.
    for (const std::size_t d : {2047, 2048, 3071, 3072, 8191, 8192}) {
        const Bytes data = testing::repeat_at(d + 40, 10, 12, d, static_cast<std::uint32_t>(d));
        ASSERT_NO_FATAL_FAILURE(expect_same_stream(data, "block of 12 at " + std::to_string(d)));
    }
}

// A block preceded by copies of its first k bytes, each followed by another byte, for k
// around every chain length, the run threshold and MAX_COPY, up to a longest k that
// changes from input to input, at shuffled distances inside and beyond the window, most
// of them twice: the longest match lies on one chain level, and of the equally long ones
// the nearest must win. Some copies differ from the block only in one
// byte in the middle, so that they share a chain with it; in half the inputs the block
// runs into the end of the body.
TEST(Search, SameForPrefixesAroundEveryChainLength) {
    const std::size_t lengths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  11,  12,  13,  15,  16, 17,
                                   23, 24, 25, 31, 32, 33, 63, 64, 65, 127, 128, 129, 254, 255};
    for (std::uint32_t seed = 1; seed <= 2 * std::size(lengths); ++seed) {
        Rng rng(seed);
        const std::size_t top = lengths[seed % std::size(lengths)];
        const std::size_t at = 9000 + rng.below(400);  // where the block starts
        const std::size_t after = seed % 2 == 0 ? 300 : 1 + rng.below(60);
        Bytes data = testing::unrepeated_bytes(at + after, seed);
        const Bytes block(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
        for (std::size_t round = 0; round < 2; ++round) {
            for (const std::size_t k : lengths) {
                if (k > top || rng.below(4) == 0) continue;
                const std::size_t copy = std::min(k, block.size() - 1);
                const std::size_t from =
                    at - copy - 1 - rng.below(static_cast<std::uint32_t>(at - 300));
                for (std::size_t i = 0; i < copy; ++i) data[from + i] = block[i];
                data[from + copy] = static_cast<std::uint8_t>(block[copy] ^ 0x5A);
                if (copy >= 20 && rng.below(4) == 0)  // same first and last bytes, not equal
                    data[from + 8 + rng.below(static_cast<std::uint32_t>(copy - 16))] ^= 0x21;
            }
        }
        std::vector<std::size_t> probes;
        for (std::size_t p = at - 2; p < at + 24 && p < data.size(); ++p) probes.push_back(p);
        for (std::size_t p = at + 24; p < data.size(); p += 1 + rng.below(16)) probes.push_back(p);
        ASSERT_NO_FATAL_FAILURE(
            expect_same_at(data, probes, "prefixes, seed " + std::to_string(seed)));
    }
}

// Periodic data of every period from 1 to 300: copies cut at MAX_COPY with many equally
// long candidates, the nearest of which must win; the period ends at the end of the body,
// or earlier with other data after it.
TEST(Search, SameOnPeriodicData) {
    for (std::size_t period = 1; period <= 300; ++period) {
        const auto seed = static_cast<std::uint32_t>(period);
        Bytes data = testing::periodic_bytes(3 * period + 700, period, seed);
        ASSERT_NO_FATAL_FAILURE(expect_same(data, seed, "period " + std::to_string(period)));
        if (period % 10 == 0) {
            const Bytes tail = testing::alphabet_bytes(200, 3, seed);
            data.insert(data.end(), tail.begin(), tail.end());
            ASSERT_NO_FATAL_FAILURE(expect_same(data, seed, "period then letters"));
        }
    }
    for (const std::size_t period : {1, 2, 3, 255, 256, 300, 4000, 8191, 8192}) {
        const auto seed = static_cast<std::uint32_t>(period);
        const Bytes data = testing::periodic_bytes(65536, period, seed);
        ASSERT_NO_FATAL_FAILURE(
            expect_same_at(data, sample(data.size(), 6, seed), "64 KiB periodic"));
    }
}

TEST(Search, SameOnLowEntropyData) {
    for (std::uint32_t symbols = 2; symbols <= 16; ++symbols) {
        for (std::uint32_t s = 0; s < 6; ++s) {
            const std::uint32_t seed = symbols * 100 + s;
            const std::size_t n = s < 4 ? 300 : 2500;
            ASSERT_NO_FATAL_FAILURE(expect_same(testing::alphabet_bytes(n, symbols, seed), seed,
                                                std::to_string(symbols) + " letters"));
        }
    }
}

// Matches and runs that reach the end of the body, where every length is cut short of
// MAX_COPY and keys differ only in how far they reach.
TEST(Search, SameAtTheEndOfTheBody) {
    for (std::size_t len = 1; len <= 300; len += (len < 12 ? 1 : 41)) {
        for (std::uint32_t s = 0; s < 4; ++s) {
            const Bytes head = testing::alphabet_bytes(len + 40, 2 + s, s);
            Bytes data = head;
            data.insert(data.end(), head.end() - static_cast<std::ptrdiff_t>(len), head.end());
            data.push_back('z');  // the last byte travels alone
            ASSERT_NO_FATAL_FAILURE(
                expect_same(data, s, "repeat at the end " + std::to_string(len)));
            Bytes runs = testing::random_bytes(50, s);
            runs.insert(runs.end(), len, 'r');
            runs.insert(runs.end(), 7, 's');
            runs.insert(runs.end(), len + s, 'r');
            runs.push_back(s % 2 == 0 ? 'r' : 'q');
            ASSERT_NO_FATAL_FAILURE(expect_same(runs, s, "run at the end " + std::to_string(len)));
        }
    }
}

// After a match that reaches its cut, the next search first scans back for another that
// does. Stretches of periodic data, where it succeeds, alternate with data where it
// fails and the chains must catch up on everything the scan went past: other periods,
// text, runs and two- or three-letter data, where the first byte recurs every few bytes.
TEST(Search, SameWhereCappedStretchesBeginAndEnd) {
    const std::size_t periods[] = {1, 2, 5, 63, 64, 200, 255, 256, 257, 300, 1000, 3000};
    for (std::uint32_t seed = 1; seed <= 36; ++seed) {
        Rng rng(seed);
        Bytes data;
        const std::size_t parts = 3 + rng.below(4);
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t n = 100 + rng.below(900);
            Bytes piece;
            switch (rng.below(5)) {
                case 0:
                    piece = testing::text_bytes(n, seed * 10 + part);
                    break;
                case 1:
                    piece = testing::alphabet_bytes(n, 2 + rng.below(2), seed * 10 + part);
                    break;
                case 2:
                    piece = testing::run_bytes(n, 300, seed * 10 + part);
                    break;
                default: {
                    // The same period more than once, sometimes with a byte changed in it.
                    const std::size_t period = periods[rng.below(std::size(periods))];
                    piece = testing::periodic_bytes(period + n, period, seed % 4);
                    if (rng.below(2) == 0) piece[period + rng.below(n)] ^= 0x40;
                    break;
                }
            }
            data.insert(data.end(), piece.begin(), piece.end());
        }
        ASSERT_NO_FATAL_FAILURE(expect_same(data, seed, "stretches, seed " + std::to_string(seed)));
    }
}

// Periods around MAX_DISTANCE: the match that reaches the cut lies at the window's far
// end or just beyond it; a changed byte makes the scan fail once in the middle.
TEST(Search, SameForPeriodsAroundTheWindow) {
    for (const std::size_t period : {8189, 8190, 8191, 8192, 8193}) {
        const auto seed = static_cast<std::uint32_t>(period);
        Bytes data = testing::periodic_bytes(2 * period + 1200, period, seed);
        data[period + 700] ^= 0x11;
        ASSERT_NO_FATAL_FAILURE(expect_same_walk(data, seed, "period " + std::to_string(period)));
    }
    // A block copied 1000 bytes back in part and `far` bytes back whole: the first match
    // reaches MAX_COPY at 1000, and the next one reaches it only `far` bytes back.
    for (const std::size_t far : {8190, 8191, 8192, 8193}) {
        const auto seed = static_cast<std::uint32_t>(far);
        const std::size_t at = far + 300;
        Bytes data = testing::unrepeated_bytes(at + 900, seed);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), 800,
                    data.begin() + static_cast<std::ptrdiff_t>(at - far));
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), MAX_COPY,
                    data.begin() + static_cast<std::ptrdiff_t>(at - 1000));
        std::vector<std::size_t> probes;
        for (std::size_t p = at; p < at + 800; p += MAX_COPY) probes.push_back(p);
        ASSERT_NO_FATAL_FAILURE(
            expect_same_at(data, probes, "block " + std::to_string(far) + " back"));
    }
}

// Runs of one byte that reach the end of the body after earlier runs of the same byte:
// matches and fills are cut by the body's end rather than by MAX_COPY.
TEST(Search, SameForRunsIntoTheEndOfTheBody) {
    std::uint32_t seed = 0;
    for (const std::size_t first : {9, 254, 255, 256, 600}) {
        for (const std::size_t last : {2, 8, 9, 254, 255, 256, 257, 600, 9000}) {
            Bytes data = testing::text_bytes(300, ++seed);
            data.insert(data.end(), first, 'r');
            const Bytes gap = testing::text_bytes(40, seed);
            data.insert(data.end(), gap.begin(), gap.end());
            data.insert(data.end(), last, 'r');
            data.push_back(seed % 2 == 0 ? 'r' : 'x');
            ASSERT_NO_FATAL_FAILURE(expect_same(data, seed,
                                                "runs of " + std::to_string(first) + " and " +
                                                    std::to_string(last) + " at the end"));
        }
    }
}

}  // namespace
}  // namespace zxsqz
