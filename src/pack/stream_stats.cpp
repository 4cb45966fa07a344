// stream_stats.cpp - counting a stream's tokens with the library's token reader, and
// pricing them with the depackers' cost models.
#include "zxsqz/stream_stats.hpp"

#include <vector>

#include "pack/depack_cost.hpp"
#include "pack/token.hpp"

namespace zxsqz {
namespace {

// Maps a token kind to its slot in stats.parts; the end token lands in the end_marker slot through
// the fall-through return.
StreamPart part_of(detail::TokenKind kind) {
    switch (kind) {
        case detail::TokenKind::literal_run:
            return StreamPart::literal_run;
        case detail::TokenKind::short_fill:
            return StreamPart::short_fill;
        case detail::TokenKind::long_fill:
            return StreamPart::long_fill;
        case detail::TokenKind::near_copy:
            return StreamPart::near_copy;
        case detail::TokenKind::middle_copy:
            return StreamPart::middle_copy;
        case detail::TokenKind::far_copy:
            return StreamPart::far_copy;
        case detail::TokenKind::end:
            break;
    }
    return StreamPart::end_marker;
}

}  // namespace

// Only the header byte and end marker have fixed names here; every other part takes the token_name
// of the kind that part_of maps to it, so these names match the decoder's messages.
const char* stream_part_name(StreamPart part) {
    switch (part) {
        case StreamPart::header_byte:
            return "header byte";
        case StreamPart::end_marker:
            return "end marker";
        default:
            break;
    }
    // The token kinds are named where the decoder's messages name them.
    for (const auto kind : {detail::TokenKind::literal_run, detail::TokenKind::short_fill,
                            detail::TokenKind::long_fill, detail::TokenKind::near_copy,
                            detail::TokenKind::middle_copy, detail::TokenKind::far_copy})
        if (part_of(kind) == part) return detail::token_name(kind);
    return "token";
}

StreamStats stream_stats(std::span<const std::uint8_t> stream, Direction direction) {
    StreamStats stats;
    // With no bytes there is no header byte to count, so the stats stay as constructed.
    if (stream.empty()) return stats;
    // A backward stream is the byte-reversal of a forward one: read in its reading order.
    std::vector<std::uint8_t> mirrored;
    if (direction == Direction::backward) {
        // mirrored must outlive every use of stream, which now views its bytes rather than the
        // caller's.
        mirrored.assign(stream.rbegin(), stream.rend());
        stream = mirrored;
    }
    auto& header = stats.parts[static_cast<std::size_t>(StreamPart::header_byte)];
    // The first byte is the header, counted once as a single byte.
    header = {1, 1, 1};
    // Both depacker totals start from their fixed costs, and each token before the end marker adds
    // its own cost.
    std::uint64_t fast = detail::DEPACK_FAST_FIXED, small = detail::DEPACK_SMALL_FIXED;
    std::size_t at = 1;
    while (at < stream.size()) {
        const detail::Token token = detail::read_token(stream, at);
        // read_token reports a cut-off token's full size, so a 3-byte token with 2 bytes left
        // gives 3 > 2 and stops uncounted.
        if (token.size > stream.size() - at) break;  // cut off by the stream's end
        PartCount& part = stats.parts[static_cast<std::size_t>(part_of(token.kind))];
        part.count += 1;
        part.data_bytes += token.length;
        part.stream_bytes += token.size;
        at += token.size;
        if (token.kind == detail::TokenKind::end) {
            // Bytes after the end marker make the stream ill-formed; the marker itself is counted
            // but adds no cost.
            stats.well_formed = at == stream.size();
            break;
        }
        fast += detail::depack_fast_tstates(token.kind, static_cast<int>(token.length));
        small += detail::depack_small_tstates(token.kind, static_cast<int>(token.length));
    }
    // Depack times are filled in only for a stream that ends exactly at its end marker.
    if (stats.well_formed) {
        stats.depack_fast_tstates = fast;
        stats.depack_small_tstates = small;
    }
    return stats;
}

}  // namespace zxsqz
