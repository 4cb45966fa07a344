// The tape and listing options of the zxsqz tool, run as a process: the tapes it writes
// are the library's tapes byte for byte, its listings the library's listings, and every
// tape that cannot work is refused before any file is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/tap.hpp"
#include "zxsqz/tape.hpp"
#include "zxsqz/target.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::Bytes;
using testing::TempDir;

testing::ProcessResult zxsqz_run(const std::vector<std::string>& args,
                                 const testing::ProcessOptions& options) {
    return testing::run_process(ZXSQZ_CLI_PATH, args, options);
}

testing::ProcessResult zxsqz_run(const std::vector<std::string>& args, const fs::path& cwd) {
    return testing::run_process(ZXSQZ_CLI_PATH, args, cwd);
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

// Data of the kinds the options are for.
const Bytes SCREEN = testing::screen_bytes(6912, 21);
const Bytes PROGRAM = testing::text_bytes(5000, 22);   // packs to well under half
const Bytes NOISE = testing::random_bytes(30000, 23);  // packs to a little more than itself

// The standard report of a run that packed data to stream, up to "File compare: OK".
std::string report(const std::string& input, const Bytes& data, const Bytes& stream) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Reading file %s ...\n\nPaking...\nSource lenght: %zu\nPacked lenght: %zu\n"
                  "Ratio: %.1f%%\nIn-place delta: %zu\nFile compare: OK\n\n",
                  input.c_str(), data.size(), stream.size(),
                  static_cast<double>(stream.size() * 100) / static_cast<double>(data.size()),
                  in_place_delta(stream));
    return text;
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
        const auto r = zxsqz_run(c.args, dir.path());

        // A --screen tape carries the screen's column-order image.
        Bytes packed_data = *c.data;
        if (draws_screen(c.depacker))
            screen_to_columns(
                std::span<const std::uint8_t, SCREEN_SIZE>(c.data->data(), SCREEN_SIZE),
                std::span<std::uint8_t, SCREEN_SIZE>(packed_data.data(), SCREEN_SIZE));
        const Bytes stream = testing::pack_bytes(packed_data, c.parse);
        std::string out = report(c.input, *c.data, stream) + "File " + c.input + ".packed saved\n";
        std::vector<std::string> files{c.input, c.input + ".packed"};
        if (!c.tape_name.empty()) {
            const TapeRequest request{c.tape_name, c.org, c.run, c.depacker};
            const TapePlan plan = plan_tape(request, c.data->size(), stream);
            ASSERT_EQ(plan.error, "");
            const Bytes tape = build_tape(request, plan, stream);
            EXPECT_EQ(testing::read_file(dir / (c.input + ".tap")), as_string(tape));
            const auto seconds = static_cast<int>(tap_load_seconds(tape) + 0.5);
            char line[200];
            std::snprintf(line, sizeof line,
                          "File %s.tap saved: %zu bytes, %d:%02d to load at the standard speed\n",
                          c.input.c_str(), tape.size(), seconds / 60, seconds % 60);
            out += line;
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
        for (std::string& f : files) f = fs::path(f).filename().string();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files_in(folder), files);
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
TEST(CliTape, RefusedBeforeAnythingIsWritten) {
    const std::string hint = "Try 'zxsqz --help' for more information.\n";
    const std::string tape = "zxsqz: cannot make in.tap: ";
    const std::string basic =
        "without RUN the data must leave the system variables and BASIC alone (23552 to "
        "24063), so that the loader can return to BASIC\n";
    const std::string noise_greedy = std::to_string(testing::pack_bytes(NOISE).size());
    const std::string noise_best = std::to_string(testing::pack_bytes(NOISE, Parse::best).size());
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
        {{"--tap", "--org", "35536", "--run", "35536", "in"},
         &NOISE,
         tape + "no room for the packed stream and the depacker (" + noise_greedy + " + ",
         true,
         " bytes) above RAMTOP 24063 beside the data (35536 to 65535); the small depacker "
         "may fit\n"},
        {{"--tap", "--small", "--best", "--org", "35536", "--run", "35536", "in"},
         &NOISE,
         tape + "no room for the packed stream and the depacker (" + noise_best + " + ",
         true,
         " bytes) above RAMTOP 24063 beside the data (35536 to 65535)\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        TempDir dir;
        testing::write_file(dir / "in", as_string(*c.data));
        const auto r = zxsqz_run(c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        if (c.err_end.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_TRUE(r.err.starts_with(c.err) && r.err.ends_with(c.err_end)) << r.err;
        }
        EXPECT_EQ(r.out, c.after_reading ? "Reading file in ...\n\n" : "");
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in"});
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
        const auto r = zxsqz_run({"--asm", "in"}, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.ends_with("File compare: OK\n\n")) << r.out;
        EXPECT_EQ(r.err, "zxsqz: in.packed.asm: not saved: File too large\n");
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"in"}));
    }
    {
        SCOPED_TRACE("a directory at the tape's name");
        TempDir dir;
        testing::write_file(dir / "in", as_string(SCREEN));
        testing::write_file(dir / "in.packed", "old");
        fs::create_directory(dir / "in.tap");
        const auto r = zxsqz_run({"--tap", "--asm", "in"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zxsqz: in.tap: not saved: Is a directory\n");
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"in", "in.packed", "in.tap"}));
        EXPECT_EQ(testing::read_file(dir / "in.packed"), "old");
        EXPECT_TRUE(fs::is_empty(dir / "in.tap"));
    }
}

}  // namespace
}  // namespace zxsqz
