// listing.cpp - bytes as DEFB lines of assembler source.
//
// The text is built whole in memory, so that a caller can also save it all or nothing.
#include "zxsqz/listing.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace zxsqz {
namespace {

constexpr std::size_t VALUES_PER_LINE = 16;
constexpr char LINE_START[] = "\n\t\tDEFB\t";  // a line end, then the line's own text

}  // namespace

std::string listing_text(std::span<const std::uint8_t> data) {
    std::string text;
    text.reserve(data.size() * 4 + data.size() / VALUES_PER_LINE * sizeof LINE_START + 2);
    for (std::size_t at = 0; at < data.size(); at += VALUES_PER_LINE) {
        const auto values = data.subspan(at, std::min(VALUES_PER_LINE, data.size() - at));
        text += LINE_START;
        for (std::size_t i = 0; i < values.size(); ++i) {
            char value[5];
            std::snprintf(value, sizeof value, i == 0 ? "$%.2X" : ",$%.2X",
                          static_cast<unsigned>(values[i]));
            text += value;
        }
    }
    text += "\n\n";
    return text;
}

bool write_listing(const std::string& path, std::span<const std::uint8_t> data) {
    // Text mode: the host's text line ends, which is what its assemblers expect.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const std::string text = listing_text(data);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close is checked too: a buffered stream may only find out at its last flush
    // that the data did not fit.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace zxsqz
