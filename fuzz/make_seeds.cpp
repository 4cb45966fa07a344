// make_seeds - writes the seed corpora of the fuzz targets, fuzz/corpus/<target>/.
//
//   cmake --build build --target fuzz_seeds && build/fuzz/fuzz_seeds fuzz/corpus
//
// Seeds are small on purpose: they are replayed in every test run, the sanitized one
// included, and libFuzzer mutates small inputs faster. They cover what mutation finds
// slowly: every token kind at the edges of its fields, each way a stream can be
// malformed, and data with repeats exactly at the distances where the copy forms change.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bytes.hpp"
#include "support/datagen.hpp"
#include "zxsqz/format.hpp"
#include "zxsqz/packer.hpp"

namespace fs = std::filesystem;
using zxsqz::testing::Bytes;
namespace gen = zxsqz::testing;
using gen::hex;
using gen::repeat;
using gen::operator+;

namespace {

void write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Data with something for each copy form and fill at its limits, none over 4 KiB.
std::vector<std::pair<std::string, Bytes>> data_seeds() {
    return {
        {"one_byte", Bytes{0x41}},
        {"text_600", gen::text_bytes(600, 1)},
        {"screen_1500", gen::screen_bytes(1500, 2)},
        {"runs_800", gen::run_bytes(800, 40, 3)},
        {"long_run_4096", Bytes(4096, 0x00)},
        {"periodic_3", gen::periodic_bytes(300, 3, 4)},
        {"random_256", gen::random_bytes(256, 5)},
        {"unrepeated_1000", gen::unrepeated_bytes(1000, 6)},
        {"repeat_at_2047", gen::repeat_at(2300, 100, 12, 2047, 7)},
        {"repeat_at_2048", gen::repeat_at(2300, 100, 12, 2048, 8)},
        {"repeat_at_3071", gen::repeat_at(3300, 100, 9, 3071, 9)},
        {"repeat_at_3072", gen::repeat_at(3300, 100, 9, 3072, 10)},
        {"repeat_at_4000_len_300", gen::repeat_at(4096, 10, 300, 3700, 11)},
        {"alphabet_2", gen::alphabet_bytes(2000, 2, 12)},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_DIR\n");
        return 2;
    }
    const fs::path root = argv[1];

    // Decoder: whole streams, valid and malformed.
    const fs::path decode = root / "decode_fuzz";
    const std::pair<std::string, std::string> streams[] = {
        {"ok_header_only", "41 40"},
        {"ok_near_copy_overlap", "42 01 41 42 81 02 40"},
        {"ok_short_fill", "41 48 41 40"},
        {"ok_long_fill", "58 60 63 00 40"},
        {"ok_all_kinds", "21 02 61 62 63 83 03 45 2E 00 78 C0 0C 0E 40"},
        {"ok_far_copy_len_0", "43 00 41 C0 00 01 40"},
        {"ok_near_copy_2047", "41 67 FE 00 BF FF 40"},        // after a fill of 2047
        {"ok_middle_copy_3071", "41 6B FE 00 FF FF 40"},      // after a fill of 3071
        {"ok_far_copy_255_8191", "41 7F FE 00 DF FF FF 40"},  // after a fill of 8191
        {"bad_empty", ""},
        {"bad_header_only", "41"},
        {"bad_no_end_marker", "41 00 61"},
        {"bad_literal_cut", "41 03 61 62"},
        {"bad_long_fill_cut", "41 60 05"},
        {"bad_near_copy_cut", "41 00 61 80"},
        {"bad_far_copy_cut", "41 00 61 C0 05"},
        {"bad_middle_copy_cut", "41 00 61 E0"},
        {"bad_distance_0", "41 00 61 80 00 40"},
        {"bad_distance_far", "41 00 61 C0 03 02 40"},
        {"bad_distance_middle", "41 E0 00 40"},
        {"bad_trailing", "41 00 61 40 00"},
    };
    for (const auto& [name, text] : streams) write(decode, name, hex(text));
    const Bytes fill = hex("7F FF 00");
    write(decode, "ok_longest_output", hex("41") + repeat(7, fill) + hex("7F FE 00 40"));
    write(decode, "bad_output_overflow", hex("41") + repeat(8, fill) + hex("40"));
    write(decode, "ok_literal_64", hex("41 3F") + Bytes(64, 0x2A) + hex("40"));
    for (const auto& [name, data] : data_seeds())
        write(decode, "packed_" + name, gen::pack_plain(data));

    // Packer: raw data, for both the round trip and the comparison of searches.
    for (const auto& [name, data] : data_seeds()) {
        write(root / "roundtrip_fuzz", name, data);
        write(root / "search_fuzz", name, data);
    }
    // The round trip also takes data past 4 KiB: repeats at the edge of the copy window,
    // and the largest input there is.
    write(root / "roundtrip_fuzz", "repeat_at_8191", gen::repeat_at(9000, 100, 20, 8191, 13));
    write(root / "roundtrip_fuzz", "repeat_at_8192", gen::repeat_at(9000, 100, 20, 8192, 14));
    write(root / "roundtrip_fuzz", "screen_65536", gen::screen_bytes(65536, 15));
    return 0;
}
