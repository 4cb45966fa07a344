// fast_unpack_parse.cpp - the parse for unpacking speed: a few bytes traded for T-states.
//
// The optimal parse keeps the shortest stream and only breaks ties by the fast depacker's
// time. This parse weighs both at once: every token costs byte_weight T-states for each of
// its stream bytes (FAST_UNPACK_BYTE for zxsqz --fast-unpack) plus what depack_cost.hpp
// says z80/depack_fast.asm spends on it, and a shortest path backwards over every body
// position finds the cover of the least total. So a byte is given up only where it saves
// at least byte_weight T-states, which in practice drops short copies and fills between
// literals, and splits fewer literal runs.
//
// Every position is probed (its run, the longest match within 8191, 3071 and 2047 bytes
// back), and from each the path weighs every literal run, every fill up to 32 and the
// whole run (and a little less) for a longer fill, every near or middle copy length and
// every far copy length: about 400 tokens a position, a few tens of milliseconds for
// 64 KiB.
#include "pack/fast_unpack_parse.hpp"

#include <algorithm>
#include <cassert>

#include "pack/depack_cost.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz::detail {
namespace {

constexpr std::size_t LONG_FILL_TRIM = 48;

}  // namespace

std::size_t pack_fast_unpack(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                             ChainSearch::Tables& chains, FastUnpackTables& tables,
                             std::uint32_t byte_weight, std::size_t start) {
    assert(start < data.size() && data.size() <= MAX_DATA);
    assert(out.size() >= packed_bound(data.size() - start));
    const std::size_t body = data.size() - 1;
    std::size_t at = 0;
    out[at++] = data[body];  // the header byte: the last byte travels first
    if (body > start) {
        ChainSearch chain(data, body, chains);
        NearSearch near(data, body, tables.near);
        std::vector<Step>& c = tables.steps;
        c.assign(body + 1, Step{});
        for (std::size_t pos = start; pos < body; ++pos) {
            static_cast<PositionProbe&>(c[pos]) = probe_position(chain, near, pos, body);
            c[pos].cost = UINT64_MAX;
        }

        // c[p].cost: the least weighted cost from p to the body's end.
        c[body].cost = 0;
        for (std::size_t p = body; p-- > start;) {
            Step& here = c[p];
            const std::size_t left = body - p;
            auto take = [&](TokenKind kind, std::size_t length, std::uint32_t bytes) {
                const std::uint64_t cost = std::uint64_t{byte_weight} * bytes +
                                           depack_fast_tstates(kind, static_cast<int>(length)) +
                                           c[p + length].cost;
                if (cost < here.cost) {
                    here.cost = cost;
                    here.form = static_cast<std::uint8_t>(kind);
                    here.length = static_cast<std::uint16_t>(length);
                }
            };
            const std::size_t literals = std::min<std::size_t>(MAX_LITERAL_RUN, left);
            for (std::size_t m = 1; m <= literals; ++m)
                take(TokenKind::literal_run, m, static_cast<std::uint32_t>(1 + m));
            const std::size_t run = std::min<std::size_t>(here.fill, left);
            for (std::size_t n = 2; n <= std::min<std::size_t>(run, MAX_SHORT_FILL); ++n)
                take(TokenKind::short_fill, n, 2);
            // Long fills: the whole run and the LONG_FILL_TRIM lengths below it, which
            // leave the run's end to a token that goes on past it, or end the fill on a
            // cheaper count. Shorter ones are not weighed; the tests check on the corpus
            // and on generated runs that no stream of the other parses weighs less.
            for (std::size_t n = run; n > MAX_SHORT_FILL && n + LONG_FILL_TRIM >= run; --n)
                take(TokenKind::long_fill, n, 3);
            // A middle match longer than the near one lies beyond 2047 (a nearer one would
            // be the near match).
            for (std::size_t n = MIN_COPY; n <= MAX_SHORT_COPY; ++n) {
                if (n <= here.near_length) {
                    take(TokenKind::near_copy, n, 2);
                } else if (n <= here.middle_length) {
                    assert(here.middle_distance > MAX_NEAR_DISTANCE);
                    take(TokenKind::middle_copy, n, 2);
                }
            }
            // Far copies of 3 to 9 bytes only from beyond 3071; nearer ones are the
            // shorter near and middle copies above.
            const std::size_t far_from =
                here.far_distance > MAX_MIDDLE_DISTANCE ? 3 : MAX_SHORT_COPY + 1;
            for (std::size_t n = far_from; n <= here.far_length; ++n)
                take(TokenKind::far_copy, n, 3);
        }

        for (std::size_t p = start; p < body; p += c[p].length)
            at = write_probed_token(out.data(), at, static_cast<TokenKind>(c[p].form), c[p].length,
                                    c[p], data.data(), p);
    }
    out[at++] = END_MARKER;
    return at;
}

}  // namespace zxsqz::detail
