// The data window over large files: the table paints what is visible at the same cost wherever
// it stands, and opening a file into a window costs little more than loading it and drawing
// its curves the plain way.
#include "BenchMain.h"
#include "ScanDraw.h"

#include "DataFileGen.h"
#include "Devdat.h"
#include "FileTable.h"
#include "Filewin.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>

#include <memory>

namespace {

// 10 sessions of 100000 rows: a time column and `channels` value channels.
DataFileShape bigShape(int channels)
{
    DataFileShape shape;
    shape.sessions = 10;
    shape.rows = 100000;
    shape.interval = 1;
    shape.valueChannels = channels;
    shape.gases = { 1, 9, 10, 11, 45, 46, 3, 4, 5 };
    shape.units = { 1, 2, 1 };
    return shape;
}

struct TableSetup
{
    std::unique_ptr<TDevice> device = makeDevice(bigShape(6));
    TTableView view;
    QImage image;
    TableSetup()
    {
        view.resize(900, 700);
        view.setDevice(device.get());
        view.setDefaultRowHeight(16);
        view.show();
        image = QImage(view.viewport()->size(), QImage::Format_RGB32);
    }
    void paintAt(int row)
    {
        view.scrollTo(view.tableModel()->index(row, 1), QAbstractItemView::PositionAtTop);
        view.viewport()->render(&image);
    }
    int lastTopRow() const { return view.tableModel()->rowCount() - 1; }
};

// Made at first use and gone before the application object.
std::unique_ptr<TableSetup> g_table;

TableSetup &table()
{
    if (!g_table)
        g_table = std::make_unique<TableSetup>();
    return *g_table;
}

void BM_TableEnd(benchmark::State &state)
{
    TableSetup &t = table();
    for (auto _ : state)
        t.paintAt(t.lastTopRow());
}
BENCHMARK(BM_TableEnd)->Unit(benchmark::kMicrosecond);

void BM_TableStart(benchmark::State &state)
{
    TableSetup &t = table();
    for (auto _ : state)
        t.paintAt(0);
}
BENCHMARK(BM_TableStart)->Unit(benchmark::kMicrosecond);

// data() calls of one paint per visible data cell.
void BM_TableDataCalls(benchmark::State &state)
{
    TableSetup &t = table();
    t.paintAt(t.lastTopRow() - 100);
    double perCell = 0;
    for (auto _ : state) {
        t.view.tableModel()->resetDataCalls();
        t.view.viewport()->render(&t.image);
        const QRect area = t.view.viewport()->rect();
        const int firstRow = t.view.rowAt(0);
        int lastRow = t.view.rowAt(area.height() - 1);
        if (lastRow < 0)
            lastRow = t.view.tableModel()->rowCount() - 1;
        int columns = 0;
        for (int c = 1; c < t.view.tableModel()->columnCount(); ++c) {
            const int x = t.view.columnViewportPosition(c);
            if (x < area.width() && x + t.view.columnWidth(c) > 0)
                ++columns;
        }
        const double cells = double(lastRow - firstRow + 1) * columns;
        perCell = cells > 0 ? double(t.view.tableModel()->dataCalls()) / cells : -1;
    }
    state.counters["per_cell"] = perCell;
}
BENCHMARK(BM_TableDataCalls)->Iterations(1);

bool g_bigFileMade = false;

QString bigFile()
{
    static const QString name = [] {
        g_bigFileMade = true;
        const QString path = QDir::tempPath() + QStringLiteral("/kestrova-bench-filewin.GDF");
        makeDevice(bigShape(9))->SaveToFile(path); // 10^6 rows of 10 columns: 10^7 values
        return path;
    }();
    return name;
}

// The window of the file as it opens: loaded, its graph scaled and painted above the table;
// false when the file does not open.
bool openWindow(const QString &name, QSize *graphSize = nullptr)
{
    auto device = std::make_unique<TDevice>();
    if (device->OpenFile(name, false) != TDevice::OpenOk)
        return false;
    TFileChild child;
    child.resize(900, 700);
    child.Filename = name;
    child.SetDevice(device.release());
    child.show();
    child.SetViewGraTab();
    const QImage shown = child.grab().toImage();
    benchmark::DoNotOptimize(shown.constBits());
    if (graphSize)
        *graphSize = child.findChild<QWidget *>(QStringLiteral("PaintBox1"))->size();
    return true;
}

// The size of the graph in the window.
QSize graphSize()
{
    static const QSize size = [] {
        QSize s;
        openWindow(bigFile(), &s);
        return s;
    }();
    return size;
}

void BM_OpenWindow(benchmark::State &state)
{
    const QString name = bigFile();
    for (auto _ : state) {
        if (!openWindow(name)) {
            state.SkipWithError("cannot open");
            return;
        }
    }
}
BENCHMARK(BM_OpenWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// The least a window of the file must do, plainly, on one thread: load the file, read every
// value of the curves the graph shows (those the file marks active, else the first six value
// channels, as the graph takes them) once, reducing them to the pixel columns of the window's
// graph (the extremes of each column, from which the value axes follow), and draw those
// polylines at the graph's size. The time axis runs from the first row to the last.
void BM_LoadScanDraw(benchmark::State &state)
{
    const QString name = bigFile();
    const QSize size = graphSize();
    for (auto _ : state) {
        TDevice device;
        if (device.OpenFile(name, false) != TDevice::OpenOk) {
            state.SkipWithError("cannot open");
            return;
        }
        std::vector<const TDLSpHead *> shown;
        for (int c = 1; c < device.GetChannelCount(); ++c) {
            const TDLSpHead *channel = device.GetChannel(c);
            if (channel->GetChannelType() == 1 && channel->Active)
                shown.push_back(channel);
        }
        if (shown.empty()) {
            for (int c = 1; c < device.GetChannelCount() && shown.size() < 6; ++c) {
                if (device.GetChannel(c)->GetChannelType() == 1)
                    shown.push_back(device.GetChannel(c));
            }
        }
        const TDLSpHead &keys = *device.GetChannel(0);
        const TValueList &first = keys.FindSession(device.Session(0)->GetNumber())->Values;
        const TValueList &last
            = keys.FindSession(device.Session(device.GetSessionCount() - 1)->GetNumber())->Values;
        const double from = first[0].GetTime();
        const double to = last[last.Count() - 1].GetTime();
        std::vector<std::vector<QPoint>> curves;
        for (const TDLSpHead *channel : shown) {
            const kbench::ColumnExtremes e
                = kbench::columnExtremes(device, *channel, from, to, size.width());
            const double lo = *std::min_element(e.Lo.begin(), e.Lo.end());
            const double hi = *std::max_element(e.Hi.begin(), e.Hi.end());
            curves.push_back(kbench::columnPolyline(e, lo, hi, size.height()));
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        kbench::drawPolylines(image, curves);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LoadScanDraw)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    resetSettingsToDefaults();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int result = kbench::run(argc, argv,
        { { "table_scroll_end_vs_start", "BM_TableEnd", "BM_TableStart", "", 1.5 },
            { "table_data_calls_per_cell", "BM_TableDataCalls/iterations:1", "", "per_cell", 6 },
            // The window, on the program's threads, against the load and the plain scan and
            // drawing of its curves on one thread.
            { "open_window_vs_load_column_scan", "BM_OpenWindow/iterations:1",
                "BM_LoadScanDraw/iterations:1", "", 2 },
            { "open_window_busy_vs_load_column_scan", "BM_OpenWindow/iterations:1",
                "BM_LoadScanDraw/iterations:1", "", 2.5 } });
    g_table.reset();
    if (g_bigFileMade)
        QFile::remove(bigFile());
    return result;
}
