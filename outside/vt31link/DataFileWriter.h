// Writes a decoded read-out as a data file (header and tagged value stream).
#pragma once

#include "DlDecode.h"

#include <QByteArray>
#include <QString>

namespace vt31link {

// The complete file contents.
QByteArray encodeDataFile(const DecodedLog &log);

// The folder of the read-out files: $XDG_DATA_HOME/KestrovaII/Read-outs.
QString readOutFolder();

// Writes a new ".TMP" file into readOutFolder() (created when missing) and returns its path
// as 8-bit text, or an empty text when it could not be written or its path would be
// maxPathBytes long or more; no file is left behind then, and errno tells why.
QByteArray writeReadOutFile(const DecodedLog &log, int maxPathBytes);

} // namespace vt31link
