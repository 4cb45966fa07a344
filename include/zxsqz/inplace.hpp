// inplace.hpp - unpacking a stream over itself.
//
// For in-place unpacking a forward stream is loaded so that its last byte lies `delta`
// bytes past the end of the destination, and is then unpacked from the destination's
// start over itself: the output grows forwards towards the unread part of the stream. A
// backward stream is the mirror image: its first byte lies `delta` bytes before the
// destination's first byte, and the output grows downwards from the destination's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zxsqz/format.hpp"

namespace zxsqz {

// The smallest delta at which the target's depacker can unpack the well-formed stream
// `packed` in place without overwriting a stream byte it has still to read. Forward: how
// far past the destination's last byte the stream's last byte must lie. Backward: how
// far before the destination's first byte the stream's first byte must lie.
std::size_t in_place_delta(std::span<const std::uint8_t> packed,
                           Direction direction = Direction::forward);

}  // namespace zxsqz
