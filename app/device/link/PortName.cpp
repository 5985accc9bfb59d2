/*
 * Turns COM names into Linux device paths.
 */
#include "PortName.h"

QString serialDevicePath(const QString &portName)
{
    const QString name = portName.trimmed();
    if (name.size() > 3 && name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        // toInt accepts a sign, so the digit test leaves "COM+1" unconverted.
        if (ok && n >= 1 && name.mid(3).at(0).isDigit())
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return portName;
}
