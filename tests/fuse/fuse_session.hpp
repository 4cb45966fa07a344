// fuse_session.hpp - loads a tape in the Fuse emulator, headless, and reads the machine
// back once the loaded code is done.
//
// Fuse runs a 48K Spectrum with the OpenSE BASIC ROM, or a 128K one with that ROM as both
// of its ROMs (so it boots straight into the same BASIC, with the 128K's banks behind port
// 0x7FFD), with no window (SDL's dummy video driver), no sound, no saved settings (HOME is
// a scratch folder) and no tape traps, so the ROM's own loader reads the tape's pulses.
// Its debugger does the rest from a script given on the command line:
//   - it types LOAD "" by putting key codes where the ROM's keyboard scan leaves them
//     (LAST_K, and bit 5 of FLAGS to say a key is waiting), a few frames apart;
//   - a breakpoint at each probe prints the address and the frame count, and goes on;
//   - a breakpoint at `done_at`, a loop the loaded code reaches when it has finished,
//     silences the probes, prints one byte of the requested memory each time round the
//     loop (with a 128K bank paged in first, if asked), then the registers and the frame
//     count, and ends Fuse with exit status 3;
//   - a breakpoint on the frame count ends it with status 4 if that never happens.
// Fuse ignores SIGTERM and waits forever on a dialog when something is missing, so it
// always runs under `timeout -k`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zxsqz::testing {

enum class FuseMachine { spectrum48, spectrum128 };

struct FuseSession {
    std::filesystem::path tape;
    std::uint32_t done_at = 0;
    std::uint32_t dump_from = 0;  // memory printed at done_at: dump_from .. dump_to - 1
    std::uint32_t dump_to = 0;
    std::uint32_t frame_limit = 0;  // frames of 1/50 s before giving up
    std::filesystem::path movie;    // an .fmf recording of the whole run, if not empty
    FuseMachine machine = FuseMachine::spectrum48;
    // Code addresses (any but done_at) noted in FuseOutcome::probe_hits each time the code
    // gets there before done_at. A breakpoint is on an address whatever is paged there:
    // 0x0556 catches every call of the ROM's LD-BYTES.
    std::vector<std::uint32_t> probes{};
    // On the 128K machine, the bank (0 to 7) paged at 0xC000 while the memory is printed,
    // so that dump addresses from 0xC000 read it: port 0x7FFD is written with the bank
    // alone (normal screen, ROM 0, paging left unlocked), and the code's own paging is not
    // put back. With interrupts on, the code's stack must lie below 0xC000, or the
    // interrupts write into the bank. Port 0x7FFD means nothing to the 48K machine.
    std::optional<std::uint8_t> dump_bank{};
};

// The code reached `address` during the frame counted `frame` (Fuse's spectrum:frames,
// from 0 at power-on).
struct ProbeHit {
    std::uint32_t address = 0;
    std::uint32_t frame = 0;
    bool operator==(const ProbeHit&) const = default;
};

struct FuseOutcome {
    bool ran = false;   // Fuse started and was ended by the script
    bool done = false;  // the code reached done_at within the frame limit
    std::vector<std::uint8_t> memory;
    std::uint32_t af = 0, bc = 0, de = 0, hl = 0, sp = 0, frames = 0;
    std::vector<ProbeHit> probe_hits;  // in the order they happened, also when not done
    std::string log;                   // what Fuse printed, for a failure message
};

// Why Fuse cannot be used here as the machine (not installed, no ROM, does not boot
// headless), or none.
std::optional<std::string> fuse_unavailable(FuseMachine machine = FuseMachine::spectrum48);

FuseOutcome run_fuse(const FuseSession& session);

// Frames to allow for a run of `tape`: the tape at the standard speed, and a margin for
// typing LOAD "" and for the loaded code's own work.
std::uint32_t frame_limit_for(std::span<const std::uint8_t> tape);

// A failure message for a run that did not reach done_at, with what Fuse printed.
std::string describe(const FuseOutcome& out);

// The last frame of an .fmf recording as a .scr image (6912 bytes) and, when png is not
// empty, as a PNG picture there. Empty when fmfconv fails.
std::vector<std::uint8_t> last_movie_frame(const std::filesystem::path& movie, std::uint32_t frames,
                                           const std::filesystem::path& png = {});

// The picture Fuse showed during the frame counted `frame` (as a ProbeHit counts it) in an
// .fmf recording, as a .scr image (6912 bytes) and, when png is not empty, as a PNG
// picture there. Each line of a picture is drawn at its own time in the frame, so a byte
// changed during the frame may show only in the next one: the display as the code left
// it at a probe hit is the picture of the frame after the hit's. The recording's first
// picture is the power-on state, then one per frame; the last frame or two before Fuse
// exits are not in it. Empty when fmfconv fails or the recording does not reach that
// frame.
std::vector<std::uint8_t> movie_frame(const std::filesystem::path& movie, std::uint32_t frame,
                                      const std::filesystem::path& png = {});

// The labels of a program pasmo assembled, from the symbol table it writes (lines of
// `name EQU 0ABCDH`).
std::map<std::string, std::uint32_t> read_symbols(const std::filesystem::path& path);

}  // namespace zxsqz::testing
