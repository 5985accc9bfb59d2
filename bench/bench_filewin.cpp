// The data window over large files: the table paints what is visible at the same cost wherever
// it stands, and opening a file into a window costs little more than loading it.
#include "BenchMain.h"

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

void BM_OpenWindow(benchmark::State &state)
{
    const QString name = bigFile();
    for (auto _ : state) {
        auto device = std::make_unique<TDevice>();
        if (device->OpenFile(name, false) != TDevice::OpenOk) {
            state.SkipWithError("cannot open");
            return;
        }
        TFileChild child;
        child.resize(900, 700);
        child.Filename = name;
        child.SetDevice(device.release());
        child.show();
        child.SetViewGraTab();
        const QImage shown = child.grab().toImage();
        benchmark::DoNotOptimize(shown.constBits());
    }
}
BENCHMARK(BM_OpenWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadFile(benchmark::State &state)
{
    const QString name = bigFile();
    for (auto _ : state) {
        TDevice device;
        if (device.OpenFile(name, false) != TDevice::OpenOk) {
            state.SkipWithError("cannot open");
            return;
        }
        benchmark::DoNotOptimize(device.Channels().Count());
    }
}
BENCHMARK(BM_LoadFile)->Iterations(1)->Unit(benchmark::kMillisecond);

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
            { "open_window_vs_load", "BM_OpenWindow/iterations:1", "BM_LoadFile/iterations:1", "",
                1.5 },
            { "open_window_busy_vs_load", "BM_OpenWindow/iterations:1",
                "BM_LoadFile/iterations:1", "", 4 } });
    g_table.reset();
    if (g_bigFileMade)
        QFile::remove(bigFile());
    return result;
}
