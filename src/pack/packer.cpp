// packer.cpp - pack_stream: the workspace and the choice of parse.
#include "zxsqz/packer.hpp"

#include <algorithm>
#include <cassert>
#include <memory>
#include <vector>

#include "pack/chain_search.hpp"
#include "pack/fast_unpack_parse.hpp"
#include "pack/greedy_parse.hpp"
#include "pack/optimal_parse.hpp"

namespace zxsqz {

// Gives each parse the name it is known by; a value outside the three listed falls through the
// switch to "?".
const char* parse_name(Parse parse) {
    switch (parse) {
        case Parse::greedy:
            return "greedy";
        case Parse::best:
            return "best";
        case Parse::fast_unpack:
            return "fast-unpack";
    }
    return "?";
}

namespace {

struct ParseTables {
    detail::ChainSearch::Tables chains;
    // The other parses' tables grow on their first use.
    detail::OptimalTables optimal;
    detail::FastUnpackTables fast_unpack;
};

}  // namespace

struct PackWorkspace::Impl {
    ParseTables tables;
};

// The tables are left uninitialised: every search clears what it reads first.
PackWorkspace::PackWorkspace() : impl_(std::make_unique_for_overwrite<Impl>()) {}
// Defaulted here, where Impl is complete, because the unique_ptr that owns it needs the full type
// to destroy or move it.
PackWorkspace::~PackWorkspace() = default;
PackWorkspace::PackWorkspace(PackWorkspace&&) noexcept = default;
PackWorkspace& PackWorkspace::operator=(PackWorkspace&&) noexcept = default;

std::span<const std::uint8_t> usable_prefix(std::span<const std::uint8_t> prefix,
                                            std::size_t data_size, Direction direction) {
    // Room left beside the data within MAX_DATA, held at 0 when the data already fills it so the
    // subtraction cannot wrap.
    const std::size_t room = data_size < MAX_DATA ? MAX_DATA - data_size : 0;
    const std::size_t n = std::min({prefix.size(), room, std::size_t{MAX_DISTANCE}});
    // A forward stream copies from bytes before the data, so it keeps the prefix's last n bytes; a
    // backward stream keeps its first n, the ones that end up nearest the reversed data.
    return direction == Direction::forward ? prefix.last(n) : prefix.first(n);
}

namespace {

// Packs in[start..] forward, with in[0..start) as the dictionary before it.
std::size_t pack_forward(std::span<const std::uint8_t> in, std::size_t start,
                         std::span<std::uint8_t> out, const PackOptions& options, ParseTables& w) {
    // Greedy breaks out of the switch to reach the chain search below, as does any value not
    // listed.
    switch (options.parse) {
        case Parse::greedy:
            break;
        case Parse::best:
            return detail::pack_optimal(in, out, w.chains, w.optimal, nullptr, start);
        case Parse::fast_unpack:
            return detail::pack_fast_unpack(in, out, w.chains, w.fast_unpack, options.byte_weight,
                                            start);
    }
    detail::ChainSearch search(in, in.size() - 1, w.chains);
    return detail::pack_greedy(in, out, search, start);
}

}  // namespace

std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        const PackOptions& options, PackWorkspace& workspace) {
    assert(!data.empty() && data.size() <= MAX_DATA);
    assert(out.size() >= packed_bound(data.size()));
    ParseTables& w = workspace.impl_->tables;
    const bool forward = options.direction == Direction::forward;
    const std::span<const std::uint8_t> dict =
        usable_prefix(options.prefix, data.size(), options.direction);
    // A forward stream with no usable dictionary is packed straight from data, with no copy into a
    // buffer.
    if (forward && dict.empty()) return pack_forward(data, 0, out, options, w);

    // Otherwise the parses see one buffer: the dictionary, then the data, both reversed
    // for a backward stream, which is then the reversal of what they write.
    std::vector<std::uint8_t> in(dict.size() + data.size());
    if (forward) {
        std::copy(dict.begin(), dict.end(), in.begin());
        std::copy(data.begin(), data.end(), in.begin() + static_cast<std::ptrdiff_t>(dict.size()));
    } else {
        // Reversing each part puts the reversed dictionary directly before the reversed data, so
        // the parses always see the dictionary in front of the data.
        std::reverse_copy(dict.begin(), dict.end(), in.begin());
        std::reverse_copy(data.begin(), data.end(),
                          in.begin() + static_cast<std::ptrdiff_t>(dict.size()));
    }
    // The parses start at dict.size(): the dictionary is there only as a source for copies and is
    // never written to out.
    const std::size_t n = pack_forward(in, dict.size(), out, options, w);
    // Only the first n bytes of out hold the stream, so only those are reversed.
    if (!forward) std::reverse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        const PackOptions& options) {
    // Builds a fresh workspace on every call; callers packing many blocks can pass their own to
    // the other overload and reuse its tables.
    PackWorkspace workspace;
    return pack_stream(data, out, options, workspace);
}

}  // namespace zxsqz
