// pack_options.hpp - the command line of zxsqz.
//
//   zxsqz FILE [IGNORED]...           the tool as it always was
//   zxsqz OPTION... [FILE]...         a build tool: every FILE packed
//
// A first argument that does not start with '-' is the one FILE, and the run is the
// original tool's, message for message and status for status; what follows FILE is
// ignored (the tool says so on standard error). A first argument that starts with '-'
// makes a build run: options may stand anywhere before "--", every other argument is a
// FILE, and failures are statuses with reasons (build_mode.hpp). Each option is one line
// of the table in pack_options.cpp, which gives the parser and the help text alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/tap_options.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz::cli {

// What the options ask of the packing run.
struct PackOptions {
    Parse parse = Parse::greedy;
    std::uint32_t byte_weight = FAST_UNPACK_BYTE;  // --fast-unpack=N
    TapeOptions tape;                              // --tap, --org, --run, --small, --asm
    bool screen = false;                           // pack a 6912-byte screen's column-order image
    Direction direction = Direction::forward;      // --back: a backward stream
    std::optional<std::string> output;             // -o OUT; "-" for standard output
    bool quiet = false;                            // -q: nothing on standard output on success
    bool stats = false;                            // --stats: tokens and T-states after the report
    bool inc = false;                              // --inc: the symbols alone, to OUT.inc
    std::optional<std::string> label;              // --label NAME, for --asm and --inc
    std::optional<std::string> prefix;             // --prefix DICT: the dictionary's file
};

enum class Command {
    pack,         // pack input (or report that no file name was given)
    help,         // print help_text() on standard output
    version,      // print the version on standard output
    usage_error,  // print error and a hint to --help on standard error
};

// The name standing for standard input as FILE, and for standard output as OUT.
inline constexpr const char* STANDARD_STREAM = "-";

struct CommandLine {
    Command command = Command::pack;
    bool build = false;  // the first argument starts with '-': a build run
    PackOptions options;
    // Without options: the first argument, and the arguments after it, which are ignored.
    std::optional<std::string> input;
    std::vector<std::string> ignored;
    // With options: every FILE, in order.
    std::vector<std::string> inputs;
    std::string error;  // what is wrong, for Command::usage_error
};

// Reads the arguments with getopt_long; may be called more than once. Whether standard
// input and output are terminals counts: "-" as FILE or OUT is refused on one.
CommandLine parse_command_line(int argc, char** argv);

// The text of --help.
std::string help_text();

}  // namespace zxsqz::cli
