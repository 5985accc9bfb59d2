/*
 * Holds the program-wide pointer to the main window's interface, without owning it.
 */
#include "MdiChild.h"

namespace {
MdiHost *g_programHost = nullptr;
}

MdiHost *programHost()
{
    return g_programHost;
}

void setProgramHost(MdiHost *host)
{
    g_programHost = host;
}
