// DEFB listings: the exact bytes on disk, and failures reported.
#include "zxsqz/listing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;

// The listing is text: on disk each "\n" is the host's line end.
std::string host_text(const std::string& text) {
#ifdef _WIN32
    std::string on_disk;
    for (char ch : text) on_disk += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return on_disk;
#else
    return text;
#endif
}

struct ListingCase {
    const char* what;
    std::vector<std::uint8_t> data;
    std::string text;
};

TEST(Listing, ExactBytes) {
    std::vector<std::uint8_t> seventeen(17);
    for (std::size_t i = 0; i < seventeen.size(); ++i) seventeen[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> sixteen(16);
    for (std::size_t i = 0; i < sixteen.size(); ++i)
        sixteen[i] = static_cast<std::uint8_t>(0xF0 + i);

    const ListingCase cases[] = {
        {"no bytes", {}, "\n\n"},
        {"three bytes", {0x01, 0x02, 0xAB}, "\n\t\tDEFB\t$01,$02,$AB\n\n"},
        {"one full line", sixteen,
         "\n\t\tDEFB\t$F0,$F1,$F2,$F3,$F4,$F5,$F6,$F7,$F8,$F9,$FA,$FB,$FC,$FD,$FE,$FF\n\n"},
        {"a full line and one more", seventeen,
         "\n\t\tDEFB\t$00,$01,$02,$03,$04,$05,$06,$07,$08,$09,$0A,$0B,$0C,$0D,$0E,$0F"
         "\n\t\tDEFB\t$10\n\n"},
        {"two digits, upper case", {0x00, 0x0A, 0xFF}, "\n\t\tDEFB\t$00,$0A,$FF\n\n"},
    };
    const testing::TempDir dir;
    const fs::path path = dir / "listing.asm";
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A longer file already there must be replaced, not overwritten in part.
        testing::write_file(path, std::string(300, 'x'));
        ASSERT_TRUE(write_listing(path.string(), c.data));
        EXPECT_EQ(testing::read_file(path), host_text(c.text));
        EXPECT_EQ(listing_text(c.data), c.text);
    }
}

TEST(Listing, FailureIsReported) {
    const testing::TempDir dir;
    const std::vector<std::uint8_t> data = {0x01, 0x02, 0xAB};
    // A missing directory and a directory make the open fail; /dev/full accepts the open
    // and the buffered writes, and refuses the bytes only when the close flushes them.
    const fs::path paths[] = {dir / "missing/listing.asm", dir.path(), "/dev/full"};
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        if (path == "/dev/full" && !fs::exists(path)) continue;
        EXPECT_FALSE(write_listing(path.string(), data));
    }
}

}  // namespace
}  // namespace zxsqz
