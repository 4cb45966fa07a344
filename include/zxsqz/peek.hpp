// peek.hpp - reads of an image loaded on the Spectrum, by the machine's own addresses.
#pragma once

#include <cstdint>
#include <span>

namespace zxsqz {

// An image loaded for the target lies in its memory from LOAD_BASE on: image byte i
// stands at target address LOAD_BASE + i. Addresses are plain signed integers, never
// reduced to 16 bits, so 0xFFFF is image byte 42239 and 0x10000 the one after it: a
// buffer longer than the target's memory stays readable to its end.

inline constexpr std::int32_t LOAD_BASE = 0x5B00;

// The byte at target address `address` of the image in buffer (buffer[0] at LOAD_BASE).
// Throws std::out_of_range, naming the address, unless address - LOAD_BASE indexes a
// byte of buffer.
std::uint8_t peek_byte(std::span<const std::uint8_t> buffer, std::int32_t address);

// The little-endian word at target address `address` (its low byte there, its high byte
// at address + 1), from 0 to 65535. Throws std::out_of_range, naming the address,
// unless both bytes lie in buffer.
std::int32_t peek_word(std::span<const std::uint8_t> buffer, std::int32_t address);

}  // namespace zxsqz
