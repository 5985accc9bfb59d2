// The table of a large device: its text export (ten million values, German locale) against one
// fwrite of the same text to a new file, and the cells of one screen at the end of the table
// against the same at its start.
#include "BenchMain.h"

#include "Devdat.h"
#include "Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 10000000 / 7 + 1; // seven columns: ten million values
constexpr qint32 Start = 1400418309; // 2024-05-17 13:05:09

// Time column and six value channels (one of them scaled), Rows time stamps at one second in
// `sessions` sessions. Every value has the decimals its channel shows.
std::unique_ptr<TDevice> bigDevice(int sessions)
{
    auto device = std::make_unique<TDevice>();
    device->LanguageWord = 1;
    const int gases[] = { 1, 9, 10, 11, 45, 46 };
    std::vector<TDLSpHead *> channels;
    for (int c = 0; c < 7; ++c) {
        const qint32 key = c == 0 ? TDLSpHead::MakeKey(0, KindTime, 0, 0, 0)
                                  : TDLSpHead::MakeKey(1, gases[c - 1], 1, c, 0);
        auto channel = std::make_unique<TDLSpHead>(key);
        channel->Position = c;
        channel->Language = 1;
        channel->Decimals = c % 3;
        if (c == 2)
            channel->SetScaling(5, 2, 1.25, -0.5);
        channels.push_back(channel.get());
        device->AddChannel(std::move(channel));
    }
    QRandomGenerator random(1);
    const int perSession = Rows / sessions;
    qint32 t = Start;
    for (int s = 0; s < sessions; ++s) {
        auto session = std::make_unique<TDlSession>();
        session->SessionNo = s + 1;
        session->Start = t;
        session->Stop = t + perSession - 1;
        session->Place = QByteArrayView("Site");
        session->SetSelected(true);
        device->AddSession(std::move(session));
        for (int c = 0; c < 7; ++c) {
            auto data = std::make_unique<TSessionDat>();
            data->Name = HexKey4(s + 1);
            data->Values.SetCapacity(perSession);
            const double step = c % 3 == 0 ? 1.0 : (c % 3 == 1 ? 0.1 : 0.01);
            for (int r = 0; r < perSession; ++r) {
                TDLValue value;
                value.SetTime(t + r);
                if (c == 0)
                    value.SetInteger(t + r);
                else
                    value.SetFloat(double(random.bounded(50000)) * step);
                data->Values.Add(value);
            }
            channels[size_t(c)]->AddSession(std::move(data));
        }
        t += perSession + 600;
    }
    device->CountRows();
    return device;
}

QString exportName()
{
    static QTemporaryDir dir; // removed with what is in it when the program ends
    return dir.path() + QStringLiteral("/table.csv");
}

TDevice &exportDevice()
{
    static std::unique_ptr<TDevice> device = bigDevice(10);
    return *device;
}

void setGermanLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

QByteArray exportFile()
{
    return QFile::encodeName(exportName());
}

// Both write a new file each time: removing the last one is not part of the measure.
void BM_ExportText(benchmark::State &state)
{
    setGermanLocale();
    TDevice &device = exportDevice();
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(exportFile().constData());
        state.ResumeTiming();
        device.ExportText(exportName(), ';');
    }
    state.counters["bytes"] = double(QFileInfo(exportName()).size());
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);

// The same text, already in memory, in one fwrite to a new file.
void BM_WriteSameBytes(benchmark::State &state)
{
    static const QByteArray bytes = [] {
        setGermanLocale();
        exportDevice().ExportText(exportName(), ';');
        QFile file(exportName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    if (bytes.isEmpty()) {
        state.SkipWithError("no export");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(exportFile().constData());
        state.ResumeTiming();
        std::FILE *out = std::fopen(exportFile().constData(), "wb");
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
        std::fclose(out);
    }
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond);

TDevice &cellsDevice()
{
    static std::unique_ptr<TDevice> device = bigDevice(1000);
    return *device;
}

// One screen: 40 rows of 7 columns from the first row on.
void readScreen(const TDevice &device, int firstRow)
{
    QByteArray text;
    int level = 0;
    char align = 0;
    for (int row = firstRow; row < firstRow + 40; ++row) {
        for (int col = 0; col < 7; ++col) {
            device.GetCell(col, row, level, align, text);
            benchmark::DoNotOptimize(text.constData());
        }
    }
}

void BM_CellsAtEnd(benchmark::State &state)
{
    setGermanLocale();
    TDevice &device = cellsDevice();
    const int rows = int(device.CountRows());
    for (auto _ : state)
        readScreen(device, rows - 40);
}
BENCHMARK(BM_CellsAtEnd)->Unit(benchmark::kMicrosecond);

void BM_CellsAtStart(benchmark::State &state)
{
    setGermanLocale();
    TDevice &device = cellsDevice();
    for (auto _ : state)
        readScreen(device, 0);
}
BENCHMARK(BM_CellsAtStart)->Unit(benchmark::kMicrosecond);

} // namespace

KESTROVA_BENCH_MAIN(
    kbench::Figure { "export_vs_fwrite", "BM_ExportText", "BM_WriteSameBytes", "", 8 },
    kbench::Figure { "cells_end_vs_start", "BM_CellsAtEnd", "BM_CellsAtStart", "", 1.5 })
