// game_example_test.cpp - examples/game built by its own Makefile with this build's tools,
// as a game's developer builds it, and its tape booted in Fuse.
//
// The build: in the source tree with O= a scratch folder, and in a copy of the folder on
// its own with Z80= and SCREEN= given instead of the in-tree defaults. Both must give the
// same tape and symbols, leave the source folder as it was, be up to date at once after,
// and `make clean` must take away all they wrote.
//
// In Fuse: at `done`, its address read from pasmo's symbol table like every other address
// here, the level, the dictionary and the messages lie in memory as in their files, and
// the display is the level drawn from level.txt by the legend below, with the title and
// the hint in the ROM's font and nothing else. The program's layout (rows, colours, which
// message goes where) comes from its symbols; the legend and the screen's addressing are
// the test's own.
//
// Fuse's recording of the run must show the same last frame, and the loading screen
// halfway through the program's wait before it draws the level.
//
// Set ZXSQZ_GAME_SCREENSHOT to a .png path to keep the last frame Fuse showed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>

#include "fuse_session.hpp"
#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/process.hpp"

namespace zxsqz::testing {
namespace {

const std::filesystem::path EXAMPLE = ZXSQZ_GAME_EXAMPLE_DIR;

struct Tools {
    std::string make = ZXSQZ_MAKE;
    std::string pasmo = ZXSQZ_PASMO;
};

// Why the example cannot be built here, or none.
std::optional<std::string> build_unavailable() {
    const Tools t;
    if (t.make.empty()) return std::string("make is not installed");
    if (t.pasmo.empty()) return std::string("pasmo is not installed");
    return std::nullopt;
}

// make in dir with the tools of this build, and the variables given. Without the
// variables a make running the tests hands down to its children, as a user's shell runs it.
ProcessResult make_example(const std::filesystem::path& dir, std::vector<std::string> vars) {
    const Tools t;
    std::vector<std::string> args{"-u",
                                  "MAKEFLAGS",
                                  "-u",
                                  "MFLAGS",
                                  "-u",
                                  "MAKELEVEL",
                                  t.make,
                                  "-C",
                                  dir.string(),
                                  std::string("ZXSQZ=") + ZXSQZ_CLI_PATH,
                                  std::string("UNZXSQZ=") + UNZXSQZ_CLI_PATH,
                                  "PASMO=" + t.pasmo};
    args.insert(args.end(), vars.begin(), vars.end());
    return run_process("/usr/bin/env", args, dir);
}

// The example's own files (not a build folder of it), copied into dir.
void copy_example(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLE))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
}

TEST(GameExample, BuildsTheSameInItsTreeAndInACopyOfItsFolder) {
    if (const auto why = build_unavailable()) GTEST_SKIP() << *why;
    const std::set<std::string> source_before = names_in(EXAMPLE);

    TempDir dir;
    const std::filesystem::path out = dir / "out";
    const ProcessResult in_tree = make_example(EXAMPLE, {"O=" + out.string()});
    ASSERT_EQ(in_tree.status, 0) << in_tree.out << in_tree.err;

    const std::filesystem::path copy = dir / "game";
    copy_example(copy);
    const std::set<std::string> copied = names_in(copy);
    const std::vector<std::string> standalone{std::string("Z80=") + ZXSQZ_Z80_DIR,
                                              std::string("SCREEN=") + ZXSQZ_SAMPLE_SCREEN};
    const ProcessResult alone = make_example(copy, standalone);
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;

    EXPECT_EQ(read_bytes(copy / "build" / "game.tap"), read_bytes(out / "game.tap"));
    EXPECT_EQ(read_file(copy / "build" / "game.sym"), read_file(out / "game.sym"));
    EXPECT_EQ(names_in(EXAMPLE), source_before) << "the in-tree build wrote into the source";

    // Up to date at once: every output's prerequisites are named.
    std::vector<std::string> question = standalone;
    question.push_back("-q");
    EXPECT_EQ(make_example(copy, question).status, 0) << "make would build again";
    write_file(copy / "text.txt", read_file(copy / "text.txt") + "A new message.\n");
    EXPECT_EQ(make_example(copy, question).status, 1) << "a changed asset is not rebuilt";

    EXPECT_EQ(make_example(copy, {"clean"}).status, 0);
    EXPECT_EQ(names_in(copy), copied) << "make clean left files behind";
    EXPECT_EQ(make_example(EXAMPLE, {"O=" + out.string(), "clean"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(out)) << "make clean left its O= folder";
}

// ---- On the Spectrum -------------------------------------------------------------------

constexpr std::uint32_t DISPLAY = 16384;
constexpr std::size_t ATTRIBUTES = 6144;    // where they start in the display file
constexpr std::uint32_t SYS_CHARS = 23606;  // the font's address, less 256
constexpr std::size_t COLUMNS = 32;

// The legend of examples/game/README.md: a tile code and its cell's attribute; any
// other code is black (0).
constexpr std::pair<char, std::uint8_t> LEGEND[] = {
    {'#', 0x50},  // wall: bright red paper
    {'=', 0x60},  // ledge: bright green
    {'~', 0x08},  // water: blue
    {'*', 0x68},  // crystal: bright cyan
    {'K', 0x70},  // key: bright yellow
    {'D', 0x18},  // door: magenta
    {'@', 0x78},  // player: bright white
};

std::uint8_t tile_attribute(char tile) {
    for (const auto& [code, attribute] : LEGEND)
        if (code == tile) return attribute;
    return 0;
}

// Offset in the display file of pixel line `line` (0-7) of the cell at row, column.
std::size_t pixel_offset(std::size_t row, std::size_t column, std::size_t line) {
    const std::size_t y = row * 8 + line;
    return (y & 0xC0) << 5 | (y & 7) << 8 | (y & 0x38) << 2 | column;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first few differing cells of two screens, by row and column.
std::string display_differences(const Bytes& got, const Bytes& want) {
    if (got.size() != want.size()) return "a screen of " + std::to_string(got.size()) + " bytes";
    std::ostringstream out;
    std::size_t count = 0;
    for (std::size_t row = 0; row < 24; ++row) {
        for (std::size_t column = 0; column < COLUMNS; ++column) {
            const std::size_t attribute = ATTRIBUTES + row * COLUMNS + column;
            bool pixels_same = true;
            for (std::size_t line = 0; line < 8; ++line)
                pixels_same = pixels_same && got[pixel_offset(row, column, line)] ==
                                                 want[pixel_offset(row, column, line)];
            if (pixels_same && got[attribute] == want[attribute]) continue;
            if (count++ < 8)
                out << "row " << row << " column " << column << ": attribute "
                    << int(got[attribute]) << ", expected " << int(want[attribute])
                    << (pixels_same ? "" : "; other pixels") << "\n";
        }
    }
    out << count << " cells differ";
    return out.str();
}

class GameExampleFuse : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        unavailable_ = build_unavailable();
        if (!unavailable_) unavailable_ = fuse_unavailable();
    }
    void SetUp() override {
        if (unavailable_) GTEST_SKIP() << *unavailable_;
    }
    static std::optional<std::string> unavailable_;
};
std::optional<std::string> GameExampleFuse::unavailable_;

TEST_F(GameExampleFuse, DrawsTheLevelAndPrintsItsMessages) {
    TempDir dir;
    const ProcessResult built = make_example(EXAMPLE, {"O=" + dir.path().string()});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    auto symbols = read_symbols(dir / "game.sym");
    for (const char* name :
         {"done", "level_buf", "dict", "text_buf", "text_unpacked", "LEVEL_ROW", "TITLE_ROW",
          "TITLE_MSG", "HINT_ROW", "HINT_MSG", "BACK_ATTR", "TEXT_ATTR", "WAIT_FRAMES"})
        ASSERT_TRUE(symbols.contains(name)) << name << " is not in game.sym";

    const std::string level = read_file(EXAMPLE / "level.txt");
    const std::string dict = read_file(EXAMPLE / "dict.txt");
    const std::string text = read_file(EXAMPLE / "text.txt");
    const std::vector<std::string> rows = lines_of(level);
    const std::vector<std::string> messages = lines_of(text);
    ASSERT_EQ(level.size(), rows.size() * (COLUMNS + 1)) << "level.txt: lines of 32 tiles";
    for (const std::string& row : rows) ASSERT_EQ(row.size(), COLUMNS) << row;
    ASSERT_LE(symbols["LEVEL_ROW"] + rows.size(), 24u);
    ASSERT_LT(symbols["TITLE_MSG"], messages.size());
    ASSERT_LT(symbols["HINT_MSG"], messages.size());

    const Bytes tape = read_bytes(dir / "game.tap");
    const std::uint32_t end = symbols["text_buf"] + symbols["text_unpacked"];
    const FuseSession session{dir / "game.tap",      symbols["done"], DISPLAY, end,
                              frame_limit_for(tape), dir / "game.fmf"};
    const FuseOutcome outcome = run_fuse(session);
    ASSERT_TRUE(outcome.done) << describe(outcome);
    const Bytes& memory = outcome.memory;
    const auto at = [&](std::uint32_t address, std::size_t n) {
        return as_string(std::span(memory).subspan(address - DISPLAY, n));
    };
    EXPECT_EQ(at(symbols["level_buf"], level.size()), level) << "the level in memory";
    EXPECT_EQ(at(symbols["dict"], dict.size()), dict) << "the dictionary in memory";
    EXPECT_EQ(at(symbols["text_buf"], text.size()), text) << "the messages in memory";

    // The screen: cleared, the level's cells, the two messages drawn from the ROM's font.
    Bytes want(6912, 0);
    std::fill(want.begin() + ATTRIBUTES, want.end(), symbols["BACK_ATTR"]);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < COLUMNS; ++c)
            want[ATTRIBUTES + (symbols["LEVEL_ROW"] + r) * COLUMNS + c] =
                tile_attribute(rows[r][c]);
    const Bytes rom = read_bytes(ZXSQZ_FUSE_ROM);
    const std::uint32_t chars = memory[SYS_CHARS - DISPLAY] | memory[SYS_CHARS - DISPLAY + 1] << 8;
    for (const auto& [row, message] : {std::pair{symbols["TITLE_ROW"], symbols["TITLE_MSG"]},
                                       std::pair{symbols["HINT_ROW"], symbols["HINT_MSG"]}}) {
        const std::string& line = messages[message];
        ASSERT_LE(line.size(), COLUMNS) << "message " << message;
        for (std::size_t c = 0; c < line.size(); ++c) {
            const std::uint32_t glyph = chars + 8 * static_cast<std::uint8_t>(line[c]);
            ASSERT_LE(glyph + 8, rom.size()) << "the font is not in the ROM";
            for (std::size_t l = 0; l < 8; ++l) want[pixel_offset(row, c, l)] = rom[glyph + l];
            want[ATTRIBUTES + row * COLUMNS + c] = symbols["TEXT_ATTR"];
        }
    }
    const Bytes display(memory.begin(), memory.begin() + 6912);
    EXPECT_TRUE(display == want) << display_differences(display, want);

    const char* shot = std::getenv("ZXSQZ_GAME_SCREENSHOT");
    const Bytes last = last_movie_frame(session.movie, outcome.frames, shot ? shot : "");
    EXPECT_TRUE(last == want) << "the last frame shown: " << display_differences(last, want);
    // The loading screen, halfway through the wait (outcome.frames counts on to the end of
    // the memory dump, a few frames past `done`).
    const Bytes loading = movie_frame(session.movie, outcome.frames - symbols["WAIT_FRAMES"] / 2);
    EXPECT_TRUE(loading == read_bytes(ZXSQZ_SAMPLE_SCREEN))
        << "the loading screen: " << display_differences(loading, read_bytes(ZXSQZ_SAMPLE_SCREEN));
}

}  // namespace
}  // namespace zxsqz::testing
