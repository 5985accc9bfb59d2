// The device window's waits in the program as a whole: a quit asked while a command waits for
// a muted instrument ends the program, by every route a user has, on both lines; the polls of
// a busy docking station go on for about 30 s, however many they are.
#include "MainForm.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "QtPrint.h"
#include "SimDeviceWindow.h"
#include "Vt31.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>

using namespace vt31sim;

namespace {

using namespace simwindow;

constexpr quint8 Station = 5;

// How a user asks the program to end.
enum class Route { Menu, ToolButton, CloseBox, Keyboard, Logout };

const char *routeName(Route route)
{
    switch (route) {
    case Route::Menu:
        return "menu";
    case Route::ToolButton:
        return "tool button";
    case Route::CloseBox:
        return "close box";
    case Route::Keyboard:
        return "keyboard";
    case Route::Logout:
        return "logout";
    }
    return "";
}

// Runs inside the event loop; what went wrong is returned, not asserted.
QString askToQuit(TMainForm &main, Route route)
{
    QMenuBar *bar = main.menuBar();
    auto *file = testenv::named<QMenu>(&main, "MainFileMenu");
    auto *exit = testenv::named<QAction>(&main, "ActionTerminate");
    switch (route) {
    case Route::Menu:
        QTest::mouseClick(
            bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        if (!file->isVisible())
            return QStringLiteral("the File menu did not open");
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(exit).center());
        break;
    case Route::ToolButton:
        QTest::mouseClick(testenv::named<QToolButton>(&main, "ToolButton14"), Qt::LeftButton);
        break;
    case Route::CloseBox:
        // What the window system does for the frame's close box.
        main.windowHandle()->close();
        break;
    case Route::Keyboard:
        QTest::keyClick(&main, Qt::Key_F, Qt::AltModifier);
        if (!file->isVisible())
            return QStringLiteral("Alt+F did not open the File menu");
        // "Printer s&etup" shares the letter: the second E comes to "&Exit".
        QTest::keyClick(file, Qt::Key_E);
        QTest::keyClick(file, Qt::Key_E);
        if (file->activeAction() != exit)
            return QStringLiteral("E, E did not come to Exit");
        QTest::keyClick(file, Qt::Key_Return);
        break;
    case Route::Logout: {
        // The session manager ends the session: the application gets a quit event.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        break;
    }
    }
    return {};
}

// The wait a quit comes in: the login's first command, or a read of the Online page after
// the login, as it refreshes itself.
enum class Wait { Login, Online };

struct QuitCase
{
    Line line;
    Route route;
    Wait wait;
};

std::ostream &operator<<(std::ostream &out, const QuitCase &c)
{
    return out << lineName(c.line) << ", " << routeName(c.route) << ", "
               << (c.wait == Wait::Login ? "login" : "online");
}

class QuitDuringAWait : public ::testing::TestWithParam<QuitCase>
{
};

// The instrument falls silent: the quit asked during the wait for its reply ends the program,
// with no message.
TEST_P(QuitDuringAWait, EndsTheProgram)
{
    const QuitCase c = GetParam();
    SimDeviceWindow w(c.line, Station);
    ASSERT_TRUE(w.started);
    ModalAnswerer answerer;
    TMainForm main;
    main.setCommandLine({});
    main.show();

    QString failure;
    bool muted = false;
    bool asked = false;
    auto mute = [&] {
        SimFaults faults;
        faults.from = w.sim.replyCount() + 1;
        faults.silent = true;
        w.sim.setFaults(faults);
        muted = true;
    };
    if (c.wait == Wait::Login)
        mute();
    QTimer::singleShot(0, &main, [&] {
        testenv::named<QAction>(&main, "Vt52Connect")->trigger();
        if (c.wait == Wait::Login)
            return;
        auto *form = main.findChild<TVt52Form *>();
        if (!form || form->Busy) {
            failure = QStringLiteral("the login did not end");
            QCoreApplication::exit(3);
            return;
        }
        auto *pages = testenv::named<QTabWidget>(form, QStringLiteral("PageControl1"));
        pages->setCurrentWidget(testenv::named<QWidget>(form, QStringLiteral("SheetOnline")));
        mute();
    });
    QObject::connect(&w.sim, &SimServer::requestReceived, &main, [&] {
        if (!muted || asked)
            return;
        asked = true;
        QTimer::singleShot(30, &main, [&] {
            const QString error = askToQuit(main, c.route);
            if (!error.isEmpty()) {
                failure = error;
                QCoreApplication::exit(4);
            }
        });
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    deadline.start(60000);

    EXPECT_EQ(QApplication::exec(), 0) << failure.toStdString();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(answerer.messages.isEmpty())
        << answerer.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(main.isVisible());
    if (c.line == Line::Bus) {
        EXPECT_FALSE(MBModul->isPortOpen());
    }
}

// Every route on both lines; the Online page's refresh on the bus once (its login takes long).
INSTANTIATE_TEST_SUITE_P(EveryRoute, QuitDuringAWait,
    ::testing::Values(QuitCase { Line::Direct, Route::Menu, Wait::Online },
        QuitCase { Line::Direct, Route::ToolButton, Wait::Online },
        QuitCase { Line::Direct, Route::CloseBox, Wait::Online },
        QuitCase { Line::Direct, Route::Keyboard, Wait::Online },
        QuitCase { Line::Direct, Route::Logout, Wait::Online },
        QuitCase { Line::Bus, Route::Menu, Wait::Login },
        QuitCase { Line::Bus, Route::ToolButton, Wait::Login },
        QuitCase { Line::Bus, Route::CloseBox, Wait::Login },
        QuitCase { Line::Bus, Route::Keyboard, Wait::Login },
        QuitCase { Line::Bus, Route::Logout, Wait::Login },
        QuitCase { Line::Bus, Route::Menu, Wait::Online }),
    [](const ::testing::TestParamInfo<QuitCase> &info) {
        std::string name = std::string(lineName(info.param.line)) + "_"
            + routeName(info.param.route) + "_"
            + (info.param.wait == Wait::Login ? "login" : "online");
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The instrument takes its time over a command: its station answers each poll "busy" at once.
// A login whose first command takes that long, with the station's and the engine's clocks
// running at `speed` times the real pace (a real 110 ms of silence still ends each reply).
class BusyStation : public SimDeviceWindow
{
public:
    BusyStation(int busyMs, int speed)
        : SimDeviceWindow(Line::Bus, Station)
    {
        clock.start();
        const auto now = [this, speed] { return clock.elapsed() * speed; };
        sim.setStationClock(now);
        SimFaults faults;
        faults.busyForMs = busyMs;
        sim.setFaults(faults);
        // Only the first command is slow.
        QObject::connect(&sim, &SimServer::replyQueued, &sim, [this](const QByteArray &reply) {
            if (reply.size() > 5)
                sim.setFaults({});
        });
        open();
        form->engine()->hooks().clockMs = now;
        answerer.onMessage = [this, now](const UserMessage &) { messageAtMs = now(); };
        QObject::connect(&sim, &SimServer::requestReceived, &sim, [this, now](int n) {
            if (n == 1)
                requestAtMs = now();
        });
    }

    QElapsedTimer clock;
    qint64 requestAtMs = -1;
    qint64 messageAtMs = -1;
};

// A real-time case: with a count of prompt polls as the bound, 20 s of "busy" ended the
// command after 6 to 10 s.
TEST(BusyStation, TwentySecondsOfBusyStillCompleteTheCommand)
{
    BusyStation w(20000, 1);
    ASSERT_TRUE(w.started);
    // The rest of the login is not needed: the window closes once the first reply is shown.
    QString shown;
    QObject::connect(&w.sim, &SimServer::requestReceived, w.form, [&w, &shown] {
        shown = w.text("DvId");
        if (!shown.isEmpty())
            QTimer::singleShot(0, w.form, [&w] { w.form->close(); });
    });
    w.action("LoginAction")->trigger();
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown, QStringLiteral("VT31"));
    EXPECT_GE(w.clock.elapsed(), 20000);
}

// Forty seconds of "busy", on clocks ten times as fast: the no-reply message after about 30 s.
TEST(BusyStation, FortySecondsOfBusyGiveNoReplyAfterThirty)
{
    BusyStation w(40000, 10);
    ASSERT_TRUE(w.started);
    w.action("LoginAction")->trigger();
    EXPECT_EQ(w.messages, QStringList { TCommandEngine::noReplyText(1, 1, 0) });
    ASSERT_GE(w.requestAtMs, 0);
    const qint64 waited = w.messageAtMs - w.requestAtMs;
    EXPECT_GE(waited, 29000);
    EXPECT_LT(waited, 40000);
    EXPECT_TRUE(w.waitGone(10000));
}

} // namespace
