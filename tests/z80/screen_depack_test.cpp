// screen_depack_test.cpp - both screen depackers (speed first and size first) on an
// emulated Z80: every corpus screen and generated screens whose column streams reach the
// edges of the display's layout, with the stream right below the display and right above
// the attributes.
//
// Corpus screens and generated ones run from the streams of both parses, greedy and best.
// A run passes when the routine returns, the display and the attributes hold exactly the
// screen, every screen byte was written, and no other byte of RAM changed but a few
// stack bytes. The depacker sits in write-protected memory, as in a ROM; some runs take
// interrupts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "support/tokens.hpp"
#include "z80/machine.hpp"
#include "z80/samples.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz::z80 {
namespace {

using testing::Bytes;
using testing::Kind;

// The first fault of one run, or an empty string.
std::string fault_of(const Call& call, const Outcome& out, const ScreenSample& s) {
    if (!out.returned) return "did not return within the T-state bound";
    if (out.wrote_protected) return "wrote to protected memory";
    if (out.overtaken) return "wrote over the stream";
    for (std::size_t k = 0; k < SCREEN_SIZE; ++k) {
        if (out.ram[SCREEN_AT + k] != s.screen[k])
            return "screen byte " + std::to_string(k) + " is wrong";
        if (!out.written[SCREEN_AT + k])
            return "screen byte " + std::to_string(k) + " never written";
    }
    for (std::size_t a = 0; a < 0x10000; ++a) {
        if (a >= SCREEN_AT && a < SCREEN_AT + SCREEN_SIZE) continue;
        if (a >= STACK_TOP - STACK_BYTES && a < STACK_TOP) continue;
        if (out.written[a] || out.ram[a] != out.initial[a])
            return "wrote outside the screen, at " + std::to_string(a);
    }
    if (out.sp != STACK_TOP) return "stack not balanced";
    if (out.de != SCREEN_AT + SCREEN_SIZE) return "DE does not point past the attributes";
    if (out.hl != ((call.stream_at + call.stream.size()) & 0xFFFF))
        return "HL does not point past the end marker";
    return {};
}

// Runs a depacker with the stream below and above the screen; interrupts in one run.
void expect_draws(const Variant& v, const ScreenSample& s) {
    for (const StreamPlace place : {StreamPlace::below, StreamPlace::above}) {
        const Call call = make_screen_call(v, s, place, place == StreamPlace::above);
        EXPECT_EQ(fault_of(call, run(call), s), "") << "depack_" << v.name << ", " << s.name << ", "
                                                    << describe(s.parse) << ", " << describe(place);
    }
}

class ScreenDepacker : public ::testing::TestWithParam<Variant> {};

std::string variant_name(const ::testing::TestParamInfo<Variant>& info) {
    return info.param.name;
}

TEST_P(ScreenDepacker, DrawsEveryCorpusScreen) {
    ZXSQZ_NEED_CORPUS(testing::corpus_files(ZXSQZ_CORPUS_DIR));
    for (const Parse parse : {Parse::greedy, Parse::best}) {
        const auto& screens = corpus_screens(parse);
        ASSERT_FALSE(screens.empty()) << "no screens in " << ZXSQZ_CORPUS_DIR;
        for (const ScreenSample& s : screens) expect_draws(GetParam(), s);
    }
}

INSTANTIATE_TEST_SUITE_P(Z80, ScreenDepacker, ::testing::ValuesIn(screen_variants()), variant_name);

// Generated column images, each built so that the stream holds a token of the wanted
// kind over the wanted stretch of column-order positions.
struct Want {
    Kind kind;
    std::size_t covers;  // a column-order position the token's output spans
    int min_length = 0;  // at least this long
    int distance = 0;    // copies: exactly this distance; 0 for any
};

struct ScreenCase {
    std::string name;
    std::function<Bytes()> make;  // a column-order image
    std::vector<Want> wants;
};

constexpr std::size_t COLUMN = 192;
constexpr std::size_t PIXELS = 6144;

void fill(Bytes& b, std::size_t from, std::size_t count, std::uint8_t value) {
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(from), count, value);
}

void copy_back(Bytes& b, std::size_t to, std::size_t count, std::size_t distance) {
    for (std::size_t k = 0; k < count; ++k) b[to + k] = b[to + k - distance];
}

const std::vector<ScreenCase>& screen_cases() {
    using testing::unrepeated_bytes;
    static const std::vector<ScreenCase> cases = {
        {"vertical_runs",
         [] {
             Bytes b = unrepeated_bytes(SCREEN_SIZE, 21);
             fill(b, 0, COLUMN + 100, 0x00);             // a whole column and on into the next
             fill(b, 3 * COLUMN + 5, 70, 0xAA);          // from pixel line 5 across a third
             fill(b, 5 * COLUMN + 8, 8, 0x3C);           // exactly one character cell
             fill(b, 31 * COLUMN + 150, 42 + 90, 0x47);  // the last column into the attributes
             fill(b, PIXELS + 400, 300, 0x38);           // within the attributes
             return b;
         },
         {{Kind::long_fill, COLUMN, COLUMN + 100},
          {Kind::long_fill, 3 * COLUMN + 64, 70},
          {Kind::long_fill, PIXELS, 132},
          {Kind::long_fill, PIXELS + 500, 300}}},
        {"copies_from_the_columns_before",
         [] {
             Bytes b = unrepeated_bytes(SCREEN_SIZE, 22);
             copy_back(b, 5 * COLUMN, COLUMN, COLUMN);  // a column from the one before
             copy_back(b, 9 * COLUMN + 3, 40,
                       COLUMN + 3);                   // from the column before, off by 3 lines
             copy_back(b, 12 * COLUMN + 60, 12, 40);  // within a column, across a third
             copy_back(b, 14 * COLUMN + 185, 30, 5);  // a short period across columns
             copy_back(b, 20 * COLUMN + 7, 9, 3 * COLUMN + 2);   // near, from three columns back
             copy_back(b, 30 * COLUMN, 2 * COLUMN, 4 * COLUMN);  // aligned, long, across columns
             return b;
         },
         {{Kind::far_copy, 5 * COLUMN, COLUMN, COLUMN},
          {Kind::far_copy, 9 * COLUMN + 3, 40, COLUMN + 3},
          {Kind::far_copy, 12 * COLUMN + 64, 12, 40},
          {Kind::far_copy, 14 * COLUMN + 191, 30, 5},
          {Kind::near_copy, 20 * COLUMN + 7, 9, 3 * COLUMN + 2},
          {Kind::far_copy, 31 * COLUMN, 255, 4 * COLUMN}}},
        {"copies_into_the_attributes",
         [] {
             Bytes b = unrepeated_bytes(SCREEN_SIZE, 23);
             copy_back(b, PIXELS - 40, 100, 3100);    // from the pixels, across into the attributes
             copy_back(b, PIXELS + 200, 60, PIXELS);  // attributes from column 0
             copy_back(b, PIXELS + 300, 20, 30);      // attributes from attributes
             copy_back(b, PIXELS + 100, 50,
                       120);  // its source runs from the pixels into the attributes
             copy_back(b, SCREEN_SIZE - 22, 21, SCREEN_SIZE - 22);  // the farthest a screen allows
             return b;
         },
         {{Kind::far_copy, PIXELS, 100, 3100},
          {Kind::far_copy, PIXELS + 200, 60, static_cast<int>(PIXELS)},
          {Kind::far_copy, PIXELS + 300, 20, 30},
          {Kind::far_copy, PIXELS + 100, 50, 120},
          {Kind::far_copy, SCREEN_SIZE - 2, 21, static_cast<int>(SCREEN_SIZE - 22)}}},
        {"literal_stretches",
         [] {
             // Runs of 64 literals from position 3 on cross every column's end, every
             // character row and third, and the start of the attributes.
             Bytes b = unrepeated_bytes(SCREEN_SIZE, 24);
             fill(b, 0, 3, 0x00);
             return b;
         },
         {{Kind::literal_run, COLUMN, 64},
          {Kind::literal_run, 7 * COLUMN + 64, 64},
          {Kind::literal_run, PIXELS, 64}}},
        {"mixed_screen", [] { return testing::screen_bytes(SCREEN_SIZE, 25); }, {}},
        {"all_zero", [] { return Bytes(SCREEN_SIZE, 0); }, {}},
    };
    return cases;
}

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case on each screen depacker.
class ScreenCases : public ::testing::TestWithParam<std::tuple<Variant, ScreenCase>> {};

std::string case_name(const ::testing::TestParamInfo<std::tuple<Variant, ScreenCase>>& info) {
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

// The wanted tokens are looked for in the greedy stream; both parses' streams are run.
TEST_P(ScreenCases, DrawInBothPlaces) {
    const auto& [variant, screen_case] = GetParam();
    const Bytes columns = screen_case.make();
    const ScreenSample s = make_screen_sample(screen_case.name, columns);
    struct Placed {
        testing::Token token;
        std::size_t at;  // column-order position of its first output byte
    };
    std::vector<Placed> placed;
    std::size_t at = 0;
    for (const testing::Token& t : testing::parse_tokens(s.column_stream)) {
        placed.push_back({t, at});
        at += static_cast<std::size_t>(t.length);
    }
    for (const Want& want : screen_case.wants) {
        const bool found = std::any_of(placed.begin(), placed.end(), [&](const Placed& p) {
            return p.token.kind == want.kind && p.token.length >= want.min_length &&
                   (want.distance == 0 || p.token.distance == want.distance) &&
                   p.at <= want.covers &&
                   want.covers < p.at + static_cast<std::size_t>(p.token.length);
        });
        EXPECT_TRUE(found) << "no token of kind " << static_cast<int>(want.kind)
                           << " over position " << want.covers << ", length " << want.min_length
                           << "+, distance " << want.distance;
    }
    expect_draws(variant, s);
    expect_draws(variant, make_screen_sample(screen_case.name, columns, Parse::best));
}

INSTANTIATE_TEST_SUITE_P(Z80, ScreenCases,
                         ::testing::Combine(::testing::ValuesIn(screen_variants()),
                                            ::testing::ValuesIn(screen_cases())),
                         case_name);

}  // namespace
}  // namespace zxsqz::z80
