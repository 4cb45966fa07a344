// stream_stats.hpp - what a stream is made of, and what the Z80 depackers spend on it.
//
// The tokens are counted by kind, with the data bytes they give and the stream bytes they
// take; the header byte and the end marker count as parts of their own, so the parts add
// up to the stream's length and the data's. The T-states come from the cost models that
// the Z80 emulator tests hold to z80/depack_fast.asm and z80/depack_small.asm token by
// token, and to their backward twins on backward streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zxsqz/format.hpp"

namespace zxsqz {

enum class StreamPart {
    header_byte,
    literal_run,
    short_fill,
    long_fill,
    near_copy,
    middle_copy,
    far_copy,
    end_marker,
};

// Every part, in the order above: the order of a --stats table.
inline constexpr StreamPart STREAM_PARTS[] = {
    StreamPart::header_byte, StreamPart::literal_run, StreamPart::short_fill,
    StreamPart::long_fill,   StreamPart::near_copy,   StreamPart::middle_copy,
    StreamPart::far_copy,    StreamPart::end_marker,
};

// "header byte", "literal run", ..., "end marker".
const char* stream_part_name(StreamPart part);

struct PartCount {
    std::size_t count = 0;         // tokens of the kind (1 for the header byte and end marker)
    std::size_t data_bytes = 0;    // bytes of output they give
    std::size_t stream_bytes = 0;  // bytes of stream they take
};

struct StreamStats {
    // False when the stream is cut off inside a token, has no end marker or has bytes
    // after it; the counts then cover the tokens read before the fault.
    bool well_formed = false;
    std::array<PartCount, std::size(STREAM_PARTS)> parts{};
    // The T-states z80/depack_fast.asm and z80/depack_small.asm take for the stream, from
    // the call to the return, by the tested cost models; for a backward stream those of
    // depack_fast_back.asm and depack_small_back.asm, which spend on it what their forward
    // twins spend on its mirror. Empty when the stream is not well formed.
    std::optional<std::uint64_t> depack_fast_tstates;
    std::optional<std::uint64_t> depack_small_tstates;

    const PartCount& operator[](StreamPart part) const {
        return parts[static_cast<std::size_t>(part)];
    }
};

// Reads the stream token by token; a backward stream is read from its last byte down, as
// its depacker reads it. Checks the token layout only, not the copies' distances: meant
// for streams that unpack() accepts.
StreamStats stream_stats(std::span<const std::uint8_t> stream,
                         Direction direction = Direction::forward);

}  // namespace zxsqz
