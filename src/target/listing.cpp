// listing.cpp - bytes as DEFB lines of assembler source.
//
// Each line is built in a small buffer and handed to the stream in one call, so that
// every write can be checked; the close is checked too, because a buffered stream may
// only find out at its last flush that the data did not fit.
#include <algorithm>
#include <cstdio>

#include "zxsqz/target.hpp"

namespace zxsqz {
namespace {

constexpr std::size_t VALUES_PER_LINE = 16;
constexpr char LINE_START[] = "\n\t\tDEFB\t";  // a line end, then the line's own text

}  // namespace

bool write_listing(const std::string& path, std::span<const std::uint8_t> data) {
    // Text mode: the host's text line ends, which is what its assemblers expect.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;

    bool ok = true;
    for (std::size_t at = 0; ok && at < data.size(); at += VALUES_PER_LINE) {
        const auto values = data.subspan(at, std::min(VALUES_PER_LINE, data.size() - at));
        // The line start, 16 values of "$XX" with a comma before all but the first, and the
        // terminating zero (counted in sizeof LINE_START).
        char line[sizeof LINE_START + VALUES_PER_LINE * 4 - 1];
        int length = std::snprintf(line, sizeof line, "%s", LINE_START);
        for (std::size_t i = 0; i < values.size(); ++i) {
            length += std::snprintf(line + length, sizeof line - length,
                                    i == 0 ? "$%.2X" : ",$%.2X", static_cast<unsigned>(values[i]));
        }
        ok = std::fputs(line, file) != EOF;
    }
    if (ok) ok = std::fputs("\n\n", file) != EOF;
    const bool closed = std::fclose(file) == 0;
    return ok && closed;
}

}  // namespace zxsqz
