// screen.hpp - ZX Spectrum screen images in column order, and back.
//
// Plain functions with no state; the tools call them only for --screen, where a screen is
// packed in column order and its depacker draws it back onto the display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zxsqz {

// A screen image is 6144 display-file bytes, 192 pixel rows of 32 byte columns in the
// target's interleaved row order, then 768 attribute bytes, 24 rows of 32. Pixel row y,
// column c lies at offset ((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) | c.
//
// The column-order images put each byte column's pixel bytes together, top to bottom,
// columns left to right, followed by the attribute bytes as they were; a drawing
// routine on the target then steps down a column by incrementing one pointer.

inline constexpr std::size_t SCREEN_SIZE = 6912;
inline constexpr std::size_t BAND_SIZE = 576;

// Writes the column-order image of screen to out: the byte of pixel row y and column c
// at out[c * 192 + y], then the 768 attribute bytes unchanged at out[6144..6911].
// Precondition: out does not overlap screen (checked by assert in debug builds).
void screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE> screen,
                       std::span<std::uint8_t, SCREEN_SIZE> out);

// The inverse of screen_to_columns: writes the screen image whose column-order image is
// columns to out, so that columns_to_screen(screen_to_columns(s)) gives back s. The byte
// at columns[c * 192 + y] goes to the display offset of pixel row y, column c; the 768
// attribute bytes are copied unchanged to out[6144..6911].
// Precondition: out does not overlap columns (checked by assert in debug builds).
void columns_to_screen(std::span<const std::uint8_t, SCREEN_SIZE> columns,
                       std::span<std::uint8_t, SCREEN_SIZE> out);

// Writes the column-order image of the band of pixel rows 168 to 183 (character rows
// 21 and 22) to out: the byte of pixel row y and column c at out[c * 16 + (y - 168)],
// then the 64 attribute bytes of those character rows (screen offsets 6816 to 6879)
// unchanged at out[512..575]. Reads no other byte of screen.
// Precondition: out does not overlap screen (checked by assert in debug builds).
void band_to_columns(std::span<const std::uint8_t, SCREEN_SIZE> screen,
                     std::span<std::uint8_t, BAND_SIZE> out);

}  // namespace zxsqz
