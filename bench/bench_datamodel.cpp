// Data files of ten million values: loading against reading the file's bytes into fresh
// memory, the memory the loaded values take, and saving against writing the same bytes to a
// new file that is flushed and renamed into place as a save does.
#include "BenchMain.h"
#include "BenchProcess.h"
#include "DataFileGen.h"
#include "Devdat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int ValueChannels = 6;
constexpr int Sessions = 3;
// The time column and six value channels in three sessions: ten million values in all.
constexpr int RowsPerSession = 10000000 / ((ValueChannels + 1) * Sessions) + 1;
constexpr double Values = double(RowsPerSession) * (ValueChannels + 1) * Sessions;

struct Fixture
{
    Fixture()
    {
        DataFileShape shape;
        shape.sessions = Sessions;
        shape.rows = RowsPerSession;
        shape.valueChannels = ValueChannels;
        shape.statuses = false; // logged data rarely carries an alarm status
        file = dir.path() + QStringLiteral("/bench.gdf");
        makeDevice(shape)->SaveToFile(file);
        size = QFileInfo(file).size();
    }
    QTemporaryDir dir;
    QString file;
    qint64 size = 0;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Runs first, on a fresh heap: what one loaded device adds to the resident set.
void BM_LoadMemory(benchmark::State &state)
{
    const QString file = fixture().file;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = kbench::residentBytes();
        auto device = std::make_unique<TDevice>();
        device->OpenFile(file, true);
        const long after = kbench::residentBytes();
        state.counters["bytes_per_value"] = double(after - before) / Values;
        device.reset();
    }
}
BENCHMARK(BM_LoadMemory)->Iterations(1);

void BM_Load(benchmark::State &state)
{
    const QString file = fixture().file;
    for (auto _ : state) {
        TDevice device;
        if (device.OpenFile(file, true) != TDevice::OpenOk)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(device.Channels().Count());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// The fastest plain way to have the file's bytes in memory: one read() into a new buffer.
void BM_ReadBytes(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(fixture().file);
    const qint64 size = fixture().size;
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
        kbench::readFile(name.constData(), buffer.get(), size);
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

// A save: the whole file written anew, flushed to the disk and renamed over the old one.
void BM_Save(benchmark::State &state)
{
    const QString target = fixture().dir.path() + QStringLiteral("/saved.gdf");
    QFile::remove(target);
    QFile::copy(fixture().file, target);
    TDevice device;
    if (device.OpenFile(target, false) != TDevice::OpenOk) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
        device.Save();
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The same: one write() of the same bytes to a new file, flushed and renamed over the target.
void BM_WriteBytes(benchmark::State &state)
{
    QFile source(fixture().file);
    if (!source.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no file");
        return;
    }
    const QByteArray bytes = source.readAll();
    const QByteArray target
        = QFile::encodeName(fixture().dir.path() + QStringLiteral("/plain.gdf"));
    const QByteArray temp = target + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t put
                = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (put <= 0)
                break;
            done += put;
        }
        ::fsync(fd);
        ::rename(temp.constData(), target.constData());
        ::close(fd);
    }
}
BENCHMARK(BM_WriteBytes)->Unit(benchmark::kMillisecond);

} // namespace

KESTROVA_BENCH_MAIN(kbench::Figure { "load_vs_read", "BM_Load", "BM_ReadBytes", "", 1.0 },
    kbench::Figure { "bytes_per_value", "BM_LoadMemory/iterations:1", "", "bytes_per_value", 16.2 },
    kbench::Figure { "save_vs_write", "BM_Save", "BM_WriteBytes", "", 1.3 })
