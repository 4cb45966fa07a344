// contract_block.cpp - reading the size, stack and register lines of a depacker's header.
#include "z80/contract_block.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zxsqz::z80 {

// Reads only the leading run of ';' lines and stops at the first other line or at end of file, so
// an unreadable file yields the defaults (-1, -1, no names, false).
ContractBlock read_contract_block(const std::string& asm_path) {
    ContractBlock block;
    std::ifstream in(asm_path);
    std::string line;
    while (std::getline(in, line) && line.starts_with(";")) {
        long n = 0;
        char dot = 0;
        // The %c must read a '.' straight after "bytes", so "; Size 120 bytes." sets size to 120
        // and "; Size 120 bytesX" sets nothing.
        if (std::sscanf(line.c_str(), "; Size %ld bytes%c", &n, &dot) == 2 && dot == '.')
            block.size = n;
        if (line.find("bytes besides the return address.") != std::string::npos &&
            std::sscanf(line.c_str(), "; Stack %ld bytes", &n) == 1)
            block.stack = n;
        const auto changed = line.find(" changed;");
        if (changed != std::string::npos) {
            // The names are the words between ';' and " changed;", with trailing commas dropped:
            // "; AF, BC changed;" gives AF and BC.
            std::istringstream names(line.substr(1, changed - 1));
            std::string name;
            while (names >> name) {
                if (name.ends_with(",")) name.pop_back();
                block.changed.push_back(name);
            }
            // A second changed line appends its names but replaces this flag.
            block.rest_untouched =
                line.substr(changed).ends_with("IX, IY and the alternate registers untouched");
        }
    }
    return block;
}

std::string source_of(const std::string& name) {
    return std::string(ZXSQZ_Z80_SOURCE_DIR) + "/depack_" + name + ".asm";
}

}  // namespace zxsqz::z80
