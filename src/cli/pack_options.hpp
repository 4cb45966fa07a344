// pack_options.hpp - the command line of zxsqz: options, then the file name.
//
//   zxsqz [OPTION]... FILE
//
// Options come before the file name; "--" ends them; everything after the file name is
// left alone, as it always was. Each option is one line of the table in pack_options.cpp,
// which gives the parser and the help text alike.
#pragma once

#include <optional>
#include <string>

#include "cli/tap_options.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz::cli {

// What the options ask of the packing run.
struct PackOptions {
    Parse parse = Parse::greedy;
    TapeOptions tape;                          // --tap, --org, --run, --small, --asm
    bool screen = false;                       // pack a 6912-byte screen's column-order image
    Direction direction = Direction::forward;  // --back: a backward stream
};

enum class Command {
    pack,         // pack input (or report that no file name was given)
    help,         // print help_text() on standard output
    version,      // print the version on standard output
    usage_error,  // print error and a hint to --help on standard error
};

struct CommandLine {
    Command command = Command::pack;
    PackOptions options;
    std::optional<std::string> input;  // the first argument after the options
    std::string error;                 // what is wrong, for Command::usage_error
};

// Reads the arguments with getopt_long; may be called more than once.
CommandLine parse_command_line(int argc, char** argv);

// The text of --help.
std::string help_text();

}  // namespace zxsqz::cli
