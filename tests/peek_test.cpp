// Reads of a loaded image by target address.
#include "zxsqz/peek.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zxsqz {
namespace {

// The packing tool's source buffer: 64 KiB of input and 1000 bytes more.
constexpr std::size_t SOURCE_BUFFER_SIZE = 65536 + 1000;
constexpr std::int32_t INT_MIN32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t INT_MAX32 = std::numeric_limits<std::int32_t>::max();

// A filler with marked bytes at the indices the tests read.
std::vector<std::uint8_t> loaded_image() {
    std::vector<std::uint8_t> image(SOURCE_BUFFER_SIZE, 0x55);
    image[0] = 0x34;
    image[1] = 0x12;
    image[0x8000 - 0x5B00] = 0xFF;
    image[0x8000 - 0x5B00 + 1] = 0xFF;
    image[42239] = 0xCD;  // target address 0xFFFF
    image[42240] = 0xAB;  // 0x10000: not reduced to 16 bits
    image[66534] = 0xFF;
    image[66535] = 0xFE;  // the last byte
    return image;
}

template <typename Peek>
std::string out_of_range_message(Peek peek) {
    try {
        peek();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "(no std::out_of_range thrown)";
}

TEST(PeekByte, ReadsByTargetAddress) {
    const auto image = loaded_image();
    const struct {
        std::int32_t address;
        std::uint8_t value;
    } cases[] = {
        {0x5B00, 0x34}, {0x5B01, 0x12}, {0xFFFF, 0xCD}, {0x10000, 0xAB}, {0x5B00 + 66535, 0xFE},
    };
    for (const auto& c : cases) EXPECT_EQ(peek_byte(image, c.address), c.value) << c.address;
}

TEST(PeekWord, ReadsLowByteFirst) {
    const auto image = loaded_image();
    const struct {
        std::int32_t address;
        std::int32_t value;
    } cases[] = {
        {0x5B00, 0x1234},
        {0x8000, 0xFFFF},  // 65535, never negative
        {0xFFFF, 0xABCD},  // the high byte from 0x10000, not from 0x0000
        {0x5B00 + 66534, 0xFEFF},
    };
    for (const auto& c : cases) EXPECT_EQ(peek_word(image, c.address), c.value) << c.address;
}

struct Outside {
    std::size_t buffer_size;
    std::int32_t address;
    const char* named;  // how the message names the address
};

TEST(PeekByte, OutsideTheImageThrowsNamingTheAddress) {
    const Outside cases[] = {
        {SOURCE_BUFFER_SIZE, 0x5AFF, "0x5AFF"},
        {SOURCE_BUFFER_SIZE, 0x5B00 + 66536, "0x15EE8"},
        {SOURCE_BUFFER_SIZE, 0, "0x0"},
        {SOURCE_BUFFER_SIZE, INT_MIN32, "-0x80000000"},
        {SOURCE_BUFFER_SIZE, INT_MAX32, "0x7FFFFFFF"},
        {0, 0x5B00, "0x5B00"},
    };
    for (const Outside& c : cases) {
        const std::vector<std::uint8_t> image(c.buffer_size);
        EXPECT_NE(out_of_range_message([&] {
                      (void)peek_byte(image, c.address);
                  }).find(std::string("address ") + c.named + " "),
                  std::string::npos)
            << c.named;
    }
}

TEST(PeekWord, OutsideTheImageThrowsNamingTheAddress) {
    const Outside cases[] = {
        {SOURCE_BUFFER_SIZE, 0x5AFF, "0x5AFF"},
        {SOURCE_BUFFER_SIZE, 0x5B00 + 66535, "0x15EE7"},  // its high byte past the end
        {SOURCE_BUFFER_SIZE, INT_MIN32, "-0x80000000"},
        {SOURCE_BUFFER_SIZE, INT_MAX32, "0x7FFFFFFF"},
        {1, 0x5B00, "0x5B00"},
    };
    for (const Outside& c : cases) {
        const std::vector<std::uint8_t> image(c.buffer_size);
        EXPECT_NE(out_of_range_message([&] {
                      (void)peek_word(image, c.address);
                  }).find(std::string("address ") + c.named + " "),
                  std::string::npos)
            << c.named;
    }
}

}  // namespace
}  // namespace zxsqz
