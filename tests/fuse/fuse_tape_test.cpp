// fuse_tape_test.cpp - self-unpacking tapes written by `zxsqz --tap`, loaded in the Fuse
// emulator through the ROM's own loader, checked byte for byte in the emulated machine's
// memory. Each case runs the tool as a user would, greedy, --best or --fast-unpack, with
// the fast or the small depacker, and loads the tape it saved; the library's plan for the
// tool's stream gives the address where the loaded code ends up when it is done.
//
// Screens: the tape unpacks a picture to the display (with --screen, from its column
// order by the screen depacker) and waits for a key; the display
// file, read from Fuse's memory while the loader waits, must be the picture, and so must
// the last frame Fuse showed (from its movie recording).
//
// Programs: a corpus file with a small checking routine appended is packed and put on
// a tape that runs the routine once unpacked. The routine adds up the file's bytes where
// it finds them, compares the sum with the one it was built with, shows the verdict in
// the border (green 4, red 2) and keeps it in A, then loops; there Fuse prints the whole
// unpacked area, which must be the data byte for byte. Each program is placed high, so
// that the stream must be unpacked in place, or low, over the system variables and
// BASIC, so that the start routine must give up BASIC's stack.
//
// Set ZXSQZ_SCREENSHOT to a .png path to keep the last frame of the sample screen's run
// with the tape `make demo` writes (greedy, the fast depacker).
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <sstream>

#include "fuse_session.hpp"
#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz::testing {
namespace {

class FuseTape : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { unavailable_ = fuse_unavailable(); }
    void SetUp() override {
        if (unavailable_) GTEST_SKIP() << "Fuse cannot start: " << *unavailable_;
    }
    static std::optional<std::string> unavailable_;
};
std::optional<std::string> FuseTape::unavailable_;

std::vector<std::string> tool_options(Parse parse, Depacker depacker) {
    std::vector<std::string> args = parse_options(parse);
    args.push_back("--tap");
    if (depacker == Depacker::small || depacker == Depacker::screen_small)
        args.push_back("--small");
    if (draws_screen(depacker)) args.push_back("--screen");
    return args;
}

// Runs `zxsqz --tap` with args on data saved as dir/name. Returns the tape it saved, after
// checking that it is the library's tape for request with the stream the tool saved, which
// must be the one expected: so the plan the test reads its addresses from is the tape's.
// data_length is the length of what was packed (for --screen, the column-order image).
Bytes tool_tape(const TempDir& dir, const std::string& name, const Bytes& data,
                std::size_t data_length, std::vector<std::string> args, const TapeRequest& request,
                const Bytes& stream) {
    write_file(dir / name, as_string(data));
    args.push_back(name);
    const ProcessResult r = run_zxsqz(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_bytes(dir / (name + ".packed")), stream) << "the tool's stream";
    const TapePlan plan = plan_tape(request, data_length, stream);
    EXPECT_EQ(plan.error, "");
    const Bytes tape = read_bytes(dir / (name + ".tap"));
    EXPECT_EQ(tape, build_tape(request, plan, stream)) << "the tool's tape";
    return tape;
}

// ---- Screens ---------------------------------------------------------------------------

struct ScreenCase {
    const char* name;
    std::filesystem::path file;
    Depacker depacker;
    Parse parse;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class FuseScreen : public FuseTape, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(FuseScreen, PictureOnTheDisplayWhileTheLoaderWaitsForAKey) {
    const ScreenCase& c = GetParam();
    if (c.file != ZXSQZ_SAMPLE_SCREEN) {
        const std::vector<std::filesystem::path> files = corpus_files(ZXSQZ_CORPUS_DIR);
        ZXSQZ_NEED_CORPUS(files);
    }
    const Bytes screen = read_bytes(c.file);
    ASSERT_EQ(screen.size(), 6912u);
    // With the screen depacker the tape carries the screen's column-order image.
    Bytes image = screen;
    if (draws_screen(c.depacker))
        screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE>(screen.data(), SCREEN_SIZE),
                          std::span<std::uint8_t, SCREEN_SIZE>(image.data(), SCREEN_SIZE));
    const Bytes packed = pack_bytes(image, c.parse);
    const TapeRequest request{"screen.scr", 16384, std::nullopt, c.depacker};
    const TapePlan plan = plan_tape(request, screen.size(), packed);
    ASSERT_EQ(plan.error, "");
    ASSERT_TRUE(plan.waits_for_key);

    TempDir dir;
    const Bytes tape = tool_tape(dir, "screen.scr", screen, image.size(),
                                 tool_options(c.parse, c.depacker), request, packed);
    ASSERT_FALSE(HasFailure());
    FuseSession session{dir / "screen.scr.tap", plan.wait_at,          16384,
                        16384 + 6912,           frame_limit_for(tape), dir / "screen.fmf"};
    const FuseOutcome out = run_fuse(session);
    ASSERT_TRUE(out.done) << describe(out);
    EXPECT_EQ(out.memory, screen) << "the display file is not the picture";

    const char* shot = std::getenv("ZXSQZ_SCREENSHOT");
    const bool keep = shot != nullptr && *shot != 0 && c.file == ZXSQZ_SAMPLE_SCREEN &&
                      c.parse == Parse::greedy && c.depacker == Depacker::fast;
    const Bytes frame =
        last_movie_frame(session.movie, out.frames, keep ? std::filesystem::path(shot) : "");
    EXPECT_EQ(frame, screen) << "the last frame shown is not the picture";
}

const std::filesystem::path REDPLANET_SCREEN =
    std::filesystem::path(ZXSQZ_CORPUS_DIR) / "scr_redplanet_loading.scr";

const ScreenCase SCREENS[] = {
    {"sample_fast", ZXSQZ_SAMPLE_SCREEN, Depacker::fast, Parse::greedy},
    {"redplanet_small", REDPLANET_SCREEN, Depacker::small, Parse::greedy},
    {"sample_best_small", ZXSQZ_SAMPLE_SCREEN, Depacker::small, Parse::best},
    {"redplanet_best_fast", REDPLANET_SCREEN, Depacker::fast, Parse::best},
    {"sample_screen", ZXSQZ_SAMPLE_SCREEN, Depacker::screen, Parse::greedy},
    {"redplanet_best_screen", REDPLANET_SCREEN, Depacker::screen, Parse::best},
    {"redplanet_screen_small", REDPLANET_SCREEN, Depacker::screen_small, Parse::greedy},
};

INSTANTIATE_TEST_SUITE_P(Screens, FuseScreen, ::testing::ValuesIn(SCREENS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Programs --------------------------------------------------------------------------

// The checking routine, run at `at` just after the n data bytes at org:
//
//         ld hl,0
//         ld de,org
//         ld bc,n
//   sum:  ld a,(de)          HL += the byte at DE, for n bytes
//         add a,l
//         ld l,a
//         jr nc,next
//         inc h
//   next: inc de
//         dec bc
//         ld a,b
//         or c
//         jr nz,sum
//         ld de,expected
//         or a
//         sbc hl,de
//         ld a,4             green: the sum is right
//         jr z,show
//         ld a,2             red: it is not
//   show: out (254),a
//   done: jr done            A keeps the verdict
constexpr std::uint32_t CHECK_DONE = 35;  // offset of `done`
constexpr std::uint8_t VERDICT_PASS = 4;

Bytes checking_routine(std::uint32_t org, std::uint32_t n, std::uint16_t expected) {
    const auto lo = [](std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](std::uint32_t v) { return static_cast<std::uint8_t>(v >> 8 & 0xFF); };
    return {0x21,  0,    0,    0x11, lo(org), hi(org), 0x01,         lo(n),
            hi(n), 0x1A, 0x85, 0x6F, 0x30,    0x01,    0x24,         0x13,
            0x0B,  0x78, 0xB1, 0x20, 0xF4,    0x11,    lo(expected), hi(expected),
            0xB7,  0xED, 0x52, 0x3E, 0x04,    0x28,    0x02,         0x3E,
            0x02,  0xD3, 0xFE, 0x18, 0xFE};
}

// high: as high as the stream must lie in place; low: over the system variables and BASIC;
// top: the data ends at 65535, so the stream is backward (--back), in place below it.
enum class Place { high, low, top };

struct ProgramCase {
    const char* name;
    const char* file;  // in the corpus
    Depacker depacker;
    Place place;
    Parse parse;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class FuseProgram : public FuseTape, public ::testing::WithParamInterface<ProgramCase> {};

// The file with its checking routine, for data starting at org.
Bytes program_at(const Bytes& file, std::uint32_t org) {
    const auto sum = static_cast<std::uint16_t>(std::accumulate(file.begin(), file.end(), 0u));
    Bytes data = file;
    const Bytes check = checking_routine(org, static_cast<std::uint32_t>(file.size()), sum);
    data.insert(data.end(), check.begin(), check.end());
    return data;
}

TEST_P(FuseProgram, RunsWithItsDataUnpackedInPlace) {
    const ProgramCase& c = GetParam();
    const std::vector<std::filesystem::path> files = corpus_files(ZXSQZ_CORPUS_DIR);
    ZXSQZ_NEED_CORPUS(files);
    const Bytes file = read_bytes(std::filesystem::path(ZXSQZ_CORPUS_DIR) / c.file);

    // High: the highest ORG at which the stream must be unpacked in place, as there is no
    // room for it beside the data. Low: from the printer buffer up, over the system
    // variables and BASIC.
    std::uint32_t org = c.place == Place::low ? 23296 : 65536 - file.size() - 64;
    if (c.place == Place::top) org = 65536 - file.size() - CHECK_DONE - 2;
    Bytes data, packed;
    TapeRequest request{"prog.bin", 0, std::nullopt, c.depacker};
    if (c.place == Place::top) request.direction = Direction::backward;
    TapePlan plan;
    for (;; org -= 16) {
        data = program_at(file, org);
        packed = Bytes(packed_bound(data.size()));
        packed.resize(
            pack_stream(data, packed, {.parse = c.parse, .direction = request.direction}));
        request.org = org;
        request.run = org + file.size();
        plan = plan_tape(request, data.size(), packed);
        if (c.place != Place::high || (plan.error.empty() && plan.in_place) || org < 24576) break;
    }
    if (c.place == Place::top) {
        ASSERT_EQ(org + data.size(), 0x10000u) << "the data ends at 65535";
    }
    ASSERT_EQ(plan.error, "");
    if (c.place != Place::low) {
        EXPECT_TRUE(plan.in_place);
    }
    EXPECT_EQ(plan.leaves_basic, c.place == Place::low);

    TempDir dir;
    std::vector<std::string> args = tool_options(c.parse, c.depacker);
    if (c.place == Place::top) args.push_back("--back");
    args.insert(args.end(),
                {"--org", std::to_string(request.org), "--run", std::to_string(*request.run)});
    const Bytes tape = tool_tape(dir, "prog.bin", data, data.size(), args, request, packed);
    ASSERT_FALSE(HasFailure());
    const FuseSession session{dir / "prog.bin.tap",
                              *request.run + CHECK_DONE,
                              org,
                              static_cast<std::uint32_t>(org + data.size()),
                              frame_limit_for(tape),
                              {}};
    const FuseOutcome out = run_fuse(session);
    ASSERT_TRUE(out.done) << describe(out);
    EXPECT_EQ(out.af >> 8, VERDICT_PASS) << "the program found its data wrong";
    ASSERT_EQ(out.memory.size(), data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(out.memory[i], data[i]) << "byte " << i << " of " << data.size();
}

constexpr char REDPLANET[] = "game_redplanet_tapblock5.bin";
constexpr char TRITONE[] = "game_tritone_tapblock3.bin";

const ProgramCase PROGRAMS[] = {
    {"redplanet_fast_high", REDPLANET, Depacker::fast, Place::high, Parse::greedy},
    {"redplanet_small_low", REDPLANET, Depacker::small, Place::low, Parse::greedy},
    {"tritone_small_high", TRITONE, Depacker::small, Place::high, Parse::greedy},
    {"tritone_fast_low", TRITONE, Depacker::fast, Place::low, Parse::greedy},
    {"redplanet_best_small_high", REDPLANET, Depacker::small, Place::high, Parse::best},
    {"tritone_best_fast_low", TRITONE, Depacker::fast, Place::low, Parse::best},
    {"redplanet_fast_unpack_fast_high", REDPLANET, Depacker::fast, Place::high, Parse::fast_unpack},
    {"tritone_fast_top", TRITONE, Depacker::fast, Place::top, Parse::greedy},
    {"redplanet_best_small_top", REDPLANET, Depacker::small, Place::top, Parse::best},
};

INSTANTIATE_TEST_SUITE_P(Programs, FuseProgram, ::testing::ValuesIn(PROGRAMS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zxsqz::testing
