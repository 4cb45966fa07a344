// machine.cpp - the emulated machine: memory callbacks, the call and the run loop.
#include "z80/machine.hpp"

#include <z80ex.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <memory>

namespace zxsqz::z80 {
namespace {

// The interrupt handler: takes stack, disturbs registers, puts them back, EI, RET.
constexpr std::uint8_t HANDLER[] = {
    0xF5,              // push af
    0xE5,              // push hl
    0x21, 0x5A, 0xA5,  // ld hl,0xA55A
    0x3E, 0x77,        // ld a,0x77
    0xB7,              // or a
    0xE1,              // pop hl
    0xF1,              // pop af
    0xFB,              // ei
    0xC9,              // ret
};
// Opcode placed at STOP_AT. The run loop stops as soon as PC reaches STOP_AT, so this HALT is
// never executed.
constexpr std::uint8_t HALT = 0x76;

// State shared by run and the memory callbacks, which receive it through z80ex's user pointer. run
// fills it in before the first step and reads the flags and arrays back after the last.
struct Memory {
    // Every byte starts as SENTINEL, so a byte the setup or the routine never touched can be told
    // apart afterwards.
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x10000, SENTINEL);
    // Per-address write count that saturates at 255 instead of wrapping to zero.
    std::vector<std::uint8_t> written = std::vector<std::uint8_t>(0x10000, 0);
    // Set to 1 by run for the stream's bytes only. A data read clears it, and a write to a byte
    // still at 1 counts as overtaking.
    std::vector<std::uint8_t> unread = std::vector<std::uint8_t>(0x10000, 0);
    std::size_t rom_end = 0;  // writes below this address are refused, as by a ROM
    bool overtaken = false;
    bool wrote_protected = false;
    std::vector<std::uint64_t>* first_read = nullptr;  // as in Call
    std::size_t stream_at = 0;
    std::uint64_t now = 0;  // T-states at the start of the instruction running
};

// Only reads with m1_state clear (data reads, not opcode fetches) mark a byte as read. For a
// stream byte, the first such read records m->now. The unsigned subtraction is done only after
// addr >= stream_at has been checked, so it cannot wrap.
Z80EX_BYTE read_memory(Z80EX_CONTEXT*, Z80EX_WORD addr, int m1_state, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (!m1_state) {
        m->unread[addr] = 0;
        if (m->first_read && addr >= m->stream_at && addr - m->stream_at < m->first_read->size()) {
            std::uint64_t& at = (*m->first_read)[addr - m->stream_at];
            if (at == NOT_READ) at = m->now;
        }
    }
    return m->ram[addr];
}

// A refused write leaves ram and written unchanged and only sets wrote_protected. With rom_end at
// STACK_TOP, addresses below STACK_TOP - STACK_BYTES (0x03E0) are refused, while the 32 stack
// bytes up to 0x03FF stay writable.
void write_memory(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (addr < m->rom_end && addr < STACK_TOP - STACK_BYTES) {
        m->wrote_protected = true;
        return;
    }
    if (m->unread[addr]) m->overtaken = true;
    if (m->written[addr] < 255) ++m->written[addr];
    m->ram[addr] = value;
}

// No devices: port reads return 0xFF and port writes are dropped. In IM 1 the CPU ignores the
// vector byte.
Z80EX_BYTE read_port(Z80EX_CONTEXT*, Z80EX_WORD, void*) {
    return 0xFF;
}
void write_port(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE read_interrupt_vector(Z80EX_CONTEXT*, void*) {
    return 0xFF;
}

// Lets unique_ptr release the z80ex context on every return path of run.
struct CpuDeleter {
    void operator()(Z80EX_CONTEXT* cpu) const { z80ex_destroy(cpu); }
};

}  // namespace

void PrintTo(const Registers& r, std::ostream* os) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X AF'=%04X BC'=%04X DE'=%04X "
                  "HL'=%04X SP=%04X",
                  r.af, r.bc, r.de, r.hl, r.ix, r.iy, r.af_alt, r.bc_alt, r.de_alt, r.hl_alt, r.sp);
    *os << text;
}

// The asserts state the caller's preconditions: the routine ends below the stack area, and the
// stream, output and dictionary lie in data RAM. The stream is copied last, and only its bytes are
// marked unread.
Outcome run(const Call& call) {
    assert(CODE_AT + call.routine.size() <= STACK_TOP - STACK_BYTES);
    assert(call.stream_at >= DATA_AT && call.stream_at + call.stream.size() <= 0x10000);
    assert(call.dest_at >= DATA_AT);
    assert(call.dictionary.empty() || (call.dictionary_at >= DATA_AT &&
                                       call.dictionary_at + call.dictionary.size() <= 0x10000));

    Memory m;
    std::copy(std::begin(HANDLER), std::end(HANDLER), m.ram.begin() + INTERRUPT_AT);
    m.ram[STOP_AT] = HALT;
    std::copy(call.routine.begin(), call.routine.end(), m.ram.begin() + CODE_AT);
    std::copy(call.dictionary.begin(), call.dictionary.end(), m.ram.begin() + call.dictionary_at);
    std::copy(call.stream.begin(), call.stream.end(), m.ram.begin() + call.stream_at);
    std::fill_n(m.unread.begin() + call.stream_at, call.stream.size(), 1);
    m.rom_end = STACK_TOP;
    if (call.first_read) {
        // The vector is resized to one entry per stream byte, each NOT_READ, before any
        // instruction runs.
        call.first_read->assign(call.stream.size(), NOT_READ);
        m.first_read = call.first_read;
        m.stream_at = call.stream_at;
    }

    // The call: the return address on the stack, then straight into the routine.
    const std::uint16_t sp = STACK_TOP - 2;
    // The return address is stored little-endian, so STOP_AT 0x0080 puts 0x80 at 0x03FE and 0x00
    // at 0x03FF. It is stored directly into ram, so it does not appear in written.
    m.ram[sp] = STOP_AT & 0xFF;
    m.ram[sp + 1] = STOP_AT >> 8;

    Outcome out;
    // Snapshot taken after all loading and the return address, before the first instruction.
    out.initial = m.ram;

    std::unique_ptr<Z80EX_CONTEXT, CpuDeleter> cpu(
        z80ex_create(read_memory, &m, write_memory, &m, read_port, nullptr, write_port, nullptr,
                     read_interrupt_vector, nullptr));
    z80ex_set_reg(cpu.get(), regPC, CODE_AT);
    z80ex_set_reg(cpu.get(), regSP, sp);
    z80ex_set_reg(cpu.get(), regHL, call.hl.value_or(static_cast<Z80EX_WORD>(call.stream_at)));
    z80ex_set_reg(cpu.get(), regDE, call.de.value_or(static_cast<Z80EX_WORD>(call.dest_at)));
    // Whatever the caller left in the other registers must not matter.
    z80ex_set_reg(cpu.get(), regAF, AT_CALL.af);
    z80ex_set_reg(cpu.get(), regBC, AT_CALL.bc);
    z80ex_set_reg(cpu.get(), regIX, AT_CALL.ix);
    z80ex_set_reg(cpu.get(), regIY, AT_CALL.iy);
    z80ex_set_reg(cpu.get(), regAF_, AT_CALL.af_alt);
    z80ex_set_reg(cpu.get(), regBC_, AT_CALL.bc_alt);
    z80ex_set_reg(cpu.get(), regDE_, AT_CALL.de_alt);
    z80ex_set_reg(cpu.get(), regHL_, AT_CALL.hl_alt);
    // IM 1 sends an accepted interrupt to the handler at INTERRUPT_AT. IFF1 and IFF2 are enabled
    // only when the call asks for interrupts.
    z80ex_set_reg(cpu.get(), regIM, 1);
    z80ex_set_reg(cpu.get(), regIFF1, call.interrupts ? 1 : 0);
    z80ex_set_reg(cpu.get(), regIFF2, call.interrupts ? 1 : 0);

    std::uint64_t next_interrupt = INTERRUPT_PERIOD;
    // The STOP_AT check comes before each step, so the return is seen the moment RET lands there.
    // If max_tstates runs out first, returned stays false.
    while (out.tstates < call.max_tstates) {
        if (z80ex_get_reg(cpu.get(), regPC) == STOP_AT) {
            out.returned = true;
            break;
        }
        // Set before the step so that any first read records when its instruction started, not
        // when it ended.
        m.now = out.tstates;
        out.tstates += static_cast<std::uint64_t>(z80ex_step(cpu.get()));
        // A non-positive z80ex_int result leaves next_interrupt unchanged, so the interrupt is
        // retried after the next instruction. The value z80ex_int returns is never added to
        // tstates. Example: with a period of 997, the first attempt is made at the first step that
        // ends at or after 997.
        if (call.interrupts && out.tstates >= next_interrupt && z80ex_int(cpu.get()) > 0) {
            next_interrupt += INTERRUPT_PERIOD;
            // The handler's T-states belong to the interrupt, not to the depacker.
            auto in_handler = [&] {
                // True while PC lies within the handler's 12 bytes from INTERRUPT_AT. The
                // handler's final RET takes PC out of that range, and the T-states of these steps
                // are discarded.
                const unsigned pc = z80ex_get_reg(cpu.get(), regPC);
                return pc >= INTERRUPT_AT && pc < INTERRUPT_AT + sizeof HANDLER;
            };
            while (in_handler()) z80ex_step(cpu.get());
        }
    }
    // Register values are cut to 16 bits, which is the width of every field in Registers.
    auto reg = [&](Z80_REG_T r) { return static_cast<std::uint16_t>(z80ex_get_reg(cpu.get(), r)); };
    out.registers = {.af = reg(regAF),
                     .bc = reg(regBC),
                     .de = reg(regDE),
                     .hl = reg(regHL),
                     .ix = reg(regIX),
                     .iy = reg(regIY),
                     .af_alt = reg(regAF_),
                     .bc_alt = reg(regBC_),
                     .de_alt = reg(regDE_),
                     .hl_alt = reg(regHL_),
                     .sp = reg(regSP)};
    out.hl = out.registers.hl;
    out.de = out.registers.de;
    out.sp = out.registers.sp;
    out.overtaken = m.overtaken;
    out.wrote_protected = m.wrote_protected;
    // The vectors are moved out because m is not used again.
    out.ram = std::move(m.ram);
    out.written = std::move(m.written);
    return out;
}

}  // namespace zxsqz::z80
