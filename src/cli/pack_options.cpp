// pack_options.cpp - the options of zxsqz, parsed by getopt_long.
#include "cli/pack_options.hpp"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zxsqz::cli {
namespace {

// One option. To add one, add a line to OPTIONS: the parser and the help text follow.
struct OptionLine {
    const char* long_name;
    char short_name;       // 0: the long form only
    const char* arg_name;  // nullptr: the option takes no value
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

const OptionLine OPTIONS[] = {
    {"best", 0, nullptr,
     "pack to the smallest stream the format allows (an optimal\n"
     "parse); slower than the default, one greedy pass",
     [](CommandLine& line, const char*) { return choose_parse(line, Parse::best); }},
    {"fast-unpack", 0, nullptr,
     "pack for unpacking speed: a stream about 1% longer than\n"
     "--best gives, that depack_fast.asm unpacks about 4% sooner",
     [](CommandLine& line, const char*) { return choose_parse(line, Parse::fast_unpack); }},
    {"screen", 0, nullptr,
     "FILE is a 6912-byte screen: pack it in column order, for\n"
     "depack_screen.asm, unzxsqz --screen or --tap",
     [](CommandLine& line, const char*) {
         line.options.screen = true;
         line.options.tape.screen = true;  // the tape's depacker follows the packing
         return std::string();
     }},
    {"back", 0, nullptr,
     "write a backward stream, for depack_small_back.asm and\n"
     "depack_fast_back.asm: read from its last byte down, it\n"
     "unpacks the data from its last byte down (unzxsqz --back)",
     [](CommandLine& line, const char*) {
         line.options.direction = Direction::backward;
         return std::string();
     }},
    {"tap", 0, nullptr,
     "also write FILE.tap, a 48K Spectrum tape that unpacks\n"
     "the data after LOAD \"\": a 6912-byte screen to the display\n"
     "until a key is pressed (with --screen, from its column\n"
     "order), other data to --org, then runs it from --run\n"
     "(without --run: back to BASIC)",
     [](CommandLine& line, const char*) { return set_flag(line.options.tape.tap); }},
    {"org", 0, "ADDR",
     "where the tape unpacks the data (a screen: 16384); ADDR is\n"
     "decimal, or hexadecimal after 0x, $ or #",
     [](CommandLine& line, const char* v) { return set_address(line.options.tape.org, v); }},
    {"run", 0, "ADDR", "where the tape jumps once the data is unpacked",
     [](CommandLine& line, const char* v) { return set_address(line.options.tape.run, v); }},
    {"small", 0, nullptr,
     "put the small depacker on the tape: fewer bytes, slower\n"
     "(with --screen, the small screen depacker)",
     [](CommandLine& line, const char*) { return set_flag(line.options.tape.small); }},
    {"asm", 0, nullptr, "also write FILE.packed.asm, the stream as DEFB lines",
     [](CommandLine& line, const char*) { return set_flag(line.options.tape.listing); }},
    {"help", 'h', nullptr, "show this help and exit",
     [](CommandLine& line, const char*) {
         line.command = Command::help;
         return std::string();
     }},
    {"version", 0, nullptr, "show the version and exit",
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

CommandLine parse_command_line(int argc, char** argv) {
    // '+': stop at the first argument that is not an option, so that whatever follows the
    // file name stays as it is; ':': report a missing value apart from an unknown option.
    std::string shorts = "+:";
    std::vector<option> longs;
    for (std::size_t i = 0; i < std::size(OPTIONS); ++i) {
        const OptionLine& o = OPTIONS[i];
        const int has_arg = o.arg_name != nullptr ? required_argument : no_argument;
        if (o.short_name != 0) shorts += std::string(1, o.short_name) + (has_arg ? ":" : "");
        longs.push_back({o.long_name, has_arg, nullptr, value_of(i)});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    CommandLine line;
    opterr = 0;  // the messages are ours
    optind = 0;  // a fresh scan, also on a second call
    for (;;) {
        const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (c == -1) break;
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
    if (optind < argc) line.input = argv[optind];
    if (std::string bad = check_tape_options(line.options.tape); !bad.empty())
        usage_error(line, std::move(bad));
    else if (line.options.direction == Direction::backward &&
             (line.options.screen || line.options.tape.tap))
        usage_error(line, "--back does not go with --screen or --tap");
    return line;
}

std::string help_text() {
    std::string text =
        "Usage: zxsqz [OPTION]... FILE\n"
        "Packs the first 64 KiB of FILE into FILE.packed, then unpacks the result\n"
        "and compares it with FILE.\n"
        "\n";
    for (const OptionLine& o : OPTIONS) {
        std::string left = o.short_name != 0 ? std::string("  -") + o.short_name + ", " : "      ";
        left += std::string("--") + o.long_name;
        if (o.arg_name != nullptr) left += std::string("=") + o.arg_name;
        std::string help = o.help;
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 1)
            help.insert(at + 1, std::string(22, ' '));
        left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
        text += left + help + "\n";
    }
    text +=
        "\n"
        "Options go before FILE; arguments after FILE are ignored. Give a FILE whose\n"
        "name starts with '-' after '--' (zxsqz -- -name) or as ./-name.\n"
        "\n"
        "Exit status: 0 packed, or no such file; 1 the file could not be read or the\n"
        "output not saved; 2 a wrong option, a tape that cannot be made, or --screen\n"
        "and a file of another size.\n";
    return text;
}

}  // namespace zxsqz::cli
