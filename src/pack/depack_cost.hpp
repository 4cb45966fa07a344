// depack_cost.hpp - what z80/depack_fast.asm and z80/depack_small.asm spend on each token,
// in T-states.
//
// The optimal parse weighs streams of equal length by depack_fast's model and keeps the
// one that the fast depacker unpacks soonest; stream_stats prices a stream by both. The
// figures are counted from the routines, token by token, and the Z80 emulator tests hold
// each model to its routine: over every corpus stream the model's total must equal the
// T-states measured, and on the edge-case streams each token's own. So when a routine
// changes, those tests fail until its figures below follow it. The backward routines
// are their forward twins mirrored instruction for instruction, each swapped instruction
// as long as the one it replaces: a backward stream costs what its mirror costs forward.
//
// A token's cost runs from the load of its token byte in the dispatch up to the load of
// the next token byte; the entry, the end marker and the return are the fixed cost.
//
// depack_fast has three copies of the dispatch, and each costs the same for each kind of
// token, so a token costs the same wherever it stands. The dispatch costs 34 T to a near
// copy, 29 to a literal run or a fill, 48 to a far copy and 58 to a middle copy.
//
//   kind           length n        T-states, dispatch included
//   literal run    1               67       (one LDI)
//                  2 .. 64         51 + 21 n (LDI, then LDIR for the other n - 1)
//   short fill     2 .. 32         FILL below, from 184
//   long fill      33 .. 8192      FILL below, from 208
//   near copy      2               174      (two LDI)
//                  3 .. 9          137 + 21 n (LDIR for n - 2 bytes, then two LDI)
//   middle copy    2 .. 9          the near copy's + 35 (two more steps to make it one,
//                                  and the longer dispatch)
//   far copy       3 .. 255        196 + 16 n + 10 ((n - 1) / 8) - 5 (bits set in
//                                  (n - 1) % 8): one LDI, then 1, 2 and 4 LDI by the low
//                                  bits of n - 1, then turns of 8 LDI
//   header byte and end marker     36 at entry + 88 for the end marker and the return
//
//   FILL: with c = n - 1, the base + 3552 (c / 256) + (12 if c % 16 = 0, else
//   6 + 26 (c % 16)) + (23 if c % 256 < 16, else 33 + 221 ((c % 256) / 16)): c % 16
//   single stores, then turns of 16 stores, then 16 turns for each 256.
//
// depack_small moves every byte with one LDIR, 21 T a byte and 5 less for the last: a
// copy's n bytes, a literal run's n, a fill's n - 1 after it stores the fill byte once.
// Its one dispatch (load, step, double: 17 T) sends each kind its own way:
//
//   kind           T-states, dispatch included
//   literal run    53 + 21 n    dispatch, 4 steps on the way, LDIR, JR back
//   short fill     116 + 21 n   8 steps to tell it from the end marker and a long fill,
//                               then the fill byte stored once, LDIR, POP, INC
//   long fill      135 + 21 n   the short fill's way, plus its count byte (19 T more)
//   near copy      158 + 21 n   the length and distance bits from the token (51 T), the
//                               source address (57 T), LDIR, POP, INC
//   middle copy    175 + 21 n   the near copy's, plus the step that makes it one (17 T)
//   far copy       149 + 21 n   the length byte, then the near copy's source and LDIR
//   header byte and end marker  43 at entry + 90 for the end marker and the return
//
// Distances cost nothing of their own beyond the choice of kind, in either routine.
#pragma once

#include <array>
#include <cstdint>

#include "pack/token.hpp"

namespace zxsqz::detail {

// The fixed cost of every stream: the header byte read at entry, the end marker, the return.
inline constexpr std::uint32_t DEPACK_FAST_FIXED = 36 + 88;

inline constexpr std::uint32_t MIDDLE_EXTRA = 35;

// A fill of n bytes, short (base 184) or long (base 208).
constexpr std::uint32_t depack_fast_fill(std::uint32_t base, std::uint32_t n) {
    const std::uint32_t c = n - 1, low = c % 16, turns = c % 256 / 16;
    return base + 3552 * (c / 256) + (low == 0 ? 12 : 6 + 26 * low) +
           (turns == 0 ? 23 : 33 + 221 * turns);
}

// T-states of one token of the given kind and output length (a legal pair); the end
// marker's are in DEPACK_FAST_FIXED.
constexpr std::uint32_t depack_fast_tstates(TokenKind kind, int n) {
    const auto u = static_cast<std::uint32_t>(n);
    switch (kind) {
        case TokenKind::literal_run:
            return n == 1 ? 67 : 51 + 21 * u;
        case TokenKind::short_fill:
            return depack_fast_fill(184, u);
        case TokenKind::long_fill:
            return depack_fast_fill(208, u);
        case TokenKind::near_copy:
            return n == 2 ? 174 : 137 + 21 * u;
        case TokenKind::middle_copy:
            return (n == 2 ? 174 : 137 + 21 * u) + MIDDLE_EXTRA;
        case TokenKind::far_copy: {
            const std::uint32_t low = (u - 1) % 8;
            const std::uint32_t ones = (low & 1) + (low >> 1 & 1) + (low >> 2 & 1);
            return 196 + 16 * u + 10 * ((u - 1) / 8) - 5 * ones;
        }
        case TokenKind::end:
            return 0;
    }
    return 0;
}

// The fixed cost of every stream to depack_small: the header byte pushed at entry, the end
// marker, the last byte's store and the return.
inline constexpr std::uint32_t DEPACK_SMALL_FIXED = 43 + 90;

// T-states of one token of the given kind and output length (a legal pair) to
// depack_small; the end marker's are in DEPACK_SMALL_FIXED.
constexpr std::uint32_t depack_small_tstates(TokenKind kind, int n) {
    const auto bytes = 21 * static_cast<std::uint32_t>(n);
    switch (kind) {
        case TokenKind::literal_run:
            return 53 + bytes;
        case TokenKind::short_fill:
            return 116 + bytes;
        case TokenKind::long_fill:
            return 135 + bytes;
        case TokenKind::near_copy:
            return 158 + bytes;
        case TokenKind::middle_copy:
            return 175 + bytes;
        case TokenKind::far_copy:
            return 149 + bytes;
        case TokenKind::end:
            return 0;
    }
    return 0;
}

// The depackers with a cost model, for code that prices a stream for either.
enum class CostedDepacker { fast, small };

constexpr std::uint32_t depack_fixed_tstates(CostedDepacker depacker) {
    return depacker == CostedDepacker::fast ? DEPACK_FAST_FIXED : DEPACK_SMALL_FIXED;
}

constexpr std::uint32_t depack_tstates(CostedDepacker depacker, TokenKind kind, int n) {
    return depacker == CostedDepacker::fast ? depack_fast_tstates(kind, n)
                                            : depack_small_tstates(kind, n);
}

}  // namespace zxsqz::detail
