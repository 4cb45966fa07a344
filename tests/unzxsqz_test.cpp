// unzxsqz run as a process: how it names its output, refusing to overwrite, standard
// output, malformed streams with their messages, the list mode, and every corpus file
// packed by zxsqz and unpacked again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "zxsqz/format.hpp"
#include "zxsqz/inplace.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::hex;
using testing::names_in;
using testing::ProcessResult;
using testing::repeat;
using testing::run_unzxsqz;
using testing::run_zxsqz;
using testing::operator+;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

testing::ProcessOptions in_dir(const TempDir& dir) {
    testing::ProcessOptions options;
    options.cwd = dir.path();
    return options;
}

// Stream bytes written as hex text ("41 00 61"), as a file's contents.
std::string hex_file(std::string_view text) {
    return testing::as_string(testing::hex(text));
}

// Literal run "AB", near copy of 3 from distance 2, header byte "B".
const std::string ABABAB_STREAM = hex_file("42 01 41 42 81 02 40");

// Seven long fills of 8192 bytes and one of 8191, then the header byte: exactly the
// 65536 bytes that the output limit allows.
const std::string FULL_STREAM =
    as_string(hex("41") + repeat(7, hex("7F FF 00")) + hex("7F FE 00 40"));

TEST(Unzxsqz, NamesTheOutput) {
    struct Case {
        std::string input;
        std::vector<std::string> args;
        std::string output;
    };
    const Case cases[] = {
        {"ab.packed", {"ab.packed"}, "ab"},
        {"sub/x.y.packed", {"sub/x.y.packed"}, "sub/x.y"},  // directory part kept, one suffix
        {"ab.packed", {"ab.packed", "out.bin"}, "out.bin"},
        {"plain.bin", {"plain.bin", "out"}, "out"},  // any name, once OUT is given
        {"-ab.packed", {"--", "-ab.packed"}, "-ab"},
        {"two words.packed", {"two words.packed"}, "two words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        fs::create_directories((dir / c.input).parent_path());
        write_file(dir / c.input, ABABAB_STREAM);
        const ProcessResult r = run_unzxsqz(c.args, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(dir / c.output), "ABABAB");
        EXPECT_TRUE(fs::exists(dir / c.input)) << "the input is kept";
        std::set<std::string> expected{c.input, c.output};
        for (fs::path p = fs::path(c.input).parent_path(); !p.empty(); p = p.parent_path())
            expected.insert(p.string());
        EXPECT_EQ(names_in(dir.path()), expected);
    }
}

TEST(Unzxsqz, UsageErrorsExitWithTwoAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    const Case cases[] = {
        {{"plain.bin"},
         "unzxsqz: plain.bin: name does not end in .packed; give the output name after it, or "
         "use -c"},
        {{"sub/.packed"},
         "unzxsqz: sub/.packed: name has nothing before .packed; give the output name after "
         "it, or use -c"},
        {{}, "unzxsqz: no input file given"},
        {{"-x", "ab.packed"}, "unzxsqz: unknown option '-x'"},
        {{"--fast", "ab.packed"}, "unzxsqz: unknown option '--fast'"},
        {{"--stdout=x", "ab.packed"}, "unzxsqz: unknown option '--stdout=x'"},
        {{"--help=1"}, "unzxsqz: unknown option '--help=1'"},
        {{"-cx", "ab.packed"}, "unzxsqz: unknown option '-x'"},
        {{"--force", "-xc", "ab.packed"}, "unzxsqz: unknown option '-x'"},
        {{"-"},
         "unzxsqz: standard input: no name to take the output name from; give the output "
         "name after it, or use -c"},
        {{"-c", "ab.packed", "out"}, "unzxsqz: -c writes to standard output; give no OUT"},
        {{"ab.packed", "b", "c"},
         "unzxsqz: too many file names; give one input and at most one output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        TempDir dir;
        write_file(dir / "plain.bin", ABABAB_STREAM);
        write_file(dir / "ab.packed", ABABAB_STREAM);
        const ProcessResult r = run_unzxsqz(c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"plain.bin", "ab.packed"}));
    }
}

TEST(Unzxsqz, RefusesToOverwriteUnlessForced) {
    TempDir dir;
    write_file(dir / "ab.packed", ABABAB_STREAM);
    write_file(dir / "ab", "old");

    ProcessResult r = run_unzxsqz({"ab.packed"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unzxsqz: ab: already exists; use -f to replace it\n");
    EXPECT_EQ(read_file(dir / "ab"), "old");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ab.packed", "ab"}));

    r = run_unzxsqz({"-f", "ab.packed"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "ab"), "ABABAB");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ab.packed", "ab"}));
}

TEST(Unzxsqz, WritesToStandardOutput) {
    TempDir dir;
    write_file(dir / "ab.packed", ABABAB_STREAM);
    write_file(dir / "full.bin", FULL_STREAM);  // -c needs no .packed suffix

    ProcessResult r = run_unzxsqz({"-c", "ab.packed"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ABABAB");
    EXPECT_EQ(r.err, "");

    // The longest output there may be; one byte more is refused (see the malformed cases).
    r = run_unzxsqz({"--stdout", "full.bin"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(MAX_DATA - 1, '\0') + "A");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ab.packed", "full.bin"}));
}

TEST(Unzxsqz, RefusesMalformedStreamsSayingWhy) {
    struct Case {
        std::string stream;
        std::string message;  // after "unzxsqz: bad.packed: "
    };
    const Case cases[] = {
        // Header byte, literal run "A", a far copy missing its distance byte.
        {hex_file("41 00 41 C0 05"),
         "bad stream: token cut off by the end of the stream (far copy at offset 3)"},
        // A near copy from distance 2 when one byte has been written.
        {hex_file("41 00 41 81 02 40"),
         "bad stream: copy distance out of range (near copy at offset 3)"},
        // A near copy from distance 0.
        {hex_file("43 00 41 80 00 40"),
         "bad stream: copy distance out of range (near copy at offset 3)"},
        // Two bytes after the end marker, then one.
        {hex_file("41 40 00 00"), "bad stream: bytes after the end marker (2 bytes from offset 2)"},
        {hex_file("41 40 00"), "bad stream: bytes after the end marker (1 byte from offset 2)"},
        {hex_file("41 00 41"), "bad stream: no end marker (the stream ends at offset 3)"},
        // Eight fills of 8192 bytes, then the header byte: one byte past the limit.
        {as_string(hex("41") + repeat(8, hex("7F FF 00")) + hex("40")),
         "bad stream: output longer than the limit (long fill at offset 22 goes past 65536 "
         "bytes)"},
        {"", "empty file, not a packed stream"},
        {std::string(MAX_PACKED + 1, '\0'),
         "longer than 66561 bytes, the longest packed stream there can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        write_file(dir / "bad.packed", c.stream);
        const ProcessResult r = run_unzxsqz({"bad.packed"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "unzxsqz: bad.packed: " + c.message + "\n");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"bad.packed"});
    }
}

TEST(Unzxsqz, ListsSizesRatioAndDelta) {
    TempDir dir;
    write_file(dir / "ab.packed", ABABAB_STREAM);
    write_file(dir / "full.packed", FULL_STREAM);
    write_file(dir / "bad.packed", hex_file("41 00 41"));

    const ProcessResult r =
        run_unzxsqz({"-l", "ab.packed", "bad.packed", "full.packed"}, dir.path());
    EXPECT_EQ(r.status, 1);  // one file was bad; the others are still listed
    EXPECT_EQ(r.err,
              "unzxsqz: bad.packed: bad stream: no end marker (the stream ends at offset 3)\n");

    struct Row {
        std::string stream;
        std::size_t unpacked;
        std::string ratio;
        std::string name;
    };
    const Row rows[] = {
        {ABABAB_STREAM, 6, "116.7%", "ab.packed"},  // 7 bytes for 6
        {FULL_STREAM, MAX_DATA, "0.0%", "full.packed"},
    };
    std::istringstream out(r.out);
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "  packed  unpacked   ratio   delta  name");
    for (const Row& row : rows) {
        ASSERT_TRUE(std::getline(out, line));
        std::istringstream fields(line);
        std::size_t packed = 0, unpacked = 0, delta = 0;
        std::string ratio, name;
        fields >> packed >> unpacked >> ratio >> delta >> name;
        EXPECT_EQ(packed, row.stream.size()) << line;
        EXPECT_EQ(unpacked, row.unpacked) << line;
        EXPECT_EQ(ratio, row.ratio) << line;
        const auto* p = reinterpret_cast<const std::uint8_t*>(row.stream.data());
        EXPECT_EQ(delta, in_place_delta({p, row.stream.size()})) << line;
        EXPECT_EQ(name, row.name) << line;
    }
    EXPECT_FALSE(std::getline(out, line)) << line;
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"ab.packed", "bad.packed", "full.packed"}));
}

TEST(Unzxsqz, HelpAndVersion) {
    TempDir dir;
    ProcessResult r = run_unzxsqz({"--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: unzxsqz [-f] FILE.packed [OUT]\n", 0), 0u) << r.out;
    EXPECT_EQ(run_unzxsqz({"-h"}, dir.path()).out, r.out);

    r = run_unzxsqz({"--version"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("unzxsqz ", 0), 0u) << r.out;
}

// Options stand anywhere, before or after the names, even under POSIXLY_CORRECT, and
// long ones may be shortened to any unique beginning.
TEST(Unzxsqz, OptionsAnywhereAndShortened) {
    const std::vector<std::string> arg_lists[] = {
        {"-c", "ab.packed"},       {"ab.packed", "-c"},        {"--std", "ab.packed"},
        {"ab.packed", "--stdout"}, {"-fc", "--", "ab.packed"},
    };
    for (const bool posix : {false, true}) {
        for (const auto& args : arg_lists) {
            SCOPED_TRACE(args[0] + " " + args[1] + (posix ? " POSIXLY_CORRECT" : ""));
            TempDir dir;
            write_file(dir / "ab.packed", ABABAB_STREAM);
            testing::ProcessOptions options = in_dir(dir);
            if (posix) options.env = {"POSIXLY_CORRECT=1"};
            const ProcessResult r = run_unzxsqz(args, options);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "ABABAB");
            EXPECT_EQ(r.err, "");
        }
    }
}

// As under `ulimit -f 16`: the write that meets the limit fails with the tool's message,
// instead of the signal ending it with a temporary file left behind.
TEST(Unzxsqz, FileSizeLimitFailsTheWrite) {
    struct Case {
        std::vector<std::string> args;
        bool old_output;
        std::string err;
    };
    const std::string too_large = std::strerror(EFBIG);
    const Case cases[] = {
        {{"full.packed"}, false, "unzxsqz: full: not written: " + too_large},
        {{"-f", "full.packed"}, true, "unzxsqz: full: not written: " + too_large},
        {{"-c", "full.packed"}, false, "unzxsqz: standard output: " + too_large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        write_file(dir / "full.packed", FULL_STREAM);  // 65536 bytes unpacked
        if (c.old_output) write_file(dir / "full", "old");
        testing::ProcessOptions options = in_dir(dir);
        options.file_size_limit = 16 * 1024;
        options.stdout_to = testing::Stdout::file;
        options.stdout_path = "stdout";
        const ProcessResult r = run_unzxsqz(c.args, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err + "\n");
        std::set<std::string> expected{"full.packed", "stdout"};
        if (c.old_output) expected.insert("full");
        EXPECT_EQ(names_in(dir.path()), expected);
        if (c.old_output) {
            EXPECT_EQ(read_file(dir / "full"), "old");
        }
    }
}

// With -c and -l the output is the job: when it cannot be written, the tool says why on
// standard error and exits with 1, instead of dying by SIGPIPE or losing it silently.
TEST(Unzxsqz, StandardOutputThatFailsIsAnError) {
    struct Case {
        std::vector<std::string> args;
        testing::Stdout to;
        int error;
    };
    using testing::Stdout;
    const Case cases[] = {
        {{"-c", "full.packed"}, Stdout::no_reader, EPIPE},
        {{"-c", "ab.packed"}, Stdout::closed, EBADF},
        {{"-c", "ab.packed"}, Stdout::file, ENOSPC},
        {{"-l", "ab.packed"}, Stdout::file, ENOSPC},
        {{"-l", "ab.packed", "full.packed"}, Stdout::no_reader, EPIPE},
        {{"--help"}, Stdout::file, ENOSPC},
        {{"--version"}, Stdout::closed, EBADF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + std::strerror(c.error));
        TempDir dir;
        write_file(dir / "ab.packed", ABABAB_STREAM);
        write_file(dir / "full.packed", FULL_STREAM);
        testing::ProcessOptions options = in_dir(dir);
        options.stdout_to = c.to;
        options.stdout_path = "/dev/full";
        const ProcessResult r = run_unzxsqz(c.args, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("unzxsqz: standard output: ") + std::strerror(c.error) + "\n");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ab.packed", "full.packed"}));
    }
}

// An output that is the input file, by whatever name, is refused before anything is
// written, with or without -f.
TEST(Unzxsqz, RefusesAnOutputThatIsTheInput) {
    struct Case {
        std::vector<std::string> args;
        std::string stdin_path;
    };
    const Case cases[] = {
        {{"-f", "x.packed", "x.packed"}, ""},   {{"x.packed", "x.packed"}, ""},
        {{"-f", "x.packed", "./x.packed"}, ""}, {{"-f", "x.packed", "hard"}, ""},
        {{"-f", "hard", "x.packed"}, ""},       {{"-f", "x.packed", "sym"}, ""},
        {{"-f", "-", "x.packed"}, "x.packed"},
    };
    for (const Case& c : cases) {
        const std::string& out = c.args.back();
        SCOPED_TRACE(c.args[c.args.size() - 2] + " " + out);
        TempDir dir;
        write_file(dir / "x.packed", ABABAB_STREAM);
        fs::create_hard_link(dir / "x.packed", dir / "hard");
        fs::create_symlink("x.packed", dir / "sym");
        testing::ProcessOptions options = in_dir(dir);
        if (!c.stdin_path.empty()) options.stdin_path = c.stdin_path;
        const ProcessResult r = run_unzxsqz(c.args, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "unzxsqz: " + out +
                             ": is the same file as the input; give another output name\n");
        EXPECT_EQ(read_file(dir / "x.packed"), ABABAB_STREAM);
        EXPECT_TRUE(fs::is_symlink(dir / "sym"));
        EXPECT_TRUE(fs::equivalent(dir / "hard", dir / "x.packed"));
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"x.packed", "hard", "sym"}));
    }
}

// "-", or no name with -c or -l, is standard input. Unpacked without -c it needs OUT:
// the data goes to standard output only when asked for.
TEST(Unzxsqz, ReadsStandardInput) {
    struct Case {
        std::vector<std::string> args;
        std::string stdin_path;  // "": closed
        int status;
        std::string out, err;
    };
    const std::string listing_head = "  packed  unpacked   ratio   delta  name\n";
    const Case cases[] = {
        {{"-c", "-"}, "ab.packed", 0, "ABABAB", ""},
        {{"-c"}, "ab.packed", 0, "ABABAB", ""},
        {{"-", "out"}, "ab.packed", 0, "", ""},
        {{"-l"}, "ab.packed", 0, listing_head + "       7         6  116.7%       0  -\n", ""},
        {{"-l", "-", "ab.packed"},
         "ab.packed",
         0,
         listing_head + "       7         6  116.7%       0  -\n" +
             "       7         6  116.7%       0  ab.packed\n",
         ""},
        {{"-c"},
         "bad.packed",
         1,
         "",
         "unzxsqz: standard input: bad stream: no end marker (the stream ends at offset 3)\n"},
        {{"-c"}, "/dev/null", 1, "", "unzxsqz: standard input: empty file, not a packed stream\n"},
        {{"-c"}, "", 1, "", "unzxsqz: standard input: " + std::string(std::strerror(EBADF)) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " < " + c.stdin_path);
        TempDir dir;
        write_file(dir / "ab.packed", ABABAB_STREAM);
        write_file(dir / "bad.packed", hex_file("41 00 41"));
        testing::ProcessOptions options = in_dir(dir);
        options.stdin_path = c.stdin_path;
        const ProcessResult r = run_unzxsqz(c.args, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        std::set<std::string> expected{"ab.packed", "bad.packed"};
        if (c.args.back() == "out") {
            expected.insert("out");
            EXPECT_EQ(read_file(dir / "out"), "ABABAB");
        }
        EXPECT_EQ(names_in(dir.path()), expected);
    }
}

// A stream typed at a keyboard is never meant: standard input on a terminal is refused
// at once rather than waited for.
TEST(Unzxsqz, RefusesToReadATerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const std::string terminal = ::ptsname(master);
    const std::vector<std::string> arg_lists[] = {{"-c"}, {"-l"}, {"-c", "-"}, {"-", "out"}};
    for (const auto& args : arg_lists) {
        SCOPED_TRACE(args[0]);
        TempDir dir;
        testing::ProcessOptions options = in_dir(dir);
        options.stdin_path = terminal;
        const ProcessResult r = run_unzxsqz(args, options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err,
                  "unzxsqz: standard input is a terminal; give a file name or redirect it\n"
                  "Try 'unzxsqz --help' for more information.\n");
        EXPECT_TRUE(names_in(dir.path()).empty());
    }
    ::close(master);
}

// OUT of the longest length the file system takes: written, refused when it exists,
// replaced with -f. The temporary file never needs a longer name.
TEST(Unzxsqz, OutputNameOfTheLongestLegalLength) {
    TempDir dir;
    const std::string out(testing::longest_name(dir.path()), 'o');
    write_file(dir / "ab.packed", ABABAB_STREAM);
    write_file(dir / "full.packed", FULL_STREAM);

    ProcessResult r = run_unzxsqz({"full.packed", out}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / out), std::string(MAX_DATA - 1, '\0') + "A");

    r = run_unzxsqz({"ab.packed", out}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unzxsqz: " + out + ": already exists; use -f to replace it\n");

    r = run_unzxsqz({"-f", "ab.packed", out}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / out), "ABABAB");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ab.packed", "full.packed", out}));
}

// -f over an existing file keeps its mode, so a private file stays private; a link at the
// output is replaced and what it pointed at keeps its data.
TEST(Unzxsqz, ReplacedOutputKeepsItsModeLinksAreReplaced) {
    struct Case {
        std::string setup;  // "mode 600", "symlink", "hard link"
        unsigned expected_mode;
    };
    // A hard link is a regular file, and its mode is kept too; a symbolic link is not, and
    // the new file gets 0666 less the umask.
    const Case cases[] = {
        {"mode 600", 0600}, {"mode 640", 0640}, {"symlink", 0644}, {"hard link", 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        TempDir dir;
        write_file(dir / "ab.packed", ABABAB_STREAM);
        write_file(dir / "target", "target data");
        fs::permissions(dir / "target", fs::perms::owner_read | fs::perms::owner_write);
        std::set<std::string> expected{"ab.packed", "ab", "target"};
        if (c.setup == "symlink") {
            fs::create_symlink("target", dir / "ab");
        } else if (c.setup == "hard link") {
            fs::create_hard_link(dir / "target", dir / "ab");
        } else {
            write_file(dir / "ab", "old");
            fs::permissions(dir / "ab", static_cast<fs::perms>(c.expected_mode));
        }
        testing::ProcessOptions options = in_dir(dir);
        options.umask = 022;
        const ProcessResult r = run_unzxsqz({"-f", "ab.packed"}, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "ab")));
        EXPECT_EQ(read_file(dir / "ab"), "ABABAB");
        EXPECT_EQ(testing::mode_of(dir / "ab"), c.expected_mode);
        EXPECT_EQ(read_file(dir / "target"), "target data");
        EXPECT_EQ(testing::mode_of(dir / "target"), 0600u);
        EXPECT_EQ(names_in(dir.path()), expected);
    }
}

// The one test that runs zxsqz, since packing is the slow half: every file once.
TEST(Unzxsqz, RoundTripsTheCorpusThroughZxsqz) {
    std::vector<std::string> names;
    for (const auto& path : testing::corpus_files(ZXSQZ_CORPUS_DIR))
        names.push_back(path.filename().string());
    ZXSQZ_NEED_CORPUS(names);
    TempDir dir;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path original = fs::path(ZXSQZ_CORPUS_DIR) / name;
        // zxsqz writes beside its input, and the corpus is read-only: link to it.
        fs::create_symlink(original, dir / name);
        const ProcessResult packed = run_zxsqz({name}, dir.path());
        ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
        const ProcessResult unpacked = run_unzxsqz({name + ".packed", name + ".out"}, dir.path());
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_TRUE(read_file(dir / (name + ".out")) == read_file(original));
        fs::remove(dir / (name + ".packed"));
        fs::remove(dir / (name + ".out"));
    }
}

}  // namespace
}  // namespace zxsqz
