// contract_block.hpp - what the comment block at the top of a z80/depack_*.asm states.
//
// The block is the leading run of lines that start with ';'. Its lines are read as:
//   "; Size      N bytes."
//   "; Stack     N bytes besides the return address."
//   ";           R, R changed; IX, IY and the alternate registers untouched"
#pragma once

#include <string>
#include <vector>

namespace zxsqz::z80 {

struct ContractBlock {
    long size = -1;                    // bytes of code; -1 when the block states none
    long stack = -1;                   // bytes below the return address; -1 when none
    std::vector<std::string> changed;  // register pairs named before "changed", in order
    bool rest_untouched = false;       // that line goes on to leave IX, IY and the alternates
};

ContractBlock read_contract_block(const std::string& asm_path);

// The source of a depacker: ZXSQZ_Z80_SOURCE_DIR/depack_<name>.asm.
std::string source_of(const std::string& name);

}  // namespace zxsqz::z80
