// unpack.cpp - the bounded PackedStream decoder.
//
// One pass, one token at a time. Before a token acts, three things are checked: that the
// stream still holds all of its bytes, that its output fits the destination (one byte is
// always kept back for the header byte, which the end marker appends), and, for a copy,
// that its distance is 1 or more and reaches no further back than the first output byte.
// So whatever the stream holds, nothing outside the two spans is read or written, and
// every byte that a copy reads has been written by the decoder before.
#include "zxsqz/unpack.hpp"

#include "pack/copy.hpp"
#include "pack/token.hpp"
#include "zxsqz/format.hpp"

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

DecodeResult unpack(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    DecodeResult r;
    auto fail = [&r](DecodeError e, std::size_t at) {
        r.error = e;
        r.offset = at;
        return r;
    };
    if (in.empty()) return fail(DecodeError::truncated_token, 0);
    if (out.empty()) return fail(DecodeError::output_overflow, 0);

    const std::uint8_t header = in[0];
    const std::size_t in_size = in.size();
    const std::size_t room = out.size() - 1;  // the header byte always needs the last one
    std::size_t ip = 1;
    std::size_t& op = r.out_length;

    for (;;) {
        if (ip >= in_size) return fail(DecodeError::missing_end_marker, ip);
        const std::size_t at = ip;
        const Token token = read_token(in, ip);
        if (token.kind == TokenKind::end) {
            if (ip + 1 != in_size) return fail(DecodeError::trailing_bytes, ip + 1);
            out[op++] = header;
            return r;
        }
        if (in_size - ip < token.size) return fail(DecodeError::truncated_token, at);
        const std::size_t len = token.length;
        switch (token.kind) {
            case TokenKind::literal_run:
                if (room - op < len) return fail(DecodeError::output_overflow, at);
                copy_forward(&out[op], &in[ip + 1], len);
                break;
            case TokenKind::short_fill:
            case TokenKind::long_fill:
                if (room - op < len) return fail(DecodeError::output_overflow, at);
                out[op] = in[ip + token.size - 1];
                copy_forward(&out[op + 1], &out[op], len - 1);
                break;
            default:  // a copy: near, far or middle
                if (token.distance == 0 || token.distance > op)
                    return fail(DecodeError::bad_distance, at);
                if (room - op < len) return fail(DecodeError::output_overflow, at);
                copy_forward(&out[op], &out[op - token.distance], len);
        }
        ip += token.size;
        op += len;
    }
}

}  // namespace zxsqz
