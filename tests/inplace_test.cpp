// inplace_test.cpp - in_place_delta against a decoder that really unpacks over its stream.
//
// The model decoder follows the Z80 depackers' order of reads and writes: the header byte
// first, every fill and copy token read whole before it writes, literal bytes read one at
// a time just before each is written. It works in one memory with the stream placed to
// end `delta` bytes past the output, and reports whether any write landed on a stream
// byte it had yet to read. The smallest delta it survives must be in_place_delta.
//
// The model reads tokens with its own code, not the library's read_token, on purpose:
// a fault in that reader must not hide itself by agreeing with its own output.
#include "zxsqz/inplace.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz {
namespace {

using testing::Bytes;

// Unpacks `packed` in place at `delta` in the given direction; true when the output is
// right and no write overtook the reading. Forward, the stream ends `delta` bytes past
// the output's last byte and both run upwards; backward, the stream starts `delta` bytes
// before the output's first byte, both run downwards from their last bytes, and a copy
// reads `dist` bytes above the write position.
bool unpacks_in_place(const Bytes& packed, const Bytes& data, std::size_t delta,
                      Direction direction = Direction::forward) {
    const std::size_t n = data.size(), p = packed.size();
    const std::size_t margin = p + delta + 16;  // room for a stream that sticks out
    std::vector<int> mem(margin + n + margin, -1);
    const std::size_t out = margin;
    const bool forward = direction == Direction::forward;
    const std::size_t in = forward ? out + n + delta - p : out - delta;
    for (std::size_t k = 0; k < p; ++k) mem[in + k] = packed[k];
    const std::ptrdiff_t step = forward ? 1 : -1;
    // r: the next stream byte to read; w: the next output byte to write.
    std::size_t r = forward ? in : in + p - 1;
    std::size_t w = forward ? out : out + n - 1;
    bool overtaken = false;
    auto read = [&] {
        const int b = mem[r];
        r += static_cast<std::size_t>(step);
        return b;
    };
    auto unread = [&](std::size_t at) {
        return forward ? at >= r && at < in + p : at <= r && at >= in;
    };
    auto write = [&](int b) {
        if (unread(w)) overtaken = true;
        mem[w] = b;
        w += static_cast<std::size_t>(step);
    };
    const int header = read();
    while (!overtaken) {  // once a stream byte is lost, what follows means nothing
        const int t = read();
        if (t == 0x40) break;
        if (t < 0x40) {
            for (int k = 0; k <= t; ++k) write(read());
            continue;
        }
        int len = 0, dist = 1, fill = -1;
        if (t < 0x60) {
            len = (t & 0x1F) + 1;
            fill = read();
        } else if (t < 0x80) {
            const int low = read();
            len = ((t & 0x1F) << 8 | low) + 1;
            fill = read();
        } else if (t < 0xC0) {
            len = (t & 7) + 2;
            dist = (t >> 3 & 7) << 8 | read();
        } else if (t < 0xE0) {
            len = read();
            dist = (t & 0x1F) << 8 | read();
        } else {
            len = (t & 7) + 2;
            dist = 2048 + ((t >> 3 & 3) << 8 | read());
        }
        for (int k = 0; k < len; ++k)
            write(fill >= 0 ? fill : mem[w - static_cast<std::size_t>(step * dist)]);
    }
    if (overtaken) return false;
    write(header);
    for (std::size_t k = 0; k < n; ++k)
        if (mem[out + k] != data[k]) return false;
    return true;
}

struct Input {
    const char* name;
    Bytes data;
};

// Data that packs evenly gives delta 0; data that packs well first and badly later
// makes the output run ahead of the stream in the middle, and needs more.
TEST(InPlaceDelta, IsTheSmallestDeltaAtWhichUnpackingOverItselfIsSafe) {
    using namespace testing;
    const Input inputs[] = {
        {"one byte", Bytes{0x41}},
        {"two bytes", Bytes{0x41, 0x42}},
        {"text", text_bytes(3000, 1)},
        {"screen", screen_bytes(6912, 2)},
        {"random", random_bytes(2000, 3)},
        {"runs then random",
         [] {
             Bytes b(3000, 0);
             const Bytes tail = random_bytes(500, 4);
             b.insert(b.end(), tail.begin(), tail.end());
             return b;
         }()},
        {"text then random",
         [] {
             Bytes b = text_bytes(4000, 5);
             const Bytes tail = unrepeated_bytes(700, 6);
             b.insert(b.end(), tail.begin(), tail.end());
             return b;
         }()},
        {"periodic then runs",
         [] {
             Bytes b = periodic_bytes(2000, 7, 7);
             const Bytes tail = run_bytes(2000, 3, 8);
             b.insert(b.end(), tail.begin(), tail.end());
             return b;
         }()},
    };
    for (const Direction direction : {Direction::forward, Direction::backward}) {
        const char* way = direction == Direction::forward ? "forward" : "backward";
        bool some_positive = false;
        for (const Input& in : inputs) {
            Bytes packed(packed_bound(in.data.size()));
            packed.resize(pack_stream(in.data, packed, {.direction = direction}));
            const std::size_t delta = in_place_delta(packed, direction);
            some_positive = some_positive || delta > 0;
            EXPECT_TRUE(unpacks_in_place(packed, in.data, delta, direction))
                << way << ", " << in.name << " at " << delta;
            if (delta > 0) {
                EXPECT_FALSE(unpacks_in_place(packed, in.data, delta - 1, direction))
                    << way << ", " << in.name << " at " << delta - 1;
            }
        }
        EXPECT_TRUE(some_positive) << way;
    }
}

// Streams by hand. The literal run's bytes are read just before they are written, so
// data that does not pack needs no room past the output at all.
TEST(InPlaceDelta, HandStreams) {
    struct Case {
        Bytes stream;
        std::size_t delta;
    };
    const Case cases[] = {
        {{0x41, 0x40}, 0},                    // header byte alone
        {{0x42, 0x00, 0x41, 0x40}, 0},        // literal run of 1
        {{0x41, 0x7F, 0xFF, 0x41, 0x40}, 0},  // 8192-byte fill, last token before the end
        // 8192 x 'A', 'A', 'B': the fill's last byte would land on the literal run's
        // token, still unread, unless the stream ends one byte further on.
        {{0x42, 0x7F, 0xFF, 0x41, 0x00, 0x41, 0x40}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(in_place_delta(c.stream), c.delta);
}

}  // namespace
}  // namespace zxsqz
