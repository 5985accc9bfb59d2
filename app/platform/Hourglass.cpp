#include "Hourglass.h"

#include <QCursor>
#include <QGuiApplication>

THourglass::THourglass()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

THourglass::~THourglass()
{
    QGuiApplication::restoreOverrideCursor();
}
