// unpack.cpp - the bounded PackedStream decoder.
//
// One pass, one token at a time. Before a token acts, three things are checked: that the
// stream still holds all of its bytes, that its output fits the destination (one byte is
// always kept back for the header byte, which the end marker appends), and, for a copy,
// that its distance is 1 or more and reaches no further back than the first output byte.
// So whatever the stream holds, nothing outside the two spans is read or written, and
// every byte that a copy reads has been written by the decoder before.
#include "zxsqz/unpack.hpp"

#include <algorithm>
#include <vector>

#include "pack/copy.hpp"
#include "pack/token.hpp"
#include "zxsqz/format.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz {

using detail::copy_forward;
using detail::read_token;
using detail::Token;
using detail::TokenKind;

const char* describe(DecodeError error) {
    switch (error) {
        case DecodeError::none:
            return "no error";
        case DecodeError::truncated_token:
            return "token cut off by the end of the stream";
        case DecodeError::bad_distance:
            return "copy distance out of range";
        case DecodeError::output_overflow:
            return "output longer than the limit";
        case DecodeError::missing_end_marker:
            return "no end marker";
        case DecodeError::trailing_bytes:
            return "bytes after the end marker";
    }
    return "unknown error";
}

const char* token_name(std::uint8_t token_byte) {
    return detail::token_name(detail::token_kind(token_byte));
}

namespace {

// The one decode loop. Decodes `in` into buf from buf[start] on; buf[0..start) holds the
// dictionary, which copies may reach into. out_length counts from buf[start].
DecodeResult decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> buf,
                    std::size_t start) {
    DecodeResult r;
    auto fail = [&r, start](DecodeError e, std::size_t at, std::size_t op) {
        r.error = e;
        r.offset = at;
        r.out_length = op - start;
        return r;
    };
    if (in.empty()) return fail(DecodeError::truncated_token, 0, start);
    if (buf.size() == start) return fail(DecodeError::output_overflow, 0, start);

    const std::uint8_t header = in[0];
    const std::size_t in_size = in.size();
    const std::size_t room = buf.size() - 1;  // the header byte always needs the last one
    std::size_t ip = 1;
    std::size_t op = start;

    for (;;) {
        if (ip >= in_size) return fail(DecodeError::missing_end_marker, ip, op);
        const std::size_t at = ip;
        const Token token = read_token(in, ip);
        if (token.kind == TokenKind::end) {
            if (ip + 1 != in_size) return fail(DecodeError::trailing_bytes, ip + 1, op);
            buf[op++] = header;
            r.out_length = op - start;
            return r;
        }
        if (in_size - ip < token.size) return fail(DecodeError::truncated_token, at, op);
        const std::size_t len = token.length;
        switch (token.kind) {
            case TokenKind::literal_run:
                if (room - op < len) return fail(DecodeError::output_overflow, at, op);
                copy_forward(&buf[op], &in[ip + 1], len);
                break;
            case TokenKind::short_fill:
            case TokenKind::long_fill:
                if (room - op < len) return fail(DecodeError::output_overflow, at, op);
                buf[op] = in[ip + token.size - 1];
                copy_forward(&buf[op + 1], &buf[op], len - 1);
                break;
            default:  // a copy: near, far or middle
                if (token.distance == 0 || token.distance > op)
                    return fail(DecodeError::bad_distance, at, op);
                if (room - op < len) return fail(DecodeError::output_overflow, at, op);
                copy_forward(&buf[op], &buf[op - token.distance], len);
        }
        ip += token.size;
        op += len;
    }
}

}  // namespace

DecodeResult unpack(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                    const UnpackOptions& options) {
    const bool forward = options.direction == Direction::forward;
    // The part next to the data that a copy can reach, whatever room `out` leaves: a caller
    // that does not know the data's size hands a destination of MAX_DATA bytes, and the
    // packer's smaller part, when the data left it less room, is the same bytes nearest
    // the data.
    const std::span<const std::uint8_t> dict = usable_prefix(options.prefix, 0, options.direction);
    if (forward && dict.empty()) return decode(in, out, 0);

    // Otherwise the mirror image and the dictionary go into a buffer of their own: the
    // stream reversed, the dictionary reversed and put before the output.
    std::vector<std::uint8_t> stream(in.begin(), in.end());
    std::vector<std::uint8_t> buf(dict.size() + out.size());
    if (forward) {
        std::copy(dict.begin(), dict.end(), buf.begin());
    } else {
        std::reverse(stream.begin(), stream.end());
        std::reverse_copy(dict.begin(), dict.end(), buf.begin());
    }
    DecodeResult r = decode(stream, buf, dict.size());
    const auto data = buf.begin() + static_cast<std::ptrdiff_t>(dict.size());
    if (forward)
        std::copy(data, data + static_cast<std::ptrdiff_t>(r.out_length), out.begin());
    else
        std::reverse_copy(data, data + static_cast<std::ptrdiff_t>(r.out_length), out.begin());
    // A token's first byte, counted from the start of the stream as it is.
    if (!forward && !r.ok() && r.offset < in.size()) r.offset = in.size() - 1 - r.offset;
    return r;
}

}  // namespace zxsqz
