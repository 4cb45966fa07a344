// bytes.hpp - building and showing byte strings in tests, and packing them.
//
// Streams in tests are written as hex text, one byte a pair ("42 01 41 42 81 02 40"),
// data as text, repeats and concatenations, so that a fixture reads like the bytes it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zxsqz/packer.hpp"

namespace zxsqz::testing {

using Bytes = std::vector<std::uint8_t>;

// "41 00 61" -> {0x41, 0x00, 0x61}. The vector's capacity is exactly its size, so under
// AddressSanitizer a read one byte past the stream is caught.
Bytes hex(std::string_view text);

// {0x41, 0x00, 0x61} -> "41 00 61"
std::string to_hex(std::span<const std::uint8_t> bytes);

// The characters of s as bytes.
Bytes text(std::string_view s);

// The bytes as characters, for files and process output compared as strings.
std::string as_string(std::span<const std::uint8_t> bytes);

// count copies of b; count copies of unit, one after the other.
Bytes repeat(std::size_t count, std::uint8_t b);
Bytes repeat(std::size_t count, const Bytes& unit);

// a, then b. Reached by `using testing::operator+;` (Bytes lives in std).
Bytes operator+(Bytes a, const Bytes& b);

// The stream pack_stream makes of data with the given parse, in a vector of exactly its
// length; in a workspace of the caller's, or a fresh one.
Bytes pack_bytes(std::span<const std::uint8_t> data, Parse parse = Parse::greedy);
Bytes pack_bytes(std::span<const std::uint8_t> data, PackWorkspace& workspace,
                 Parse parse = Parse::greedy);
// The same with every pack option: a direction, a dictionary.
Bytes pack_bytes(std::span<const std::uint8_t> data, const PackOptions& options);

// The greedy stream found with the plain reference search instead of the chain search:
// the same bytes as pack_bytes(data), found the slow way.
Bytes pack_plain(std::span<const std::uint8_t> data);

}  // namespace zxsqz::testing
