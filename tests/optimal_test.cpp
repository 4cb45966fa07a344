// The optimal parse (Parse::best): its streams are as short as any sequence of the
// packer's token forms can be, which is proved against an exhaustive search on short
// inputs and against a plain shortest-path reference (support/shortest_stream.hpp) on the
// corpus and on generated data; they decode to their data and are never longer than the
// greedy streams. And the parse for unpacking speed (Parse::fast_unpack): with stream
// bytes weighed far above T-states it finds the fastest of the shortest streams exactly,
// and with its own weight no stream of the other parses weighs less than its stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pack/depack_cost.hpp"
#include "pack/optimal_parse.hpp"
#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "support/shortest_stream.hpp"
#include "support/tokens.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/unpack.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define ZXSQZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZXSQZ_SANITIZED 1
#endif
#endif

namespace zxsqz {
namespace {

using testing::Bytes;
using testing::model_tstates;
using testing::operator+;
using testing::pack_bytes;

// The reference takes about n x 8191 steps; under the sanitizers, where it runs many
// times slower, inputs are cut to this (still past the distance 8192 and every token's
// length edges).
#ifdef ZXSQZ_SANITIZED
constexpr std::size_t REFERENCE_LIMIT = 16 * 1024;
#else
constexpr std::size_t REFERENCE_LIMIT = MAX_DATA;
#endif

// The longest input the exhaustive search takes.
constexpr std::size_t EXHAUSTIVE_LIMIT = 18;

bool decodes_to(const Bytes& stream, const Bytes& data) {
    Bytes out(data.size());
    const DecodeResult r = unpack(stream, out);
    return r.ok() && r.out_length == data.size() && out == data;
}

// The least price of covering data[p..n) by tokens, tried every way there is: every
// sequence of legal tokens, depth first, longest tokens first, abandoning a sequence
// once it cannot beat the best found. Only for short data (distances stay below 2048, so
// every short copy is a near copy). With tstates, it weighs (bytes, T-states of the fast
// depacker by its cost model) and keeps the least pair, bytes first.
class Exhaustive {
  public:
    explicit Exhaustive(const Bytes& data) : d_(data), n_(data.size() - 1) {}

    std::size_t shortest_stream() {
        tstates_ = false;
        best_ = SIZE_MAX;
        search(0, 0, 0);
        return 1 + best_ + 1;
    }

    // The shortest stream's length and the fewest T-states of a stream that short.
    std::pair<std::size_t, std::uint64_t> fastest_shortest() {
        tstates_ = true;
        best_ = SIZE_MAX;
        best_t_ = UINT64_MAX;
        search(0, 0, detail::DEPACK_FAST_FIXED);
        return {1 + best_ + 1, best_t_};
    }

  private:
    using K = detail::TokenKind;

    void search(std::size_t p, std::size_t spent, std::uint64_t t) {
        if (p == n_) {
            if (spent < best_ || (spent == best_ && t < best_t_)) best_t_ = t;
            best_ = std::min(best_, spent);
            return;
        }
        // Every token costs 2 bytes or more, and 67 T-states or more.
        if (tstates_ ? spent + 2 > best_ || (spent + 2 == best_ && t + 67 >= best_t_)
                     : spent + 2 >= best_)
            return;
        auto next = [&](std::size_t len, std::size_t price, K kind) {
            search(p + len, spent + price,
                   t + detail::depack_fast_tstates(kind, static_cast<int>(len)));
        };
        std::size_t run = 1;
        while (p + run < n_ && d_[p + run] == d_[p]) ++run;
        for (std::size_t len = std::min<std::size_t>(run, 8192); len >= 2; --len)
            next(len, len <= 32 ? 2 : 3, len <= 32 ? K::short_fill : K::long_fill);
        for (std::size_t d = 1; d <= p; ++d) {
            std::size_t len = 0;
            while (p + len < n_ && len < 255 && d_[p + len] == d_[p + len - d]) ++len;
            for (; len >= 2; --len) {
                if (len <= 9)
                    next(len, 2, K::near_copy);  // near: distances under 2048
                else
                    next(len, 3, K::far_copy);
            }
        }
        for (std::size_t m = std::min<std::size_t>(64, n_ - p); m >= 1; --m)
            next(m, 1 + m, K::literal_run);
    }

    const Bytes& d_;
    std::size_t n_;
    bool tstates_ = false;
    std::size_t best_ = SIZE_MAX;
    std::uint64_t best_t_ = UINT64_MAX;
};

// A stream's weight as the parse for unpacking speed reckons it: byte_weight T-states a
// byte, plus the cost model's T-states.
std::uint64_t weight(const Bytes& stream, std::uint64_t byte_weight) {
    return byte_weight * stream.size() + model_tstates(stream);
}

// A byte weight above the T-states of any stream: the weighted parse then keeps the
// shortest stream, and the fastest of those.
constexpr std::uint32_t BYTES_FIRST = 1u << 31;

Bytes pack_weighted(const Bytes& data, std::uint32_t byte_weight) {
    Bytes out(packed_bound(data.size()));
    out.resize(pack_stream(data, out, {.parse = Parse::fast_unpack, .byte_weight = byte_weight}));
    return out;
}

// A short unit of symbols repeated, with a few symbols changed: copies of every length
// from near distances, broken in places.
Bytes patterned(std::size_t n, std::uint32_t symbols, std::uint32_t seed) {
    testing::Rng rng(seed);
    const Bytes unit = testing::alphabet_bytes(1 + rng.below(4), symbols, seed + 1);
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = unit[i % unit.size()];
    for (std::uint32_t k = rng.below(3); k > 0 && n > 0; --k)
        out[rng.below(static_cast<std::uint32_t>(n))] =
            static_cast<std::uint8_t>('a' + rng.below(symbols));
    return out;
}

// Calls check on every short input of the exhaustive tests: for one to three symbols and
// every length up to EXHAUSTIVE_LIMIT, `seeds` seeds (one for a single symbol) of
// independent symbols, runs of them (fills, long overlapping copies) and patterns, each
// kind seeded by seed * its multiplier + symbols, so that each test sees inputs of its
// own. Stops at the first fatal failure; returns how many inputs it checked.
int for_each_short_input(std::uint32_t seeds, const std::array<std::uint32_t, 3>& multipliers,
                         const std::function<void(const Bytes&, const std::string&)>& check) {
    int cases = 0;
    for (std::uint32_t symbols = 1; symbols <= 3; ++symbols) {
        for (std::size_t n = 1; n <= EXHAUSTIVE_LIMIT; ++n) {
            for (std::uint32_t seed = 0; seed < (symbols == 1 ? 1 : seeds); ++seed) {
                const auto [a, r, p] = multipliers;
                const Bytes inputs[] = {
                    testing::alphabet_bytes(n, symbols, seed * a + symbols),
                    testing::letter_runs(n, symbols, 4, 12, seed * r + symbols),
                    patterned(n, symbols, seed * p + symbols),
                };
                for (const Bytes& data : inputs) {
                    check(data, std::string(data.begin(), data.end()));
                    if (::testing::Test::HasFatalFailure()) return cases;
                    ++cases;
                }
            }
        }
    }
    return cases;
}

// Independent symbols, runs of them (fills, long overlapping copies) and patterns, over one
// to three symbols.
TEST(OptimalParse, AsShortAsEveryTokenSequenceOnShortInputs) {
    PackWorkspace workspace;  // one for all: thousands of fresh ones cost more than the packs
    const int cases =
        for_each_short_input(250, {31, 37, 41}, [&](const Bytes& data, const std::string& shown) {
            const Bytes best = pack_bytes(data, workspace, Parse::best);
            ASSERT_EQ(best.size(), Exhaustive(data).shortest_stream()) << shown;
            ASSERT_TRUE(decodes_to(best, data)) << shown;
        });
    EXPECT_GT(cases, static_cast<int>(EXHAUSTIVE_LIMIT) * 1500);
}

// Of the shortest streams, the one the fast depacker unpacks in the fewest T-states: the
// stream's T-states by the cost model against the fewest over every token sequence of
// that length, on the same kinds of input, wherever the parse reports that it weighed
// every shortest stream (it weighs a few positions below each level's reach, and tells
// when a shortest stream may pass below them); that must be nearly everywhere here.
TEST(OptimalParse, FastestOfTheShortestOnShortInputs) {
    const auto chains = std::make_unique<detail::ChainSearch::Tables>();
    const auto tables = std::make_unique<detail::OptimalTables>();
    int weighed_all = 0;
    const int cases =
        for_each_short_input(250, {43, 47, 53}, [&](const Bytes& data, const std::string& shown) {
            Bytes best(packed_bound(data.size()));
            bool exact = false;
            best.resize(detail::pack_optimal(data, best, *chains, *tables, &exact));
            ASSERT_EQ(best, pack_bytes(data, Parse::best)) << shown;
            const auto [length, tstates] = Exhaustive(data).fastest_shortest();
            ASSERT_EQ(best.size(), length) << shown;
            ASSERT_GE(model_tstates(best), tstates) << shown;
            if (exact) {
                ASSERT_EQ(model_tstates(best), tstates) << shown;
                ++weighed_all;
            }
        });
    EXPECT_GT(cases, static_cast<int>(EXHAUSTIVE_LIMIT) * 1500);
    EXPECT_GT(weighed_all, cases * 9 / 10);
}

// The weighted parse looks at every position, so with bytes first it must find exactly
// the fewest T-states of the shortest streams that the exhaustive search finds.
TEST(FastUnpackParse, BytesFirstGivesTheFastestOfTheShortestOnShortInputs) {
    const int cases =
        for_each_short_input(80, {59, 61, 67}, [&](const Bytes& data, const std::string& shown) {
            const Bytes stream = pack_weighted(data, BYTES_FIRST);
            ASSERT_TRUE(decodes_to(stream, data)) << shown;
            const auto [length, tstates] = Exhaustive(data).fastest_shortest();
            ASSERT_EQ(stream.size(), length) << shown;
            ASSERT_EQ(model_tstates(stream), tstates) << shown;
        });
    EXPECT_GT(cases, static_cast<int>(EXHAUSTIVE_LIMIT) * 450);
}

// Unrepeated data with blocks copied from the given distances: the only repeats, bar
// a few pairs where a block meets its surroundings.
Bytes with_repeats(std::size_t n, std::uint32_t seed,
                   std::initializer_list<std::pair<std::size_t, std::size_t>> blocks) {
    Bytes b = testing::unrepeated_bytes(n, seed);
    std::size_t at = 8192 + 16;
    for (const auto& [length, distance] : blocks) {
        for (std::size_t k = 0; k < length && at + k < n; ++k) b[at + k] = b[at + k - distance];
        at += length + 40;
    }
    return b;
}

struct Generated {
    std::string name;
    std::function<Bytes()> make;
};

const std::vector<Generated>& generated() {
    namespace gen = testing;
    static const std::vector<Generated> inputs = {
        {"copies_at_the_distance_edges",
         [] {
             return with_repeats(20000, 1,
                                 {{4, 2047},
                                  {4, 2048},
                                  {9, 3071},
                                  {9, 3072},
                                  {3, 3071},
                                  {3, 3072},
                                  {5, 8191},
                                  {5, 8192},
                                  {2, 3071},
                                  {2, 3072},
                                  {9, 100},
                                  {10, 100},
                                  {9, 5000},
                                  {10, 5000},
                                  {255, 8191},
                                  {256, 8191},
                                  {255, 8192},
                                  {256, 300},
                                  {600, 2048}});
         }},
        {"runs_at_the_fill_edges",
         [] {
             Bytes b;
             std::uint8_t v = 1;
             for (std::size_t len : {2, 3, 9, 10, 32, 33, 34, 255, 256, 8192, 8193, 8194, 8226})
                 b = b + gen::unrepeated_bytes(5, len) + Bytes(len, v++);
             return b;
         }},
        {"runs_back_to_back",
         [] {
             // No literal between the runs to take up a byte that a fill leaves.
             Bytes b;
             std::uint8_t v = 1;
             for (std::size_t len : {33, 32, 34, 2, 33, 3, 8192, 8193, 33, 8224, 8225, 31, 33})
                 b = b + Bytes(len, v++);
             return b;
         }},
        {"runs_64k", [] { return gen::run_bytes(65536, 255, 3); }},
        {"long_runs_64k", [] { return gen::run_bytes(65536, 4096, 4); }},
        {"letter_runs_64k", [] { return gen::letter_runs(65536, 3, 30, 9000, 5); }},
        {"one_byte_64k", [] { return Bytes(65536, 0x41); }},
        {"period_3_64k", [] { return gen::periodic_bytes(65536, 3, 6); }},
        {"period_300_64k", [] { return gen::periodic_bytes(65536, 300, 7); }},
        {"period_8191", [] { return gen::periodic_bytes(30000, 8191, 8); }},
        {"period_8192", [] { return gen::periodic_bytes(30000, 8192, 9); }},
        {"period_3072", [] { return gen::periodic_bytes(20000, 3072, 10); }},
        {"text_64k", [] { return gen::text_bytes(65536, 11); }},
        {"screen_64k", [] { return gen::screen_bytes(65536, 12); }},
        {"two_symbols_64k", [] { return gen::alphabet_bytes(65536, 2, 13); }},
        {"four_symbols", [] { return gen::alphabet_bytes(30000, 4, 14); }},
        {"random_64k", [] { return gen::random_bytes(65536, 15); }},
        {"unrepeated_64k", [] { return gen::unrepeated_bytes(65536, 16); }},
        // Fills, runs of 2 and 3 and copies from every distance class side by side: here
        // pairs often recur only from beyond 3071, where a copy of 2 is no cheaper than
        // literals.
        {"token_mixture_4k", [] { return gen::token_mixture(4096, 21); }},
        {"token_mixture_20k_a", [] { return gen::token_mixture(20000, 4); }},
        {"token_mixture_20k_b", [] { return gen::token_mixture(20000, 12); }},
        {"token_mixture_20k_c", [] { return gen::token_mixture(20000, 29); }},
        {"token_mixture_64k_a", [] { return gen::token_mixture(65536, 28); }},
        {"token_mixture_64k_b", [] { return gen::token_mixture(65536, 32); }},
        {"token_mixture_64k_c", [] { return gen::token_mixture(65536, 36); }},
        // The smallest input of the fault above found: a long fill, short fills, then a
        // pair whose only earlier occurrence lies beyond 3071, at the start.
        {"pair_only_beyond_3071",
         [] {
             Bytes b;
             for (auto [value, count] :
                  {std::pair{10, 8}, {7, 2800}, {6, 265}, {7, 16}, {11, 18}, {10, 2}, {3, 1}})
                 b = b + Bytes(count, static_cast<std::uint8_t>(value));
             return b;
         }},
        {"literal_stretches",
         [] {
             Bytes b;
             for (std::size_t len : {1, 63, 64, 65, 127, 128, 129, 200})
                 b = b + gen::unrepeated_bytes(len, 100 + len) + Bytes(3, 0);
             return b;
         }},
    };
    return inputs;
}

void expect_shortest(const Bytes& full, const std::string& name) {
    const Bytes data(full.begin(), full.begin() + std::min(full.size(), REFERENCE_LIMIT));
    const Bytes best = pack_bytes(data, Parse::best);
    const Bytes greedy = pack_bytes(data, Parse::greedy);
    EXPECT_EQ(best.size(), testing::shortest_stream_length(data)) << name;
    EXPECT_TRUE(decodes_to(best, data)) << name;
    EXPECT_LE(best.size(), greedy.size()) << name;

    // The weighted parse: two ways to the shortest length agree, and its own stream
    // weighs no more than the other parses' streams, which are covers it weighed too.
    EXPECT_EQ(pack_weighted(data, BYTES_FIRST).size(), best.size()) << name;
    const Bytes fast = pack_bytes(data, Parse::fast_unpack);
    EXPECT_TRUE(decodes_to(fast, data)) << name;
    EXPECT_LE(weight(fast, FAST_UNPACK_BYTE), weight(best, FAST_UNPACK_BYTE)) << name;
    EXPECT_LE(weight(fast, FAST_UNPACK_BYTE), weight(greedy, FAST_UNPACK_BYTE)) << name;
    EXPECT_LE(model_tstates(fast), model_tstates(best)) << name;
}

void PrintTo(const Generated& g, std::ostream* os) {
    *os << g.name;
}

class GeneratedInputs : public ::testing::TestWithParam<Generated> {};

TEST_P(GeneratedInputs, AsShortAsTheReference) {
    expect_shortest(GetParam().make(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(OptimalParse, GeneratedInputs, ::testing::ValuesIn(generated()),
                         [](const ::testing::TestParamInfo<Generated>& info) {
                             return info.param.name;
                         });

// One test per corpus file, so that they run side by side.
class CorpusFiles : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(CorpusFiles, AsShortAsTheReference) {
    Bytes data = testing::read_bytes(GetParam());
    if (data.size() > MAX_DATA) data.resize(MAX_DATA);
    expect_shortest(data, GetParam().filename().string());
}

INSTANTIATE_TEST_SUITE_P(OptimalParse, CorpusFiles,
                         ::testing::ValuesIn(testing::corpus_files(ZXSQZ_CORPUS_DIR)),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                             std::string name = info.param.filename().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFiles);

TEST(OptimalParse, TheCorpusIsThere) {
    ZXSQZ_NEED_CORPUS(testing::corpus_files(ZXSQZ_CORPUS_DIR));
}

// Many smaller inputs of every kind: the stream decodes and is never longer than greedy.
TEST(OptimalParse, DecodesAndNeverLongerThanGreedy) {
    namespace gen = testing;
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        const std::size_t n = 1 + seed * 97;
        const Bytes inputs[] = {
            gen::random_bytes(n, seed),          gen::alphabet_bytes(n, 2, seed),
            gen::alphabet_bytes(n, 5, seed),     gen::text_bytes(n, seed),
            gen::screen_bytes(n, seed),          gen::run_bytes(n, 40, seed),
            gen::letter_runs(n, 2, 9, 90, seed), gen::periodic_bytes(n, 1 + seed % 11, seed),
        };
        for (const Bytes& data : inputs) {
            const Bytes best = pack_bytes(data, Parse::best);
            ASSERT_TRUE(decodes_to(best, data)) << "seed " << seed << ", " << n << " bytes";
            ASSERT_LE(best.size(), pack_bytes(data, Parse::greedy).size()) << "seed " << seed;
        }
    }
}

TEST(OptimalParse, GreedyParseIsTheDefault) {
    const Bytes data = testing::text_bytes(20000, 3);
    Bytes out(packed_bound(data.size()));
    const Bytes greedy = pack_bytes(data, Parse::greedy);
    out.resize(pack_stream(data, out));
    EXPECT_EQ(out, greedy);
}

TEST(OptimalParse, PackReportsAndChecksTheBestStream) {
    // Fills of bb, aaa and ccc, the literal "ab", "bba" copied from the start, the end
    // marker, the last "a" first as the header byte: 13 bytes, where the greedy parse
    // writes 14 (a fill of bbb and two literal a's for the last four bytes). 13 of 14
    // is 92.86%.
    const Bytes data = testing::text("bbaaacccabbbaa");
    Bytes out(packed_bound(data.size()));
    std::ostringstream report;
    const PackResult r = pack(data, out, report, {.parse = Parse::best});
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(testing::to_hex(Bytes(out.begin(), out.begin() + r.packed_length)),
              "61 41 62 42 61 42 63 01 61 62 81 0A 40");
    EXPECT_EQ(Bytes(out.begin(), out.begin() + r.packed_length), pack_bytes(data, Parse::best));
    EXPECT_EQ(report.str(),
              "Paking...\nSource lenght: 14\nPacked lenght: 13\nRatio: 92.9%\n"
              "File compare: OK\n\n");
}

}  // namespace
}  // namespace zxsqz
