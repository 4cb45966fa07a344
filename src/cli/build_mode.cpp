// build_mode.cpp - the build run of zxsqz, FILE by FILE.
#include "cli/build_mode.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/files.hpp"
#include "cli/game_tape_options.hpp"
#include "cli/screen_mode.hpp"
#include "cli/symbols.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/stream_stats.hpp"

namespace zxsqz::cli {
namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

bool is_standard(const std::string& name) {
    return name == STANDARD_STREAM;
}

// How a file is named in messages.
std::string shown(const std::string& path) {
    return is_standard(path) ? "standard input" : path;
}

void complain(const std::string& name, const std::string& what) {
    std::fprintf(stderr, "zxsqz: %s: %s\n", name.c_str(), what.c_str());
}

// Why a file could not be loaded, or an empty string when it was.
std::string load_failure(const Loaded& loaded) {
    if (loaded.status == LoadStatus::ok) return {};
    return loaded.error != 0 ? std::strerror(loaded.error) : "empty file";
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The tokens by kind and the depackers' T-states, as --stats shows them.
std::string stats_text(std::span<const std::uint8_t> stream, Direction direction) {
    const StreamStats stats = stream_stats(stream, direction);
    std::string text;
    char line[96];
    std::snprintf(line, sizeof line, "%-12s %7s %11s %13s\n", "Tokens", "count", "data bytes",
                  "stream bytes");
    text += line;
    PartCount total;
    for (const StreamPart part : STREAM_PARTS) {
        const PartCount& c = stats[part];
        std::snprintf(line, sizeof line, "%-12s %7zu %11zu %13zu\n", stream_part_name(part),
                      c.count, c.data_bytes, c.stream_bytes);
        text += line;
        total.count += c.count;
        total.data_bytes += c.data_bytes;
        total.stream_bytes += c.stream_bytes;
    }
    std::snprintf(line, sizeof line, "%-12s %7zu %11zu %13zu\n", "total", total.count,
                  total.data_bytes, total.stream_bytes);
    text += line;
    auto tstates = [&](const char* routine, const std::optional<std::uint64_t>& t,
                       const char* missing) {
        if (t)
            std::snprintf(line, sizeof line, "%s: %llu T-states\n", routine,
                          static_cast<unsigned long long>(*t));
        else
            std::snprintf(line, sizeof line, "%s: %s\n", routine, missing);
        text += line;
    };
    // The packer's streams are always well formed; a figure is missing only if one is not.
    tstates("depack_fast", stats.depack_fast_tstates, "no figure: the stream is not well formed");
    tstates("depack_small", stats.depack_small_tstates, "no figure: the stream is not well formed");
    return text + "\n";
}

class BuildRun {
  public:
    BuildRun(const CommandLine& line, std::span<const std::uint8_t> dictionary,
             const FileId& dictionary_id)
        : o_(line.options), dictionary_(dictionary), dictionary_id_(dictionary_id) {
        to_stdout_ = o_.output && is_standard(*o_.output);
        report_ = o_.quiet ? nullptr : to_stdout_ ? stderr : stdout;
    }

    int pack_file(const std::string& input);

  private:
    void say(const std::string& text) const {
        if (report_ != nullptr) std::fputs(text.c_str(), report_);
    }

    const PackOptions& o_;
    std::span<const std::uint8_t> dictionary_;
    FileId dictionary_id_;  // the --prefix file, which no output may replace either
    bool to_stdout_ = false;
    std::FILE* report_ = nullptr;
};

int BuildRun::pack_file(const std::string& input) {
    const bool from_stdin = is_standard(input);
    say(from_stdin ? "Reading standard input ...\n\n" : "Reading file " + input + " ...\n\n");
    const Loaded loaded = from_stdin ? load_stdin(MAX_DATA) : load_file(input, MAX_DATA);
    if (const std::string why = load_failure(loaded); !why.empty()) {
        complain(shown(input), why);
        return EXIT_FAILED;
    }
    std::vector<std::uint8_t> columns;  // --screen: what is packed instead of the file
    if (o_.screen && !screen_columns(shown(input), loaded, columns)) return EXIT_USAGE;
    if (loaded.truncated) {
        complain(shown(input), "longer than " + std::to_string(MAX_DATA) + " bytes");
        return EXIT_FAILED;
    }
    const std::span<const std::uint8_t> data = o_.screen ? columns : loaded.bytes;

    // The outputs are named after OUT when given, after FILE otherwise; standard input has
    // no name of its own, so it always comes with OUT.
    const std::string named = from_stdin ? *o_.output : input;
    const std::string base = o_.output ? *o_.output : input + ".packed";
    const std::string tape_name = (o_.output ? *o_.output : input) + ".tap";

    std::vector<std::uint8_t> packed(packed_bound(data.size()));
    std::ostringstream held;
    const PackResult result = pack(data, packed, held,
                                   {.parse = o_.parse,
                                    .byte_weight = o_.byte_weight,
                                    .direction = o_.direction,
                                    .prefix = dictionary_});
    const auto stream = std::span<const std::uint8_t>(packed).first(result.packed_length);
    const std::size_t delta = in_place_delta(stream, o_.direction);

    // The delta joins the lengths, before the verdict.
    std::string report = held.str();
    const std::size_t verdict = report.find("File compare:");
    report.insert(verdict == std::string::npos ? report.size() : verdict,
                  "In-place delta: " + std::to_string(delta) + "\n");
    if (o_.stats) report += stats_text(stream, o_.direction);

    // A tape that cannot be made stops this FILE before anything is written, with only
    // the reason shown.
    TapePlan plan;
    std::vector<std::uint8_t> tape_stream(stream.begin(), stream.end());
    Direction tape_direction = o_.direction;
    GameTape game;
    if (o_.tape.game()) {
        game = make_game_tape(o_, named, data.size(), stream);
        if (game.status != 0) {
            complain(game.who.empty() ? "cannot make " + tape_name : game.who, game.why);
            return game.status;
        }
        if (o_.stats) report += game_tape_table(game);
    } else if (o_.tape.tap) {
        plan = plan_tape_for(o_.tape, named, data.size(), stream, tape_direction);
        // No room for the forward stream (data up to 65535, say): the tape may still carry
        // the backward stream, in place below the data. FILE.packed stays as asked.
        if (!plan.error.empty() && !o_.screen && o_.direction == Direction::forward) {
            std::vector<std::uint8_t> back(packed_bound(data.size()));
            std::ostringstream unused;
            const PackResult r = pack(data, back, unused,
                                      {.parse = o_.parse,
                                       .byte_weight = o_.byte_weight,
                                       .direction = Direction::backward});
            back.resize(r.packed_length);
            TapePlan backward =
                plan_tape_for(o_.tape, named, data.size(), back, Direction::backward);
            if (r.verified && backward.error.empty()) {
                plan = backward;
                tape_stream = std::move(back);
                tape_direction = Direction::backward;
            }
        }
    }
    if (!plan.error.empty()) {
        complain("cannot make " + tape_name, plan.error);
        return EXIT_USAGE;
    }
    say(report);
    if (!result.verified) {
        complain(shown(input),
                 "the stream does not unpack to the data (self-check failed); "
                 "nothing saved");
        return EXIT_FAILED;
    }

    if (to_stdout_) {
        if (const int err = write_stdout(stream); err != 0) {
            complain("standard output", std::strerror(err));
            return EXIT_FAILED;
        }
        return 0;
    }

    const std::string label = o_.label ? *o_.label : label_for(named);
    std::vector<std::uint8_t> tape;
    std::string listing, symbols;
    std::vector<Output> outputs{{base, stream}};
    if (o_.tape.game()) {
        tape = std::move(game.tape);
        outputs.push_back({tape_name, tape});
    } else if (o_.tape.tap) {
        tape = tape_image(o_.tape, plan, named, tape_stream, tape_direction);
        outputs.push_back({tape_name, tape});
    }
    if (o_.tape.listing) {
        listing = labelled_listing(label, stream, data.size(), delta);
        outputs.push_back({base + ".asm", bytes_of(listing)});
    }
    if (o_.inc) {
        symbols = symbols_text(label, stream.size(), data.size(), delta);
        outputs.push_back({base + ".inc", bytes_of(symbols)});
    }
    // Compared as files, not names: replacing the input or the dictionary would lose it
    // for good.
    for (const Output& out : outputs) {
        if (is_same_file(out.path, loaded.id)) {
            complain(out.path, "is the same file as the input; give another output name");
            return EXIT_FAILED;
        }
        if (o_.prefix && is_same_file(out.path, dictionary_id_)) {
            complain(out.path, "is the same file as the dictionary; give another output name");
            return EXIT_FAILED;
        }
        for (const auto& [path, id] : game.read)
            if (is_same_file(out.path, id)) {
                complain(out.path, "is the same file as " + path +
                                       ", which the tape holds; give another output name");
                return EXIT_FAILED;
            }
    }
    std::size_t failed = 0;
    if (const int err = save_all(outputs, failed); err != 0) {
        complain(outputs[failed].path, std::string("not saved: ") + std::strerror(err));
        return EXIT_FAILED;
    }
    for (const Output& out : outputs)
        say(out.path == tape_name && o_.tape.tap ? tape_saved_line(out.path, out.data)
                                                 : "File " + out.path + " saved\n");
    return 0;
}

}  // namespace

int run_build(const CommandLine& line) {
    // The dictionary serves every FILE: without it none can be packed as asked.
    Loaded dictionary;
    if (line.options.prefix) {
        const std::string& path = *line.options.prefix;
        dictionary = load_file(path, MAX_DATA);
        std::string why = load_failure(dictionary);
        if (why.empty() && dictionary.truncated)
            why = "longer than " + std::to_string(MAX_DATA) + " bytes";
        if (!why.empty()) {
            complain(path, "dictionary: " + why);
            return EXIT_FAILED;
        }
    }
    BuildRun run(line, dictionary.bytes, dictionary.id);
    int status = 0;
    for (const std::string& input : line.inputs) status = std::max(status, run.pack_file(input));
    return status;
}

}  // namespace zxsqz::cli
