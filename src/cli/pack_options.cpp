// pack_options.cpp - the options of zxsqz, parsed by getopt_long.
#include "cli/pack_options.hpp"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/symbols.hpp"

namespace zxsqz::cli {
namespace {

// One option. To add one, add a line to OPTIONS: the parser and the help text follow.
struct OptionLine {
    const char* long_name;
    char short_name;       // 0: the long form only
    const char* arg_name;  // nullptr: the option takes no value
    bool optional_value;   // the value may be left out; given, it follows '='
    const char* help;      // lines after the first start with '\n'
    // Applies the option; returns what is wrong with its value, or an empty string.
    std::string (*apply)(CommandLine& line, const char* value);
};

std::string set_flag(bool& flag) {
    flag = true;
    return {};
}

std::string set_address(std::optional<std::uint32_t>& address, const char* value) {
    address = parse_address(value);
    if (address) return {};
    std::string bad = value;  // built in steps: GCC 12 warns wrongly on "'" + std::string
    bad.insert(bad.begin(), '\'');
    return bad.append("' is not an address from 0 to 65535");
}

// --best and --fast-unpack each choose the parse: one of them, at most.
std::string choose_parse(CommandLine& line, Parse parse) {
    if (line.options.parse != Parse::greedy && line.options.parse != parse)
        return "give either --best or --fast-unpack, not both";
    line.options.parse = parse;
    return {};
}

// The weight --fast-unpack=N gives a stream byte, in T-states of depack_fast.
constexpr std::uint32_t MAX_BYTE_WEIGHT = 100000;

std::string set_byte_weight(CommandLine& line, const char* value) {
    if (std::string bad = choose_parse(line, Parse::fast_unpack); !bad.empty()) return bad;
    if (value == nullptr) return {};
    const std::string text = value;
    const bool digits =
        !text.empty() && text.size() <= 6 &&
        std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (digits && std::stoul(text) <= MAX_BYTE_WEIGHT) {
        line.options.byte_weight = static_cast<std::uint32_t>(std::stoul(text));
        return {};
    }
    return "'" + text + "' is not a weight from 0 to " + std::to_string(MAX_BYTE_WEIGHT);
}

std::string set_text(std::optional<std::string>& field, const char* value) {
    field = value;
    return {};
}

const OptionLine OPTIONS[] = {
    {"output", 'o', "OUT", false,
     "write the stream to OUT (one FILE only); with -o -, to\n"
     "standard output, and the report to standard error",
     [](CommandLine& line, const char* v) { return set_text(line.options.output, v); }},
    {"quiet", 'q', nullptr, false, "print nothing on standard output when all goes well",
     [](CommandLine& line, const char*) { return set_flag(line.options.quiet); }},
    {"best", 0, nullptr, false,
     "pack to the smallest stream the format allows (an optimal\n"
     "parse); slower than the default, one greedy pass",
     [](CommandLine& line, const char*) { return choose_parse(line, Parse::best); }},
    {"fast-unpack", 0, "N", true,
     "pack for unpacking speed: a stream byte is given\n"
     "up only for N T-states of depack_fast.asm (N from 0 to\n"
     "100000; 200 when not given: a stream about 1% longer\n"
     "than --best gives, that depack_fast.asm unpacks about\n"
     "4% sooner)",
     set_byte_weight},
    {"stats", 0, nullptr, false,
     "after the report, the tokens by kind and the T-states\n"
     "depack_fast.asm takes for the stream",
     [](CommandLine& line, const char*) { return set_flag(line.options.stats); }},
    {"prefix", 0, "DICT", false,
     "the last (up to 8191) bytes of DICT lie just before the\n"
     "destination (with --back, its first ones just after it):\n"
     "copies may reach into them (unzxsqz --prefix)",
     [](CommandLine& line, const char* v) { return set_text(line.options.prefix, v); }},
    {"screen", 0, nullptr, false,
     "FILE is a 6912-byte screen: pack it in column order, for\n"
     "depack_screen.asm, unzxsqz --screen or --tap",
     [](CommandLine& line, const char*) {
         line.options.screen = true;
         line.options.tape.screen = true;  // the tape's depacker follows the packing
         return std::string();
     }},
    {"back", 0, nullptr, false,
     "write a backward stream, for depack_small_back.asm and\n"
     "depack_fast_back.asm: read from its last byte down, it\n"
     "unpacks the data from its last byte down (unzxsqz --back)",
     [](CommandLine& line, const char*) {
         line.options.direction = Direction::backward;
         return std::string();
     }},
    {"tap", 0, nullptr, false,
     "also write FILE.tap (OUT.tap), a 48K Spectrum tape that\n"
     "unpacks the data after LOAD \"\": a 6912-byte screen to\n"
     "the display until a key is pressed (with --screen, from\n"
     "its column order), other data to --org, then runs it from\n"
     "--run (without --run: back to BASIC)",
     [](CommandLine& line, const char*) { return set_flag(line.options.tape.tap); }},
    {"org", 0, "ADDR", false,
     "where the tape unpacks the data (a screen: 16384); ADDR is\n"
     "decimal, or hexadecimal after 0x, $ or #",
     [](CommandLine& line, const char* v) { return set_address(line.options.tape.org, v); }},
    {"run", 0, "ADDR", false, "where the tape jumps once the data is unpacked",
     [](CommandLine& line, const char* v) { return set_address(line.options.tape.run, v); }},
    {"name", 0, "NAME", false,
     "the name the tape's headers show (1 to 10 printable ASCII\n"
     "characters); without it, the file's name with each\n"
     "character outside printable ASCII made '?', cut to 10",
     [](CommandLine& line, const char* v) {
         line.options.tape.name = v;
         return check_tape_name(v);
     }},
    {"loading-screen", 0, "SCR", false,
     "the 6912-byte screen SCR, first on the tape:\n"
     "drawn as soon as it loads, it stays while the rest loads",
     [](CommandLine& line, const char* v) {
         return set_text(line.options.tape.loading_screen, v);
     }},
    {"block", 0, "ADDR=FILE", false,
     "put FILE on the tape too, unpacked to ADDR (again for\n"
     "more blocks); FILE is the main block, at --org",
     [](CommandLine& line, const char* v) {
         ExtraBlock block;
         std::string bad = parse_block_value(v, block);
         if (bad.empty()) line.options.tape.blocks.push_back(block);
         return bad;
     }},
    {"bank", 0, "N=FILE", false,
     "put FILE (at most 16384 bytes) on the tape, unpacked into\n"
     "128K bank N (1, 3, 4, 6 or 7) at 49152; the tape then\n"
     "needs a 128K Spectrum, and says so on a 48K one",
     [](CommandLine& line, const char* v) {
         ExtraBlock bank;
         std::string bad = parse_bank_value(v, bank);
         if (bad.empty()) line.options.tape.banks.push_back(bank);
         return bad;
     }},
    {"small", 0, nullptr, false,
     "put the small depacker on the tape: fewer bytes, slower\n"
     "(with --screen, the small screen depacker)",
     [](CommandLine& line, const char*) { return set_flag(line.options.tape.small); }},
    {"asm", 0, nullptr, false,
     "also write FILE.packed.asm (OUT.asm): the stream as DEFB\n"
     "lines between NAME: and NAME_end:, after NAME_size,\n"
     "NAME_unpacked and NAME_delta EQU lines",
     [](CommandLine& line, const char*) { return set_flag(line.options.tape.listing); }},
    {"inc", 0, nullptr, false, "also write FILE.packed.inc (OUT.inc): the three EQU lines",
     [](CommandLine& line, const char*) { return set_flag(line.options.inc); }},
    {"label", 0, "NAME", false,
     "NAME for --asm and --inc (one FILE only); by default the\n"
     "file's name without extensions, other characters made _",
     [](CommandLine& line, const char* v) {
         if (is_assembler_name(v)) return set_text(line.options.label, v);
         std::string bad = v;
         bad.insert(bad.begin(), '\'');
         return bad.append(
             "' is not an assembler name: a letter or _, then letters, digits and _, and no "
             "register, condition, instruction or directive");
     }},
    {"help", 'h', nullptr, false, "show this help and exit",
     [](CommandLine& line, const char*) {
         line.command = Command::help;
         return std::string();
     }},
    {"version", 0, nullptr, false, "show the version and exit",
     [](CommandLine& line, const char*) {
         line.command = Command::version;
         return std::string();
     }},
};

constexpr int LONG_ONLY = 256;  // getopt_long values of long-only options: LONG_ONLY + index

int value_of(std::size_t index) {
    const char c = OPTIONS[index].short_name;
    return c != 0 ? c : LONG_ONLY + static_cast<int>(index);
}

const OptionLine* line_of(int value) {
    for (std::size_t i = 0; i < std::size(OPTIONS); ++i)
        if (value_of(i) == value) return &OPTIONS[i];
    return nullptr;
}

void usage_error(CommandLine& line, std::string error) {
    line.command = Command::usage_error;
    line.error = std::move(error);
}

// The message for getopt_long's '?' or ':', with arg the argument it stopped at (for a
// short option in a cluster, the whole cluster).
std::string what_is_wrong(int c, const char* arg) {
    const bool is_long = std::strncmp(arg, "--", 2) == 0;
    const OptionLine* entry = line_of(optopt);
    std::string name;
    if (entry != nullptr && (is_long || entry->short_name == 0))
        name = std::string("--") + entry->long_name;
    else if (entry == nullptr && optopt != 0)
        // An unknown letter: getopt_long may not have stepped past its word yet, so arg
        // can be the word before it.
        name = std::string("-") + static_cast<char>(optopt);
    else if (is_long)
        name = std::string(arg, std::strcspn(arg, "="));
    else
        name = std::string("-") + static_cast<char>(optopt);
    if (c == ':') return "option '" + name + "' needs a value";
    // glibc gives the option's value in optopt when a long option has a value it does not
    // take, and 0 for an unknown long option.
    if (entry != nullptr) return "option '" + name + "' takes no value";
    return "unknown option '" + name + "'";
}

}  // namespace

namespace {

// What is wrong with a build run's options and FILEs together; empty when nothing is.
std::string check_build(const CommandLine& line) {
    const PackOptions& o = line.options;
    const std::size_t files = line.inputs.size();
    const bool to_stdout = o.output && *o.output == STANDARD_STREAM;
    const bool from_stdin = std::find(line.inputs.begin(), line.inputs.end(),
                                      std::string(STANDARD_STREAM)) != line.inputs.end();
    if (std::string bad = check_tape_options(o.tape); !bad.empty()) return bad;
    if (o.direction == Direction::backward && o.screen)
        return "--back does not go with --screen: the screen depackers read forward streams";
    if (o.prefix && (o.screen || o.tape.tap))
        return "--prefix does not go with --screen or --tap: their depackers start from an "
               "empty destination";
    if (files == 0) return "no input file given";
    if (o.tape.game() && files > 1)
        return "--loading-screen, --block and --bank make one tape of one FILE; " +
               std::to_string(files) + " FILEs given";
    if (o.tape.game() && o.direction == Direction::backward)
        return "--back does not go with --loading-screen, --block or --bank: a game's tape "
               "carries forward streams";
    if (o.output && files > 1)
        return "-o names the output of one FILE; " + std::to_string(files) + " FILEs given";
    if (o.label && !o.tape.listing && !o.inc) return "--label goes with --asm or --inc";
    if (o.label && files > 1)
        return "--label names the symbols of one FILE; " + std::to_string(files) + " FILEs given";
    if (from_stdin && !o.output)
        return "standard input has no name to take the output name from; give -o OUT";
    if (to_stdout && (o.tape.tap || o.tape.listing || o.inc))
        return "-o - writes the stream alone; --tap, --asm and --inc need -o with a file name";
    // Binary data typed at, or shown on, a terminal is never meant.
    if (from_stdin && ::isatty(STDIN_FILENO))
        return "standard input is a terminal; give a file name or redirect it";
    if (to_stdout && ::isatty(STDOUT_FILENO))
        return "standard output is a terminal; -o - writes binary data: redirect it";
    return {};
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    // Without an option first, the tool is the one it always was: the first argument is
    // FILE and the rest is ignored.
    if (argc < 2 || argv[1][0] != '-') {
        if (argc >= 2) line.input = argv[1];
        for (int i = 2; i < argc; ++i) line.ignored.emplace_back(argv[i]);
        return line;
    }
    line.build = true;
    // '-': FILEs come back in order as option 1, wherever they stand and whatever
    // POSIXLY_CORRECT says; ':': report a missing value apart from an unknown option.
    std::string shorts = "-:";
    std::vector<option> longs;
    for (std::size_t i = 0; i < std::size(OPTIONS); ++i) {
        const OptionLine& o = OPTIONS[i];
        const int has_arg = o.arg_name == nullptr ? no_argument
                            : o.optional_value    ? optional_argument
                                                  : required_argument;
        if (o.short_name != 0)
            shorts += std::string(1, o.short_name) + (has_arg == required_argument ? ":" : "");
        longs.push_back({o.long_name, has_arg, nullptr, value_of(i)});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;  // the messages are ours
    optind = 0;  // a fresh scan, also on a second call
    for (;;) {
        const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (c == -1) break;
        if (c == 1) {
            line.inputs.emplace_back(optarg);
            continue;
        }
        if (c == '?' || c == ':') {
            usage_error(line, what_is_wrong(c, argv[optind - 1]));
            return line;
        }
        const OptionLine& entry = *line_of(c);
        if (const std::string bad = entry.apply(line, optarg); !bad.empty()) {
            usage_error(line, "option '--" + std::string(entry.long_name) + "': " + bad);
            return line;
        }
        if (line.command != Command::pack) return line;  // --help, --version: at once
    }
    for (int i = optind; i < argc; ++i) line.inputs.emplace_back(argv[i]);
    if (std::string bad = check_build(line); !bad.empty()) usage_error(line, std::move(bad));
    return line;
}

std::string help_text() {
    std::string text =
        "Usage: zxsqz [OPTION]... FILE\n"
        "  or:  zxsqz OPTION... [--] FILE...\n"
        "Packs the first 64 KiB of FILE into FILE.packed, then unpacks the result\n"
        "and compares it with FILE.\n"
        "\n"
        "Without an option first, zxsqz is the tool it always was: one FILE, the\n"
        "arguments after it ignored, every message on standard output. A first\n"
        "argument that starts with '-' makes it a build tool: options may stand\n"
        "anywhere before '--', every FILE is packed, the report alone goes to\n"
        "standard output (with the in-place delta), and a FILE that fails is named\n"
        "with the reason on standard error. FILE '-' is standard input (with -o).\n"
        "\n";
    for (const OptionLine& o : OPTIONS) {
        std::string left = o.short_name != 0 ? std::string("  -") + o.short_name + ", " : "      ";
        left += std::string("--") + o.long_name;
        if (o.arg_name != nullptr)
            left += std::string(o.optional_value ? "[=" : "=") + o.arg_name +
                    (o.optional_value ? "]" : "");
        std::string help = o.help;
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 1)
            help.insert(at + 1, std::string(22, ' '));
        left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
        text += left + help + "\n";
    }
    text +=
        "\n"
        "Give a FILE whose name starts with '-' after '--' (zxsqz -q -- -name) or\n"
        "as ./-name.\n"
        "\n"
        "Exit status without options: 0 packed, or no such file; 1 the file could\n"
        "not be read or the output not saved. With options: 0 every FILE packed and\n"
        "saved; 1 a FILE could not be read, was empty or over 65536 bytes, failed\n"
        "its self-check, or its outputs could not be saved; 2 a wrong option, a\n"
        "tape that cannot be made, or --screen and a file of another size.\n";
    return text;
}

}  // namespace zxsqz::cli
