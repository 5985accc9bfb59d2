/*
 * Translates port settings to device paths and lists the ports Qt reports.
 */
#include "SerialPorts.h"

#include <QSerialPortInfo>

QString portDevicePath(const QString &portName)
{
    const QString name = portName.trimmed();
    if (name.size() > 3 && name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        // toInt also takes signs and spaces, so "COM+3" needs the digit test. "COM1" gives
        // /dev/ttyS0; "COM0" passes through.
        if (ok && n >= 1 && name.mid(3).front().isDigit())
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return portName;
}

QStringList availablePortNames()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    return names;
}
