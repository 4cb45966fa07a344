// consumer - links the installed libraries: packs and unpacks a buffer with the codec,
// then puts the stream on a tape with the Spectrum library. Exits 0 when all of it works.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zxsqz/format.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/tape.hpp"
#include "zxsqz/unpack.hpp"

int main() {
    // Level-like data: runs, a repeated pattern and bytes that do not repeat.
    std::vector<std::uint8_t> data(3000, 0);
    for (std::size_t i = 0; i < data.size(); ++i)
        if (i % 700 > 300) data[i] = static_cast<std::uint8_t>(i % 700 < 500 ? i % 7 : i * 37);

    std::vector<std::uint8_t> packed(zxsqz::packed_bound(data.size()));
    packed.resize(zxsqz::pack_stream(data, packed));

    std::vector<std::uint8_t> back(zxsqz::MAX_DATA);
    const zxsqz::DecodeResult result = zxsqz::unpack(packed, back);
    if (!result.ok()) {
        std::printf("bad stream: %s\n", zxsqz::describe(result.error));
        return 1;
    }
    back.resize(result.out_length);
    if (back != data || packed.size() >= data.size()) {
        std::printf("%zu bytes packed to %zu, unpacked %s\n", data.size(), packed.size(),
                    back == data ? "the same" : "DIFFERENT");
        return 1;
    }

    const zxsqz::TapeRequest request{"consumer", 32768, 32768, zxsqz::Depacker::small};
    const zxsqz::TapePlan plan = zxsqz::plan_tape(request, data.size(), packed);
    if (!plan.error.empty()) {
        std::printf("no tape: %s\n", plan.error.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> tape = zxsqz::build_tape(request, plan, packed);
    if (tape.size() <= packed.size() + zxsqz::depacker_size(zxsqz::Depacker::small)) {
        std::printf("a tape of %zu bytes cannot hold the stream and its depacker\n", tape.size());
        return 1;
    }
    std::printf("%zu bytes packed to %zu and back; a tape of %zu bytes\n", data.size(),
                packed.size(), tape.size());
    return 0;
}
