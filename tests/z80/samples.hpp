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
#include "zxsqz/packer.hpp"

namespace zxsqz::z80 {

struct Variant {
    std::string name;  // "small", "fast", "screen" or "screen_small": depack_<name>.asm
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> code_z80asm;  // the same source assembled by z80asm
};

// Names a variant in the messages of parametrised tests, instead of a dump of its bytes.
void PrintTo(const Variant& v, std::ostream* os);

// Both assembled depackers, small first, read from the build directory.
const std::vector<Variant>& variants();

// Both assembled screen depackers, speed first ("screen") then size first
// ("screen_small"): each takes a column-order stream and writes the display itself.
const std::vector<Variant>& screen_variants();

// The output and the stream share the 64 KiB address space with the depacker, so data is
// cut to its first MAX_SAMPLE bytes. The room left over takes the in-place delta.
inline constexpr std::size_t MAX_SAMPLE = DATA_BYTES - 512;

struct Sample {
    std::string name;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> packed;
    std::size_t delta = 0;       // in_place_delta(packed)
    std::size_t full_size = 0;   // before the cut
    std::size_t full_delta = 0;  // in_place_delta of the whole data's stream, cut or not
};

// Packs data (cut to MAX_SAMPLE bytes) with the given parse and computes its delta.
Sample make_sample(std::string name, std::vector<std::uint8_t> data, Parse parse = Parse::greedy);

// Every file of the corpus directory, sorted by name, packed with the given parse on
// first use.
const std::vector<Sample>& corpus(Parse parse = Parse::greedy);

// "greedy" or "best".
const char* describe(Parse parse);

enum class Layout {
    stream_after,  // output from DATA_AT up, the stream STREAM_GAP bytes after its end
    stream_above,  // output from DATA_AT up, the stream at the top of memory
    stream_below,  // the stream at DATA_AT, the output at the top of memory
    in_place,      // the stream ends `delta` bytes past the output's end (delta given)
};

inline constexpr std::size_t STREAM_GAP = 16;

const char* describe(Layout layout);

// Whether both fit the RAM in this layout.
bool fits(const Sample& s, Layout layout, std::size_t delta);

// The call of a variant on a sample in a layout; in place, the stream ends `delta` bytes
// past the end of the output.
Call make_call(const Variant& v, const Sample& s, Layout layout, std::size_t delta,
               bool interrupts = false);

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
