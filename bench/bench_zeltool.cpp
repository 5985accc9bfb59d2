// ZelTool: the token loop over a comma-separated number list against splitting the same
// list with std::string_view.
#include "BenchMain.h"
#include "Tool.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string numberList(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::to_string(i * 7 % 1000) + ',';
    return list;
}

const std::string kList = numberList(200);

void BM_SubStrLoop(benchmark::State &state)
{
    std::string src;
    char token[16];
    for (auto _ : state) {
        src = kList;
        size_t n = 0;
        while (src[0] != '\0') {
            SubStr(src.data(), token, ',', 15);
            n += token[0];
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_SubStrLoop);

void BM_StringViewSplit(benchmark::State &state)
{
    std::string src;
    char token[16];
    for (auto _ : state) {
        src = kList;
        std::string_view rest(src);
        size_t n = 0;
        while (!rest.empty()) {
            const size_t at = rest.find(',');
            const std::string_view t = rest.substr(0, std::min<size_t>(at, 15));
            std::memcpy(token, t.data(), t.size());
            token[t.size()] = '\0';
            n += token[0];
            rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_StringViewSplit);

void BM_FillLeft(benchmark::State &state)
{
    char buf[16];
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            std::memcpy(buf, "4711", 5);
            benchmark::DoNotOptimize(buf);
            StrFillLChar(buf, 8, '0');
            benchmark::DoNotOptimize(buf);
        }
    }
}
BENCHMARK(BM_FillLeft);

// The same padding through std::string, as a caller without ZelTool would write it.
void BM_FillLeftString(benchmark::State &state)
{
    char buf[16];
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            std::memcpy(buf, "4711", 5);
            benchmark::DoNotOptimize(buf);
            std::string s(buf);
            s.insert(0, 8 - std::min<size_t>(s.size(), 8), '0');
            std::memcpy(buf, s.c_str(), 9);
            benchmark::DoNotOptimize(buf);
        }
    }
}
BENCHMARK(BM_FillLeftString);

} // namespace

// The token loop moves the rest of the list each time, so it grows with the list's length.
KESTROVA_BENCH_MAIN(
        kbench::Figure { "substr_loop_vs_split", "BM_SubStrLoop", "BM_StringViewSplit", "", 8 },
        kbench::Figure { "fill_vs_string_pad", "BM_FillLeft", "BM_FillLeftString", "", 1.5 })
