// token.hpp - read_token: the one reader of PackedStream tokens.
//
// Every token is told by the top bits of its first byte (format.hpp gives the ranges);
// its fields follow in the next one or two bytes, a literal run's data after its token
// byte. The decoder, the in-place delta and the token names of messages (token_name in
// zxsqz/unpack.hpp) all read tokens here, so there is one place that knows the layout.
// read_token never reads past the stream: a token cut off by the stream's end reads its
// missing bytes as 0 and reports its full size, so a caller that must refuse it compares
// size with the bytes left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zxsqz/format.hpp"

namespace zxsqz::detail {

enum class TokenKind { literal_run, short_fill, long_fill, near_copy, far_copy, middle_copy, end };

struct Token {
    TokenKind kind;
    std::size_t size;      // stream bytes, token byte to last field or literal byte
    std::size_t length;    // bytes of output; 0 for the end marker
    std::size_t distance;  // copies only: how far back the copy reads
};

// The kind of the token whose first byte is t.
constexpr TokenKind token_kind(std::uint8_t t) {
    if (t < SHORT_FILL) return TokenKind::literal_run;
    if (t == END_MARKER) return TokenKind::end;
    if (t < LONG_FILL) return TokenKind::short_fill;
    if (t < NEAR_COPY) return TokenKind::long_fill;
    if (t < FAR_COPY) return TokenKind::near_copy;
    if (t < MIDDLE_COPY) return TokenKind::far_copy;
    return TokenKind::middle_copy;
}

// Its name in messages: "literal run", "near copy", ...
constexpr const char* token_name(TokenKind kind) {
    switch (kind) {
        case TokenKind::literal_run:
            return "literal run";
        case TokenKind::short_fill:
            return "short fill";
        case TokenKind::long_fill:
            return "long fill";
        case TokenKind::near_copy:
            return "near copy";
        case TokenKind::far_copy:
            return "far copy";
        case TokenKind::middle_copy:
            return "middle copy";
        case TokenKind::end:
            return "end marker";
    }
    return "token";
}

// The token whose first byte is in[at] (at < in.size()).
inline Token read_token(std::span<const std::uint8_t> in, std::size_t at) {
    auto field = [&](std::size_t k) -> std::size_t { return at + k < in.size() ? in[at + k] : 0; };
    const std::uint8_t t = in[at];
    const TokenKind kind = token_kind(t);
    switch (kind) {
        case TokenKind::literal_run:
            return {kind, std::size_t{t} + 2, std::size_t{t} + 1, 0};
        case TokenKind::end:
            return {kind, 1, 0, 0};
        case TokenKind::short_fill:
            return {kind, 2, (t & 0x1Fu) + 1, 0};
        case TokenKind::long_fill:
            return {kind, 3, ((t & 0x1Fu) << 8 | field(1)) + 1, 0};
        case TokenKind::near_copy:
            return {kind, 2, (t & 7u) + 2, (t & 0x38u) << 5 | field(1)};
        case TokenKind::far_copy:
            return {kind, 3, field(1), (t & 0x1Fu) << 8 | field(2)};
        case TokenKind::middle_copy:
            return {kind, 2, (t & 7u) + 2, 2048 + ((t & 0x18u) << 5 | field(1))};
    }
    return {kind, 1, 0, 0};
}

}  // namespace zxsqz::detail
