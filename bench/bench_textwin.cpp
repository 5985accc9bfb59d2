// The text window over the text export of a large data file (about 50 MB in 738,434 lines):
// opening it into a shown window against reading and decoding its bytes into one string, the
// find of its last line against one case-ignoring search of the whole text, and the memory the
// open takes at its peak per byte of the file.
#include "BenchMain.h"
#include "BenchProcess.h"

#include "DataFileGen.h"
#include "Devdat.h"
#include "Memo.h"
#include "Settings.h"
#include "Tools.h"
#include "Txtwin.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>

namespace {

struct ExportFile
{
    ExportFile()
    {
        // A time column and six value channels in two sessions of 369,215 rows at a second: an
        // export of 738,434 lines and 50 MB, German, its header in 8-bit text (°C, µg/m³).
        DataFileShape shape;
        shape.sessions = 2;
        shape.rows = 369215;
        shape.decimals = 3;
        shape.language = 0;
        shape.interval = 1;
        shape.valueChannels = 6;
        shape.gases = { 1, 9, 10, 11, 45, 46 };
        shape.units = { 1, 8, 6 }; // ppm, °C and µg/m³: 8-bit text in the header
        name = dir.path() + QStringLiteral("/export.txt");
        makeDevice(shape)->ExportText(name, ';');
        QFile file(name);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            size = bytes.size();
            TMemoText text;
            utf8 = text.load(bytes);
            lastLine = text.line(text.lineCount() - 1).toString();
            if (std::getenv("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "export: %lld bytes in %lld lines, %s\n",
                    static_cast<long long>(size), static_cast<long long>(text.lineCount()),
                    utf8 ? "UTF-8" : "8-bit");
        }
    }
    QTemporaryDir dir;
    QString name;
    qint64 size = 0;
    bool utf8 = false;
    QString lastLine;
};

ExportFile &exportFile()
{
    static ExportFile file;
    return file;
}

std::unique_ptr<TTxtWin> openWindow()
{
    auto window = std::make_unique<TTxtWin>(nullptr);
    window->resize(900, 700);
    QString error;
    if (!window->LoadFile(exportFile().name, &error))
        return nullptr;
    window->show();
    const QImage shown = window->grab().toImage();
    benchmark::DoNotOptimize(shown.constBits());
    return window;
}

void BM_OpenTextWindow(benchmark::State &state)
{
    exportFile();
    for (auto _ : state) {
        if (!openWindow())
            state.SkipWithError("cannot open");
    }
}
BENCHMARK(BM_OpenTextWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// The fastest plain way to the text: one read() into fresh memory, decoded in one go by the
// decoding the bytes need.
void BM_ReadAndDecode(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(exportFile().name);
    const qint64 size = exportFile().size;
    for (auto _ : state) {
        QByteArray bytes(size, Qt::Uninitialized);
        kbench::readFile(name.constData(), bytes.data(), size);
        const QString text = exportFile().utf8 ? QString::fromUtf8(bytes) : fromCp1252(bytes);
        benchmark::DoNotOptimize(text.constData());
    }
}
BENCHMARK(BM_ReadAndDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window keeps its parts to itself: the benchmarks find them by object name.
TMemo *memoOf(const TTxtWin &window)
{
    return window.findChild<TMemo *>(QStringLiteral("Memo1"));
}

struct FindSetup
{
    std::unique_ptr<TTxtWin> window = openWindow();
    QString text = window ? memoOf(*window)->text().text().toString() : QString();
};

std::unique_ptr<FindSetup> g_find;

FindSetup &findSetup()
{
    if (!g_find)
        g_find = std::make_unique<FindSetup>();
    return *g_find;
}

// Find Next as the user runs it, match case off, from the top.
void BM_FindLastLine(benchmark::State &state)
{
    FindSetup &setup = findSetup();
    TTxtWin *window = setup.window.get();
    if (!window) {
        state.SkipWithError("cannot open");
        return;
    }
    auto *finder = window->findChild<TFindDialog *>(QStringLiteral("FindDialog1"));
    auto *findNext = finder->findChild<QPushButton *>(QStringLiteral("FindNextButton"));
    const TMemo *memo = memoOf(*window);
    finder->SetFindText(exportFile().lastLine);
    for (auto _ : state) {
        window->FindLine = 0;
        findNext->click();
    }
    if (memo->cursorLine() != memo->text().lineCount() - 1)
        state.SkipWithError("the last line was not found");
}
BENCHMARK(BM_FindLastLine)->Iterations(1)->Unit(benchmark::kMillisecond);

// The find without its window: the whole text searched once for the last line, case ignored,
// by QString::indexOf. QStringMatcher with Qt::CaseInsensitive is the other plain way; it takes
// the same time here (for a needle this long both run Qt's one case-ignoring Boyer-Moore
// search), so the simpler call stands for both.
void BM_IndexOfNoCase(benchmark::State &state)
{
    const FindSetup &setup = findSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.text.indexOf(exportFile().lastLine, 0, Qt::CaseInsensitive));
}
BENCHMARK(BM_IndexOfNoCase)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the open adds to the resident set at its peak, per byte of the file.
void BM_OpenMemory(benchmark::State &state)
{
    exportFile();
    for (auto _ : state) {
        malloc_trim(0);
        const long before = kbench::residentBytes();
        if (!kbench::resetPeak()) {
            state.SkipWithError("no peak to measure");
            return;
        }
        auto window = openWindow();
        const long peak = kbench::peakResidentBytes();
        state.counters["per_byte"] = double(peak - before) / double(exportFile().size);
    }
}
BENCHMARK(BM_OpenMemory)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    resetSettingsToDefaults();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int result = kbench::run(argc, argv,
        { { "textwin_bytes_per_file_byte", "BM_OpenMemory/iterations:1", "", "per_byte", 4 },
            { "textwin_open_vs_decode", "BM_OpenTextWindow/iterations:1",
                "BM_ReadAndDecode/iterations:1", "", 3 },
            // Find Next of the last line, case ignored, against QString::indexOf of it in the
            // whole text with Qt::CaseInsensitive.
            { "textwin_find_vs_nocase_indexof", "BM_FindLastLine/iterations:1",
                "BM_IndexOfNoCase/iterations:1", "", 1.5 } });
    g_find.reset();
    return result;
}
