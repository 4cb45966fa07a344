// roundtrip_fuzz - any bytes, taken as data of 1 to 65536 bytes, pack with each parse, in
// both directions, to a stream that decodes to exactly those bytes, and the optimal
// parse's forward stream is never longer than the other two.
//
// The packer writes into a buffer of exactly packed_bound(n) bytes, and the stream is
// decoded into a destination of exactly n bytes, so a stream longer than the bound, or
// data longer than the input, is caught by AddressSanitizer or by the decoder's refusal.
// Inputs longer than MAX_DATA bytes are cut to it, as the packing tool cuts them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_check.hpp"
#include "zxsqz/format.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/unpack.hpp"

using namespace zxsqz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min(size, MAX_DATA);
    if (n == 0) return 0;
    const std::span<const std::uint8_t> in(data, n);

    const std::size_t bound = packed_bound(n);
    std::size_t lengths[3];
    for (const Parse parse : PARSES) {
        for (const Direction direction : {Direction::forward, Direction::backward}) {
            const auto packed = std::make_unique<std::uint8_t[]>(bound);
            const std::size_t length =
                pack_stream(in, {packed.get(), bound}, {.parse = parse, .direction = direction});
            FUZZ_CHECK(length >= 2 && length <= bound);

            const auto out = std::make_unique<std::uint8_t[]>(n);
            const DecodeResult r =
                unpack({packed.get(), length}, {out.get(), n}, {.direction = direction});
            FUZZ_CHECK(r.ok());
            FUZZ_CHECK(r.out_length == n);
            FUZZ_CHECK(std::memcmp(out.get(), data, n) == 0);
            if (direction == Direction::forward) lengths[static_cast<int>(parse)] = length;
        }
    }
    FUZZ_CHECK(lengths[static_cast<int>(Parse::best)] <= lengths[static_cast<int>(Parse::greedy)]);
    FUZZ_CHECK(lengths[static_cast<int>(Parse::best)] <=
               lengths[static_cast<int>(Parse::fast_unpack)]);
    return 0;
}
