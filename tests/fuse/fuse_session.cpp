// fuse_session.cpp - the Fuse command line, its debugger script, and reading its output.
#include "fuse_session.hpp"

#include <algorithm>
#include <sstream>

#include "support/corpus.hpp"
#include "support/process.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz::testing {
namespace {

constexpr char FUSE[] = ZXSQZ_FUSE;
constexpr char FMFCONV[] = ZXSQZ_FMFCONV;
constexpr char ROM[] = ZXSQZ_FUSE_ROM;

// Emulation speed in percent of a real Spectrum; tapes play at full speed regardless.
constexpr int SPEED = 20000;

// Wall-clock bound for one run, far above what the frame limit allows at SPEED.
constexpr char WALL_SECONDS[] = "120";

// The ROM is ready for typing well before this frame; keys follow every KEY_GAP frames,
// in the middle of a frame so that the interrupt's keyboard scan is not under way.
constexpr int FIRST_KEY_FRAME = 150;
constexpr int KEY_GAP = 10;
constexpr int KEY_TSTATE = 30000;

// LOAD (its keyword code, as the keyboard scan gives it in keyword mode), two quotes, ENTER.
constexpr int LOAD_KEYS[] = {0xEF, '"', '"', 13};

constexpr int DONE_STATUS = 3;
constexpr int TIME_LIMIT_STATUS = 4;

std::string debugger_script(const FuseSession& s) {
    std::ostringstream script;
    int id = 0;
    int frame = FIRST_KEY_FRAME;
    for (const int key : LOAD_KEYS) {
        script << "break time " << KEY_TSTATE << " if spectrum:frames == " << frame << "\n"
               << "commands " << ++id << "\n"
               << "set 23560 " << key << "\n"
               << "set 23611 [23611]|32\n"
               << "continue\nend\n";
        frame += KEY_GAP;
    }
    script << "break time " << KEY_TSTATE << " if spectrum:frames >= " << s.frame_limit << "\n"
           << "commands " << ++id << "\nexit " << TIME_LIMIT_STATUS << "\nend\n";
    script << "set $p " << s.dump_from << "\n"
           << "break " << s.done_at << " if $p < " << s.dump_to << "\n"
           << "commands " << ++id << "\nprint [$p]\nset $p $p+1\ncontinue\nend\n";
    script << "break " << s.done_at << " if $p >= " << s.dump_to << "\n"
           << "commands " << ++id << "\n"
           << "print z80:af\nprint z80:bc\nprint z80:de\nprint z80:hl\nprint z80:sp\n"
           << "print spectrum:frames\nexit " << DONE_STATUS << "\nend";
    // (no line end after the last command: Fuse takes an empty last line for a command
    // cut short, reports a syntax error and then waits on its own error dialog)
    return script.str();
}

// Every line Fuse's debugger printed: numbers in hexadecimal, "0x" first.
std::vector<std::uint32_t> printed_numbers(const std::string& out) {
    std::vector<std::uint32_t> numbers;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0x", 0) == 0) numbers.push_back(std::stoul(line, nullptr, 16));
    }
    return numbers;
}

ProcessResult fuse(const std::filesystem::path& home, std::vector<std::string> args) {
    std::vector<std::string> command{"HOME=" + home.string(),
                                     "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy",
                                     "timeout",
                                     "-k",
                                     "5",
                                     WALL_SECONDS,
                                     FUSE,
                                     "--machine",
                                     "48",
                                     "--rom-48",
                                     ROM,
                                     "--no-sound",
                                     "--no-autosave-settings",
                                     "--speed",
                                     std::to_string(SPEED)};
    command.insert(command.end(), args.begin(), args.end());
    return run_process("/usr/bin/env", command, home);
}

}  // namespace

std::optional<std::string> fuse_unavailable() {
    if (!std::filesystem::exists(FUSE)) return std::string("Fuse is not installed (fuse-sdl)");
    if (!std::filesystem::exists(ROM)) return std::string("no 48K ROM at ") + ROM;
    TempDir home;
    const ProcessResult r = fuse(home.path(), {"--debugger-command",
                                               "break time 100 if spectrum:frames > 10\n"
                                               "commands 1\nexit 3\nend"});
    if (r.status != DONE_STATUS)
        return "Fuse (" + std::string(FUSE) + ") did not start headless, exit status " +
               std::to_string(r.status) + ": " + r.err;
    return std::nullopt;
}

FuseOutcome run_fuse(const FuseSession& session) {
    TempDir home;
    std::vector<std::string> args{"--no-traps", "--tape", std::filesystem::absolute(session.tape),
                                  "--debugger-command", debugger_script(session)};
    if (!session.movie.empty()) {
        args.push_back("--movie-start");
        args.push_back(std::filesystem::absolute(session.movie));
    }
    const ProcessResult r = fuse(home.path(), args);
    FuseOutcome outcome;
    outcome.log = r.out + r.err;
    outcome.ran = r.status == DONE_STATUS || r.status == TIME_LIMIT_STATUS;
    outcome.done = r.status == DONE_STATUS;
    if (!outcome.done) return outcome;
    const std::vector<std::uint32_t> numbers = printed_numbers(r.out);
    const std::size_t bytes = session.dump_to - session.dump_from;
    if (numbers.size() != bytes + 6) {
        outcome.done = false;
        outcome.log +=
            "\n(unexpected count of printed numbers: " + std::to_string(numbers.size()) + ")";
        return outcome;
    }
    for (std::size_t i = 0; i < bytes; ++i)
        outcome.memory.push_back(static_cast<std::uint8_t>(numbers[i]));
    outcome.af = numbers[bytes];
    outcome.bc = numbers[bytes + 1];
    outcome.de = numbers[bytes + 2];
    outcome.hl = numbers[bytes + 3];
    outcome.sp = numbers[bytes + 4];
    outcome.frames = numbers[bytes + 5];
    return outcome;
}

std::uint32_t frame_limit(const std::vector<std::uint8_t>& tape) {
    return static_cast<std::uint32_t>(tap_load_seconds(tape) * 50 * 1.2) + 1500;
}

std::string describe(const FuseOutcome& outcome) {
    return (outcome.ran ? "Fuse gave up at its frame limit:\n" : "Fuse failed:\n") + outcome.log;
}

namespace {

// The frames of movie that `cut` does not leave out, converted by fmfconv into dir as
// `kind` (-S: .scr, -G: .png) files named with ext: the last of them, or none.
std::filesystem::path convert_frames(const std::filesystem::path& movie, const std::string& cut,
                                     const TempDir& dir, const std::string& kind,
                                     const std::string& ext) {
    std::vector<std::string> args{"-q", "-y", kind};
    if (!cut.empty()) args.insert(args.end(), {"-C", cut});
    args.push_back(std::filesystem::absolute(movie));
    args.push_back((dir / ("frame." + ext)).string());
    run_process(FMFCONV, args, dir.path());
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == "." + ext) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files.empty() ? std::filesystem::path() : files.back();
}

std::vector<std::uint8_t> frame_as_scr(const std::filesystem::path& movie, const std::string& cut) {
    TempDir dir;
    const auto last = convert_frames(movie, cut, dir, "-S", "scr");
    if (last.empty()) return {};
    return read_bytes(last);
}

}  // namespace

std::vector<std::uint8_t> last_movie_frame(const std::filesystem::path& movie, std::uint32_t frames,
                                           const std::filesystem::path& png) {
    // Leave out all but the last few frames, so that only those are written.
    const std::string cut = frames > 4 ? "0-" + std::to_string(frames - 4) : "";
    if (!png.empty()) {
        TempDir dir;
        const auto last = convert_frames(movie, cut, dir, "-G", "png");
        if (!last.empty())
            std::filesystem::copy_file(last, png,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    return frame_as_scr(movie, cut);
}

std::vector<std::uint8_t> movie_frame(const std::filesystem::path& movie, std::uint32_t frame) {
    // Leave out every frame before it and every one after (up to a far bound: fmfconv
    // takes no open range).
    std::string cut = std::to_string(frame + 1) + "-" + std::to_string(frame + 1000000);
    if (frame > 0) cut = "0-" + std::to_string(frame - 1) + "," + cut;
    return frame_as_scr(movie, cut);
}

}  // namespace zxsqz::testing
