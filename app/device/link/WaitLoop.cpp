#include "WaitLoop.h"

#include <QEventLoop>

namespace {
bool quitting = false;
}

bool runNestedWait(QEventLoop &loop)
{
    // A loop refuses to run (and answers -1) only while the application is leaving its event
    // processing; every loop the link runs is a fresh one and ends with exit code 0.
    const int result = loop.exec();
    quitting = result == -1;
    return !quitting;
}

bool programQuitting()
{
    return quitting;
}
