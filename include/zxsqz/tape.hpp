// tape.hpp - self-unpacking tapes for a 48K ZX Spectrum.
//
// The tape holds a BASIC loader that starts by itself and one code block: the packed
// stream, followed by a short start routine and a Z80 depacker. The loader sets RAMTOP
// low (CLEAR), loads the block above it and calls the start routine, which unpacks the
// data to its address and then either jumps into it (a program) or, for data with no
// start address, waits for a key while a picture is on the display and returns to BASIC.
//
// Where the block goes. Memory above RAMTOP (LOADER_RAMTOP + 1 up to 65535) is free for
// it. The stream is put where the depacker can read it safely: clear of the data, or
// overlapping it as an in-place stream that ends at least its in_place_delta past the
// data's end, so data may fill memory up to the top. The start routine and the depacker
// follow the stream and never lie in the data, so nothing overwrites them while they run.
//
// What the data may cover. With a start address the data may cover everything from
// 16384 up, system variables and BASIC included: the start routine then disables
// interrupts and moves the stack beside itself, and the program cannot return to BASIC.
// Otherwise the routine keeps BASIC's stack and interrupts, so the program is entered as
// if called by USR. Without a start address the data must leave the system variables and
// BASIC alone (the display, the printer buffer and memory above RAMTOP are free).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zxsqz/format.hpp"

namespace zxsqz {

// fast and small unpack any stream to ORG; screen and screen_small (fewer bytes, slower)
// unpack a screen's column-order stream (zxsqz --screen) straight onto the display, and so
// take only 6912 bytes at 16384.
enum class Depacker { fast, small, screen, screen_small };

// Whether the depacker draws a column-order screen onto the display.
constexpr bool draws_screen(Depacker which) {
    return which == Depacker::screen || which == Depacker::screen_small;
}

// The depacker's machine code as it runs at address `at`.
// Precondition: at + depacker_size(which) <= 65536.
std::vector<std::uint8_t> depacker_code(Depacker which, std::uint16_t at,
                                        Direction direction = Direction::forward);
std::size_t depacker_size(Depacker which, Direction direction = Direction::forward);

// The loader's CLEAR address: as low as BASIC allows with room for its stack, so the most
// memory is left above it.
inline constexpr std::uint16_t LOADER_RAMTOP = 24063;
inline constexpr std::uint32_t RAM_START = 16384;
inline constexpr std::uint32_t DISPLAY_END = 23296;   // display file and attributes
inline constexpr std::uint32_t SYSTEM_START = 23552;  // system variables, then BASIC
inline constexpr std::uint32_t PRIVATE_STACK = 16;    // bytes, when BASIC's is given up

// The longest name a tape's header holds; build_tape cuts longer ones.
inline constexpr std::size_t TAP_NAME_LENGTH = 10;

struct TapeRequest {
    std::string name;                  // shown by LOAD; cut to TAP_NAME_LENGTH characters
    std::uint32_t org = 0;             // where the data is unpacked
    std::optional<std::uint32_t> run;  // where to jump once it is; none: back to BASIC
    Depacker depacker = Depacker::fast;
    // The stream's direction. A backward stream (fast and small only) is unpacked by the
    // depacker's backward twin, downwards, in place from below the data: for data that
    // ends at 65535, where a forward stream has no room past its end.
    Direction direction = Direction::forward;
};

// Where everything goes; made by plan_tape, read by build_tape and by tests.
struct TapePlan {
    std::string error;            // why the tape cannot be made; empty when it can
    std::uint32_t block_at = 0;   // the code block: the stream, then the code (forward), or
                                  // the code, then the stream (backward)
    std::uint32_t stream_at = 0;  // the stream's first byte
    std::uint32_t data_length = 0;
    std::uint32_t code_at = 0;  // the start routine, called by the loader's USR
    std::uint32_t depacker_at = 0;
    std::uint32_t block_size = 0;
    bool in_place = false;       // the stream overlaps the data
    bool leaves_basic = false;   // interrupts off and a private stack: no return to BASIC
    bool waits_for_key = false;  // no start address and the data touches the display
    std::uint32_t wait_at = 0;   // the key-waiting loop, when there is one
};

// Checks the request against the data's length and its packed stream, and places the
// block. A request that cannot work gets a message in `error`: data outside RAM, a start
// address outside the data, data over BASIC without a start address, a screen depacker
// for anything but a screen at 16384 without a start address, or no room for the stream
// and the code beside the data. The screen depacker's stream is always put clear of the
// display: a column-order stream has no useful in-place delta. A backward stream goes in
// place below the data, its code below it, all above RAMTOP; it is refused for data that
// leaves no room for that, or that covers the display or BASIC.
TapePlan plan_tape(const TapeRequest& request, std::size_t data_length,
                   std::span<const std::uint8_t> packed);

// The whole .tap image for a plan without an error.
std::vector<std::uint8_t> build_tape(const TapeRequest& request, const TapePlan& plan,
                                     std::span<const std::uint8_t> packed);

// Seconds the ROM's loader takes to read the whole .tap image `tape` at the standard
// speed: for each block the pilot tone (8063 pulses before a header, 3223 before data,
// 2168 T-states each), the two sync pulses (667 and 735 T-states), two pulses per bit (855
// T-states each for a 0, 1710 for a 1) on a 3.5 MHz clock, and the one-second pause that
// follows every block of a .tap file.
double tap_load_seconds(std::span<const std::uint8_t> tape);

}  // namespace zxsqz
