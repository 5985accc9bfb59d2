// The table of a large device: its text export against writing the same bytes, and the cells
// of one screen at the end of the table against the same at its start.
#include "BenchMain.h"

#include "Devdat.h"
#include "Tools.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 1000000;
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
    return QDir::tempPath() + QStringLiteral("/kestrova-bench-table.csv");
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

void BM_ExportText(benchmark::State &state)
{
    setGermanLocale();
    TDevice &device = exportDevice();
    for (auto _ : state)
        device.ExportText(exportName(), ';');
    QFile file(exportName());
    state.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);

// The same bytes, line by line through one buffered stream.
void BM_WriteSameBytes(benchmark::State &state)
{
    setGermanLocale();
    exportDevice().ExportText(exportName(), ';');
    QFile file(exportName());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no export");
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    std::vector<QByteArrayView> lines;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', from);
        end = end < 0 ? bytes.size() : end + 1;
        lines.emplace_back(bytes.constData() + from, end - from);
        from = end;
    }
    const QByteArray name = QFile::encodeName(exportName());
    for (auto _ : state) {
        std::FILE *out = std::fopen(name.constData(), "wb");
        for (const QByteArrayView line : lines)
            std::fwrite(line.data(), 1, size_t(line.size()), out);
        std::fclose(out);
    }
    QFile::remove(exportName());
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
    kbench::Figure { "export_vs_fwrite", "BM_ExportText", "BM_WriteSameBytes", "", 4 },
    kbench::Figure { "cells_end_vs_start", "BM_CellsAtEnd", "BM_CellsAtStart", "", 1.5 })
