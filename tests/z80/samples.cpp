// samples.cpp - loading the depackers and the corpus, packing, placing.
#include "z80/samples.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz::z80 {

namespace {

// The variant as the build assembled it (tests/z80/CMakeLists.txt), by both assemblers.
Variant assembled(const std::string& name, Direction direction = Direction::forward) {
    // Each variant loads two builds of the same depacker: stem.bin and stem_z80asm.bin, passed to
    // Variant in that order.
    const std::string stem = std::string(ZXSQZ_Z80_BIN_DIR) + "/depack_" + name;
    return {name, direction, testing::read_bytes(stem + ".bin"),
            testing::read_bytes(stem + "_z80asm.bin")};
}

constexpr std::string_view BACK_SUFFIX = "_back";

}  // namespace

// Built on the first call, which is when the files are read. Later calls return the same static
// vector, so references into it stay valid.
const std::vector<Variant>& variants() {
    static const std::vector<Variant> all = {assembled("small"), assembled("fast"),
                                             assembled("small_back", Direction::backward),
                                             assembled("fast_back", Direction::backward)};
    return all;
}

// Linear search by name over variants() only; screen variants are not found. An unknown name
// throws invalid_argument.
const Variant& variant(const std::string& name) {
    for (const Variant& v : variants())
        if (v.name == name) return v;
    throw std::invalid_argument("no depacker variant " + name);
}

// Accepts only a backward variant whose name ends in "_back", and drops those five characters. For
// example, "fast_back" looks up "fast".
const Variant& twin_of(const Variant& back) {
    if (back.direction != Direction::backward || !back.name.ends_with(BACK_SUFFIX))
        throw std::invalid_argument("depack_" + back.name + " is no backward variant");
    return variant(back.name.substr(0, back.name.size() - BACK_SUFFIX.size()));
}

const std::vector<Variant>& screen_variants() {
    static const std::vector<Variant> all = {assembled("screen"), assembled("screen_small")};
    return all;
}

void PrintTo(const Variant& v, std::ostream* os) {
    *os << "depack_" << v.name;
}

// s.dictionary is filled before options is built, so the prefix is the sample's own dictionary.
// When data exceeds MAX_SAMPLE, the whole input is packed once just to get full_delta. It is then
// cut to MAX_SAMPLE and packed again for the tests, while full_size keeps the original length.
// Otherwise full_delta equals delta.
Sample make_sample(std::string name, std::vector<std::uint8_t> data, Parse parse,
                   Direction direction, std::vector<std::uint8_t> dictionary) {
    Sample s;
    s.name = std::move(name);
    s.direction = direction;
    s.dictionary = std::move(dictionary);
    const PackOptions options{.parse = parse, .direction = direction, .prefix = s.dictionary};
    s.full_size = data.size();
    if (data.size() > MAX_SAMPLE) {
        s.full_delta = in_place_delta(testing::pack_bytes(data, options), direction);
        data.resize(MAX_SAMPLE);
    }
    s.data = std::move(data);
    s.packed = testing::pack_bytes(s.data, options);
    s.delta = in_place_delta(s.packed, direction);
    if (s.full_size == s.data.size()) s.full_delta = s.delta;
    return s;
}

// Reverses data, packed and dictionary and marks the sample forward. Sizes and the delta values
// are kept as they were.
Sample mirrored(const Sample& back) {
    Sample s = back;
    s.direction = Direction::forward;
    std::reverse(s.data.begin(), s.data.end());
    std::reverse(s.packed.begin(), s.packed.end());
    std::reverse(s.dictionary.begin(), s.dictionary.end());
    return s;
}

// Caches one sample list per (parse, direction) pair, packing each corpus file once. References
// into std::map values stay valid across later emplace calls.
const std::vector<Sample>& corpus(Parse parse, Direction direction) {
    // Packed on first use of each parse and direction; the tests run one at a time.
    static std::map<std::pair<Parse, Direction>, std::vector<Sample>> packed;
    const auto key = std::make_pair(parse, direction);
    auto at = packed.find(key);
    if (at == packed.end()) {
        std::vector<Sample> samples;
        for (const auto& f : testing::corpus_files(ZXSQZ_CORPUS_DIR))
            samples.push_back(
                make_sample(f.filename().string(), testing::read_bytes(f), parse, direction));
        at = packed.emplace(key, std::move(samples)).first;
    }
    return at->second;
}

// greedy breaks out of the switch to the final return, so every enumerator has a path.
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

const char* describe(Direction direction) {
    return direction == Direction::backward ? "backward" : "forward";
}

// "?" is reached only for a value outside the enumerators.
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
        case Layout::in_place_at_top:
            return "in place, the output ending at 65535";
    }
    return "?";
}

namespace {

// Where the output of a sample starts in a layout: up from the bottom of the RAM, or
// down from the top, its dictionary on the side that needs it.
std::size_t dest_of(const Sample& s, Layout layout) {
    // A forward sample's dictionary sits just below its output, and a backward sample's just above
    // it. Example: forward, 100-byte dictionary, 2000 bytes of data. stream_after gives 0x0400 +
    // 100 = 0x0464, and stream_below gives 0x10000 - 2000 = 0xF830.
    const bool forward = s.direction == Direction::forward;
    const std::size_t before = forward ? s.dictionary.size() : 0;
    const std::size_t after = forward ? 0 : s.dictionary.size();
    switch (layout) {
        case Layout::stream_after:
        case Layout::stream_above:
            return DATA_AT + before;
        case Layout::stream_below:
            return 0x10000 - after - s.data.size();
        case Layout::in_place_at_top:
            return 0x10000 - s.data.size();
        case Layout::in_place:
            break;
    }
    return forward ? IN_PLACE_DEST + before : 0x10000 - IN_PLACE_MARGIN - after - s.data.size();
}

// Where its dictionary starts.
std::ptrdiff_t dictionary_of(const Sample& s, Layout layout) {
    // Signed, so a position that would fall outside memory stays visible to fits instead of
    // wrapping.
    const auto dest = static_cast<std::ptrdiff_t>(dest_of(s, layout));
    return s.direction == Direction::forward
               ? dest - static_cast<std::ptrdiff_t>(s.dictionary.size())
               : dest + static_cast<std::ptrdiff_t>(s.data.size());
}

// Where its stream starts; may lie outside the RAM (fits says).
std::ptrdiff_t stream_of(const Sample& s, Layout layout, std::size_t delta) {
    // In place forward, the stream ends delta bytes past the output's end. Example: dest 0x8000, n
    // 1000, p 600, d 3 gives 0x8000 + 1000 + 3 - 600 = 0x8193. In place backward, the stream
    // starts delta bytes before the output.
    const auto dest = static_cast<std::ptrdiff_t>(dest_of(s, layout));
    const auto n = static_cast<std::ptrdiff_t>(s.data.size());
    const auto p = static_cast<std::ptrdiff_t>(s.packed.size());
    const auto d = static_cast<std::ptrdiff_t>(delta);
    switch (layout) {
        case Layout::stream_after:
            return dest + n + static_cast<std::ptrdiff_t>(STREAM_GAP);
        case Layout::stream_above:
            return 0x10000 - p;
        case Layout::stream_below:
            return DATA_AT;
        case Layout::in_place:
        case Layout::in_place_at_top:
            break;
    }
    return s.direction == Direction::forward ? dest + n + d - p : dest - d;
}

}  // namespace

// Intervals are half-open, so touching ranges count as apart. The output, the stream and any
// dictionary must each lie in [DATA_AT, 0x10000). The dictionary must not overlap the stream. Only
// the in-place layouts allow the stream to overlap the output. The dictionary is not checked
// against the output, because dest_of places them side by side.
bool fits(const Sample& s, Layout layout, std::size_t delta) {
    auto inside = [](std::ptrdiff_t from, std::size_t size) {
        return from >= static_cast<std::ptrdiff_t>(DATA_AT) &&
               from + static_cast<std::ptrdiff_t>(size) <= 0x10000;
    };
    auto apart = [](std::ptrdiff_t a, std::size_t a_size, std::ptrdiff_t b, std::size_t b_size) {
        return a + static_cast<std::ptrdiff_t>(a_size) <= b ||
               b + static_cast<std::ptrdiff_t>(b_size) <= a;
    };
    // Output larger than all of data RAM cannot fit in any layout.
    if (s.data.size() > DATA_BYTES) return false;
    const auto dest = static_cast<std::ptrdiff_t>(dest_of(s, layout));
    const std::ptrdiff_t at = stream_of(s, layout, delta);
    const std::ptrdiff_t dictionary = dictionary_of(s, layout);
    const std::size_t k = s.dictionary.size();
    if (!inside(dest, s.data.size()) || !inside(at, s.packed.size())) return false;
    if (k && (!inside(dictionary, k) || !apart(dictionary, k, at, s.packed.size()))) return false;
    // In place the stream lies over the output: that is the point.
    return layout == Layout::in_place || layout == Layout::in_place_at_top ||
           apart(dest, s.data.size(), at, s.packed.size());
}

// Returns the larger of delta and the amount by which packed exceeds data. For example, packed
// 1050, data 1000 and delta 20 give 50.
std::size_t enclosed_delta(const Sample& s) {
    const std::size_t longer =
        s.packed.size() > s.data.size() ? s.packed.size() - s.data.size() : 0;
    return std::max(s.delta, longer);
}

// Throws on a direction mismatch. The T-state limit is 300 per output byte plus 100000, so 1000
// bytes allow 400000. The cast of stream_of assumes the layout fits, and run asserts the resulting
// positions.
Call make_call(const Variant& v, const Sample& s, Layout layout, std::size_t delta,
               bool interrupts) {
    if (v.direction != s.direction)
        throw std::invalid_argument("depack_" + v.name + " on a " + describe(s.direction) +
                                    " stream");
    Call c;
    c.routine = v.code;
    c.stream = s.packed;
    c.interrupts = interrupts;
    c.max_tstates = 300 * s.data.size() + 100000;
    c.dest_at = dest_of(s, layout);
    c.stream_at = static_cast<std::size_t>(stream_of(s, layout, delta));
    if (!s.dictionary.empty()) {
        c.dictionary = s.dictionary;
        c.dictionary_at = static_cast<std::size_t>(dictionary_of(s, layout));
    }
    // A backward variant starts at the last byte of each area: the stream's last byte is stream_at
    // + p - 1.
    if (v.direction == Direction::backward) {
        c.hl = static_cast<std::uint16_t>(c.stream_at + s.packed.size() - 1);
        c.de = static_cast<std::uint16_t>(c.dest_at + s.data.size() - 1);
    }
    return c;
}

// HL expected on return: one past the stream going forward, one before it going backward. A stream
// of 0x100 bytes at 0x9000 gives 0x9100 or 0x8FFF, and a forward stream ending at 0xFFFF gives
// 0x0000 after the cast.
std::uint16_t hl_after(const Call& call, Direction direction) {
    return static_cast<std::uint16_t>(
        direction == Direction::forward ? call.stream_at + call.stream.size() : call.stream_at - 1);
}

// Going backward, the result is dest_at - 1 and does not depend on out_size.
std::uint16_t de_after(const Call& call, std::size_t out_size, Direction direction) {
    return static_cast<std::uint16_t>(direction == Direction::forward ? call.dest_at + out_size
                                                                      : call.dest_at - 1);
}

// columns must hold at least SCREEN_SIZE bytes, because static-extent spans are built from its
// data pointer. The screen is derived from columns before they are moved in. Both orders are
// packed, and make_screen_call uses column_stream.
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

// Takes only .scr files of exactly SCREEN_SIZE bytes. Parse::best has its own cache, and every
// other parse shares the greedy one.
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

// The output goes to SCREEN_AT. The stream either ends exactly at SCREEN_AT or starts just past
// the display. HL and DE are left unset, so run uses stream_at and dest_at.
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
