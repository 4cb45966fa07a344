// tape.cpp - plan_tape and build_tape: the loader, the start routine and their placement.
//
// The start routine is a handful of Z80 instructions, written here byte by byte:
//
//     [di]                      only when the data covers the system variables or BASIC;
//     [ld sp,stack]             then the stack moves to PRIVATE_STACK bytes after the code
//     ld hl,stream
//     ld de,org
//     call depacker
//     jp run                    with a start address; BASIC's return address is still on
//                               its stack unless it was given up, so a program may RET
//   or, without one:
//     [ld iy,23610              when the data touches the display: wait for a key, so the
//      res 5,(iy+1)             report BASIC prints on return does not land on the
//     wait: bit 5,(iy+1)        picture at once; bit 5 of FLAGS is set by the ROM's
//      jr z,wait                keyboard scan when a key is pressed
//      res 5,(iy+1)]
//     ret
#include "zxsqz/tape.hpp"

#include <algorithm>
#include <cstdio>

#include "zx/depacker_image.hpp"
#include "zx/tap.hpp"
#include "zxsqz/inplace.hpp"
#include "zxsqz/screen.hpp"

namespace zxsqz {
namespace {

constexpr std::uint32_t MEMORY_END = 0x10000;
constexpr std::uint32_t FREE_START = LOADER_RAMTOP + 1;
constexpr std::uint16_t IY_BASE = 23610;  // ERR_NR, where the ROM keeps IY

const detail::DepackerImage& image_of(Depacker which, Direction direction) {
    const bool back = direction == Direction::backward;
    switch (which) {
        case Depacker::small:
            return back ? detail::DEPACK_SMALL_BACK_IMAGE : detail::DEPACK_SMALL_IMAGE;
        case Depacker::screen:
            return detail::DEPACK_SCREEN_IMAGE;
        case Depacker::screen_small:
            return detail::DEPACK_SCREEN_SMALL_IMAGE;
        case Depacker::fast:
            break;
    }
    return back ? detail::DEPACK_FAST_BACK_IMAGE : detail::DEPACK_FAST_IMAGE;
}

bool overlaps(std::uint32_t a, std::uint32_t a_end, std::uint32_t b, std::uint32_t b_end) {
    return a < b_end && b < a_end;
}

void put_op(std::vector<std::uint8_t>& code, std::uint8_t op, std::uint32_t word) {
    code.push_back(op);
    code.push_back(static_cast<std::uint8_t>(word & 0xFF));
    code.push_back(static_cast<std::uint8_t>(word >> 8 & 0xFF));
}

// The start routine for a plan; its size does not depend on the addresses in it. A
// forward depacker takes the first bytes of the stream and of the data, a backward one
// their last bytes. wait_offset, when given, receives the offset of the key-waiting loop.
std::vector<std::uint8_t> start_routine(const TapeRequest& request, const TapePlan& plan,
                                        std::uint32_t stack_top, std::size_t stream_size,
                                        std::size_t data_length,
                                        std::size_t* wait_offset = nullptr) {
    std::vector<std::uint8_t> code;
    if (plan.leaves_basic) {
        code.push_back(0xF3);  // di
        put_op(code, 0x31, stack_top);
    }
    if (request.direction == Direction::forward) {
        put_op(code, 0x21, plan.stream_at);
        put_op(code, 0x11, request.org);
    } else {
        put_op(code, 0x21, static_cast<std::uint32_t>(plan.stream_at + stream_size - 1));
        put_op(code, 0x11, static_cast<std::uint32_t>(request.org + data_length - 1));
    }
    put_op(code, 0xCD, plan.depacker_at);
    if (request.run) {
        put_op(code, 0xC3, *request.run);
        return code;
    }
    if (plan.waits_for_key) {
        code.insert(code.end(), {0xFD, 0x21, IY_BASE & 0xFF, IY_BASE >> 8});  // ld iy,23610
        code.insert(code.end(), {0xFD, 0xCB, 0x01, 0xAE});                    // res 5,(iy+1)
        if (wait_offset != nullptr) *wait_offset = code.size();
        code.insert(code.end(), {0xFD, 0xCB, 0x01, 0x6E});  // bit 5,(iy+1)
        code.insert(code.end(), {0x28, 0xFA});              // jr z,back to the bit test
        code.insert(code.end(), {0xFD, 0xCB, 0x01, 0xAE});  // res 5,(iy+1)
    }
    code.push_back(0xC9);  // ret
    return code;
}

std::string decimal(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}

std::string check_request(const TapeRequest& request, std::size_t n) {
    const std::uint32_t org = request.org;
    if (n == 0) return "no data";
    if (org < RAM_START || org >= MEMORY_END)
        return "ORG " + decimal(org) + " is outside RAM (16384 to 65535)";
    if (org + n > MEMORY_END)
        return "the data (" + decimal(static_cast<std::uint32_t>(n)) + " bytes from ORG " +
               decimal(org) + ") runs past the end of memory at 65535";
    // The screen depackers ignore DE: they always draw the whole display, then return.
    if (draws_screen(request.depacker) && (org != RAM_START || n != SCREEN_SIZE || request.run))
        return "the screen depacker takes a screen of " +
               decimal(static_cast<std::uint32_t>(SCREEN_SIZE)) + " bytes at 16384 and no RUN";
    if (request.run && (*request.run < org || *request.run >= org + n))
        return "RUN " + decimal(*request.run) + " is outside the data (" + decimal(org) + " to " +
               decimal(static_cast<std::uint32_t>(org + n - 1)) + ")";
    if (!request.run &&
        overlaps(org, static_cast<std::uint32_t>(org + n), SYSTEM_START, FREE_START))
        return "without RUN the data must leave the system variables and BASIC alone (" +
               decimal(SYSTEM_START) + " to " + decimal(LOADER_RAMTOP) +
               "), so that the loader can return to BASIC";
    return {};
}

// A backward stream in place: its first byte `delta` below the data's (lower still when
// the stream is longer than the data and would otherwise run past 65535), the start
// routine and the depacker right below it. The block then loads above RAMTOP and nothing
// of it lies in the data, so BASIC's stack and interrupts stay as they are.
TapePlan place_backward(TapePlan plan, const TapeRequest& request, std::uint32_t data_end,
                        std::uint32_t p, std::uint32_t delta, std::uint32_t routine,
                        std::uint32_t code) {
    const std::uint32_t org = request.org;
    plan.block_size = p + code;
    if (draws_screen(request.depacker)) {
        plan.error = "the screen depackers read forward streams only";
        return plan;
    }
    const std::int64_t stream_at =
        std::min<std::int64_t>(std::int64_t{org} - delta, std::int64_t{MEMORY_END} - p);
    const std::int64_t block_at = stream_at - code;
    if (plan.leaves_basic || plan.waits_for_key || block_at < FREE_START) {
        plan.error = "no room below the data (" + decimal(org) + " to " + decimal(data_end - 1) +
                     ") and above RAMTOP " + decimal(LOADER_RAMTOP) +
                     " for the backward stream in place and the depacker (" + decimal(p) + " + " +
                     decimal(code) + " bytes, the stream's first byte " + decimal(delta) +
                     " below the data's)";
        return plan;
    }
    plan.block_at = static_cast<std::uint32_t>(block_at);
    plan.code_at = plan.block_at;
    plan.depacker_at = plan.code_at + routine;
    plan.stream_at = static_cast<std::uint32_t>(stream_at);
    plan.in_place = overlaps(plan.stream_at, plan.stream_at + p, org, data_end);
    return plan;
}

}  // namespace

std::vector<std::uint8_t> depacker_code(Depacker which, std::uint16_t at, Direction direction) {
    return detail::relocate(image_of(which, direction), at);
}

std::size_t depacker_size(Depacker which, Direction direction) {
    return image_of(which, direction).code.size();
}

TapePlan plan_tape(const TapeRequest& request, std::size_t data_length,
                   std::span<const std::uint8_t> packed) {
    TapePlan plan;
    plan.error = check_request(request, data_length);
    if (!plan.error.empty()) return plan;

    const std::uint32_t org = request.org;
    const auto data_end = static_cast<std::uint32_t>(org + data_length);
    const auto p = static_cast<std::uint32_t>(packed.size());
    const auto delta = static_cast<std::uint32_t>(in_place_delta(packed, request.direction));
    plan.data_length = static_cast<std::uint32_t>(data_length);
    plan.leaves_basic = overlaps(org, data_end, SYSTEM_START, FREE_START);
    plan.waits_for_key = !request.run && overlaps(org, data_end, RAM_START, DISPLAY_END);

    std::size_t wait_offset = 0;
    const auto routine = static_cast<std::uint32_t>(
        start_routine(request, plan, 0, packed.size(), data_length, &wait_offset).size());
    const auto code =
        static_cast<std::uint32_t>(routine + depacker_size(request.depacker, request.direction));
    if (request.direction == Direction::backward)
        return place_backward(plan, request, data_end, p, delta, routine, code);
    const std::uint32_t stack = plan.leaves_basic ? PRIVATE_STACK : 0;
    plan.block_size = p + code;

    // In place first, as low as it may go, then clear above the data, then clear below it.
    // A column-order stream is read in another order than the display is written, so the
    // screen depackers' stream never overlaps it.
    const std::uint32_t in_place_end = data_end + delta;
    const bool may_overlap = !draws_screen(request.depacker);
    const std::uint32_t candidates[] = {in_place_end >= p ? in_place_end - p : 0, data_end,
                                        FREE_START};
    for (const std::uint32_t candidate : candidates) {
        const std::uint32_t at = std::max(candidate, FREE_START);
        const std::uint32_t code_at = at + p;
        if (code_at + code + stack > MEMORY_END) continue;
        if (overlaps(code_at, code_at + code + stack, org, data_end)) continue;
        const bool clear = !overlaps(at, code_at, org, data_end);
        if (!clear && (!may_overlap || code_at < in_place_end)) continue;
        plan.block_at = at;
        plan.stream_at = at;
        plan.code_at = code_at;
        plan.depacker_at = code_at + routine;
        plan.in_place = !clear;
        if (plan.waits_for_key) plan.wait_at = code_at + static_cast<std::uint32_t>(wait_offset);
        return plan;
    }
    plan.error = "no room for the packed stream and the depacker (" + decimal(p) + " + " +
                 decimal(code) + " bytes) above RAMTOP " + decimal(LOADER_RAMTOP) +
                 " beside the data (" + decimal(org) + " to " + decimal(data_end - 1) + ")";
    // Only a hint that holds: the small depacker's own plan must work.
    if (request.depacker == Depacker::fast) {
        TapeRequest small = request;
        small.depacker = Depacker::small;
        if (plan_tape(small, data_length, packed).error.empty())
            plan.error += "; the small depacker fits (--small)";
    }
    return plan;
}

std::vector<std::uint8_t> build_tape(const TapeRequest& request, const TapePlan& plan,
                                     std::span<const std::uint8_t> packed) {
    const std::uint32_t stack_top = plan.code_at + plan.block_size - packed.size() + PRIVATE_STACK;
    std::vector<std::uint8_t> code =
        start_routine(request, plan, stack_top, packed.size(), plan.data_length);
    for (const std::uint8_t b : depacker_code(
             request.depacker, static_cast<std::uint16_t>(plan.depacker_at), request.direction))
        code.push_back(b);
    // The stream first and the code after it, or, backward, the code below the stream.
    std::vector<std::uint8_t> block;
    if (request.direction == Direction::forward) {
        block.assign(packed.begin(), packed.end());
        block.insert(block.end(), code.begin(), code.end());
    } else {
        block = code;
        block.insert(block.end(), packed.begin(), packed.end());
    }

    return self_starting_tape(request.name, static_cast<std::uint16_t>(plan.block_at),
                              static_cast<std::uint16_t>(plan.code_at), block);
}

}  // namespace zxsqz
