// A full login of the device window at 38400 baud against the same requests sent and answered
// on the same simulated line by the plainest possible loop (write, read until the reply is
// whole). The two runs alternate; the figure is the median of their ratios.
#include "BenchMain.h"

#include "Settings.h"
#include "Vt31.h"
#include "Vt31linkHead.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Pairs = 7;

// The requests of a login, in its order.
std::vector<TFrameRec> loginRequests()
{
    // Builds 56 requests in a fixed order: 3 single reads, 11 blocks of ten codes, 8 reads for
    // objects 10 to 17 and 34 one-byte reads.
    std::vector<TFrameRec> requests;
    auto read = [&](int obj) {
        TFrameRec rec {};
        ReadObject(&rec, obj);
        requests.push_back(rec);
    };
    // ModeDlc[0] and Data must be filled in before ReadObjDat runs on the record. The data is
    // copied without a bounds check, so a caller must keep it within the size of Data.
    auto readData = [&](int obj, std::vector<quint8> data) {
        TFrameRec rec {};
        rec.Obj = quint8(obj);
        rec.ModeDlc[0] = quint8(data.size());
        std::copy(data.begin(), data.end(), rec.Data);
        ReadObjDat(&rec);
        requests.push_back(rec);
    };
    read(1);
    read(4);
    read(20);
    auto codes = [](int first) {
        std::vector<quint8> c;
        for (int i = 0; i < 10; ++i)
            c.push_back(quint8(first + i));
        return c;
    };
    // Codes 200 to 209 go first, then 0 to 99 in blocks of ten.
    readData(6, codes(200));
    for (int i = 0; i < 10; ++i)
        readData(6, codes(10 * i));
    for (int obj = 10; obj <= 17; ++obj)
        read(obj);
    for (int k = 0; k < 34; ++k)
        readData(5, { quint8(k) });
    return requests;
}

// The plain loop: raw terminal, write a request, read until the driver sees a whole reply.
double plainExchange(const QString &path, const std::vector<TFrameRec> &requests)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios tio {};
    tcgetattr(fd, &tio);
    // Raw mode keeps the terminal layer from translating the binary frames or holding them back
    // until a line end.
    cfmakeraw(&tio);
    cfsetspeed(&tio, B38400);
    tcsetattr(fd, TCSANOW, &tio);
    // Opening and setting up the line stay outside the measured time.
    QElapsedTimer clock;
    clock.start();
    for (const TFrameRec &req : requests) {
        // The length is the low 13 bits of the two bytes, high byte first: 0x00 0x0A gives 10, so
        // 19 bytes are written, starting at the record's third byte.
        const int dlc = ((req.ModeDlc[0] << 8) | req.ModeDlc[1]) & 0x1FFF;
        if (::write(fd, reinterpret_cast<const char *>(&req) + 2, size_t(dlc + 9)) != dlc + 9)
            return -1;
        // A fresh context for each request, so no state of the previous reply can end this loop
        // early.
        TRxContext ctx {};
        while (ctx.Reply.State < 0x11) {
            // The 5 seconds limit each wait for more bytes, not the whole reply.
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 5000) <= 0)
                return -1;
            quint8 buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0 && errno != EINTR)
                return -1;
            // After an interrupted read n is -1, so nothing is fed in and the loop polls again.
            for (ssize_t i = 0; i < n; ++i)
                CharsToBuffer(&ctx, buf + i, 1);
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    ::close(fd);
    return seconds;
}

double windowLogin(const QString &path)
{
    // These globals are set before the form is made and keep their values afterwards.
    Nv620Select = false;
    Vt52ComName = path;
    Vt52ComSpeed = 9;
    // A message would wait for an answer no one gives: it is answered at once.
    struct : MessagePresenter
    {
        MessageAnswer present(const UserMessage &message) override
        {
            return escapeAnswer(message.buttons);
        }
    } unanswered;
    MessagePresenterScope quiet(&unanswered);
    // The pointer turns null if the form is destroyed during login(); the check below then reports
    // a failure, and deleting null does nothing.
    QPointer<TVt52Form> form = new TVt52Form;
    QElapsedTimer clock;
    clock.start();
    form->login();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool ok = form && form->closing() == false;
    delete form.data();
    return ok ? seconds : -1;
}

void BM_LoginVsLine(benchmark::State &state)
{
    QProcess sim;
    sim.start(QStringLiteral(KESTROVA_BIN_DIR "/vt31sim"),
        { QStringLiteral("--baud"), QStringLiteral("38400") });
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        state.SkipWithError("simulator did not start");
        return;
    }
    // The simulator's first output line is the path of its line; trimming drops the line end,
    // which would otherwise be part of the name.
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    const std::vector<TFrameRec> requests = loginRequests();
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int i = 0; i < Pairs; ++i) {
            const double login = windowLogin(path);
            const double line = plainExchange(path, requests);
            // Both sides return -1 on failure, so a failed run never enters the ratios.
            if (login <= 0 || line <= 0) {
                state.SkipWithError("exchange failed");
                break;
            }
            ratios.push_back(login / line);
        }
    }
    sim.kill();
    sim.waitForFinished(5000);
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    // With all seven pairs this is index 3, the middle one, so a single disturbed run hardly moves
    // the figure.
    state.counters["ratio"] = ratios[ratios.size() / 2];
}
// One iteration already holds all the pairs. The fixed count also adds "/iterations:1" to the
// name, which the figure in main() must match.
BENCHMARK(BM_LoginVsLine)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return kbench::run(argc, argv,
        { kbench::Figure { "login_vs_line", "BM_LoginVsLine/iterations:1", "", "ratio", 1.3 } });
}
