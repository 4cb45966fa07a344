// match.hpp - what a match search reports, and the verbs every search shares.
//
// A search runs over the body of the data (all but its last byte) in source order:
//
//   Match find(pos)          the longest earlier occurrence of the bytes at pos, within
//                            MAX_DISTANCE bytes back, cut at MAX_COPY bytes and at the end
//                            of the body; of equally long ones, the nearest. pos has been
//                            seen afterwards.
//   void skip(pos, count)    positions pos .. pos + count - 1 are covered by a token and
//                            never searched, but later matches may start in them.
//
// The packer calls find at every step and skip for the rest of each token it writes, so
// every position of the body is seen exactly once, in ascending order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zxsqz::detail {

struct Match {
    int length = 0;    // 0: no earlier byte equals the byte at pos
    int distance = 0;  // 1 .. MAX_DISTANCE when length > 0
};

}  // namespace zxsqz::detail
