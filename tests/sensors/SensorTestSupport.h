// A device window logged in to the simulated instrument on a pseudo-terminal, directly or
// through the docking station, with its messages collected instead of shown.
#pragma once

#include "BusModule.h"
#include "ModBus.h"
#include "QtPrint.h"
#include "Settings.h"
#include "SimInstrument.h"
#include "SimServer.h"
#include "Vt31.h"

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

enum class Line { Direct, Bus };

inline std::string lineName(Line line)
{
    return line == Line::Direct ? "direct" : "bus";
}

inline void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

inline int get16(const QByteArray &b, int at)
{
    return qint16(quint16(quint8(b[at]) | quint8(b[at + 1]) << 8));
}

class Session
{
public:
    explicit Session(Line line, const SimOptions &options = {})
        : instrument(options)
    {
        instrument.setClockSource([] { return qint32(1'300'000'000); });
        if (line == Line::Bus) {
            sim.setRecordHandler([this](const BusRecord &r) -> std::optional<BusRecord> {
                const auto reply = instrument.handleRequest(r.obj, quint8(r.mode), r.data);
                if (!reply)
                    return std::nullopt;
                return BusRecord { reply->obj, reply->mode, reply->data };
            });
        } else {
            sim.setStreamHandler(
                [this](QByteArrayView bytes) { return instrument.feed(bytes.toByteArray()); });
        }
        SimLineOptions o;
        o.busAddress = line == Line::Bus ? Station : 0;
        QString error;
        started = sim.start(o, &error);
        EXPECT_TRUE(started) << error.toStdString();
        resetSettingsToDefaults();
        Nv620Select = line == Line::Bus;
        Nv620ComName = sim.path();
        Nv620ID = Station;
        Vt52ComName = sim.path();
        Vt52ComSpeed = 9;
        if (!MBModul)
            CreateBusModule(nullptr);
    }
    ~Session() { delete form.data(); }

    TVt52Form *open(bool showProdDate = false)
    {
        form = new TVt52Form;
        form->ShowProdDate = showProdDate;
        form->setMessageBox([this](QWidget *, const QString &text) { messages.append(text); });
        form->show();
        return form;
    }

    // Opens the window and logs in; true when the login went through without a word.
    bool login(bool showProdDate = false)
    {
        if (!started)
            return false;
        open(showProdDate);
        action("LoginAction")->trigger();
        return form && !form->Busy && messages.isEmpty()
            && pages()->currentWidget() == page("SheetSetUp");
    }

    template <typename T>
    T *child(const char *name) const
    {
        return form ? form->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    QString text(const char *name) const
    {
        if (auto *e = edit(name))
            return e->text();
        if (auto *l = child<QLabel>(name))
            return l->text();
        return {};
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

    // The window is gone once its deferred deletion has run.
    bool waitGone(int ms = WaitMs)
    {
        return QTest::qWaitFor([this] { return form.isNull(); }, ms);
    }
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

    SimInstrument instrument;
    SimServer sim;
    bool started = false;
    QPointer<TVt52Form> form;
    QStringList messages;
};

} // namespace sensortest
