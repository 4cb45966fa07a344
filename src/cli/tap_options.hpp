// tap_options.hpp - the tape options of zxsqz: --tap, --org, --run, --small, --name, --asm,
// --loading-screen, --block and --bank. Kept apart from the option parser, which only hands the
// values over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zxsqz/tape.hpp"

namespace zxsqz::cli {

// --block ADDR=FILE and --bank N=FILE: a file for a game's tape and where it goes.
struct ExtraBlock {
    std::uint32_t at = 0;  // the address, or the bank's number
    std::string path;
};

struct TapeOptions {
    bool tap = false;                  // write FILE.tap
    bool listing = false;              // write FILE.packed.asm
    std::optional<std::uint32_t> org;  // where the tape unpacks the data
    std::optional<std::uint32_t> run;  // where it jumps afterwards
    bool small = false;                // the small depacker instead of the fast one
    bool screen = false;               // the data is a screen's column-order image (--screen)
    std::optional<std::string> name;   // --name: the name LOAD shows
    // A game's tape (zxsqz/game_tape.hpp): a loading screen, more blocks, 128K banks.
    std::optional<std::string> loading_screen;
    std::vector<ExtraBlock> blocks;
    std::vector<ExtraBlock> banks;

    bool game() const { return loading_screen || !blocks.empty() || !banks.empty(); }
};

// The name LOAD shows for a file: its own name without its folders, each character
// outside printable ASCII (a byte, or a whole UTF-8 sequence) made '?', cut to
// TAP_NAME_LENGTH. Bytes above 127 would show as BASIC keywords, control codes would move
// the cursor.
std::string tape_name_for(const std::string& path);

// What is wrong with a --name value (1 to TAP_NAME_LENGTH printable ASCII characters);
// empty when nothing is.
std::string check_tape_name(const std::string& name);

// An address as given on the command line: decimal, or hexadecimal after "0x", "$" or
// "#", from 0 to 65535. None for anything else.
std::optional<std::uint32_t> parse_address(const std::string& text);

// Reads the value of --block (ADDR=FILE, ADDR as parse_address takes it) or --bank
// (N=FILE, N from 0 to 7, the banks a game may fill only); returns what is wrong with it,
// or an empty string.
std::string parse_block_value(const std::string& value, ExtraBlock& block);
std::string parse_bank_value(const std::string& value, ExtraBlock& bank);

// What is wrong with the options before the data is read: --org, --run, --small or
// --name without --tap, --org or --run with --screen, --run without --org, a game's tape
// options without --tap or without --org and --run. Empty when nothing is.
std::string check_tape_options(const TapeOptions& options);

// The tape's plan for this data and stream: --org defaults to 16384 for a 6912-byte
// screen and is required otherwise. With --screen the tape carries the screen depacker.
// The plan's error says what does not fit.
TapePlan plan_tape_for(const TapeOptions& options, const std::string& input,
                       std::size_t data_length, std::span<const std::uint8_t> packed,
                       Direction direction = Direction::forward);

// The .tap image for a plan without an error; input names the tape as LOAD shows it.
std::vector<std::uint8_t> tape_image(const TapeOptions& options, const TapePlan& plan,
                                     const std::string& input, std::span<const std::uint8_t> packed,
                                     Direction direction = Direction::forward);

// "File OUTPUT saved: N bytes, M:SS to load at the standard speed", with its line end.
std::string tape_saved_line(const std::string& output, std::span<const std::uint8_t> tape);

}  // namespace zxsqz::cli
