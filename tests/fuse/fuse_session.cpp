// fuse_session.cpp - the Fuse command line, its debugger script, and reading its output.
#include "fuse_session.hpp"

#include <algorithm>
#include <fstream>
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

// The 128K machine's paging port.
constexpr int PORT_7FFD = 0x7FFD;

// Numbers printed at done_at besides the memory: AF, BC, DE, HL, SP and the frame count.
constexpr std::size_t DONE_NUMBERS = 6;

// Numbers printed at each probe: the address and the frame count.
constexpr std::size_t PROBE_NUMBERS = 2;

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
    // $live is 1 until done_at is reached, so that a probe on code that keeps running
    // there (the interrupt routine) prints nothing among the memory. (A debugger variable
    // is named by letters that are not hexadecimal digits: $d would be the number 13.)
    script << "set $live 1\nset $p " << s.dump_from << "\n"
           << "break " << s.done_at << " if $p < " << s.dump_to << "\n"
           << "commands " << ++id << "\nset $live 0\n";
    if (s.dump_bank) script << "out " << PORT_7FFD << " " << int{*s.dump_bank} << "\n";
    script << "print [$p]\nset $p $p+1\ncontinue\nend\n";
    script << "break " << s.done_at << " if $p >= " << s.dump_to << "\n"
           << "commands " << ++id << "\n"
           << "print z80:af\nprint z80:bc\nprint z80:de\nprint z80:hl\nprint z80:sp\n"
           << "print spectrum:frames\nexit " << DONE_STATUS << "\nend";
    for (const std::uint32_t address : s.probes)
        script << "\nbreak " << address << " if $live\n"
               << "commands " << ++id << "\n"
               << "print z80:pc\nprint spectrum:frames\ncontinue\nend";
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

ProcessResult fuse(const std::filesystem::path& home, FuseMachine machine,
                   std::vector<std::string> args) {
    std::vector<std::string> command{"HOME=" + home.string(),
                                     "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy",
                                     "timeout",
                                     "-k",
                                     "5",
                                     WALL_SECONDS,
                                     FUSE,
                                     "--no-sound",
                                     "--no-autosave-settings",
                                     "--speed",
                                     std::to_string(SPEED)};
    if (machine == FuseMachine::spectrum128)
        command.insert(command.end(), {"--machine", "128", "--rom-128-0", ROM, "--rom-128-1", ROM});
    else
        command.insert(command.end(), {"--machine", "48", "--rom-48", ROM});
    command.insert(command.end(), args.begin(), args.end());
    return run_process("/usr/bin/env", command, home);
}

// Past the last picture of any recording, for an open-ended range of pictures to leave out.
constexpr std::uint64_t MOVIE_END = 0xFFFFFFFF;

// The pictures of an .fmf recording that `cut` (fmfconv's ranges of pictures to leave
// out) leaves, written by fmfconv as .scr images and, when png is not empty, as PNG
// pictures: the last .scr image, with its PNG copied to png. Empty when fmfconv writes
// nothing, or, where `only` is asked, anything but one picture.
std::vector<std::uint8_t> movie_picture(const std::filesystem::path& movie, const std::string& cut,
                                        const std::filesystem::path& png, bool only) {
    TempDir dir;
    const auto convert = [&](const std::string& kind, const std::string& ext) {
        std::vector<std::string> args{"-q", "-y", kind};
        if (!cut.empty()) args.insert(args.end(), {"-C", cut});
        args.push_back(std::filesystem::absolute(movie));
        args.push_back((dir / ("frame." + ext)).string());
        run_process(FMFCONV, args, dir.path());
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == "." + ext) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files.empty() || (only && files.size() != 1) ? std::filesystem::path()
                                                            : files.back();
    };
    if (!png.empty()) {
        const auto last = convert("-G", "png");
        if (!last.empty())
            std::filesystem::copy_file(last, png,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    const auto last = convert("-S", "scr");
    if (last.empty()) return {};
    return read_bytes(last);
}

}  // namespace

std::optional<std::string> fuse_unavailable(FuseMachine machine) {
    if (!std::filesystem::exists(FUSE)) return std::string("Fuse is not installed (fuse-sdl)");
    if (!std::filesystem::exists(ROM)) return std::string("no ROM at ") + ROM;
    TempDir home;
    const ProcessResult r = fuse(home.path(), machine,
                                 {"--debugger-command",
                                  "break time 100 if spectrum:frames > 10\n"
                                  "commands 1\nexit 3\nend"});
    if (r.status != DONE_STATUS)
        return "Fuse (" + std::string(FUSE) + ") did not start headless as a " +
               (machine == FuseMachine::spectrum128 ? "128K" : "48K") + " Spectrum, exit status " +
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
    const ProcessResult r = fuse(home.path(), session.machine, args);
    FuseOutcome outcome;
    outcome.log = r.out + r.err;
    outcome.ran = r.status == DONE_STATUS || r.status == TIME_LIMIT_STATUS;
    outcome.done = r.status == DONE_STATUS;
    if (!outcome.ran) return outcome;
    // The probes' pairs come first, then (when done) the memory and the registers.
    const std::vector<std::uint32_t> numbers = printed_numbers(r.out);
    const std::size_t bytes = session.dump_to - session.dump_from;
    const std::size_t tail = outcome.done ? bytes + DONE_NUMBERS : 0;
    const auto unexpected = [&] {
        outcome.done = false;
        outcome.probe_hits.clear();
        outcome.log +=
            "\n(unexpected count of printed numbers: " + std::to_string(numbers.size()) + ")";
        return outcome;
    };
    if (numbers.size() < tail || (numbers.size() - tail) % PROBE_NUMBERS != 0) return unexpected();
    const std::size_t hits_end = numbers.size() - tail;
    for (std::size_t i = 0; i < hits_end; i += PROBE_NUMBERS) {
        if (std::find(session.probes.begin(), session.probes.end(), numbers[i]) ==
            session.probes.end())
            return unexpected();
        outcome.probe_hits.push_back({numbers[i], numbers[i + 1]});
    }
    if (!outcome.done) return outcome;
    const std::uint32_t* const done = numbers.data() + hits_end;
    for (std::size_t i = 0; i < bytes; ++i)
        outcome.memory.push_back(static_cast<std::uint8_t>(done[i]));
    outcome.af = done[bytes];
    outcome.bc = done[bytes + 1];
    outcome.de = done[bytes + 2];
    outcome.hl = done[bytes + 3];
    outcome.sp = done[bytes + 4];
    outcome.frames = done[bytes + 5];
    return outcome;
}

std::uint32_t frame_limit_for(std::span<const std::uint8_t> tape) {
    return static_cast<std::uint32_t>(tap_load_seconds(tape) * 50 * 1.2) + 1500;
}

std::string describe(const FuseOutcome& out) {
    return out.ran ? "Fuse gave up at its frame limit:\n" + out.log : "Fuse failed:\n" + out.log;
}

std::vector<std::uint8_t> last_movie_frame(const std::filesystem::path& movie, std::uint32_t frames,
                                           const std::filesystem::path& png) {
    // Leave out all but the last few frames, so that only those are written.
    const std::string cut = frames > 4 ? "0-" + std::to_string(frames - 4) : "";
    return movie_picture(movie, cut, png, false);
}

std::vector<std::uint8_t> movie_frame(const std::filesystem::path& movie, std::uint32_t frame,
                                      const std::filesystem::path& png) {
    // Picture k of the recording is the frame counted k - 1.
    const std::uint64_t picture = std::uint64_t{frame} + 1;
    const std::string cut = "0-" + std::to_string(picture - 1) + "," + std::to_string(picture + 1) +
                            "-" + std::to_string(MOVIE_END);
    return movie_picture(movie, cut, png, true);
}

std::map<std::string, std::uint32_t> read_symbols(const std::filesystem::path& path) {
    std::map<std::string, std::uint32_t> symbols;
    std::ifstream in(path);
    std::string name, equ, value;
    while (in >> name >> equ >> value) {
        if (equ != "EQU" || value.empty() || value.back() != 'H') continue;
        symbols[name] =
            static_cast<std::uint32_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
    }
    return symbols;
}

}  // namespace zxsqz::testing
