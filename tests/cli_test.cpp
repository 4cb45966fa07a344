// The zxsqz tool run as a process: its messages word for word, the files it leaves,
// its exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::Bytes;
using testing::names_in;
using testing::pack_bytes;
using testing::run_zxsqz;
using testing::TempDir;

// The stream of data, as the file the tool writes.
std::string packed_of(const std::string& data, Parse parse = Parse::greedy) {
    return as_string(pack_bytes(testing::text(data), parse));
}

TEST(Cli, NoArgument) {
    TempDir dir;
    const auto r = run_zxsqz({}, dir.path());
    EXPECT_EQ(r.out, "Argument 'filename' not found!\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(Cli, PacksAndSaves) {
    TempDir dir;
    testing::write_file(dir / "ABABAB", "ABABAB");
    const auto r = run_zxsqz({"ABABAB"}, dir.path());
    EXPECT_EQ(r.out,
              "Reading file ABABAB ...\n\n"
              "Paking...\nSource lenght: 6\nPacked lenght: 7\nRatio: 116.7%\nFile compare: OK\n\n"
              "File ABABAB.packed saved\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testing::read_file(dir / "ABABAB.packed"), "\x42\x01\x41\x42\x81\x02\x40");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ABABAB", "ABABAB.packed"}));
}

TEST(Cli, MissingEmptyAndUnreadableInputsAreNotFound) {
    TempDir dir;
    testing::write_file(dir / "empty", "");
    fs::create_directory(dir / "a directory");
    for (const std::string name : {"missing", "empty", "a directory", ""}) {
        const auto r = run_zxsqz({name}, dir.path());
        EXPECT_EQ(r.out, "Reading file " + name + " ...\n\nERROR: File " + name + " not found!\n");
        EXPECT_EQ(r.status, 0) << name;
    }
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a directory", "empty"}));
}

TEST(Cli, NamesAreTakenAsTheyStand) {
    TempDir dir;
    fs::create_directory(dir / "sub dir");
    struct Case {
        std::string input, output;
    };
    const Case cases[] = {
        {"my screen.scr", "my screen.scr.packed"},
        {"twice.packed", "twice.packed.packed"},
        {"sub dir/level.bin", "sub dir/level.bin.packed"},
        {dir.path().string() + "/abs", dir.path().string() + "/abs.packed"},
    };
    for (const auto& c : cases) {
        testing::write_file(dir / c.input, "hello hello hello");
        const auto r = run_zxsqz({c.input}, dir.path());
        EXPECT_EQ(r.status, 0) << c.input;
        EXPECT_NE(r.out.find("Reading file " + c.input + " ...\n\n"), std::string::npos);
        EXPECT_TRUE(r.out.ends_with("File " + c.output + " saved\n")) << r.out;
        fs::path out = c.output;
        if (out.is_relative()) out = dir.path() / out;
        EXPECT_EQ(testing::read_file(out), packed_of("hello hello hello")) << c.output;
    }
}

TEST(Cli, ArgumentsAfterTheFirstAreIgnored) {
    TempDir dir;
    testing::write_file(dir / "in", "abcabcabc");
    const auto alone = run_zxsqz({"in"}, dir.path());
    const auto extra = run_zxsqz({"in", "other", "-x"}, dir.path());
    EXPECT_EQ(extra.out, alone.out);
    EXPECT_EQ(extra.status, 0);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"in", "in.packed"}));
}

TEST(Cli, BytesPassUnchangedAndAnOldOutputIsReplaced) {
    TempDir dir;
    const std::string data("\r\n\x1A\xFF\r\n\x1A\xFF\0\r", 10);
    testing::write_file(dir / "raw", data);
    testing::write_file(dir / "raw.packed", std::string(100000, 'x'));
    const auto r = run_zxsqz({"raw"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testing::read_file(dir / "raw.packed"), packed_of(data));
}

TEST(Cli, InputsAtAndOverTheLimit) {
    TempDir dir;
    // Runs pack quickly whatever the search, and a different tail tells where the cut fell.
    std::string exact(65536, 'A');
    exact.back() = 'B';
    testing::write_file(dir / "exact", exact);
    testing::write_file(dir / "longer", exact + "CDE");

    const auto at = run_zxsqz({"exact"}, dir.path());
    EXPECT_EQ(at.err, "");
    EXPECT_NE(at.out.find("Source lenght: 65536\n"), std::string::npos);

    const auto over = run_zxsqz({"longer"}, dir.path());
    EXPECT_EQ(over.status, 0);
    EXPECT_EQ(over.err,
              "WARNING: File longer is longer than 65536 bytes; only the first 65536 bytes were "
              "packed.\n");
    std::string expected = at.out;  // the same report under the other name
    for (const std::string from : {"file exact ", "File exact.packed"}) {
        std::string to = from;
        to.replace(from.find("exact"), 5, "longer");
        expected.replace(expected.find(from), from.size(), to);
    }
    EXPECT_EQ(over.out, expected);
    EXPECT_EQ(testing::read_file(dir / "longer.packed"), packed_of(exact));
}

// Nothing may be left behind when the output cannot be written, and an older output
// stays as it was.
TEST(Cli, OutputThatCannotBeSaved) {
    TempDir dir;
    testing::write_file(dir / "in", "some data some data");
    fs::create_directory(dir / "in.packed");  // a directory where the output should go
    const auto r = run_zxsqz({"in"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("File compare: OK\n\nERROR: File in.packed not saved!\n")) << r.out;
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"in", "in.packed"}));
    EXPECT_TRUE(fs::is_directory(dir / "in.packed"));
}

TEST(Cli, UnwritableDirectory) {
    if (::geteuid() == 0) {
        // Permissions do not stop root; /proc takes no new files from anyone.
        const auto r = run_zxsqz({"/proc/version"}, fs::current_path());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.ends_with("ERROR: File /proc/version.packed not saved!\n")) << r.out;
        EXPECT_FALSE(fs::exists("/proc/version.packed"));
        return;
    }
    TempDir dir;
    fs::create_directory(dir / "ro");
    testing::write_file(dir / "ro" / "in", "some data some data");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = run_zxsqz({"ro/in"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("ERROR: File ro/in.packed not saved!\n")) << r.out;
    EXPECT_EQ(names_in(dir / "ro"), std::set<std::string>{"in"});
}

// As under `ulimit -f 16`: the write that meets the limit fails like any other, instead
// of the signal ending the tool with a temporary file left behind.
TEST(Cli, FileSizeLimitFailsTheSaveNotTheProcess) {
    const std::string data = as_string(testing::random_bytes(40000, 13));  // packs to ~40 KB
    for (const bool old_output : {false, true}) {
        SCOPED_TRACE(old_output ? "over an old output" : "no old output");
        TempDir dir;
        testing::write_file(dir / "big", data);
        if (old_output) testing::write_file(dir / "big.packed", "old");
        testing::ProcessOptions options;
        options.cwd = dir.path();
        options.file_size_limit = 16 * 1024;
        const auto r = run_zxsqz({"big"}, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.ends_with("File compare: OK\n\nERROR: File big.packed not saved!\n"))
            << r.out;
        const std::set<std::string> expected =
            old_output ? std::set<std::string>{"big", "big.packed"} : std::set<std::string>{"big"};
        EXPECT_EQ(names_in(dir.path()), expected);
        if (old_output) {
            EXPECT_EQ(testing::read_file(dir / "big.packed"), "old");
        }
    }
}

// The tool's job is the saved file: a reader that stops early, or no standard output at
// all, must not stop the save, and the status says whether the file was saved.
TEST(Cli, StandardOutputThatFailsDoesNotStopTheSave) {
    struct Case {
        const char* name;
        testing::Stdout to;
        std::string path;
    };
    const Case cases[] = {
        {"a reader that has gone", testing::Stdout::no_reader, ""},
        {"standard output closed", testing::Stdout::closed, ""},
        {"a full device", testing::Stdout::file, "/dev/full"},
    };
    for (const Case& c : cases) {
        for (const bool savable : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (savable ? "" : ", output not savable"));
            TempDir dir;
            testing::write_file(dir / "in", "some data some data");
            if (!savable) fs::create_directory(dir / "in.packed");
            testing::ProcessOptions options;
            options.cwd = dir.path();
            options.stdout_to = c.to;
            options.stdout_path = c.path;
            const auto r = run_zxsqz({"in"}, options);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, savable ? 0 : 1);
            if (savable) {
                EXPECT_EQ(testing::read_file(dir / "in.packed"), packed_of("some data some data"));
            } else {
                EXPECT_TRUE(fs::is_empty(dir / "in.packed"));
            }
            EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"in", "in.packed"}));
        }
    }
}

// An output name of the longest length the file system takes is saved; the temporary
// file never needs a longer one.
TEST(Cli, OutputNameOfTheLongestLegalLength) {
    TempDir dir;
    const std::string input(testing::longest_name(dir.path()) - 7, 'i');
    const std::string output = input + ".packed";
    for (const std::string data : {"first first first", "second second"}) {
        SCOPED_TRACE(data);
        testing::write_file(dir / input, data);
        const auto r = run_zxsqz({input}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.ends_with("File compare: OK\n\nFile " + output + " saved\n")) << r.out;
        EXPECT_EQ(testing::read_file(dir / output), packed_of(data));
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{input, output}));
    }
}

// A replaced output keeps its mode, so a private file stays private; a new one gets
// 0666 less the umask, as before.
TEST(Cli, ReplacedOutputKeepsItsMode) {
    struct Case {
        int old_mode;  // -1: no old output
        int umask;
        unsigned expected;
    };
    const Case cases[] = {{0600, 0, 0600}, {0644, 077, 0644}, {-1, 027, 0640}, {-1, 0, 0666}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.old_mode) + " " + std::to_string(c.umask));
        TempDir dir;
        testing::write_file(dir / "in", "mode mode mode");
        if (c.old_mode >= 0) {
            testing::write_file(dir / "in.packed", "old");
            fs::permissions(dir / "in.packed", static_cast<fs::perms>(c.old_mode));
        }
        testing::ProcessOptions options;
        options.cwd = dir.path();
        options.umask = c.umask;
        EXPECT_EQ(run_zxsqz({"in"}, options).status, 0);
        EXPECT_EQ(testing::read_file(dir / "in.packed"), packed_of("mode mode mode"));
        EXPECT_EQ(testing::mode_of(dir / "in.packed"), c.expected);
    }
}

// A link at the output is replaced by the new file; what it pointed at keeps its data.
TEST(Cli, LinksAtTheOutputAreReplacedTheirTargetsUntouched) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        TempDir dir;
        testing::write_file(dir / "in", "link link link");
        testing::write_file(dir / "target", "target data");
        if (symbolic) {
            fs::create_symlink("target", dir / "in.packed");
        } else {
            fs::create_hard_link(dir / "target", dir / "in.packed");
        }
        EXPECT_EQ(run_zxsqz({"in"}, dir.path()).status, 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "in.packed")));
        EXPECT_EQ(testing::read_file(dir / "in.packed"), packed_of("link link link"));
        EXPECT_EQ(testing::read_file(dir / "target"), "target data");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"in", "in.packed", "target"}));
    }
}

// Options: what each argument list prints, on which stream, with which status, and
// that none of them touches a file.
TEST(Cli, OptionsThatDoNotPack) {
    TempDir dir;
    testing::write_file(dir / "in", "some data some data");
    const std::string hint = "Try 'zxsqz --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string out_starts;  // standard output begins with this
        std::string err;
        int status;
    };
    const std::string usage = "Usage: zxsqz [OPTION]... FILE\n";
    const Case cases[] = {
        {{"--help"}, usage, "", 0},
        {{"-h"}, usage, "", 0},
        {{"--help", "--bogus", "in"}, usage, "", 0},
        {{"--version"}, "zxsqz ", "", 0},
        {{"--bogus"}, "", "zxsqz: unknown option '--bogus'\n" + hint, 2},
        {{"--bogus=1", "in"}, "", "zxsqz: unknown option '--bogus'\n" + hint, 2},
        {{"-x", "in"}, "", "zxsqz: unknown option '-x'\n" + hint, 2},
        {{"--best", "-Q", "in"}, "", "zxsqz: unknown option '-Q'\n" + hint, 2},
        // An unknown letter first in a cluster is named, not the word before it.
        {{"--best", "-Zq", "in"}, "", "zxsqz: unknown option '-Z'\n" + hint, 2},
        {{"--best", "in", "--bogus", "x"}, "", "zxsqz: unknown option '--bogus'\n" + hint, 2},
        {{"--best=yes", "in"}, "", "zxsqz: option '--best' takes no value\n" + hint, 2},
        {{"--best", "--fast-unpack", "in"},
         "",
         "zxsqz: option '--fast-unpack': give either --best or --fast-unpack, not both\n" + hint,
         2},
        {{"--fast-unpack", "--best", "in"},
         "",
         "zxsqz: option '--best': give either --best or --fast-unpack, not both\n" + hint,
         2},
        {{"--help=all"}, "", "zxsqz: option '--help' takes no value\n" + hint, 2},
        {{"--best"}, "", "zxsqz: no input file given\n" + hint, 2},
        {{"--"}, "", "zxsqz: no input file given\n" + hint, 2},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        const auto r = run_zxsqz(c.args, dir.path());
        EXPECT_TRUE(r.out.starts_with(c.out_starts)) << shown << "\n" << r.out;
        if (c.out_starts.empty()) {
            EXPECT_EQ(r.out, "") << shown;
        }
        EXPECT_EQ(r.err, c.err) << shown;
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"in"}) << shown;
    }
}

TEST(Cli, HelpAndVersion) {
    TempDir dir;
    const auto help = run_zxsqz({"--help"}, dir.path());
    EXPECT_EQ(run_zxsqz({"-h"}, dir.path()).out, help.out);
    for (const std::string what : {"--best", "--fast-unpack", "--tap", "--org=ADDR", "--run=ADDR",
                                   "--small", "--asm", "--help", "--version", "'--'", "./-name"})
        EXPECT_NE(help.out.find(what), std::string::npos) << what;
    for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos;
         at = end + 1)
        EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
    const auto version = run_zxsqz({"--version"}, dir.path());
    EXPECT_TRUE(version.out.starts_with("zxsqz ") && version.out.ends_with("\n")) << version.out;
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1);
}

// Runs that pack: which file, with which parse; the report's lines as always, with the
// in-place delta when an option comes first, and a note on standard error for what
// follows FILE when none does.
TEST(Cli, OptionsThatPack) {
    // 14 bytes whose three parses give three different streams (the last data byte, "a",
    // travels first as the header byte, the end marker 40 closes each stream):
    const std::string text = "bbaaacccabbbaa";
    struct Stream {
        std::string hex;  // as testing::to_hex shows it
        std::string length, ratio;
    };
    const std::map<Parse, Stream> streams = {
        // fills of bb, aaa and ccc, a literal a, a fill of bbb, a literal a: 14 bytes.
        {Parse::greedy, {"61 41 62 42 61 42 63 00 61 42 62 00 61 40", "14", "100.0%"}},
        // the same three fills, then the literal "ab" and the last "bba" copied from
        // 10 bytes back, from the start: 13 bytes, 92.86%.
        {Parse::best, {"61 41 62 42 61 42 63 01 61 62 81 0A 40", "13", "92.9%"}},
        // the first ten bytes as one literal run and the same copy: 15 bytes, 107.14%. A
        // fill costs the fast depacker 239 T-states or more, a literal byte 21, so the two
        // stream bytes more buy 601 T-states (pack/depack_cost.hpp): more than the 200 a
        // byte that --fast-unpack asks.
        {Parse::fast_unpack, {"61 09 62 62 61 61 61 63 63 63 61 62 81 0A 40", "15", "107.1%"}},
    };
    for (const auto& [parse, stream] : streams)
        ASSERT_EQ(testing::to_hex(pack_bytes(testing::text(text), parse)), stream.hex)
            << parse_name(parse);
    struct Case {
        std::vector<std::string> args;
        std::string input;  // the name the report shows
        Parse parse;
    };
    const Case cases[] = {
        {{"--best", "in"}, "in", Parse::best},
        {{"in", "--best"}, "in", Parse::greedy},
        {{"--", "-dash"}, "-dash", Parse::greedy},
        {{"--best", "--", "-dash"}, "-dash", Parse::best},
        {{"./-dash"}, "./-dash", Parse::greedy},
        {{"--", "--best"}, "--best", Parse::greedy},
        {{"--fast-unpack", "in"}, "in", Parse::fast_unpack},
        {{"--best", "--best", "in"}, "in", Parse::best},
        {{"--fast-unpack", "--fast-unpack", "in"}, "in", Parse::fast_unpack},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testing::write_file(dir / "in", text);
        testing::write_file(dir / "-dash", text);
        testing::write_file(dir / "--best", text);
        const auto r = run_zxsqz(c.args, dir.path());
        const Stream& stream = streams.at(c.parse);
        const bool build = c.args[0][0] == '-';
        const std::string delta =
            build ? "In-place delta: " +
                        std::to_string(in_place_delta(pack_bytes(testing::text(text), c.parse))) +
                        "\n"
                  : "";
        EXPECT_EQ(r.out, "Reading file " + c.input +
                             " ...\n\nPaking...\nSource lenght: 14\nPacked lenght: " +
                             stream.length + "\nRatio: " + stream.ratio + "\n" + delta +
                             "File compare: OK\n\nFile " + c.input + ".packed saved\n")
            << c.args[0];
        EXPECT_EQ(r.err, c.args.size() == 2 && !build
                             ? "zxsqz: ignored after in: '" + c.args[1] +
                                   "'; options go before the file name, and with an option "
                                   "first every file is packed\n"
                             : "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testing::to_hex(testing::text(testing::read_file(dir / (c.input + ".packed")))),
                  stream.hex)
            << c.input;
    }
}

}  // namespace
}  // namespace zxsqz
