// Shared main() of the benchmark programs: runs the registered benchmarks quietly and prints
// one line per figure, "name ratio goal" (lower is better unless the name says otherwise).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kbench {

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
        double seconds = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Result> results;
};

inline int run(int argc, char **argv, const std::vector<Figure> &figures)
{
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    int missing = 0;
    for (const Figure &f : figures) {
        const auto num = collector.results.find(f.numerator);
        double value = -1;
        if (num != collector.results.end()) {
            if (!f.counter.empty()) {
                const auto c = num->second.counters.find(f.counter);
                if (c != num->second.counters.end())
                    value = c->second;
            } else {
                const auto den = collector.results.find(f.denominator);
                if (den != collector.results.end() && den->second.seconds > 0)
                    value = num->second.seconds / den->second.seconds;
            }
        }
        if (value < 0) {
            std::fprintf(stderr, "%s: no measurement\n", f.name.c_str());
            ++missing;
            continue;
        }
        std::printf("%s %.3f %g\n", f.name.c_str(), value, f.goal);
    }
    std::fflush(stdout);
    return missing == 0 ? 0 : 1;
}

} // namespace kbench

#define KESTROVA_BENCH_MAIN(...)                                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return kbench::run(argc, argv, { __VA_ARGS__ });                                           \
    }
