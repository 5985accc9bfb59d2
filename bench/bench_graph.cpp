// The graph of a large device: a paint against the plain drawing of the curves it shows, and
// its autoscale against one pass over the values. Each figure measures both sides in turn
// (A, B, A, B, ...) in one program and reports the median of the pair ratios.
#include "BenchMain.h"
#include "BigDevice.h"

#include "Devdat.h"
#include "Graph.h"
#include "Settings.h"
#include "Tools.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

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

// The curves as a per-column min/max reduction leaves them: two points per pixel column. The
// plain way, one pass over each curve's values on one thread, is also the scan baseline.
std::vector<std::vector<QPoint>> reducedCurves(TDevice &d)
{
    std::vector<std::vector<QPoint>> curves;
    const TDLSpHead &c0 = *d.GetChannel(0);
    const double toColumn = (Width - 1) / (c0.AxisMax - c0.AxisMin);
    std::vector<double> lo(Width), hi(Width);
    for (int c = 1; c <= Curves; ++c) {
        const TDLSpHead &channel = *d.GetChannel(c);
        std::fill(lo.begin(), lo.end(), 1e300);
        std::fill(hi.begin(), hi.end(), -1e300);
        for (int s = 0; s < d.GetSessionCount(); ++s) {
            const TValueList &values = channel.FindSession(d.Session(s)->GetNumber())->Values;
            const int count = values.Count();
            for (int i = 0; i < count; ++i) {
                const TDLValue &v = values[i];
                const int col
                    = std::clamp(int((v.GetTime() - c0.AxisMin) * toColumn), 0, Width - 1);
                const double f = v.GetFloat();
                lo[size_t(col)] = std::min(lo[size_t(col)], f);
                hi[size_t(col)] = std::max(hi[size_t(col)], f);
            }
        }
        std::vector<QPoint> points;
        points.reserve(size_t(2 * Width));
        const double toRow = (Height - 1) / (channel.AxisMax - channel.AxisMin);
        for (int col = 0; col < Width; ++col) {
            for (const double v : { lo[size_t(col)], hi[size_t(col)] })
                points.emplace_back(col, int((channel.AxisMax - v) * toRow));
        }
        curves.push_back(std::move(points));
    }
    return curves;
}

void drawPolylines(QImage &image, const std::vector<std::vector<QPoint>> &curves)
{
    QPainter painter(&image);
    for (size_t c = 0; c < curves.size(); ++c) {
        painter.setPen(QPen(Palette16[c + 1], 0));
        painter.drawPolyline(curves[c].data(), int(curves[c].size()));
    }
}

void paintFresh(TGraph &graph, QImage &image)
{
    QPainter painter(&image);
    graph.Paint(painter, Width, Height);
}

// Paint of the whole graph, first (no reduction kept) and again, against the polylines.
void BM_GraphPaint(benchmark::State &state)
{
    resetSettingsToDefaults();
    TDevice &d = device();
    QImage image(Width, Height, QImage::Format_RGB32);
    TGraph setup;
    setup.AssignDevice(&d);
    const auto curves = reducedCurves(d);
    std::vector<double> first, again;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs; ++pair) {
            TGraph graph;
            graph.AssignDevice(&d);
            const double a = kbench::seconds([&] { paintFresh(graph, image); });
            const double b = kbench::seconds([&] { drawPolylines(image, curves); });
            const double a2 = kbench::seconds([&] { paintFresh(graph, image); });
            const double b2 = kbench::seconds([&] { drawPolylines(image, curves); });
            if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "paint %.2f ms, again %.2f ms, polylines %.2f / %.2f ms\n",
                    a * 1e3, a2 * 1e3, b * 1e3, b2 * 1e3);
            first.push_back(a / b);
            again.push_back(a2 / b2);
        }
    }
    state.counters["first"] = kbench::median(first);
    state.counters["again"] = kbench::median(again);
}
BENCHMARK(BM_GraphPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

// Paint of the whole graph on one thread against the least any graph of these rows must do on
// one thread: one pass over the same values of the same rows reducing them to pixel columns
// (min and max per column), then drawing those polylines.
void BM_GraphPaintScan(benchmark::State &state)
{
    resetSettingsToDefaults();
    TDevice &d = device();
    QImage image(Width, Height, QImage::Format_RGB32);
    const int threads = TGraph::CurveThreads;
    TGraph::CurveThreads = 1;
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs; ++pair) {
            TGraph graph;
            graph.AssignDevice(&d);
            const double a = kbench::seconds([&] { paintFresh(graph, image); });
            const double b = kbench::seconds([&] { drawPolylines(image, reducedCurves(d)); });
            if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "paint %.2f ms, scan and polylines %.2f ms\n", a * 1e3,
                    b * 1e3);
            ratios.push_back(a / b);
        }
    }
    TGraph::CurveThreads = threads;
    state.counters["ratio"] = kbench::median(ratios);
}
BENCHMARK(BM_GraphPaintScan)->Iterations(1)->Unit(benchmark::kMillisecond);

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
        { { "graph_paint_vs_polyline", "BM_GraphPaint/iterations:1", "", "first", 3 },
            { "graph_repaint_vs_polyline", "BM_GraphPaint/iterations:1", "", "again", 1.5 },
            { "graph_paint_vs_scan_polyline", "BM_GraphPaintScan/iterations:1", "", "ratio", 2 },
            { "graph_paint_busy_vs_polyline", "BM_GraphPaint/iterations:1", "", "first", 3 },
            { "autoscale_vs_scan", "BM_AutoScale/iterations:1", "", "ratio", 2 } });
}
