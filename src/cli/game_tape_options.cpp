// game_tape_options.cpp - reading, packing and planning a game's tape for zxsqz.
#include "cli/game_tape_options.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cli/files.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz::cli {
namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Packs one file of the tape as FILE is packed; false, with game's message, when the
// file cannot be read or its stream does not unpack to it.
bool pack_block(const PackOptions& options, const std::string& path, bool screen, std::size_t limit,
                const std::string& too_long, GameTape& game, std::size_t& length,
                std::vector<std::uint8_t>& stream) {
    // Reads one byte past the limit, so a file longer than the limit comes back as ok with
    // `truncated` set rather than failing.
    const Loaded loaded = load_file(path, limit);
    game.who = path;
    // An empty file has no errno, so error 0 becomes "empty file"; any other open or read failure
    // gives the system's message.
    if (loaded.status != LoadStatus::ok) {
        game.status = EXIT_FAILED;
        game.why = loaded.error != 0 ? std::strerror(loaded.error) : "empty file";
        return false;
    }
    // Each file read is recorded with its device and inode, which identify the file an output
    // would replace.
    game.read.emplace_back(path, loaded.id);
    // A copy, so the screen conversion below can write into data while it still reads the original
    // bytes.
    std::vector<std::uint8_t> data = loaded.bytes;
    if (screen) {
        // The limit here is SCREEN_SIZE, so a 7000-byte file arrives as 6912 bytes with truncated
        // set, and the message says "over 6912 bytes".
        if (loaded.truncated || data.size() != SCREEN_SIZE) {
            game.status = EXIT_USAGE;
            game.why = "--loading-screen takes a screen of 6912 bytes; this is " +
                       std::string(loaded.truncated ? "over " : "") + std::to_string(data.size()) +
                       " bytes";
            return false;
        }
        screen_to_columns(
            std::span<const std::uint8_t, SCREEN_SIZE>(loaded.bytes.data(), SCREEN_SIZE),
            std::span<std::uint8_t, SCREEN_SIZE>(data.data(), SCREEN_SIZE));
    } else if (loaded.truncated) {
        // Too long for where it goes: a bank, or memory up to 65535.
        game.status = EXIT_USAGE;
        // The limit and the reason depend on where the block goes. A block at 32768 may take
        // 0x10000 - 32768 = 32768 bytes, so a 32769-byte file ends up here.
        game.why = "longer than " + std::to_string(limit) + " bytes: " + too_long;
        return false;
    }
    // The buffer is sized for the worst case first, then shrunk to the length pack reports.
    stream.resize(packed_bound(data.size()));
    // pack's report is discarded; a failure reaches the user only through game.why.
    std::ostringstream unused;
    const PackResult r =
        pack(data, stream, unused, {.parse = options.parse, .byte_weight = options.byte_weight});
    if (!r.verified) {
        game.status = EXIT_FAILED;
        game.why = "the stream does not unpack to the data (self-check failed); nothing saved";
        return false;
    }
    stream.resize(r.packed_length);
    length = data.size();
    // who stays set only when a block fails, so it names the file that failed.
    game.who.clear();
    return true;
}

// How messages name a block: its file's own name, without its folders.
std::string file_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

GameTape make_game_tape(const PackOptions& options, const std::string& named,
                        std::size_t data_length, std::span<const std::uint8_t> stream) {
    GameTape game;
    const TapeOptions& t = options.tape;
    GameTapeRequest& request = game.request;
    request.name = t.name ? *t.name : tape_name_for(named);
    request.run = *t.run;
    request.small = t.small;
    // The first block is FILE's own stream at the origin, with no bank, ahead of any extra blocks.
    request.blocks.push_back({file_name(named), *t.org, std::nullopt, data_length,
                              std::vector<std::uint8_t>(stream.begin(), stream.end())});
    if (t.loading_screen) {
        std::size_t length = 0;
        std::vector<std::uint8_t> packed;
        // Screens never take the too-long branch, so no reason is given. Any failure returns at
        // once with game's status and message already set.
        if (!pack_block(options, *t.loading_screen, true, SCREEN_SIZE, "", game, length, packed))
            return game;
        request.screen = std::move(packed);
    }
    for (const ExtraBlock& b : t.blocks) {
        GameBlock block{file_name(b.path), b.at, std::nullopt, 0, {}};
        const std::string too_long =
            "from " + std::to_string(b.at) + " it would run past the end of memory at 65535";
        if (!pack_block(options, b.path, false, 0x10000 - b.at, too_long, game, block.data_length,
                        block.stream))
            return game;
        request.blocks.push_back(std::move(block));
    }
    for (const ExtraBlock& b : t.banks) {
        // A bank block loads at BANK_AT and carries its bank number in the third field. The
        // caller's `at` is the bank, not an address.
        GameBlock block{file_name(b.path), BANK_AT, b.at, 0, {}};
        const std::string too_long = "it does not fit in bank " + std::to_string(b.at);
        if (!pack_block(options, b.path, false, BANK_SIZE, too_long, game, block.data_length,
                        block.stream))
            return game;
        request.blocks.push_back(std::move(block));
    }
    // A plan error is a request that cannot be met, status 2, and no tape is built.
    game.plan = plan_game_tape(request);
    if (!game.plan.error.empty()) {
        game.status = EXIT_USAGE;
        game.why = game.plan.error;
        return game;
    }
    game.tape = build_game_tape(request, game.plan);
    return game;
}

std::string game_tape_table(const GameTape& game) {
    std::string text;
    char line[128];
    // The rows' widths, below: what, where it loads, bytes, seconds, where it unpacks to.
    std::snprintf(line, sizeof line, "%-20s %8s %7s %8s  %s\n", "Tape block", "loads at", "bytes",
                  "seconds", "unpacked to");
    text += line;
    // The blocks as the tape holds them: length, flag, payload, checksum.
    std::vector<std::span<const std::uint8_t>> blocks;
    const std::span<const std::uint8_t> tape = game.tape;
    // The tape is walked as two-byte little-endian lengths, each followed by that many bytes. For
    // example, 0x13 0x00 gives a 21-byte block. A tail shorter than two bytes ends the walk.
    for (std::size_t at = 0; at + 2 <= tape.size();) {
        const std::size_t length = tape[at] | tape[at + 1] << 8;
        blocks.push_back(tape.subspan(at, 2 + length));
        at += 2 + length;
    }
    auto row = [&](const std::string& what, const std::string& load_at, std::size_t bytes,
                   const std::string& to, std::span<const std::uint8_t> block) {
        std::snprintf(line, sizeof line, "%-20s %8s %7zu %8.1f  %s\n", what.substr(0, 20).c_str(),
                      load_at.c_str(), bytes, tap_load_seconds(block), to.c_str());
        text += line;
    };
    // BASIC and the loader each come with a header, which counts with them.
    auto pair = [&](std::size_t k) {
        // Blocks k and k+1 lie next to each other on the tape, so one span covers both.
        return tape.subspan(blocks[k].data() - tape.data(),
                            blocks[k].size() + blocks[k + 1].size());
    };
    // Taking away the length (2), flag (1) and checksum (1) leaves the BASIC program's own bytes.
    row("BASIC", "-", blocks[1].size() - 4, "-", pair(0));
    row("loader", std::to_string(game.plan.loader_at), game.plan.loader_size, "-", pair(2));
    for (std::size_t k = 0; k < game.plan.loads.size(); ++k) {
        const GameLoad& load = game.plan.loads[k];
        std::string what = "screen", to = "16384 (6912)";
        if (load.block) {
            const GameBlock& b = game.request.blocks[*load.block];
            what = b.label;
            to = (b.bank ? "bank " + std::to_string(*b.bank) + ":" : "") + std::to_string(b.at) +
                 " (" + std::to_string(b.data_length) + ")";
        }
        // The first four blocks are the BASIC and loader pairs. Each load after them is one block
        // with no header, taken in the plan's order.
        row(what, std::to_string(load.load_at), load.length, to, blocks[4 + k]);
    }
    return text + "\n";
}

}  // namespace zxsqz::cli
