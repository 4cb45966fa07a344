// screen_mode.cpp - the screen's column order on the tools' side.
#include "cli/screen_mode.hpp"

#include <cstdio>
#include <span>

#include "zxsqz/screen.hpp"

namespace zxsqz::cli {

bool screen_columns(const std::string& input, const Loaded& loaded,
                    std::vector<std::uint8_t>& columns) {
    if (loaded.truncated || loaded.bytes.size() != SCREEN_SIZE) {
        const std::size_t size = loaded.bytes.size();
        std::fprintf(stderr, "zxsqz: --screen takes a screen of %zu bytes; %s is %s%zu byte%s\n",
                     SCREEN_SIZE, input.c_str(), loaded.truncated ? "over " : "", size,
                     size == 1 ? "" : "s");
        return false;
    }
    columns.resize(SCREEN_SIZE);
    screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE>(loaded.bytes.data(), SCREEN_SIZE),
                      std::span<std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE));
    return true;
}

std::string restore_screen(std::vector<std::uint8_t>& data) {
    if (data.size() != SCREEN_SIZE)
        return "unpacks to " + std::to_string(data.size()) +
               (data.size() == 1 ? " byte" : " bytes") + ", not a screen of " +
               std::to_string(SCREEN_SIZE) + " bytes; --screen takes streams of zxsqz --screen";
    const std::vector<std::uint8_t> columns = data;
    columns_to_screen(std::span<const std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE),
                      std::span<std::uint8_t, SCREEN_SIZE>(data.data(), SCREEN_SIZE));
    return "";
}

}  // namespace zxsqz::cli
