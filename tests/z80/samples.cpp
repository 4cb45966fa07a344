// samples.cpp - loading the depackers and the corpus, packing, placing.
#include "z80/samples.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz::z80 {

namespace {

// The variant as the build assembled it (tests/z80/CMakeLists.txt), by both assemblers.
Variant assembled(const std::string& name) {
    const std::string stem = std::string(ZXSQZ_Z80_BIN_DIR) + "/depack_" + name;
    return {name, testing::read_bytes(stem + ".bin"), testing::read_bytes(stem + "_z80asm.bin")};
}

}  // namespace

const std::vector<Variant>& variants() {
    static const std::vector<Variant> all = {assembled("small"), assembled("fast")};
    return all;
}

const std::vector<Variant>& screen_variants() {
    static const std::vector<Variant> all = {assembled("screen"), assembled("screen_small")};
    return all;
}

void PrintTo(const Variant& v, std::ostream* os) {
    *os << "depack_" << v.name;
}

Sample make_sample(std::string name, std::vector<std::uint8_t> data, Parse parse) {
    Sample s;
    s.name = std::move(name);
    s.full_size = data.size();
    if (data.size() > MAX_SAMPLE) {
        s.full_delta = in_place_delta(testing::pack_bytes(data, parse));
        data.resize(MAX_SAMPLE);
    }
    s.data = std::move(data);
    s.packed = testing::pack_bytes(s.data, parse);
    s.delta = in_place_delta(s.packed);
    if (s.full_size == s.data.size()) s.full_delta = s.delta;
    return s;
}

const std::vector<Sample>& corpus(Parse parse) {
    auto pack_all = [](Parse p) {
        std::vector<Sample> samples;
        for (const auto& f : testing::corpus_files(ZXSQZ_CORPUS_DIR))
            samples.push_back(make_sample(f.filename().string(), testing::read_bytes(f), p));
        return samples;
    };
    switch (parse) {
        case Parse::best: {
            static const std::vector<Sample> best = pack_all(Parse::best);
            return best;
        }
        case Parse::fast_unpack: {
            static const std::vector<Sample> fast = pack_all(Parse::fast_unpack);
            return fast;
        }
        case Parse::greedy:
            break;
    }
    static const std::vector<Sample> greedy = pack_all(Parse::greedy);
    return greedy;
}

const char* describe(Parse parse) {
    switch (parse) {
        case Parse::best:
            return "best";
        case Parse::fast_unpack:
            return "fast_unpack";
        case Parse::greedy:
            break;
    }
    return "greedy";
}

const char* describe(Layout layout) {
    switch (layout) {
        case Layout::stream_after:
            return "stream just after the output";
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
    if (layout == Layout::stream_after)
        return s.data.size() + STREAM_GAP + s.packed.size() <= DATA_BYTES;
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
        case Layout::stream_after:
            c.dest_at = DATA_AT;
            c.stream_at = DATA_AT + s.data.size() + STREAM_GAP;
            break;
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

ScreenSample make_screen_sample(std::string name, std::vector<std::uint8_t> columns, Parse parse) {
    ScreenSample s;
    s.name = std::move(name);
    s.parse = parse;
    s.screen.resize(SCREEN_SIZE);
    columns_to_screen(std::span<const std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE),
                      std::span<std::uint8_t, SCREEN_SIZE>(s.screen.data(), SCREEN_SIZE));
    s.columns = std::move(columns);
    s.column_stream = testing::pack_bytes(s.columns, parse);
    s.plain_stream = testing::pack_bytes(s.screen, parse);
    return s;
}

const std::vector<ScreenSample>& corpus_screens(Parse parse) {
    auto pack_all = [](Parse p) {
        std::vector<ScreenSample> screens;
        for (const auto& f : testing::corpus_files(ZXSQZ_CORPUS_DIR)) {
            if (f.extension() != ".scr") continue;
            const auto bytes = testing::read_bytes(f);
            if (bytes.size() != SCREEN_SIZE) continue;
            std::vector<std::uint8_t> columns(SCREEN_SIZE);
            screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE>(bytes.data(), SCREEN_SIZE),
                              std::span<std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE));
            screens.push_back(make_screen_sample(f.filename().string(), std::move(columns), p));
        }
        return screens;
    };
    if (parse == Parse::best) {
        static const std::vector<ScreenSample> best = pack_all(Parse::best);
        return best;
    }
    static const std::vector<ScreenSample> greedy = pack_all(Parse::greedy);
    return greedy;
}

const char* describe(StreamPlace place) {
    return place == StreamPlace::below ? "stream below the display" : "stream above the display";
}

Call make_screen_call(const Variant& v, const ScreenSample& s, StreamPlace place, bool interrupts) {
    Call c;
    c.routine = v.code;
    c.stream = s.column_stream;
    c.interrupts = interrupts;
    c.max_tstates = 400 * SCREEN_SIZE + 100000;
    c.dest_at = SCREEN_AT;
    c.stream_at =
        place == StreamPlace::below ? SCREEN_AT - s.column_stream.size() : SCREEN_AT + SCREEN_SIZE;
    return c;
}

}  // namespace zxsqz::z80
