// tap_test.cpp - .tap blocks and BASIC lines byte by byte, tapes read back by tzxlist, the
// relocated depackers, and where plan_tape puts the code block.
#include "zx/tap.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "zx/depacker_image.hpp"
#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TapBlock, LengthFlagPayloadAndXorChecksum) {
    Bytes tape;
    append_tap_block(tape, TAP_DATA_FLAG, Bytes{0x01, 0x02, 0x80});
    // length 5 (flag, 3 bytes, checksum); FF ^ 01 ^ 02 ^ 80 = 7C
    EXPECT_EQ(tape, (Bytes{0x05, 0x00, 0xFF, 0x01, 0x02, 0x80, 0x7C}));
    append_tap_block(tape, TAP_HEADER_FLAG, Bytes{});
    EXPECT_EQ(tape.size(), 7u + 4u);
    EXPECT_EQ(Bytes(tape.end() - 4, tape.end()), (Bytes{0x02, 0x00, 0x00, 0x00}));
    EXPECT_THROW(append_tap_block(tape, 0xFF, Bytes(TAP_MAX_PAYLOAD + 1)), std::length_error);
}

TEST(TapHeader, TypeNamePaddedOrCutLengthAndParameters) {
    EXPECT_EQ(tap_header(TapFileType::code, "pic", 6912, 16384, 32768),
              (Bytes{3, 'p', 'i', 'c', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x00, 0x1B, 0x00, 0x40,
                     0x00, 0x80}));
    const Bytes program = tap_header(TapFileType::program, "a_long_file_name", 36, 10, 36);
    EXPECT_EQ(std::string(program.begin() + 1, program.begin() + 11), "a_long_fil");
    EXPECT_EQ(program[0], 0);
    EXPECT_EQ(program.size(), 17u);
}

TEST(BasicLine, NumberWithItsHiddenFormAndLineLayout) {
    Bytes text{TOKEN_CLEAR};
    append_basic_number(text, 24063);
    EXPECT_EQ(text, (Bytes{0xFD, '2', '4', '0', '6', '3', 0x0E, 0, 0, 0xFF, 0x5D, 0}));
    const Bytes line = basic_line(10, text);
    // number big-endian, length of text + CR little-endian, text, CR
    EXPECT_EQ(Bytes(line.begin(), line.begin() + 4), (Bytes{0, 10, 13, 0}));
    EXPECT_EQ(line.back(), 13);
    EXPECT_EQ(line.size(), text.size() + 5);
    EXPECT_THROW(basic_line(10000, text), std::invalid_argument);
}

TEST(Depackers, RelocatedCodeIsTheAssemblerOutputAtThatAddress) {
    for (const auto* image : {&detail::DEPACK_SMALL_IMAGE, &detail::DEPACK_FAST_IMAGE,
                              &detail::DEPACK_SCREEN_IMAGE, &detail::DEPACK_SCREEN_SMALL_IMAGE,
                              &detail::DEPACK_SMALL_BACK_IMAGE, &detail::DEPACK_FAST_BACK_IMAGE}) {
        const Bytes moved = detail::relocate(*image, image->check_org);
        EXPECT_EQ(moved, Bytes(image->check_image.begin(), image->check_image.end()));
    }
    EXPECT_EQ(depacker_size(Depacker::small), detail::DEPACK_SMALL_IMAGE.code.size());
    EXPECT_GT(depacker_size(Depacker::fast), depacker_size(Depacker::small));
    EXPECT_EQ(depacker_size(Depacker::screen_small), detail::DEPACK_SCREEN_SMALL_IMAGE.code.size());
    EXPECT_GT(depacker_size(Depacker::screen), depacker_size(Depacker::screen_small));
}

// ---- plan_tape -------------------------------------------------------------------------

struct Refused {
    const char* what;
    std::uint32_t org;
    std::optional<std::uint32_t> run;
    std::size_t length;
    const char* message;  // a piece of the message
    Depacker depacker = Depacker::fast;
};

TEST(PlanTape, RefusesWhatCannotWorkWithAMessage) {
    const Refused cases[] = {
        {"org in the ROM", 16383, std::nullopt, 100, "outside RAM"},
        {"past the top", 65000, 65000, 537, "past the end of memory"},
        {"run before the data", 32768, 32767, 1000, "RUN 32767 is outside the data"},
        {"run after the data", 32768, 33768, 1000, "RUN 33768 is outside the data"},
        {"no run over BASIC", 23296, std::nullopt, 1000, "without RUN"},
        {"no room beside", 24064, 24064, 41400, "no room"},
        // The screen depacker draws the whole display and returns, whatever ORG says.
        {"screen elsewhere", 16385, std::nullopt, 6912, "screen depacker", Depacker::screen},
        {"screen with run", 16384, 16384, 6912, "screen depacker", Depacker::screen},
        {"screen too short", 16384, std::nullopt, 6911, "screen depacker", Depacker::screen},
        {"small screen elsewhere", 16385, std::nullopt, 6912, "screen depacker",
         Depacker::screen_small},
        {"small screen with run", 16384, 16384, 6912, "screen depacker", Depacker::screen_small},
    };
    for (const Refused& c : cases) {
        const Bytes data = testing::random_bytes(c.length, 7);  // incompressible
        const TapePlan plan =
            plan_tape({"x", c.org, c.run, c.depacker}, data.size(), testing::pack_bytes(data));
        EXPECT_NE(plan.error.find(c.message), std::string::npos) << c.what << ": " << plan.error;
    }
}

// Every plan without an error keeps these, whatever the data and its place.
void expect_sound(const TapePlan& plan, const TapeRequest& request, std::size_t n,
                  const Bytes& packed) {
    const std::uint32_t data_end = request.org + static_cast<std::uint32_t>(n);
    const std::uint32_t stream_end = plan.block_at + static_cast<std::uint32_t>(packed.size());
    const std::uint32_t code_end =
        plan.block_at + plan.block_size + (plan.leaves_basic ? PRIVATE_STACK : 0);
    EXPECT_GT(plan.block_at, LOADER_RAMTOP) << "the block would load over BASIC";
    EXPECT_LE(code_end, 0x10000u);
    EXPECT_EQ(plan.code_at, stream_end);
    EXPECT_TRUE(plan.code_at >= data_end || code_end <= request.org)
        << "the code lies in the data it unpacks";
    const bool clear = stream_end <= request.org || plan.block_at >= data_end;
    EXPECT_EQ(plan.in_place, !clear);
    if (!clear) {
        EXPECT_GE(stream_end, data_end + in_place_delta(packed));
    }
    EXPECT_EQ(plan.leaves_basic, request.org < 24064 && data_end > 23552);
}

// The screen depacker's column-order stream goes clear of the display, just above RAMTOP,
// and the start routine waits for a key after drawing it.
TEST(PlanTape, ScreenDepackerStreamStaysClearOfTheDisplay) {
    const Bytes data = testing::run_bytes(6912, 40, 12);
    const Bytes packed = testing::pack_bytes(data);
    for (const Depacker depacker : {Depacker::screen, Depacker::screen_small}) {
        const TapeRequest request{"x", 16384, std::nullopt, depacker};
        const TapePlan plan = plan_tape(request, 6912, packed);
        ASSERT_EQ(plan.error, "");
        EXPECT_FALSE(plan.in_place);
        EXPECT_TRUE(plan.waits_for_key);
        EXPECT_EQ(plan.block_at, LOADER_RAMTOP + 1u);
        EXPECT_EQ(plan.depacker_at + depacker_size(depacker), plan.block_at + plan.block_size);
        expect_sound(plan, request, 6912, packed);
    }
}

TEST(PlanTape, SeededPlacesKeepTheCodeAndTheStreamSafe) {
    std::mt19937 rng(2024);
    int planned = 0, in_place = 0;
    for (int i = 0; i < 300; ++i) {
        const std::size_t n = 1 + rng() % 42000;
        const std::uint32_t org =
            16384 + rng() % (65536 - 16384 - static_cast<std::uint32_t>(n) + 1);
        const Bytes data =
            rng() % 2 ? testing::random_bytes(n, rng()) : testing::run_bytes(n, 40, rng());
        const Bytes packed = testing::pack_bytes(data);
        const TapeRequest request{"x", org, org + static_cast<std::uint32_t>(rng() % n),
                                  rng() % 2 ? Depacker::fast : Depacker::small};
        const TapePlan plan = plan_tape(request, n, packed);
        if (!plan.error.empty()) continue;
        ++planned;
        in_place += plan.in_place;
        expect_sound(plan, request, n, packed);
    }
    EXPECT_GT(planned, 150);
    EXPECT_GT(in_place, 20);
}

// Data that ends at 65535 leaves a forward stream no room past it; a backward stream goes
// in place below the data, its start routine and depacker right below it, all above
// RAMTOP, and the start routine hands the depacker the last bytes of stream and data.
TEST(PlanTape, BackwardStreamInPlaceBelowDataThatEndsAtTheTop) {
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"a program", testing::text_bytes(20000, 41)},
        {"data that does not pack", testing::random_bytes(30000, 42)},
        {"runs", testing::run_bytes(40000, 40, 43)},
    };
    // Where the stream is longer than the data, the forward one fits nowhere.
    EXPECT_NE(plan_tape({"x", 0x10000 - 30000, 0x10000 - 30000, Depacker::small}, 30000,
                        testing::pack_bytes(cases[1].data))
                  .error,
              "");
    for (const Case& c : cases) {
        for (const Depacker depacker : {Depacker::fast, Depacker::small}) {
            SCOPED_TRACE(c.what);
            const auto n = static_cast<std::uint32_t>(c.data.size());
            const std::uint32_t org = 0x10000 - n;
            Bytes back(packed_bound(n));
            back.resize(pack_stream(c.data, back, {.direction = Direction::backward}));
            TapeRequest request{"x", org, org, depacker};
            request.direction = Direction::backward;
            const TapePlan plan = plan_tape(request, n, back);
            ASSERT_EQ(plan.error, "");
            const auto p = static_cast<std::uint32_t>(back.size());
            EXPECT_GT(plan.block_at, LOADER_RAMTOP);
            EXPECT_EQ(plan.code_at, plan.block_at);
            EXPECT_EQ(plan.stream_at, plan.block_at + plan.block_size - p);
            EXPECT_LE(plan.stream_at + p, 0x10000u);
            EXPECT_LE(plan.stream_at + in_place_delta(back, Direction::backward), org);
            EXPECT_FALSE(plan.leaves_basic);
            // The block: start routine (ld hl,stream's last byte; ld de,data's last byte;
            // call; jp run), the backward depacker, the stream.
            const Bytes tape = build_tape(request, plan, back);
            const Bytes block(tape.end() - 1 - plan.block_size, tape.end() - 1);
            const std::uint32_t hl = plan.stream_at + p - 1, de = 0xFFFF;
            EXPECT_EQ(
                Bytes(block.begin(), block.begin() + 6),
                (Bytes{0x21, static_cast<std::uint8_t>(hl), static_cast<std::uint8_t>(hl >> 8),
                       0x11, static_cast<std::uint8_t>(de), static_cast<std::uint8_t>(de >> 8)}));
            EXPECT_EQ(Bytes(block.end() - p, block.end()), back);
            EXPECT_EQ(Bytes(block.begin() + (plan.depacker_at - plan.block_at),
                            block.begin() + (plan.depacker_at - plan.block_at) +
                                depacker_size(depacker, Direction::backward)),
                      depacker_code(depacker, static_cast<std::uint16_t>(plan.depacker_at),
                                    Direction::backward));
        }
    }
}

// The hint to try the small depacker comes only where its plan works.
TEST(PlanTape, SmallDepackerHintOnlyWhereItFits) {
    // Data that does not pack, sized so that its stream and the fast depacker just miss the
    // room left beside it, while the small one may fit.
    const Bytes data = testing::random_bytes(20450, 44);
    const Bytes packed = testing::pack_bytes(data);
    int hinted = 0, refused_both = 0;
    for (std::uint32_t org = 24064; org + data.size() <= 0x10000; org += 37) {
        const TapeRequest fast{"x", org, org, Depacker::fast};
        const TapeRequest small{"x", org, org, Depacker::small};
        const std::string error = plan_tape(fast, data.size(), packed).error;
        if (error.empty()) continue;
        const bool small_fits = plan_tape(small, data.size(), packed).error.empty();
        EXPECT_EQ(error.ends_with("; the small depacker fits (--small)"), small_fits) << org;
        hinted += small_fits;
        refused_both += !small_fits;
    }
    EXPECT_GT(hinted, 0);
    EXPECT_GT(refused_both, 0);
}

// ---- Whole tapes ----------------------------------------------------------------------

TEST(BuildTape, TzxlistReadsEveryBlockWithGoodChecksumsAndTheSameDuration) {
    if (!std::filesystem::exists("/usr/bin/tzxlist")) GTEST_SKIP() << "tzxlist not installed";
    const Bytes data = testing::run_bytes(6912, 40, 11);
    const Bytes packed = testing::pack_bytes(data);
    const TapeRequest request{"screen", 16384, std::nullopt, Depacker::small};
    const TapePlan plan = plan_tape(request, data.size(), packed);
    ASSERT_EQ(plan.error, "");
    const Bytes tape = build_tape(request, plan, packed);

    testing::TempDir dir;
    testing::write_file(dir / "t.tap", std::string(tape.begin(), tape.end()));
    const auto r = testing::run_process("/usr/bin/tzxlist", {(dir / "t.tap").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = r.out.find(what); at != std::string::npos;
             at = r.out.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Checksum: "), 4u) << r.out;
    EXPECT_EQ(count("(PASS)"), 4u) << r.out;
    EXPECT_NE(r.out.find("Program: \"screen    \" LINE 10"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Bytes: \"screen    \" CODE  " + std::to_string(plan.block_at) + ", " +
                         std::to_string(plan.block_size)),
              std::string::npos)
        << r.out;
    // (sscanf: std::regex trips GCC 12's maybe-uninitialized under the sanitizers)
    const std::size_t total = r.out.find("Total tape duration:");
    ASSERT_NE(total, std::string::npos) << r.out;
    int minutes = 0;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + total, "Total tape duration: %d min, %lf sec", &minutes,
                          &seconds),
              2);
    EXPECT_NEAR(minutes * 60 + seconds, tap_load_seconds(tape), 0.01);
}

}  // namespace
}  // namespace zxsqz
