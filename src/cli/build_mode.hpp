// build_mode.hpp - zxsqz run with options: every FILE packed, failures as statuses.
//
// Each FILE is read, packed, checked and saved on its own: a FILE that fails is named on
// standard error with the reason, nothing is written for it, and the other FILEs are
// still packed. Standard output carries the report alone (standard error with -o -, and
// nothing with -q). All of a FILE's outputs (stream, tape, listing, symbols) are saved
// all or none.
#pragma once

#include "cli/pack_options.hpp"

namespace zxsqz::cli {

// Runs a build command line (CommandLine::build, Command::pack). Returns the exit status:
// 0 every FILE packed and saved; 1 a FILE (or the dictionary) could not be read, was empty
// or too long, failed its self-check, or its outputs could not be saved; 2 a tape that
// cannot be made or a --screen FILE that is no screen. The highest of the FILEs' counts.
int run_build(const CommandLine& line);

}  // namespace zxsqz::cli
