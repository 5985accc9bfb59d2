// The device window against the simulated instrument on a pseudo-terminal, directly or through
// the docking station: the settings that make the window use that line, and its messages
// collected instead of shown.
#pragma once

#include "BusModule.h"
#include "ModBus.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "Settings.h"
#include "SimInstrument.h"
#include "SimServer.h"
#include "Vt31.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace simwindow {

enum class Line { Direct, Bus };

inline const char *lineName(Line line)
{
    return line == Line::Direct ? "direct" : "bus";
}

// The instrument's clock stands still, so that what the window shows of it can be compared.
constexpr qint32 FixedClock = 1'300'000'000;

class SimDeviceWindow
{
public:
    SimDeviceWindow(Line line, quint8 station, const vt31sim::SimOptions &options = {},
        const vt31sim::SimFaults &faults = {}, int busyPolls = 1)
        : instrument(options)
    {
        using namespace vt31sim;
        instrument.setClockSource([] { return FixedClock; });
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
        o.busAddress = line == Line::Bus ? station : 0;
        o.faults = faults;
        o.busyPolls = busyPolls;
        QString error;
        started = sim.start(o, &error);
        EXPECT_TRUE(started) << error.toStdString();

        resetSettingsToDefaults();
        Nv620Select = line == Line::Bus;
        Nv620ComName = sim.path();
        Nv620ID = station;
        Vt52ComName = sim.path();
        Vt52ComSpeed = 9;
        if (!MBModul)
            CreateBusModule(nullptr);
    }
    ~SimDeviceWindow() { delete form.data(); }
    SimDeviceWindow(const SimDeviceWindow &) = delete;
    SimDeviceWindow &operator=(const SimDeviceWindow &) = delete;

    TVt52Form *open(bool showProdDate = false)
    {
        form = new TVt52Form;
        form->ShowProdDate = showProdDate;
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
        return form && !form->Busy && messages.isEmpty();
    }

    // A part of the window by its name; none once the window has gone.
    template <typename T>
    T *child(const char *name) const
    {
        return form ? testenv::named<T>(form, QLatin1String(name)) : nullptr;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }
    QLineEdit *edit(const char *name) const { return child<QLineEdit>(name); }
    // The text of an edit or a label.
    QString text(const char *name) const
    {
        QWidget *w = child<QWidget>(name);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        if (w)
            ADD_FAILURE() << name << " is neither an edit nor a label";
        return {};
    }

    // The window is gone once its deferred deletion has run.
    bool waitGone(int ms)
    {
        return QTest::qWaitFor([this] { return form.isNull(); }, ms);
    }

    vt31sim::SimInstrument instrument;
    vt31sim::SimServer sim;
    bool started = false;
    QPointer<TVt52Form> form;
    // The window's messages, collected instead of shown; a ModalAnswerer of the test takes
    // them over while it lives.
    ModalAnswerer answerer;
    QStringList &messages = answerer.messages;
};

} // namespace simwindow
