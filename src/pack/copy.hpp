// copy.hpp - copy_forward: the decoder's one copy, for literal runs, fills and copies alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zxsqz::detail {

// Copies count bytes one at a time in ascending order, each read after every earlier
// byte has been written: when src lies d < count bytes before dst, the d bytes before
// dst repeat across the block. Both ranges may overlap; count 0 copies nothing.
inline void copy_forward(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) dst[i] = src[i];
}

}  // namespace zxsqz::detail
