// Helpers shared by the test programs.
#pragma once

#include <QString>

namespace testenv {

// The private folder this test program runs in (also its HOME).
QString homeDir();

// A file of the committed fixtures in tests/data.
QString dataFile(const QString &name);

// A program or library built next to KestrovaII.
QString binFile(const QString &name);

} // namespace testenv
