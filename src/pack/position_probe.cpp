// position_probe.cpp - see position_probe.hpp.
#include "pack/position_probe.hpp"

#include <algorithm>

#include "pack/token_writer.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {

PositionProbe probe_position(ChainSearch& chain, NearSearch& near_search, std::size_t pos,
                             std::size_t body) {
    PositionProbe p;
    if (pos >= body) return p;
    p.fill = static_cast<std::uint16_t>(std::min<std::size_t>(chain.run_length(pos), MAX_FILL));
    const Match far = chain.find(pos);
    p.far_length = static_cast<std::uint8_t>(far.length);
    p.far_distance = static_cast<std::uint16_t>(far.distance);
    NearSearch::Found near;
    if (far.length >= 2 && far.distance <= MAX_NEAR_DISTANCE) {
        near = {far, far};  // the nearest of the longest is near enough for both
    } else if (far.length >= 3) {
        near = near_search.find(pos);
    } else if (far.length == 2 && far.distance <= MAX_MIDDLE_DISTANCE) {
        near.middle = far;  // the nearest pair, beyond MAX_NEAR_DISTANCE
    }
    // A nearest pair beyond MAX_MIDDLE_DISTANCE leaves both short forms empty: a copy of 2
    // from there is a far copy, which costs more than the two bytes as literals.
    p.middle_length = static_cast<std::uint8_t>(std::min(near.middle.length, MAX_SHORT_COPY));
    p.middle_distance = static_cast<std::uint16_t>(near.middle.distance);
    p.near_length = static_cast<std::uint8_t>(std::min(near.near.length, MAX_SHORT_COPY));
    p.near_distance = static_cast<std::uint16_t>(near.near.distance);
    return p;
}

std::size_t write_probed_token(std::uint8_t* out, std::size_t at, TokenKind kind,
                               std::size_t length, const PositionProbe& probe,
                               const std::uint8_t* in, std::size_t pos) {
    switch (kind) {
        case TokenKind::literal_run:
            return write_literal_run(out, at, in + pos, length);
        case TokenKind::short_fill:
        case TokenKind::long_fill:
            return write_fill(out, at, static_cast<int>(length), in[pos]);
        case TokenKind::near_copy:
            return write_copy(out, at, static_cast<int>(length), probe.near_distance);
        case TokenKind::middle_copy:
            return write_copy(out, at, static_cast<int>(length), probe.middle_distance);
        default:
            return write_copy(out, at, static_cast<int>(length), probe.far_distance);
    }
}

}  // namespace zxsqz::detail
