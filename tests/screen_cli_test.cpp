// screen_cli_test.cpp - --screen in both tools, run as processes: zxsqz packs a screen's
// column-order image with each parse and refuses any other size, unzxsqz --screen gives
// the screen back byte for byte and refuses streams that do not hold a screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::Bytes;
using testing::names_in;
using testing::ProcessResult;
using testing::run_unzxsqz;
using testing::run_zxsqz;
using testing::TempDir;

Bytes columns_of(const Bytes& screen) {
    Bytes columns(SCREEN_SIZE);
    screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE>(screen.data(), SCREEN_SIZE),
                      std::span<std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE));
    return columns;
}

// The screens packed: a generated one and every corpus screen.
std::vector<std::pair<std::string, Bytes>> screens() {
    std::vector<std::pair<std::string, Bytes>> all = {
        {"generated", testing::screen_bytes(SCREEN_SIZE, 31)}};
    for (const auto& f : testing::corpus_files(ZXSQZ_CORPUS_DIR)) {
        Bytes bytes = testing::read_bytes(f);
        if (f.extension() == ".scr" && bytes.size() == SCREEN_SIZE)
            all.emplace_back(f.filename().string(), std::move(bytes));
    }
    return all;
}

// Each screen with each parse: the report as without --screen but for the column image,
// the column image's stream saved, and unzxsqz --screen, to a file and to standard
// output, gives the screen back.
TEST(ScreenCli, PacksTheColumnImageAndUnpacksTheScreen) {
    struct Case {
        std::vector<std::string> options;
        Parse parse;
    };
    const Case cases[] = {
        {{"--screen"}, Parse::greedy},
        {{"--screen", "--best"}, Parse::best},
        {{"--best", "--screen"}, Parse::best},
        {{"--screen", "--fast-unpack"}, Parse::fast_unpack},
    };
    for (const auto& [name, screen] : screens()) {
        const Bytes columns = columns_of(screen);
        ASSERT_NE(columns, screen) << name << ": the column order must move bytes to be seen";
        for (const Case& c : cases) {
            SCOPED_TRACE(name + " " + c.options.back());
            TempDir dir;
            testing::write_file(dir / "x.scr", as_string(screen));
            std::vector<std::string> args = c.options;
            args.push_back("x.scr");
            const ProcessResult packed = run_zxsqz(args, dir.path());
            const std::string stream = as_string(testing::pack_bytes(columns, c.parse));
            // The report is the one for the column image packed without --screen.
            TempDir plain_dir;
            testing::write_file(plain_dir / "x.scr", as_string(columns));
            // "--" before the name: a run with options even with none, whose report also
            // gives the in-place delta.
            std::vector<std::string> plain_args = testing::parse_options(c.parse);
            plain_args.push_back("--");
            plain_args.push_back("x.scr");
            EXPECT_EQ(packed.out, run_zxsqz(plain_args, plain_dir.path()).out);
            EXPECT_EQ(packed.err, "");
            EXPECT_EQ(packed.status, 0);
            EXPECT_EQ(testing::read_file(dir / "x.scr.packed"), stream);

            const ProcessResult out = run_unzxsqz({"--screen", "-c", "x.scr.packed"}, dir.path());
            EXPECT_EQ(out.status, 0) << out.err;
            EXPECT_TRUE(out.out == as_string(screen)) << "unzxsqz --screen -c";
            const ProcessResult file =
                run_unzxsqz({"x.scr.packed", "back.scr", "--screen"}, dir.path());
            EXPECT_EQ(file.status, 0) << file.err;
            EXPECT_TRUE(testing::read_file(dir / "back.scr") == as_string(screen));
            // Without --screen the stream unpacks to the column image itself.
            const ProcessResult plain = run_unzxsqz({"-c", "x.scr.packed"}, dir.path());
            EXPECT_TRUE(plain.out == as_string(columns)) << "unzxsqz -c";
        }
    }
}

// The report word for word, on a screen whose stream can be counted: each pixel column
// one value (column c holds c + 1 in all its 192 rows), the attributes all 0x38. Its
// column image is 32 runs of 192 bytes, then 768 bytes of 0x38: the last of those goes
// first as the header byte, then a long fill (3 bytes) for each run and one for the other
// 767 attribute bytes, and the end marker: 1 + 32 x 3 + 3 + 1 = 101 bytes with every parse,
// 1.46% of 6912. Packed as it lies, row by row, the screen would give another length.
// Each fill writes 192 or 767 bytes for 3 stream bytes, so the output never catches up
// with the stream: in-place delta 0.
TEST(ScreenCli, ReportsTheColumnImagesFigures) {
    Bytes screen(SCREEN_SIZE, 0x38);
    for (std::size_t at = 0; at < 6144; ++at) screen[at] = static_cast<std::uint8_t>(at % 32 + 1);
    for (const std::string parse_option : {"--fast-unpack", "--best", ""}) {
        SCOPED_TRACE(parse_option);
        TempDir dir;
        testing::write_file(dir / "x.scr", as_string(screen));
        std::vector<std::string> args{"--screen", "x.scr"};
        if (!parse_option.empty()) args.insert(args.begin(), parse_option);
        const ProcessResult r = run_zxsqz(args, dir.path());
        EXPECT_EQ(r.out,
                  "Reading file x.scr ...\n\nPaking...\nSource lenght: 6912\nPacked lenght: 101\n"
                  "Ratio: 1.5%\nIn-place delta: 0\nFile compare: OK\n\nFile x.scr.packed saved\n");
        EXPECT_EQ(r.status, 0);
    }
}

// A file that is not 6912 bytes: refused with the size expected, exit status 2, no file
// written; an empty one is an empty file, exit status 1.
TEST(ScreenCli, ZxsqzRefusesOtherSizes) {
    struct Case {
        std::size_t size;
        std::vector<std::string> options;
        std::string err;  // standard error, after "zxsqz: "
        int status;
    };
    const std::string expected = "--screen takes a screen of 6912 bytes; f is ";
    const Case cases[] = {
        {6911, {"--screen"}, expected + "6911 bytes\n", 2},
        {6913, {"--screen", "--best"}, expected + "6913 bytes\n", 2},
        {1, {"--best", "--screen"}, expected + "1 byte\n", 2},
        {6144, {"--screen"}, expected + "6144 bytes\n", 2},
        {65537, {"--screen"}, expected + "over 65536 bytes\n", 2},
        {0, {"--screen"}, "f: empty file\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size));
        TempDir dir;
        testing::write_file(dir / "f", as_string(testing::screen_bytes(c.size, 5)));
        std::vector<std::string> args = c.options;
        args.push_back("f");
        const ProcessResult r = run_zxsqz(args, dir.path());
        EXPECT_EQ(r.out, "Reading file f ...\n\n");
        EXPECT_EQ(r.err, "zxsqz: " + c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"f"});
    }
}

// A --screen tape puts the screen at 16384: --org and --run with it are usage errors,
// whatever the order, before the file is read.
TEST(ScreenCli, ZxsqzRefusesOtherPlacesForAScreenTape) {
    const std::string hint = "\nTry 'zxsqz --help' for more information.\n";
    const std::string place =
        "zxsqz: --org and --run do not go with --screen: the screen goes to 16384" + hint;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--screen", "--tap", "--small", "--org", "16384", "x.scr"}, place},
        {{"--screen", "--tap", "--org", "16384", "x.scr"}, place},
        {{"--tap", "--run=16384", "--org=16384", "--screen", "x.scr"}, place},
    };
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(args[0]);
        TempDir dir;
        testing::write_file(dir / "x.scr", as_string(testing::screen_bytes(SCREEN_SIZE, 3)));
        const ProcessResult r = run_zxsqz(args, dir.path());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"x.scr"});
    }
}

// unzxsqz --screen on streams whose data is not a screen, and with -l.
TEST(ScreenCli, UnzxsqzRefusesStreamsThatAreNotScreens) {
    struct Case {
        std::size_t size;  // of the packed data; 0: no stream, a usage error
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const std::string bad = "unzxsqz: s.packed: unpacks to ";
    const std::string tail =
        " bytes, not a screen of 6912 bytes; --screen takes streams of "
        "zxsqz --screen\n";
    const Case cases[] = {
        {6911, {"--screen", "-c", "s.packed"}, bad + "6911" + tail, 1},
        {6913, {"--screen", "s.packed", "out"}, bad + "6913" + tail, 1},
        {1, {"s.packed", "out", "--screen"}, bad + "1 byte" + tail.substr(6), 1},
        {6912,
         {"--screen", "-l", "s.packed"},
         "unzxsqz: --screen unpacks a screen; it does not go with -l\n"
         "Try 'unzxsqz --help' for more information.\n",
         2},
        {6912,
         {"--screen=1", "-c", "s.packed"},
         "unzxsqz: unknown option '--screen=1'\nTry 'unzxsqz --help' for more information.\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        testing::write_file(dir / "s.packed",
                            as_string(testing::pack_bytes(testing::screen_bytes(c.size, 9))));
        const ProcessResult r = run_unzxsqz(c.args, dir.path());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"s.packed"});
    }
}

TEST(ScreenCli, HelpNamesTheOption) {
    TempDir dir;
    for (const char* tool : {ZXSQZ_CLI_PATH, UNZXSQZ_CLI_PATH}) {
        const ProcessResult help = testing::run_process(tool, {"--help"}, dir.path());
        EXPECT_NE(help.out.find("--screen"), std::string::npos) << tool;
        EXPECT_NE(help.out.find("column order"), std::string::npos) << tool;
    }
}

}  // namespace
}  // namespace zxsqz
