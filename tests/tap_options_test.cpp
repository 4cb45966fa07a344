// tap_options_test.cpp - the tape options of the command-line tool: addresses, the checks
// made before anything is read or written, and the files saved.
#include "cli/tap_options.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "support/process.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ParseAddress, DecimalAndThreeHexSpellingsUpTo65535) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"16384", 16384},
        {"0x4000", 16384},
        {"$C000", 49152},
        {"#ffff", 65535},
        {"0", 0},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"0x10000", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
        {"-1", std::nullopt},
        {"$g0", std::nullopt},
        {"123456", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_address(text), expected) << text;
}

// The name LOAD shows: printable ASCII only, one '?' for each other character however
// many bytes it takes in UTF-8, cut to ten.
TEST(TapeName, FileNamesBecomePrintableAsciiOfTenCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"dir/game.bin", "game.bin"},
        {"a_very_long_name.bin", "a_very_lon"},
        {"\xC3\x84\xC3\x96\xC3\xBC\xE2\x82\xAC.bin", "????.bin"},  // ÄÖü€.bin
        {"line\nbreak", "line?break"},
        {"\x80\xFFx", "??x"},  // stray bytes, each its own character
        {"tab\there", "tab?here"},
    };
    for (const auto& [file, name] : cases) EXPECT_EQ(tape_name_for(file), name) << file;

    EXPECT_EQ(check_tape_name("MY GAME"), "");
    EXPECT_EQ(check_tape_name("0123456789"), "");
    for (const std::string bad : {"", "01234567890", "caf\xC3\xA9", "new\nline"})
        EXPECT_NE(check_tape_name(bad), "") << bad;
}

TapeOptions options(bool tap, std::optional<std::uint32_t> org = {},
                    std::optional<std::uint32_t> run = {}, bool small = false) {
    TapeOptions o;
    o.tap = tap;
    o.org = org;
    o.run = run;
    o.small = small;
    return o;
}

TEST(CheckTapeOptions, TapeValuesNeedTapeAndRunNeedsOrg) {
    EXPECT_EQ(check_tape_options(options(false)), "");
    EXPECT_EQ(check_tape_options(options(true)), "");
    EXPECT_NE(check_tape_options(options(false, 32768)), "");
    EXPECT_NE(check_tape_options(options(false, {}, {}, true)), "");
    EXPECT_NE(check_tape_options(options(true, {}, 32768)), "");
    EXPECT_EQ(check_tape_options(options(true, 32768, 32768)), "");
    // A --screen tape, with either screen depacker: the screen goes to 16384.
    for (TapeOptions good : {options(true), options(true, {}, {}, true)}) {
        good.screen = true;
        EXPECT_EQ(check_tape_options(good), "");
    }
    for (TapeOptions bad : {options(true, 16384), options(true, {}, 16384),
                            options(true, 16384, 16384), options(true, 16384, {}, true)}) {
        bad.screen = true;
        EXPECT_NE(check_tape_options(bad), "");
    }
}

TEST(PlanTapeFor, ScreensDefaultTo16384OtherDataNeedsOrg) {
    const Bytes screen = testing::run_bytes(6912, 30, 3);
    const TapePlan plan =
        plan_tape_for(options(true), "pic.scr", screen.size(), testing::pack_bytes(screen));
    EXPECT_EQ(plan.error, "");
    EXPECT_TRUE(plan.waits_for_key);
    const Bytes other = testing::run_bytes(6913, 30, 3);
    EXPECT_NE(plan_tape_for(options(true), "x", other.size(), testing::pack_bytes(other)).error,
              "");
}

}  // namespace
}  // namespace zxsqz::cli
