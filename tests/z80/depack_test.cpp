// depack_test.cpp - the four Z80 depackers (small, fast and their backward twins) run on an
// emulated Z80, on every corpus file and on generated data that reaches the edges of every
// token's fields, at ordinary addresses and in place.
//
// Every corpus file is run from the streams of the three parses, each routine on streams of
// its own direction; the backward routines also with the data ending at 65535.
// A run passes when the routine returns, the destination holds exactly the data, every
// destination byte was written, no other byte of RAM changed but a few stack bytes, and HL
// and DE are left past (forward) or below (backward) the stream and the output.
// The depacker sits in write-protected memory, as in a ROM; some runs take interrupts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "pack/depack_cost.hpp"
#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "support/tokens.hpp"
#include "z80/machine.hpp"
#include "z80/samples.hpp"

namespace zxsqz::z80 {
namespace {

using testing::Bytes;
using testing::Kind;

// Checks one run's outcome; the returned string is empty on success, otherwise it names
// the first fault.
std::string fault_of(const Call& call, const Outcome& out, const Sample& s) {
    if (!out.returned) return "did not return within the T-state bound";
    if (out.wrote_protected) return "wrote to protected memory";
    if (out.overtaken) return "a write overtook the stream's read position";
    const std::size_t n = s.data.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (out.ram[call.dest_at + k] != s.data[k])
            return "output byte " + std::to_string(k) + " of " + std::to_string(n) + " is wrong";
        if (!out.written[call.dest_at + k])
            return "output byte " + std::to_string(k) + " never written";
    }
    for (std::size_t a = 0; a < 0x10000; ++a) {
        if (a >= call.dest_at && a < call.dest_at + n) continue;
        if (a >= STACK_TOP - STACK_BYTES && a < STACK_TOP) continue;
        if (out.written[a] || out.ram[a] != out.initial[a])
            return "wrote outside the output, at " + std::to_string(a);
    }
    if (out.sp != STACK_TOP) return "stack not balanced";
    if (out.de != de_after(call, n, s.direction))
        return s.direction == Direction::forward ? "DE does not point past the output"
                                                 : "DE does not point below the output";
    if (out.hl != hl_after(call, s.direction))
        return s.direction == Direction::forward ? "HL does not point past the end marker"
                                                 : "HL does not point below the end marker";
    return {};
}

constexpr Layout LAYOUTS[] = {Layout::stream_above, Layout::stream_below, Layout::in_place,
                              Layout::in_place_at_top};

// The room a layout is tried with: the delta, or the least that keeps the stream off what
// lies beyond the output's far end: a dictionary, or for a backward stream whose data ends
// at 65535, the end of memory. Forward, the data ends at 65535 only at delta 0.
std::size_t room_in(const Sample& s, Layout layout) {
    const bool bounded = !s.dictionary.empty() ||
                         (layout == Layout::in_place_at_top && s.direction == Direction::backward);
    return bounded ? enclosed_delta(s) : s.delta;
}

// Runs a variant on a sample in every layout that fits; interrupts on in one of them.
void expect_decodes(const Variant& v, const Sample& s) {
    for (const Layout layout : LAYOUTS) {
        const std::size_t room = room_in(s, layout);
        if (!fits(s, layout, room)) continue;
        const bool interrupts = layout == Layout::stream_below;
        const Call call = make_call(v, s, layout, room, interrupts);
        EXPECT_EQ(fault_of(call, run(call), s), "")
            << v.name << " on " << s.name << ", " << describe(layout);
    }
}

// In place one byte closer than the delta, the output catches up with the stream: a write
// lands on a byte still to be read. Only asked of a delta above 0.
bool overtaken_one_byte_closer(const Variant& v, const Sample& s) {
    return run(make_call(v, s, Layout::in_place, s.delta - 1)).overtaken;
}

// Every variant on the streams of the three parses, in its own direction.
class EveryVariant : public ::testing::TestWithParam<std::tuple<Variant, Parse>> {};

std::string variant_name(const ::testing::TestParamInfo<std::tuple<Variant, Parse>>& info) {
    return std::get<0>(info.param).name + "_" + describe(std::get<1>(info.param));
}

// One test per variant and parse covers the whole corpus, so the corpus is packed once
// per parse, direction and process. A backward routine also runs every file with the data
// ending at 65535, where a forward one has no room for a delta above 0.
TEST_P(EveryVariant, DecodesEveryCorpusFileAtOrdinaryAddressesAndInPlace) {
    const auto& [variant, parse] = GetParam();
    const auto& samples = corpus(parse, variant.direction);
    ZXSQZ_NEED_CORPUS(samples);
    int in_place = 0, at_top = 0, tight = 0;
    for (const Sample& s : samples) {
        expect_decodes(variant, s);
        ASSERT_TRUE(fits(s, Layout::in_place, s.delta)) << s.name;
        ++in_place;
        if (variant.direction == Direction::backward) {
            ASSERT_TRUE(fits(s, Layout::in_place_at_top, enclosed_delta(s))) << s.name;
            ++at_top;
        }
        // One byte closer and the output catches up with the stream: the delta is the least.
        if (s.delta == 0) continue;
        const bool overtaken = overtaken_one_byte_closer(variant, s);
        EXPECT_TRUE(overtaken) << s.name << " is safe at delta " << s.delta - 1;
        tight += overtaken ? 1 : 0;
    }
    EXPECT_EQ(in_place, static_cast<int>(samples.size()));
    EXPECT_EQ(at_top, variant.direction == Direction::backward ? in_place : 0);
    EXPECT_GT(tight, 0);
}

INSTANTIATE_TEST_SUITE_P(Z80, EveryVariant,
                         ::testing::Combine(::testing::ValuesIn(variants()),
                                            ::testing::Values(Parse::greedy, Parse::best,
                                                              Parse::fast_unpack)),
                         variant_name);

// Each backward routine is its twin mirrored: on every backward stream it writes the data
// and spends exactly the T-states its forward twin spends on the mirrored stream, the
// forward stream of the reversed data.
class BackwardTwin : public ::testing::TestWithParam<std::tuple<Variant, Parse>> {};

TEST_P(BackwardTwin, SpendsExactlyItsTwinsTStatesOnTheMirroredStream) {
    const auto& [back, parse] = GetParam();
    const Variant& twin = twin_of(back);
    const auto& samples = corpus(parse, Direction::backward);
    ZXSQZ_NEED_CORPUS(samples);
    for (const Sample& s : samples) {
        const Sample forward = mirrored(s);
        const Call call = make_call(back, s, Layout::in_place, s.delta);
        const Outcome out = run(call);
        ASSERT_EQ(fault_of(call, out, s), "") << s.name;
        const Call twin_call = make_call(twin, forward, Layout::in_place, forward.delta);
        const Outcome twin_out = run(twin_call);
        ASSERT_EQ(fault_of(twin_call, twin_out, forward), "") << s.name << ", mirrored";
        EXPECT_EQ(out.tstates, twin_out.tstates) << s.name;
    }
}

std::vector<Variant> backward_variants() {
    std::vector<Variant> back;
    for (const Variant& v : variants())
        if (v.direction == Direction::backward) back.push_back(v);
    return back;
}

INSTANTIATE_TEST_SUITE_P(Z80, BackwardTwin,
                         ::testing::Combine(::testing::ValuesIn(backward_variants()),
                                            ::testing::Values(Parse::greedy, Parse::best,
                                                              Parse::fast_unpack)),
                         variant_name);

// Streams packed against a dictionary (PackOptions::prefix, zxsqz --prefix), whose copies
// reach into bytes already in memory next to the output: right before its first byte for
// a forward stream, right after its last for a backward one. Each corpus file, cut to
// DICTIONARY_FILE bytes, is split in two: forward, the first half is the dictionary of the
// second; backward, the second half is the dictionary of the first.
constexpr std::size_t DICTIONARY_FILE = 24000;

Sample split_sample(const std::filesystem::path& file, Parse parse, Direction direction) {
    Bytes bytes = testing::read_bytes(file);
    bytes.resize(std::min(bytes.size(), DICTIONARY_FILE));
    const auto half = bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2);
    Bytes first(bytes.begin(), half), second(half, bytes.end());
    const std::string name = file.filename().string();
    return direction == Direction::forward
               ? make_sample(name, std::move(second), parse, direction, std::move(first))
               : make_sample(name, std::move(first), parse, direction, std::move(second));
}

class Dictionary : public ::testing::TestWithParam<std::tuple<Variant, Parse>> {};

// In every layout that leaves room for the dictionary beside the output, and in place
// (one byte closer overtaken where the delta is the least room). Without the dictionary
// in memory some streams unpack wrong: their copies do reach into it.
TEST_P(Dictionary, DecodesWithTheDictionaryBesideTheOutputAndInPlace) {
    const auto& [variant, parse] = GetParam();
    const auto files = testing::corpus_files(ZXSQZ_CORPUS_DIR);
    ZXSQZ_NEED_CORPUS(files);
    int reach = 0, tight = 0;
    for (const auto& file : files) {
        const Sample s = split_sample(file, parse, variant.direction);
        if (s.data.empty() || s.dictionary.empty()) continue;
        expect_decodes(variant, s);
        const std::size_t room = enclosed_delta(s);
        ASSERT_TRUE(fits(s, Layout::in_place, room)) << s.name;
        if (room == s.delta && s.delta > 0 && fits(s, Layout::in_place, s.delta - 1)) {
            const bool overtaken = overtaken_one_byte_closer(variant, s);
            EXPECT_TRUE(overtaken) << s.name << " is safe at delta " << s.delta - 1;
            tight += overtaken ? 1 : 0;
        }
        Call bare = make_call(variant, s, Layout::in_place, room);
        bare.dictionary = {};
        const Outcome out = run(bare);
        const auto at = out.ram.begin() + static_cast<std::ptrdiff_t>(bare.dest_at);
        reach += std::equal(s.data.begin(), s.data.end(), at) ? 0 : 1;
    }
    EXPECT_GT(reach, 0) << "no stream reads its dictionary";
    EXPECT_GT(tight, 0);
}

INSTANTIATE_TEST_SUITE_P(Z80, Dictionary,
                         ::testing::Combine(::testing::ValuesIn(variants()),
                                            ::testing::Values(Parse::greedy, Parse::best,
                                                              Parse::fast_unpack)),
                         variant_name);

// The optimal parse picks among equally short streams by a model of depack_fast's
// T-states, and zxsqz --stats prices a stream by it and by depack_small's
// (src/pack/depack_cost.hpp); each model must count what its routine spends, and what the
// routine's backward twin spends on the mirrored stream.
class CostModel : public ::testing::TestWithParam<std::string> {};

// The model of a variant's forward routine.
detail::CostedDepacker model_of(const Variant& v) {
    const std::string& name = v.direction == Direction::forward ? v.name : twin_of(v).name;
    if (name == "small") return detail::CostedDepacker::small;
    if (name != "fast") throw std::invalid_argument("no cost model of depack_" + name);
    return detail::CostedDepacker::fast;
}

// Runs the variant on the sample in place and holds the run to the model: the whole run,
// and each token from the first read of its token byte to that of the next, the entry,
// the end marker and the return left over for the fixed cost. Empty when all agree, else
// the first difference.
std::string cost_difference(const Variant& v, const Sample& s) {
    const detail::CostedDepacker model = model_of(v);
    std::vector<std::uint64_t> first_read;
    Call call = make_call(v, s, Layout::in_place, s.delta);
    call.first_read = &first_read;
    const Outcome out = run(call);
    if (!out.returned) return "did not return";
    // A backward stream is read from its end: its tokens are its mirror's, reversed.
    const std::vector<std::uint8_t> stream =
        s.direction == Direction::forward ? s.packed : mirrored(s).packed;
    if (s.direction == Direction::backward) std::reverse(first_read.begin(), first_read.end());
    const auto tokens = testing::parse_tokens(stream);
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        const testing::Token& t = tokens[k];
        const std::uint64_t spent = first_read[tokens[k + 1].offset] - first_read[t.offset];
        const std::uint32_t want = detail::depack_tstates(model, t.kind, t.length);
        if (spent != want)
            return std::string(detail::token_name(t.kind)) + " of " + std::to_string(t.length) +
                   " at " + std::to_string(t.offset) + ": model " + std::to_string(want) +
                   " T, measured " + std::to_string(spent);
    }
    const std::uint64_t tokens_spent = first_read[tokens.back().offset] - first_read[1];
    if (out.tstates - tokens_spent != detail::depack_fixed_tstates(model))
        return "fixed cost measured " + std::to_string(out.tstates - tokens_spent);
    const std::uint64_t modelled = testing::model_tstates(stream, model);
    if (modelled != out.tstates)
        return "model " + std::to_string(modelled) + " T in all, measured " +
               std::to_string(out.tstates);
    return {};
}

TEST_P(CostModel, CountsEveryCorpusStreamExactly) {
    const Variant& v = variant(GetParam());
    ZXSQZ_NEED_CORPUS(corpus(Parse::greedy, v.direction));
    int streams = 0;
    for (const Parse parse : {Parse::greedy, Parse::best, Parse::fast_unpack}) {
        for (const Sample& s : corpus(parse, v.direction)) {
            EXPECT_EQ(cost_difference(v, s), "") << s.name << ", " << describe(parse);
            ++streams;
        }
    }
    EXPECT_GT(streams, 0);
}

// The sources keep to what every assembler reads, so two unrelated assemblers must agree
// on every byte.
TEST(Z80, AssemblesToTheSameBytesWithPasmoAndZ80asm) {
    ASSERT_EQ(variants().size(), 4u);
    std::vector<const Variant*> all;
    for (const Variant& v : variants()) all.push_back(&v);
    for (const Variant& v : screen_variants()) all.push_back(&v);
    for (const Variant* v : all) {
        ASSERT_FALSE(v->code.empty()) << v->name;
        EXPECT_EQ(v->code, v->code_z80asm) << v->name;
    }
}

// The speed-first routine and its backward twin must stay within their size budget: 256
// bytes.
TEST(Z80Budget, FastDepackersFitIn256Bytes) {
    for (const char* name : {"fast", "fast_back"})
        EXPECT_LE(variant(name).code.size(), 256u) << name;
}

// A backward routine costs at most 8 bytes more than its forward twin.
TEST(Z80Budget, BackwardDepackersAreAtMost8BytesLargerThanTheirTwins) {
    const std::vector<Variant> back = backward_variants();
    ASSERT_EQ(back.size(), 2u);
    for (const Variant& v : back) EXPECT_LE(v.code.size(), twin_of(v).code.size() + 8) << v.name;
}

// The size-first screen routine exists to fit in 256 bytes; its budget is its reason.
TEST(Z80Budget, SmallScreenDepackerFitsIn256Bytes) {
    const auto& screens = screen_variants();
    const auto small = std::find_if(screens.begin(), screens.end(),
                                    [](const Variant& v) { return v.name == "screen_small"; });
    ASSERT_NE(small, screens.end());
    EXPECT_LE(small->code.size(), 256u);
}

// Generated data, each case built to make the packer write tokens at the edges of
// their fields. `wants` lists (kind, length, distance) triples the stream must hold;
// distance 0 matches any distance.
struct Want {
    Kind kind;
    int length;
    int distance;
};

struct EdgeCase {
    std::string name;
    std::function<Bytes()> make;
    std::vector<Want> wants;
};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes run_of(std::size_t n, std::uint8_t b) {
    return Bytes(n, b);
}

const std::vector<EdgeCase>& edge_cases() {
    using testing::repeat_at;
    using testing::unrepeated_bytes;
    static const std::vector<EdgeCase> cases = {
        {"longest_fill_and_literal_runs",
         [] {
             return concat({unrepeated_bytes(130, 1), run_of(8193, 0x41), unrepeated_bytes(70, 2)});
         },
         {{Kind::literal_run, 64, 0}, {Kind::long_fill, 8192, 0}}},
        {"fill_lengths_at_the_short_long_edge",
         [] {
             // The fill of 2 has no gain: it stays only right behind a token that has.
             return concat({unrepeated_bytes(5, 3), run_of(32, 1), run_of(2, 3), run_of(33, 2),
                            unrepeated_bytes(5, 6), run_of(8192 + 33, 4), unrepeated_bytes(3, 7)});
         },
         {{Kind::short_fill, 32, 0},
          {Kind::short_fill, 2, 0},
          {Kind::long_fill, 33, 0},
          {Kind::long_fill, 8192, 0}}},
        {"longest_far_copy_from_farthest",
         [] { return repeat_at(8191 + 300, 20, 255, 8191, 8); },
         {{Kind::far_copy, 255, 8191}}},
        {"near_middle_and_far_copies_at_their_edges",
         [] {
             Bytes b = unrepeated_bytes(9000, 11);
             auto copy_back = [&b](std::size_t to, std::size_t len, std::size_t d) {
                 for (std::size_t k = 0; k < len; ++k) b[to + k] = b[to + k - d];
             };
             // A copy of 2 bytes has no gain either: it stays only between tokens that have.
             copy_back(3000, 9, 2047);
             copy_back(3009, 2, 1500);
             copy_back(3011, 4, 700);
             copy_back(3100, 9, 300);
             copy_back(3109, 2, 2047);
             copy_back(3111, 5, 600);
             copy_back(3300, 9, 2048);
             copy_back(3309, 2, 3071);
             copy_back(3311, 5, 900);
             copy_back(3500, 9, 3071);
             copy_back(3600, 7, 2064);
             copy_back(6000, 5, 5000);
             copy_back(6100, 9, 2);
             copy_back(6200, 10, 2);
             return b;
         },
         {{Kind::near_copy, 9, 2047},
          {Kind::near_copy, 2, 1500},
          {Kind::near_copy, 2, 2047},
          {Kind::middle_copy, 9, 2048},
          {Kind::middle_copy, 2, 3071},
          {Kind::middle_copy, 9, 3071},
          {Kind::middle_copy, 7, 2064},
          {Kind::far_copy, 5, 5000},
          {Kind::near_copy, 9, 2},
          {Kind::far_copy, 10, 2}}},
        {"fills_of_every_length_to_200_and_round_the_loop_edges",
         [] {
             // A fill stores its count's low four bits one at a time, then turns of 16,
             // then rounds of 256: every length to 200, and lengths either side of the
             // loop edges. Neighbouring runs differ in their byte; runs of one byte value
             // lie too far apart to be copied.
             std::vector<std::size_t> lengths;
             for (std::size_t n = 1; n <= 200; ++n) lengths.push_back(n);
             for (std::size_t n :
                  {255, 256, 257, 271, 272, 273, 511, 512, 513, 4095, 4096, 4097, 8191, 8192})
                 lengths.push_back(n);
             Bytes b;
             for (std::size_t k = 0; k < lengths.size(); ++k)
                 b.insert(b.end(), lengths[k], static_cast<std::uint8_t>(k * 37));
             return b;
         },
         {{Kind::short_fill, 17, 0},
          {Kind::short_fill, 32, 0},
          {Kind::long_fill, 33, 0},
          {Kind::long_fill, 256, 0},
          {Kind::long_fill, 273, 0},
          {Kind::long_fill, 4097, 0},
          {Kind::long_fill, 8191, 0}}},
        {"far_copies_of_every_length",
         [] {
             // Far copies take their length's low three bits by one, two and four LDI
             // and the rest eight at a time: each block is the one before it less its
             // last byte, so the packer copies it from there with nearly every length
             // from 255 down to 12.
             const Bytes base = testing::unrepeated_bytes(255, 16);
             Bytes b = base;
             const Bytes gap = testing::unrepeated_bytes(256, 17);
             for (std::size_t n = 254; n >= 10; --n) {
                 b.push_back(gap[n]);
                 b.insert(b.end(), base.begin(), base.begin() + static_cast<std::ptrdiff_t>(n));
             }
             return b;
         },
         {{Kind::far_copy, 255, 0},
          {Kind::far_copy, 136, 0},
          {Kind::far_copy, 17, 0},
          {Kind::far_copy, 16, 0},
          {Kind::far_copy, 12, 0}}},
        {"mixed_text", [] { return testing::text_bytes(6000, 12); }, {}},
        {"mixed_screen", [] { return testing::screen_bytes(6912, 13); }, {}},
        {"mixed_runs", [] { return testing::run_bytes(5000, 40, 14); }, {}},
        {"random", [] { return testing::random_bytes(3000, 15); }, {}},
        {"one_byte", [] { return Bytes{0x41}; }, {}},
        {"two_bytes",
         [] {
             return Bytes{0x41, 0x42};
         },
         {{Kind::literal_run, 1, 0}}},
    };
    return cases;
}

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class EdgeCases : public ::testing::TestWithParam<EdgeCase> {};

std::string edge_name(const ::testing::TestParamInfo<EdgeCase>& info) {
    return info.param.name;
}

// Every variant, on the greedy and the best streams of its direction; in place one byte
// closer than the delta fails.
TEST_P(EdgeCases, EveryVariantDecodesInEveryLayout) {
    for (const Direction direction : {Direction::forward, Direction::backward}) {
        for (const Parse parse : {Parse::greedy, Parse::best}) {
            const Sample s = make_sample(GetParam().name, GetParam().make(), parse, direction);
            for (const Variant& v : variants()) {
                if (v.direction != direction) continue;
                expect_decodes(v, s);
                if (s.delta == 0) continue;
                EXPECT_TRUE(overtaken_one_byte_closer(v, s))
                    << v.name << " on " << s.name << " is safe at delta " << s.delta - 1;
            }
        }
    }
}

// The forward greedy stream holds the tokens each case is built for.
TEST_P(EdgeCases, StreamHoldsTheTokensAtTheEdges) {
    const Sample s = make_sample(GetParam().name, GetParam().make());
    const auto tokens = testing::parse_tokens(s.packed);
    for (const Want& want : GetParam().wants) {
        const bool found = std::any_of(tokens.begin(), tokens.end(), [&](const testing::Token& t) {
            return t.kind == want.kind && t.length == want.length &&
                   (want.distance == 0 || t.distance == want.distance);
        });
        EXPECT_TRUE(found) << "no token of kind " << static_cast<int>(want.kind) << ", length "
                           << want.length << ", distance " << want.distance;
    }
}

INSTANTIATE_TEST_SUITE_P(Z80, EdgeCases, ::testing::ValuesIn(edge_cases()), edge_name);

// The cost models (src/pack/depack_cost.hpp, the tables in the routines' headers) count
// every T-state the routines spend on the edge cases too, which reach every token kind at
// the ends of its lengths, every fill length to 200 and nearly every far copy length, from
// the streams of the three parses.
TEST_P(CostModel, CountsEveryEdgeCaseStreamExactly) {
    const Variant& v = variant(GetParam());
    for (const EdgeCase& c : edge_cases()) {
        for (const Parse parse : {Parse::greedy, Parse::best, Parse::fast_unpack}) {
            const Sample s = make_sample(c.name, c.make(), parse, v.direction);
            EXPECT_EQ(cost_difference(v, s), "") << s.name << ", " << describe(parse);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Z80, CostModel,
                         ::testing::Values("fast", "fast_back", "small", "small_back"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace zxsqz::z80
