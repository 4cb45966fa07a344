// The tape and listing options of the zxsqz tool, run as a process: the tapes it writes
// are the library's tapes byte for byte, its listings the library's listings, and every
// tape that cannot work is refused before any file is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/listing.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::Bytes;
using testing::names_in;
using testing::run_zxsqz;
using testing::TempDir;

std::string joined(const std::vector<std::string>& args) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    return shown;
}

// Data of the kinds the options are for.
const Bytes SCREEN = testing::screen_bytes(6912, 21);
const Bytes PROGRAM = testing::text_bytes(5000, 22);   // packs to well under half
const Bytes NOISE = testing::random_bytes(30000, 23);  // packs to a little more than itself
// Up to 65535 from 24536, just above RAMTOP: no room below or above it for a stream that
// is longer than the data, forward or backward.
const Bytes BIG_NOISE = testing::random_bytes(41000, 24);

// The report zxsqz writes when it packs data saved as input with parse (and --screen
// when screen), without a tape or a listing: up to "File compare: OK" and the blank line,
// with the in-place delta line of a run with options.
std::string report(const std::string& input, const Bytes& data, Parse parse, bool screen) {
    TempDir dir;
    fs::create_directories((dir / input).parent_path());
    testing::write_file(dir / input, as_string(data));
    // "--" before the name: a run with options even with none, whose report also gives
    // the in-place delta.
    std::vector<std::string> args = testing::parse_options(parse);
    if (screen) args.push_back("--screen");
    args.push_back("--");
    args.push_back(input);
    const std::string out = run_zxsqz(args, dir.path()).out;
    const std::string end = "File compare: OK\n\n";
    const std::size_t at = out.find(end);
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? out : out.substr(0, at + end.size());
}

// The loading time in the message on input's tape in out ("0:20"), where it has the form
// M:SS; its figures are held to hand-counted ones in TapeMessageWordForWord.
std::string shown_load_time(const std::string& out, const std::string& input) {
    const std::string before = input + ".tap saved: ", after = " to load at the standard speed\n";
    const std::size_t from = out.find(", ", out.find(before));
    const std::size_t to = out.find(after, from);
    if (from == std::string::npos || to == std::string::npos) return "(no time)";
    const std::string time = out.substr(from + 2, to - from - 2);
    const std::size_t colon = time.find(':');
    const bool well_formed = colon != std::string::npos && colon > 0 && time.size() == colon + 3 &&
                             time.find_first_not_of("0123456789:") == std::string::npos &&
                             time[colon + 1] < '6';
    return well_formed ? time : "(" + time + ")";
}

// What the library's write_listing writes for stream.
std::string listing_of(const Bytes& stream) {
    TempDir dir;
    EXPECT_TRUE(write_listing((dir / "l.asm").string(), stream));
    return testing::read_file(dir / "l.asm");
}

// ---- Runs that write a tape or a listing -----------------------------------------------

struct OutputCase {
    std::vector<std::string> args;
    std::string input;  // as the tool is given it, in a "sub" folder or not
    const Bytes* data;
    Parse parse;
    std::string tape_name;  // the name LOAD shows; empty: no tape expected
    std::uint32_t org;      // of the expected tape
    std::optional<std::uint32_t> run;
    Depacker depacker;
    bool listing;
};

TEST(CliTape, TapesAndListingsAreTheLibrarysOwn) {
    const OutputCase cases[] = {
        {{"--tap", "pic.scr"},
         "pic.scr",
         &SCREEN,
         Parse::greedy,
         "pic.scr",
         16384,
         {},
         Depacker::fast,
         false},
        {{"--best", "--tap", "--small", "pic.scr"},
         "pic.scr",
         &SCREEN,
         Parse::best,
         "pic.scr",
         16384,
         {},
         Depacker::small,
         false},
        {{"--tap", "--org", "0x8000", "--run", "$8010", "game.bin"},
         "game.bin",
         &PROGRAM,
         Parse::greedy,
         "game.bin",
         0x8000,
         0x8010,
         Depacker::fast,
         false},
        {{"--tap", "--org=#6000", "--run=24576", "--small", "--best", "--asm", "game.bin"},
         "game.bin",
         &PROGRAM,
         Parse::best,
         "game.bin",
         0x6000,
         0x6000,
         Depacker::small,
         true},
        // The column-order stream, with the screen depacker, clear of the display.
        {{"--screen", "--tap", "pic.scr"},
         "pic.scr",
         &SCREEN,
         Parse::greedy,
         "pic.scr",
         16384,
         {},
         Depacker::screen,
         false},
        {{"--tap", "--best", "--screen", "--asm", "pic.scr"},
         "pic.scr",
         &SCREEN,
         Parse::best,
         "pic.scr",
         16384,
         {},
         Depacker::screen,
         true},
        // With --small, the smaller screen depacker.
        {{"--screen", "--tap", "--small", "pic.scr"},
         "pic.scr",
         &SCREEN,
         Parse::greedy,
         "pic.scr",
         16384,
         {},
         Depacker::screen_small,
         false},
        // From the printer buffer up, over BASIC: allowed with a start address.
        {{"--tap", "--org", "23296", "--run", "23296", "game.bin"},
         "game.bin",
         &PROGRAM,
         Parse::greedy,
         "game.bin",
         23296,
         23296,
         Depacker::fast,
         false},
        // The highest ORG at which the data still fits, and its last byte as RUN.
        {{"--tap", "--org", "60536", "--run", "65535", "game.bin"},
         "game.bin",
         &PROGRAM,
         Parse::greedy,
         "game.bin",
         60536,
         65535,
         Depacker::fast,
         false},
        // Data touching neither the display nor BASIC, without RUN: back to BASIC at once.
        {{"--tap", "--org", "40000", "game.bin"},
         "game.bin",
         &PROGRAM,
         Parse::greedy,
         "game.bin",
         40000,
         {},
         Depacker::fast,
         false},
        // LOAD shows ten characters of the file's own name, without its folders.
        {{"--tap", "sub/a long screen name.scr"},
         "sub/a long screen name.scr",
         &SCREEN,
         Parse::greedy,
         "a long scr",
         16384,
         {},
         Depacker::fast,
         false},
        {{"--asm", "game.bin"},
         "game.bin",
         &PROGRAM,
         Parse::greedy,
         "",
         0,
         {},
         Depacker::fast,
         true},
        {{"--asm", "--best", "pic.scr"},
         "pic.scr",
         &SCREEN,
         Parse::best,
         "",
         0,
         {},
         Depacker::fast,
         true},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        const fs::path folder = (dir.path() / c.input).parent_path();
        fs::create_directories(folder);
        testing::write_file(dir / c.input, as_string(*c.data));
        const auto r = run_zxsqz(c.args, dir.path());

        // A --screen tape carries the screen's column-order image.
        Bytes packed_data = *c.data;
        if (draws_screen(c.depacker))
            screen_to_columns(
                std::span<const std::uint8_t, SCREEN_SIZE>(c.data->data(), SCREEN_SIZE),
                std::span<std::uint8_t, SCREEN_SIZE>(packed_data.data(), SCREEN_SIZE));
        const Bytes stream = testing::pack_bytes(packed_data, c.parse);
        std::string out = report(c.input, *c.data, c.parse, draws_screen(c.depacker)) + "File " +
                          c.input + ".packed saved\n";
        std::vector<std::string> files{c.input, c.input + ".packed"};
        if (!c.tape_name.empty()) {
            const TapeRequest request{c.tape_name, c.org, c.run, c.depacker};
            const TapePlan plan = plan_tape(request, c.data->size(), stream);
            ASSERT_EQ(plan.error, "");
            const Bytes tape = build_tape(request, plan, stream);
            EXPECT_EQ(testing::read_file(dir / (c.input + ".tap")), as_string(tape));
            out += "File " + c.input + ".tap saved: " + std::to_string(tape.size()) + " bytes, " +
                   shown_load_time(r.out, c.input) + " to load at the standard speed\n";
            files.push_back(c.input + ".tap");
        }
        if (c.listing) {
            // The library's DEFB lines between the label and its end, after the symbols.
            const std::string label = fs::path(c.input).stem().string();
            std::string defb = listing_of(stream);
            defb.pop_back();
            const std::string listing = label + "_size:\tEQU\t" + std::to_string(stream.size()) +
                                        "\n" + label + "_unpacked:\tEQU\t" +
                                        std::to_string(c.data->size()) + "\n" + label +
                                        "_delta:\tEQU\t" + std::to_string(in_place_delta(stream)) +
                                        "\n\n" + label + ":" + defb + label + "_end:\n";
            EXPECT_EQ(testing::read_file(dir / (c.input + ".packed.asm")), listing);
            out += "File " + c.input + ".packed.asm saved\n";
            files.push_back(c.input + ".packed.asm");
        }
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testing::read_file(dir / (c.input + ".packed")), as_string(stream));
        std::set<std::string> names;
        for (const std::string& f : files) names.insert(fs::path(f).filename().string());
        EXPECT_EQ(names_in(folder), names);
    }
}

// The whole output word for word, on a screen of 6912 zero bytes, whose figures can be
// counted. Its stream is the header byte 00, one long fill of the other 6911 bytes (3
// bytes) and the end marker: 5 bytes, 0.07% of 6912. The tape is four blocks, each after
// its two length bytes: the BASIC loader's header (19 bytes) and program (38), the code's
// header (19) and the code (the flag, the start routine, the depacker, the 5-byte stream,
// the checksum). It loads in the pilot tones (4.99 s before each header, 2.00 s before
// each other block: 13.98 s), a second's pause after each block, and 0.49 ms for each 0
// bit and 0.98 ms for each 1 bit of the blocks (tap_test holds this sum to tzxlist's).
TEST(CliTape, TapeMessageWordForWord) {
    struct Case {
        std::vector<std::string> args;
        std::string tape;
    };
    const Case cases[] = {
        // The stream's one long fill keeps the output behind it: in-place delta 0.
        // The code block is 289 bytes, depack_fast's: 373 bytes on the tape, 2.07 s of
        // bits, 20.06 s in all: rounded down to 0:20.
        {{"--tap", "z.scr"}, "373 bytes, 0:20"},
        // The code block is 582 bytes, depack_screen's: 666 bytes on the tape, 3.72 s of
        // bits, 21.70 s in all: rounded up to 0:22.
        {{"--tap", "--screen", "z.scr"}, "666 bytes, 0:22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        testing::write_file(dir / "z.scr", std::string(6912, '\0'));
        const auto r = run_zxsqz(c.args, dir.path());
        EXPECT_EQ(r.out,
                  "Reading file z.scr ...\n\nPaking...\nSource lenght: 6912\nPacked lenght: 5\n"
                  "Ratio: 0.1%\nIn-place delta: 0\nFile compare: OK\n\nFile z.scr.packed "
                  "saved\nFile z.scr.tap "
                  "saved: " +
                      c.tape + " to load at the standard speed\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(fs::file_size(dir / "z.scr.tap"), std::stoul(c.tape));
    }
}

// ---- Refusals --------------------------------------------------------------------------

struct RefusalCase {
    std::vector<std::string> args;  // the input is "in"
    const Bytes* data;
    std::string err;           // standard error, whole, or its start when err_end is given
    bool after_reading;        // the data was read: "Reading file in ..." is on standard output
    std::string err_end = {};  // the end of standard error
};

// Every tape that cannot work, and every tape option that makes no sense, ends the run
// with status 2 and the reason, and leaves no file behind: no .packed, .tap or listing.
// Data up to 65535 whose forward stream has no room: the tape carries the backward stream
// in place below the data, and FILE.packed stays the forward stream asked for. With
// --back both are the backward stream.
TEST(CliTape, BackwardStreamOnTheTapeWhereTheForwardOneHasNoRoom) {
    const std::uint32_t org = 0x10000 - static_cast<std::uint32_t>(NOISE.size());
    Bytes back(packed_bound(NOISE.size()));
    back.resize(pack_stream(NOISE, back, {.direction = Direction::backward}));
    TapeRequest request{"in", org, org, Depacker::fast, Direction::backward};
    const TapePlan plan = plan_tape(request, NOISE.size(), back);
    ASSERT_EQ(plan.error, "");
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "--back" : "no --back");
        TempDir dir;
        testing::write_file(dir / "in", as_string(NOISE));
        std::vector<std::string> args{
            "--tap", "--org", std::to_string(org), "--run", std::to_string(org), "in"};
        if (asked) args.insert(args.begin(), "--back");
        const auto r = run_zxsqz(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testing::read_file(dir / "in.packed"),
                  as_string(asked ? back : testing::pack_bytes(NOISE)));
        EXPECT_EQ(testing::read_file(dir / "in.tap"), as_string(build_tape(request, plan, back)));
    }
}

// --name sets the name in both headers (each block: two length bytes, the flag, the
// type, then ten name bytes padded with spaces); a name the Spectrum cannot show is
// refused before anything is read.
TEST(CliTape, NameOfTheTape) {
    TempDir dir;
    testing::write_file(dir / "z.scr", std::string(6912, '\0'));
    const auto r = run_zxsqz({"--tap", "--name", "MY GAME", "z.scr"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tape = testing::read_file(dir / "z.scr.tap");
    EXPECT_EQ(tape.substr(4, 10), "MY GAME   ");
    const std::size_t second = 2 + 19 + 2 + static_cast<unsigned char>(tape[21]) +
                               256 * static_cast<unsigned char>(tape[22]);
    EXPECT_EQ(tape.substr(second + 4, 10), "MY GAME   ");

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--tap", "--name", "ELEVEN CHAR", "z.scr"},
          std::vector<std::string>{"--tap", "--name", "caf\xC3\xA9", "z.scr"},
          std::vector<std::string>{"--name", "X", "z.scr"}}) {
        TempDir d;
        testing::write_file(d / "z.scr", std::string(6912, '\0'));
        const auto refused = run_zxsqz(bad, d.path());
        EXPECT_EQ(refused.status, 2) << bad[2];
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(names_in(d.path()), std::set<std::string>{"z.scr"});
    }
}

TEST(CliTape, RefusedBeforeAnythingIsWritten) {
    const std::string hint = "Try 'zxsqz --help' for more information.\n";
    const std::string tape = "zxsqz: cannot make in.tap: ";
    const std::string basic =
        "without RUN the data must leave the system variables and BASIC alone (23552 to "
        "24063), so that the loader can return to BASIC\n";
    const std::string noise_greedy = std::to_string(testing::pack_bytes(BIG_NOISE).size());
    const std::string noise_best =
        std::to_string(testing::pack_bytes(BIG_NOISE, Parse::best).size());
    const RefusalCase cases[] = {
        // Options that go together, checked before the file is read.
        {{"--org", "32768", "in"},
         &PROGRAM,
         "zxsqz: --org, --run and --small go with --tap\n" + hint,
         false},
        {{"--small", "--asm", "in"},
         &PROGRAM,
         "zxsqz: --org, --run and --small go with --tap\n" + hint,
         false},
        {{"--tap", "--run", "32768", "in"}, &PROGRAM, "zxsqz: --run needs --org\n" + hint, false},
        // A --screen tape has one place for the screen.
        {{"--tap", "--org", "16384", "--screen", "in"},
         &SCREEN,
         "zxsqz: --org and --run do not go with --screen: the screen goes to 16384\n" + hint,
         false},
        {{"--screen", "--tap", "--run", "16384", "in"},
         &SCREEN,
         "zxsqz: --org and --run do not go with --screen: the screen goes to 16384\n" + hint,
         false},
        {{"--tap", "--org", "65536", "in"},
         &PROGRAM,
         "zxsqz: option '--org': '65536' is not an address from 0 to 65535\n" + hint,
         false},
        {{"--tap", "--org=", "in"},
         &PROGRAM,
         "zxsqz: option '--org': '' is not an address from 0 to 65535\n" + hint,
         false},
        {{"--tap", "--org", "32768", "--run", "0x8g00", "in"},
         &PROGRAM,
         "zxsqz: option '--run': '0x8g00' is not an address from 0 to 65535\n" + hint,
         false},
        {{"--tap", "--org"}, &PROGRAM, "zxsqz: option '--org' needs a value\n" + hint, false},
        {{"--tap=1", "in"}, &PROGRAM, "zxsqz: option '--tap' takes no value\n" + hint, false},
        // Tapes that cannot work with this data.
        {{"--tap", "in"},
         &PROGRAM,
         tape + "--tap needs --org for data that is not a 6912-byte screen\n",
         true},
        {{"--tap", "--org", "16383", "--run", "16383", "in"},
         &PROGRAM,
         tape + "ORG 16383 is outside RAM (16384 to 65535)\n",
         true},
        {{"--tap", "--org", "60537", "--run", "60537", "in"},
         &PROGRAM,
         tape + "the data (5000 bytes from ORG 60537) runs past the end of memory at 65535\n",
         true},
        {{"--tap", "--org", "58625", "in"},
         &SCREEN,
         tape + "the data (6912 bytes from ORG 58625) runs past the end of memory at 65535\n",
         true},
        {{"--tap", "--org", "32768", "--run", "32767", "in"},
         &PROGRAM,
         tape + "RUN 32767 is outside the data (32768 to 37767)\n",
         true},
        {{"--best", "--tap", "--org", "32768", "--run", "37768", "in"},
         &PROGRAM,
         tape + "RUN 37768 is outside the data (32768 to 37767)\n",
         true},
        // Data over the loader, which must still return to BASIC without RUN.
        {{"--tap", "--org", "23296", "in"}, &PROGRAM, tape + basic, true},
        {{"--tap", "--org", "24063", "--asm", "in"}, &PROGRAM, tape + basic, true},
        // No room above RAMTOP for the stream and a depacker beside the data; the code's
        // size, after the stream's, is the start routine's and the depacker's.
        {{"--tap", "--org", "24536", "--run", "24536", "in"},
         &BIG_NOISE,
         tape + "no room for the packed stream and the depacker (" + noise_greedy + " + ",
         true,
         " bytes) above RAMTOP 24063 beside the data (24536 to 65535)\n"},
        {{"--tap", "--small", "--best", "--org", "24536", "--run", "24536", "in"},
         &BIG_NOISE,
         tape + "no room for the packed stream and the depacker (" + noise_best + " + ",
         true,
         " bytes) above RAMTOP 24063 beside the data (24536 to 65535)\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        testing::write_file(dir / "in", as_string(*c.data));
        const auto r = run_zxsqz(c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        if (c.err_end.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_TRUE(r.err.starts_with(c.err) && r.err.ends_with(c.err_end)) << r.err;
        }
        EXPECT_EQ(r.out, c.after_reading ? "Reading file in ...\n\n" : "");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"in"});
    }
}

// A listing or a tape that cannot be saved fails the run, and all of the FILE's outputs
// with it: no partial listing, and no stream saved without the files that go with it.
TEST(CliTape, OutputsThatCannotBeSavedLeaveNone) {
    {
        SCOPED_TRACE("the listing meets the file-size limit");
        TempDir dir;
        const Bytes data = testing::random_bytes(3000, 21);  // a listing of about 13 KB
        testing::write_file(dir / "in", as_string(data));
        testing::ProcessOptions options;
        options.cwd = dir.path();
        options.file_size_limit = 8 * 1024;
        const auto r = run_zxsqz({"--asm", "in"}, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.ends_with("File compare: OK\n\n")) << r.out;
        EXPECT_EQ(r.err, "zxsqz: in.packed.asm: not saved: File too large\n");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"in"}));
    }
    {
        SCOPED_TRACE("a directory at the tape's name");
        TempDir dir;
        testing::write_file(dir / "in", as_string(SCREEN));
        testing::write_file(dir / "in.packed", "old");
        fs::create_directory(dir / "in.tap");
        const auto r = run_zxsqz({"--tap", "--asm", "in"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zxsqz: in.tap: not saved: Is a directory\n");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"in", "in.packed", "in.tap"}));
        EXPECT_EQ(testing::read_file(dir / "in.packed"), "old");
        EXPECT_TRUE(fs::is_empty(dir / "in.tap"));
    }
}

}  // namespace
}  // namespace zxsqz
