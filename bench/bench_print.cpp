// Printing the graph of a large device to a PDF file through the data window's Print, against
// printing the reduced polylines of its curves directly onto the same page: time and file size.
// Both sides are measured in turn (A, B, A, B, ...) in one program; the medians of the pair
// ratios are reported.
#include "BenchMain.h"
#include "BigDevice.h"

#include "FilePrint.h"
#include "Filewin.h"
#include "Graph.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Rows = 1000000;
constexpr int Curves = 6;
constexpr int Sessions = 10;
constexpr int Pairs = 7;

// One curve as the graph prints it: its colour, pen and its pieces (one a session) in printer
// pixels, reduced per pixel column.
struct PlainCurve
{
    QPen Pen;
    std::vector<std::vector<QPoint>> Pieces;
};

// The curves of the device as the graph maps them: each row to whole units of its page (plot
// area Plot), the page onto the printer's pixels by Page (the graph's viewport), and each
// piece reduced as a graph must reduce it.
std::vector<PlainCurve> reducedCurves(TDevice &d, const TGraphRect &Plot, const QRect &Page)
{
    std::vector<PlainCurve> curves;
    const TDLSpHead &c0 = *d.GetChannel(0);
    const graphgeo::LinearMap xmap
        = graphgeo::MapRange(c0.AxisMin, c0.AxisMax, Plot.Left, Plot.Right);
    const double sx = double(Page.width()) / graphgeo::PageWidth;
    const double sy = double(Page.height()) / graphgeo::PageHeight;
    for (int c = 1; c <= Curves; ++c) {
        const TDLSpHead &channel = *d.GetChannel(c);
        const graphgeo::LinearMap ymap
            = graphgeo::MapRange(channel.AxisMin, channel.AxisMax, Plot.Bottom, Plot.Top);
        PlainCurve curve;
        const double width = channel.GetLineWidth() * std::min(sx, sy);
        curve.Pen = QPen(Palette16[size_t(std::clamp(channel.GetColorIndex() - 1, 0, 15))],
            width < 1 ? 0 : width);
        for (int s = 0; s < d.GetSessionCount(); ++s) {
            const TValueList &values = channel.FindSession(d.Session(s)->GetNumber())->Values;
            std::vector<QPoint> piece;
            piece.reserve(size_t(values.Count()));
            for (int i = 0; i < values.Count(); ++i) {
                int32_t x = 0;
                if (!graphgeo::CurveX(values[i].GetTime() * xmap.Scale + xmap.Offset, x))
                    continue;
                const int32_t y
                    = graphgeo::CurveY(values[i].GetFloat() * ymap.Scale + ymap.Offset, SymSize);
                piece.emplace_back(int(std::nearbyint(x * sx + Page.left())),
                    int(std::nearbyint(y * sy + Page.top())));
            }
            curve.Pieces.push_back(graphgeo::ReduceToColumns(piece));
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

void BM_PrintGraph(benchmark::State &state)
{
    resetSettingsToDefaults();
    QTemporaryDir dir;
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    DataDir = dir.path();

    TFileChild window;
    window.setWindowTitle(QStringLiteral("big.GDF"));
    window.resize(1000, 750);
    window.SetDevice(kbench::bigGasDevice(Rows, Curves, Sessions).release());
    window.SetViewGraph();
    window.show();
    // The window's parts, found by name as the tests find them.
    auto *print = window.findChild<QAction *>(QStringLiteral("ActionPrint"));
    const QWidget *surface = window.findChild<QWidget *>(QStringLiteral("PaintBox1"));
    // Enabled by the main window when the window becomes the active one.
    print->setEnabled(true);
    QApplication::processEvents();
    window.setFileNameDialog([&](QWidget *, const QString &, const QString &, const QString &,
                                 bool) { return printed; });
    QPrinter *printer = Printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    TGraph &graph = *window.Graph();
    QImage screen(surface->size(), QImage::Format_RGB32);
    // The screen has drawn the graph before anyone prints it: its reduction is the screen's, so
    // each print reduces the curves for the paper anew.
    const auto paintScreen = [&] {
        QPainter painter(&screen);
        graph.Paint(painter, screen.width(), screen.height());
    };

    // One print to learn where the plot area lies on the page.
    paintScreen();
    print->trigger();
    const int offset = window.PrnScaleY(53 + 10);
    printer->setPageOrientation(GraphOrientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QSize target = graphgeo::RenderSize(printer->width(), printer->height() - offset);
    const auto curves
        = reducedCurves(*graph.GetDevice(), graph.GetPlotRect(), QRect(QPoint(0, offset), target));
    const auto printPlain = [&] {
        printer->setOutputFileName(plain);
        QPainter painter(printer);
        for (const PlainCurve &curve : curves) {
            painter.setPen(curve.Pen);
            for (const auto &piece : curve.Pieces)
                painter.drawPolyline(piece.data(), int(piece.size()));
        }
    };

    std::vector<double> times, sizes;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs; ++pair) {
            paintScreen();
            const double a = kbench::seconds([&] { print->trigger(); });
            const double b = kbench::seconds(printPlain);
            const double sizeA = double(QFileInfo(printed).size());
            const double sizeB = double(QFileInfo(plain).size());
            if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "print %.1f ms %.0f KB, polylines %.1f ms %.0f KB\n", a * 1e3,
                    sizeA / 1024, b * 1e3, sizeB / 1024);
            times.push_back(a / b);
            sizes.push_back(sizeB > 0 ? sizeA / sizeB : 1e9);
        }
    }
    state.counters["time"] = kbench::median(times);
    state.counters["size"] = kbench::median(sizes);
}
BENCHMARK(BM_PrintGraph)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return kbench::run(argc, argv,
        { { "print_pdf_vs_decimated", "BM_PrintGraph/iterations:1", "", "time", 1.5 },
            { "print_pdf_size_ratio", "BM_PrintGraph/iterations:1", "", "size", 1.2 } });
}
