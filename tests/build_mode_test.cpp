// zxsqz with an option first, run as a process: every FILE packed, failures as statuses
// with reasons on standard error, the outputs -o, --asm, --inc and --tap name, the
// dictionary of --prefix and its way back through unzxsqz --prefix, and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/files.hpp"
#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "support/tokens.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/stream_stats.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::Bytes;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::TempDir;

ProcessResult run_zxsqz(const std::vector<std::string>& args, const ProcessOptions& options) {
    return testing::run_process(ZXSQZ_CLI_PATH, args, options);
}

ProcessResult run_zxsqz(const std::vector<std::string>& args, const fs::path& cwd) {
    return testing::run_process(ZXSQZ_CLI_PATH, args, cwd);
}

ProcessResult unrun_zxsqz(const std::vector<std::string>& args, const fs::path& cwd) {
    return testing::run_process(UNZXSQZ_CLI_PATH, args, cwd);
}

ProcessOptions in_dir(const TempDir& dir) {
    ProcessOptions options;
    options.cwd = dir.path();
    return options;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& args) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    return shown;
}

Bytes packed_with(const Bytes& data, const PackOptions& options) {
    Bytes out(packed_bound(data.size()));
    out.resize(pack_stream(data, out, options));
    return out;
}

// The report of a build run that packed data to stream, up to "File compare: OK" and its
// empty line.
std::string report(const std::string& input, const Bytes& data, const Bytes& stream,
                   Direction direction = Direction::forward) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Reading file %s ...\n\nPaking...\nSource lenght: %zu\nPacked lenght: %zu\n"
                  "Ratio: %.1f%%\nIn-place delta: %zu\nFile compare: OK\n\n",
                  input.c_str(), data.size(), stream.size(),
                  static_cast<double>(stream.size() * 100) / static_cast<double>(data.size()),
                  in_place_delta(stream, direction));
    return text;
}

const Bytes TEXT = testing::text_bytes(4000, 31);
const Bytes OTHER = testing::text_bytes(2500, 32);

// A terminal for standard input or output: the far side of a pseudo-terminal.
class Terminal {
  public:
    Terminal() {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0) path_ = ::ptsname(fd_);
    }
    ~Terminal() {
        if (fd_ >= 0) ::close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    const std::string& path() const { return path_; }  // empty when none could be opened

  private:
    int fd_ = -1;
    std::string path_;
};

// ---- Many files, and what a failure does ---------------------------------------------

// Every FILE is packed; each that fails is named with its reason, leaves nothing, and
// does not stop the others; the status is 1 at the end.
TEST(BuildMode, EveryFileIsPackedAndFailuresAreNamed) {
    TempDir dir;
    testing::write_file(dir / "a.bin", as_string(TEXT));
    testing::write_file(dir / "b.bin", as_string(OTHER));
    testing::write_file(dir / "empty", "");
    fs::create_directory(dir / "folder");
    testing::write_file(dir / "big", std::string(MAX_DATA + 1, 'x'));
    const bool root = ::geteuid() == 0;  // permissions do not stop root
    if (!root) {
        testing::write_file(dir / "locked", "locked locked");
        fs::permissions(dir / "locked", fs::perms::none);
    }
    struct Failure {
        std::string name, reason;
    };
    std::vector<Failure> failures = {
        {"missing", "No such file or directory"},
        {"empty", "empty file"},
        {"folder", "Is a directory"},
        {"big", "longer than 65536 bytes"},
        {"", "No such file or directory"},
    };
    if (!root) failures.push_back({"locked", "Permission denied"});

    std::vector<std::string> args = {"-q", "a.bin"};
    std::string err;
    for (const Failure& f : failures) {
        args.push_back(f.name);
        err += "zxsqz: " + f.name + ": " + f.reason + "\n";
    }
    args.push_back("b.bin");
    const ProcessResult r = run_zxsqz(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(testing::read_file(dir / "a.bin.packed"), as_string(testing::pack_bytes(TEXT)));
    EXPECT_EQ(testing::read_file(dir / "b.bin.packed"), as_string(testing::pack_bytes(OTHER)));
    std::vector<std::string> expected = {"a.bin", "a.bin.packed", "b.bin", "b.bin.packed",
                                         "big",   "empty",        "folder"};
    if (!root) expected.push_back("locked");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in(dir.path()), expected);
}

// Options stand anywhere before "--"; after it every argument is a FILE. The report is
// the tool's own with the in-place delta, and standard output carries nothing else.
TEST(BuildMode, OptionsAnywhereAndTheReport) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> packed;  // the FILEs packed, in order
        PackOptions options;
    };
    const Case cases[] = {
        {{"--best", "a"}, {"a"}, {.parse = Parse::best}},
        {{"--", "a", "-b"}, {"a", "-b"}, {}},
        {{"-q", "a", "--best", "./-b"}, {"a", "./-b"}, {.parse = Parse::best}},
        {{"--fast-unpack", "a", "--", "--best"}, {"a", "--best"}, {.parse = Parse::fast_unpack}},
        {{"--back", "a"}, {"a"}, {.direction = Direction::backward}},
        {{"--fast-unpack=0", "a"}, {"a"}, {.parse = Parse::fast_unpack, .byte_weight = 0}},
        {{"--fast-unpack=2000", "--", "a"},
         {"a"},
         {.parse = Parse::fast_unpack, .byte_weight = 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        for (const std::string name : {"a", "-b", "--best"})
            testing::write_file(dir / name, as_string(TEXT));
        const ProcessResult r = run_zxsqz(c.args, dir.path());
        const Bytes stream = packed_with(TEXT, c.options);
        const bool quiet = c.args[0] == "-q";
        std::string out;
        for (const std::string& name : c.packed) {
            out += report(name, TEXT, stream, c.options.direction) + "File " + name +
                   ".packed saved\n";
            EXPECT_EQ(testing::read_file(dir / (name + ".packed")), as_string(stream)) << name;
        }
        EXPECT_EQ(r.out, quiet ? "" : out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Without an option first the run is the one it always was; what follows FILE is named on
// standard error, and standard output and the status stay as they were.
TEST(BuildMode, ArgumentsAfterFileAreNamedWithoutOptions) {
    TempDir dir;
    testing::write_file(dir / "in", as_string(TEXT));
    const ProcessResult alone = run_zxsqz({"in"}, dir.path());
    const ProcessResult more = run_zxsqz({"in", "b.bin", "--best", "-o"}, dir.path());
    EXPECT_EQ(more.out, alone.out);
    EXPECT_EQ(more.status, alone.status);
    EXPECT_EQ(more.err,
              "zxsqz: ignored after in: 'b.bin' '--best' '-o'; options go before the file name, "
              "and with an option first every file is packed\n");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"in", "in.packed"}));
    const ProcessResult missing = run_zxsqz({"missing", "x"}, dir.path());
    EXPECT_EQ(missing.out, "Reading file missing ...\n\nERROR: File missing not found!\n");
    EXPECT_EQ(missing.status, 0);
}

// ---- Outputs ---------------------------------------------------------------------------

// -o names the stream, and the listing, symbols and tape follow OUT's name; the listing
// and symbols carry the label, by default the name of the file.
TEST(BuildMode, OutputNamesAndSymbols) {
    const Bytes stream = testing::pack_bytes(TEXT);
    const std::string size = std::to_string(stream.size());
    const std::string delta = std::to_string(in_place_delta(stream));
    auto symbols = [&](const std::string& label) {
        return label + "_size:\tEQU\t" + size + "\n" + label + "_unpacked:\tEQU\t4000\n" + label +
               "_delta:\tEQU\t" + delta + "\n";
    };
    struct Case {
        std::vector<std::string> args;  // the input is "lv/level 1.data.bin"
        std::vector<std::string> made;  // in lv/, beside the input, or in out/
        std::string listing, inc;       // paths of the listing and the symbols, if made
        std::string label;
    };
    const Case cases[] = {
        {{"-o", "out/l1.zx", "lv/level 1.data.bin"}, {"out/l1.zx"}, "", "", ""},
        {{"--asm", "--inc", "lv/level 1.data.bin"},
         {"lv/level 1.data.bin.packed", "lv/level 1.data.bin.packed.asm",
          "lv/level 1.data.bin.packed.inc"},
         "lv/level 1.data.bin.packed.asm",
         "lv/level 1.data.bin.packed.inc",
         "level_1"},
        {{"--inc", "-o", "out/l1.zx", "--label", "Level_1", "lv/level 1.data.bin"},
         {"out/l1.zx", "out/l1.zx.inc"},
         "",
         "out/l1.zx.inc",
         "Level_1"},
        {{"--asm", "--output=out/9lives", "lv/level 1.data.bin"},
         {"out/9lives", "out/9lives.asm"},
         "out/9lives.asm",
         "",
         "level_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        fs::create_directories(dir / "lv");
        fs::create_directories(dir / "out");
        testing::write_file(dir / "lv/level 1.data.bin", as_string(TEXT));
        const ProcessResult r = run_zxsqz(c.args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::string saved;
        for (const std::string& f : c.made) saved += "File " + f + " saved\n";
        EXPECT_TRUE(r.out.ends_with("File compare: OK\n\n" + saved)) << r.out;
        EXPECT_EQ(testing::read_file(dir / c.made[0]), as_string(stream));
        std::vector<std::string> expected = {"level 1.data.bin"};
        for (const std::string& f : c.made)
            if (f.starts_with("lv/")) expected.push_back(f.substr(3));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_in(dir / "lv"), expected);
        if (!c.inc.empty()) {
            EXPECT_EQ(testing::read_file(dir / c.inc), symbols(c.label));
        }
        if (!c.listing.empty()) {
            const std::string text = testing::read_file(dir / c.listing);
            EXPECT_TRUE(text.starts_with(symbols(c.label) + "\n" + c.label + ":\n\t\tDEFB\t$"))
                << text;
            EXPECT_TRUE(text.ends_with("$40\n" + c.label + "_end:\n")) << text;
        }
    }
}

// The listing and the symbols assemble with pasmo and Debian's z80asm alike: the listing
// gives the stream between its label and label_end, the symbols the stream's length, the
// data's length and the in-place delta, also beside the stream taken by INCBIN.
TEST(BuildMode, ListingAndSymbolsAssemble) {
    TempDir dir;
    testing::write_file(dir / "level1.bin", as_string(TEXT));
    ASSERT_EQ(run_zxsqz({"-q", "--asm", "--inc", "-o", "l1.zx", "level1.bin"}, dir.path()).status,
              0);
    const Bytes stream = testing::pack_bytes(TEXT);
    auto word = [](std::size_t v) {
        return Bytes{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
    };
    using testing::operator+;
    // Assembled from address 0: the stream, then its symbols and both labels as words.
    const Bytes expected = stream + word(stream.size()) + word(TEXT.size()) +
                           word(in_place_delta(stream)) + word(0) + word(stream.size());
    const std::string words =
        "\tDEFW\tlevel1_size, level1_unpacked, level1_delta, level1, "
        "level1_end\n";
    testing::write_file(dir / "listing.asm", "\tORG\t0\n\tINCLUDE\t\"l1.zx.asm\"\n" + words);
    testing::write_file(dir / "symbols.asm",
                        "\tORG\t0\n\tINCLUDE\t\"l1.zx.inc\"\nlevel1:\tINCBIN\t\"l1.zx\"\n"
                        "level1_end:\n" +
                            words);
    struct Assembler {
        const char* name;
        std::string path;
        std::vector<std::string> args;  // then the source
    };
    const Assembler assemblers[] = {
        {"pasmo", ZXSQZ_PASMO_PATH, {}},
        {"z80asm", ZXSQZ_Z80ASM_PATH, {"-o", "out.bin"}},
    };
    int ran = 0;
    for (const Assembler& a : assemblers) {
        if (a.path.empty()) continue;
        ++ran;
        for (const std::string source : {"listing.asm", "symbols.asm"}) {
            SCOPED_TRACE(std::string(a.name) + " " + source);
            fs::remove(dir / "out.bin");
            std::vector<std::string> args = a.args;
            args.push_back(source);
            if (a.args.empty()) args.push_back("out.bin");  // pasmo SOURCE OUT
            const ProcessResult r = testing::run_process(a.path, args, dir.path());
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(testing::read_file(dir / "out.bin"), as_string(expected));
        }
    }
    if (ran == 0) GTEST_SKIP() << "neither pasmo nor z80asm is installed";
}

// -o - writes the stream alone to standard output and the report to standard error; "-"
// as FILE reads standard input.
TEST(BuildMode, StandardStreams) {
    TempDir dir;
    testing::write_file(dir / "in", as_string(TEXT));
    const Bytes stream = testing::pack_bytes(TEXT);

    const ProcessResult out = run_zxsqz({"-o", "-", "in"}, dir.path());
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(out.out == as_string(stream));
    EXPECT_EQ(out.err, report("in", TEXT, stream));
    const ProcessResult quiet = run_zxsqz({"-qo-", "in"}, dir.path());
    EXPECT_TRUE(quiet.out == as_string(stream));
    EXPECT_EQ(quiet.err, "");

    ProcessOptions from_stdin = in_dir(dir);
    from_stdin.stdin_path = "in";
    const ProcessResult r = run_zxsqz({"-", "-o", "in.zx", "--inc"}, from_stdin);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Reading standard input ...\n\nPaking...\n")) << r.out;
    EXPECT_EQ(testing::read_file(dir / "in.zx"), as_string(stream));
    // The label comes from OUT, the only name there is.
    EXPECT_TRUE(testing::read_file(dir / "in.zx.inc").starts_with("_in_size:")) << "in.zx.inc";
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"in", "in.zx", "in.zx.inc"}));
}

// Each output of a FILE is saved all or none: one that cannot be saved leaves every
// output name as it was, and the older files there untouched.
TEST(BuildMode, OutputsAreSavedAllOrNone) {
    TempDir dir;
    testing::write_file(dir / "in", as_string(TEXT));
    testing::write_file(dir / "in.packed", "old stream");
    testing::write_file(dir / "in.packed.asm", "old listing");
    fs::create_directory(dir / "in.packed.inc");
    const ProcessResult r = run_zxsqz({"--asm", "--inc", "in"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zxsqz: in.packed.inc: not saved: Is a directory\n");
    EXPECT_EQ(testing::read_file(dir / "in.packed"), "old stream");
    EXPECT_EQ(testing::read_file(dir / "in.packed.asm"), "old listing");
    EXPECT_EQ(files_in(dir.path()),
              (std::vector<std::string>{"in", "in.packed", "in.packed.asm", "in.packed.inc"}));

    if (::geteuid() != 0) {
        fs::create_directory(dir / "ro");
        testing::write_file(dir / "ro/in", "data data data");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        const ProcessResult ro = run_zxsqz({"-q", "ro/in"}, dir.path());
        EXPECT_EQ(ro.status, 1);
        EXPECT_EQ(ro.err, "zxsqz: ro/in.packed: not saved: Permission denied\n");
        EXPECT_EQ(files_in(dir / "ro"), std::vector<std::string>{"in"});
        fs::permissions(dir / "ro", fs::perms::owner_all);
    }
}

// The all-or-none save: when one output cannot be saved, the files that stood at the
// other names keep their data, no new name appears, and no temporary file is left.
TEST(BuildMode, SaveAllLeavesEveryNameAsItWas) {
    TempDir dir;
    testing::write_file(dir / "one", "old one");
    fs::create_directory(dir / "three");
    const std::string one = (dir / "one").string(), two = (dir / "two").string();
    const Bytes data = testing::text("new");
    const cli::Output outputs[] = {{one, data}, {two, data}, {(dir / "three").string(), data}};
    std::size_t failed = 99;
    EXPECT_EQ(cli::save_all(outputs, failed), EISDIR);
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(testing::read_file(dir / "one"), "old one");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"one", "three"}));

    const cli::Output good[] = {{one, data}, {two, data}};
    EXPECT_EQ(cli::save_all(good, failed), 0);
    EXPECT_EQ(testing::read_file(dir / "one"), "new");
    EXPECT_EQ(testing::read_file(dir / "two"), "new");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"one", "three", "two"}));
}

// ---- The dictionary --------------------------------------------------------------------

// --prefix packs against the dictionary with every parse and both directions, and the
// stream unpacks with unzxsqz --prefix only; -l shows the figures as for any stream.
TEST(BuildMode, PrefixAndItsWayBack) {
    // Data that repeats much of the dictionary's tail and head.
    const Bytes dict = testing::text_bytes(10000, 33);
    Bytes data = testing::text_bytes(3000, 34);
    for (std::size_t k = 0; k < 1000; ++k) {
        data[k] = dict[dict.size() - 2000 + k];
        data[2000 + k] = dict[k];
    }
    struct Case {
        std::vector<std::string> options;
        PackOptions pack;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--best"}, {.parse = Parse::best}},
        {{"--fast-unpack=500"}, {.parse = Parse::fast_unpack, .byte_weight = 500}},
        {{"--back"}, {.direction = Direction::backward}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.options));
        TempDir dir;
        testing::write_file(dir / "dict", as_string(dict));
        testing::write_file(dir / "data", as_string(data));
        std::vector<std::string> args = {"-q", "--prefix", "dict", "-o", "data.zx", "data"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run_zxsqz(args, dir.path()).status, 0);
        PackOptions with = c.pack;
        with.prefix = dict;
        const Bytes stream = packed_with(data, with);
        EXPECT_EQ(testing::read_file(dir / "data.zx"), as_string(stream));
        EXPECT_LT(stream.size(), packed_with(data, c.pack).size());

        std::vector<std::string> back = {"--prefix=dict", "-c", "data.zx"};
        if (c.pack.direction == Direction::backward) back.push_back("--back");
        const ProcessResult u = unrun_zxsqz(back, dir.path());
        EXPECT_EQ(u.status, 0) << u.err;
        EXPECT_TRUE(u.out == as_string(data));
        back.erase(back.begin());
        EXPECT_EQ(unrun_zxsqz(back, dir.path()).status, 1) << "without the dictionary";
        back[0] = "-l";
        back.insert(back.begin(), "--prefix=dict");
        char row[128];
        std::snprintf(row, sizeof row, "%8zu %9zu %6.1f%% %7zu  data.zx\n", stream.size(),
                      data.size(), 100.0 * static_cast<double>(stream.size()) / 3000.0,
                      in_place_delta(stream, c.pack.direction));
        EXPECT_TRUE(unrun_zxsqz(back, dir.path()).out.ends_with(row));
    }
}

// ---- Statistics ------------------------------------------------------------------------

// --stats follows the report with one row per part of the stream and the T-states of
// both depackers, by the tests' own token reader and the cost models the emulator tests
// hold to the routines; the rows add up to the data and the stream. A backward stream is
// priced as its mirror, which its routines spend as much on.
TEST(BuildMode, StatsFollowTheReport) {
    for (const Direction direction : {Direction::forward, Direction::backward}) {
        TempDir dir;
        testing::write_file(dir / "in", as_string(TEXT));
        std::vector<std::string> args = {"--stats", "--best", "in"};
        if (direction == Direction::backward) args.push_back("--back");
        const ProcessResult r = run_zxsqz(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes stream =
            testing::pack_bytes(TEXT, {.parse = Parse::best, .direction = direction});
        const StreamStats stats = stream_stats(stream, direction);
        std::string table = "Tokens         count  data bytes  stream bytes\n";
        char row[96];
        for (const StreamPart part : STREAM_PARTS) {
            std::snprintf(row, sizeof row, "%-12s %7zu %11zu %13zu\n", stream_part_name(part),
                          stats[part].count, stats[part].data_bytes, stats[part].stream_bytes);
            table += row;
        }
        std::size_t tokens = 0;
        for (const StreamPart part : STREAM_PARTS) tokens += stats[part].count;
        std::snprintf(row, sizeof row, "%-12s %7zu %11zu %13zu\n", "total", tokens, TEXT.size(),
                      stream.size());
        table += row;
        const Bytes forward =
            direction == Direction::forward ? stream : Bytes(stream.rbegin(), stream.rend());
        for (const auto& [name, model] : {std::pair{"depack_fast", detail::CostedDepacker::fast},
                                          std::pair{"depack_small", detail::CostedDepacker::small}})
            table += std::string(name) + ": " +
                     std::to_string(testing::model_tstates(forward, model)) + " T-states\n";
        EXPECT_EQ(r.out, report("in", TEXT, stream, direction) + table + "\nFile in.packed saved\n")
            << (direction == Direction::forward ? "forward" : "backward");
    }
}

// ---- Refusals --------------------------------------------------------------------------

// Each bad request has its message and status, and writes nothing.
TEST(BuildMode, Refusals) {
    const std::string hint = "\nTry 'zxsqz --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;  // in the folder: in, other, empty
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"-o", "x", "in", "other"},
         "zxsqz: -o names the output of one FILE; 2 FILEs given" + hint,
         2},
        {{"-o", "in", "in"},
         "zxsqz: in: is the same file as the input; give another output name\n",
         1},
        {{"-o", "./sub/../in", "in"},
         "zxsqz: ./sub/../in: is the same file as the input; give another output name\n",
         1},
        {{"-o", "link", "in"},
         "zxsqz: link: is the same file as the input; give another output name\n",
         1},
        {{"--asm", "-o", "x", "in"},
         "zxsqz: x.asm: is the same file as the input; give another output name\n",
         1},
        // The dictionary is read, not written: an output over it is refused too.
        {{"--prefix", "other", "-o", "other", "in"},
         "zxsqz: other: is the same file as the dictionary; give another output name\n",
         1},
        {{"-q", "-"},
         "zxsqz: standard input has no name to take the output name from; give -o OUT" + hint,
         2},
        {{"-o", "-", "--asm", "in"},
         "zxsqz: -o - writes the stream alone; --tap, --asm and --inc need -o with a file name" +
             hint,
         2},
        {{"--asm", "--label", "9lives", "in"},
         "zxsqz: option '--label': '9lives' is not an assembler name: a letter or _, then "
         "letters, digits and _, and no register, condition, instruction or directive" +
             hint,
         2},
        {{"--asm", "--label=HL", "in"},
         "zxsqz: option '--label': 'HL' is not an assembler name: a letter or _, then letters, "
         "digits and _, and no register, condition, instruction or directive" +
             hint,
         2},
        {{"--asm", "--label=lev-1", "in"},
         "zxsqz: option '--label': 'lev-1' is not an assembler name: a letter or _, then "
         "letters, digits and _, and no register, condition, instruction or directive" +
             hint,
         2},
        {{"--inc", "--label", "lv", "in", "other"},
         "zxsqz: --label names the symbols of one FILE; 2 FILEs given" + hint,
         2},
        {{"--label", "lv", "in"}, "zxsqz: --label goes with --asm or --inc" + hint, 2},
        {{"--prefix", "missing", "in"},
         "zxsqz: missing: dictionary: No such file or directory\n",
         1},
        {{"--prefix", "empty", "in"}, "zxsqz: empty: dictionary: empty file\n", 1},
        {{"--prefix"}, "zxsqz: option '--prefix' needs a value" + hint, 2},
        {{"--prefix", "other", "--screen", "in"},
         "zxsqz: --prefix does not go with --screen or --tap: their depackers start from an "
         "empty destination" +
             hint,
         2},
        {{"--prefix", "other", "--tap", "--org", "32768", "in"},
         "zxsqz: --prefix does not go with --screen or --tap: their depackers start from an "
         "empty destination" +
             hint,
         2},
        {{"--fast-unpack=fast", "in"},
         "zxsqz: option '--fast-unpack': 'fast' is not a weight from 0 to 100000" + hint,
         2},
        {{"--fast-unpack=100001", "in"},
         "zxsqz: option '--fast-unpack': '100001' is not a weight from 0 to 100000" + hint,
         2},
        {{"--best", "--fast-unpack=300", "in"},
         "zxsqz: option '--fast-unpack': give either --best or --fast-unpack, not both" + hint,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        testing::write_file(dir / "in", as_string(TEXT));
        testing::write_file(dir / "other", as_string(OTHER));
        testing::write_file(dir / "empty", "");
        fs::create_directory(dir / "sub");
        fs::create_symlink("in", dir / "link");
        fs::create_symlink("in", dir / "x.asm");
        const auto before = files_in(dir.path());
        const ProcessResult r = run_zxsqz(c.args, dir.path());
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(files_in(dir.path()), before);
        EXPECT_EQ(testing::read_file(dir / "in"), as_string(TEXT));
    }
}

// Binary data is never read from, nor written to, a terminal.
TEST(BuildMode, TerminalsAreRefused) {
    const Terminal terminal;
    if (terminal.path().empty()) GTEST_SKIP() << "no pseudo-terminal";
    TempDir dir;
    testing::write_file(dir / "in", as_string(TEXT));
    const std::string hint = "\nTry 'zxsqz --help' for more information.\n";

    ProcessOptions from_terminal = in_dir(dir);
    from_terminal.stdin_path = terminal.path();
    const ProcessResult r = run_zxsqz({"-o", "out", "-"}, from_terminal);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zxsqz: standard input is a terminal; give a file name or redirect it" + hint);

    ProcessOptions to_terminal = in_dir(dir);
    to_terminal.stdout_to = testing::Stdout::file;
    to_terminal.stdout_path = terminal.path();
    const ProcessResult w = run_zxsqz({"-o", "-", "in"}, to_terminal);
    EXPECT_EQ(w.status, 2);
    EXPECT_EQ(w.err,
              "zxsqz: standard output is a terminal; -o - writes binary data: redirect it" + hint);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in"});
}

// A tape refused for one FILE does not stop the next; the status is the refusal's.
TEST(BuildMode, StatusIsTheWorstOfTheFiles) {
    TempDir dir;
    testing::write_file(dir / "small", as_string(OTHER));
    // 41000 bytes up to 65535 that do not pack: no room for either stream and its code.
    testing::write_file(dir / "noise", as_string(testing::random_bytes(41000, 35)));
    const ProcessResult r =
        run_zxsqz({"-q", "--tap", "--org", "24536", "--run", "24536", "noise", "missing", "small"},
                  dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("zxsqz: cannot make noise.tap: no room")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\nzxsqz: missing: No such file or directory\n")) << r.err;
    EXPECT_EQ(files_in(dir.path()),
              (std::vector<std::string>{"noise", "small", "small.packed", "small.tap"}));
}

}  // namespace
}  // namespace zxsqz
