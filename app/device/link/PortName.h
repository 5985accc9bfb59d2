// Serial port settings name a port the Windows way ("COM1") or by its device path.
#pragma once

#include <QString>

// "COMn" (any case, n from 1) is /dev/ttyS<n-1>; any other text is the device itself.
QString serialDevicePath(const QString &portName);
