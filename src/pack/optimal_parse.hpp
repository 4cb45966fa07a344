// optimal_parse.hpp - the optimal parse: its entry point, its nodes and working memory, and
// the choice of the fastest shortest cover (fastest_cover.cpp) that it calls (private).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pack/chain_search.hpp"
#include "pack/near_search.hpp"
#include "pack/position_probe.hpp"

namespace zxsqz::detail {

// One level of the parse: the farthest position that a stream of so many bytes reaches,
// and where its positions lie among the candidates.
struct Level {
    std::uint32_t reach;        // R: every position up to it costs at most this level
    std::uint32_t top;          // the candidate at reach; NONE for a level that adds nothing
    std::uint32_t first;        // the level's lowest candidate
    std::uint32_t useful_from;  // its lowest position on a shortest cover; NONE: none
};

// A position weighed by the choice among the shortest covers: what the searches find
// there, and the fastest way on from there to the body's end.
struct Candidate : PositionProbe {
    std::uint8_t form = 0;     // TokenKind of the token chosen from pos
    std::uint16_t length = 0;  // of the token chosen from pos
    std::uint32_t pos = 0;
    std::uint32_t level = 0;    // the least cost of a cover up to pos
    std::uint32_t next = 0;     // the candidate that token ends at
    std::uint32_t tstates = 0;  // from pos to the end by the chosen tokens; UNREACHED: none
};

inline constexpr std::uint32_t NONE = UINT32_MAX;
inline constexpr std::uint32_t UNREACHED = UINT32_MAX;

// The working memory of the optimal parse besides the chain search's tables: a Level per
// byte of the longest stream, a Candidate per position weighed, the near search's tables.
struct OptimalTables {
    std::vector<Level> levels;
    std::vector<Candidate> candidates;
    NearSearch::Tables near;
};

// Chooses, among the covers of the body by tokens of the least cost that pass only
// through candidates (levels[0..last] as the level pass found them), the one that the
// fast depacker unpacks in the fewest T-states, and threads it through `next` from
// candidates[0]. Returns false if a level's lowest candidate lies on a shortest cover
// while positions below it in the level were left out: then shortest covers through
// those positions were not weighed. (fastest_cover.cpp)
bool choose_fastest(std::vector<Level>& levels, std::size_t last,
                    std::vector<Candidate>& candidates, std::size_t body);

// Packs data[start..] (1 or more bytes; data at most MAX_DATA bytes) into out (at least
// packed_bound(data.size() - start) bytes) as the shortest stream that the packer's
// token forms allow, with data[0..start) as a dictionary that copies may reach into; of
// the shortest, the one the fast depacker's model gives the fewest T-states among those
// it weighs (see optimal_parse.cpp). Returns the stream's length; if exact is given, sets
// it to whether every shortest stream was weighed.
std::size_t pack_optimal(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                         ChainSearch::Tables& chains, OptimalTables& tables, bool* exact = nullptr,
                         std::size_t start = 0);

}  // namespace zxsqz::detail
