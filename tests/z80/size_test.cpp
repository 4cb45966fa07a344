// size_test.cpp - each depacker, the screen ones too, is as long as its contract block says.
//
// The "; Size      N bytes." line at the top of each z80/depack_*.asm is what a user
// reads to budget memory; the routine assembled by pasmo in this build must be exactly
// that long, so that an edit to the code cannot leave the stated size behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "z80/contract_block.hpp"
#include "z80/samples.hpp"

namespace zxsqz::z80 {
namespace {

TEST(Z80Size, AssembledSizeIsTheStatedSize) {
    ASSERT_EQ(variants().size(), 4u);
    std::vector<const Variant*> all;
    for (const Variant& v : variants()) all.push_back(&v);
    for (const Variant& v : screen_variants()) all.push_back(&v);
    for (const Variant* vp : all) {
        const Variant& v = *vp;
        const std::string source = source_of(v.name);
        SCOPED_TRACE(source);
        const long stated = read_contract_block(source).size;
        ASSERT_GT(stated, 0) << "no \"; Size N bytes.\" line in the contract block";
        EXPECT_EQ(static_cast<long>(v.code.size()), stated);
    }
}

}  // namespace
}  // namespace zxsqz::z80
