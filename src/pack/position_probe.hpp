// position_probe.hpp - what the parses that weigh many covers ask of the searches at a
// position, and the writer of the token they choose there.
//
// The optimal parse and the parse for unpacking speed both weigh, at a position, every
// length of every token form: so each needs the run of equal bytes from it, the longest
// match within MAX_DISTANCE (any copy), and the longest within MAX_MIDDLE_DISTANCE and
// within MAX_NEAR_DISTANCE, cut at MAX_SHORT_COPY (the copies of price 2). probe_position
// asks ChainSearch, and NearSearch only when the longest match lies beyond
// MAX_NEAR_DISTANCE.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/chain_search.hpp"
#include "pack/near_search.hpp"
#include "pack/token.hpp"

namespace zxsqz::detail {

struct PositionProbe {
    std::uint16_t fill = 0;          // equal bytes from pos, cut at MAX_FILL
    std::uint8_t far_length = 0;     // longest match within MAX_DISTANCE, cut at MAX_COPY
    std::uint8_t middle_length = 0;  // longest within MAX_MIDDLE_DISTANCE, cut at 9; 0: none
    std::uint8_t near_length = 0;    // longest within MAX_NEAR_DISTANCE, cut at 9; 0: none
    std::uint16_t far_distance = 0;
    std::uint16_t middle_distance = 0;
    std::uint16_t near_distance = 0;
};

// What the searches find at pos (< body), for a parse that asks at ascending positions.
PositionProbe probe_position(ChainSearch& chain, NearSearch& near_search, std::size_t pos,
                             std::size_t body);

// Writes the token of the given kind and length from pos (a form the probe there allows:
// a copy takes the distance its kind names) to out at `at`; in is the data. Returns the
// position in out after it.
std::size_t write_probed_token(std::uint8_t* out, std::size_t at, TokenKind kind,
                               std::size_t length, const PositionProbe& probe,
                               const std::uint8_t* in, std::size_t pos);

}  // namespace zxsqz::detail
