// parse_bench - the greedy and the optimal parse (--best), side by side, over one table of
// inputs: their time and the size of their streams; then the parse for unpacking speed
// (--fast-unpack) summed up against them.
//
// Each input is packed whole by pack_stream with each parse in turn, in one process, both
// with the chain search and a PackWorkspace reused from pack to pack: the generated kinds
// at 64 KiB, and every file of the corpus (its first 64 KiB, as the tool reads it).
// Google Benchmark reports each; at the end a Markdown table gives, input by input, the
// milliseconds per pack of both (CPU time), their ratio and both stream sizes, then the
// corpus summed up, the largest ratio of any input, and the sizes per kind of corpus file
// (the file name's prefix up to its first '_').
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_inputs.hpp"
#include "zxsqz/packer.hpp"

namespace {

using zxsqz::Parse;
using namespace zxsqz::bench;

// The stream length each benchmark gave, by benchmark name.
std::map<std::string, std::size_t> lengths;

void pack_input(benchmark::State& state, const Input* input, Parse parse, const std::string& key) {
    Bytes out(zxsqz::packed_bound(input->data.size()));
    std::size_t length = 0;
    zxsqz::PackWorkspace workspace;
    for (auto _ : state) {
        length = zxsqz::pack_stream(input->data, out, {.parse = parse}, workspace);
        benchmark::DoNotOptimize(out.data());
    }
    lengths[key] = length;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input->data.size()));
}

double percent(std::size_t part, std::size_t whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// A benchmark's name: the parse's, then the input's.
std::string bench_name(Parse parse, const std::string& input) {
    return std::string(zxsqz::parse_name(parse)) + "/" + input;
}

// The parse for unpacking speed against the other two: its corpus total, its time, and the
// input where it takes longest against greedy.
void print_fast_unpack(const std::vector<Input>& inputs, const TableReporter& reporter) {
    std::size_t fast = 0, best = 0;
    double fast_s = 0, greedy_s = 0, worst = 0;
    std::string worst_name;
    for (const auto& in : inputs) {
        const double g = reporter.seconds(bench_name(Parse::greedy, in.name));
        const double f = reporter.seconds(bench_name(Parse::fast_unpack, in.name));
        if (g > 0 && f / g > worst) {
            worst = f / g;
            worst_name = in.name;
        }
        if (!in.real) continue;
        fast += lengths[bench_name(Parse::fast_unpack, in.name)];
        best += lengths[bench_name(Parse::best, in.name)];
        fast_s += f;
        greedy_s += g;
    }
    if (best == 0 || greedy_s <= 0) return;
    std::printf(
        "\nThe corpus with --fast-unpack: %zu bytes, %.2f%% more than with --best, in %.2f "
        "times the greedy time; the largest ratio of any input is %.1f (%s).\n",
        fast, percent(fast - best, best), fast_s / greedy_s, worst, worst_name.c_str());
}

struct Sum {
    std::size_t files = 0, bytes = 0, greedy = 0, best = 0;
    double greedy_s = 0, best_s = 0;
    void add(const Input& in, double g_s, double b_s) {
        ++files;
        bytes += in.data.size();
        greedy += lengths[bench_name(Parse::greedy, in.name)];
        best += lengths[bench_name(Parse::best, in.name)];
        greedy_s += g_s;
        best_s += b_s;
    }
};

void print_tables(const std::vector<Input>& inputs, const TableReporter& reporter) {
    std::printf(
        "\n| input | bytes | greedy ms | best ms | best / greedy | greedy bytes | best bytes |"
        " best saves |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    Sum corpus;
    std::map<std::string, Sum> kinds;
    double worst = 0;
    std::string worst_name;
    for (const auto& in : inputs) {
        const double g = reporter.seconds(bench_name(Parse::greedy, in.name));
        const double b = reporter.seconds(bench_name(Parse::best, in.name));
        const std::size_t gl = lengths[bench_name(Parse::greedy, in.name)];
        const std::size_t bl = lengths[bench_name(Parse::best, in.name)];
        const double ratio = g > 0 ? b / g : 0.0;
        std::printf("| %s | %zu | %.3f | %.3f | %.1f | %zu | %zu | %.2f%% |\n", in.name.c_str(),
                    in.data.size(), g * 1e3, b * 1e3, ratio, gl, bl, percent(gl - bl, gl));
        if (ratio > worst) {
            worst = ratio;
            worst_name = in.name;
        }
        if (!in.real) continue;
        corpus.add(in, g, b);
        kinds[in.name.substr(0, in.name.find('_'))].add(in, g, b);
    }
    if (corpus.files == 0) return;
    std::printf("| all corpus files together | %zu | %.3f | %.3f | %.2f | %zu | %zu | %.2f%% |\n",
                corpus.bytes, corpus.greedy_s * 1e3, corpus.best_s * 1e3,
                corpus.best_s / corpus.greedy_s, corpus.greedy, corpus.best,
                percent(corpus.greedy - corpus.best, corpus.greedy));
    std::printf(
        "\nThe corpus with --best takes %.2f times the greedy time (goal: at most 5); the "
        "largest ratio of any input is %.1f (%s; goal: at most 20).\n",
        corpus.best_s / corpus.greedy_s, worst, worst_name.c_str());

    std::printf("\n| kind | files | bytes | greedy bytes | greedy %% | best bytes | best %% |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& [kind, s] : kinds)
        std::printf("| %s | %zu | %zu | %zu | %.2f | %zu | %.2f |\n", kind.c_str(), s.files,
                    s.bytes, s.greedy, percent(s.greedy, s.bytes), s.best,
                    percent(s.best, s.bytes));
    std::printf("| all | %zu | %zu | %zu | %.2f | %zu | %.2f |\n", corpus.files, corpus.bytes,
                corpus.greedy, percent(corpus.greedy, corpus.bytes), corpus.best,
                percent(corpus.best, corpus.bytes));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Input> inputs = generated_inputs();
    for (auto& input : corpus_inputs()) inputs.push_back(std::move(input));
    print_corpus_line(inputs);
    for (const auto& input : inputs) {
        for (const Parse parse : zxsqz::PARSES) {
            const std::string name = bench_name(parse, input.name);
            benchmark::RegisterBenchmark(name.c_str(), pack_input, &input, parse, name)
                ->MinTime(0.1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_tables(inputs, reporter);
    print_fast_unpack(inputs, reporter);
    benchmark::Shutdown();
    return 0;
}
