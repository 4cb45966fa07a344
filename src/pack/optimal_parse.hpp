// optimal_parse.hpp - the optimal parse's entry point and working memory (private).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pack/chain_search.hpp"
#include "pack/near_search.hpp"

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
struct Candidate {
    std::uint32_t pos;
    std::uint32_t level;         // the least cost of a cover up to pos
    std::uint16_t fill;          // equal bytes from pos, cut at MAX_FILL
    std::uint8_t far_length;     // longest match within 8191, cut at 255
    std::uint8_t middle_length;  // longest within 3071, cut at 9
    std::uint8_t near_length;    // longest within 2047, cut at 9
    std::uint8_t form;           // TokenKind of the token chosen from pos
    std::uint16_t far_distance;
    std::uint16_t middle_distance;
    std::uint16_t near_distance;
    std::uint16_t length;   // of the token chosen from pos
    std::uint32_t next;     // the candidate that token ends at
    std::uint64_t tstates;  // from pos to the end by the chosen tokens; UNREACHED: none
};

inline constexpr std::uint32_t NONE = UINT32_MAX;
inline constexpr std::uint64_t UNREACHED = UINT64_MAX;

// The working memory of the optimal parse besides the fast search's tables: a Level per
// byte of the longest stream, a Candidate per position weighed, the near search's tables.
struct OptimalTables {
    std::vector<Level> levels;
    std::vector<Candidate> candidates;
    NearSearch::Tables near;
};

// What the searches find at pos, for a parse that asks them at ascending positions: the
// run of equal bytes, the longest match within 8191, 3071 and 2047 bytes back (the last
// two cut at 9); level, form, length and next are left for the parse.
Candidate probe_position(FastSearch& chain, NearSearch& near_search, std::size_t pos,
                         std::size_t body);

// Writes the token chosen at c (form and length, from the distance its form names) to out
// at `at`; in is the data. Returns the position after it.
std::size_t write_chosen(std::uint8_t* out, std::size_t at, const Candidate& c,
                         const std::uint8_t* in);

// Chooses, among the covers of the body by tokens of the least cost that pass only
// through candidates (levels[0..last] as the level pass found them), the one that the
// fast depacker unpacks in the fewest T-states, and threads it through `next` from
// candidates[0]. Returns false if a level's lowest candidate lies on a shortest cover
// while positions below it in the level were left out: then shortest covers through
// those positions were not weighed. (fastest_cover.cpp)
bool choose_fastest(std::vector<Level>& levels, std::size_t last,
                    std::vector<Candidate>& candidates, std::size_t body);

// Packs data (1 to MAX_DATA bytes) into out (at least packed_bound(data.size()) bytes) as
// the shortest stream that the packer's token forms allow; of the shortest, the one the
// fast depacker's model gives the fewest T-states among those it weighs (see
// optimal_parse.cpp). Returns the stream's length; if exact is given, sets it to whether
// every shortest stream was weighed.
std::size_t pack_optimal(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                         FastSearch::Tables& chains, OptimalTables& tables, bool* exact = nullptr);

// Packs data as pack_optimal does, but into the stream of the least weighted cost: each
// stream byte weighs byte_weight T-states, each token what the fast depacker's model
// gives it (fast_unpack_parse.cpp). Uses tables.near and tables.candidates.
std::size_t pack_fast_unpack(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                             FastSearch::Tables& chains, OptimalTables& tables,
                             std::uint32_t byte_weight);

}  // namespace zxsqz::detail
