// stream_stats_test.cpp - the public counts and T-states of a stream, checked against the
// tests' own token parser and the cost models that the Z80 emulator tests hold to
// depack_fast.asm and depack_small.asm.
#include "zxsqz/stream_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pack/depack_cost.hpp"
#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "support/tokens.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz {
namespace {

using testing::Bytes;
using testing::Kind;

StreamPart part_of(Kind kind) {
    switch (kind) {
        case Kind::literal_run:
            return StreamPart::literal_run;
        case Kind::short_fill:
            return StreamPart::short_fill;
        case Kind::long_fill:
            return StreamPart::long_fill;
        case Kind::near_copy:
            return StreamPart::near_copy;
        case Kind::middle_copy:
            return StreamPart::middle_copy;
        case Kind::far_copy:
            return StreamPart::far_copy;
        case Kind::end:
            break;
    }
    return StreamPart::end_marker;
}

// The counts and T-states the tests' parser gives, against the library's; a token's
// stream bytes run from its offset to the next token's.
void expect_counts(const Bytes& data, const Bytes& stream, const std::string& what) {
    const StreamStats stats = stream_stats(stream);
    ASSERT_TRUE(stats.well_formed) << what;
    const std::vector<testing::Token> tokens = testing::parse_tokens(stream);
    std::array<PartCount, std::size(STREAM_PARTS)> expected{};
    expected[static_cast<std::size_t>(StreamPart::header_byte)] = {1, 1, 1};
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const testing::Token& t = tokens[k];
        const std::size_t next = k + 1 < tokens.size() ? tokens[k + 1].offset : stream.size();
        PartCount& c = expected[static_cast<std::size_t>(part_of(t.kind))];
        c.count += 1;
        // The parser gives the end marker a length of 1; it writes no data.
        c.data_bytes += t.kind == Kind::end ? 0 : static_cast<std::size_t>(t.length);
        c.stream_bytes += next - t.offset;
    }
    std::size_t data_bytes = 0, stream_bytes = 0;
    for (const StreamPart part : STREAM_PARTS) {
        const PartCount& got = stats[part];
        const PartCount& want = expected[static_cast<std::size_t>(part)];
        EXPECT_EQ(got.count, want.count) << what << ", " << stream_part_name(part);
        EXPECT_EQ(got.data_bytes, want.data_bytes) << what << ", " << stream_part_name(part);
        EXPECT_EQ(got.stream_bytes, want.stream_bytes) << what << ", " << stream_part_name(part);
        data_bytes += got.data_bytes;
        stream_bytes += got.stream_bytes;
    }
    EXPECT_EQ(data_bytes, data.size()) << what;
    EXPECT_EQ(stream_bytes, stream.size()) << what;
    ASSERT_TRUE(stats.depack_fast_tstates.has_value()) << what;
    ASSERT_TRUE(stats.depack_small_tstates.has_value()) << what;
    EXPECT_EQ(*stats.depack_fast_tstates,
              testing::model_tstates(stream, detail::CostedDepacker::fast))
        << what;
    EXPECT_EQ(*stats.depack_small_tstates,
              testing::model_tstates(stream, detail::CostedDepacker::small))
        << what;
}

TEST(StreamStats, CountsAndTStatesOfEveryParse) {
    const std::vector<std::pair<std::string, Bytes>> inputs = {
        {"one byte", Bytes{7}},
        {"text", testing::text_bytes(20000, 41)},
        {"mixture", testing::token_mixture(30000, 42)},
        {"runs", testing::run_bytes(65536, 9000, 43)},
    };
    for (const auto& [name, data] : inputs)
        for (const Parse parse : PARSES)
            expect_counts(data, testing::pack_bytes(data, parse), name + ", " + parse_name(parse));
    for (const auto& path : testing::corpus_files(ZXSQZ_CORPUS_DIR)) {
        Bytes data = testing::read_bytes(path);
        if (data.empty() || data.size() > 40000) continue;
        expect_counts(data, testing::pack_bytes(data, Parse::best), path.filename().string());
    }
}

// A backward stream counts and costs as the forward stream it mirrors (its routines spend
// what their forward twins spend on the mirror); a stream that is cut off, lacks its end
// marker or runs on after it is not well formed, and has no T-states.
TEST(StreamStats, BackwardAndMalformedStreams) {
    const Bytes data = testing::text_bytes(5000, 44);
    Bytes back(packed_bound(data.size()));
    back.resize(pack_stream(data, back, {.direction = Direction::backward}));
    const StreamStats stats = stream_stats(back, Direction::backward);
    const Bytes mirrored(back.rbegin(), back.rend());
    const StreamStats forward = stream_stats(mirrored);
    EXPECT_TRUE(stats.well_formed);
    for (const StreamPart part : STREAM_PARTS) {
        EXPECT_EQ(stats[part].count, forward[part].count) << stream_part_name(part);
        EXPECT_EQ(stats[part].stream_bytes, forward[part].stream_bytes);
    }
    ASSERT_TRUE(stats.depack_fast_tstates.has_value());
    ASSERT_TRUE(stats.depack_small_tstates.has_value());
    EXPECT_EQ(stats.depack_fast_tstates, forward.depack_fast_tstates);
    EXPECT_EQ(stats.depack_small_tstates, forward.depack_small_tstates);

    using testing::operator+;
    const Bytes stream = testing::pack_bytes(data);
    for (const Bytes& bad :
         {Bytes(stream.begin(), stream.end() - 1), Bytes(stream.begin(), stream.end() - 2),
          stream + Bytes{0x40}, Bytes{}}) {
        const StreamStats broken = stream_stats(bad);
        EXPECT_FALSE(broken.well_formed) << testing::to_hex(bad);
        EXPECT_FALSE(broken.depack_fast_tstates || broken.depack_small_tstates)
            << testing::to_hex(bad);
    }
}

}  // namespace
}  // namespace zxsqz
