// tap.hpp - building .tap tape images of the ZX Spectrum: blocks, headers, BASIC lines.
//
// Private to the Spectrum library: build_tape (zxsqz/tape.hpp) is the only public way to a
// tape, and tap_load_seconds, with the name length, is declared there.
//
// A .tap file is a plain sequence of blocks as the ROM's tape routines save them. Each
// block is stored as a 16-bit little-endian length, then that many bytes: a flag byte
// (0x00 for a header, 0xFF for the data that follows it), the payload, and a checksum,
// the XOR of the flag and every payload byte.
//
// A header's payload is 17 bytes: the file type (0 a BASIC program, 3 bytes of code),
// a ten-character name padded with blanks, the length of the data block's payload and
// two parameters. For a program, the first is the line to start at (32768 or more for
// none) and the second the program's length without variables; for code, the first is
// the address the bytes load to and the second is 32768.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zxsqz/tape.hpp"

namespace zxsqz {

// ---- Blocks -------------------------------------------------------------------------

inline constexpr std::uint8_t TAP_HEADER_FLAG = 0x00;
inline constexpr std::uint8_t TAP_DATA_FLAG = 0xFF;

// The largest payload one block can carry: the length field counts the flag and the
// checksum too.
inline constexpr std::size_t TAP_MAX_PAYLOAD = 0xFFFF - 2;

enum class TapFileType : std::uint8_t { program = 0, code = 3 };

// Appends one block to tape: the length, the flag, the payload and the checksum.
// Precondition: payload.size() <= TAP_MAX_PAYLOAD (throws std::length_error otherwise).
void append_tap_block(std::vector<std::uint8_t>& tape, std::uint8_t flag,
                      std::span<const std::uint8_t> payload);

// The 17-byte payload of a header. The name is cut to ten characters or padded with
// blanks; its characters are taken as they are.
std::vector<std::uint8_t> tap_header(TapFileType type, const std::string& name,
                                     std::uint16_t length, std::uint16_t param1,
                                     std::uint16_t param2);

// ---- BASIC ----------------------------------------------------------------------------
//
// A program line is its number (big-endian), the length of the rest (little-endian), the
// tokenised text and a carriage return (13). A number in the text is its digits as typed,
// then the byte 14 and its five-byte form, which is what the interpreter reads.

// Keyword tokens of the 48K ROM used by the loaders.
inline constexpr std::uint8_t TOKEN_CODE = 0xAF;
inline constexpr std::uint8_t TOKEN_USR = 0xC0;
inline constexpr std::uint8_t TOKEN_LOAD = 0xEF;
inline constexpr std::uint8_t TOKEN_RANDOMIZE = 0xF9;
inline constexpr std::uint8_t TOKEN_CLEAR = 0xFD;

// Appends the number 0 to 65535 to a line's text: its decimal digits and its hidden form.
void append_basic_number(std::vector<std::uint8_t>& text, std::uint16_t value);

// One whole program line holding text (without its closing carriage return).
// Precondition: number <= 9999.
std::vector<std::uint8_t> basic_line(std::uint16_t number, std::span<const std::uint8_t> text);

// ---- Tapes that run themselves ------------------------------------------------------

// The first four blocks of such a tape, each with its header named `name`: the program
// `10 CLEAR 24063: LOAD ""CODE: RANDOMIZE USR start` (LOADER_RAMTOP), which starts at
// line 10 by itself, then `code`, which LOAD ""CODE puts at `at`.
std::vector<std::uint8_t> self_starting_tape(const std::string& name, std::uint16_t at,
                                             std::uint16_t start,
                                             std::span<const std::uint8_t> code);

}  // namespace zxsqz
