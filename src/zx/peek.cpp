// peek.cpp - reads of a loaded image by target-machine address.
//
// The index is worked out in 64 bits, so that no 32-bit address, however far from the
// image, overflows on the way to being refused.
#include "zxsqz/peek.hpp"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace zxsqz {
namespace {

// Index into buffer of the `width` bytes at address, or an out_of_range naming it.
std::size_t index_of(std::span<const std::uint8_t> buffer, std::int32_t address, std::size_t width,
                     const char* who) {
    const std::int64_t index = std::int64_t{address} - LOAD_BASE;
    if (index < 0 || static_cast<std::uint64_t>(index) + width > buffer.size()) {
        const std::int64_t magnitude = address < 0 ? -std::int64_t{address} : address;
        char message[120];
        std::snprintf(message, sizeof message,
                      "%s: target address %s0x%" PRIX64 " is outside the image (%zu bytes at 0x%X)",
                      who, address < 0 ? "-" : "", static_cast<std::uint64_t>(magnitude),
                      buffer.size(), static_cast<unsigned>(LOAD_BASE));
        throw std::out_of_range(message);
    }
    return static_cast<std::size_t>(index);
}

}  // namespace

std::uint8_t peek_byte(std::span<const std::uint8_t> buffer, std::int32_t address) {
    return buffer[index_of(buffer, address, 1, "peek_byte")];
}

std::int32_t peek_word(std::span<const std::uint8_t> buffer, std::int32_t address) {
    const std::size_t i = index_of(buffer, address, 2, "peek_word");
    return buffer[i] | buffer[i + 1] << 8;
}

}  // namespace zxsqz
