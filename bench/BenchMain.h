// Shared main() of the benchmark programs: runs the registered benchmarks quietly and prints
// one line per figure, "name ratio goal" (lower is better: a figure is within its goal when its
// ratio is at most the goal; scripts/bench.sh counts the figures within their goals).
//
// A ratio is measured interleaved: numerator, denominator, numerator, denominator, ... (at
// least 5 pairs, 7 by default), each run on its own, and the median of the pairs' ratios is
// printed, so that a machine that slows down or speeds up during the program changes both
// sides alike. A figure taken from a counter runs its benchmark once.
//
// A figure named "..._busy_..." measures the same work on a machine whose processors are kept
// busy by other programs: it runs only when KESTROVA_BENCH_BUSY is set (scripts/bench.sh sets
// it while it runs such a load beside the program), and then only the busy figures run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace kbench {

// Wall time of one run of work, for benchmarks that pair their two sides themselves.
inline double seconds(const std::function<void()> &work)
{
    const auto from = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figure
{
    std::string name;
    std::string numerator; // benchmark whose time (or counter) is measured
    std::string denominator; // baseline benchmark; empty when `counter` is the figure
    std::string counter; // a counter of `numerator` that is itself the figure
    double goal;
};

class Collector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            Result &r = results[run.benchmark_name()];
            r.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            for (const auto &[key, value] : run.counters)
                r.counters[key] = value.value;
        }
    }
    struct Result
    {
        double seconds = -1;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Result> results;
};

// A filter that selects exactly this benchmark.
inline std::string exactly(const std::string &name)
{
    std::string pattern = "^";
    for (const char c : name) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

// Seconds per iteration of one run of the benchmark, or -1.
inline double runOnce(const std::string &name, Collector::Result *result = nullptr)
{
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector, exactly(name));
    const auto found = collector.results.find(name);
    if (found == collector.results.end())
        return -1;
    if (result)
        *result = found->second;
    return found->second.seconds;
}

inline int run(int argc, char **argv, const std::vector<Figure> &figures, int pairs = 7)
{
    benchmark::Initialize(&argc, argv);
    // --benchmark_filter=REGEX picks the figures whose name matches.
    const std::string filter = benchmark::GetBenchmarkFilter();
    const bool all = filter.empty() || filter == "." || filter == "all";
    // KESTROVA_BENCH_VERBOSE=1 shows each pair's times on stderr.
    const bool verbose = std::getenv("KESTROVA_BENCH_VERBOSE") != nullptr;
    const bool busy = std::getenv("KESTROVA_BENCH_BUSY") != nullptr;
    int missing = 0;
    for (const Figure &f : figures) {
        if (!all && !std::regex_search(f.name, std::regex(filter)))
            continue;
        if ((f.name.find("_busy_") != std::string::npos) != busy)
            continue;
        double value = -1;
        if (!f.counter.empty()) {
            Collector::Result result;
            if (runOnce(f.numerator, &result) >= 0) {
                const auto c = result.counters.find(f.counter);
                if (c != result.counters.end())
                    value = c->second;
            }
        } else {
            std::vector<double> ratios;
            for (int i = 0; i < pairs; ++i) {
                const double num = runOnce(f.numerator);
                const double den = runOnce(f.denominator);
                if (num < 0 || den <= 0) {
                    ratios.clear();
                    break;
                }
                ratios.push_back(num / den);
                if (verbose)
                    std::fprintf(stderr, "%s: %.6f s / %.6f s\n", f.name.c_str(), num, den);
            }
            if (!ratios.empty())
                value = median(ratios);
        }
        if (value < 0) {
            std::fprintf(stderr, "%s: no measurement\n", f.name.c_str());
            ++missing;
            continue;
        }
        std::printf("%s %.3f %g\n", f.name.c_str(), value, f.goal);
        std::fflush(stdout);
    }
    benchmark::Shutdown();
    return missing == 0 ? 0 : 1;
}

} // namespace kbench

#define KESTROVA_BENCH_MAIN(...)                                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return kbench::run(argc, argv, { __VA_ARGS__ });                                           \
    }
