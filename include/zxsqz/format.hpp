// format.hpp - the PackedStream byte layout: token kinds, field limits, size bounds.
//
// A stream is the header byte (the last data byte), then tokens told apart by the
// top bits of their first byte, then the end marker 0x40. docs/format.md describes
// the layout for someone writing a decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zxsqz {

// Which way a stream runs. A forward stream is read from its first byte up and written
// from the data's first byte up. A backward stream is the byte-reversal of the forward
// stream of the byte-reversed data: read from its last byte down, it writes the data from
// its last byte down, and its copies read upwards from the write position. It is for
// unpacking in place where the free bytes lie before the data, not after it.
enum class Direction { forward, backward };

// Largest input the packer accepts: the target's whole address space.
inline constexpr std::size_t MAX_DATA = 65536;

inline constexpr std::uint8_t END_MARKER = 0x40;

// Token byte ranges, by their top bits.
inline constexpr std::uint8_t LITERAL_RUN = 0x00;  // 00nnnnnn: n + 1 literal bytes follow
inline constexpr std::uint8_t SHORT_FILL = 0x40;   // 010ccccc (c != 0): fill byte follows
inline constexpr std::uint8_t LONG_FILL = 0x60;    // 011ccccc: low count byte, fill byte
inline constexpr std::uint8_t NEAR_COPY = 0x80;    // 10dddlll: low distance byte
inline constexpr std::uint8_t FAR_COPY = 0xC0;     // 110ddddd: length byte, low distance byte
inline constexpr std::uint8_t MIDDLE_COPY = 0xE0;  // 111ddlll: low distance byte

// Limits of the fields, as a packer writes them.
inline constexpr int MAX_LITERAL_RUN = 64;
inline constexpr int MAX_SHORT_FILL = 32;
inline constexpr int MAX_FILL = 8192;
inline constexpr int MIN_COPY = 2;
inline constexpr int MAX_SHORT_COPY = 9;  // longest near or middle copy
inline constexpr int MAX_COPY = 255;      // longest far copy
inline constexpr int MAX_NEAR_DISTANCE = 2047;
inline constexpr int MAX_MIDDLE_DISTANCE = 3071;
inline constexpr int MAX_DISTANCE = 8191;

// Longest stream that data of n bytes (n >= 1) can give: the header byte, the body
// stored as literals with one run token per started 64 bytes, and the end marker.
// No token the packer writes makes a stream longer than this.
constexpr std::size_t packed_bound(std::size_t n) {
    const std::size_t body = n == 0 ? 0 : n - 1;
    return 1 + body + (body + MAX_LITERAL_RUN - 1) / MAX_LITERAL_RUN + 1;
}

// 66,561 bytes: the longest stream there can be for MAX_DATA bytes of data.
inline constexpr std::size_t MAX_PACKED = packed_bound(MAX_DATA);

}  // namespace zxsqz
