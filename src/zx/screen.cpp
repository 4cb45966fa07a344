// screen.cpp - screen images and the band of rows 168 to 183 in column order, and back.
//
// Both reorderings walk the output in order, column by column and row by row within a
// column, and fetch each pixel byte from its interleaved display-file offset; the
// attribute bytes follow as one block copy. The way back walks the column image in the
// same order and stores each byte at its display-file offset. The output is written
// exactly once per byte, so the two areas must be apart: an overlapping out would
// overwrite input bytes before they are read.
#include "zxsqz/screen.hpp"

#include <algorithm>
#include <cassert>
#include <functional>

namespace zxsqz {
namespace {

constexpr unsigned COLUMNS = 32;
constexpr std::size_t DISPLAY_SIZE = 6144;
constexpr unsigned BAND_FIRST_ROW = 168;
constexpr unsigned BAND_ROWS = 16;
constexpr std::size_t BAND_ATTRIBUTES = DISPLAY_SIZE + 21 * COLUMNS;  // character row 21
constexpr std::size_t BAND_ATTRIBUTE_COUNT = 2 * COLUMNS;

// Display-file offset of pixel row y (0 to 191), byte column c (0 to 31): the screen is
// three thirds of 64 rows; within a third the eight pixel lines of a character row lie
// 256 bytes apart and consecutive character rows 32 bytes apart.
constexpr std::size_t display_offset(unsigned y, unsigned c) {
    return ((y & 0xC0u) << 5) | ((y & 0x07u) << 8) | ((y & 0x38u) << 2) | c;
}

[[maybe_unused]] bool overlap(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // std::less orders pointers into unrelated objects too, where < would not.
    const std::less<const std::uint8_t*> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

// Writes the pixel bytes of rows first_row to first_row + rows - 1 to out column by
// column, then attribute_count attribute bytes from screen offset attribute_from.
void to_columns(std::span<const std::uint8_t, SCREEN_SIZE> screen, std::span<std::uint8_t> out,
                unsigned first_row, unsigned rows, std::size_t attribute_from,
                std::size_t attribute_count) {
    assert(!overlap(screen, out) && "the output of a reordering must not overlap the screen");
    auto o = out.begin();
    for (unsigned c = 0; c < COLUMNS; ++c) {
        for (unsigned y = first_row; y < first_row + rows; ++y) *o++ = screen[display_offset(y, c)];
    }
    const auto attributes = screen.subspan(attribute_from, attribute_count);
    std::copy(attributes.begin(), attributes.end(), o);
}

}  // namespace

void screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE> screen,
                       std::span<std::uint8_t, SCREEN_SIZE> out) {
    to_columns(screen, out, 0, 192, DISPLAY_SIZE, SCREEN_SIZE - DISPLAY_SIZE);
}

void columns_to_screen(std::span<const std::uint8_t, SCREEN_SIZE> columns,
                       std::span<std::uint8_t, SCREEN_SIZE> out) {
    assert(!overlap(columns, out) && "the output of a reordering must not overlap its input");
    auto in = columns.begin();
    for (unsigned c = 0; c < COLUMNS; ++c) {
        for (unsigned y = 0; y < 192; ++y) out[display_offset(y, c)] = *in++;
    }
    std::copy(in, columns.end(), out.begin() + DISPLAY_SIZE);
}

void band_to_columns(std::span<const std::uint8_t, SCREEN_SIZE> screen,
                     std::span<std::uint8_t, BAND_SIZE> out) {
    to_columns(screen, out, BAND_FIRST_ROW, BAND_ROWS, BAND_ATTRIBUTES, BAND_ATTRIBUTE_COUNT);
}

}  // namespace zxsqz
