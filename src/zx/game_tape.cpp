// game_tape.cpp - plan_game_tape and build_game_tape: checking a game's blocks, placing the
// loader and the streams, and writing the loader's Z80 code.
//
// The loader, written here byte by byte (its size depends on the number of blocks and
// banks, never on the addresses in it, so it is measured before it is placed):
//
//   start:  [ld a,1 / call page / ld hl,49152 / ld (hl),1     with banks: mark bank 1,
//            xor a / call page / ld (hl),0                    then bank 0 (the same byte
//            ld a,1 / call page / ld a,(hl) / dec a           on a 48K machine), read bank
//            push af / xor a / call page / pop af             1 back and return to bank 0
//            jp nz,needs_128k]
//   per data block, in tape order:
//           [ld a,BANK / call page]       a bank's block; bank 0 again after the last bank
//            ld ix,LOAD_AT / ld de,LENGTH / ld a,255 / scf
//            call LD_BYTES                 the ROM's loader: carry set when all is well
//            jp nc,tape_error
//            ld hl,STREAM / ld de,DATA / call DEPACKER
//            jp RUN
//   tape_error: [xor a / call page]        with banks: bank 0 back for BASIC
//                rst 8 / defb 26           BASIC's "R Tape loading error"
//  [needs_128k:  ld a,2 / call CHAN_OPEN   the upper screen
//                ld hl,message / ld b,LENGTH
//          next: ld a,(hl) / inc hl / push hl / push bc / rst 16 / pop bc / pop hl / djnz next
//                ret                       back to BASIC
//      message:  AT 0,0; "128K needed", then blanks to the end of the line
//      page:     ld b,a / ld a,(BANK_M) / and 248 / or b / ld bc,32765
//                di / ld (BANK_M),a / out (c),a / ei / ret]
//   the depacker for the blocks, then the screen depacker when there is a loading screen.
#include "zxsqz/game_tape.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "zx/tap.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/screen.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz {
namespace {

constexpr std::uint32_t MEMORY_END = 0x10000;
constexpr std::uint32_t PRINTER_BUFFER = 23296;  // then the system variables and BASIC
constexpr std::uint16_t LD_BYTES = 0x0556;
constexpr std::uint16_t CHAN_OPEN = 0x1601;
constexpr std::uint8_t REPORT_R = 26;  // "R Tape loading error", as RST 8 numbers it
// A whole line: LOAD's own message about the loader's header may be on it.
constexpr char NEEDS_128K[] = "128K needed                     ";
static_assert(sizeof NEEDS_128K - 1 == 32);

std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

// A span of memory while it is in use, with the bank paged in at 49152 meanwhile (0 for
// everything but a bank's block): below 49152 every span meets every other, above it
// only those of the same bank.
struct Span {
    std::uint32_t begin = 0, end = 0;
    unsigned bank = 0;
};

bool meet(const Span& a, const Span& b) {
    const std::uint32_t begin = std::max(a.begin, b.begin);
    const std::uint32_t end = std::min(a.end, b.end);
    if (begin >= end) return false;
    return begin < BANK_AT || a.bank == b.bank;
}

bool meets_any(const Span& s, std::span<const Span> others) {
    return std::any_of(others.begin(), others.end(), [&](const Span& o) { return meet(s, o); });
}

// The highest place for `size` bytes from `low` up, paged with `bank`, that meets none of
// `taken`; none when there is no such place.
std::optional<std::uint32_t> highest_free(std::uint32_t low, std::uint32_t high, std::uint32_t size,
                                          unsigned bank, std::span<const Span> taken) {
    std::vector<std::uint32_t> ends{high};
    for (const Span& t : taken)
        if (t.begin <= high) ends.push_back(t.begin);
    std::sort(ends.rbegin(), ends.rend());
    for (const std::uint32_t end : ends) {
        if (end < low + size) continue;
        const Span s{end - size, end, bank};
        if (!meets_any(s, taken)) return s.begin;
    }
    return std::nullopt;
}

Span data_span(const GameBlock& b) {
    return {b.at, static_cast<std::uint32_t>(b.at + b.data_length), b.bank.value_or(0)};
}

std::string range(const Span& s) {
    return decimal(s.begin) + " to " + decimal(s.end - 1);
}

std::string named(const GameBlock& b) {
    std::string text = b.label + " (";
    if (b.bank) text += "bank " + decimal(*b.bank) + ", ";
    return text + range(data_span(b)) + ")";
}

bool has_banks(const GameTapeRequest& request) {
    return std::any_of(request.blocks.begin(), request.blocks.end(),
                       [](const GameBlock& b) { return b.bank.has_value(); });
}

std::string check_blocks(const GameTapeRequest& request) {
    if (request.blocks.empty()) return "no data";
    if (request.screen && request.screen->empty()) return "the loading screen's stream is empty";
    std::vector<bool> bank_used(8, false);
    for (const GameBlock& b : request.blocks) {
        if (b.data_length == 0) return b.label + " is empty";
        if (b.stream.empty()) return b.label + " has no stream";
        if (b.bank) {
            if (!is_free_bank(*b.bank))
                return "bank " + decimal(*b.bank) +
                       " is not one a game may fill: banks 1, 3, 4, 6 and 7 are free (5 and 2 "
                       "are the memory at 16384 and 32768, 0 the one at 49152)";
            if (bank_used[*b.bank]) return "bank " + decimal(*b.bank) + " is given twice";
            bank_used[*b.bank] = true;
            if (b.at != BANK_AT) return b.label + " must start at 49152, where its bank is";
            if (b.data_length > BANK_SIZE)
                return b.label + " (" + decimal(b.data_length) + " bytes) does not fit in bank " +
                       decimal(*b.bank) + " of " + decimal(BANK_SIZE) + " bytes";
            continue;
        }
        if (b.at < RAM_START || b.at >= MEMORY_END)
            return b.label + " at " + decimal(b.at) + " is outside RAM (16384 to 65535)";
        if (b.at + b.data_length > MEMORY_END)
            return b.label + " (" + decimal(b.data_length) + " bytes from " + decimal(b.at) +
                   ") runs past the end of memory at 65535";
    }
    const Span system{PRINTER_BUFFER, LOADER_FREE};
    const Span display{RAM_START, PRINTER_BUFFER};
    for (std::size_t i = 0; i < request.blocks.size(); ++i) {
        const GameBlock& b = request.blocks[i];
        const Span s = data_span(b);
        if (meet(s, system))
            return named(b) + " covers the printer buffer, the system variables or BASIC (" +
                   range(system) + "), which the loader needs while the tape loads";
        if (request.screen && meet(s, display))
            return named(b) + " covers the display (" + range(display) +
                   "), where the loading screen stays until the game runs";
        for (std::size_t j = 0; j < i; ++j)
            if (meet(s, data_span(request.blocks[j])))
                return named(request.blocks[j]) + " and " + named(b) + " overlap";
    }
    const bool run_inside =
        std::any_of(request.blocks.begin(), request.blocks.end(), [&](const GameBlock& b) {
            const Span s = data_span(b);
            return !b.bank && request.run >= s.begin && request.run < s.end;
        });
    if (!run_inside)
        return "RUN " + decimal(request.run) +
               " is in no block that stays paged in when the game runs";
    return {};
}

// The tape order: the screen, the banks by number, the other blocks from the lowest up;
// or, with top_first, the blocks whose stream has no room in place (it would run past
// 65535) before the others, while there is still room for it where those go.
std::vector<std::size_t> block_order(const GameTapeRequest& request, bool top_first = false) {
    auto no_room_in_place = [](const GameBlock& b) {
        return b.at + b.data_length + in_place_delta(b.stream) > MEMORY_END;
    };
    std::vector<std::size_t> order(request.blocks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const GameBlock& a = request.blocks[x];
        const GameBlock& b = request.blocks[y];
        if (a.bank.has_value() != b.bank.has_value()) return a.bank.has_value();
        if (a.bank) return *a.bank < *b.bank;
        if (top_first && no_room_in_place(a) != no_room_in_place(b)) return no_room_in_place(a);
        return a.at < b.at;
    });
    return order;
}

// ---- The loader's code ----------------------------------------------------------------

struct Code {
    std::vector<std::uint8_t> bytes;
    void op(std::initializer_list<std::uint8_t> b) { bytes.insert(bytes.end(), b); }
    void op_word(std::initializer_list<std::uint8_t> b, std::uint32_t word) {
        op(b);
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8 & 0xFF));
    }
    std::uint32_t here(std::uint32_t at) const {
        return at + static_cast<std::uint32_t>(bytes.size());
    }
};

// Where the loader's routines are, once its main part is measured.
struct LoaderLayout {
    std::uint32_t tape_error = 0, needs_128k = 0, page = 0, depacker = 0, screen_depacker = 0;
};

Depacker block_depacker(const GameTapeRequest& request) {
    return request.small ? Depacker::small : Depacker::fast;
}

Depacker screen_depacker(const GameTapeRequest& request) {
    return request.small ? Depacker::screen_small : Depacker::screen;
}

// The main part: the 128K check, then each data block's load and unpacking, then the jump.
// call_offsets receives the offset of each CALL of LD-BYTES, in tape order.
Code main_part(const GameTapeRequest& request, const GameTapePlan& plan, const LoaderLayout& l,
               std::vector<std::uint32_t>* call_offsets = nullptr) {
    Code c;
    const bool banks = has_banks(request);
    auto page = [&](unsigned bank) {
        if (bank == 0)
            c.op({0xAF});  // xor a
        else
            c.op({0x3E, static_cast<std::uint8_t>(bank)});  // ld a,bank
        c.op_word({0xCD}, l.page);
    };
    if (banks) {
        page(1);
        c.op_word({0x21}, BANK_AT);  // ld hl,49152
        c.op({0x36, 1});             // ld (hl),1
        page(0);
        c.op({0x36, 0});  // ld (hl),0
        page(1);
        c.op({0x7E, 0x3D, 0xF5});  // ld a,(hl) / dec a / push af
        page(0);
        c.op({0xF1});                     // pop af
        c.op_word({0xC2}, l.needs_128k);  // jp nz,needs_128k
    }
    unsigned paged = 0;
    for (const GameLoad& load : plan.loads) {
        std::uint32_t stream_at = load.load_at, data_at = RAM_START;
        std::uint32_t depacker = l.screen_depacker;
        if (load.block) {
            const GameBlock& b = request.blocks[*load.block];
            const unsigned bank = b.bank.value_or(0);
            if (bank != paged) page(bank);
            paged = bank;
            data_at = b.at;
            depacker = l.depacker;
        }
        c.op_word({0xDD, 0x21}, load.load_at);                       // ld ix,load_at
        c.op_word({0x11}, static_cast<std::uint32_t>(load.length));  // ld de,length
        c.op({0x3E, 0xFF, 0x37});                                    // ld a,255 / scf
        if (call_offsets != nullptr)
            call_offsets->push_back(static_cast<std::uint32_t>(c.bytes.size()));
        c.op_word({0xCD}, LD_BYTES);
        c.op_word({0xD2}, l.tape_error);  // jp nc,tape_error
        c.op_word({0x21}, stream_at);     // ld hl,stream
        c.op_word({0x11}, data_at);       // ld de,data
        c.op_word({0xCD}, depacker);
    }
    if (paged != 0) page(0);
    c.op_word({0xC3}, request.run);
    return c;
}

struct Loader {
    std::vector<std::uint8_t> code;
    std::vector<std::uint32_t> call_offsets;
    std::uint32_t needs_128k_offset = 0;
};

// The whole loader as it runs at `at`.
Loader loader_code(const GameTapeRequest& request, const GameTapePlan& plan, std::uint32_t at) {
    const bool banks = has_banks(request);
    LoaderLayout l;
    l.tape_error = main_part(request, plan, l).here(at);
    Loader loader;
    Code tail;  // from tape_error on
    // BASIC gets bank 0 back, as it had it, before the report.
    std::size_t page_word = 0;
    if (banks) {
        tail.op({0xAF});  // xor a
        page_word = tail.bytes.size() + 1;
        tail.op_word({0xCD}, 0);  // call page: filled in below
    }
    tail.op({0xCF, REPORT_R});  // rst 8 / defb 26
    l.needs_128k = tail.here(l.tape_error);
    if (banks) {
        const std::uint32_t message_length =
            3 + static_cast<std::uint32_t>(std::size(NEEDS_128K) - 1);
        tail.op({0x3E, 2});
        tail.op_word({0xCD}, CHAN_OPEN);
        const std::size_t message_word = tail.bytes.size() + 1;
        tail.op_word({0x21}, 0);  // ld hl,message: filled in below
        tail.op({0x06, static_cast<std::uint8_t>(message_length)});  // ld b,length
        // next: ld a,(hl) / inc hl / push hl / push bc / rst 16 / pop bc / pop hl / djnz next
        tail.op({0x7E, 0x23, 0xE5, 0xC5, 0xD7, 0xC1, 0xE1, 0x10, 0xF7});
        tail.op({0xC9});  // ret
        const std::uint32_t message_at = tail.here(l.tape_error);
        tail.bytes[message_word] = static_cast<std::uint8_t>(message_at & 0xFF);
        tail.bytes[message_word + 1] = static_cast<std::uint8_t>(message_at >> 8);
        tail.op({22, 0, 0});  // AT 0,0
        for (const char ch : std::string(NEEDS_128K))
            tail.bytes.push_back(static_cast<std::uint8_t>(ch));
        l.page = tail.here(l.tape_error);
        tail.bytes[page_word] = static_cast<std::uint8_t>(l.page & 0xFF);
        tail.bytes[page_word + 1] = static_cast<std::uint8_t>(l.page >> 8);
        tail.op({0x47});                    // ld b,a
        tail.op_word({0x3A}, BANK_M);       // ld a,(BANK_M)
        tail.op({0xE6, 0xF8, 0xB0});        // and 248 / or b
        tail.op_word({0x01}, 0x7FFD);       // ld bc,32765
        tail.op({0xF3});                    // di
        tail.op_word({0x32}, BANK_M);       // ld (BANK_M),a
        tail.op({0xED, 0x79, 0xFB, 0xC9});  // out (c),a / ei / ret
    }
    l.depacker = tail.here(l.tape_error);
    const std::vector<std::uint8_t> depacker =
        depacker_code(block_depacker(request), static_cast<std::uint16_t>(l.depacker));
    tail.bytes.insert(tail.bytes.end(), depacker.begin(), depacker.end());
    if (request.screen) {
        l.screen_depacker = tail.here(l.tape_error);
        const std::vector<std::uint8_t> screen =
            depacker_code(screen_depacker(request), static_cast<std::uint16_t>(l.screen_depacker));
        tail.bytes.insert(tail.bytes.end(), screen.begin(), screen.end());
    }
    Code main = main_part(request, plan, l, &loader.call_offsets);
    loader.code = std::move(main.bytes);
    loader.code.insert(loader.code.end(), tail.bytes.begin(), tail.bytes.end());
    loader.needs_128k_offset = l.needs_128k - at;
    return loader;
}

// ---- Placing the streams --------------------------------------------------------------

// Places every stream with the loader at loader_at; fills plan.streams and plan.loads, or
// returns what does not fit.
std::string place_streams(const GameTapeRequest& request, GameTapePlan& plan,
                          std::uint32_t loader_at, std::span<const std::size_t> order) {
    std::vector<Span> taken{{loader_at, loader_at + plan.loader_size, 0},
                            {PRINTER_BUFFER, LOADER_FREE, 0}};
    if (request.screen) taken.push_back({RAM_START, PRINTER_BUFFER, 0});
    plan.streams.assign(request.blocks.size(), {});
    plan.loads.clear();
    if (request.screen) {
        const auto p = static_cast<std::uint32_t>(request.screen->size());
        // The display itself is taken: a column-order stream is read in another order than
        // the display is written.
        const auto at = highest_free(RAM_START, MEMORY_END, p, 0, taken);
        if (!at)
            return "no room for the loading screen's stream (" + decimal(p) +
                   " bytes) beside the loader";
        plan.loads.push_back({std::nullopt, *at, p, 0});
    }
    for (const std::size_t i : order) {
        const GameBlock& b = request.blocks[i];
        const Span data = data_span(b);
        const auto p = static_cast<std::uint32_t>(b.stream.size());
        const auto delta = static_cast<std::uint32_t>(in_place_delta(b.stream));
        GameStreamPlan& s = plan.streams[i];
        // In place, ending delta bytes past the data, where nothing else is in the way. A
        // stream longer than its data by more than delta then starts below the data; if
        // that is in the way, it may end further up, starting at the data's first byte:
        // a stream that ends more than delta past the data unpacks in place all the same.
        auto fits = [&](std::uint32_t end) {
            return end <= MEMORY_END && end >= p && end - p >= RAM_START &&
                   !meets_any(Span{end - p, end, data.bank}, taken);
        };
        std::uint32_t end = data.end + delta;
        if (!fits(end)) end = std::max(end, data.begin + p);
        if (fits(end)) {
            s.load_at = end - p;
            s.in_place = meet(Span{s.load_at, end, data.bank}, data);
        } else {
            std::vector<Span> away = taken;
            away.push_back(data);
            const auto at = highest_free(RAM_START, MEMORY_END, p, data.bank, away);
            if (!at)
                return "no room for the stream of " + named(b) + ", " + decimal(p) +
                       " bytes, clear of the loader and of the blocks unpacked before it";
            s.load_at = *at;
        }
        s.in_bank = b.bank && s.load_at + p > BANK_AT;
        taken.push_back(data);  // unpacked: no later stream may land on it
        plan.loads.push_back({i, s.load_at, p, 0});
    }
    return {};
}

}  // namespace

GameTapePlan plan_game_tape(const GameTapeRequest& request) {
    GameTapePlan plan;
    plan.error = check_blocks(request);
    if (!plan.error.empty()) return plan;
    const bool banks = has_banks(request);

    // The loader's size does not depend on where it or the streams go: measure it with
    // the loads in place but at no address.
    GameTapePlan measure;
    if (request.screen) measure.loads.push_back({std::nullopt, 0, request.screen->size(), 0});
    for (const std::size_t i : block_order(request))
        measure.loads.push_back({i, 0, request.blocks[i].stream.size(), 0});
    plan.loader_size = static_cast<std::uint32_t>(loader_code(request, measure, 0).code.size());

    // The loader goes in a gap between the blocks above RAMTOP (below the banks' window when
    // there are banks), at the top of a gap or at its bottom, the highest first; the first
    // place that leaves room for every stream, in either order, wins. (The loader's size is
    // the same in both: they differ only past the banks.)
    const std::uint32_t top = banks ? BANK_AT : MEMORY_END;
    std::vector<Span> blocks;
    for (const GameBlock& b : request.blocks)
        if (!b.bank) blocks.push_back(data_span(b));
    std::vector<std::uint32_t> places;
    std::vector<std::uint32_t> edges{LOADER_FREE, top};
    for (const Span& s : blocks) {
        edges.push_back(s.begin);
        edges.push_back(s.end);
    }
    for (const std::uint32_t e : edges) {
        if (e >= LOADER_FREE && e + plan.loader_size <= top) places.push_back(e);
        if (e >= LOADER_FREE + plan.loader_size && e <= top) places.push_back(e - plan.loader_size);
    }
    std::sort(places.rbegin(), places.rend());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::string why = "no room above RAMTOP " + decimal(LOADER_FREE - 1) +
                      (banks ? " and below 49152" : "") + " for the loader (" +
                      decimal(plan.loader_size) + " bytes) clear of the blocks";
    const std::vector<std::size_t> orders[] = {block_order(request), block_order(request, true)};
    for (const std::uint32_t at : places) {
        if (meets_any(Span{at, at + plan.loader_size, 0}, blocks)) continue;
        std::string failed = place_streams(request, plan, at, orders[0]);
        if (!failed.empty() && orders[1] != orders[0])
            failed = place_streams(request, plan, at, orders[1]);
        if (failed.empty()) {
            plan.loader_at = at;
            const Loader loader = loader_code(request, plan, at);
            for (std::size_t k = 0; k < plan.loads.size(); ++k)
                plan.loads[k].call_at = at + loader.call_offsets[k];
            if (banks) plan.needs_128k_at = at + loader.needs_128k_offset;
            return plan;
        }
        why = failed;
    }
    plan.streams.clear();
    plan.loads.clear();
    plan.error = why;
    return plan;
}

std::vector<std::uint8_t> build_game_tape(const GameTapeRequest& request,
                                          const GameTapePlan& plan) {
    const Loader loader = loader_code(request, plan, plan.loader_at);

    std::vector<std::uint8_t> tape =
        self_starting_tape(request.name, static_cast<std::uint16_t>(plan.loader_at),
                           static_cast<std::uint16_t>(plan.loader_at), loader.code);
    for (const GameLoad& load : plan.loads) {
        const std::vector<std::uint8_t>& stream =
            load.block ? request.blocks[*load.block].stream : *request.screen;
        append_tap_block(tape, TAP_DATA_FLAG, stream);
    }
    return tape;
}

}  // namespace zxsqz
