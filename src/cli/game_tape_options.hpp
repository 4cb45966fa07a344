// game_tape_options.hpp - the game's tape of zxsqz: --loading-screen, --block and --bank
// read, packed and planned beside FILE.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli/files.hpp"
#include "cli/pack_options.hpp"
#include "zxsqz/game_tape.hpp"

namespace zxsqz::cli {

// A game's tape, or why there is none: `who` names the file or the tape the message is
// about, for "zxsqz: WHO: WHY" on standard error.
struct GameTape {
    int status = 0;  // 0, or the exit status: 1 a file that failed, 2 a tape that cannot be
    std::string who, why;
    GameTapeRequest request;
    GameTapePlan plan;
    std::vector<std::uint8_t> tape;
    // The files read for the tape besides FILE (the loading screen, --block and --bank),
    // which no output may replace: they would be lost.
    std::vector<std::pair<std::string, FileId>> read;
};

// Reads the loading screen and the other blocks' files, packs each with the options'
// parse, and plans and builds the tape with FILE's data (data_length bytes, packed to
// stream) at --org, named after `named` unless --name is given. Nothing is written.
GameTape make_game_tape(const PackOptions& options, const std::string& named,
                        std::size_t data_length, std::span<const std::uint8_t> stream);

// The tape's blocks, one line each: what it holds, where it loads, its bytes and its
// loading time; for --stats.
std::string game_tape_table(const GameTape& game);

}  // namespace zxsqz::cli
