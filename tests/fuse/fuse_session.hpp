// fuse_session.hpp - loads a tape in the Fuse emulator, headless, and reads the machine
// back once the loaded code is done.
//
// Fuse runs a 48K Spectrum with the OpenSE BASIC ROM, with no window (SDL's dummy video
// driver), no sound, no saved settings (HOME is a scratch folder) and no tape traps, so
// the ROM's own loader reads the tape's pulses. Its debugger does the rest from a script
// given on the command line:
//   - it types LOAD "" by putting key codes where the ROM's keyboard scan leaves them
//     (LAST_K, and bit 5 of FLAGS to say a key is waiting), a few frames apart;
//   - a breakpoint at `done_at`, a loop the loaded code reaches when it has finished,
//     prints one byte of the requested memory each time round the loop, then the
//     registers and the frame count, and ends Fuse with exit status 3;
//   - a breakpoint on the frame count ends it with status 4 if that never happens.
// Fuse ignores SIGTERM and waits forever on a dialog when something is missing, so it
// always runs under `timeout -k`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zxsqz::testing {

struct FuseSession {
    std::filesystem::path tape;
    std::uint32_t done_at = 0;
    std::uint32_t dump_from = 0;  // memory printed at done_at: dump_from .. dump_to - 1
    std::uint32_t dump_to = 0;
    std::uint32_t frame_limit = 0;  // frames of 1/50 s before giving up
    std::filesystem::path movie;    // an .fmf recording of the whole run, if not empty
};

struct FuseOutcome {
    bool ran = false;   // Fuse started and was ended by the script
    bool done = false;  // the code reached done_at within the frame limit
    std::vector<std::uint8_t> memory;
    std::uint32_t af = 0, bc = 0, de = 0, hl = 0, sp = 0, frames = 0;
    std::string log;  // what Fuse printed, for a failure message
};

// Why Fuse cannot be used here (not installed, no ROM, does not boot headless), or none.
std::optional<std::string> fuse_unavailable();

FuseOutcome run_fuse(const FuseSession& session);

// Frames to allow for a tape: its loading at the standard speed, and a margin for what the
// loaded code does.
std::uint32_t frame_limit(const std::vector<std::uint8_t>& tape);

// Why a run did not reach done_at, with what Fuse printed.
std::string describe(const FuseOutcome& outcome);

// The last frame of an .fmf recording as a .scr image (6912 bytes) and, when png is not
// empty, as a PNG picture there. Empty when fmfconv fails.
std::vector<std::uint8_t> last_movie_frame(const std::filesystem::path& movie, std::uint32_t frames,
                                           const std::filesystem::path& png = {});

// Frame `frame` of an .fmf recording, counted from 0 as FuseOutcome::frames counts, as a
// .scr image (6912 bytes); empty when fmfconv fails.
std::vector<std::uint8_t> movie_frame(const std::filesystem::path& movie, std::uint32_t frame);

}  // namespace zxsqz::testing
