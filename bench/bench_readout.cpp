// readout_vs_line: a read-out of 500 recorder blocks through the command engine, from the
// simulated instrument paced at 38400 baud, against the plainest read-out of the same blocks
// on the same line (raw terminal: write the request, read until the reply is whole), whose
// time is the line time of the bytes exchanged. The two runs alternate; the figure is the
// median of their ratios.
#include "BenchMain.h"

#include "CommandEngine.h"
#include "Datalogger.h"
#include "SimInstrument.h"
#include "Vt31linkHead.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int Blocks = 500;

// The datalogger length that gives `Blocks` blocks (or the nearest above) with 8 channels.
int loggerLength()
{
    vt31sim::SimOptions options;
    options.sensors = 8;
    options.logger.sessions = 1;
    options.logger.channels = 8;
    int low = 1;
    int high = 20000;
    while (low < high) {
        options.logger.length = (low + high) / 2;
        if (vt31sim::SimInstrument(options).recorderBlocks().size() >= Blocks)
            high = options.logger.length;
        else
            low = options.logger.length + 1;
    }
    return low;
}

QString linePath;

// The program's read-out: the engine on its own port, the blocks filed by its dispatch.
void BM_ReadOut(benchmark::State &state)
{
    QSerialPort port;
    port.setPortName(linePath);
    port.setBaudRate(38400);
    if (!port.open(QIODevice::ReadWrite)) {
        state.SkipWithError("port");
        return;
    }
    TCommandEngine engine;
    TFrameArray blocks;
    bool end = false;
    QObject::connect(&port, &QSerialPort::readyRead, &engine,
        [&] { engine.ApdComPort1TriggerAvail(port.readAll()); });
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &engine, [&] { engine.timerTick(); });
    ticks.start(200);
    TCommandEngine::Hooks hooks;
    hooks.sendDirect = [&](QByteArrayView bytes) {
        return port.write(bytes.data(), bytes.size()) == bytes.size();
    };
    engine.setHooks(std::move(hooks));
    engine.setLoggerStore(&blocks, &end);
    for (auto _ : state) {
        blocks.clear();
        blocks.resize(Blocks);
        end = false;
        const TDlReadOutcome outcome
            = ReadDlBlocks(end, [&](TFrameRec &r) { return engine.ExecuteCommand(r); });
        if (outcome != TDlReadOutcome::Complete || blocks.size() < Blocks
            || DlMemoryEmpty(blocks)) {
            state.SkipWithError("read-out incomplete");
            return;
        }
    }
}
BENCHMARK(BM_ReadOut)->Unit(benchmark::kMillisecond);

// The plain loop on a raw terminal: the same requests, each reply read until it is whole.
void BM_PlainReadOut(benchmark::State &state)
{
    const int fd = ::open(linePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        state.SkipWithError("terminal");
        return;
    }
    termios tio {};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B38400);
    tcsetattr(fd, TCSANOW, &tio);
    for (auto _ : state) {
        int received = 0;
        for (bool first = true;; first = false) {
            TFrameRec req {};
            ReadObj21(&req, first ? 'S' : 'N');
            const int dlc = requestDlc(req);
            if (::write(fd, reinterpret_cast<const char *>(&req) + 2, size_t(dlc + 9)) != dlc + 9) {
                state.SkipWithError("write");
                break;
            }
            TRxContext ctx {};
            while (ctx.Reply.State < RxStateComplete) {
                pollfd p { fd, POLLIN, 0 };
                if (::poll(&p, 1, 5000) <= 0)
                    break;
                quint8 buf[512];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0 && errno != EINTR)
                    break;
                for (ssize_t i = 0; i < n; ++i)
                    CharsToBuffer(&ctx, buf + i, 1);
            }
            if (!rxStateGood(ctx.Reply.State)) {
                state.SkipWithError("no reply");
                break;
            }
            if (recordDlc(ctx.Reply) == 0)
                break;
            ++received;
        }
        if (received < Blocks)
            state.SkipWithError("read-out incomplete");
    }
    ::close(fd);
}
BENCHMARK(BM_PlainReadOut)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess sim;
    sim.start(QStringLiteral(KESTROVA_BIN_DIR "/vt31sim"),
        { QStringLiteral("--baud"), QStringLiteral("38400"), QStringLiteral("--sensors"),
            QStringLiteral("8"), QStringLiteral("--sessions"), QStringLiteral("1"),
            QStringLiteral("--channels"), QStringLiteral("8"), QStringLiteral("--length"),
            QString::number(loggerLength()) });
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "readout_vs_line: the simulator did not start\n");
        return 1;
    }
    linePath = QString::fromLocal8Bit(sim.readLine()).trimmed();
    // Each read-out takes the line time of about 150 kB at 38400 baud: five pairs.
    const int result = kbench::run(
        argc, argv, { { "readout_vs_line", "BM_ReadOut", "BM_PlainReadOut", "", 1.1 } }, 5);
    sim.kill();
    sim.waitForFinished(5000);
    return result;
}
