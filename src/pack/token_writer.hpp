// token_writer.hpp - the one writer of the token layout, shared by every parse.
//
// Each function writes one token at out[at] in the form the packer uses for its length
// and distance (docs/format.md, "What the packer writes") and returns the position after
// it. The caller has checked that the token is legal there: the bytes it stands for
// repeat, the distance reaches no further back than the output's first byte.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "zxsqz/format.hpp"

namespace zxsqz::detail {

// A literal run of count (1 to MAX_LITERAL_RUN) bytes taken from bytes.
inline std::size_t write_literal_run(std::uint8_t* out, std::size_t at, const std::uint8_t* bytes,
                                     std::size_t count) {
    assert(count >= 1 && count <= MAX_LITERAL_RUN);
    out[at++] = static_cast<std::uint8_t>(LITERAL_RUN | (count - 1));
    for (std::size_t i = 0; i < count; ++i) out[at++] = bytes[i];
    return at;
}

// count (2 to MAX_FILL) copies of value: a short fill up to MAX_SHORT_FILL, else a long one.
inline std::size_t write_fill(std::uint8_t* out, std::size_t at, int count, std::uint8_t value) {
    assert(count >= 2 && count <= MAX_FILL);
    const int c = count - 1;
    if (count <= MAX_SHORT_FILL) {
        out[at++] = static_cast<std::uint8_t>(SHORT_FILL | c);
    } else {
        out[at++] = static_cast<std::uint8_t>(LONG_FILL | (c >> 8));
        out[at++] = static_cast<std::uint8_t>(c);
    }
    out[at++] = value;
    return at;
}

// A copy of length bytes from distance back: a far copy for more than MAX_SHORT_COPY bytes
// or beyond MAX_MIDDLE_DISTANCE (then at least 3 bytes), else a middle or a near copy.
inline std::size_t write_copy(std::uint8_t* out, std::size_t at, int length, int distance) {
    assert(distance >= 1 && distance <= MAX_DISTANCE);
    if (length > MAX_SHORT_COPY || distance > MAX_MIDDLE_DISTANCE) {
        assert(length >= 3 && length <= MAX_COPY);
        out[at++] = static_cast<std::uint8_t>(FAR_COPY | (distance >> 8));
        out[at++] = static_cast<std::uint8_t>(length);
    } else if (distance > MAX_NEAR_DISTANCE) {
        assert(length >= MIN_COPY);
        out[at++] =
            static_cast<std::uint8_t>(MIDDLE_COPY | ((distance - 2048) >> 8) << 3 | (length - 2));
    } else {
        assert(length >= MIN_COPY);
        out[at++] = static_cast<std::uint8_t>(NEAR_COPY | (distance >> 8) << 3 | (length - 2));
    }
    out[at++] = static_cast<std::uint8_t>(distance);
    return at;
}

}  // namespace zxsqz::detail
