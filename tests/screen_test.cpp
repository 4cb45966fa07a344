// Screen images and the band of rows 168 to 183 in column order.
#include "zxsqz/screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/corpus.hpp"
#include "support/datagen.hpp"

namespace zxsqz {
namespace {

// For each output byte of a reordering, the screen offset it came from: the reordering
// runs twice, on a screen holding the low byte of every offset and on one holding the
// high byte.
template <std::size_t OutSize, typename Reorder>
std::vector<std::size_t> origins(Reorder reorder) {
    std::array<std::uint8_t, SCREEN_SIZE> low{}, high{};
    for (std::size_t i = 0; i < SCREEN_SIZE; ++i) {
        low[i] = static_cast<std::uint8_t>(i);
        high[i] = static_cast<std::uint8_t>(i >> 8);
    }
    std::array<std::uint8_t, OutSize> out_low{}, out_high{};
    reorder(low, out_low);
    reorder(high, out_high);
    std::vector<std::size_t> from(OutSize);
    for (std::size_t i = 0; i < OutSize; ++i) from[i] = out_low[i] | out_high[i] << 8;
    return from;
}

struct Position {
    std::size_t out;
    std::size_t screen;
};

TEST(ScreenToColumns, FixedPositions) {
    const auto from = origins<SCREEN_SIZE>(screen_to_columns);
    const Position cases[] = {
        {0, 0},        // row 0, column 0
        {1, 256},      // row 1
        {8, 32},       // row 8
        {64, 2048},    // row 64
        {191, 6112},   // row 191, column 0
        {192, 1},      // row 0, column 1
        {6143, 6143},  // row 191, column 31
    };
    for (const Position& p : cases) EXPECT_EQ(from[p.out], p.screen) << "output byte " << p.out;
}

TEST(ScreenToColumns, AttributesFollowUnchanged) {
    const auto from = origins<SCREEN_SIZE>(screen_to_columns);
    for (std::size_t i = 6144; i < SCREEN_SIZE; ++i) ASSERT_EQ(from[i], i) << "output byte " << i;
}

TEST(ScreenToColumns, EveryDisplayByteLandsExactlyOnce) {
    const auto from = origins<SCREEN_SIZE>(screen_to_columns);
    std::vector<int> landed(6144, 0);
    for (std::size_t i = 0; i < 6144; ++i) {
        ASSERT_LT(from[i], 6144u) << "output byte " << i << " is not a display-file byte";
        ++landed[from[i]];
    }
    for (std::size_t s = 0; s < 6144; ++s) ASSERT_EQ(landed[s], 1) << "screen byte " << s;
}

// A column image that is zero but for a few marked bytes: each mark must land at the
// display offset of its row and column, and nothing else may be non-zero.
TEST(ColumnsToScreen, PutsMarkedBytesAtTheirDisplayOffsets) {
    struct Mark {
        std::size_t column_index;
        std::size_t screen;
        std::uint8_t value;
    };
    const Mark marks[] = {
        {0, 0, 0x11},          // row 0, column 0
        {1, 256, 0x22},        // row 1: the next pixel line of the character row
        {7, 1792, 0x33},       // row 7: the last pixel line of character row 0
        {8, 32, 0x44},         // row 8: character row 1
        {63, 2016, 0x55},      // row 63: the last row of the first third
        {64, 2048, 0x66},      // row 64: the second third
        {191, 6112, 0x77},     // row 191, column 0
        {192, 1, 0x88},        // row 0, column 1
        {192 + 9, 289, 0x99},  // row 9, column 1
        {6143, 6143, 0xAA},    // row 191, column 31
        {6144, 6144, 0xBB},    // the first attribute byte
        {6911, 6911, 0xCC},    // the last attribute byte
    };
    std::array<std::uint8_t, SCREEN_SIZE> columns{}, screen{};
    for (const Mark& m : marks) columns[m.column_index] = m.value;
    columns_to_screen(columns, screen);
    std::array<std::uint8_t, SCREEN_SIZE> expected{};
    for (const Mark& m : marks) expected[m.screen] = m.value;
    for (std::size_t i = 0; i < SCREEN_SIZE; ++i)
        ASSERT_EQ(screen[i], expected[i]) << "screen byte " << i;
}

void expect_round_trip(std::span<const std::uint8_t, SCREEN_SIZE> screen, const std::string& what) {
    std::array<std::uint8_t, SCREEN_SIZE> columns{}, back{};
    screen_to_columns(screen, columns);
    columns_to_screen(columns, back);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), screen.begin())) << what;
    // And the other way round: a column image survives the trip to the screen and back.
    std::array<std::uint8_t, SCREEN_SIZE> again{};
    columns_to_screen(screen, back);
    screen_to_columns(back, again);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), screen.begin())) << what << ", as columns";
}

TEST(ColumnsToScreen, GivesBackEveryCorpusScreen) {
    const auto files = testing::corpus_files(ZXSQZ_CORPUS_DIR);
    ZXSQZ_NEED_CORPUS(files);
    int screens = 0;
    for (const auto& path : files) {
        if (path.extension() != ".scr") continue;
        const auto bytes = testing::read_bytes(path);
        ASSERT_EQ(bytes.size(), SCREEN_SIZE) << path;
        expect_round_trip(std::span<const std::uint8_t, SCREEN_SIZE>(bytes.data(), SCREEN_SIZE),
                          path.filename().string());
        ++screens;
    }
    EXPECT_GT(screens, 0) << "no screens in " << ZXSQZ_CORPUS_DIR;
}

TEST(ColumnsToScreen, GivesBackRandomScreens) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const auto bytes = testing::random_bytes(SCREEN_SIZE, seed);
        expect_round_trip(std::span<const std::uint8_t, SCREEN_SIZE>(bytes.data(), SCREEN_SIZE),
                          "seed " + std::to_string(seed));
    }
}

TEST(BandToColumns, FixedPositions) {
    const auto from = origins<BAND_SIZE>(band_to_columns);
    const Position cases[] = {
        {0, 4256},    // row 168, column 0
        {8, 4288},    // row 176
        {15, 6080},   // row 183, column 0
        {16, 4257},   // row 168, column 1
        {511, 6111},  // row 183, column 31
    };
    for (const Position& p : cases) EXPECT_EQ(from[p.out], p.screen) << "output byte " << p.out;
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(from[512 + i], 6816 + i) << "attribute " << i;
}

// The band is rows 168 to 183 of every column of the whole column-order image.
TEST(BandToColumns, IsTheSliceOfTheColumnImage) {
    const auto columns = origins<SCREEN_SIZE>(screen_to_columns);
    const auto band = origins<BAND_SIZE>(band_to_columns);
    for (std::size_t c = 0; c < 32; ++c) {
        for (std::size_t k = 0; k < 16; ++k) {
            ASSERT_EQ(band[c * 16 + k], columns[c * 192 + 168 + k])
                << "column " << c << " row " << k;
        }
    }
}

TEST(BandToColumns, WritesNothingPastTheBand) {
    std::array<std::uint8_t, SCREEN_SIZE> screen{};
    std::fill(screen.begin(), screen.end(), 0x11);
    std::array<std::uint8_t, BAND_SIZE + 64> out{};
    std::fill(out.begin(), out.end(), 0xEE);
    band_to_columns(screen, std::span(out).first<BAND_SIZE>());
    EXPECT_TRUE(
        std::all_of(out.begin(), out.begin() + BAND_SIZE, [](auto b) { return b == 0x11; }));
    EXPECT_TRUE(std::all_of(out.begin() + BAND_SIZE, out.end(), [](auto b) { return b == 0xEE; }));
}

// Areas that touch without overlapping are allowed on either side.
TEST(ScreenOverlap, AdjacentAreasAreAllowed) {
    std::vector<std::uint8_t> memory(2 * SCREEN_SIZE, 0x5A);
    const std::span<std::uint8_t> all(memory);
    screen_to_columns(all.first<SCREEN_SIZE>(), all.subspan<SCREEN_SIZE, SCREEN_SIZE>());
    band_to_columns(all.subspan<BAND_SIZE, SCREEN_SIZE>(), all.first<BAND_SIZE>());
    columns_to_screen(all.first<SCREEN_SIZE>(), all.subspan<SCREEN_SIZE, SCREEN_SIZE>());
    columns_to_screen(all.subspan<SCREEN_SIZE, SCREEN_SIZE>(), all.first<SCREEN_SIZE>());
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](auto b) { return b == 0x5A; }));
}

TEST(ScreenOverlapDeathTest, OverlappingOutputIsCaughtInDebugBuilds) {
    std::vector<std::uint8_t> memory(SCREEN_SIZE + 1);
    const std::span<std::uint8_t> all(memory);
    EXPECT_DEBUG_DEATH(screen_to_columns(all.first<SCREEN_SIZE>(), all.last<SCREEN_SIZE>()),
                       "overlap");
    EXPECT_DEBUG_DEATH(band_to_columns(all.first<SCREEN_SIZE>(), all.subspan<6000, BAND_SIZE>()),
                       "overlap");
    EXPECT_DEBUG_DEATH(columns_to_screen(all.last<SCREEN_SIZE>(), all.first<SCREEN_SIZE>()),
                       "overlap");
}

}  // namespace
}  // namespace zxsqz
