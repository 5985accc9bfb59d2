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

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int Rows = 1000000;
constexpr int Curves = 6;
constexpr int Sessions = 10;
constexpr int Pairs = 7;

double seconds(const std::function<void()> &work)
{
    const auto from = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The curves of the device in printer pixels of the plot area that the last print used, each
// session a piece, every piece reduced per pixel column as a graph must reduce it.
std::vector<std::vector<std::vector<QPoint>>> reducedCurves(
    TDevice &d, const QRectF &plot, std::vector<QColor> &colours)
{
    std::vector<std::vector<std::vector<QPoint>>> curves;
    const TDLSpHead &c0 = *d.GetChannel(0);
    const double tSpan = c0.AxisMax - c0.AxisMin;
    for (int c = 1; c <= Curves; ++c) {
        const TDLSpHead &channel = *d.GetChannel(c);
        const double vSpan = channel.AxisMax - channel.AxisMin;
        std::vector<std::vector<QPoint>> pieces;
        for (int s = 0; s < d.GetSessionCount(); ++s) {
            const TValueList &values = channel.FindSession(d.Session(s)->GetNumber())->Values;
            std::vector<QPoint> piece;
            piece.reserve(size_t(values.Count()));
            for (int i = 0; i < values.Count(); ++i) {
                const double x
                    = plot.left() + (values[i].GetTime() - c0.AxisMin) / tSpan * plot.width();
                const double y = plot.bottom()
                    - (values[i].GetFloat() - channel.AxisMin) / vSpan * plot.height();
                piece.emplace_back(qRound(x), qRound(y));
            }
            pieces.push_back(graphgeo::ReduceToColumns(piece));
        }
        curves.push_back(std::move(pieces));
        colours.push_back(Palette16[size_t(channel.GetColorIndex() & 15)]);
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
    // Enabled by the main window when the window becomes the active one.
    window.ActionPrint->setEnabled(true);
    QApplication::processEvents();
    window.setFileNameDialog([&](QWidget *, const QString &, const QString &, const QString &,
                                 bool) { return printed; });
    QPrinter *printer = Printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    TGraph &graph = *window.Graph();
    QImage screen(window.PaintBox1->size(), QImage::Format_RGB32);
    // The screen has drawn the graph before anyone prints it: its reduction is the screen's, so
    // each print reduces the curves for the paper anew.
    const auto paintScreen = [&] {
        QPainter painter(&screen);
        graph.Paint(painter, screen.width(), screen.height());
    };

    // One print to learn where the plot area lies on the page.
    paintScreen();
    window.ActionPrint->trigger();
    const int offset = window.PrnScaleY(53 + 10);
    printer->setPageOrientation(GraphOrientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QSize target = graphgeo::RenderSize(printer->width(), printer->height() - offset);
    const double sx = double(target.width()) / graphgeo::PageWidth;
    const double sy = double(target.height()) / graphgeo::PageHeight;
    const TGraphRect r = graph.GetPlotRect();
    const QRectF plot(r.Left * sx, offset + r.Top * sy, r.Width() * sx, r.Height() * sy);
    std::vector<QColor> colours;
    const auto curves = reducedCurves(*graph.GetDevice(), plot, colours);
    const double penWidth = std::min(sx, sy);
    const auto printPlain = [&] {
        printer->setOutputFileName(plain);
        QPainter painter(printer);
        for (size_t c = 0; c < curves.size(); ++c) {
            painter.setPen(QPen(colours[c], penWidth));
            for (const auto &piece : curves[c])
                painter.drawPolyline(piece.data(), int(piece.size()));
        }
    };

    std::vector<double> times, sizes;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs; ++pair) {
            paintScreen();
            const double a = seconds([&] { window.ActionPrint->trigger(); });
            const double b = seconds(printPlain);
            const double sizeA = double(QFileInfo(printed).size());
            const double sizeB = double(QFileInfo(plain).size());
            if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "print %.1f ms %.0f KB, polylines %.1f ms %.0f KB\n", a * 1e3,
                    sizeA / 1024, b * 1e3, sizeB / 1024);
            times.push_back(a / b);
            sizes.push_back(sizeB > 0 ? sizeA / sizeB : 1e9);
        }
    }
    state.counters["time"] = median(times);
    state.counters["size"] = median(sizes);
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
