// symbols.cpp - labels an assembler takes, and the text of the listing and the .inc.
#include "cli/symbols.hpp"

#include <algorithm>
#include <cctype>

#include "zxsqz/listing.hpp"

namespace zxsqz::cli {
namespace {

// Words pasmo reads as registers, conditions, instructions, directives or operators:
// a label spelled so is refused there, or read as something else.
constexpr const char* RESERVED[] = {
    // registers and conditions
    "a",
    "b",
    "c",
    "d",
    "e",
    "h",
    "l",
    "i",
    "r",
    "af",
    "bc",
    "de",
    "hl",
    "ix",
    "iy",
    "sp",
    "ixh",
    "ixl",
    "iyh",
    "iyl",
    "nz",
    "z",
    "nc",
    "po",
    "pe",
    "p",
    "m",
    // instructions
    "adc",
    "add",
    "and",
    "bit",
    "call",
    "ccf",
    "cp",
    "cpd",
    "cpdr",
    "cpi",
    "cpir",
    "cpl",
    "daa",
    "dec",
    "di",
    "djnz",
    "ei",
    "ex",
    "exx",
    "halt",
    "im",
    "in",
    "inc",
    "ind",
    "indr",
    "ini",
    "inir",
    "jp",
    "jr",
    "ld",
    "ldd",
    "lddr",
    "ldi",
    "ldir",
    "neg",
    "nop",
    "or",
    "otdr",
    "otir",
    "out",
    "outd",
    "outi",
    "pop",
    "push",
    "res",
    "ret",
    "reti",
    "retn",
    "rl",
    "rla",
    "rlc",
    "rlca",
    "rld",
    "rr",
    "rra",
    "rrc",
    "rrca",
    "rrd",
    "rst",
    "sbc",
    "scf",
    "set",
    "sla",
    "sll",
    "sra",
    "srl",
    "sub",
    "xor",
    // directives and operators
    "db",
    "dw",
    "ds",
    "dm",
    "defb",
    "defw",
    "defs",
    "defm",
    "defl",
    "equ",
    "org",
    "end",
    "include",
    "incbin",
    "if",
    "else",
    "endif",
    "macro",
    "endm",
    "rept",
    "irp",
    "exitm",
    "local",
    "proc",
    "endp",
    "public",
    "align",
    "nul",
    "defined",
    "not",
    "mod",
    "shl",
    "shr",
    "high",
    "low",
    "eq",
    "ne",
    "lt",
    "le",
    "gt",
    "ge",
    "seek",
    "error",
    "warning",
    "at",
};

bool is_reserved(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return std::find_if(std::begin(RESERVED), std::end(RESERVED),
                        [&](const char* word) { return lower == word; }) != std::end(RESERVED);
}

bool is_name_char(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_';
}

}  // namespace

bool is_assembler_name(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) return false;
    return std::all_of(name.begin(), name.end(), is_name_char) && !is_reserved(name);
}

std::string label_for(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = name.find('.', 1); dot != std::string::npos) name.resize(dot);
    for (char& ch : name)
        if (!is_name_char(ch)) ch = '_';
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0 || is_reserved(name))
        name.insert(name.begin(), '_');
    return name;
}

std::string symbols_text(const std::string& label, std::size_t packed, std::size_t unpacked,
                         std::size_t delta) {
    return label + "_size:\tEQU\t" + std::to_string(packed) + "\n" + label + "_unpacked:\tEQU\t" +
           std::to_string(unpacked) + "\n" + label + "_delta:\tEQU\t" + std::to_string(delta) +
           "\n";
}

std::string labelled_listing(const std::string& label, std::span<const std::uint8_t> stream,
                             std::size_t unpacked, std::size_t delta) {
    // listing_text opens with a line end and closes with an empty line: the label takes the
    // first line, label_end: the last.
    std::string defb = listing_text(stream);
    defb.pop_back();
    return symbols_text(label, stream.size(), unpacked, delta) + "\n" + label + ":" + defb + label +
           "_end:\n";
}

}  // namespace zxsqz::cli
