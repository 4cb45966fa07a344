// pack_report.cpp - pack: the packing tool's report and self-check around pack_stream.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <vector>

#include "zxsqz/packer.hpp"
#include "zxsqz/unpack.hpp"

namespace zxsqz {

PackResult pack(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                std::ostream& report, const PackOptions& options) {
    report << "Paking...\n";
    PackResult result;
    result.packed_length = pack_stream(data, out, options);

    char line[160];
    std::snprintf(
        line, sizeof line, "Source lenght: %d\nPacked lenght: %d\nRatio: %.1f%%\n",
        static_cast<int>(data.size()), static_cast<int>(result.packed_length),
        static_cast<double>(result.packed_length * 100) / static_cast<double>(data.size()));
    report << line;

    // The check buffer starts cleared, so bytes a faulty stream never writes read as 0.
    std::vector<std::uint8_t> check(data.size(), 0);
    const DecodeResult decoded = unpack(out.first(result.packed_length), check,
                                        {.direction = options.direction, .prefix = options.prefix});
    result.verified = decoded.ok() && decoded.out_length == data.size() &&
                      std::equal(check.begin(), check.end(), data.begin());
    report << (result.verified ? "File compare: OK\n\n" : "File compare: ERROR!\n\n");
    return result;
}

}  // namespace zxsqz
