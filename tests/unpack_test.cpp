// The decoder: whole streams, every token at the edges of its fields, and malformed
// streams, each refused with its own reason at the offset of the token at fault.
#include "zxsqz/unpack.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/copy.hpp"
#include "support/bytes.hpp"
#include "zxsqz/format.hpp"

namespace zxsqz {
namespace {

using testing::Bytes;
using testing::hex;
using testing::repeat;
using testing::text;
using testing::operator+;

// Decodes into a destination larger than needed, and checks that not one byte beyond
// the decoded data was touched.
Bytes decode_ok(const Bytes& stream) {
    Bytes out(MAX_DATA + 16, 0xEE);
    const DecodeResult r = unpack(stream, out);
    EXPECT_TRUE(r.ok()) << describe(r.error) << " at offset " << r.offset;
    EXPECT_EQ(out[r.out_length], 0xEE) << "wrote past the data";
    out.resize(r.out_length);
    return out;
}

struct StreamCase {
    std::string stream;
    Bytes data;
};

TEST(Unpack, WholeStreams) {
    const StreamCase cases[] = {
        {"41 40", text("A")},  // the header byte alone
        {"42 00 41 40", text("AB")},
        {"42 01 41 42 81 02 40", text("ABABAB")},  // the copy reads the A it has just written
        {"41 48 41 40", repeat(10, 'A')},          // short fill of 9, then the header byte
        {"58 60 63 00 40", repeat(100, 0x00) + text("X")},   // long fill, count field 99
        {"43 00 41 87 01 40", repeat(10, 'A') + text("C")},  // near copy of 9 from distance 1
        {"21 02 61 62 63 83 03 45 2E 00 78 C0 0C 0E 40", text("abcabcab......xbcabcab.....!")},
        {"43 00 41 C0 00 01 40", text("AC")},   // a far copy of length 0 writes nothing
        {"37 60 00 00 40", Bytes{0x00, 0x37}},  // a long fill of count field 0 writes one byte
        {"21 5F 41 40", repeat(32, 'A') + text("!")},       // longest short fill
        {"21 7F FF 41 40", repeat(8192, 'A') + text("!")},  // longest long fill
    };
    for (const auto& c : cases) EXPECT_EQ(decode_ok(hex(c.stream)), c.data) << c.stream;
}

// Every copy form at the edges of its length and distance, each after the same 8191
// distinct-enough bytes, so that the bytes copied show exactly where the copy read.
TEST(Unpack, CopiesAtTheEdgesOfTheirFields) {
    Bytes prefix;
    for (int i = 0; i < 8191; ++i) prefix.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
    Bytes runs;  // the prefix as literal runs of 64 (the last of 63)
    for (std::size_t i = 0; i < prefix.size(); i += 64) {
        const std::size_t n = std::min<std::size_t>(64, prefix.size() - i);
        runs.push_back(static_cast<std::uint8_t>(n - 1));
        runs.insert(runs.end(), prefix.begin() + static_cast<long>(i),
                    prefix.begin() + static_cast<long>(i + n));
    }
    struct CopyCase {
        Bytes token;
        std::size_t length, distance;
    };
    const CopyCase cases[] = {
        {{0x80, 0x01}, 2, 1},        {{0xBF, 0xFF}, 9, 2047},          // near
        {{0xE0, 0x00}, 2, 2048},     {{0xE5, 0x10}, 7, 2064},          // middle
        {{0xFF, 0xFF}, 9, 3071},                                       //
        {{0xC0, 0x0A, 0x01}, 10, 1}, {{0xDF, 0xFF, 0xFF}, 255, 8191},  // far
        {{0xC0, 0x01, 0x05}, 1, 5},  {{0xC0, 0x02, 0x07}, 2, 7},
    };
    for (const auto& c : cases) {
        const Bytes stream = Bytes{'!'} + runs + c.token + Bytes{0x40};
        Bytes expected = prefix;
        for (std::size_t k = 0; k < c.length; ++k)  // forward, so overlaps repeat
            expected.push_back(expected[prefix.size() - c.distance + k]);
        expected.push_back('!');
        EXPECT_EQ(decode_ok(stream), expected)
            << "length " << c.length << " distance " << c.distance;
    }
}

TEST(Unpack, LongestLiteralRun) {
    Bytes body;
    for (int i = 0; i < 64; ++i) body.push_back(static_cast<std::uint8_t>(0xC0 + i));
    EXPECT_EQ(decode_ok(Bytes{'!', 0x3F} + body + Bytes{0x40}), body + text("!"));
}

struct BadStream {
    std::string stream;
    std::size_t out_size;
    DecodeError error;
    std::size_t offset;
    const char* why;
};

TEST(Unpack, RefusesMalformedStreams) {
    using E = DecodeError;
    const BadStream cases[] = {
        {"", 64, E::truncated_token, 0, "no header byte"},
        {"41", 64, E::missing_end_marker, 1, "header byte only"},
        {"41 00 61", 64, E::missing_end_marker, 3, "ends after a whole token"},
        {"41 00", 64, E::truncated_token, 1, "literal run without its byte"},
        {"41 03 61 62", 64, E::truncated_token, 1, "literal run of 4 with 2 bytes"},
        {"41 45", 64, E::truncated_token, 1, "short fill without its fill byte"},
        {"41 60 05", 64, E::truncated_token, 1, "long fill without its fill byte"},
        {"41 60", 64, E::truncated_token, 1, "long fill without its count byte"},
        {"41 00 61 80", 64, E::truncated_token, 3, "near copy without its distance"},
        {"41 00 61 C0 05", 64, E::truncated_token, 3, "far copy without its distance"},
        {"41 00 61 E0", 64, E::truncated_token, 3, "middle copy without its distance"},
        {"41 00 61 80 00 40", 64, E::bad_distance, 3, "near copy from distance 0"},
        {"41 00 61 C0 00 00 40", 64, E::bad_distance, 3, "far copy of nothing from distance 0"},
        {"41 00 61 81 02 40", 64, E::bad_distance, 3, "distance 2 after one byte"},
        {"41 80 01 40", 64, E::bad_distance, 1, "a copy before any byte"},
        {"41 E0 00 40", 64, E::bad_distance, 1, "middle copy, 2048 back, none written"},
        {"41 00 61 C0 03 02 40", 64, E::bad_distance, 3, "far copy of 3 from 2 after one byte"},
        {"41 00 61 40 00", 64, E::trailing_bytes, 4, "a byte after the end marker"},
        {"41 40 40", 64, E::trailing_bytes, 2, "a second end marker"},
        {"41 40", 0, E::output_overflow, 0, "no room even for the header byte"},
        {"41 48 41 40", 9, E::output_overflow, 1, "fill of 9 leaves no room for the header"},
        {"41 03 61 62 63 64 40", 4, E::output_overflow, 1, "literal run overflows"},
        {"41 00 61 81 01 40", 4, E::output_overflow, 3, "copy overflows"},
        {"41 7F FF 41 7F FF 41 40", 16384, E::output_overflow, 4, "the second long fill"},
    };
    for (const auto& c : cases) {
        const Bytes stream = hex(c.stream);
        Bytes out(c.out_size + 1, 0xEE);  // one guard byte past the destination
        const DecodeResult r = unpack(stream, std::span(out).first(c.out_size));
        EXPECT_EQ(r.error, c.error) << c.why << ": " << describe(r.error);
        EXPECT_EQ(r.offset, c.offset) << c.why;
        EXPECT_EQ(out[c.out_size], 0xEE) << c.why << ": wrote past the destination";
    }
}

TEST(Unpack, ExactRoomIsEnough) {
    Bytes out(10);
    const DecodeResult r = unpack(hex("41 48 41 40"), out);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.out_length, 10u);
}

TEST(Unpack, EveryReasonHasItsOwnDescription) {
    using E = DecodeError;
    const E all[] = {E::none,
                     E::truncated_token,
                     E::bad_distance,
                     E::output_overflow,
                     E::missing_end_marker,
                     E::trailing_bytes};
    for (auto a : all) {
        for (auto b : all) {
            if (a == b) continue;
            EXPECT_STRNE(describe(a), describe(b));
        }
    }
}

// Every byte, by the ranges of the token kinds' top bits.
TEST(Unpack, NamesTheTokenEveryByteStarts) {
    struct Range {
        int first, last;
        std::string name;
    };
    const Range ranges[] = {
        {0x00, 0x3F, "literal run"}, {0x40, 0x40, "end marker"}, {0x41, 0x5F, "short fill"},
        {0x60, 0x7F, "long fill"},   {0x80, 0xBF, "near copy"},  {0xC0, 0xDF, "far copy"},
        {0xE0, 0xFF, "middle copy"},
    };
    int next = 0;
    for (const auto& r : ranges) {
        ASSERT_EQ(r.first, next) << "the ranges leave a gap";
        for (int b = r.first; b <= r.last; ++b)
            EXPECT_EQ(token_name(static_cast<std::uint8_t>(b)), r.name) << "byte " << b;
        next = r.last + 1;
    }
    EXPECT_EQ(next, 256);
}

TEST(CopyForward, RepeatsTheBytesBehindTheDestination) {
    struct Case {
        std::size_t back, count;
        std::string expected;
    };
    const Case cases[] = {
        {1, 0, "abcd...."},  // nothing copied
        {1, 4, "abcddddd"}, {2, 4, "abcdcdcd"},
        {4, 4, "abcdabcd"}, {0, 4, "abcd...."},  // onto itself: unchanged
    };
    for (const auto& c : cases) {
        std::string buf = "abcd....";
        auto* p = reinterpret_cast<std::uint8_t*>(buf.data());
        detail::copy_forward(p + 4, p + 4 - c.back, c.count);
        EXPECT_EQ(buf, c.expected) << "back " << c.back << " count " << c.count;
    }
}

}  // namespace
}  // namespace zxsqz
