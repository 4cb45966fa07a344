// bytes.cpp - hex text, byte strings and pack-to-vector for tests (see bytes.hpp).
#include "support/bytes.hpp"

#include <cstdio>

#include "pack/greedy_parse.hpp"
#include "pack/plain_search.hpp"

namespace zxsqz::testing {

Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return Bytes(out.begin(), out.end());
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    std::string s;
    char buf[4];
    for (auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

std::string as_string(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes repeat(std::size_t count, std::uint8_t b) {
    return Bytes(count, b);
}

Bytes repeat(std::size_t count, const Bytes& unit) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes pack_bytes(std::span<const std::uint8_t> data, Parse parse) {
    PackWorkspace workspace;
    return pack_bytes(data, workspace, parse);
}

Bytes pack_bytes(std::span<const std::uint8_t> data, PackWorkspace& workspace, Parse parse) {
    Bytes out(packed_bound(data.size()));
    out.resize(pack_stream(data, out, {.parse = parse}, workspace));
    return out;
}

Bytes pack_bytes(std::span<const std::uint8_t> data, const PackOptions& options) {
    Bytes out(packed_bound(data.size()));
    out.resize(pack_stream(data, out, options));
    return out;
}

Bytes pack_plain(std::span<const std::uint8_t> data) {
    Bytes out(packed_bound(data.size()));
    detail::PlainSearch search(data, data.size() - 1);
    out.resize(detail::pack_greedy(data, out, search));
    return out;
}

}  // namespace zxsqz::testing
