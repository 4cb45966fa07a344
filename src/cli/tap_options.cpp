// tap_options.cpp - checking the tape options, naming the tape and making it.
#include "cli/tap_options.hpp"

#include <cstdio>
#include <filesystem>

#include "zxsqz/game_tape.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz::cli {
namespace {

// Builds the request that both plan_tape_for and tape_image pass on, so that the plan and the
// image get the same name, org, run, depacker and direction from the same options, input and
// direction.
TapeRequest tape_request(const TapeOptions& options, const std::string& input,
                         Direction direction) {
    TapeRequest request;
    request.name = options.name ? *options.name : tape_name_for(input);
    // Without --org the data goes to RAM_START; plan_tape_for lets that pass only for screen-sized
    // data.
    request.org = options.org.value_or(RAM_START);
    request.run = options.run;
    // Two switches pick one of four depackers: --screen picks the screen pair, and --small picks
    // the smaller one of either pair.
    if (options.screen)
        request.depacker = options.small ? Depacker::screen_small : Depacker::screen;
    else
        request.depacker = options.small ? Depacker::small : Depacker::fast;
    request.direction = direction;
    return request;
}

}  // namespace

std::string tape_name_for(const std::string& path) {
    const std::string file = std::filesystem::path(path).filename().string();
    std::string name;
    // i moves forward inside the body because a UTF-8 sequence uses up several bytes; the loop
    // stops once TAP_NAME_LENGTH characters are kept, so a long name is cut short, not refused.
    for (std::size_t i = 0; i < file.size() && name.size() < TAP_NAME_LENGTH;) {
        const auto c = static_cast<unsigned char>(file[i++]);
        if (c >= 0x20 && c < 0x7F) {
            name.push_back(static_cast<char>(c));
            continue;
        }
        // A UTF-8 sequence stands for one character: its continuation bytes go with it.
        if (c >= 0xC0)
            while (i < file.size() && (static_cast<unsigned char>(file[i]) & 0xC0) == 0x80) ++i;
        // A control byte, a DEL or a stray byte from 0x80 to 0xBF turns into one '?' by itself; a
        // lead byte from 0xC0 up takes its continuation bytes with it, so "é.bin" (C3 A9) gives
        // "?.bin".
        name.push_back('?');
    }
    return name;
}

std::string check_tape_name(const std::string& name) {
    // The test works on bytes, so any UTF-8 character fails the check below, and a name longer
    // than TAP_NAME_LENGTH is refused here rather than cut.
    if (name.empty() || name.size() > TAP_NAME_LENGTH)
        return "give 1 to " + std::to_string(TAP_NAME_LENGTH) + " characters";
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return "only printable ASCII characters show right on the Spectrum";
    return {};
}

std::optional<std::uint32_t> parse_address(const std::string& text) {
    std::string digits = text;
    int base = 10;
    for (const char* prefix : {"0x", "0X", "$", "#"}) {
        // rfind(prefix, 0) is true only when the text starts with prefix; only the first prefix
        // found is taken off, so in "0x$10" the '$' is then refused as a digit.
        if (digits.rfind(prefix, 0) == 0) {
            digits.erase(0, std::char_traits<char>::length(prefix));
            base = 16;
            break;
        }
    }
    // Five digits are enough for 65535, and the cut also keeps value at 99999 or 0xFFFFF at most
    // before the range check; a bare prefix such as "$" leaves nothing and is refused.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // A letter in a decimal number leaves digit at -1, so "12a" is refused.
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * base + digit;
    }
    // "$10000" gets past the length check but comes to 65536, so it is refused here.
    if (value > 0xFFFF) return std::nullopt;
    return value;
}

namespace {

// Splits "KEY=FILE"; false when there is no '=' or nothing on either side of it.
bool split_value(const std::string& value, std::string& key, std::string& path) {
    const std::size_t eq = value.find('=');
    // "=x", "x=" and "x" are all refused; only the first '=' splits the value, so "32768=a=b"
    // gives the path "a=b".
    if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) return false;
    key = value.substr(0, eq);
    path = value.substr(eq + 1);
    return true;
}

}  // namespace

std::string parse_block_value(const std::string& value, ExtraBlock& block) {
    std::string address;
    if (!split_value(value, address, block.path)) return "'" + value + "' is not ADDR=FILE";
    const std::optional<std::uint32_t> at = parse_address(address);
    if (!at) return "'" + address + "' is not an address from 0 to 65535";
    if (*at < RAM_START) return "a block at " + address + " would start below 16384, in the ROM";
    block.at = *at;
    return {};
}

std::string parse_bank_value(const std::string& value, ExtraBlock& bank) {
    std::string number;
    if (!split_value(value, number, bank.path)) return "'" + value + "' is not N=FILE";
    // Only one decimal digit is taken: "07" or "10" is refused before is_free_bank judges the
    // digit.
    if (number.size() != 1 || number[0] < '0' || number[0] > '9')
        return "'" + number + "' is not a bank number";
    bank.at = static_cast<std::uint32_t>(number[0] - '0');
    if (!is_free_bank(bank.at))
        return "bank " + number +
               " is not one a game may fill: banks 1, 3, 4, 6 and 7 are free (5 and 2 are "
               "the memory at 16384 and 32768, 0 the one at 49152)";
    return {};
}

std::string check_tape_options(const TapeOptions& options) {
    // The checks run in order, and the first one that fails is the message shown: a game's options
    // without --tap are reported before anything else about them.
    if (options.game() && !options.tap) return "--loading-screen, --block and --bank go with --tap";
    if (options.game() && (!options.org || !options.run || options.screen))
        return "--loading-screen, --block and --bank make a game's tape: give --org and --run "
               "for FILE, and no --screen";
    if (!options.tap && (options.org || options.run || options.small))
        return "--org, --run and --small go with --tap";
    // Only the screen depackers draw a column-order image, and always onto the display.
    if (options.screen && (options.org || options.run))
        return "--org and --run do not go with --screen: the screen goes to 16384";
    // Reached only with --tap, since --run without --tap was refused above.
    if (options.run && !options.org) return "--run needs --org";
    if (options.name && !options.tap) return "--name goes with --tap";
    return {};
}

TapePlan plan_tape_for(const TapeOptions& options, const std::string& input,
                       std::size_t data_length, std::span<const std::uint8_t> packed,
                       Direction direction) {
    TapeRequest request = tape_request(options, input, direction);
    // This check lives here, not in check_tape_options, because the data's length is known only
    // after it is read.
    if (!options.org && data_length != SCREEN_SIZE) {
        TapePlan plan;
        plan.error = "--tap needs --org for data that is not a 6912-byte screen";
        return plan;
    }
    return plan_tape(request, data_length, packed);
}

std::vector<std::uint8_t> tape_image(const TapeOptions& options, const TapePlan& plan,
                                     const std::string& input, std::span<const std::uint8_t> packed,
                                     Direction direction) {
    return build_tape(tape_request(options, input, direction), plan, packed);
}

std::string tape_saved_line(const std::string& output, std::span<const std::uint8_t> tape) {
    // Rounds to the nearest second before the split into minutes and seconds: 125.6 seconds
    // becomes 126 and shows as 2:06.
    const auto seconds = static_cast<int>(tap_load_seconds(tape) + 0.5);
    char line[64];
    std::snprintf(line, sizeof line, " saved: %zu bytes, %d:%02d to load at the standard speed\n",
                  tape.size(), seconds / 60, seconds % 60);
    // The output name is joined outside the fixed buffer, so its length is never cut by it.
    return "File " + output + line;
}

}  // namespace zxsqz::cli
