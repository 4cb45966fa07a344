// game_tape.hpp - a game's whole tape: a loading screen, data blocks at their addresses and
// 128K banks, each packed, loaded and unpacked by one loader, which then runs the game.
//
// The tape holds, in order:
//   1. a BASIC program that starts by itself: CLEAR 24063: LOAD ""CODE: RANDOMIZE USR loader;
//   2. the loader's code block, with its header: a short routine per block, the depackers
//      it needs, and the 128K paging routine when there are banks;
//   3. one headerless data block per stream: the loading screen's (column order, drawn
//      straight onto the display by the screen depacker), then the banks', then the other
//      blocks' in the order of their addresses.
// The loader reads each data block with the ROM's own LD-BYTES, which prints nothing, so a
// loading screen stays on the display, untouched, until the game starts. A block that does
// not load gives BASIC's "R Tape loading error", as LOAD would, with bank 0 paged back.
//
// 128K banks. Bank N (1, 3, 4, 6 or 7) is paged in at 49152 through port 0x7FFD, its stream
// loaded and unpacked, and bank 0 paged back once the banks are done; the system variable
// BANK_M (23388) is kept equal to what was last sent to the port, as the 128K ROM expects.
// Before anything else loads, the loader checks that paging works: on a 48K machine (or a
// 128K one whose paging is locked) it prints "128K needed" at the top of the screen and
// returns to BASIC, so the game never starts.
//
// Where things go. The loader runs from BASIC's USR with BASIC's stack and interrupts, so
// the system variables, BASIC and its stack (23296 to 24063, the printer buffer included:
// the 128K ROM keeps its own variables there) must stay as they are: no block may cover
// them. With a loading screen, no block may cover the display either (16384 to 23295).
// The loader sits above RAMTOP clear of every block (below 49152 when there are banks, as
// the top 16 KiB changes with the bank paged in). Each stream is loaded in place, ending
// its in-place delta past its data, where that region is free; a stream that would then
// start below its data, on something in the way, starts at its data's first byte instead
// (ending further past it). Otherwise it goes wherever it is clear of the loader and of
// the blocks already unpacked. Blocks are unpacked from the lowest address up, so a stream
// in place may lie over a block still to come; when that leaves no room for the stream of
// a block near the top, which cannot go in place past 65535, that block goes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zxsqz {

inline constexpr std::uint32_t BANK_AT = 49152;      // where a 128K bank is paged in
inline constexpr std::uint32_t BANK_SIZE = 16384;    // bytes in a bank
inline constexpr std::uint16_t BANK_M = 23388;       // the 128K ROM's copy of port 0x7FFD
inline constexpr std::uint32_t LOADER_FREE = 24064;  // the first byte above RAMTOP

// Whether bank is one a game may fill: banks 5 and 2 are the memory at 16384 and 32768,
// and bank 0 the one at 49152 when nothing else is paged in.
constexpr bool is_free_bank(unsigned bank) {
    return bank == 1 || bank == 3 || bank == 4 || bank == 6 || bank == 7;
}

// One block of data: where it is unpacked, and its packed (forward) stream.
struct GameBlock {
    std::string label;             // how messages name it, e.g. "level.bin"
    std::uint32_t at = 0;          // the first byte of the data; BANK_AT for a bank
    std::optional<unsigned> bank;  // for a 128K bank's block
    std::size_t data_length = 0;
    std::vector<std::uint8_t> stream;
};

struct GameTapeRequest {
    std::string name;       // shown by LOAD for the loader's two headers
    std::uint32_t run = 0;  // where the loader jumps once everything is in
    bool small = false;     // the small depackers: a shorter loader, slower unpacking
    // The loading screen's column-order stream (zxsqz --screen), when there is one.
    std::optional<std::vector<std::uint8_t>> screen;
    std::vector<GameBlock> blocks;  // the main data first, then the others, any order
};

// Where a block's stream loads, and from where the depacker reads it.
struct GameStreamPlan {
    std::uint32_t load_at = 0;  // the first byte: common memory, or in the block's bank
    bool in_bank = false;       // loads into the block's bank (paged in at 49152)
    bool in_place = false;      // overlaps the block's own data
};

// One headerless data block of the tape, in tape order.
struct GameLoad {
    std::optional<std::size_t> block;  // index into the request's blocks; none: the screen
    std::uint32_t load_at = 0;
    std::size_t length = 0;
    std::uint32_t call_at = 0;  // the loader's CALL of LD-BYTES for this block
};

struct GameTapePlan {
    std::string error;  // why the tape cannot be made; empty when it can
    std::uint32_t loader_at = 0;
    std::uint32_t loader_size = 0;
    std::uint32_t needs_128k_at = 0;      // where the loader goes on a 48K machine (with banks)
    std::vector<GameStreamPlan> streams;  // one per request block, in the request's order
    std::vector<GameLoad> loads;          // the data blocks after the loader, in tape order
};

// Checks the request and places the loader and every stream. A request that cannot work
// gets a message in `error`: a bank other than 1, 3, 4, 6 or 7, or given twice; a bank's
// data over 16384 bytes; a block outside 16384 to 65535, over the system variables and
// BASIC, over the display under a loading screen, or over another block; RUN outside the
// blocks that stay paged in; no room for the loader or a stream.
GameTapePlan plan_game_tape(const GameTapeRequest& request);

// The whole .tap image for a plan without an error.
std::vector<std::uint8_t> build_game_tape(const GameTapeRequest& request, const GameTapePlan& plan);

}  // namespace zxsqz
