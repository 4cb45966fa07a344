// replay_main - runs a fuzz target over files, without libFuzzer: the corpus as a test.
//
//   <target>_replay PATH...   a directory is replayed file by file, in name order
//
// Each file is handed to LLVMFuzzerTestOneInput in a heap block of exactly its size, as
// libFuzzer hands its inputs, so under AddressSanitizer a read past the end is caught
// here too. A broken property aborts inside the target; this runner only fails if it
// finds nothing to replay, so that a misplaced corpus cannot pass unnoticed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

void replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const auto block = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    LLVMFuzzerTestOneInput(block.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& e : fs::directory_iterator(argv[i]))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "nothing to replay\n");
        return 1;
    }
    for (const fs::path& f : files) {
        std::fprintf(stderr, "%s\n", f.c_str());
        replay(f);
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
