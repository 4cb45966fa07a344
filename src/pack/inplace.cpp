#include "zxsqz/inplace.hpp"

namespace zxsqz {

// Safe but not the smallest: with the stream wholly past the destination nothing overlaps.
std::size_t in_place_delta(std::span<const std::uint8_t> packed) { return packed.size(); }

}  // namespace zxsqz
