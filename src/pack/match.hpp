// match.hpp - what a match search reports, and the two questions every search answers.
//
// A search runs over the body of the data (all but its last byte), asked at ascending
// positions; a parse may pass positions by (those inside a token it wrote), and later
// matches may still start in them.
//
//   Match find(pos)               the longest earlier occurrence of the bytes at pos, within
//                                 MAX_DISTANCE bytes back, cut at MAX_COPY bytes and at the
//                                 end of the body; of equally long ones, the nearest. A
//                                 single byte is no match. A match of two bytes may lie
//                                 farther back than MAX_MIDDLE_DISTANCE, where a copy of it
//                                 costs more than the two bytes as literals: the parses
//                                 weigh that, the searches do not.
//   std::size_t run_length(pos)   the number of bytes from pos up to the body's end that
//                                 equal the byte at pos (1 or more): the fill a parse may
//                                 write there. A search that keeps runs itself answers
//                                 from them, so the parse and the search scan a run once.
//
// PlainSearch (plain_search.hpp) tries every distance and is the reference; ChainSearch
// (chain_search.hpp) gives the same answers from prefix chains and run records.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace zxsqz::detail {

struct Match {
    int length = 0;    // 0: no earlier bytes equal the bytes at pos
    int distance = 0;  // 1 .. MAX_DISTANCE when length > 0
};

template <class S>
concept MatchSearch = requires(S& search, std::size_t pos) {
    { search.find(pos) } -> std::same_as<Match>;
    { search.run_length(pos) } -> std::same_as<std::size_t>;
};

}  // namespace zxsqz::detail
