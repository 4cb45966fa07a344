// scan.hpp - byte scanners shared by the packer and the match searches.
//
// Four questions asked at nearly every position, each answered a word at a time:
//
//   equal_bytes(p, from, n, b)     how many bytes from p equal b (the packer's fill scan,
//                                  and the run scan of the chain search);
//   match_length(a, b, from, n)    how many bytes from a and from b agree (every match
//                                  the chain search measures);
//   last_of(from, to, b)           the nearest earlier byte equal to b (memrchr);
//   capped_match(...)              the nearest earlier position whose match reaches
//                                  the cut, tried on a few positions only.
//
// None reads a byte at or past the limit it is given. Most runs and most mismatches end
// within the first byte or word, so each tests that first and pays the wide loop only
// when the bytes keep agreeing: SSE2 takes 32 bytes a step for runs, eight-byte words
// take mismatches, and the first differing byte of a word comes from its trailing zeros.
//
// RunScan keeps the last run it scanned, so that a caller asking for the same run again
// (the packer's fill scan, then the chain search's run registration at the same position,
// or every step of a fill longer than MAX_FILL) pays one scan per run.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pack/match.hpp"

namespace zxsqz::detail {

// The index of the first byte, in memory order, at which two words loaded from memory
// differ; diff is their exclusive or and not 0.
inline std::size_t first_different_byte(std::uint64_t diff) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(diff) >> 3);
    else
        return static_cast<std::size_t>(std::countl_zero(diff) >> 3);
}

// The number of bytes from p, up to n, that equal b, knowing that the first `from` do:
// 32 bytes a step with SSE2, else eight, then byte by byte. Reads nothing at or past p + n.
inline std::size_t equal_bytes(const std::uint8_t* p, std::size_t from, std::size_t n,
                               std::uint8_t b) {
    std::size_t k = from;
    // Most runs in most data end at once: those need no wide compare.
    if (k < n && p[k] != b) return k;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(b));
    while (k + 32 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 16));
        const auto lo = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v)));
        const auto hi = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(y, v)));
        const std::uint32_t same = lo | hi << 16;
        if (same != 0xFFFFFFFFu) return k + static_cast<std::size_t>(std::countr_one(same));
        k += 32;
    }
#endif
    const std::uint64_t pattern = 0x0101010101010101ull * b;
    while (k + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + k, 8);
        if (w != pattern) return k + first_different_byte(w ^ pattern);
        k += 8;
    }
    while (k < n && p[k] == b) ++k;
    return k;
}

// The number of bytes from a and b that agree, knowing that the first `len` do, up to
// limit. Reads no byte at or beyond a + limit or b + limit.
inline std::size_t match_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t len,
                                std::size_t limit) {
    while (len + 8 <= limit) {
        std::uint64_t wa;
        std::uint64_t wb;
        std::memcpy(&wa, a + len, 8);
        std::memcpy(&wb, b + len, 8);
        if (wa != wb) return len + first_different_byte(wa ^ wb);
        len += 8;
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
}

// The last byte equal to b in [from, to), or null.
inline const std::uint8_t* last_of(const std::uint8_t* from, const std::uint8_t* to,
                                   std::uint8_t b) {
#if defined(__GLIBC__)
    return static_cast<const std::uint8_t*>(memrchr(from, b, static_cast<std::size_t>(to - from)));
#else
    while (to > from)
        if (*--to == b) return to;
    return nullptr;
#endif
}

// The nearest position, at most `window` bytes before in + pos, whose match from pos
// reaches limit, tried nearest first on the first two bytes; since no match is longer
// than limit, that is the nearest of the longest. Returns false, with best untouched,
// when none does or when `tries` positions sharing the first byte have failed.
inline bool capped_match(const std::uint8_t* in, std::size_t pos, std::size_t window,
                         std::size_t limit, std::size_t tries, Match& best) {
    const std::uint8_t* cur = in + pos;
    const std::uint8_t* oldest = cur - std::min(window, pos);
    const std::uint8_t* end = cur;  // candidates lie in [oldest, end)
    for (std::size_t t = 0; t < tries && end > oldest; ++t) {
        const std::uint8_t* p = last_of(oldest, end, cur[0]);
        if (p == nullptr) return false;
        if (p[1] == cur[1] && match_length(p, cur, 2, limit) == limit) {
            best = {static_cast<int>(limit), static_cast<int>(cur - p)};
            return true;
        }
        end = p;
    }
    return false;
}

// The run of equal bytes through a position, scanned once and kept.
class RunScan {
  public:
    // The number of bytes from pos (pos < end) up to end that equal in[pos]. Asked again
    // within the run last scanned, answers without scanning.
    std::size_t length(const std::uint8_t* in, std::size_t pos, std::size_t end) {
        if (pos < from_ || pos >= end_) {
            from_ = pos;
            end_ = pos + equal_bytes(in + pos, 1, end - pos, in[pos]);
        }
        return end_ - pos;
    }

  private:
    std::size_t from_ = 0;  // every byte in [from_, end_) is the same,
    std::size_t end_ = 0;   // and the one at end_ (if before the end) differs
};

}  // namespace zxsqz::detail
