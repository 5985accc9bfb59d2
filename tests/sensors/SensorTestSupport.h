// A device window logged in to the simulated instrument on a pseudo-terminal, directly or
// through the docking station, with its messages collected instead of shown.
#pragma once

#include "QtPrint.h"
#include "SimDeviceWindow.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace sensortest {

using namespace vt31sim;

constexpr quint8 Station = 9;
// Generous: the machine that runs the tests may be busy with much else.
constexpr int WaitMs = 30000;

using simwindow::Line;
using simwindow::lineName;

inline void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

inline int get16(const QByteArray &b, int at)
{
    return qint16(quint16(quint8(b[at]) | quint8(b[at + 1]) << 8));
}

class Session : public simwindow::SimDeviceWindow
{
public:
    explicit Session(Line line, const SimOptions &options = {})
        : SimDeviceWindow(line, Station, options)
    {
    }

    // Logs in and ends on the SetUp page.
    bool login(bool showProdDate = false)
    {
        return SimDeviceWindow::login(showProdDate)
            && pages()->currentWidget() == page("SheetSetUp");
    }

    QTabWidget *pages() const { return child<QTabWidget>("PageControl1"); }
    QWidget *page(const char *name) const { return child<QWidget>(name); }
    void showPage(const char *name) { pages()->setCurrentWidget(page(name)); }

    // Types into an edit and leaves it, as a user tabbing on would.
    void typeAndLeave(const char *name, const QString &text)
    {
        QLineEdit *e = edit(name);
        ASSERT_TRUE(e);
        e->setText(text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(e, &out);
    }

    bool waitGone(int ms = WaitMs) { return SimDeviceWindow::waitGone(ms); }
    bool waitIdle(int ms = WaitMs)
    {
        return QTest::qWaitFor([this] { return form && !form->commandRunning(); }, ms);
    }
    // Requests the instrument received from the index on.
    QList<SimRecord> requestsFrom(qsizetype from) const { return instrument.requests().mid(from); }
    int countRequests(quint8 obj, qsizetype from = 0) const
    {
        int n = 0;
        for (const SimRecord &r : requestsFrom(from))
            n += r.obj == obj;
        return n;
    }
};

} // namespace sensortest
