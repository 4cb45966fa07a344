// tokens.hpp - a stream read back as a list of tokens, for tests that look at the
// packer's choices rather than at whole streams.
//
// This parser is the tests' own, written apart from the library's read_token on purpose:
// a fault in the library's reader must not be checked by the same reader. Only the names
// of the kinds are the library's, so that a kind read here goes to its cost model as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pack/depack_cost.hpp"
#include "pack/token.hpp"

namespace zxsqz::testing {

using Kind = detail::TokenKind;

struct Token {
    Kind kind;
    std::size_t offset;  // stream offset of the token byte
    int length;          // bytes of output
    int distance;        // copies only
};

// Splits a well-formed stream (header byte first) into its tokens, the end marker last.
std::vector<Token> parse_tokens(std::span<const std::uint8_t> stream);

// The T-states z80/depack_fast.asm, or z80/depack_small.asm, spends on a well-formed
// stream by the packer's cost models (pack/depack_cost.hpp), its tokens read by
// parse_tokens.
std::uint64_t model_tstates(std::span<const std::uint8_t> stream,
                            detail::CostedDepacker depacker = detail::CostedDepacker::fast);

}  // namespace zxsqz::testing
