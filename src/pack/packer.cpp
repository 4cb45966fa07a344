// packer.cpp - pack_stream: the workspace and the choice of parse.
#include "zxsqz/packer.hpp"

#include <cassert>
#include <memory>

#include "pack/chain_search.hpp"
#include "pack/fast_unpack_parse.hpp"
#include "pack/greedy_parse.hpp"
#include "pack/optimal_parse.hpp"

namespace zxsqz {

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

struct PackWorkspace::Impl {
    detail::ChainSearch::Tables chains;
    // The other parses' tables grow on their first use.
    detail::OptimalTables optimal;
    detail::FastUnpackTables fast_unpack;
};

// The tables are left uninitialised: every search clears what it reads first.
PackWorkspace::PackWorkspace() : impl_(std::make_unique_for_overwrite<Impl>()) {}
PackWorkspace::~PackWorkspace() = default;
PackWorkspace::PackWorkspace(PackWorkspace&&) noexcept = default;
PackWorkspace& PackWorkspace::operator=(PackWorkspace&&) noexcept = default;

std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        const PackOptions& options, PackWorkspace& workspace) {
    assert(!data.empty() && data.size() <= MAX_DATA);
    assert(out.size() >= packed_bound(data.size()));
    PackWorkspace::Impl& w = *workspace.impl_;
    switch (options.parse) {
        case Parse::greedy:
            break;
        case Parse::best:
            return detail::pack_optimal(data, out, w.chains, w.optimal);
        case Parse::fast_unpack:
            return detail::pack_fast_unpack(data, out, w.chains, w.fast_unpack,
                                            options.byte_weight);
    }
    detail::ChainSearch search(data, data.size() - 1, w.chains);
    return detail::pack_greedy(data, out, search);
}

std::size_t pack_stream(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                        const PackOptions& options) {
    PackWorkspace workspace;
    return pack_stream(data, out, options, workspace);
}

}  // namespace zxsqz
