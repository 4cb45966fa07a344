// unpack.hpp - the PackedStream decoder.
//
// The decoder never reads or writes outside the spans it is handed, whatever the
// bytes of the stream: every token is checked before it is acted on, and a
// malformed stream is refused with the reason and the offset of the token at fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zxsqz/format.hpp"

namespace zxsqz {

enum class DecodeError {
    none,
    truncated_token,     // the stream ends inside a token (or before the header byte)
    bad_distance,        // a copy from distance 0, or reaching before the first output byte
    output_overflow,     // the data would not fit the destination
    missing_end_marker,  // the stream ends after a whole token, with no end marker
    trailing_bytes,      // bytes follow the end marker
};

// A short lower-case phrase for the error, e.g. "copy distance out of range".
const char* describe(DecodeError error);

// The name of the token whose first byte is token_byte, as messages give it: "literal
// run", "short fill", "long fill", "near copy", "far copy", "middle copy" or "end marker".
// Every byte starts some token, so with a DecodeResult's offset it names the token at
// fault (for a missing end marker or trailing bytes the offset is no token's).
const char* token_name(std::uint8_t token_byte);

struct DecodeResult {
    DecodeError error = DecodeError::none;
    // On success: the number of bytes decoded (at least 1).
    // On failure: the number of bytes written before the fault; they are not to be trusted.
    std::size_t out_length = 0;
    // On failure: stream offset of the token at fault (for trailing bytes, of the first
    // byte after the end marker; for a missing end marker, the end of the stream).
    std::size_t offset = 0;

    bool ok() const { return error == DecodeError::none; }
};

// How to decode: the stream's direction, and the dictionary it was packed with (see
// PackOptions::prefix: the same bytes). The decoder uses the MAX_DISTANCE bytes of it next
// to the data, whatever the size of the destination, so a destination of MAX_DATA bytes
// decodes a stream of data of unknown size.
struct UnpackOptions {
    Direction direction = Direction::forward;
    std::span<const std::uint8_t> prefix = {};
};

// Decodes the whole stream `in` into `out`, from out's first byte whatever the
// direction. Succeeds only when `in` holds exactly one well-formed stream, header byte to
// end marker, whose data fits `out`. Writes nothing outside `out` and reads nothing
// outside `in` and the prefix. For a backward stream, an error's offset is that of the
// token's first byte counted from the stream's start, as for a forward one.
DecodeResult unpack(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                    const UnpackOptions& options = {});

}  // namespace zxsqz
