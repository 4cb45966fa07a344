// symbols.hpp - the label and symbols of zxsqz --asm and --inc.
//
// For a stream of level1.bin the listing is
//
//   level1_size:      EQU  123    stream bytes
//   level1_unpacked:  EQU  456    data bytes
//   level1_delta:     EQU  3      the in-place delta
//
//   level1:
//           DEFB  $..,...
//   level1_end:
//
// and the .inc file holds the three EQU lines alone. The colons and the EQU form are the
// ones pasmo and Debian's z80asm both take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zxsqz::cli {

// True for a name both assemblers take as a label: a letter or '_', then letters, digits
// and '_', and not a register, condition, instruction or directive in any case.
bool is_assembler_name(const std::string& name);

// The label for a file: its base name without extensions (from the first '.' after its
// first character), every character but letters, digits and '_' made '_', and '_' put
// first when it starts with a digit, is empty or is a reserved word.
std::string label_for(const std::string& path);

// The three EQU lines.
std::string symbols_text(const std::string& label, std::size_t packed, std::size_t unpacked,
                         std::size_t delta);

// The whole listing: the symbols, then the stream's DEFB lines between label: and
// label_end:.
std::string labelled_listing(const std::string& label, std::span<const std::uint8_t> stream,
                             std::size_t unpacked, std::size_t delta);

}  // namespace zxsqz::cli
