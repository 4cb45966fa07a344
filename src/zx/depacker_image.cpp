// depacker_image.cpp - relocating an embedded depacker to the address it will run at.
#include "zx/depacker_image.hpp"

#include <cassert>

namespace zxsqz::detail {

std::vector<std::uint8_t> relocate(const DepackerImage& image, std::uint16_t at) {
    assert(at + image.code.size() <= 0x10000);
    std::vector<std::uint8_t> code(image.code.begin(), image.code.end());
    for (const std::uint16_t high : image.high_bytes) {
        const unsigned word = (code[high - 1] | code[high] << 8) + at;
        code[high - 1] = static_cast<std::uint8_t>(word & 0xFF);
        code[high] = static_cast<std::uint8_t>(word >> 8 & 0xFF);
    }
    return code;
}

}  // namespace zxsqz::detail
