// corpus.hpp - the real sample files that tests and benchmarks read in place.
//
// The corpus lives outside the repository (ZXSQZ_CORPUS_DIR, by default ../shared/corpus
// beside the checkout; `make bench CORPUS=dir` and `make z80-bench CORPUS=dir` point the
// benchmarks at another folder). Where it is missing, the tests that need it skip with a
// message, unless the build was configured with ZXSQZ_REQUIRE_CORPUS=ON (as CI does),
// where they fail: ZXSQZ_NEED_CORPUS(files) at the top of such a test does either.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#ifndef ZXSQZ_REQUIRE_CORPUS
#define ZXSQZ_REQUIRE_CORPUS 0
#endif

// In a GoogleTest test: when `files` is empty, skips the test with a message, or fails it
// where the corpus is required.
#define ZXSQZ_NEED_CORPUS(files)                                                            \
    do {                                                                                    \
        if ((files).empty()) {                                                              \
            if (ZXSQZ_REQUIRE_CORPUS)                                                       \
                FAIL() << "no corpus in " << ZXSQZ_CORPUS_DIR                               \
                       << " (required: ZXSQZ_REQUIRE_CORPUS=ON)";                           \
            else                                                                            \
                GTEST_SKIP() << "no corpus in " << ZXSQZ_CORPUS_DIR                         \
                             << "; configure with -DZXSQZ_CORPUS_DIR=... to run this test"; \
        }                                                                                   \
    } while (0)

namespace zxsqz::testing {

// The data files of the corpus directory, in name order: every regular file but the
// directory's own MANIFEST.tsv and README.md. None when the directory is missing.
inline std::vector<std::filesystem::path> corpus_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const auto name = entry.path().filename();
        if (entry.is_regular_file() && name != "MANIFEST.tsv" && name != "README.md")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The whole file, in binary; throws when it cannot be opened.
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zxsqz::testing
