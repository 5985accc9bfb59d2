// A second program on a data file.
//   devdat_open_helper FILE         opens it and prints the result of TDevice::OpenFile (or the
//                                   read error's message)
//   devdat_open_helper --saves FILE SEED
//                                   opens it and saves it over and over, switching the info
//                                   text on and off, until it kills itself at a random moment
//                                   within the first few saves
#include "Devdat.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

int saveUntilKilled(const QString &file, unsigned seed)
{
    TDevice device;
    if (device.OpenFile(file, false) != TDevice::OpenOk)
        return 3;
    const QByteArray info(512 * 1024, 'i');
    auto toggle = [&] {
        device.LanguageWord ^= 0x8000;
        device.Info = (device.LanguageWord & 0x8000) ? info : QByteArray();
        device.Save();
    };
    // One save shows how long a save takes here; the kill then comes anywhere in the next two.
    QElapsedTimer timer;
    timer.start();
    toggle();
    const auto saveTime = std::chrono::nanoseconds(timer.nsecsElapsed());
    std::mt19937 random(seed);
    const auto delay = std::chrono::nanoseconds(
        std::uniform_int_distribution<qint64>(0, 2 * saveTime.count())(random));
    std::thread killer([delay] {
        std::this_thread::sleep_for(delay);
        std::raise(SIGKILL);
    });
    killer.detach();
    try {
        for (;;)
            toggle();
    } catch (const EDevdatError &error) {
        std::printf("%s\n", qPrintable(error.message()));
        std::fflush(stdout);
        return 4; // a failed save is not the kill the test waits for
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--saves") == 0)
        return saveUntilKilled(QString::fromLocal8Bit(argv[2]), unsigned(std::atoi(argv[3])));
    if (argc != 2)
        return 2;
    TDevice device;
    try {
        std::printf("%u\n", device.OpenFile(QString::fromLocal8Bit(argv[1]), false));
    } catch (const EDevdatError &error) {
        std::printf("%s\n", qPrintable(error.message()));
    }
    return 0;
}
