// game_loader_test.cpp - a game's tape (zxsqz/game_tape.hpp) run on an emulated Spectrum,
// 48K or 128K, whose ROM is stood in for by traps: the loader's own Z80 code runs as it
// would on the machine, every data block it asks for is handed over as LD-BYTES would,
// and the test reads back every byte of every block, in every bank.
//
// The traps:
//   - 0x0556, LD-BYTES: the next data block of the tape goes to IX in the memory paged in
//     then, when its flag is A and its length DE (carry set on return); otherwise carry
//     clear, as the ROM says a block did not load;
//   - 0x1601, CHAN-OPEN, and 0x0010, RST 16: the channel opened and the characters printed;
//   - 0x0008, RST 8: BASIC's error report, with the code after the RST;
//   - the address BASIC's USR returns to: the loader went back to BASIC.
// Port 0x7FFD pages a bank in at 49152 on the 128K machine, and does nothing on the 48K.
// Nothing may write to the ROM, nor to BASIC's memory (the printer buffer, the system
// variables and BASIC, 23296 up to the stack) but BANK_M, and the loading screen must
// stay on the display from the moment it is drawn: all are checked at every write.
#include <gtest/gtest.h>
#include <z80ex.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

#include "support/bytes.hpp"
#include "support/corpus.hpp"
#include "support/datagen.hpp"
#include "zxsqz/game_tape.hpp"
#include "zxsqz/packer.hpp"
#include "zxsqz/screen.hpp"
#include "zxsqz/tape.hpp"

namespace zxsqz::testing {
namespace {

constexpr std::uint16_t LD_BYTES = 0x0556;
constexpr std::uint16_t CHAN_OPEN = 0x1601;
constexpr std::uint16_t RST_16 = 0x0010;
constexpr std::uint16_t RST_8 = 0x0008;
constexpr std::uint16_t BASIC_RETURN = 0x1BF4;  // where USR's return address leads
constexpr std::uint16_t BASIC_STACK = 24062;
// The loader's stack stays well above this: its calls, the depackers' 8 bytes at most.
constexpr std::uint16_t STACK_FLOOR = BASIC_STACK - 64;
constexpr std::uint16_t BASIC_MEMORY = 23296;
constexpr std::uint64_t STEP_LIMIT = 200'000'000;

// The data blocks of a .tap image, flag first, checksum left off.
std::vector<Bytes> tap_blocks(const Bytes& tape) {
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at + 2 <= tape.size();) {
        const std::size_t length = tape[at] | tape[at + 1] << 8;
        blocks.emplace_back(tape.begin() + static_cast<std::ptrdiff_t>(at + 2),
                            tape.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
        at += 2 + length;
    }
    return blocks;
}

enum class Model { k48, k128 };

struct Spectrum {
    explicit Spectrum(Model m) : model(m) {
        for (auto& bank : banks) bank.fill(0xE5);
    }

    std::uint8_t& at(std::uint16_t addr) {
        static std::uint8_t rom = 0xFF;
        if (addr < 0x4000) return rom = 0xFF;
        if (model == Model::k48) return flat[addr];
        const unsigned bank = addr < 0x8000 ? 5 : addr < 0xC000 ? 2 : paged;
        return banks[bank][addr & 0x3FFF];
    }

    Model model;
    std::array<std::uint8_t, 0x10000> flat{};
    std::array<std::array<std::uint8_t, 0x4000>, 8> banks{};
    unsigned paged = 0;
    std::uint8_t last_port = 0;
    int port_writes = 0;
    std::vector<std::string> faults;
    std::optional<Bytes> screen_up;  // the display must stay this once set
};

Z80EX_BYTE read_memory(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* user) {
    return static_cast<Spectrum*>(user)->at(addr);
}

void write_memory(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* user) {
    auto* s = static_cast<Spectrum*>(user);
    if (addr < 0x4000) {
        s->faults.push_back("write to the ROM at " + std::to_string(addr));
        return;
    }
    if (addr >= BASIC_MEMORY && addr < STACK_FLOOR && addr != BANK_M)
        s->faults.push_back("write to BASIC's memory at " + std::to_string(addr));
    if (s->screen_up && addr < 0x4000 + SCREEN_SIZE && (*s->screen_up)[addr - 0x4000] != value)
        s->faults.push_back("write over the loading screen at " + std::to_string(addr));
    s->at(addr) = value;
}

Z80EX_BYTE read_port(Z80EX_CONTEXT*, Z80EX_WORD, void*) {
    return 0xFF;
}

void write_port(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user) {
    auto* s = static_cast<Spectrum*>(user);
    // The 128K decodes 0x7FFD by A15 = 0 and A1 = 0; the 48K has nothing there.
    if (s->model != Model::k128 || (port & 0x8002) != 0) return;
    s->paged = value & 7;
    s->last_port = value;
    ++s->port_writes;
}

Z80EX_BYTE read_vector(Z80EX_CONTEXT*, void*) {
    return 0xFF;
}

struct LoaderRun {
    bool ran_game = false;  // reached RUN
    bool back_to_basic = false;
    std::optional<std::uint8_t> error;  // RST 8's report code
    std::string printed;
    std::size_t blocks_loaded = 0;
};

// Loads the BASIC and the loader as LOAD would, checks the BASIC line names the loader,
// then runs the loader. fail_block, when given, is the data block LD-BYTES reports as bad.
LoaderRun run_tape(Spectrum& s, const Bytes& tape, const GameTapePlan& plan, std::uint32_t run,
                   const std::optional<Bytes>& screen = std::nullopt,
                   std::optional<std::size_t> fail_block = std::nullopt) {
    const std::vector<Bytes> blocks = tap_blocks(tape);
    LoaderRun out;
    if (blocks.size() < 4) {
        ADD_FAILURE() << "a game's tape has at least four blocks";
        return out;
    }
    // The loader's header: type 3 (code), its address, its length.
    const Bytes& header = blocks[2];
    EXPECT_EQ(header[1], 3);
    const std::uint16_t loader_at = static_cast<std::uint16_t>(header[14] | header[15] << 8);
    EXPECT_EQ(loader_at, plan.loader_at);
    const Bytes& loader = blocks[3];
    for (std::size_t i = 1; i < loader.size(); ++i)
        s.at(static_cast<std::uint16_t>(loader_at + i - 1)) = loader[i];
    s.at(23388) = 0x10;  // BANK_M as 128 BASIC leaves it: ROM 1 (48 BASIC) paged in
    s.last_port = 0x10;

    std::unique_ptr<Z80EX_CONTEXT, void (*)(Z80EX_CONTEXT*)> cpu(
        z80ex_create(read_memory, &s, write_memory, &s, read_port, &s, write_port, &s, read_vector,
                     nullptr),
        z80ex_destroy);
    auto reg = [&](Z80_REG_T r) { return static_cast<std::uint16_t>(z80ex_get_reg(cpu.get(), r)); };
    auto ret = [&] {
        const std::uint16_t sp = reg(regSP);
        const std::uint16_t to = static_cast<std::uint16_t>(s.at(sp) | s.at(sp + 1) << 8);
        z80ex_set_reg(cpu.get(), regSP, static_cast<Z80EX_WORD>(sp + 2));
        z80ex_set_reg(cpu.get(), regPC, to);
    };
    s.at(BASIC_STACK) = BASIC_RETURN & 0xFF;
    s.at(BASIC_STACK + 1) = BASIC_RETURN >> 8;
    z80ex_set_reg(cpu.get(), regSP, BASIC_STACK);
    z80ex_set_reg(cpu.get(), regPC, loader_at);
    z80ex_set_reg(cpu.get(), regIY, 23610);

    std::size_t next = 4;
    int channel = -1;
    for (std::uint64_t steps = 0; steps < STEP_LIMIT; ++steps) {
        const std::uint16_t pc = reg(regPC);
        if (pc == run) {
            out.ran_game = true;
            break;
        }
        if (pc == BASIC_RETURN) {
            out.back_to_basic = true;
            break;
        }
        if (pc == RST_8) {
            const std::uint16_t sp = reg(regSP);
            out.error = s.at(static_cast<std::uint16_t>(s.at(sp) | s.at(sp + 1) << 8));
            break;
        }
        if (pc == CHAN_OPEN) {
            channel = reg(regAF) >> 8;
            ret();
            continue;
        }
        if (pc == RST_16) {
            if (channel == 2) out.printed.push_back(static_cast<char>(reg(regAF) >> 8));
            ret();
            continue;
        }
        if (pc == LD_BYTES) {
            const std::uint16_t af = reg(regAF), ix = reg(regIX), de = reg(regDE);
            // The loading screen is drawn right after the first data block: from the
            // second block's load on, it must stay as it is.
            if (screen && out.blocks_loaded >= 1 && !s.screen_up) {
                s.screen_up = Bytes(SCREEN_SIZE);
                for (std::size_t i = 0; i < SCREEN_SIZE; ++i)
                    (*s.screen_up)[i] = s.at(static_cast<std::uint16_t>(0x4000 + i));
            }
            bool ok = next < blocks.size() && fail_block != next - 4;
            if (ok) {
                const Bytes& block = blocks[next];
                ok = (af & 1) != 0 && block[0] == af >> 8 && block.size() - 1 == de;
                for (std::size_t i = 1; ok && i < block.size(); ++i)
                    write_memory(nullptr, static_cast<Z80EX_WORD>(ix + i - 1), block[i], &s);
            }
            ++next;
            ++out.blocks_loaded;
            z80ex_set_reg(cpu.get(), regAF, static_cast<Z80EX_WORD>((af & 0xFF00) | (ok ? 1 : 0)));
            ret();
            continue;
        }
        if (pc < 0x4000) {
            ADD_FAILURE() << "the loader went into the ROM at " << pc;
            break;
        }
        z80ex_step(cpu.get());
    }
    return out;
}

Bytes slice(const Bytes& data, std::size_t from, std::size_t length) {
    from = std::min(from, data.size());
    length = std::min(length, data.size() - from);
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                 data.begin() + static_cast<std::ptrdiff_t>(from + length));
}

struct Piece {
    std::string file;
    std::size_t length;
    std::uint32_t at;
    std::optional<unsigned> bank;
};

struct Case {
    const char* name;
    Model model;
    bool screen;
    bool small;
    std::uint32_t run_offset;  // RUN: this far into the first piece
    std::vector<Piece> pieces;
};

GameTapeRequest request_for(const Case& c, std::vector<Bytes>& data, Bytes& picture) {
    GameTapeRequest request;
    request.name = c.name;
    request.small = c.small;
    request.run = c.pieces[0].at + c.run_offset;
    if (c.screen) {
        picture = read_bytes(std::filesystem::path(ZXSQZ_CORPUS_DIR) / "scr_redplanet_loading.scr");
        Bytes columns(SCREEN_SIZE);
        screen_to_columns(std::span<const std::uint8_t, SCREEN_SIZE>(picture.data(), SCREEN_SIZE),
                          std::span<std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE));
        request.screen = pack_bytes(columns);
    }
    for (const Piece& p : c.pieces) {
        data.push_back(
            slice(read_bytes(std::filesystem::path(ZXSQZ_CORPUS_DIR) / p.file), 0, p.length));
        request.blocks.push_back(
            {p.file, p.at, p.bank, data.back().size(), pack_bytes(data.back())});
    }
    return request;
}

// Every piece's bytes where it belongs, and the machine as the game finds it.
void expect_loaded(Spectrum& s, const GameTapeRequest& request, const std::vector<Bytes>& data,
                   const Bytes& picture) {
    for (std::size_t k = 0; k < data.size(); ++k) {
        const GameBlock& b = request.blocks[k];
        Bytes got(data[k].size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::uint32_t addr = b.at + static_cast<std::uint32_t>(i);
            got[i] = b.bank && addr >= BANK_AT ? s.banks[*b.bank][addr - BANK_AT]
                     : s.model == Model::k48   ? s.flat[addr]
                                               : s.at(static_cast<std::uint16_t>(addr));
        }
        EXPECT_TRUE(got == data[k]) << b.label << " is not as packed";
    }
    if (!picture.empty()) {
        Bytes shown(SCREEN_SIZE);
        for (std::size_t i = 0; i < SCREEN_SIZE; ++i)
            shown[i] = s.at(static_cast<std::uint16_t>(0x4000 + i));
        EXPECT_TRUE(shown == picture) << "the loading screen is not on the display";
    }
    if (s.model == Model::k128 && s.port_writes > 0) {
        EXPECT_EQ(s.paged, 0u) << "bank 0 is paged back before the game runs";
        EXPECT_EQ(s.at(BANK_M), s.last_port) << "BANK_M follows port 0x7FFD";
        EXPECT_EQ(s.last_port & 0xF8, 0x10) << "the other bits of BANK_M are kept";
    }
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"screen_code_two_blocks",
         Model::k48,
         true,
         false,
         10,
         {{"game_tritone_tapblock5.bin", 12000, 32768, {}},
          {"map_redplanet_mapa.MAP", 9999, 24576, {}},
          {"font_z88dk_font_8x8_zx_system.bin", 768, 64768, {}}}},
        {"small_depackers",
         Model::k48,
         true,
         true,
         0,
         {{"game_tritone_tapblock3.bin", 10058, 40000, {}},
          {"gfx_redplanet_tileset.bin", 9999, 25000, {}}}},
        {"block_on_the_display",
         Model::k48,
         false,
         false,
         0,
         {{"code_z88dk_md5test.bin", 13668, 30000, {}},
          {"scr_fuse_keyboard.scr", 6912, 16384, {}}}},
        {"data_up_to_65535",
         Model::k48,
         false,
         false,
         0,
         {{"game_blackstar_tapblock5.bin", 23658, 65536 - 23658, {}},
          {"txt_cantrbry_grammar.lsp", 9999, 24064, {}}}},
        {"five_banks",
         Model::k128,
         true,
         false,
         3,
         {{"game_tritone_tapblock5.bin", 12000, 32768, {}},
          {"map_redplanet_mapa.MAP", 9999, 24576, {}},
          {"font_z88dk_font_8x8_zx_system.bin", 768, 60000, {}},
          {"mus_redplanet_level1.mus", 9999, BANK_AT, 1u},
          {"gfx_redplanet_tileset.bin", 9999, BANK_AT, 3u},
          {"rom_cbios_basic.rom", 16384, BANK_AT, 4u},
          {"code_z88dk_md5test.bin", 16384, BANK_AT, 6u},
          {"txt_calgary_progc", 16384, BANK_AT, 7u}}},
        {"full_banks_small",
         Model::k128,
         false,
         true,
         0,
         {{"game_tritone_tapblock5.bin", 12979, 40000, {}},
          {"txt_cantrbry_alice29.txt", 16384, BANK_AT, 1u},
          {"bin_calgary_geo", 16384, BANK_AT, 7u}}},
        // The second block's stream, longer than its data, cannot start below it (the
        // first block is there, unpacked) nor go anywhere else: it ends past its delta.
        {"stream_moved_up_in_place",
         Model::k48,
         true,
         false,
         0,
         {{"txt_cantrbry_alice29.txt", 34536, 25500, {}},
          {"game_tritone_tapblock5.bin", 5000, 60036, {}}}},
    };
    return all;
}

class GameLoader : public ::testing::TestWithParam<Case> {};

TEST_P(GameLoader, EveryByteOfEveryBlockInItsPlace) {
    ZXSQZ_NEED_CORPUS(corpus_files(ZXSQZ_CORPUS_DIR));
    const Case& c = GetParam();
    std::vector<Bytes> data;
    Bytes picture;
    const GameTapeRequest request = request_for(c, data, picture);
    const GameTapePlan plan = plan_game_tape(request);
    ASSERT_EQ(plan.error, "");
    const Bytes tape = build_game_tape(request, plan);
    Spectrum s(c.model);
    const LoaderRun r = run_tape(s, tape, plan, request.run,
                                 c.screen ? std::optional<Bytes>(picture) : std::nullopt);
    ASSERT_TRUE(r.ran_game) << "back to BASIC: " << r.back_to_basic << ", printed '" << r.printed
                            << "'";
    EXPECT_EQ(r.blocks_loaded, plan.loads.size());
    for (const std::string& fault : s.faults) ADD_FAILURE() << fault;
    expect_loaded(s, request, data, picture);
}

INSTANTIATE_TEST_SUITE_P(Tapes, GameLoader, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A tape with banks on a 48K machine says so and goes back to BASIC before it loads a thing.
TEST(GameLoaderOn48K, BanksNeed128K) {
    ZXSQZ_NEED_CORPUS(corpus_files(ZXSQZ_CORPUS_DIR));
    const Case& c = cases()[4];
    std::vector<Bytes> data;
    Bytes picture;
    const GameTapeRequest request = request_for(c, data, picture);
    const GameTapePlan plan = plan_game_tape(request);
    ASSERT_EQ(plan.error, "");
    Spectrum s(Model::k48);
    const LoaderRun r = run_tape(s, build_game_tape(request, plan), plan, request.run);
    EXPECT_FALSE(r.ran_game);
    EXPECT_TRUE(r.back_to_basic);
    EXPECT_EQ(r.blocks_loaded, 0u);
    // A whole line, over what LOAD may have printed on it.
    EXPECT_EQ(r.printed, std::string("\x16\x00\x00", 3) + "128K needed" + std::string(21, ' '));
}

// A block that does not load stops the loader with BASIC's report R, as LOAD would.
// A block that does not load stops the loader with BASIC's report R, as LOAD would, with
// bank 0 paged back in for BASIC when it failed in a bank.
TEST(GameLoaderReports, BadBlockGivesTapeLoadingError) {
    ZXSQZ_NEED_CORPUS(corpus_files(ZXSQZ_CORPUS_DIR));
    struct Bad {
        const char* tape;
        Model model;
        std::size_t block;  // the data block that fails, 0 the first
    };
    for (const Bad bad :
         {Bad{"screen_code_two_blocks", Model::k48, 2}, Bad{"five_banks", Model::k128, 2}}) {
        SCOPED_TRACE(bad.tape);
        const auto c = std::find_if(cases().begin(), cases().end(),
                                    [&](const Case& k) { return k.name == std::string(bad.tape); });
        ASSERT_NE(c, cases().end());
        std::vector<Bytes> data;
        Bytes picture;
        const GameTapeRequest request = request_for(*c, data, picture);
        const GameTapePlan plan = plan_game_tape(request);
        ASSERT_EQ(plan.error, "");
        Spectrum s(bad.model);
        const LoaderRun r =
            run_tape(s, build_game_tape(request, plan), plan, request.run, std::nullopt, bad.block);
        EXPECT_FALSE(r.ran_game);
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(*r.error, 0x1A);  // "R Tape loading error"
        EXPECT_EQ(r.blocks_loaded, bad.block + 1);
        EXPECT_EQ(s.paged, 0u);
        if (bad.model == Model::k128) {
            EXPECT_EQ(s.at(BANK_M), 0x10) << "BANK_M as it was";
        }
    }
}

// A block at the top whose stream has no room in place is unpacked first, its stream where
// a lower block goes: that block must still come out right after it.
TEST(GameLoaderLayouts, TopBlockFirstWithItsStreamWhereALowerOneGoes) {
    const std::vector<Bytes> data{testing::text_bytes(8770, 1), testing::text_bytes(28362, 2),
                                  testing::random_bytes(2587, 3)};
    // The screen takes the display, which would otherwise hold the top block's stream.
    const Bytes columns = testing::screen_bytes(SCREEN_SIZE, 4);
    Bytes picture(SCREEN_SIZE);
    columns_to_screen(std::span<const std::uint8_t, SCREEN_SIZE>(columns.data(), SCREEN_SIZE),
                      std::span<std::uint8_t, SCREEN_SIZE>(picture.data(), SCREEN_SIZE));
    GameTapeRequest request{"x", 25774, false, pack_bytes(columns), {}};
    const std::uint32_t at[] = {25774, 34559, 62949};
    for (std::size_t k = 0; k < data.size(); ++k)
        request.blocks.push_back({"b", at[k], std::nullopt, data[k].size(), pack_bytes(data[k])});
    const GameTapePlan plan = plan_game_tape(request);
    ASSERT_EQ(plan.error, "");
    ASSERT_EQ(plan.loads.at(1).block, 2u) << "the top block first, after the screen";
    Spectrum s(Model::k48);
    const LoaderRun r = run_tape(s, build_game_tape(request, plan), plan, request.run, picture);
    ASSERT_TRUE(r.ran_game);
    for (const std::string& fault : s.faults) ADD_FAILURE() << fault;
    expect_loaded(s, request, data, picture);
}

// Layouts drawn at random from corpus slices: every plan that is made must run right, and
// most requests must get one.
TEST(GameLoaderLayouts, EveryPlanMadeRuns) {
    const auto files = corpus_files(ZXSQZ_CORPUS_DIR);
    ZXSQZ_NEED_CORPUS(files);
    std::mt19937 rng(20261214);
    int made = 0;
    const int tries = 100;
    for (int t = 0; t < tries; ++t) {
        auto pick = [&](std::size_t most) {
            const Bytes& all = read_bytes(files[rng() % files.size()]);
            const std::size_t length = 1 + rng() % std::min(most, all.size());
            return slice(all, rng() % (all.size() - length + 1), length);
        };
        GameTapeRequest request;
        request.name = "random";
        request.small = rng() % 2 == 0;
        std::vector<Bytes> data;
        const bool banks = rng() % 2 == 0;
        const int pieces = 1 + static_cast<int>(rng() % 6);
        std::uint32_t at = LOADER_FREE + rng() % 2000;
        for (int k = 0; k < pieces && at < 0x10000; ++k) {
            data.push_back(pick(std::min<std::size_t>(12000, 0x10000 - at)));
            request.blocks.push_back({"piece" + std::to_string(k), at, std::nullopt,
                                      data.back().size(), pack_bytes(data.back())});
            // Mostly packed close together, so that streams in place meet the next block.
            at += static_cast<std::uint32_t>(data.back().size()) +
                  (rng() % 3 == 0 ? rng() % 3000 : rng() % 16);
        }
        request.run = request.blocks[0].at;
        if (banks) {
            for (const unsigned bank : {1u, 3u, 4u, 6u, 7u}) {
                if (rng() % 2 == 0) continue;
                data.push_back(pick(BANK_SIZE));
                request.blocks.push_back({"bank" + std::to_string(bank), BANK_AT, bank,
                                          data.back().size(), pack_bytes(data.back())});
            }
        }
        const GameTapePlan plan = plan_game_tape(request);
        if (!plan.error.empty()) continue;
        ++made;
        Spectrum s(Model::k128);
        const LoaderRun r = run_tape(s, build_game_tape(request, plan), plan, request.run);
        ASSERT_TRUE(r.ran_game) << "layout " << t;
        for (const std::string& fault : s.faults) ADD_FAILURE() << "layout " << t << ": " << fault;
        expect_loaded(s, request, data, {});
    }
    EXPECT_GT(made, tries / 2);
}

}  // namespace
}  // namespace zxsqz::testing
