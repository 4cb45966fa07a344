// tap.cpp - .tap blocks and headers, BASIC program lines, and the loading time of a tape.
#include "zx/tap.hpp"

#include <bit>
#include <stdexcept>

namespace zxsqz {
namespace {

// Pulse lengths of the ROM's saving routine, in T-states of the 3.5 MHz clock.
constexpr double CLOCK_HZ = 3'500'000.0;
// The pilot tone of a block lasts PILOT_PULSE times its pulse count: 2168 × 8063 = 17,480,584
// T-states (about 4.99 s) before a header, 2168 × 3223 = 6,987,464 (about 2.0 s) before data.
constexpr double PILOT_PULSE = 2168;
constexpr double HEADER_PILOT_PULSES = 8063;
constexpr double DATA_PILOT_PULSES = 3223;
constexpr double SYNC_PULSES = 667 + 735;
// Each bit is two equal pulses, so a one bit takes twice as long as a zero bit.
constexpr double ZERO_BIT = 2 * 855;
constexpr double ONE_BIT = 2 * 1710;
constexpr double PAUSE_SECONDS = 1.0;

// Low byte first, as the ROM stores 16-bit values.
void put_word(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

void append_tap_block(std::vector<std::uint8_t>& tape, std::uint8_t flag,
                      std::span<const std::uint8_t> payload) {
    // The guard keeps payload.size() + 2 within the 16-bit length field, so the cast below cannot
    // wrap.
    if (payload.size() > TAP_MAX_PAYLOAD) throw std::length_error("tape block too long");
    put_word(tape, static_cast<std::uint16_t>(payload.size() + 2));
    tape.push_back(flag);
    // Seeding with the flag makes the XOR cover the flag as well as every payload byte.
    std::uint8_t checksum = flag;
    for (const std::uint8_t b : payload) {
        tape.push_back(b);
        checksum ^= b;
    }
    tape.push_back(checksum);
}

std::vector<std::uint8_t> tap_header(TapFileType type, const std::string& name,
                                     std::uint16_t length, std::uint16_t param1,
                                     std::uint16_t param2) {
    std::vector<std::uint8_t> header;
    header.push_back(static_cast<std::uint8_t>(type));
    for (std::size_t i = 0; i < TAP_NAME_LENGTH; ++i)
        header.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ');
    put_word(header, length);
    put_word(header, param1);
    put_word(header, param2);
    return header;
}

void append_basic_number(std::vector<std::uint8_t>& text, std::uint16_t value) {
    // The visible digits are what LIST shows: 24063 gives the characters 2, 4, 0, 6, 3 before the
    // hidden form.
    for (const char digit : std::to_string(value)) text.push_back(static_cast<std::uint8_t>(digit));
    // The five-byte form of a small integer: 0, a sign byte of 0, the value little-endian, 0.
    text.push_back(14);
    text.push_back(0);
    text.push_back(0);
    put_word(text, value);
    text.push_back(0);
}

std::vector<std::uint8_t> basic_line(std::uint16_t number, std::span<const std::uint8_t> text) {
    if (number > 9999) throw std::invalid_argument("BASIC line number above 9999");
    std::vector<std::uint8_t> line;
    // The line number is big-endian, unlike the length that follows it.
    line.push_back(static_cast<std::uint8_t>(number >> 8));
    line.push_back(static_cast<std::uint8_t>(number & 0xFF));
    // The length counts the text plus the closing carriage return.
    put_word(line, static_cast<std::uint16_t>(text.size() + 1));
    for (const std::uint8_t b : text) line.push_back(b);  // (insert trips a GCC 12 warning)
    line.push_back(13);
    return line;
}

double tap_load_seconds(std::span<const std::uint8_t> tape) {
    double tstates = 0;
    double pauses = 0;
    std::size_t at = 0;
    // Stops once fewer than two bytes remain; a block whose length runs past the end is clipped to
    // the bytes present.
    while (at + 2 <= tape.size()) {
        const std::size_t length = tape[at] | tape[at + 1] << 8;
        const auto block = tape.subspan(at + 2, std::min(length, tape.size() - at - 2));
        at += 2 + block.size();
        // A zero-length block adds neither tone nor pause.
        if (block.empty()) continue;
        const bool header = block[0] < 0x80;  // the ROM's own rule for the pilot's length
        tstates += PILOT_PULSE * (header ? HEADER_PILOT_PULSES : DATA_PILOT_PULSES) + SYNC_PULSES;
        for (const std::uint8_t b : block) {
            const int ones = std::popcount(b);
            // A byte costs by its set bits: 0x00 takes 8 × 1710 = 13,680 T-states, 0xFF 8 × 3420 =
            // 27,360.
            tstates += ones * ONE_BIT + (8 - ones) * ZERO_BIT;
        }
        pauses += PAUSE_SECONDS;
    }
    // Pauses are already in seconds, so they are added after the T-states are converted.
    return tstates / CLOCK_HZ + pauses;
}

std::vector<std::uint8_t> self_starting_tape(const std::string& name, std::uint16_t at,
                                             std::uint16_t start,
                                             std::span<const std::uint8_t> code) {
    // Passed both as the line's number and as the header's start line, so the program runs by
    // itself.
    constexpr std::uint16_t line = 10;
    std::vector<std::uint8_t> text{TOKEN_CLEAR};
    append_basic_number(text, LOADER_RAMTOP);
    text.insert(text.end(),
                {':', TOKEN_LOAD, '"', '"', TOKEN_CODE, ':', TOKEN_RANDOMIZE, TOKEN_USR});
    append_basic_number(text, start);
    const std::vector<std::uint8_t> program = basic_line(line, text);

    // The program has no variables, so its whole length serves as the data length and as the
    // length without variables.
    const auto program_length = static_cast<std::uint16_t>(program.size());
    std::vector<std::uint8_t> tape;
    append_tap_block(tape, TAP_HEADER_FLAG,
                     tap_header(TapFileType::program, name, program_length, line, program_length));
    append_tap_block(tape, TAP_DATA_FLAG, program);
    // The code's header follows the program, so LOAD ""CODE finds it next on the tape.
    append_tap_block(
        tape, TAP_HEADER_FLAG,
        tap_header(TapFileType::code, name, static_cast<std::uint16_t>(code.size()), at, 32768));
    append_tap_block(tape, TAP_DATA_FLAG, code);
    return tape;
}

}  // namespace zxsqz
