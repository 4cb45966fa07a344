// fast_unpack_parse.hpp - the parse for unpacking speed (private).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pack/chain_search.hpp"
#include "pack/near_search.hpp"
#include "pack/position_probe.hpp"

namespace zxsqz::detail {

// A body position with what the searches find there and the cheapest way on to the
// body's end: the token that starts it and the weighted cost of the whole way.
struct Step : PositionProbe {
    std::uint8_t form = 0;     // TokenKind of the token chosen here
    std::uint16_t length = 0;  // its output length
    std::uint64_t cost = 0;    // stream bytes x byte_weight + the depacker's T-states, to the end
};

// The working memory of the parse besides the chain search's tables.
struct FastUnpackTables {
    std::vector<Step> steps;  // one per body position and one for the end
    NearSearch::Tables near;
};

// Packs data[start..] (1 or more bytes; data at most MAX_DATA bytes) into out (at least
// packed_bound(data.size() - start) bytes) as the stream of the least weighted cost, with
// data[0..start) as a dictionary that copies may reach into: each stream byte weighs
// byte_weight T-states, each token what the fast depacker's model gives it. Returns the
// stream's length.
std::size_t pack_fast_unpack(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                             ChainSearch::Tables& chains, FastUnpackTables& tables,
                             std::uint32_t byte_weight, std::size_t start = 0);

}  // namespace zxsqz::detail
