// fuse_paging_test.cpp - the 128K Spectrum's memory banks on Fuse's 128K machine, found
// and used by a small program (paging_128.asm), and the same program on the 48K machine,
// where it must find no banks and say so through the ROM.
//
// The program is loaded as a multi-block tape's loader is: a BASIC line `CLEAR 24063:
// LOAD ""CODE: RANDOMIZE USR start` and a code block, read by the ROM's LD-BYTES with
// tape traps off. It keeps what it finds in common memory (RESULT); Fuse prints that and,
// with bank 7 paged at 0xC000 by the harness, the first bytes of bank 7. Probes on
// LD-BYTES, on the program's start and where its display is finished give the frames at
// which to look at Fuse's movie recording: the top left of the display must show the
// program's mark in the frame after it finished, and not in the frame before it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "fuse_session.hpp"
#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/process.hpp"
#include "zx/tap.hpp"
#include "zxsqz/screen.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz::testing {
namespace {

const std::filesystem::path PROGRAM_DIR = ZXSQZ_FUSE_PROGRAM_DIR;

constexpr std::uint32_t LD_BYTES = 0x0556;
constexpr std::uint32_t RESULT = 0xBFF0;  // RESULT in paging_128.asm
constexpr std::uint32_t RESULT_SIZE = 16;
constexpr std::uint32_t BANK_TOP = 0xC000;  // where a bank is paged
constexpr std::uint8_t DUMPED_BANK = 7;
constexpr std::uint8_t CANARY = 0x3C;  // CANARY in paging_128.asm

// A tape that runs `code`, loaded at `at`: BASIC's `10 CLEAR 24063: LOAD ""CODE:
// RANDOMIZE USR at`, starting by itself, then the code's header and block.
Bytes program_tape(const Bytes& code, std::uint16_t at) {
    Bytes text{TOKEN_CLEAR};
    append_basic_number(text, LOADER_RAMTOP);
    text.insert(text.end(),
                {':', TOKEN_LOAD, '"', '"', TOKEN_CODE, ':', TOKEN_RANDOMIZE, TOKEN_USR});
    append_basic_number(text, at);
    const Bytes basic = basic_line(10, text);
    const auto length = [](const Bytes& b) { return static_cast<std::uint16_t>(b.size()); };
    Bytes tape;
    append_tap_block(tape, TAP_HEADER_FLAG,
                     tap_header(TapFileType::program, "paging", length(basic), 10, length(basic)));
    append_tap_block(tape, TAP_DATA_FLAG, basic);
    append_tap_block(tape, TAP_HEADER_FLAG,
                     tap_header(TapFileType::code, "paging", length(code), at, 32768));
    append_tap_block(tape, TAP_DATA_FLAG, code);
    return tape;
}

// What the program leaves at the top left of the display, as (offset in the display
// file, byte) pairs: on a 48K, "128K needed" on the first line in the ROM's font (eight
// bytes a character from 0x3D00 for character 32, one per pixel line, 256 bytes apart in
// the display file); on a 128K, the pixel line it drew through bank 5.
std::vector<std::pair<std::size_t, std::uint8_t>> display_mark(FuseMachine machine) {
    std::vector<std::pair<std::size_t, std::uint8_t>> mark;
    if (machine == FuseMachine::spectrum128) {
        for (std::size_t i = 0; i < 32; ++i)
            mark.push_back({i, static_cast<std::uint8_t>(0xE0 + i)});
        return mark;
    }
    const Bytes rom = read_bytes(ZXSQZ_FUSE_ROM);
    const std::string message = "128K needed";
    for (std::size_t column = 0; column < message.size(); ++column)
        for (std::size_t line = 0; line < 8; ++line)
            mark.push_back(
                {line * 256 + column, rom.at(0x3D00 + (message[column] - 32) * 8 + line)});
    return mark;
}

bool shows(const Bytes& display, const std::vector<std::pair<std::size_t, std::uint8_t>>& mark) {
    return std::all_of(mark.begin(), mark.end(),
                       [&](const auto& m) { return display[m.first] == m.second; });
}

struct PagingCase {
    const char* name;
    FuseMachine machine;
    Bytes result;    // RESULT .. RESULT+15 when the program is done
    Bytes bank_top;  // the first bytes at 0xC000 with bank 7 paged by the harness
};

void PrintTo(const PagingCase& c, std::ostream* os) {
    *os << c.name;
}

class FusePaging : public ::testing::TestWithParam<PagingCase> {
  protected:
    void SetUp() override {
        if (const auto why = fuse_unavailable(GetParam().machine))
            GTEST_SKIP() << "Fuse cannot start: " << *why;
    }
};

TEST_P(FusePaging, FindsTheBanksByPagingAndKeepsBankMInStep) {
    const PagingCase& c = GetParam();
    const Bytes code = read_bytes(PROGRAM_DIR / "paging_128.bin");
    const auto symbols = read_symbols(PROGRAM_DIR / "paging_128.sym");
    ASSERT_FALSE(code.empty());
    for (const char* label : {"start", "shown", "done"})
        ASSERT_TRUE(symbols.contains(label)) << label << " not in paging_128.sym";
    const std::uint32_t start = symbols.at("start"), shown = symbols.at("shown");
    ASSERT_EQ(symbols.at("RESULT"), RESULT);

    TempDir dir;
    const Bytes tape = program_tape(code, static_cast<std::uint16_t>(start));
    write_file(dir / "paging.tap", as_string(tape));
    const FuseSession session{.tape = dir / "paging.tap",
                              .done_at = symbols.at("done"),
                              .dump_from = RESULT,
                              .dump_to = BANK_TOP + RESULT_SIZE,
                              .frame_limit = frame_limit_for(tape),
                              .movie = dir / "paging.fmf",
                              .machine = c.machine,
                              .probes = {LD_BYTES, start, shown},
                              .dump_bank = DUMPED_BANK};
    const FuseOutcome out = run_fuse(session);
    ASSERT_TRUE(out.done) << describe(out);

    // RESULT lies just below 0xC000, so one dump holds it and the bank's first bytes.
    ASSERT_EQ(out.memory.size(), BANK_TOP + RESULT_SIZE - RESULT);
    const Bytes result(out.memory.begin(), out.memory.begin() + RESULT_SIZE);
    const Bytes bank_top(out.memory.begin() + (BANK_TOP - RESULT),
                         out.memory.begin() + (BANK_TOP - RESULT) + c.bank_top.size());
    EXPECT_EQ(to_hex(result), to_hex(c.result))
        << "RESULT: BANK_M on entry, 128K, the canary, banks 0 1 3 4 6 7, banks 5 and 2 in "
           "place, BANK_M on the way out";
    EXPECT_EQ(to_hex(bank_top), to_hex(c.bank_top)) << "bank 7 at 0xC000, paged by the harness";

    // The ROM reads four blocks (the BASIC's header and program, the code's header and
    // block); then the program starts and finishes its display, each once.
    std::vector<std::uint32_t> addresses;
    for (const ProbeHit& hit : out.probe_hits) addresses.push_back(hit.address);
    ASSERT_EQ(addresses,
              (std::vector<std::uint32_t>{LD_BYTES, LD_BYTES, LD_BYTES, LD_BYTES, start, shown}));
    for (std::size_t i = 1; i < out.probe_hits.size(); ++i)
        EXPECT_LE(out.probe_hits[i - 1].frame, out.probe_hits[i].frame) << "probe hit " << i;
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_LT(out.probe_hits[i - 1].frame, out.probe_hits[i].frame) << "block " << i;
    EXPECT_LE(out.probe_hits.back().frame, out.frames);

    const auto mark = display_mark(c.machine);
    const std::uint32_t started = out.probe_hits[4].frame, finished = out.probe_hits[5].frame;
    ASSERT_GT(started, 0u);
    const Bytes before = movie_frame(session.movie, started - 1);
    const Bytes after = movie_frame(session.movie, finished + 1);
    ASSERT_EQ(before.size(), SCREEN_SIZE) << "no picture of frame " << started - 1;
    ASSERT_EQ(after.size(), SCREEN_SIZE) << "no picture of frame " << finished + 1;
    EXPECT_FALSE(shows(before, mark)) << "the frame before the program started shows its mark";
    EXPECT_TRUE(shows(after, mark))
        << "the frame after the program finished its display does not show its mark";
}

// Both machines run OpenSE BASIC, which leaves BANK_M (23388) at 0. The program pages
// bank 0 back at the end, so BANK_M is 0 on the way out too.
const PagingCase PAGING[] = {
    {"spectrum48", FuseMachine::spectrum48,
     // no banks: the detection's writes hit one byte, which it puts back
     hex("00 00 3C 00 00 00 00 00 00 00 00 00 00 00 00 00"),
     // the harness's OUT to 0x7FFD pages nothing: 0xC000 still holds the canary
     hex("3C")},
    {"spectrum128", FuseMachine::spectrum128,
     // bank b's first byte is 0x80 + 16 * b
     hex("00 01 3C 80 90 B0 C0 E0 F0 01 01 00 00 00 00 00"),
     hex("F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF")},
};

INSTANTIATE_TEST_SUITE_P(Machines, FusePaging, ::testing::ValuesIn(PAGING),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zxsqz::testing
