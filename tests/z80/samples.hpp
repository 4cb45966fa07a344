// samples.hpp - what the emulator runs are made of: the depackers, the data, the layouts.
//
// Shared by the emulator tests and z80-bench. Data is packed with the library's packer and
// given its in-place delta; the corpus is read once per process and packed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "z80/machine.hpp"
#include "zxsqz/format.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz::z80 {

struct Variant {
    std::string name;  // depack_<name>.asm: "small", "fast", their backward twins
                       // "small_back" and "fast_back", "screen" or "screen_small"
    Direction direction = Direction::forward;  // of the streams it reads
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> code_z80asm;  // the same source assembled by z80asm
};

// Names a variant in the messages of parametrised tests, instead of a dump of its bytes.
void PrintTo(const Variant& v, std::ostream* os);

// The four assembled general depackers, read from the build directory: small, fast, then
// their backward twins small_back and fast_back. A backward variant takes HL and DE at the
// last bytes of the stream and of the destination (make_call sees to it).
const std::vector<Variant>& variants();

// The variant of that name among variants(); throws when there is none.
const Variant& variant(const std::string& name);

// The forward routine a backward variant mirrors, instruction for instruction: small for
// small_back, fast for fast_back.
const Variant& twin_of(const Variant& back);

// Both assembled screen depackers, speed first ("screen") then size first
// ("screen_small"): each takes a column-order stream and writes the display itself.
const std::vector<Variant>& screen_variants();

// The output and the stream share the 64 KiB address space with the depacker, so data is
// cut to its first MAX_SAMPLE bytes. The room left over takes the in-place delta.
inline constexpr std::size_t MAX_SAMPLE = DATA_BYTES - 512;

struct Sample {
    std::string name;
    Direction direction = Direction::forward;
    std::vector<std::uint8_t> data;
    // The dictionary the stream was packed with (PackOptions::prefix): in memory right
    // before the output's first byte (forward) or right after its last (backward).
    std::vector<std::uint8_t> dictionary;
    std::vector<std::uint8_t> packed;
    std::size_t delta = 0;       // in_place_delta(packed, direction)
    std::size_t full_size = 0;   // before the cut
    std::size_t full_delta = 0;  // in_place_delta of the whole data's stream, cut or not
};

// Packs data (cut to MAX_SAMPLE bytes) with the given parse and direction, against the
// dictionary if any, and computes its delta.
Sample make_sample(std::string name, std::vector<std::uint8_t> data, Parse parse = Parse::greedy,
                   Direction direction = Direction::forward,
                   std::vector<std::uint8_t> dictionary = {});

// The sample a backward one mirrors: the data, the dictionary and the stream reversed,
// read forwards. The reversed backward stream is, by its definition, the forward stream of
// the reversed data, at the same delta.
Sample mirrored(const Sample& back);

// Every file of the corpus directory, sorted by name, packed with the given parse and
// direction on first use.
const std::vector<Sample>& corpus(Parse parse = Parse::greedy,
                                  Direction direction = Direction::forward);

// "greedy" or "best".
const char* describe(Parse parse);

// "forward" or "backward".
const char* describe(Direction direction);

// Where the output and the stream lie. The first three are the same for both directions;
// only the registers a routine is called with differ. A sample's dictionary lies next to
// the output, which moves over by its size where the layout has no room for it.
enum class Layout {
    stream_after,  // output from DATA_AT up, the stream STREAM_GAP bytes after its end
    stream_above,  // output from DATA_AT up, the stream at the top of memory
    stream_below,  // the stream at DATA_AT, the output at the top of memory
    // Forward: the output from IN_PLACE_DEST up, the stream ending `delta` bytes past the
    // output's end. Backward, its mirror: the output ending IN_PLACE_MARGIN bytes below the
    // top of memory, the stream starting `delta` bytes before the output's first byte.
    in_place,
    // The output ending at 65535, the stream over it as in_place. Backward, the stream
    // starts `delta` bytes below the output; forward, it fits only at delta 0.
    in_place_at_top,
};

inline constexpr std::size_t STREAM_GAP = 16;

// Room either side of the in-place runs, so that a stream longer than its data, which
// begins before the output (forward) or ends past it (backward), still fits.
inline constexpr std::size_t IN_PLACE_MARGIN = 16;
inline constexpr std::size_t IN_PLACE_DEST = DATA_AT + IN_PLACE_MARGIN;

const char* describe(Layout layout);

// Whether both fit the RAM in this layout.
bool fits(const Sample& s, Layout layout, std::size_t delta);

// The least room for an in-place stream that must not reach past the output's far end
// (past 65535 for a backward stream whose data ends there; into the dictionary): the
// delta, or more where the stream is longer than its data.
std::size_t enclosed_delta(const Sample& s);

// The call of a variant on a sample of its direction in a layout; in place, the stream
// lies `delta` bytes past the end (forward) or before the start (backward) of the output.
Call make_call(const Variant& v, const Sample& s, Layout layout, std::size_t delta,
               bool interrupts = false);

// Where HL and DE point after a right run of the call: past the end marker and the output
// (forward), or below them (backward).
std::uint16_t hl_after(const Call& call, Direction direction);
std::uint16_t de_after(const Call& call, std::size_t out_size, Direction direction);

// ---- Screens ---------------------------------------------------------------------------
//
// A screen depacker always writes the display at SCREEN_AT; its stream lies anywhere
// else in RAM.

inline constexpr std::size_t SCREEN_AT = 0x4000;

struct ScreenSample {
    std::string name;
    Parse parse = Parse::greedy;
    std::vector<std::uint8_t> screen;         // the 6912 bytes as they lie
    std::vector<std::uint8_t> columns;        // screen_to_columns(screen)
    std::vector<std::uint8_t> column_stream;  // the packed column image
    std::vector<std::uint8_t> plain_stream;   // the packed screen as it lies
};

// Packs a column-order image and the screen it stands for, both with the given parse.
ScreenSample make_screen_sample(std::string name, std::vector<std::uint8_t> columns,
                                Parse parse = Parse::greedy);

// Every .scr file of the corpus directory, sorted by name, packed with the given parse on
// first use.
const std::vector<ScreenSample>& corpus_screens(Parse parse = Parse::greedy);

enum class StreamPlace {
    below,  // the stream ends right before the display
    above,  // the stream starts right after the attributes
};

const char* describe(StreamPlace place);

// The call of a screen depacker on a sample's column stream.
Call make_screen_call(const Variant& v, const ScreenSample& s, StreamPlace place,
                      bool interrupts = false);

}  // namespace zxsqz::z80

namespace zxsqz {

// Test names and failure messages show a parse by its name, not by its bytes.
inline void PrintTo(Parse parse, std::ostream* os) {
    *os << z80::describe(parse);
}

}  // namespace zxsqz
