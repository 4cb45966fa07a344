// depacker_image.hpp - the Z80 depackers' machine code, for placing at any address.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zxsqz::detail {

// A depacker assembled at address 0, and the offsets of the high bytes of the absolute
// addresses in it: placed at A, each little-endian word ending at such an offset gets A
// added. check_image is the same source assembled at check_org, for the tests.
struct DepackerImage {
    std::span<const std::uint8_t> code;
    std::span<const std::uint16_t> high_bytes;
    std::span<const std::uint8_t> check_image;
    std::uint16_t check_org;
};

extern const DepackerImage DEPACK_SMALL_IMAGE;
extern const DepackerImage DEPACK_FAST_IMAGE;
extern const DepackerImage DEPACK_SMALL_BACK_IMAGE;
extern const DepackerImage DEPACK_FAST_BACK_IMAGE;
extern const DepackerImage DEPACK_SCREEN_IMAGE;
extern const DepackerImage DEPACK_SCREEN_SMALL_IMAGE;

// The image's code as it runs at address at. Precondition: at + code size <= 65536.
std::vector<std::uint8_t> relocate(const DepackerImage& image, std::uint16_t at);

}  // namespace zxsqz::detail
