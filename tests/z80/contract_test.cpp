// contract_test.cpp - every depacker holds exactly to its header block: the stack it takes
// below the return address, the registers it changes, the ones it leaves untouched, and no
// write but its output, each byte once (so never a byte it later overwrites, which a
// screen would show), and those stack bytes.
//
// The backward routines are held to the same header lines, with HL and DE left below the
// stream and the output instead of past them.
//
// The runs have interrupts off, so every stack byte written is the routine's own. RAM and
// the stack area start as SENTINEL (machine.hpp) and every write is recorded, whatever
// value it stores. The data reaches every token kind (checked), so the deepest path of each
// routine is taken; the lowest byte written must lie exactly as deep as the header says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "support/tokens.hpp"
#include "z80/contract_block.hpp"
#include "z80/machine.hpp"
#include "z80/samples.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz::z80 {
namespace {

using testing::Bytes;
using testing::Kind;

// Data whose streams hold every token kind: text, fills short and long, and copies from
// each distance class (near, middle, far) into bytes that repeat nowhere else.
Bytes every_kind() {
    Bytes b = testing::unrepeated_bytes(7000, 31);
    auto copy_back = [&b](std::size_t to, std::size_t len, std::size_t d) {
        for (std::size_t k = 0; k < len; ++k) b[to + k] = b[to + k - d];
    };
    copy_back(3100, 6, 300);                   // near
    copy_back(3300, 9, 2048);                  // middle
    copy_back(3500, 5, 3071);                  // middle
    copy_back(5000, 40, 4000);                 // far
    std::fill_n(b.begin() + 4000, 12, 0x55);   // short fill
    std::fill_n(b.begin() + 4200, 300, 0xAA);  // long fill
    const Bytes text = testing::text_bytes(3000, 32);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

struct ContractRun {
    Call call;
    std::size_t out_at = 0, out_size = 0;  // where the routine must write, all of it
    std::uint16_t hl_after = 0;            // what the header says HL holds on return
    std::uint16_t de_after = 0;            // and DE
};

// The runs that hold a routine to its header, with the token kinds their streams carry.
std::vector<ContractRun> runs_of(const Variant& v, bool draws_screen,
                                 std::vector<Sample>& keep_samples,
                                 std::vector<ScreenSample>& keep_screens,
                                 std::array<bool, 7>& kinds) {
    std::vector<ContractRun> runs;
    auto note_kinds = [&kinds](std::span<const std::uint8_t> stream) {
        for (const auto& t : testing::parse_tokens(stream)) kinds[static_cast<int>(t.kind)] = true;
    };
    if (draws_screen) {
        for (const Parse parse : {Parse::greedy, Parse::best})
            keep_screens.push_back(
                make_screen_sample("mixed_screen", testing::screen_bytes(SCREEN_SIZE, 33), parse));
        for (const ScreenSample& s : corpus_screens()) keep_screens.push_back(s);
        for (const ScreenSample& s : keep_screens) {
            note_kinds(s.column_stream);
            const Call call = make_screen_call(v, s, StreamPlace::above);
            runs.push_back({call, SCREEN_AT, SCREEN_SIZE, hl_after(call, Direction::forward),
                            static_cast<std::uint16_t>(SCREEN_AT + SCREEN_SIZE)});
        }
        return runs;
    }
    for (const Parse parse : {Parse::greedy, Parse::best, Parse::fast_unpack})
        keep_samples.push_back(make_sample("every_kind", every_kind(), parse, v.direction));
    for (const Sample& s : corpus(Parse::greedy, v.direction)) keep_samples.push_back(s);
    for (const Sample& s : keep_samples) {
        // A backward stream holds the same token kinds as its mirror, read forwards.
        note_kinds(s.direction == Direction::forward ? s.packed : mirrored(s).packed);
        const Call call = make_call(v, s, Layout::in_place, s.delta);
        runs.push_back({call, call.dest_at, s.data.size(), hl_after(call, s.direction),
                        de_after(call, s.data.size(), s.direction)});
    }
    return runs;
}

struct Routine {
    const Variant* variant;
    bool draws_screen;
};

void PrintTo(const Routine& r, std::ostream* os) {
    *os << "depack_" << r.variant->name;
}

std::vector<Routine> every_routine() {
    std::vector<Routine> all;
    for (const Variant& v : variants()) all.push_back({&v, false});
    for (const Variant& v : screen_variants()) all.push_back({&v, true});
    return all;
}

class Contract : public ::testing::TestWithParam<Routine> {};

TEST_P(Contract, StackRegistersAndWritesAreExactlyAsTheHeaderSays) {
    const Variant& v = *GetParam().variant;
    const ContractBlock block = read_contract_block(source_of(v.name));
    ASSERT_GT(block.stack, 0) << "no \"; Stack N bytes besides the return address.\" line";
    ASSERT_EQ(block.changed, (std::vector<std::string>{"AF", "BC"}));
    ASSERT_TRUE(block.rest_untouched);

    std::vector<Sample> samples;
    std::vector<ScreenSample> screens;
    std::array<bool, 7> kinds{};
    const std::vector<ContractRun> runs =
        runs_of(v, GetParam().draws_screen, samples, screens, kinds);
    for (std::size_t k = 0; k < kinds.size(); ++k)
        EXPECT_TRUE(kinds[k]) << "no stream holds token kind " << k;

    // The return address sits at STACK_TOP - 2; the routine's own stack lies below it.
    constexpr std::size_t RETURN_AT = STACK_TOP - 2;
    const std::size_t stated_low = RETURN_AT - static_cast<std::size_t>(block.stack);
    std::size_t deepest = 0;
    for (const ContractRun& r : runs) {
        const Outcome out = run(r.call);
        ASSERT_TRUE(out.returned);
        const std::string where = std::to_string(r.call.stream.size()) + "-byte stream";
        for (std::size_t a = STACK_TOP - STACK_BYTES; a < RETURN_AT; ++a)
            if (out.written[a]) deepest = std::max(deepest, RETURN_AT - a);
        for (std::size_t a = r.out_at; a < r.out_at + r.out_size; ++a)
            ASSERT_EQ(out.written[a], 1)
                << "writes to output byte " << a - r.out_at << ", " << where;
        for (std::size_t a = 0; a < 0x10000; ++a) {
            const bool output = a >= r.out_at && a < r.out_at + r.out_size;
            const bool own_stack = a >= stated_low && a < RETURN_AT;
            if (!output && !own_stack) {
                ASSERT_FALSE(out.written[a]) << "wrote at " << a << ", " << where;
                ASSERT_EQ(out.ram[a], out.initial[a]) << "changed " << a << ", " << where;
            }
        }
        Registers expected = AT_CALL;
        expected.af = out.registers.af;  // stated as changed
        expected.bc = out.registers.bc;
        expected.hl = r.hl_after;
        expected.de = r.de_after;
        expected.sp = STACK_TOP;
        EXPECT_EQ(out.registers, expected) << where;
    }
    EXPECT_EQ(deepest, static_cast<std::size_t>(block.stack))
        << "bytes of stack below the return address, deepest over " << runs.size() << " runs";
}

INSTANTIATE_TEST_SUITE_P(Z80, Contract, ::testing::ValuesIn(every_routine()),
                         [](const ::testing::TestParamInfo<Routine>& info) {
                             return info.param.variant->name;
                         });

}  // namespace
}  // namespace zxsqz::z80
