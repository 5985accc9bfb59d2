#include "BusModule.h"

#include "Hourglass.h"
#include "ModBus.h"

#include <QApplication>
#include <QMessageBox>

TMBModul *CreateBusModule(QObject *owner)
{
    MBModul = new TMBModul(owner);
    QObject::connect(MBModul, &TMBModul::messageRequested, MBModul, [](const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
            QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    });
    MBModul->setBusyHook(setHourglass);
    return MBModul;
}
