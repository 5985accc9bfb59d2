// The graph of a large device: a paint against the plain drawing of the curves it shows, and
// its autoscale against one pass over the values. Each figure measures both sides in turn
// (A, B, A, B, ...) in one program and reports the median of the pair ratios.
#include "BenchMain.h"
#include "BigDevice.h"
#include "ScanDraw.h"

#include "Devdat.h"
#include "Graph.h"
#include "Settings.h"
#include "Tools.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 1000000;
constexpr int Curves = 6;
constexpr int Sessions = 10;
constexpr int Width = 1600;
constexpr int Height = 1200;
constexpr int Pairs = 7;

std::unique_ptr<TDevice> bigDevice()
{
    return kbench::bigGasDevice(Rows, Curves, Sessions);
}

TDevice &device()
{
    static std::unique_ptr<TDevice> d = bigDevice();
    return *d;
}

// The curves reduced to pixel columns over the axes the graph has set, in one pass over each
// curve's values on one thread (ScanDraw.h): what any graph of these rows must read and reduce.
std::vector<std::vector<QPoint>> reducedCurves(const TDevice &d)
{
    std::vector<std::vector<QPoint>> curves;
    const TDLSpHead &c0 = *d.GetChannel(0);
    for (int c = 1; c <= Curves; ++c) {
        const TDLSpHead &channel = *d.GetChannel(c);
        curves.push_back(kbench::columnPolyline(
            kbench::columnExtremes(d, channel, c0.AxisMin, c0.AxisMax, Width), channel.AxisMin,
            channel.AxisMax, Height));
    }
    return curves;
}

void paint(TGraph &graph, QImage &image)
{
    QPainter painter(&image);
    graph.Paint(painter, Width, Height);
}

// A repaint of the whole graph, its curves kept since its first paint, against drawing the
// curves' polylines reduced beforehand. A repaint reads no value: it draws again what the first
// paint kept, and the plain form of a curve kept per pixel column is its polyline through the
// column's extremes. The repaint draws the axes, the texts and the curves' symbols besides.
void BM_GraphRepaint(benchmark::State &state)
{
    resetSettingsToDefaults();
    TDevice &d = device();
    QImage image(Width, Height, QImage::Format_RGB32);
    TGraph setup;
    setup.AssignDevice(&d);
    const auto curves = reducedCurves(d);
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs; ++pair) {
            TGraph graph;
            graph.AssignDevice(&d);
            paint(graph, image); // the first paint, which keeps the curves
            const double a = kbench::seconds([&] { paint(graph, image); });
            const double b = kbench::seconds([&] { kbench::drawPolylines(image, curves); });
            if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "repaint %.2f ms, polylines %.2f ms\n", a * 1e3, b * 1e3);
            ratios.push_back(a / b);
        }
    }
    state.counters["ratio"] = kbench::median(ratios);
}
BENCHMARK(BM_GraphRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

// A first paint of the whole graph on `threads` threads (0: as many as the graph takes) against
// the least any graph of these rows must do, on one thread: one pass over the same values of
// the same rows reducing them to pixel columns (the extremes of each column), then drawing
// those polylines at the same size.
void paintAgainstScan(benchmark::State &state, int threads)
{
    resetSettingsToDefaults();
    TDevice &d = device();
    QImage image(Width, Height, QImage::Format_RGB32);
    const int kept = TGraph::CurveThreads;
    if (threads > 0)
        TGraph::CurveThreads = threads;
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs; ++pair) {
            TGraph graph;
            graph.AssignDevice(&d);
            const double a = kbench::seconds([&] { paint(graph, image); });
            const double b
                = kbench::seconds([&] { kbench::drawPolylines(image, reducedCurves(d)); });
            if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "paint %.2f ms on %d threads, scan and polylines %.2f ms\n",
                    a * 1e3, TGraph::CurveThreads, b * 1e3);
            ratios.push_back(a / b);
        }
    }
    TGraph::CurveThreads = kept;
    state.counters["ratio"] = kbench::median(ratios);
}

void BM_GraphPaintScan(benchmark::State &state)
{
    paintAgainstScan(state, 1);
}
BENCHMARK(BM_GraphPaintScan)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GraphPaintThreadsScan(benchmark::State &state)
{
    paintAgainstScan(state, 0);
}
BENCHMARK(BM_GraphPaintThreadsScan)->Iterations(1)->Unit(benchmark::kMillisecond);

// Autoscale against one pass over the same values: min and max of every channel.
void BM_AutoScale(benchmark::State &state)
{
    resetSettingsToDefaults();
    TDevice &d = device();
    TGraph graph;
    graph.AssignDevice(&d);
    std::vector<double> ratios;
    double sink = 0;
    // The scan runs on one thread, and so does the autoscale it is measured against.
    const int threads = TGraph::CurveThreads;
    TGraph::CurveThreads = 1;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs; ++pair) {
            const double a = kbench::seconds([&] { graph.AutoScale(); });
            const double b = kbench::seconds([&] {
                for (int c = 0; c <= Curves; ++c) {
                    const TDLSpHead &channel = *d.GetChannel(c);
                    double lo = 1e300, hi = -1e300;
                    for (int s = 0; s < d.GetSessionCount(); ++s) {
                        const TValueList &values
                            = channel.FindSession(d.Session(s)->GetNumber())->Values;
                        const int count = values.Count();
                        for (int i = 0; i < count; ++i) {
                            const TDLValue &v = values[i];
                            const double x = v.GetValueType() == ValueInteger
                                ? double(v.GetInteger())
                                : v.GetFloat();
                            lo = std::min(lo, x);
                            hi = std::max(hi, x);
                        }
                    }
                    sink += lo + hi;
                }
            });
            if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "autoscale %.2f ms, scan %.2f ms\n", a * 1e3, b * 1e3);
            ratios.push_back(a / b);
        }
    }
    TGraph::CurveThreads = threads;
    benchmark::DoNotOptimize(sink);
    state.counters["ratio"] = kbench::median(ratios);
}
BENCHMARK(BM_AutoScale)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // KESTROVA_CURVE_THREADS=1 measures the walk over the rows on one thread: the graph takes
    // its thread count from there.
    return kbench::run(argc, argv,
        { { "graph_repaint_vs_polyline", "BM_GraphRepaint/iterations:1", "", "ratio", 1.5 },
            { "graph_paint_vs_column_scan", "BM_GraphPaintScan/iterations:1", "", "ratio", 2 },
            // The paint on the graph's own threads, while every processor is busy besides,
            // against the same scan and drawing on one thread.
            { "graph_paint_busy_vs_column_scan", "BM_GraphPaintThreadsScan/iterations:1", "",
                "ratio", 2 },
            { "autoscale_vs_scan", "BM_AutoScale/iterations:1", "", "ratio", 2 } });
}
