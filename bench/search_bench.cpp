// search_bench - the plain search and the chain search, side by side, over one table of inputs.
//
// Each input is packed whole by pack_stream, once with each search, in one process: the
// generated kinds at 64 KiB, and every file of the corpus (its first 64 KiB, as the tool
// reads it). The plain search takes up to seconds an input, so it runs one iteration;
// the chain search runs for a short minimum time, reusing one PackWorkspace for every pack of
// the input, as a program packing many files would (what a one-off pack pays on top is
// measured apart, first thing). Google Benchmark reports bytes per second for each; at
// the end a table gives both rates (from CPU time) and their ratio, input by input, as
// Markdown, with the corpus summed up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_inputs.hpp"
#include "zxsqz/packer.hpp"

namespace {

using namespace zxsqz::bench;

// Which search the greedy parse asks.
enum class Search { plain, chain };

// The last stream each benchmark made, to check that both searches made the same one.
std::map<std::string, Bytes> streams;

void pack_input(benchmark::State& state, const Input* input, Search search,
                const std::string& key) {
    Bytes out(zxsqz::packed_bound(input->data.size()));
    std::size_t length = 0;
    zxsqz::PackWorkspace workspace;
    for (auto _ : state) {
        if (search == Search::plain) {
            out = zxsqz::testing::pack_plain(input->data);
            length = out.size();
        } else {
            length = zxsqz::pack_stream(input->data, out, {}, workspace);
        }
        benchmark::DoNotOptimize(out.data());
    }
    out.resize(length);
    streams[key] = std::move(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input->data.size()));
}

void print_table(const std::vector<Input>& inputs, const TableReporter& reporter) {
    std::printf("\n| input | bytes | plain MiB/s | chain MiB/s | chain / plain |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    double plain_sum = 0;
    double chain_sum = 0;
    int at_least_50 = 0;
    int at_least_200 = 0;
    int real_count = 0;
    std::size_t bytes_sum = 0;
    double worst_real = 0;
    std::string worst_name;
    for (const auto& input : inputs) {
        const double plain = reporter.seconds("plain/" + input.name);
        const double chain = reporter.seconds("chain/" + input.name);
        const double ratio = chain > 0 ? plain / chain : 0.0;
        const bool same = streams["plain/" + input.name] == streams["chain/" + input.name];
        std::printf("| %s | %zu | %.3f | %.1f | %.0f%s |\n", input.name.c_str(), input.data.size(),
                    mib_per_s(input.data.size(), plain), mib_per_s(input.data.size(), chain), ratio,
                    same ? "" : " (streams differ!)");
        if (input.real) {
            plain_sum += plain;
            chain_sum += chain;
            ++real_count;
            at_least_50 += ratio >= 50 ? 1 : 0;
            at_least_200 += ratio >= 200 ? 1 : 0;
            bytes_sum += input.data.size();
            if (worst_name.empty() || ratio < worst_real) {
                worst_real = ratio;
                worst_name = input.name;
            }
        }
    }
    if (bytes_sum > 0) {
        std::printf("| all corpus files together | %zu | %.3f | %.1f | %.0f |\n", bytes_sum,
                    mib_per_s(bytes_sum, plain_sum), mib_per_s(bytes_sum, chain_sum),
                    plain_sum / chain_sum);
        std::printf(
            "\nLowest ratio over the corpus: %.0f (%s); at least 50: %d of %d files, "
            "at least 200: %d\n",
            worst_real, worst_name.c_str(), at_least_50, real_count, at_least_200);
    }
}

// What a pack costs on top when its workspace is new: the very first pack of the process
// (fresh pages, and an allocator that has not served this size yet), then a pack reusing
// that workspace, then, once it is gone, one with a fresh workspace again. Wall time of single
// packs of one input, so only a rough figure; printed before the benchmarks.
void print_first_pack_cost(const Input& input) {
    using Clock = std::chrono::steady_clock;
    Bytes out(zxsqz::packed_bound(input.data.size()));
    const auto micros = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::micro>(b - a).count();
    };
    Clock::time_point t0, t1, t2;
    {
        t0 = Clock::now();
        zxsqz::PackWorkspace workspace;
        zxsqz::pack_stream(input.data, out, {}, workspace);
        t1 = Clock::now();
        zxsqz::pack_stream(input.data, out, {}, workspace);
        t2 = Clock::now();
    }
    const auto t3 = Clock::now();
    zxsqz::pack_stream(input.data, out);  // the first workspace is gone
    const auto t4 = Clock::now();
    std::printf(
        "%s: first pack of the process %.0f us, reusing its workspace %.0f us, "
        "with a fresh workspace after that %.0f us\n\n",
        input.name.c_str(), micros(t0, t1), micros(t1, t2), micros(t3, t4));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Input> inputs = generated_inputs();
    for (auto& input : corpus_inputs()) inputs.push_back(std::move(input));
    print_corpus_line(inputs);
    // A small input, where the set-up shows most.
    const auto small = std::find_if(inputs.begin(), inputs.end(), [](const Input& in) {
        return in.real && in.data.size() <= 1024;
    });
    print_first_pack_cost(small != inputs.end() ? *small : inputs.front());

    for (const auto& input : inputs) {
        // The plain search: seconds an input, so a single pass.
        const std::string plain = "plain/" + input.name;
        const std::string chain = "chain/" + input.name;
        benchmark::RegisterBenchmark(plain.c_str(), pack_input, &input, Search::plain, plain)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(chain.c_str(), pack_input, &input, Search::chain, chain)
            ->MinTime(0.1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_table(inputs, reporter);
    benchmark::Shutdown();
    return 0;
}
