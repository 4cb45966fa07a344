// datagen.hpp - seeded generators of test and benchmark data, one per kind of input.
//
// Every generator is a pure function of its arguments and seed: the same call gives the
// same bytes on every machine (std::mt19937 is fully specified; values are taken from its
// raw output, not through the library's distributions, whose results vary by vendor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/bytes.hpp"

namespace zxsqz::testing {

class Rng {
  public:
    explicit Rng(std::uint32_t seed) : gen_(seed) {}
    std::uint32_t next() { return static_cast<std::uint32_t>(gen_()); }
    // Uniform enough for test data: n is small next to 2^32.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 24); }

  private:
    std::mt19937 gen_;
};

// Bytes with no structure at all.
inline Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    Rng rng(seed);
    Bytes out(n);
    for (auto& b : out) b = rng.byte();
    return out;
}

// Independent symbols drawn from the first `symbols` letters of an alphabet.
inline Bytes alphabet_bytes(std::size_t n, std::uint32_t symbols, std::uint32_t seed) {
    Rng rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>('a' + rng.below(symbols));
    return out;
}

// Runs of one byte value, each 1 to max_run bytes long.
inline Bytes run_bytes(std::size_t n, std::uint32_t max_run, std::uint32_t seed) {
    Rng rng(seed);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const std::uint8_t b = rng.byte();
        std::size_t len = 1 + rng.below(max_run);
        while (len-- > 0 && out.size() < n) out.push_back(b);
    }
    return out;
}

// A random block of `period` bytes repeated over and over.
inline Bytes periodic_bytes(std::size_t n, std::size_t period, std::uint32_t seed) {
    const Bytes unit = random_bytes(period, seed);
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = unit[i % period];
    return out;
}

// English-like text: words from a small vocabulary with spaces, punctuation and lines.
inline Bytes text_bytes(std::size_t n, std::uint32_t seed) {
    static const char* const words[] = {
        "the",  "of",     "and",   "to",     "in",     "screen", "pixel",     "byte", "copy",
        "fill", "packed", "data",  "loader", "tape",   "is",     "a",         "that", "for",
        "with", "as",     "on",    "memory", "ZX",     "colour", "attribute", "row",  "column",
        "run",  "sprite", "level", "music",  "border", "ink",    "paper",     "flash"};
    Rng rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng.below(sizeof words / sizeof words[0])];
        const std::uint32_t r = rng.below(16);
        s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
    }
    return Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Screen-like data: mostly empty or solid areas, a few repeated sprite rows and some noise,
// in the proportions of a typical game screen.
inline Bytes screen_bytes(std::size_t n, std::uint32_t seed) {
    Rng rng(seed);
    Bytes sprites = random_bytes(64, seed ^ 0x5A5A5A5Au);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const std::uint32_t kind = rng.below(8);
        std::size_t len = 4 + rng.below(60);
        if (kind < 3) {  // blank or solid stretch
            const std::uint8_t b = kind == 0 ? 0xFF : 0x00;
            while (len-- > 0 && out.size() < n) out.push_back(b);
        } else if (kind < 6) {  // a sprite row seen before
            const std::size_t at = rng.below(48);
            for (std::size_t i = 0; i < 16 && out.size() < n; ++i) out.push_back(sprites[at + i]);
        } else {  // detail
            while (len-- > 0 && out.size() < n) out.push_back(rng.byte());
        }
    }
    return out;
}

// Data in which every pair of adjacent bytes differs from every other pair, up to 65536
// bytes: no stretch of two or more bytes occurs twice, so it offers no copy, and no fill
// longer than two bytes. The sequence s[n] = 2 s[n-1] + 5 s[n-2] over GF(256) runs through
// every pair of bytes but 0,0 before it repeats; the seed picks where it starts and
// turns the byte values.
inline Bytes unrepeated_bytes(std::size_t n, std::uint32_t seed) {
    constexpr std::size_t PERIOD = 65535;
    auto times = [](unsigned a, unsigned b) {  // multiplication in GF(2^8) mod x^8+x^4+x^3+x+1
        unsigned r = 0;
        for (; b != 0; b >>= 1) {
            if (b & 1) r ^= a;
            a <<= 1;
            if (a & 0x100) a ^= 0x11B;
        }
        return r;
    };
    Bytes cycle(PERIOD);
    unsigned x = 0, y = 1;
    for (auto& b : cycle) {
        b = static_cast<std::uint8_t>(x);
        const unsigned next = times(2, y) ^ times(5, x);
        x = y;
        y = next;
    }
    const std::size_t turn = seed % PERIOD;
    const auto mask = static_cast<std::uint8_t>(seed >> 16);
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = cycle[(turn + i) % PERIOD] ^ mask;
    return out;
}

// Unrepeated data in which the block of `block` bytes at position `at` is repeated
// `distance` bytes later: apart from pairs the block itself makes, the only earlier
// occurrence of two or more bytes lies at that distance.
inline Bytes repeat_at(std::size_t n, std::size_t at, std::size_t block, std::size_t distance,
                       std::uint32_t seed) {
    Bytes out = unrepeated_bytes(n, seed);
    for (std::size_t i = 0; i < block && at + distance + i < n; ++i)
        out[at + distance + i] = out[at + i];
    return out;
}

// Runs of letters from a small alphabet, so that runs of one byte value recur with many
// lengths: each run is 1 to max_run bytes long, and one in eight is 1 to long_run bytes.
inline Bytes letter_runs(std::size_t n, std::uint32_t symbols, std::uint32_t max_run,
                         std::uint32_t long_run, std::uint32_t seed) {
    Rng rng(seed);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const auto b = static_cast<std::uint8_t>('a' + rng.below(symbols));
        std::size_t len = 1 + rng.below(rng.below(8) == 0 ? long_run : max_run);
        while (len-- > 0 && out.size() < n) out.push_back(b);
    }
    return out;
}

// The mixture that tries the cost classes of a parse against each other: fills of every
// length class (2 to 32, 33 to 8192, and past it), each next to runs of 2 and 3 bytes and
// short literal stretches, and copies of 2 to 300 bytes from every distance class (up to
// 2047, 2048 to 3071, 3072 to 8191). Byte values come from a small set, so that short
// pairs recur far apart and their nearest earlier occurrence often lies beyond 3071.
inline Bytes token_mixture(std::size_t n, std::uint32_t seed) {
    static constexpr std::size_t DISTANCE_EDGES[][2] = {{1, 2047}, {2048, 3071}, {3072, 8191}};
    Rng rng(seed);
    Bytes out;
    out.reserve(n);
    auto value = [&] { return static_cast<std::uint8_t>(rng.below(12)); };
    auto put = [&](std::size_t len, std::uint8_t b) {
        while (len-- > 0 && out.size() < n) out.push_back(b);
    };
    while (out.size() < n) {
        switch (rng.below(6)) {
            case 0: {  // a fill: mostly short, some long, a few past the longest fill
                const std::uint32_t r = rng.below(8);
                const std::uint32_t len = r < 5   ? 2 + rng.below(31)
                                          : r < 7 ? 33 + rng.below(268)
                                                  : 33 + rng.below(8300 - 32);
                put(len, value());
                break;
            }
            case 1:  // a run of 2 or 3
                put(2 + rng.below(2), value());
                break;
            case 2:  // a few bytes that rarely form runs
                for (std::size_t k = 1 + rng.below(6); k > 0 && out.size() < n; --k)
                    out.push_back(rng.byte());
                break;
            default: {  // a copy from some distance class, if the data reaches back so far
                const auto& edge = DISTANCE_EDGES[rng.below(3)];
                if (out.size() < edge[0]) {
                    put(1, value());
                    break;
                }
                const std::size_t top = std::min(edge[1], out.size());
                const std::size_t d =
                    edge[0] + rng.below(static_cast<std::uint32_t>(top - edge[0] + 1));
                const std::size_t len = 2 + rng.below(rng.below(4) == 0 ? 299 : 8);
                for (std::size_t k = 0; k < len && out.size() < n; ++k)
                    out.push_back(out[out.size() - d]);
            }
        }
    }
    return out;
}

}  // namespace zxsqz::testing
