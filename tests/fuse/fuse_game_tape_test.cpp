// fuse_game_tape_test.cpp - game tapes written by `zxsqz --tap --loading-screen --block
// --bank`, loaded in Fuse through the ROM's own loader on the 48K and the 128K machine.
//
// The loading screen is the project's sample screen; the blocks and banks are corpus files.
// The game is tests/fuse/game_check.asm, at 32768: it adds up, two ways, every block and
// bank the tape unpacked, and loops at `done`, where Fuse prints the memory from the
// display up to the end of the program. The test checks there, byte for byte, the display
// (the loading screen), the block that lies in that range and the program itself, and the
// sums of every other block and bank against its own; the display is also checked in
// Fuse's recording in the middle of the load of the block after the screen, when the
// screen must already be up and untouched. A tape with banks on the 48K machine must say
// "128K needed" on the screen and never start the game.
//
// Set ZXSQZ_GAME_SCREENSHOT to a .png path to keep the 128K run's frame in the middle of
// that load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "fuse_session.hpp"
#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "zxsqz/game_tape.hpp"
#include "zxsqz/screen.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz::testing {
namespace {

const std::filesystem::path PROGRAM_DIR = ZXSQZ_FUSE_PROGRAM_DIR;
const std::filesystem::path CORPUS = ZXSQZ_CORPUS_DIR;
constexpr std::uint32_t PROGRAM_AT = 32768;  // game_check.asm's ORG
constexpr std::uint8_t NO_BANK = 0xFF;       // as in game_check.asm
constexpr std::size_t ENTRY = 9;
constexpr std::size_t REGIONS = 12;
constexpr std::uint32_t DISPLAY = 16384;

struct Part {
    const char* file;
    std::size_t length;  // at most this much of the corpus file
    std::uint32_t at;    // the address; for a bank, its number
};

struct GameCase {
    const char* name;
    FuseMachine machine;
    std::vector<Part> blocks;
    std::vector<Part> banks;
};

void PrintTo(const GameCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes head(const char* file, std::size_t length) {
    Bytes data = read_bytes(CORPUS / file);
    data.resize(std::min(length, data.size()));
    return data;
}

// The two sums game_check.asm takes of a region.
std::pair<std::uint16_t, std::uint16_t> sums(const Bytes& data) {
    std::uint16_t sum1 = 0, sum2 = 0;
    for (const std::uint8_t b : data) {
        sum1 = static_cast<std::uint16_t>(sum1 + b);
        sum2 = static_cast<std::uint16_t>(sum2 + sum1);
    }
    return {sum1, sum2};
}

class FuseGameTape : public ::testing::TestWithParam<GameCase> {
  protected:
    void SetUp() override {
        if (auto why = fuse_unavailable(GetParam().machine)) GTEST_SKIP() << *why;
        ZXSQZ_NEED_CORPUS(corpus_files(CORPUS));
    }
};

struct Built {
    Bytes program;  // FILE: the game with its table filled in
    Bytes picture;
    std::vector<Bytes> blocks, banks;
    GameTapeRequest request;
    GameTapePlan plan;
    Bytes tape;
    std::map<std::string, std::uint32_t> symbols;
};

// Writes the files, runs the tool as a user would, and checks that its tape is the
// library's for the same streams, so the plan read here is the tape's.
Built build(const GameCase& c, const TempDir& dir) {
    Built b;
    b.symbols = read_symbols(PROGRAM_DIR / "game_check.sym");
    b.program = read_bytes(PROGRAM_DIR / "game_check.bin");
    const std::uint32_t table = b.symbols.at("TABLE") - PROGRAM_AT;
    b.picture = read_bytes(ZXSQZ_SAMPLE_SCREEN);
    write_file(dir / "title.scr", as_string(b.picture));

    std::vector<std::string> args{"--tap",
                                  "--org",
                                  "32768",
                                  "--run",
                                  std::to_string(b.symbols.at("start")),
                                  "--name",
                                  "GAMECHECK",
                                  "--loading-screen",
                                  "title.scr"};
    std::size_t entry = 0;
    auto add_region = [&](std::uint8_t bank, std::uint32_t at, const Bytes& data) {
        Bytes::iterator e = b.program.begin() + table + ENTRY * entry++;
        e[0] = bank;
        e[1] = at & 0xFF;
        e[2] = static_cast<std::uint8_t>(at >> 8);
        e[3] = data.size() & 0xFF;
        e[4] = static_cast<std::uint8_t>(data.size() >> 8);
    };
    for (std::size_t k = 0; k < c.blocks.size(); ++k) {
        b.blocks.push_back(head(c.blocks[k].file, c.blocks[k].length));
        const std::string name = "block" + std::to_string(k);
        write_file(dir / name, as_string(b.blocks.back()));
        args.insert(args.end(), {"--block", std::to_string(c.blocks[k].at) + "=" + name});
        add_region(NO_BANK, c.blocks[k].at, b.blocks.back());
    }
    for (std::size_t k = 0; k < c.banks.size(); ++k) {
        b.banks.push_back(head(c.banks[k].file, c.banks[k].length));
        const std::string name = "bank" + std::to_string(k);
        write_file(dir / name, as_string(b.banks.back()));
        args.insert(args.end(), {"--bank", std::to_string(c.banks[k].at) + "=" + name});
        add_region(static_cast<std::uint8_t>(c.banks[k].at), BANK_AT, b.banks.back());
    }
    write_file(dir / "game.bin", as_string(b.program));
    args.push_back("game.bin");
    const ProcessResult r = run_zxsqz(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    Bytes columns(SCREEN_SIZE);
    screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE>(b.picture.data(), SCREEN_SIZE),
                      std::span<std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE));
    b.request = {"GAMECHECK", b.symbols.at("start"), false, pack_bytes(columns), {}};
    b.request.blocks.push_back(
        {"game.bin", PROGRAM_AT, std::nullopt, b.program.size(), pack_bytes(b.program)});
    for (std::size_t k = 0; k < c.blocks.size(); ++k)
        b.request.blocks.push_back(
            {"block", c.blocks[k].at, std::nullopt, b.blocks[k].size(), pack_bytes(b.blocks[k])});
    for (std::size_t k = 0; k < c.banks.size(); ++k)
        b.request.blocks.push_back(
            {"bank", BANK_AT, c.banks[k].at, b.banks[k].size(), pack_bytes(b.banks[k])});
    b.plan = plan_game_tape(b.request);
    EXPECT_EQ(b.plan.error, "");
    b.tape = read_bytes(dir / "game.bin.tap");
    EXPECT_EQ(b.tape, build_game_tape(b.request, b.plan)) << "the tool's tape";
    return b;
}

// Seconds the block of `tape` at `index` (0 the first) takes to load.
double block_seconds(const Bytes& tape, std::size_t index) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < index; ++k) at += 2 + (tape[at] | tape[at + 1] << 8);
    const std::size_t length = 2 + (tape[at] | tape[at + 1] << 8);
    return tap_load_seconds(std::span(tape).subspan(at, length));
}

TEST_P(FuseGameTape, LoadsEveryBlockUnderTheLoadingScreenAndRunsTheGame) {
    const GameCase& c = GetParam();
    TempDir dir;
    const Built b = build(c, dir);
    ASSERT_EQ(b.plan.error, "");

    // tzxlist reads every block, each with a good checksum.
    const ProcessResult listed = run_process("/usr/bin/tzxlist", {(dir / "game.bin.tap").string()});
    if (listed.status == 0) {
        std::size_t checksums = 0, passed = 0;
        for (std::size_t at = 0; (at = listed.out.find("Checksum: ", at)) != std::string::npos;
             ++at, ++checksums)
            passed += listed.out.compare(listed.out.find('\n', at) - 6, 6, "(PASS)") == 0;
        EXPECT_EQ(checksums, 4 + b.plan.loads.size()) << listed.out;
        EXPECT_EQ(passed, checksums) << listed.out;
    }

    std::vector<std::uint32_t> probes;
    for (const GameLoad& load : b.plan.loads) probes.push_back(load.call_at);
    const std::uint32_t table = b.symbols.at("TABLE");
    const FuseSession session{.tape = dir / "game.bin.tap",
                              .done_at = b.symbols.at("done"),
                              .dump_from = DISPLAY,
                              .dump_to = table + static_cast<std::uint32_t>(ENTRY * REGIONS),
                              .frame_limit = frame_limit_for(b.tape),
                              .movie = dir / "game.fmf",
                              .machine = c.machine,
                              .probes = probes};
    const FuseOutcome out = run_fuse(session);
    ASSERT_TRUE(out.done) << describe(out);
    ASSERT_EQ(out.memory.size(), session.dump_to - DISPLAY);
    auto memory = [&](std::uint32_t at, std::size_t n) {
        return Bytes(out.memory.begin() + (at - DISPLAY), out.memory.begin() + (at - DISPLAY + n));
    };

    // Every data block was asked for once, in tape order.
    ASSERT_EQ(out.probe_hits.size(), b.plan.loads.size());
    for (std::size_t k = 0; k < probes.size(); ++k) EXPECT_EQ(out.probe_hits[k].address, probes[k]);

    EXPECT_TRUE(memory(DISPLAY, SCREEN_SIZE) == b.picture) << "the display at the end";
    EXPECT_TRUE(memory(PROGRAM_AT, table - PROGRAM_AT) ==
                Bytes(b.program.begin(), b.program.begin() + (table - PROGRAM_AT)))
        << "the game";
    // The blocks below the program, byte for byte; the sums of every block and bank.
    for (std::size_t k = 0; k < c.blocks.size(); ++k) {
        if (c.blocks[k].at + b.blocks[k].size() <= PROGRAM_AT) {
            EXPECT_TRUE(memory(c.blocks[k].at, b.blocks[k].size()) == b.blocks[k]) << "block " << k;
        }
    }
    const Bytes found = memory(table, ENTRY * REGIONS);
    std::vector<Bytes> regions = b.blocks;
    regions.insert(regions.end(), b.banks.begin(), b.banks.end());
    for (std::size_t k = 0; k < regions.size(); ++k) {
        const auto [sum1, sum2] = sums(regions[k]);
        const std::uint8_t* e = found.data() + ENTRY * k;
        EXPECT_EQ(e[5] | e[6] << 8, sum1) << "region " << k;
        EXPECT_EQ(e[7] | e[8] << 8, sum2) << "region " << k;
    }
    if (!c.banks.empty()) {
        const std::uint8_t bank_m = memory(BANK_M, 1)[0];
        EXPECT_EQ(bank_m & 7, 0) << "bank 0 is paged back in";
        EXPECT_EQ(memory(b.symbols.at("SEEN_BANK_M"), 1)[0], bank_m);
    }

    // In the middle of the load of the block after the screen, the screen is up.
    ASSERT_GE(out.probe_hits.size(), 2u);
    const auto middle =
        static_cast<std::uint32_t>(out.probe_hits[1].frame + block_seconds(b.tape, 5) * 50 / 2);
    const char* shot = std::getenv("ZXSQZ_GAME_SCREENSHOT");
    const Bytes shown = movie_frame(session.movie, middle,
                                    shot != nullptr && c.machine == FuseMachine::spectrum128
                                        ? std::filesystem::path(shot)
                                        : std::filesystem::path());
    ASSERT_EQ(shown.size(), SCREEN_SIZE) << "no picture of frame " << middle;
    EXPECT_TRUE(shown == b.picture)
        << "the display at frame " << middle << ", while the second data block loads";
}

const GameCase GAMES[] = {
    {"spectrum48",
     FuseMachine::spectrum48,
     {{"map_redplanet_mapa.MAP", 8000, 24576}, {"font_z88dk_font_8x8_zx_system.bin", 768, 60000}},
     {}},
    // A tape without banks runs on the 128K too.
    {"spectrum48_tape_on_128",
     FuseMachine::spectrum128,
     {{"map_redplanet_mapa.MAP", 8000, 24576}, {"font_z88dk_font_8x8_zx_system.bin", 768, 60000}},
     {}},
    {"spectrum128",
     FuseMachine::spectrum128,
     {{"map_redplanet_mapa.MAP", 8000, 24576}, {"font_z88dk_font_8x8_zx_system.bin", 768, 60000}},
     {{"gfx_redplanet_tileset.bin", 16384, 1},
      {"mus_redplanet_level1.mus", 16384, 3},
      {"rom_cbios_basic.rom", 16384, 4},
      {"code_z88dk_md5test.bin", 16384, 6},
      {"txt_calgary_progc", 16384, 7}}},
};

INSTANTIATE_TEST_SUITE_P(Machines, FuseGameTape, ::testing::ValuesIn(GAMES),
                         [](const auto& info) { return std::string(info.param.name); });

// The 128K tape on the 48K machine: the loader says so at the top of the screen, in the
// ROM's font, and the game never starts.
TEST(FuseGameTapeOn48K, Says128KNeededAndNeverRunsTheGame) {
    if (auto why = fuse_unavailable(FuseMachine::spectrum48)) GTEST_SKIP() << *why;
    ZXSQZ_NEED_CORPUS(corpus_files(CORPUS));
    TempDir dir;
    const auto with_banks = std::find_if(std::begin(GAMES), std::end(GAMES),
                                         [](const GameCase& g) { return !g.banks.empty(); });
    ASSERT_NE(with_banks, std::end(GAMES));
    const Built b = build(*with_banks, dir);
    ASSERT_EQ(b.plan.error, "");
    ASSERT_NE(b.plan.needs_128k_at, 0u);
    // Long enough for the BASIC and the loader, and well beyond the message.
    double seconds = 0;
    for (std::size_t k = 0; k < 4; ++k) seconds += block_seconds(b.tape, k);
    const FuseSession session{.tape = dir / "game.bin.tap",
                              .done_at = b.symbols.at("done"),
                              .frame_limit = static_cast<std::uint32_t>(seconds * 50) + 600,
                              .movie = dir / "game.fmf",
                              .probes = {b.plan.needs_128k_at, b.symbols.at("start"), 0x0556}};
    const FuseOutcome out = run_fuse(session);
    ASSERT_TRUE(out.ran) << out.log;
    EXPECT_FALSE(out.done) << "the game ran on a 48K machine";
    std::vector<std::uint32_t> addresses;
    for (const ProbeHit& hit : out.probe_hits) addresses.push_back(hit.address);
    // The ROM's loader reads the BASIC and the loader with their headers, and nothing more.
    ASSERT_EQ(addresses,
              (std::vector<std::uint32_t>{0x0556, 0x0556, 0x0556, 0x0556, b.plan.needs_128k_at}));

    const Bytes shown = movie_frame(session.movie, out.probe_hits.back().frame + 5);
    ASSERT_EQ(shown.size(), SCREEN_SIZE);
    const Bytes rom = read_bytes(ZXSQZ_FUSE_ROM);
    ASSERT_EQ(rom.size(), 16384u);
    const std::string message = "128K needed";
    for (std::size_t column = 0; column < 32; ++column) {
        const char ch = column < message.size() ? message[column] : ' ';
        for (std::size_t row = 0; row < 8; ++row)
            EXPECT_EQ(shown[row * 256 + column], rom[0x3D00 + (ch - 32) * 8 + row])
                << "'" << ch << "' at column " << column << ", pixel row " << row;
    }
}

}  // namespace
}  // namespace zxsqz::testing
