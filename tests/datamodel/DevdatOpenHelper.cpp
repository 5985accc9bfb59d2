// Opens the data file named on the command line and prints the result of TDevice::OpenFile.
#include "Devdat.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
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
