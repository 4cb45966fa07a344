// zxsqz --tap with --loading-screen, --block and --bank, run as a process: the tape is the
// library's game tape for the streams of every file, and every request that cannot work
// is refused before anything is written.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "zxsqz/game_tape.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz {
namespace {

using testing::as_string;
using testing::Bytes;
using testing::names_in;
using testing::run_zxsqz;
using testing::TempDir;

// The same bytes are written to the input files and packed again in the test to build the expected
// tape, so both sides work from identical content. CODE, LEVEL and MUSIC are 5000, 1000 and 9000
// bytes long, and the refusal messages quote ranges derived from these sizes.
const Bytes CODE = testing::text_bytes(5000, 31);
const Bytes LEVEL = testing::text_bytes(1000, 32);
const Bytes MUSIC = testing::text_bytes(9000, 33);
// PICTURE is exactly one screen long; the too-short screen and the oversized bank file are both
// derived from it and from BANK_SIZE.
const Bytes PICTURE = testing::screen_bytes(SCREEN_SIZE, 34);

// The files every case finds beside it.
const std::set<std::string> INPUTS{"in", "lvl", "mus", "scr", "short.scr", "big"};

// Each case gets a fresh directory holding these six files, and their names match INPUTS. That
// lets the refusal test check that no file was added or removed.
void write_inputs(const TempDir& dir) {
    testing::write_file(dir / "in", as_string(CODE));
    testing::write_file(dir / "lvl", as_string(LEVEL));
    testing::write_file(dir / "mus", as_string(MUSIC));
    testing::write_file(dir / "scr", as_string(PICTURE));
    // Dropping the last byte gives 6911 bytes, one short of a screen, so --loading-screen must
    // refuse this file.
    testing::write_file(dir / "short.scr", as_string(Bytes(PICTURE.begin(), PICTURE.end() - 1)));
    // One byte more than BANK_SIZE, so a --bank naming this file cannot fit in any bank.
    testing::write_file(dir / "big", as_string(testing::text_bytes(BANK_SIZE + 1, 35)));
}

// Converts a screen into its column order with screen_to_columns. The expected tape packs this
// converted form, not the raw picture. The spans assume screen holds at least SCREEN_SIZE bytes;
// there is no size check here.
Bytes columns_of(const Bytes& screen) {
    Bytes columns(SCREEN_SIZE);
    screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE>(screen.data(), SCREEN_SIZE),
                      std::span<std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE));
    return columns;
}

TEST(CliGameTape, TheLibrarysTapeForEveryFilesStream) {
    // options are prepended to the fixed arguments; parse and small are the packing mode and
    // loader flag the library request must use to reproduce the same tape.
    struct Case {
        std::vector<std::string> options;
        Parse parse;
        bool small;
    };
    // No options should mean greedy parsing and the normal loader; --best --small should mean best
    // parsing and the small loader.
    const Case cases[] = {
        {{}, Parse::greedy, false},
        {{"--best", "--small"}, Parse::best, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_inputs(dir);
        // The case's options come first and "in" comes last, so it is the single FILE.
        std::vector<std::string> args = c.options;
        for (const char* a :
             {"--tap", "--org", "32768", "--run", "0x8010", "--name", "GAME", "--loading-screen",
              "scr", "--block", "26000=lvl", "--bank", "3=mus", "--stats", "in"})
            args.push_back(a);
        // The process runs inside dir, so the relative names in the arguments and outputs resolve
        // there.
        const auto r = run_zxsqz(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        // Even with --stats the error stream stays empty, because the statistics go to standard
        // output.
        EXPECT_EQ(r.err, "");

        // The expected request has the main file first at its --org, then the --block file, then
        // the --bank file at BANK_AT with bank 3. Each block carries its name, address, optional
        // bank, unpacked size and packed stream.
        GameTapeRequest request{
            "GAME", 0x8010, c.small, testing::pack_bytes(columns_of(PICTURE), c.parse), {}};
        request.blocks.push_back(
            {"in", 32768, {}, CODE.size(), testing::pack_bytes(CODE, c.parse)});
        request.blocks.push_back(
            {"lvl", 26000, {}, LEVEL.size(), testing::pack_bytes(LEVEL, c.parse)});
        request.blocks.push_back(
            {"mus", BANK_AT, 3u, MUSIC.size(), testing::pack_bytes(MUSIC, c.parse)});
        // The planner must accept this request, and building from the plan must match in.tap byte
        // for byte.
        const GameTapePlan plan = plan_game_tape(request);
        ASSERT_EQ(plan.error, "");
        EXPECT_EQ(testing::read_bytes(dir / "in.tap"), build_game_tape(request, plan));
        // in.packed holds the main file's stream as well, and it is the only output besides the
        // tape.
        EXPECT_EQ(testing::read_bytes(dir / "in.packed"), request.blocks[0].stream);
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{"in", "lvl", "mus", "scr", "short.scr", "big", "in.packed",
                                         "in.tap"}));
        // --stats: a line per tape block, where it loads and what it holds.
        EXPECT_NE(r.out.find("Tape block"), std::string::npos) << r.out;
        // The loader's line: where it loads and its length.
        const std::size_t loader = r.out.find("\nloader ");
        ASSERT_NE(loader, std::string::npos) << r.out;
        // The substring runs from just after the newline to the end of the loader's line,
        // including the newline; the stream then reads "loader", the address and the length.
        std::istringstream row(r.out.substr(loader + 1, r.out.find('\n', loader + 1) - loader));
        std::string what;
        std::uint32_t at = 0, length = 0;
        row >> what >> at >> length;
        EXPECT_EQ(at, plan.loader_at) << r.out;
        EXPECT_EQ(length, plan.loader_size) << r.out;
        // The bank row shows the bank, then the address it unpacks to, with the unpacked size in
        // brackets. 16384 (6912) is the loading screen on the display.
        EXPECT_NE(r.out.find("bank 3:49152 (9000)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("16384 (6912)"), std::string::npos) << r.out;
        // Each title stands over its column: the figures end under the titles' ends,
        // where the block unpacks to starts under its title.
        auto line_at = [&](std::size_t at) {
            const std::size_t from = r.out.rfind('\n', at) + 1;
            return r.out.substr(from, r.out.find('\n', at) - from);
        };
        const std::string titles = line_at(r.out.find("Tape block"));
        const std::string screen = line_at(r.out.find("16384 (6912)"));
        const std::string loader_row = line_at(loader + 1);
        // Gives the index just past piece in text, or npos when piece is absent.
        auto end_of = [](const std::string& text, const std::string& piece) {
            const std::size_t at = text.find(piece);
            return at == std::string::npos ? at : at + piece.size();
        };
        // to is the column where the screen's "unpacked to" figure begins.
        const std::size_t to = screen.find("16384 (6912)");
        // Numeric columns are right-aligned, so the loader's address ends in the same column as
        // the "loads at" title, and its length ends under "bytes".
        EXPECT_EQ(end_of(titles, " loads at"), end_of(loader_row, std::to_string(plan.loader_at)))
            << r.out;
        EXPECT_EQ(end_of(titles, " bytes"), end_of(loader_row, std::to_string(plan.loader_size)))
            << r.out;
        // The last non-blank character before the unpack figure ends the seconds column, and it
        // must sit under the end of "seconds".
        EXPECT_EQ(end_of(titles, " seconds"), screen.find_last_not_of(' ', to - 1) + 1) << r.out;
        // The "unpacked to" column is left-aligned, so it starts in the same column as its figure.
        EXPECT_EQ(titles.find("unpacked to"), to) << r.out;
        EXPECT_NE(r.out.find("File in.tap saved: "), std::string::npos) << r.out;
    }
}

// Each refused request must leave the directory exactly as write_inputs made it. Usage errors exit
// with 2 and print the help hint; failures to open files or to choose an output exit with 1.
TEST(CliGameTape, RefusedBeforeAnythingIsWritten) {
    const std::string hint = "Try 'zxsqz --help' for more information.\n";
    const std::string tape = "zxsqz: cannot make in.tap: ";
    const std::string not_free =
        " is not one a game may fill: banks 1, 3, 4, 6 and 7 are free (5 and 2 are the memory "
        "at 16384 and 32768, 0 the one at 49152)\n";
    // This is a minimal valid game invocation, prepended only when with_game is set.
    const std::vector<std::string> game{"--tap", "--org", "32768", "--run", "32768"};
    struct Case {
        std::vector<std::string> args;  // after game's options when with_game
        bool with_game;
        int status;
        std::string err;
    };
    // The first three cases omit game so the options' pairing rules are checked. The overlap case
    // follows from in's 5000 bytes at 32768, which end at 37767, past lvl's start at 33000. At
    // 65000 there is room for 536 bytes, since 65000 + 536 = 65536.
    const Case cases[] = {
        {{"--bank", "1=lvl", "in"},
         false,
         2,
         "zxsqz: --loading-screen, --block and --bank go with --tap\n" + hint},
        {{"--block", "30000=lvl", "--org", "32768", "--run", "32768", "in"},
         false,
         2,
         "zxsqz: --loading-screen, --block and --bank go with --tap\n" + hint},
        {{"--tap", "--org", "32768", "--loading-screen", "scr", "in"},
         false,
         2,
         "zxsqz: --loading-screen, --block and --bank make a game's tape: give --org and --run "
         "for FILE, and no --screen\n" +
             hint},
        {{"--bank", "0=lvl", "in"}, true, 2, "zxsqz: option '--bank': bank 0" + not_free + hint},
        {{"--bank", "2=lvl", "in"}, true, 2, "zxsqz: option '--bank': bank 2" + not_free + hint},
        {{"--bank", "5=lvl", "in"}, true, 2, "zxsqz: option '--bank': bank 5" + not_free + hint},
        {{"--bank", "8=lvl", "in"}, true, 2, "zxsqz: option '--bank': bank 8" + not_free + hint},
        {{"--bank", "11=lvl", "in"},
         true,
         2,
         "zxsqz: option '--bank': '11' is not a bank number\n" + hint},
        {{"--block", "lvl", "in"},
         true,
         2,
         "zxsqz: option '--block': 'lvl' is not ADDR=FILE\n" + hint},
        {{"--block", "16383=lvl", "in"},
         true,
         2,
         "zxsqz: option '--block': a block at 16383 would start below 16384, in the ROM\n" + hint},
        {{"--back", "--block", "30000=lvl", "in"},
         true,
         2,
         "zxsqz: --back does not go with --loading-screen, --block or --bank: a game's tape "
         "carries forward streams\n" +
             hint},
        {{"--block", "30000=lvl", "in", "mus"},
         true,
         2,
         "zxsqz: --loading-screen, --block and --bank make one tape of one FILE; 2 FILEs given\n" +
             hint},
        // Refused once the files are read.
        {{"--bank", "1=big", "in"},
         true,
         2,
         "zxsqz: big: longer than 16384 bytes: it does not fit in bank 1\n"},
        {{"--block", "65000=lvl", "in"},
         true,
         2,
         "zxsqz: lvl: longer than 536 bytes: from 65000 it would run past the end of memory at "
         "65535\n"},
        {{"--loading-screen", "short.scr", "in"},
         true,
         2,
         "zxsqz: short.scr: --loading-screen takes a screen of 6912 bytes; this is 6911 bytes\n"},
        {{"--block", "33000=lvl", "in"},
         true,
         2,
         tape + "in (32768 to 37767) and lvl (33000 to 33999) overlap\n"},
        {{"--bank", "1=lvl", "--bank", "1=mus", "in"}, true, 2, tape + "bank 1 is given twice\n"},
        {{"--loading-screen", "scr", "--block", "16384=lvl", "in"},
         true,
         2,
         tape + "lvl (16384 to 17383) covers the display (16384 to 23295), where the loading "
                "screen stays until the game runs\n"},
        {{"--block", "23000=lvl", "in"},
         true,
         2,
         tape + "lvl (23000 to 23999) covers the printer buffer, the system variables or BASIC "
                "(23296 to 24063), which the loader needs while the tape loads\n"},
        {{"--block", "30000=nope", "in"}, true, 1, "zxsqz: nope: No such file or directory\n"},
        // An output that would replace a file the tape was made from, which would be lost.
        {{"--block", "30000=lvl", "-o", "lvl", "in"},
         true,
         1,
         "zxsqz: lvl: is the same file as lvl, which the tape holds; give another output name\n"},
        {{"--bank", "3=mus", "-o", "./mus", "in"},
         true,
         1,
         "zxsqz: ./mus: is the same file as mus, which the tape holds; give another output name\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.with_game ? game : std::vector<std::string>{};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        // Joins the arguments into one string so SCOPED_TRACE names the failing case.
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        TempDir dir;
        write_inputs(dir);
        const auto r = run_zxsqz(args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // No tape, packed stream or other output may appear, including in the -o cases.
        EXPECT_EQ(names_in(dir.path()), INPUTS);
        // These checks show that an -o naming an input, directly or as ./mus, did not overwrite
        // it.
        EXPECT_TRUE(testing::read_bytes(dir / "lvl") == LEVEL) << "lvl was replaced";
        EXPECT_TRUE(testing::read_bytes(dir / "mus") == MUSIC) << "mus was replaced";
    }
}

}  // namespace
}  // namespace zxsqz
