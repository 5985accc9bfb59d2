/*
 * Guards and setHourglass() push and pop on Qt's one stack of override cursors, so waits may nest.
 */
#include "Hourglass.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

bool hasCursor()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

THourglass::THourglass()
    : m_on(hasCursor())
{
    if (m_on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

THourglass::~THourglass()
{
    // Uses the answer stored at construction, so a pop happens only after this guard's push.
    if (m_on)
        QGuiApplication::restoreOverrideCursor();
}

void setHourglass(bool on)
{
    if (!hasCursor())
        return;
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}
