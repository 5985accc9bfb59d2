// The fixed-point number text of value cells against std::to_chars into a QString: what the
// locale's separator and the 11-digit rule cost over the plain conversion.
#include "BenchMain.h"
#include "Tools.h"

#include <QString>

#include <array>
#include <charconv>
#include <vector>

namespace {

// Readings as a detector logs them: a few decimals, some sign changes, a wide range.
std::vector<double> readings()
{
    std::vector<double> values;
    values.reserve(1024);
    unsigned x = 12345;
    for (int i = 0; i < 1024; ++i) {
        x = x * 1103515245u + 12345u;
        const double mantissa = double(int(x >> 8) % 200000 - 20000);
        values.push_back(mantissa / double(1 << (x % 7)) / 10.0);
    }
    return values;
}

const std::vector<double> kValues = readings();

void BM_FixedText(benchmark::State &state)
{
    for (auto _ : state) {
        qsizetype n = 0;
        for (const double v : kValues)
            n += fixedText(v, 2).size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FixedText);

void BM_ToChars(benchmark::State &state)
{
    std::array<char, 400> buf;
    for (auto _ : state) {
        qsizetype n = 0;
        for (const double v : kValues) {
            const auto res = std::to_chars(
                buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 2);
            n += QString::fromLatin1(buf.data(), res.ptr - buf.data()).size();
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ToChars);

} // namespace

KESTROVA_BENCH_MAIN(
    kbench::Figure { "fixedtext_vs_tochars", "BM_FixedText", "BM_ToChars", "", 2.2 })
