// inplace.cpp - in_place_delta: how far past the output's end an in-place stream must end.
//
// Unpacking in place. The stream, P bytes, is loaded so that it ends `delta` bytes past
// the end of the destination, N bytes; it then starts at dest + N + delta - P, and the
// depacker writes the output from dest upwards, towards the part of the stream it has not
// read yet. It is safe as long as no write lands on a stream byte that is still to be
// read.
//
// The read and write order this assumes is that of both Z80 depackers in z80/ (and of
// the host decoder):
//   - the header byte is read first and kept aside until the end;
//   - a fill or a copy reads all of its token's bytes before it writes its first byte;
//   - a literal run reads its token byte, then reads and writes its data one byte at a
//     time, each byte read before it is written (LDIR and LDI do exactly this);
//   - nothing is read ahead of the token being decoded.
//
// Let a write of output byte w (counted from 0) happen when the depacker has read the
// first r stream bytes. The unread bytes then start at address dest + N + delta - P + r,
// so the write is safe exactly when w < N + delta - P + r, that is when
//
//     delta >= w - r + (P - N) + 1.
//
// For a fill or a copy of length L at stream offset i, token size s, written from w0,
// r = i + s at every write and the last write, w0 + L - 1, is the tightest. For a literal
// run at offset i written from w0, the k-th byte is written with r = i + 2 + k, so
// w - r = w0 - i - 2 for every byte of the run. The header byte, written last, is safe
// once the end marker has been read, since then nothing is left unread. The smallest safe
// delta is the largest of these bounds, and never below 0 (a stream cannot end before
// its own output does). The bound is exact: one byte less and some write lands on a byte
// the depacker has yet to read, which the emulator tests see happen.
//
// Everything is counted in signed 64-bit integers, so any length the format allows fits.
#include "zxsqz/inplace.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pack/token.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz {

namespace {

std::size_t forward_delta(std::span<const std::uint8_t> packed) {
    // Largest w - r over all writes before the end marker; every stream ends with one.
    std::int64_t worst = INT64_MIN;
    std::int64_t w = 0;  // output bytes written so far
    std::size_t i = 1;   // stream offset of the token
    while (i < packed.size() && packed[i] != END_MARKER) {
        const detail::Token token = detail::read_token(packed, i);
        const auto length = static_cast<std::int64_t>(token.length);
        if (token.kind == detail::TokenKind::literal_run)
            worst = std::max(worst, w - static_cast<std::int64_t>(i) - 2);
        else if (length > 0)
            worst = std::max(worst, w + length - 1 - static_cast<std::int64_t>(i + token.size));
        w += length;
        i += token.size;
    }
    const std::int64_t n = w + 1;                     // the body, then the header byte
    const auto p = static_cast<std::int64_t>(i + 1);  // up to the end marker
    if (worst == INT64_MIN) return 0;
    return static_cast<std::size_t>(std::max<std::int64_t>(0, worst + (p - n) + 1));
}

}  // namespace

// A backward stream unpacked downwards is, address for address mirrored, its reversal
// unpacked forwards: the same bound.
std::size_t in_place_delta(std::span<const std::uint8_t> packed, Direction direction) {
    if (direction == Direction::forward) return forward_delta(packed);
    const std::vector<std::uint8_t> mirrored(packed.rbegin(), packed.rend());
    return forward_delta(mirrored);
}

}  // namespace zxsqz
