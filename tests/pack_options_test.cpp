// pack_options_test.cpp - backward streams and dictionaries: what PackOptions adds to a
// stream, proved by decoding, by the stream's definition, and on related real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/unpack.hpp"

namespace zxsqz {
namespace {

using testing::Bytes;

Bytes pack_with(const Bytes& data, const PackOptions& options) {
    Bytes out(packed_bound(data.size()));
    out.resize(pack_stream(data, out, options));
    return out;
}

// Decodes stream into exactly `size` bytes; empty when the decoder refuses it.
Bytes unpack_with(const Bytes& stream, std::size_t size, const UnpackOptions& options) {
    Bytes out(size);
    const DecodeResult r = unpack(stream, out, options);
    if (!r.ok() || r.out_length != size) return {};
    return out;
}

Bytes reversed(Bytes b) {
    std::reverse(b.begin(), b.end());
    return b;
}

struct Named {
    const char* name;
    Bytes data;
};

std::vector<Named> inputs() {
    using namespace testing;
    return {
        {"one byte", Bytes{7}},
        {"two bytes", Bytes{7, 9}},
        {"text", text_bytes(20000, 1)},
        {"screen", screen_bytes(6912, 2)},
        {"mixture", token_mixture(30000, 3)},
        {"random", random_bytes(3000, 4)},
        {"runs", run_bytes(65536, 300, 5)},
    };
}

// A backward stream is the reversal of the forward stream of the reversed data, for every
// parse; read from its last byte, the header byte (the data's first byte) comes first.
TEST(BackwardStream, IsTheMirrorOfTheForwardStreamOfTheMirroredData) {
    for (const Named& in : inputs()) {
        for (const Parse parse : PARSES) {
            const Bytes back =
                pack_with(in.data, {.parse = parse, .direction = Direction::backward});
            const std::string what = std::string(in.name) + ", " + parse_name(parse);
            EXPECT_EQ(back, reversed(testing::pack_bytes(reversed(in.data), parse))) << what;
            EXPECT_EQ(back.back(), in.data.front()) << what;
            EXPECT_EQ(back.front(), END_MARKER) << what;
            EXPECT_EQ(unpack_with(back, in.data.size(), {.direction = Direction::backward}),
                      in.data)
                << what;
        }
    }
}

// The decoder does not take one direction for the other, and a backward stream's faults
// are reported at the token's offset in the stream as it lies.
TEST(BackwardStream, DecoderKeepsTheDirectionsApart) {
    const Bytes data = testing::text_bytes(5000, 6);
    const Bytes back = pack_with(data, {.direction = Direction::backward});
    EXPECT_NE(unpack_with(back, data.size(), {}), data);
    const Bytes forward = testing::pack_bytes(data);
    EXPECT_NE(unpack_with(forward, data.size(), {.direction = Direction::backward}), data);

    // Last byte (read first) 'A', then a near copy from distance 5 with nothing written
    // yet: its token byte 0x80 is at offset 2 of the stream as it lies.
    const Bytes bad = {0x40, 0x05, 0x80, 'A'};
    Bytes out(16);
    const DecodeResult r = unpack(bad, out, {.direction = Direction::backward});
    EXPECT_EQ(r.error, DecodeError::bad_distance);
    EXPECT_EQ(r.offset, 2u);
}

// Copies reach into the dictionary, in both directions and with every parse, and the
// stream then decodes only with the same dictionary in place.
TEST(Dictionary, CopiesReachIntoItAndDecodingNeedsIt) {
    const Bytes dict = testing::text_bytes(12000, 7);
    // Data that repeats the dictionary's tail (forward) and head (backward) with changes.
    Bytes data = testing::text_bytes(6000, 8);
    for (std::size_t k = 0; k < 3000; ++k) data[k * 2] = dict[dict.size() - 6000 + k * 2];
    for (const Direction direction : {Direction::forward, Direction::backward}) {
        const Bytes& source = direction == Direction::forward ? data : reversed(data);
        for (const Parse parse : PARSES) {
            const std::string what =
                std::string(direction == Direction::forward ? "forward, " : "backward, ") +
                parse_name(parse);
            const Bytes with_dict = direction == Direction::forward ? dict : reversed(dict);
            const Bytes plain = pack_with(source, {.parse = parse, .direction = direction});
            const Bytes primed =
                pack_with(source, {.parse = parse, .direction = direction, .prefix = with_dict});
            EXPECT_LT(primed.size(), plain.size()) << what;
            EXPECT_EQ(
                unpack_with(primed, source.size(), {.direction = direction, .prefix = with_dict}),
                source)
                << what;
            EXPECT_NE(unpack_with(primed, source.size(), {.direction = direction}), source) << what;
        }
    }
}

// Only the dictionary's bytes next to the data count: MAX_DISTANCE of them, and no more
// than leave the data room in MAX_DATA bytes.
TEST(Dictionary, OnlyTheBytesNextToTheDataCount) {
    Bytes dict(20000);
    for (std::size_t k = 0; k < dict.size(); ++k) dict[k] = static_cast<std::uint8_t>(k);
    struct Case {
        std::size_t data_size, usable;
    };
    for (const Case c :
         {Case{100, 8191}, Case{65536 - 8191, 8191}, Case{65536 - 100, 100}, Case{65536, 0}}) {
        const auto fwd = usable_prefix(dict, c.data_size, Direction::forward);
        const auto back = usable_prefix(dict, c.data_size, Direction::backward);
        ASSERT_EQ(fwd.size(), c.usable) << c.data_size;
        ASSERT_EQ(back.size(), c.usable) << c.data_size;
        if (c.usable > 0) {
            EXPECT_EQ(fwd.data() + fwd.size(), dict.data() + dict.size());  // its tail
            EXPECT_EQ(back.data(), dict.data());                            // its head
        }
    }
    // The bytes beyond the usable part change nothing.
    const Bytes data = testing::text_bytes(4000, 9);
    Bytes other = dict;
    std::fill(other.begin(), other.end() - 8191, 0xEE);
    EXPECT_EQ(pack_with(data, {.prefix = dict}), pack_with(data, {.prefix = other}));
}

// The related files of one game: music modules and the level data packed after another
// file of their kind.
TEST(Dictionary, RelatedCorpusFilesPackSmallerAfterEachOther) {
    const std::filesystem::path dir = ZXSQZ_CORPUS_DIR;
    const std::pair<const char*, const char*> pairs[] = {
        {"mus_redplanet_menu.mus", "mus_redplanet_level1.mus"},
        {"game_tritone_tapblock3.bin", "game_tritone_tapblock5.bin"},
    };
    for (const auto& [first, second] : pairs) {
        if (!std::filesystem::exists(dir / first) || !std::filesystem::exists(dir / second)) {
            if (ZXSQZ_REQUIRE_CORPUS) FAIL() << "corpus missing: " << dir;
            GTEST_SKIP() << "corpus not found at " << dir;
        }
        const Bytes dict = testing::read_bytes(dir / first);
        Bytes data = testing::read_bytes(dir / second);
        data.resize(std::min<std::size_t>(data.size(), MAX_DATA));
        const Bytes alone = pack_with(data, {.parse = Parse::best});
        const Bytes after = pack_with(data, {.parse = Parse::best, .prefix = dict});
        EXPECT_LT(after.size(), alone.size()) << second;
        EXPECT_EQ(unpack_with(after, data.size(), {.prefix = dict}), data) << second;
    }
}

}  // namespace
}  // namespace zxsqz
