// bench_inputs.hpp - the table of inputs every benchmark runs over, and a reporter that
// keeps each run's time for the tables printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/corpus.hpp"
#include "support/datagen.hpp"

namespace zxsqz::bench {

using testing::Bytes;

// The size of the generated inputs, and the most of a corpus file that the tool reads.
inline constexpr std::size_t SIZE = 65536;

struct Input {
    std::string name;
    Bytes data;
    bool real = false;  // a corpus file
};

inline std::vector<Input> generated_inputs() {
    namespace gen = zxsqz::testing;
    return {
        {"random", gen::random_bytes(SIZE, 1)},
        {"random, 2 symbols", gen::alphabet_bytes(SIZE, 2, 2)},
        {"random, 4 symbols", gen::alphabet_bytes(SIZE, 4, 3)},
        {"text-like", gen::text_bytes(SIZE, 4)},
        {"screen-like", gen::screen_bytes(SIZE, 5)},
        {"periodic, period 4", gen::periodic_bytes(SIZE, 4, 6)},
        {"periodic, period 64", gen::periodic_bytes(SIZE, 64, 6)},
        {"periodic, period 300", gen::periodic_bytes(SIZE, 300, 6)},
        {"long runs, 1-255 bytes", gen::run_bytes(SIZE, 255, 7)},
        {"long runs, 1-4096 bytes", gen::run_bytes(SIZE, 4096, 7)},
        {"letter runs, 1-30 and 1-9000 bytes", gen::letter_runs(SIZE, 3, 30, 9000, 8)},
    };
}

// Every corpus file, cut to SIZE bytes as the tool cuts it.
inline std::vector<Input> corpus_inputs() {
    std::vector<Input> inputs;
    for (const auto& path : zxsqz::testing::corpus_files(ZXSQZ_CORPUS_DIR)) {
        Bytes data = zxsqz::testing::read_bytes(path);
        if (data.size() > SIZE) data.resize(SIZE);
        if (!data.empty()) inputs.push_back({path.filename().string(), std::move(data), true});
    }
    return inputs;
}

// Says which folder the corpus inputs came from and how many there are.
inline void print_corpus_line(const std::vector<Input>& inputs) {
    std::size_t files = 0, bytes = 0;
    for (const auto& input : inputs) {
        if (!input.real) continue;
        ++files;
        bytes += input.data.size();
    }
    if (files == 0)
        std::printf("Corpus: no files in %s; generated inputs only.\n\n", ZXSQZ_CORPUS_DIR);
    else
        std::printf("Corpus: %s: %zu files, %zu bytes read (at most %zu of each).\n\n",
                    ZXSQZ_CORPUS_DIR, files, bytes, SIZE);
}

// Keeps the seconds per iteration of every run, by benchmark name.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // CPU time: the figures stay comparable on a machine shared with other work.
        for (const auto& run : runs)
            seconds_[run.run_name.function_name] =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    double seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

  private:
    std::map<std::string, double> seconds_;
};

inline double mib_per_s(std::size_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / seconds / (1024.0 * 1024.0) : 0.0;
}

}  // namespace zxsqz::bench
