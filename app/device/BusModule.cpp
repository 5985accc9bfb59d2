/*
 * Creates the shared bus object and, before handing it out, connects its message signal to a
 * message box and its busy hook to the hourglass.
 */
#include "BusModule.h"

#include "Hourglass.h"
#include "Messages.h"
#include "ModBus.h"

#include <QApplication>

TMBModul *CreateBusModule(QObject *owner)
{
    MBModul = new TMBModul(owner);
    QObject::connect(MBModul, &TMBModul::messageRequested, MBModul, [](const QString &text) {
        messages::plain(
            QApplication::activeWindow(), QGuiApplication::applicationDisplayName(), text);
    });
    MBModul->setBusyHook(setHourglass);
    return MBModul;
}
