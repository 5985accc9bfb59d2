// Port settings name a port either the Windows way ("COM1") or by its device path.
#pragma once

#include <QString>
#include <QStringList>

// "COMn" (any case) means /dev/ttyS<n-1>; any other text is the device path itself.
QString portDevicePath(const QString &portName);
// The serial ports present on this machine, as device paths, in the order the system lists them.
QStringList availablePortNames();
