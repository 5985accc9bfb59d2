// Data files: loading a file of a million values against reading its bytes, the memory the
// loaded values take, and saving against writing the same number of bytes.
#include "BenchMain.h"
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
// The time column and six value channels in three sessions: a million values in all.
constexpr int RowsPerSession = 1000000 / ((ValueChannels + 1) * Sessions) + 1;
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

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Runs first, on a fresh heap: what one loaded device adds to the resident set.
void BM_LoadMemory(benchmark::State &state)
{
    const QString file = fixture().file;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = residentBytes();
        auto device = std::make_unique<TDevice>();
        device->OpenFile(file, true);
        const long after = residentBytes();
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

// Reading the file in blocks, as the loader does, and copying its bytes into a fresh buffer.
void BM_ReadBytes(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(fixture().file);
    const qint64 size = fixture().size;
    constexpr size_t Block = 256 * 1024;
    std::unique_ptr<char[]> block(new char[Block]);
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        qint64 done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, block.get(), Block);
            if (got <= 0)
                break;
            std::memcpy(buffer.get() + done, block.get(), static_cast<size_t>(got));
            done += got;
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State &state)
{
    TDevice device;
    device.OpenFile(fixture().file, true);
    const QString target = fixture().dir.path() + QStringLiteral("/saved.gdf");
    const QByteArray targetName = QFile::encodeName(target);
    for (auto _ : state) {
        // Each save makes a new file; removing the last one is not part of the measure.
        state.PauseTiming();
        device.CloseFile();
        ::unlink(targetName.constData());
        state.ResumeTiming();
        device.SaveToFile(target);
    }
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

// Writing as many bytes into a new file.
void BM_WriteBytes(benchmark::State &state)
{
    const qint64 size = fixture().size;
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
    std::memset(buffer.get(), 0x5A, static_cast<size_t>(size));
    const QByteArray target
        = QFile::encodeName(fixture().dir.path() + QStringLiteral("/plain.bin"));
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(target.constData());
        state.ResumeTiming();
        const int fd = ::open(target.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        qint64 done = 0;
        while (done < size) {
            const ssize_t put = ::write(fd, buffer.get() + done, static_cast<size_t>(size - done));
            if (put <= 0)
                break;
            done += put;
        }
        ::close(fd);
    }
}
BENCHMARK(BM_WriteBytes)->Unit(benchmark::kMillisecond);

} // namespace

KESTROVA_BENCH_MAIN(kbench::Figure { "load_vs_read", "BM_Load", "BM_ReadBytes", "", 1.5 },
    kbench::Figure { "bytes_per_value", "BM_LoadMemory/iterations:1", "", "bytes_per_value", 24 },
    kbench::Figure { "save_vs_write", "BM_SaveToFile", "BM_WriteBytes", "", 2 })
