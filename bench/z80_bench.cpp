// z80_bench.cpp - size and speed of the Z80 depackers over the corpus (ZXSQZ_CORPUS_DIR,
// `make z80-bench CORPUS=dir` for another folder of files), side by side with other
// formats' depackers measured on the same files and harness layout (../shared/peers).
//
// Every run: the routine at CODE_AT (0x0100), the output at DATA_AT (0x0400), the stream
// STREAM_GAP (16) bytes after the output; T-states from the routine's first instruction
// to its return, no contention, no interrupts. Files whose output and stream do not fit
// that way (only in the whole corpus) run in place at their delta; the count is the same.
//
// The backward depackers (depack_small_back, depack_fast_back) run on the backward streams
// (zxsqz --back) of the same files in the same places, called with HL and DE at the last
// bytes; a table sets each beside its forward twin.
//
// Streams of the three parses: greedy, --best and --fast-unpack. Two file sets: every
// corpus file of at most 40000 bytes, whole; and the whole corpus, files over MAX_SAMPLE
// bytes cut to their first MAX_SAMPLE. T/byte is the set's total
// T-states over its total output bytes. Then, per routine, where the time goes on the
// first set: each token kind's count, bytes, share of the time, and its T-states per
// token beyond 16 a byte (the cost of one LDI), timed from the first read of one token
// byte to the first read of the next. Then the in-place deltas of the whole files, forward
// and backward.
//
// Last, the screens of the corpus: their stream sizes as they lie and in column order, with
// each parse, and both screen depackers (speed first and size first) on each column stream
// against depack_fast on the same screen's ordinary stream (all into the display at 0x4000,
// the stream above the attributes), greedy and best side by side.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "support/tokens.hpp"
#include "z80/machine.hpp"
#include "z80/samples.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"

using namespace zxsqz::z80;
using zxsqz::PARSES;
using zxsqz::SCREEN_SIZE;
using zxsqz::testing::Kind;

namespace {

constexpr std::size_t SMALL_FILE = 40000;

constexpr std::size_t KINDS = 7;

struct Tally {
    std::uint64_t tstates = 0, bytes = 0, packed = 0;
    std::array<std::uint64_t, KINDS> tokens{}, kind_bytes{}, kind_tstates{};
    double worst = 0;
    std::string worst_file;
    int wrong = 0;
};

// Adds each token of packed to t by kind: its output bytes and its time, which runs from
// the first read of its token byte to that of the next; the header byte's read at entry
// and the return go to the end marker. first_read: the T-state of each stream byte's first
// read in a run of tstates.
void tally_tokens(const std::vector<std::uint8_t>& packed,
                  const std::vector<std::uint64_t>& first_read, std::uint64_t tstates, Tally& t) {
    const auto tokens = zxsqz::testing::parse_tokens(packed);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const auto kind = static_cast<std::size_t>(tokens[k].kind);
        const std::uint64_t from = first_read[tokens[k].offset];
        const std::uint64_t to =
            k + 1 < tokens.size() ? first_read[tokens[k + 1].offset] : tstates + first_read[1];
        t.tokens[kind] += 1;
        t.kind_bytes[kind] += kind == static_cast<std::size_t>(Kind::end)
                                  ? 1
                                  : static_cast<std::uint64_t>(tokens[k].length);
        t.kind_tstates[kind] += to - from;
    }
}

// Runs one routine on one sample with its stream and adds the run to the tally.
void measure(const Variant& v, const Sample& s, Tally& t) {
    const Layout layout =
        fits(s, Layout::stream_after, 0) ? Layout::stream_after : Layout::in_place;
    std::vector<std::uint64_t> first_read;
    Call call = make_call(v, s, layout, s.delta);
    call.first_read = &first_read;
    const Outcome out = run(call);
    if (!out.returned || out.overtaken ||
        !std::equal(s.data.begin(), s.data.end(), out.ram.begin() + call.dest_at)) {
        std::printf("%s: wrong output on %s\n", v.name.c_str(), s.name.c_str());
        ++t.wrong;
    }
    t.tstates += out.tstates;
    t.bytes += s.data.size();
    t.packed += s.packed.size();
    const double per_byte = static_cast<double>(out.tstates) / static_cast<double>(s.data.size());
    if (per_byte > t.worst) {
        t.worst = per_byte;
        t.worst_file = s.name;
    }
    if (s.direction == zxsqz::Direction::backward) {
        // Tokens are read from the mirror, whose offsets count down from the stream's end.
        std::reverse(first_read.begin(), first_read.end());
        tally_tokens(mirrored(s).packed, first_read, out.tstates, t);
    } else {
        tally_tokens(s.packed, first_read, out.tstates, t);
    }
}

double ratio(std::uint64_t a, std::uint64_t b) {
    return b ? static_cast<double>(a) / static_cast<double>(b) : 0.0;
}

double percent(std::size_t part, std::size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// The stream sizes of every corpus screen as a share of the screen, as it lies and in
// column order, greedy and best.
void print_screen_ratios(const std::vector<ScreenSample>& greedy,
                         const std::vector<ScreenSample>& best) {
    std::printf("\nScreens: stream size as a share of the %zu-byte screen\n", SCREEN_SIZE);
    std::printf("%-32s %12s %12s %12s %12s\n", "screen", "lies greedy", "lies best", "cols greedy",
                "cols best");
    std::size_t total[4] = {};
    for (std::size_t k = 0; k < greedy.size(); ++k) {
        const std::size_t sizes[4] = {greedy[k].plain_stream.size(), best[k].plain_stream.size(),
                                      greedy[k].column_stream.size(), best[k].column_stream.size()};
        std::printf("%-32s", greedy[k].name.c_str());
        for (int i = 0; i < 4; ++i) {
            total[i] += sizes[i];
            std::printf(" %5zu %5.1f%%", sizes[i], percent(sizes[i], SCREEN_SIZE));
        }
        std::printf("\n");
    }
    std::printf("%-32s", "total");
    for (const std::size_t t : total)
        std::printf(" %5zu %5.1f%%", t, percent(t, SCREEN_SIZE * greedy.size()));
    std::printf("\n");
}

// Runs one call and says whether the display came out as the screen.
bool draws(const Call& call, const ScreenSample& s, std::uint64_t& tstates) {
    const Outcome out = run(call);
    tstates = out.tstates;
    return out.returned &&
           std::equal(s.screen.begin(), s.screen.end(), out.ram.begin() + SCREEN_AT);
}

// T-states of depack_fast on the ordinary stream and of each screen depacker on the column
// stream, per screen, for both parses, the screen routines side by side. False if a screen
// came out wrong.
bool print_screen_speeds(const std::vector<ScreenSample>& greedy,
                         const std::vector<ScreenSample>& best) {
    const Variant& fast = variant("fast");
    const auto& screens = screen_variants();
    std::printf(
        "\nScreens: T-states of the screen depackers on the column stream against depack_%s "
        "(%zu bytes) on the ordinary stream\n",
        fast.name.c_str(), fast.code.size());
    for (const Variant& v : screens)
        std::printf("  depack_%s: %zu bytes\n", v.name.c_str(), v.code.size());
    std::printf("%-32s", "screen");
    for (const char* parse : {"gr", "best"}) {
        std::printf(" %10s", (std::string("fast ") + parse).c_str());
        for (const Variant& v : screens)
            std::printf(" %14s %6s", (v.name + " " + parse).c_str(), "ratio");
    }
    std::printf("\n");
    bool ok = true;
    // Per parse: depack_fast, then each screen routine.
    const std::size_t per_parse = 1 + screens.size();
    std::vector<std::uint64_t> total(2 * per_parse);
    auto print_row = [&](const char* name, const std::vector<std::uint64_t>& t) {
        std::printf("%-32s", name);
        for (std::size_t p = 0; p < 2; ++p) {
            const std::uint64_t base = t[p * per_parse];
            std::printf(" %10llu", static_cast<unsigned long long>(base));
            for (std::size_t i = 1; i < per_parse; ++i)
                std::printf(" %14llu %6.2f", static_cast<unsigned long long>(t[p * per_parse + i]),
                            ratio(t[p * per_parse + i], base));
        }
        std::printf("\n");
    };
    for (std::size_t k = 0; k < greedy.size(); ++k) {
        std::vector<std::uint64_t> t(2 * per_parse);
        std::size_t i = 0;
        for (const ScreenSample* s : {&greedy[k], &best[k]}) {
            Call plain;
            plain.routine = fast.code;
            plain.stream = s->plain_stream;
            plain.dest_at = SCREEN_AT;
            plain.stream_at = SCREEN_AT + SCREEN_SIZE;
            plain.max_tstates = 400 * SCREEN_SIZE + 100000;
            bool right = draws(plain, *s, t[i++]);
            for (const Variant& v : screens)
                right = draws(make_screen_call(v, *s, StreamPlace::above), *s, t[i++]) && right;
            if (!right) {
                std::printf("%s (%s): wrong screen\n", s->name.c_str(), describe(s->parse));
                ok = false;
            }
        }
        for (std::size_t j = 0; j < t.size(); ++j) total[j] += t[j];
        print_row(greedy[k].name.c_str(), t);
    }
    print_row("total", total);
    return ok;
}

// One tally's tokens by kind: how many, their output bytes, their share of the time, their
// T-states per token beyond 16 a byte and per output byte.
void print_breakdown(const std::string& name, const Tally& t) {
    const std::uint64_t all_tokens =
        std::accumulate(t.tokens.begin(), t.tokens.end(), std::uint64_t{0});
    std::printf("\n%s: %llu tokens, %.2f bytes a token\n", name.c_str(),
                static_cast<unsigned long long>(all_tokens), ratio(t.bytes, all_tokens));
    std::printf("  %-12s %8s %9s %10s %8s %14s %8s\n", "kind", "tokens", "bytes", "bytes/token",
                "time %", "T/token - 16/B", "T/byte");
    for (std::size_t k = 0; k < KINDS; ++k) {
        if (!t.tokens[k]) continue;
        const double beyond =
            (static_cast<double>(t.kind_tstates[k]) - 16.0 * static_cast<double>(t.kind_bytes[k])) /
            static_cast<double>(t.tokens[k]);
        std::printf("  %-12s %8llu %9llu %10.2f %7.1f%% %14.1f %8.1f\n",
                    zxsqz::detail::token_name(static_cast<Kind>(k)),
                    static_cast<unsigned long long>(t.tokens[k]),
                    static_cast<unsigned long long>(t.kind_bytes[k]),
                    ratio(t.kind_bytes[k], t.tokens[k]),
                    100.0 * ratio(t.kind_tstates[k], t.tstates), beyond,
                    ratio(t.kind_tstates[k], t.kind_bytes[k]));
    }
}

// Where each screen depacker's time goes over the corpus screens' --best column streams.
void print_screen_breakdowns(const std::vector<ScreenSample>& best) {
    std::printf("\nWhere the time of the screen depackers goes, --best column streams:\n");
    for (const Variant& v : screen_variants()) {
        Tally t;
        for (const ScreenSample& s : best) {
            std::vector<std::uint64_t> first_read;
            Call call = make_screen_call(v, s, StreamPlace::above);
            call.first_read = &first_read;
            const Outcome out = run(call);
            t.tstates += out.tstates;
            t.bytes += SCREEN_SIZE;
            tally_tokens(s.column_stream, first_read, out.tstates, t);
        }
        print_breakdown("depack_" + v.name, t);
    }
}

// Other formats' depackers, measured outside the project on set A with the same layout
// (depackers.tsv: format, depacker, size_bytes, tpb, ratio_pct, files, failures), when
// that table is at hand.
void print_peers(std::size_t set_a_files) {
    std::ifstream in(ZXSQZ_PEER_DEPACKERS);
    std::string line;
    if (!in || !std::getline(in, line)) {
        std::printf("\n(No other formats' figures: %s not found.)\n", ZXSQZ_PEER_DEPACKERS);
        return;
    }
    std::printf(
        "\nOther formats' depackers on the same files, from %s\n(measured outside the project "
        "on set A with this layout; their T/byte and stream share are over their own "
        "streams):\n\n",
        ZXSQZ_PEER_DEPACKERS);
    std::printf(
        "| Format, depacker | Size | T/byte, set A | Stream, %% of data, set A | Files |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    while (std::getline(in, line)) {
        std::vector<std::string> field;
        std::istringstream columns(line);
        for (std::string f; std::getline(columns, f, '\t');) field.push_back(f);
        if (field.size() < 6) continue;
        const bool same_set = field[5] == std::to_string(set_a_files);
        std::printf("| %s, %s | %s | %s | %s | %s%s |\n", field[0].c_str(), field[1].c_str(),
                    field[2].c_str(), field[3].c_str(), field[4].c_str(), field[5].c_str(),
                    same_set ? "" : " (not set A)");
    }
}

// How the streams of a parse are asked for on zxsqz's command line.
const char* option_of(zxsqz::Parse parse) {
    switch (parse) {
        case zxsqz::Parse::best:
            return "--best";
        case zxsqz::Parse::fast_unpack:
            return "--fast-unpack";
        case zxsqz::Parse::greedy:
            break;
    }
    return "greedy";
}

// The streams of a parse and direction as zxsqz's options ask for them: "--best --back".
std::string streams_of(zxsqz::Parse parse, zxsqz::Direction direction) {
    return std::string(option_of(parse)) +
           (direction == zxsqz::Direction::backward ? " --back" : "");
}

// Set A's tally of every routine, per parse in the order of PARSES.
using SetA = std::array<std::vector<std::pair<const Variant*, Tally>>, std::size(PARSES)>;

// Each backward routine beside its forward twin on set A, per parse: its extra bytes of code
// and the ratio of T-states a byte. The twin runs the forward streams of the same files.
void print_backward_beside_twins(const SetA& set_a) {
    std::printf("\nBackward routines beside their forward twins, set A:\n\n");
    std::printf("| Routine | Size | Twin's size | Streams | T/byte | Twin's T/byte | Ratio |\n");
    std::printf("|---|---:|---:|---|---:|---:|---:|\n");
    for (std::size_t p = 0; p < set_a.size(); ++p) {
        for (const auto& [v, tally] : set_a[p]) {
            if (v->direction != zxsqz::Direction::backward) continue;
            const Variant& twin = twin_of(*v);
            const auto twin_tally =
                std::find_if(set_a[p].begin(), set_a[p].end(),
                             [&twin](const auto& entry) { return entry.first == &twin; });
            const double back_tb = ratio(tally.tstates, tally.bytes);
            const double twin_tb = ratio(twin_tally->second.tstates, twin_tally->second.bytes);
            std::printf("| depack_%s | %zu | %zu | %s | %.2f | %.2f | %.4f |\n", v->name.c_str(),
                        v->code.size(), twin.code.size(),
                        streams_of(PARSES[p], v->direction).c_str(), back_tb, twin_tb,
                        twin_tb > 0 ? back_tb / twin_tb : 0.0);
        }
    }
}

}  // namespace

int main() {
    const auto& samples = corpus();
    if (samples.empty()) {
        std::printf("No files in %s: nothing to measure.\n", ZXSQZ_CORPUS_DIR);
        return 1;
    }
    std::size_t small_files = 0, small_bytes = 0, all_bytes = 0, cut = 0;
    for (const Sample& s : samples) {
        all_bytes += s.data.size();
        cut += s.full_size > s.data.size() ? 1 : 0;
        if (s.full_size <= SMALL_FILE) {
            ++small_files;
            small_bytes += s.data.size();
        }
    }
    std::printf(
        "Z80 depackers on an emulated Z80: code at $%04X, output at $%04zX, the stream %zu "
        "bytes after the output;\nT-states from the first instruction to the return, "
        "no contention.\n\n",
        CODE_AT, DATA_AT, STREAM_GAP);
    std::printf("Corpus: %s\n", ZXSQZ_CORPUS_DIR);
    std::printf("Set A: every corpus file of at most %zu bytes, whole: %zu files, %zu bytes.\n",
                SMALL_FILE, small_files, small_bytes);
    std::printf(
        "Set B: the whole corpus: %zu files, %zu bytes (%zu files cut to their first %zu "
        "bytes; files that do not fit beside their stream run in place).\n\n",
        samples.size(), all_bytes, cut, MAX_SAMPLE);

    int status = 0;
    std::vector<std::pair<std::string, Tally>> breakdowns;
    // Set A's tally of each routine and parse, for the backward routines' table.
    SetA set_a;
    std::printf(
        "| Routine, streams | Size | T/byte, set A | Stream, %% of data, set A | "
        "T/byte, set B | Worst file of set A |\n");
    std::printf("|---|---:|---:|---:|---:|---|\n");
    for (std::size_t p = 0; p < std::size(PARSES); ++p) {
        const zxsqz::Parse parse = PARSES[p];
        for (const Variant& v : variants()) {
            const auto& packed = corpus(parse, v.direction);
            const std::string streams = streams_of(parse, v.direction);
            Tally small_set, all_set;
            for (const Sample& s : packed) {
                if (s.full_size <= SMALL_FILE) measure(v, s, small_set);
                measure(v, s, all_set);
            }
            status |= small_set.wrong + all_set.wrong ? 1 : 0;
            std::printf("| ours, depack_%s (%s streams) | %zu | %.2f | %.1f | %.2f | %.1f (%s) |\n",
                        v.name.c_str(), streams.c_str(), v.code.size(),
                        ratio(small_set.tstates, small_set.bytes),
                        100.0 * ratio(small_set.packed, small_set.bytes),
                        ratio(all_set.tstates, all_set.bytes), small_set.worst,
                        small_set.worst_file.c_str());
            breakdowns.emplace_back("depack_" + v.name + ", " + streams + " streams", small_set);
            set_a[p].emplace_back(&v, small_set);
        }
    }

    print_backward_beside_twins(set_a);
    print_peers(small_files);

    std::printf(
        "\nWhere the time goes on set A: T-states per token beyond 16 a byte (the cost of an "
        "LDI), and per output byte.\n");
    for (const auto& [name, t] : breakdowns) print_breakdown(name, t);
    for (const zxsqz::Direction direction :
         {zxsqz::Direction::forward, zxsqz::Direction::backward}) {
        for (const zxsqz::Parse parse : PARSES) {
            const auto& packed = corpus(parse, direction);
            std::vector<std::size_t> deltas;
            for (const Sample& s : packed) deltas.push_back(s.full_delta);
            std::sort(deltas.begin(), deltas.end());
            const auto largest = std::max_element(
                packed.begin(), packed.end(),
                [](const Sample& a, const Sample& b) { return a.full_delta < b.full_delta; });
            const auto zero = std::count(deltas.begin(), deltas.end(), std::size_t{0});
            std::printf(
                "\nIn-place delta of the whole files (%s): largest %zu (%s), median %zu, mean "
                "%.1f;",
                streams_of(parse, direction).c_str(), largest->full_delta, largest->name.c_str(),
                deltas[deltas.size() / 2],
                static_cast<double>(std::accumulate(deltas.begin(), deltas.end(), std::size_t{0})) /
                    static_cast<double>(deltas.size()));
            std::printf(" %td of %zu files need no room %s the output (delta 0)", zero,
                        deltas.size(), direction == zxsqz::Direction::backward ? "before" : "past");
        }
    }
    std::printf("\n");

    const auto& screens_greedy = corpus_screens(zxsqz::Parse::greedy);
    const auto& screens_best = corpus_screens(zxsqz::Parse::best);
    if (screens_greedy.empty()) {
        std::printf("\nNo screens (.scr files of %zu bytes) in the corpus.\n", SCREEN_SIZE);
        return status;
    }
    print_screen_ratios(screens_greedy, screens_best);
    if (!print_screen_speeds(screens_greedy, screens_best)) status = 1;
    print_screen_breakdowns(screens_best);
    return status;
}
