// screen_cli_test.cpp - --screen in both tools, run as processes: zxsqz packs a screen's
// column-order image with either parse and refuses any other size, unzxsqz --screen gives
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
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/target.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::Bytes;
using testing::ProcessResult;
using testing::TempDir;

ProcessResult zxsqz_run(const std::vector<std::string>& args, const fs::path& cwd) {
    return testing::run_process(ZXSQZ_CLI_PATH, args, cwd);
}

ProcessResult unzxsqz_run(const std::vector<std::string>& args, const fs::path& cwd) {
    return testing::run_process(UNZXSQZ_CLI_PATH, args, cwd);
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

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
            const ProcessResult packed = zxsqz_run(args, dir.path());
            const Bytes packed_columns = testing::pack_bytes(columns, c.parse);
            const std::string stream = as_string(packed_columns);
            char report[256];
            std::snprintf(report, sizeof report,
                          "Reading file x.scr ...\n\nPaking...\nSource lenght: 6912\nPacked "
                          "lenght: %zu\nRatio: %.1f%%\nIn-place delta: %zu\nFile compare: "
                          "OK\n\nFile x.scr.packed saved\n",
                          stream.size(), static_cast<double>(stream.size() * 100) / 6912.0,
                          in_place_delta(packed_columns));
            EXPECT_EQ(packed.out, report);
            EXPECT_EQ(packed.err, "");
            EXPECT_EQ(packed.status, 0);
            EXPECT_EQ(testing::read_file(dir / "x.scr.packed"), stream);

            const ProcessResult out = unzxsqz_run({"--screen", "-c", "x.scr.packed"}, dir.path());
            EXPECT_EQ(out.status, 0) << out.err;
            EXPECT_TRUE(out.out == as_string(screen)) << "unzxsqz --screen -c";
            const ProcessResult file =
                unzxsqz_run({"x.scr.packed", "back.scr", "--screen"}, dir.path());
            EXPECT_EQ(file.status, 0) << file.err;
            EXPECT_TRUE(testing::read_file(dir / "back.scr") == as_string(screen));
            // Without --screen the stream unpacks to the column image itself.
            const ProcessResult plain = unzxsqz_run({"-c", "x.scr.packed"}, dir.path());
            EXPECT_TRUE(plain.out == as_string(columns)) << "unzxsqz -c";
        }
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
        const ProcessResult r = zxsqz_run(args, dir.path());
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
        const ProcessResult r = zxsqz_run(args, dir.path());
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
        const ProcessResult r = unzxsqz_run(c.args, dir.path());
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
