// The plan of a game's tape: what it refuses and why, and the tape's blocks as the ROM and
// tzxlist read them. The loader itself runs in tests/z80/game_loader_test.cpp, and on Fuse
// in tests/fuse.
#include "zxsqz/game_tape.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz {
namespace {

using testing::Bytes;

GameBlock block(std::uint32_t at, std::size_t length, std::optional<unsigned> bank = {},
                unsigned seed = 1) {
    const Bytes data = testing::text_bytes(length, seed);
    // (built in steps: GCC 12 warns wrongly on "b" + std::to_string)
    std::string label = std::to_string(at);
    label.insert(label.begin(), 'b');
    if (bank) label.append("_").append(std::to_string(*bank));
    return {label, at, bank, data.size(), testing::pack_bytes(data)};
}

GameBlock bank(unsigned n, std::size_t length) {
    return block(BANK_AT, length, n, n);
}

struct Refused {
    const char* what;
    std::vector<GameBlock> blocks;
    std::uint32_t run;
    bool screen;
    const char* message;  // a piece of the message
};

TEST(PlanGameTape, RefusesWhatCannotWorkWithTheReason) {
    const Refused cases[] = {
        {"bank 0", {block(32768, 100), bank(0, 100)}, 32768, false, "bank 0 is not one"},
        {"bank 2", {block(32768, 100), bank(2, 100)}, 32768, false, "bank 2 is not one"},
        {"bank 5", {block(32768, 100), bank(5, 100)}, 32768, false, "bank 5 is not one"},
        {"bank 8", {block(32768, 100), bank(8, 100)}, 32768, false, "bank 8 is not one"},
        {"bank twice",
         {block(32768, 100), bank(3, 100), bank(3, 50)},
         32768,
         false,
         "bank 3 is given twice"},
        {"bank too big",
         {block(32768, 100), bank(4, 16385)},
         32768,
         false,
         "(16385 bytes) does not fit in bank 4"},
        {"in the ROM", {block(32768, 100), block(16383, 10)}, 32768, false, "outside RAM"},
        {"past the top",
         {block(32768, 100), block(65000, 537)},
         32768,
         false,
         "runs past the end of memory"},
        {"over BASIC",
         {block(32768, 100), block(23000, 400)},
         32768,
         false,
         "covers the printer buffer, the system variables or BASIC (23296 to 24063)"},
        {"over the stack", {block(24000, 100)}, 24000, false, "the system variables or BASIC"},
        {"over the loading screen",
         {block(32768, 100), block(16384, 6912)},
         32768,
         true,
         "covers the display (16384 to 23295)"},
        {"overlapping",
         {block(32768, 1000), block(33000, 100)},
         32768,
         false,
         "b32768 (32768 to 33767) and b33000 (33000 to 33099) overlap"},
        {"overlapping at the top",
         {block(50000, 1000), block(49152, 900)},
         50000,
         false,
         "overlap"},
        {"run outside",
         {block(32768, 100), block(40000, 100)},
         30000,
         false,
         "RUN 30000 is in no block"},
        {"run in a bank",
         {block(32768, 100), bank(1, 1000)},
         49152,
         false,
         "RUN 49152 is in no block"},
        {"no room for the loader",
         {block(24064, 65536 - 24064)},
         24064,
         false,
         "no room above RAMTOP 24063 for the loader"},
        {"no room below the banks' window",
         {block(24064, 49152 - 24064 - 100), bank(1, 100)},
         24064,
         false,
         "and below 49152 for the loader"},
    };
    for (const Refused& c : cases) {
        GameTapeRequest request{"x", c.run, false, std::nullopt, c.blocks};
        if (c.screen) request.screen = testing::pack_bytes(testing::screen_bytes(SCREEN_SIZE, 3));
        const GameTapePlan plan = plan_game_tape(request);
        EXPECT_NE(plan.error.find(c.message), std::string::npos) << c.what << ": " << plan.error;
    }
}

// Blocks in bank 0's top 16 KiB and a bank's block use the same addresses in other memory:
// no overlap. The loader then stays below 49152, where paging changes nothing.
TEST(PlanGameTape, BankZeroAndABankShareAddressesButNotMemory) {
    GameTapeRequest request{"x", 50000, false, std::nullopt, {block(50000, 8000), bank(6, 9000)}};
    const GameTapePlan plan = plan_game_tape(request);
    ASSERT_EQ(plan.error, "");
    EXPECT_LE(plan.loader_at + plan.loader_size, BANK_AT);
    EXPECT_GE(plan.loader_at, LOADER_FREE);
    EXPECT_NE(plan.needs_128k_at, 0u);
    // The bank's block loads first, then the one it shares addresses with.
    ASSERT_EQ(plan.loads.size(), 2u);
    EXPECT_EQ(plan.loads[0].block, 1u);
    EXPECT_EQ(plan.loads[1].block, 0u);
}

// A stream goes in place when nothing is in the way: ending its delta past its data.
TEST(PlanGameTape, StreamsInPlaceWhereTheyCan) {
    GameTapeRequest request{
        "x", 30000, false, std::nullopt, {block(30000, 5000), block(40000, 3000), bank(1, 4000)}};
    const GameTapePlan plan = plan_game_tape(request);
    ASSERT_EQ(plan.error, "");
    for (std::size_t i = 0; i < request.blocks.size(); ++i) {
        const GameBlock& b = request.blocks[i];
        SCOPED_TRACE(b.label);
        EXPECT_TRUE(plan.streams[i].in_place);
        EXPECT_EQ(plan.streams[i].load_at + b.stream.size(),
                  b.at + b.data_length + in_place_delta(b.stream));
    }
    EXPECT_TRUE(plan.streams[2].in_bank);
}

// A stream longer than its data by more than its delta starts, ending exactly delta past
// the data, a byte or two below the data: over the block just below, unpacked already.
// Ending further up is in place all the same, and here it is the only room there is:
// the loading screen takes the display, the two blocks fill memory from just above the
// loader nearly to the top.
TEST(PlanGameTape, StreamInPlaceMovesUpOffTheBlockBelow) {
    const Bytes code = testing::text_bytes(34536, 1);
    const Bytes packed_music = testing::random_bytes(5000, 2);  // as a packed file would be
    GameTapeRequest request{
        "x",
        25500,
        false,
        testing::pack_bytes(testing::screen_bytes(SCREEN_SIZE, 3)),
        {{"code", 25500, {}, code.size(), testing::pack_bytes(code)},
         {"music", 60036, {}, packed_music.size(), testing::pack_bytes(packed_music)}}};
    const GameBlock& music = request.blocks[1];
    const std::uint32_t end = music.at + static_cast<std::uint32_t>(music.data_length);
    const std::size_t p = music.stream.size(), delta = in_place_delta(music.stream);
    ASSERT_GT(p, music.data_length + delta) << "the stream ending delta past 65035 starts below";
    ASSERT_LT(0x10000 - end, p) << "no room above the blocks";

    const GameTapePlan plan = plan_game_tape(request);
    ASSERT_EQ(plan.error, "");
    const GameStreamPlan& s = plan.streams[1];
    EXPECT_TRUE(s.in_place);
    EXPECT_GE(s.load_at, music.at) << "clear of the code, unpacked before it";
    EXPECT_GE(s.load_at + p, end + delta) << "ends at least delta past the data";
}

// A block at the top whose stream cannot go in place (it would run past 65535) is
// unpacked before the blocks below it, while their room is still free for its stream.
TEST(PlanGameTape, BlockWithNoRoomInPlaceUnpackedWhileThereIsRoom) {
    const Bytes low = testing::text_bytes(8770, 1);
    const Bytes middle = testing::text_bytes(28362, 2);
    const Bytes top = testing::random_bytes(2587, 3);  // packs to a little more than itself
    GameTapeRequest request{"x",
                            25774,
                            false,
                            testing::pack_bytes(testing::screen_bytes(SCREEN_SIZE, 4)),
                            {{"low", 25774, {}, low.size(), testing::pack_bytes(low)},
                             {"middle", 34559, {}, middle.size(), testing::pack_bytes(middle)},
                             {"top", 62949, {}, top.size(), testing::pack_bytes(top)}}};
    ASSERT_GT(62949 + top.size() + in_place_delta(request.blocks[2].stream), 0x10000u)
        << "the top block's stream has no room in place";
    const GameTapePlan plan = plan_game_tape(request);
    ASSERT_EQ(plan.error, "");
    // The top block's stream lies where the middle block goes, so it comes first.
    const auto order = [&](std::size_t block) {
        for (std::size_t k = 0; k < plan.loads.size(); ++k)
            if (plan.loads[k].block == block) return k;
        return plan.loads.size();
    };
    EXPECT_LT(order(2), order(1));
    EXPECT_GE(plan.streams[2].load_at, 34559u);
    EXPECT_LT(plan.streams[2].load_at, 34559u + middle.size());
}

TEST(BuildGameTape, TzxlistReadsEveryBlockWithGoodChecksums) {
    if (!std::filesystem::exists("/usr/bin/tzxlist")) GTEST_SKIP() << "tzxlist not installed";
    GameTapeRequest request{"my game",
                            32768,
                            false,
                            testing::pack_bytes(testing::screen_bytes(SCREEN_SIZE, 5)),
                            {block(32768, 6000), block(26000, 2000), bank(7, 16384)}};
    const GameTapePlan plan = plan_game_tape(request);
    ASSERT_EQ(plan.error, "");
    const Bytes tape = build_game_tape(request, plan);

    testing::TempDir dir;
    testing::write_file(dir / "t.tap", testing::as_string(tape));
    const auto r = testing::run_process("/usr/bin/tzxlist", {(dir / "t.tap").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t checksums = 0, passed = 0;
    for (std::size_t at = 0; (at = r.out.find("Checksum: ", at)) != std::string::npos; ++at) {
        ++checksums;
        passed += r.out.compare(r.out.find('\n', at) - 6, 6, "(PASS)") == 0;
    }
    // BASIC and the loader with their headers, then the screen and the three blocks.
    EXPECT_EQ(checksums, 4u + 4u) << r.out;
    EXPECT_EQ(passed, checksums) << r.out;
    EXPECT_NE(r.out.find("Program: \"my game   \" LINE 10"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Bytes: \"my game   \" CODE  " + std::to_string(plan.loader_at) + ", " +
                         std::to_string(plan.loader_size)),
              std::string::npos)
        << r.out;
    // The data blocks in tape order: BASIC, the loader, then each stream.
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; (at = r.out.find("Datablock length: ", at)) != std::string::npos; ++at)
        lengths.push_back(std::stoul(r.out.substr(at + 18)));
    std::vector<std::size_t> expected{lengths.empty() ? 0 : lengths[0], plan.loader_size};
    for (const GameLoad& load : plan.loads) expected.push_back(load.length);
    EXPECT_EQ(lengths, expected) << r.out;
    EXPECT_EQ(plan.loads[0].length, request.screen->size()) << "the screen comes first";
}

}  // namespace
}  // namespace zxsqz
