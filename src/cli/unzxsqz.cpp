// unzxsqz - unpacks .packed files, and refuses every stream that is not well formed.
//
//   unzxsqz [-f] FILE.packed [OUT]   writes FILE, or OUT
//   unzxsqz -c [FILE.packed]         writes the data to standard output
//   unzxsqz -l [FILE.packed]...      lists packed and unpacked size, ratio, in-place delta
//
// --screen takes a stream of zxsqz --screen and writes the screen back in its own layout
// from the column-order image; a stream of any other length is refused, exit status 1.
//
// A FILE of "-", or no FILE with -c or -l, is standard input; unpacked without -c it needs
// OUT, since binary data goes to standard output only when asked for.
//
// Nothing in the input is trusted. The read stops one byte past the longest stream there
// can be, the decoder works in a fixed buffer of MAX_DATA bytes and refuses a stream
// that would write more, and the output goes through a temporary file put in place only
// when all of it is written, so a refused stream or a failed write leaves no file. An
// output that is the input file itself, by any name, is refused.
// Exit status: 0 done, 1 a file could not be read, decoded or written, 2 a usage error.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/files.hpp"
#include "cli/screen_mode.hpp"
#include "zxsqz/format.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/unpack.hpp"

namespace {

using namespace zxsqz;

constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;
constexpr std::string_view SUFFIX = ".packed";
constexpr std::string_view STDIN_ARG = "-";

constexpr const char* HELP =
    "Usage: unzxsqz [-f] FILE.packed [OUT]\n"
    "  or:  unzxsqz -c [FILE.packed]\n"
    "  or:  unzxsqz -l [FILE.packed]...\n"
    "Unpacks a zxsqz stream: FILE.packed is written to FILE, or to OUT.\n"
    "With no FILE, or when FILE is -, -c and -l read standard input; - OUT writes OUT.\n"
    "A file whose name starts with - is given after -- or as ./-name.\n"
    "\n"
    "  -c, --stdout   write the data to standard output\n"
    "  -f, --force    replace an existing output file\n"
    "  -l, --list     list packed size, unpacked size, ratio and in-place delta\n"
    "      --screen   the stream is a screen in column order (zxsqz --screen):\n"
    "                 write the 6912-byte screen in its own layout\n"
    "      --back     the stream is backward (zxsqz --back); with -l, the delta is\n"
    "                 how far before the data the stream must start\n"
    "      --prefix=DICT  the stream was packed with zxsqz --prefix DICT: its\n"
    "                     copies may reach into the last (up to 8191) bytes of DICT\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read, was not a well-formed stream\n"
    "or could not be written; 2 a usage error.\n";

struct Options {
    bool to_stdout = false;
    bool force = false;
    bool list = false;
    bool screen = false;
    Direction direction = Direction::forward;
    std::string prefix;  // --prefix DICT; empty: none
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

constexpr int VERSION_OPTION = 256;  // long forms only
constexpr int SCREEN_OPTION = 257;
constexpr int BACK_OPTION = 258;
constexpr int PREFIX_OPTION = 259;

// '-' first: file names come back in order as option 1, wherever they stand and whatever
// POSIXLY_CORRECT says, so options may follow them; short options group (-cf).
constexpr const char* SHORT_OPTIONS = "-:cflh";

constexpr option LONG_OPTIONS[] = {
    {"stdout", no_argument, nullptr, 'c'},
    {"force", no_argument, nullptr, 'f'},
    {"list", no_argument, nullptr, 'l'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION_OPTION},
    {"screen", no_argument, nullptr, SCREEN_OPTION},
    {"back", no_argument, nullptr, BACK_OPTION},
    {"prefix", required_argument, nullptr, PREFIX_OPTION},
    {nullptr, 0, nullptr, 0},
};

// The option getopt_long refused, as the user wrote it.
std::string refused_option(char** argv) {
    // optopt is the unknown letter of a short option; for a long one it is 0 (unknown)
    // or the option's own value (given an argument it takes none), and getopt_long has
    // stepped past its word.
    const bool long_form =
        optopt == 0 || optopt >= VERSION_OPTION || std::strchr(SHORT_OPTIONS + 1, optopt);
    if (long_form) return argv[optind - 1];
    return std::string("-") + static_cast<char>(optopt);
}

// Fills opt from the arguments; returns a usage error, or an empty string. "--" ends the
// options; a lone "-" is standard input.
std::string parse_options(int argc, char** argv, Options& opt) {
    opterr = 0;  // the errors are worded below
    for (int c; (c = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1;) {
        switch (c) {
            case 1:
                opt.files.emplace_back(optarg);
                break;
            case 'c':
                opt.to_stdout = true;
                break;
            case 'f':
                opt.force = true;
                break;
            case 'l':
                opt.list = true;
                break;
            case 'h':
                opt.help = true;
                break;
            case VERSION_OPTION:
                opt.version = true;
                break;
            case SCREEN_OPTION:
                opt.screen = true;
                break;
            case BACK_OPTION:
                opt.direction = Direction::backward;
                break;
            case PREFIX_OPTION:
                if (*optarg == '\0') return "option '--prefix' needs a value";
                opt.prefix = optarg;
                break;
            case ':':
                return "option '" + refused_option(argv) + "' needs a value";
            default:
                return "unknown option '" + refused_option(argv) + "'";
        }
    }
    for (int i = optind; i < argc; ++i) opt.files.emplace_back(argv[i]);

    if (opt.help || opt.version) return "";
    if (opt.files.empty()) {
        if (!opt.to_stdout && !opt.list) return "no input file given";
        opt.files.emplace_back(STDIN_ARG);
    }
    if (opt.list && opt.screen) return "--screen unpacks a screen; it does not go with -l";
    if (opt.screen && opt.direction == Direction::backward)
        return "--screen takes the forward stream of zxsqz --screen; it does not go with --back";
    if (!opt.list) {
        if (opt.files.size() > 2)
            return "too many file names; give one input and at most one output";
        if (opt.to_stdout && opt.files.size() == 2)
            return "-c writes to standard output; give no OUT";
    }
    // A stream typed at the keyboard is never meant; waiting for one would look like a hang.
    for (const std::string& f : opt.files)
        if (f == STDIN_ARG && ::isatty(STDIN_FILENO))
            return "standard input is a terminal; give a file name or redirect it";
    return "";
}

// How a file is named in messages.
std::string shown(const std::string& path) {
    return path == STDIN_ARG ? "standard input" : path;
}

void report(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "unzxsqz: %s: %s\n", file.c_str(), message.c_str());
}

// "1 byte", "2 bytes".
std::string count_of(std::size_t n, const std::string& unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// Why the decoder refused the stream, with the token at fault and its offset.
std::string explain(const DecodeResult& r, std::span<const std::uint8_t> stream);

// The same for a backward stream: offsets count from the stream's end, in the order the
// stream is read.
std::string explain_backward(DecodeResult r, std::span<const std::uint8_t> stream) {
    const std::vector<std::uint8_t> mirrored(stream.rbegin(), stream.rend());
    if (r.offset < stream.size()) r.offset = stream.size() - 1 - r.offset;
    std::string text = explain(r, mirrored);
    for (std::size_t at = 0; (at = text.find("offset ", at)) != std::string::npos;) {
        at = text.find_first_not_of("0123456789", at + 7);
        text.insert(at, " from the end");
    }
    return text;
}

std::string explain(const DecodeResult& r, std::span<const std::uint8_t> stream) {
    std::string where;
    switch (r.error) {
        case DecodeError::missing_end_marker:
            where = "the stream ends at offset " + std::to_string(r.offset);
            break;
        case DecodeError::trailing_bytes:
            where = count_of(stream.size() - r.offset, "byte") + " from offset " +
                    std::to_string(r.offset);
            break;
        case DecodeError::output_overflow:
            where = std::string(token_name(stream[r.offset])) + " at offset " +
                    std::to_string(r.offset) + " goes past " + std::to_string(MAX_DATA) + " bytes";
            break;
        default:
            where = std::string(token_name(stream[r.offset])) + " at offset " +
                    std::to_string(r.offset);
    }
    return std::string("bad stream: ") + describe(r.error) + " (" + where + ")";
}

struct Unpacked {
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> data;
    cli::FileId id;  // the file read
};

// Reads and decodes one file, or standard input for "-", with the dictionary (empty for
// none); on failure reports why and returns false.
bool read_and_unpack(const std::string& path, Direction direction,
                     std::span<const std::uint8_t> dictionary, Unpacked& u) {
    cli::Loaded loaded =
        path == STDIN_ARG ? cli::load_stdin(MAX_PACKED) : cli::load_file(path, MAX_PACKED);
    if (loaded.status != cli::LoadStatus::ok) {
        report(shown(path),
               loaded.error != 0 ? std::strerror(loaded.error) : "empty file, not a packed stream");
        return false;
    }
    if (loaded.truncated) {
        report(shown(path), "longer than " + std::to_string(MAX_PACKED) +
                                " bytes, the longest packed stream there can be");
        return false;
    }
    u.stream = std::move(loaded.bytes);
    u.id = loaded.id;
    u.data.resize(MAX_DATA);
    const DecodeResult r = unpack(u.stream, u.data, {.direction = direction, .prefix = dictionary});
    if (!r.ok()) {
        report(shown(path), direction == Direction::forward ? explain(r, u.stream)
                                                            : explain_backward(r, u.stream));
        return false;
    }
    u.data.resize(r.out_length);
    return true;
}

// Writes text to standard output; when that fails, says so and returns false. Output is
// written at once, not buffered, so a failure is seen with its reason while it can still
// change the exit status.
bool print(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (const int err = cli::write_stdout({bytes, text.size()}); err != 0) {
        report("standard output", std::strerror(err));
        return false;
    }
    return true;
}

int list(const std::vector<std::string>& files, Direction direction,
         std::span<const std::uint8_t> dictionary) {
    char line[128];
    std::snprintf(line, sizeof line, "%8s %9s %7s %7s  %s\n", "packed", "unpacked", "ratio",
                  "delta", "name");
    if (!print(line)) return EXIT_BAD_INPUT;
    int status = 0;
    for (const std::string& path : files) {
        Unpacked u;
        if (!read_and_unpack(path, direction, dictionary, u)) {
            status = EXIT_BAD_INPUT;
            continue;
        }
        const double ratio =
            100.0 * static_cast<double>(u.stream.size()) / static_cast<double>(u.data.size());
        std::snprintf(line, sizeof line, "%8zu %9zu %6.1f%% %7zu  ", u.stream.size(), u.data.size(),
                      ratio, in_place_delta(u.stream, direction));
        // The listing is this mode's whole job: once it cannot be shown, stop.
        if (!print(line + path + "\n")) return EXIT_BAD_INPUT;
    }
    return status;
}

int unpack_file(const Options& opt, std::span<const std::uint8_t> dictionary) {
    const std::string& in = opt.files[0];
    std::string out;
    if (opt.files.size() == 2) {
        out = opt.files[1];
    } else if (!opt.to_stdout) {
        const std::size_t slash = in.rfind('/');
        const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
        const char* problem = in == STDIN_ARG         ? "no name to take the output name from"
                              : !in.ends_with(SUFFIX) ? "name does not end in .packed"
                              : in.size() - base == SUFFIX.size()
                                  ? "name has nothing before .packed"
                                  : nullptr;
        if (problem != nullptr) {
            report(shown(in), std::string(problem) + "; give the output name after it, or use -c");
            return EXIT_USAGE;
        }
        out = in.substr(0, in.size() - SUFFIX.size());
    }

    Unpacked u;
    if (!read_and_unpack(in, opt.direction, dictionary, u)) return EXIT_BAD_INPUT;
    if (opt.screen) {
        if (const std::string error = cli::restore_screen(u.data); !error.empty()) {
            report(shown(in), error);
            return EXIT_BAD_INPUT;
        }
    }

    if (opt.to_stdout) {
        if (const int err = cli::write_stdout(u.data); err != 0) {
            report("standard output", std::strerror(err));
            return EXIT_BAD_INPUT;
        }
        return 0;
    }
    // Compared as files, not names: a hard link, a symbolic link or ./X.packed is the input
    // too, and replacing it would lose the stream for good.
    if (cli::is_same_file(out, u.id)) {
        report(out, "is the same file as the input; give another output name");
        return EXIT_BAD_INPUT;
    }
    const auto existing = opt.force ? cli::Existing::replace : cli::Existing::keep;
    if (const int err = cli::save_file_checked(out, u.data, existing); err != 0) {
        report(out, err == EEXIST ? "already exists; use -f to replace it"
                                  : std::string("not written: ") + std::strerror(err));
        return EXIT_BAD_INPUT;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    cli::guard_standard_streams();
    Options opt;
    if (const std::string error = parse_options(argc, argv, opt); !error.empty()) {
        std::fprintf(stderr, "unzxsqz: %s\nTry 'unzxsqz --help' for more information.\n",
                     error.c_str());
        return EXIT_USAGE;
    }
    if (opt.help) return print(HELP) ? 0 : EXIT_BAD_INPUT;
    if (opt.version)
        return print(std::string("unzxsqz ") + ZXSQZ_VERSION + "\n") ? 0 : EXIT_BAD_INPUT;
    // The dictionary must be the one the stream was packed with; only its part next to the
    // data counts, as in the packer.
    cli::Loaded dictionary;
    if (!opt.prefix.empty()) {
        dictionary = cli::load_file(opt.prefix, MAX_DATA);
        std::string why;
        if (dictionary.status != cli::LoadStatus::ok)
            why = dictionary.error != 0 ? std::strerror(dictionary.error) : "empty file";
        else if (dictionary.truncated)
            why = "longer than " + std::to_string(MAX_DATA) + " bytes";
        if (!why.empty()) {
            report(opt.prefix, "dictionary: " + why);
            return EXIT_BAD_INPUT;
        }
    }
    return opt.list ? list(opt.files, opt.direction, dictionary.bytes)
                    : unpack_file(opt, dictionary.bytes);
}
