// size_test.cpp - each depacker, the screen ones too, is as long as its contract block says.
//
// The "; Size      N bytes." line at the top of each z80/depack_*.asm is what a user
// reads to budget memory; the routine assembled by pasmo in this build must be exactly
// that long, so that an edit to the code cannot leave the stated size behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "z80/samples.hpp"

namespace zxsqz::z80 {
namespace {

// The size stated in the source's contract block, or -1 when it states none.
long stated_size(const std::string& asm_path) {
    std::ifstream in(asm_path);
    std::string line;
    long size = 0;
    char dot = 0;
    while (std::getline(in, line) && line.starts_with(";"))
        if (std::sscanf(line.c_str(), "; Size %ld bytes%c", &size, &dot) == 2 && dot == '.')
            return size;
    return -1;
}

TEST(Z80Size, AssembledSizeIsTheStatedSize) {
    ASSERT_EQ(variants().size(), 2u);
    std::vector<const Variant*> all;
    for (const Variant& v : variants()) all.push_back(&v);
    for (const Variant& v : screen_variants()) all.push_back(&v);
    for (const Variant* vp : all) {
        const Variant& v = *vp;
        const std::string source = std::string(ZXSQZ_Z80_SOURCE_DIR) + "/depack_" + v.name + ".asm";
        SCOPED_TRACE(source);
        const long stated = stated_size(source);
        ASSERT_GT(stated, 0) << "no \"; Size N bytes.\" line in the contract block";
        EXPECT_EQ(static_cast<long>(v.code.size()), stated);
    }
}

}  // namespace
}  // namespace zxsqz::z80
