#include "Hourglass.h"

#include <QCursor>
#include <QGuiApplication>

THourglass::THourglass()
    : m_on(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
{
    if (m_on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

THourglass::~THourglass()
{
    if (m_on)
        QGuiApplication::restoreOverrideCursor();
}
