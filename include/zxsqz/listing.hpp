// listing.hpp - bytes as DEFB lines of assembler source (zxsqz --listing).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zxsqz {

// Writes data to the file at path (created, or emptied and overwritten) as assembler
// source: an empty line, then one line "\t\tDEFB\t" per 16 values, each value "$%.2X",
// joined by "," with none at the line's end, then one more empty line. For no data the
// file holds just two line ends. The file is written in text mode, so line ends are the
// host's. Returns true only when the file was opened, every write succeeded and it was
// closed without error; on false the file may hold part of the listing.
bool write_listing(const std::string& path, std::span<const std::uint8_t> data);

// The text write_listing writes, with "\n" line ends.
std::string listing_text(std::span<const std::uint8_t> data);

}  // namespace zxsqz
