// inplace.hpp - unpacking a stream over itself.
//
// For in-place unpacking the stream is loaded so that its last byte lies `delta` bytes
// past the end of the destination, and is then unpacked from the destination's start
// over itself: the output grows forwards towards the unread part of the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zxsqz {

// The smallest delta at which the target's depacker can unpack the well-formed stream
// `packed` in place without overwriting a stream byte it has still to read.
std::size_t in_place_delta(std::span<const std::uint8_t> packed);

}  // namespace zxsqz
