// samples.cpp - loading the depackers and the corpus, packing, placing.
#include "samples.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz::z80 {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

const std::vector<Variant>& variants() {
    static const std::vector<Variant> all = {
        {"small", read_file(ZXSQZ_DEPACK_SMALL_BIN)},
        {"fast", read_file(ZXSQZ_DEPACK_FAST_BIN)},
    };
    return all;
}

Sample make_sample(std::string name, std::vector<std::uint8_t> data) {
    Sample s;
    s.name = std::move(name);
    s.full_size = data.size();
    auto pack_of = [](std::span<const std::uint8_t> d) {
        std::vector<std::uint8_t> out(packed_bound(d.size()));
        out.resize(pack_stream(d, out));
        return out;
    };
    if (data.size() > MAX_SAMPLE) {
        s.full_delta = in_place_delta(pack_of(data));
        data.resize(MAX_SAMPLE);
    }
    s.data = std::move(data);
    s.packed = pack_of(s.data);
    s.delta = in_place_delta(s.packed);
    if (s.full_size == s.data.size()) s.full_delta = s.delta;
    return s;
}

const std::vector<Sample>& corpus() {
    static const std::vector<Sample> all = [] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(ZXSQZ_CORPUS_DIR)) {
            const auto name = entry.path().filename().string();
            if (entry.is_regular_file() && name != "MANIFEST.tsv" && name != "README.md")
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        std::vector<Sample> samples;
        for (const auto& f : files)
            samples.push_back(make_sample(f.filename().string(), read_file(f)));
        return samples;
    }();
    return all;
}

const char* describe(Layout layout) {
    switch (layout) {
        case Layout::stream_above:
            return "stream above the output";
        case Layout::stream_below:
            return "stream below the output";
        case Layout::in_place:
            return "in place";
    }
    return "?";
}

// In place the stream may begin a few bytes before the output (data that does not pack),
// so the output starts a little above DATA_AT.
constexpr std::size_t IN_PLACE_DEST = DATA_AT + 16;

bool fits(const Sample& s, Layout layout, std::size_t delta) {
    if (layout != Layout::in_place) return s.data.size() + s.packed.size() <= DATA_BYTES;
    const std::size_t end = IN_PLACE_DEST + s.data.size() + delta;
    return end <= 0x10000 && end - s.packed.size() >= DATA_AT;
}

Call make_call(const Variant& v, const Sample& s, Layout layout, std::size_t delta,
               bool interrupts) {
    Call c;
    c.routine = v.code;
    c.stream = s.packed;
    c.interrupts = interrupts;
    c.max_tstates = 300 * s.data.size() + 100000;
    switch (layout) {
        case Layout::stream_above:
            c.dest_at = DATA_AT;
            c.stream_at = 0x10000 - s.packed.size();
            break;
        case Layout::stream_below:
            c.stream_at = DATA_AT;
            c.dest_at = 0x10000 - s.data.size();
            break;
        case Layout::in_place:
            c.dest_at = IN_PLACE_DEST;
            c.stream_at = IN_PLACE_DEST + s.data.size() + delta - s.packed.size();
            break;
    }
    return c;
}

}  // namespace zxsqz::z80
