// machine.hpp - a 64 KiB Z80 on libz80ex that runs one depacker call and watches it.
//
// Memory map of every run:
//
//   0x0038  interrupt handler (IM 1): saves, disturbs and restores registers, EI, RET
//   0x0080  HALT: the return address the depacker is called with
//   0x0100  the depacker, assembled to run there and write-protected like a ROM
//   0x0400  top of the stack (it grows down into 0x0300..0x03FF)
//   0x0400 .. 0xFFFF  RAM for the stream and the output, DATA_BYTES in all
//
// Everything else starts out as SENTINEL. The machine records every write, so a test can
// check that the depacker wrote exactly its output and a few stack bytes, and it marks
// the stream's bytes as unread until the depacker reads them, so an in-place run can tell
// a write that lands on a stream byte still to be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace zxsqz::z80 {

inline constexpr std::uint16_t INTERRUPT_AT = 0x0038;
inline constexpr std::uint16_t STOP_AT = 0x0080;
inline constexpr std::uint16_t CODE_AT =
    0x0100;  // keep equal to ZXSQZ_Z80_ORG in tests/z80/CMakeLists.txt
inline constexpr std::uint16_t STACK_TOP = 0x0400;
inline constexpr std::size_t DATA_AT = 0x0400;
inline constexpr std::size_t DATA_BYTES = 0x10000 - DATA_AT;
inline constexpr std::uint8_t SENTINEL = 0xE5;

// Stack bytes a run may change: the return address, the depacker's own pushes, and one
// interrupt's frame on top of them.
inline constexpr std::size_t STACK_BYTES = 32;

struct Call {
    std::span<const std::uint8_t> routine;  // assembled for CODE_AT
    std::span<const std::uint8_t> stream;
    std::size_t stream_at = 0;  // DATA_AT or above; stream_at + stream.size() <= 0x10000
    std::size_t dest_at = 0;
    // Bytes already in memory before the call, as a dictionary lies beside the
    // destination: written nowhere else, and not part of the stream.
    std::span<const std::uint8_t> dictionary;
    std::size_t dictionary_at = 0;  // DATA_AT or above, when there is a dictionary
    // HL and DE on entry, when not stream_at and dest_at: a backward depacker takes the
    // stream's and the destination's last bytes.
    std::optional<std::uint16_t> hl, de;
    bool interrupts = false;  // IM 1 with an interrupt every INTERRUPT_PERIOD T-states
    std::uint64_t max_tstates = 0;
    // When set, receives for every stream byte the T-state count at the start of the
    // instruction that first read it (NOT_READ if none did): where each token's time
    // begins.
    std::vector<std::uint64_t>* first_read = nullptr;
};

inline constexpr std::uint64_t NOT_READ = ~std::uint64_t{0};

inline constexpr std::uint64_t INTERRUPT_PERIOD = 997;

// Every register pair a routine could change, alternate set included.
struct Registers {
    std::uint16_t af = 0, bc = 0, de = 0, hl = 0, ix = 0, iy = 0;
    std::uint16_t af_alt = 0, bc_alt = 0, de_alt = 0, hl_alt = 0, sp = 0;
    bool operator==(const Registers&) const = default;
};

// Test messages show the registers by name, in hexadecimal.
void PrintTo(const Registers& r, std::ostream* os);

// What the registers a routine takes no value in hold at the call: distinct words, so that
// a routine that swaps or copies them is seen. HL, DE and SP are the call's own.
inline constexpr Registers AT_CALL{.af = 0xA5FF,
                                   .bc = 0x5AA5,
                                   .ix = 0x1357,
                                   .iy = 0x2468,
                                   .af_alt = 0x9BDF,
                                   .bc_alt = 0x8ACE,
                                   .de_alt = 0x7531,
                                   .hl_alt = 0x6420};

struct Outcome {
    bool returned = false;         // the routine came back to STOP_AT within max_tstates
    std::uint64_t tstates = 0;     // from the first instruction to the return, interrupts excluded
    bool overtaken = false;        // a write landed on a stream byte not yet read
    bool wrote_protected = false;  // a write below the stack area: to the routine or the handler
    std::uint16_t hl = 0, de = 0, sp = 0;  // registers on return
    Registers registers;                   // all of them on return
    std::vector<std::uint8_t> ram;         // all 64 KiB afterwards
    std::vector<std::uint8_t> initial;     // all 64 KiB before the call
    std::vector<std::uint8_t> written;     // writes to each address, counted up to 255
};

// Loads the routine, the stream, the dictionary and the HALT, calls the routine with HL = stream_at
// and DE = dest_at, and runs until it returns or max_tstates have passed.
Outcome run(const Call& call);

}  // namespace zxsqz::z80
