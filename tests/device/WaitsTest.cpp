// The device window's waits in the program as a whole: a quit asked while a command waits for
// a muted instrument, or while the datalogger is read out, ends the program, by every route a
// user has, on both lines; the polls of a busy docking station go on for about 30 s, however
// many they are.
#include "Datalogger.h"
#include "FileVer.h"
#include "MainForm.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "QtPrint.h"
#include "QuitSignals.h"
#include "ReadOutFolder.h"
#include "Registry.h"
#include "SimDeviceWindow.h"
#include "TestMain.h"
#include "Vt31.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

using namespace vt31sim;

namespace {

using namespace simwindow;

constexpr quint8 Station = 5;

// How a user asks the program to end, or the system does: a session manager's quit, or a
// signal (SIGTERM) to the program.
enum class Route { Menu, ToolButton, CloseBox, Keyboard, Logout, Signal };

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
    case Route::Signal:
        return "signal";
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
    case Route::Signal:
        std::raise(SIGTERM);
        break;
    }
    return {};
}

// Asks for the quit from inside the event loop; a route that cannot be taken ends the loop and
// leaves its reason in `failure`.
void quitFromTheLoop(TMainForm &main, Route route, QString &failure)
{
    const QString error = askToQuit(main, route);
    if (!error.isEmpty()) {
        failure = error;
        QCoreApplication::exit(4);
    }
}

// The program's event loop, ended after a minute at the latest.
int execWithinAMinute()
{
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    deadline.start(60000);
    return QApplication::exec();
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
        QTimer::singleShot(30, &main, [&] { quitFromTheLoop(main, c.route, failure); });
    });

    EXPECT_EQ(execWithinAMinute(), 0) << failure.toStdString();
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

const char *const PlacementNames[] = { "PosX", "PosY", "SizeWidth", "SizeHeight" };

// A long read-out on the direct line in the program as a whole, as a user starts it from the
// main window. Its messages are real boxes, answered by the window's answerer as a user would
// answer them. The read-out's folders (its own) and the placement start empty.
class ReadOutInProgram
{
public:
    ReadOutInProgram()
        : w(Line::Direct, Station, longLog())
    {
        if (!FileVer) {
            FileVer = new TFileVer(QString());
            FileVer->CompanyName = QStringLiteral("Zel");
            FileVer->OriginalFilename = QStringLiteral("KestrovaII");
        }
        TRegistry reg(TRegRoot::CurrentUser);
        if (reg.OpenKey(FileVer->GetRegistryKey(), true)) {
            for (const char *name : PlacementNames)
                reg.DeleteValue(QLatin1String(name));
        }
    }
    ~ReadOutInProgram()
    {
        setProgramHost(nullptr);
        setUnattendedEnd(false);
    }

    // Calls `then` once, from the event loop, when the instrument is asked for its fifth block.
    void atTheFifthBlock(QObject *context, const std::function<void()> &then)
    {
        QObject::connect(&w.sim, &SimServer::requestReceived, context, [this, context, then] {
            const auto &requests = w.instrument.requests();
            if (reached || requests.isEmpty() || requests.constLast().obj != 21
                || std::count_if(requests.begin(), requests.end(),
                       [](const vt31sim::SimRecord &r) { return r.obj == 21; })
                    < 5)
                return;
            reached = true;
            QTimer::singleShot(0, context, then);
        });
    }

    // The placement the main window wrote into the user's settings: x, y, width, height.
    static QList<int> storedPlacement()
    {
        TRegistry reg(TRegRoot::CurrentUser);
        QList<int> placement;
        if (!reg.OpenKeyReadOnly(FileVer->GetRegistryKey()))
            return placement;
        for (const char *name : PlacementNames) {
            if (reg.ValueExists(QLatin1String(name)))
                placement.append(reg.ReadInteger(QLatin1String(name)));
        }
        return placement;
    }

    QStringList files() const
    {
        // Neither may keep anything of a read-out that was ended.
        return m_folders.entries() + m_folders.temporaryEntries();
    }

    SimDeviceWindow w;
    const testenv::ReadOutFolder m_folders {
        testenv::homeDir() + QStringLiteral("/quit-readout")
    };
    bool reached = false;

private:
    static vt31sim::SimOptions longLog()
    {
        vt31sim::SimOptions options;
        options.logger = { .sessions = 6, .channels = 4, .length = 3000, .interval = 10 };
        return options;
    }
    // The boxes are shown: the answerer of the window presses their buttons.
    MessagePresenterScope m_boxes { nullptr };
};

// How the read-out starts: from a window logged in before, as Device > Read Datalogger, or
// with the login, as the main window's read command for a window not yet open.
enum class Start { AfterLogin, WithLogin };

struct ReadOutQuit
{
    Route route;
    Start start;
};

class QuitDuringAReadOut : public ::testing::TestWithParam<ReadOutQuit>
{
};

// The quit comes in the middle of the read-out: no box may hold the end, the placement is
// written as at every end, and the read-out leaves no file.
TEST_P(QuitDuringAReadOut, EndsTheProgramAndWritesThePlacement)
{
    const ReadOutQuit c = GetParam();
    ReadOutInProgram program;
    ASSERT_TRUE(program.w.started);
    QuitSignals quitSignals;
    QString failure;
    QList<int> placement;
    {
        TMainForm main;
        setProgramHost(&main);
        QObject::connect(
            &quitSignals, &QuitSignals::received, &main, [&main] { main.endUnattended(); });
        main.setCommandLine({});
        main.setGeometry(40, 50, 800, 600);
        main.show();
        const QRect frame = main.frameGeometry();
        placement = { frame.x(), frame.y(), main.width(), main.height() };

        QTimer::singleShot(0, &main, [&main, c] {
            if (c.start == Start::AfterLogin)
                testenv::named<QAction>(&main, "Vt52Connect")->trigger();
            testenv::named<QAction>(&main, "Vt52ReadRec")->trigger();
        });
        program.atTheFifthBlock(&main, [&] { quitFromTheLoop(main, c.route, failure); });

        EXPECT_EQ(execWithinAMinute(), 0) << failure.toStdString();
        EXPECT_TRUE(program.reached);
        EXPECT_FALSE(main.isVisible());
    }
    EXPECT_EQ(ReadOutInProgram::storedPlacement(), placement);
    EXPECT_EQ(program.files(), QStringList {});
}

// Every route after the login; the login's own read-out once.
INSTANTIATE_TEST_SUITE_P(EveryRoute, QuitDuringAReadOut,
    ::testing::Values(ReadOutQuit { Route::Menu, Start::AfterLogin },
        ReadOutQuit { Route::ToolButton, Start::AfterLogin },
        ReadOutQuit { Route::CloseBox, Start::AfterLogin },
        ReadOutQuit { Route::Logout, Start::AfterLogin },
        ReadOutQuit { Route::Signal, Start::AfterLogin },
        ReadOutQuit { Route::Menu, Start::WithLogin }),
    [](const ::testing::TestParamInfo<ReadOutQuit> &info) {
        std::string name = std::string(routeName(info.param.route))
            + (info.param.start == Start::AfterLogin ? "_after_login" : "_with_login");
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Closing the device window alone during the login's read-out ends the read-out, which says
// so; the window is gone after the box, and the program goes on.
TEST(ReadOutWithLogin, ClosingTheDeviceWindowEndsOnlyTheReadOut)
{
    ReadOutInProgram program;
    ASSERT_TRUE(program.w.started);
    TMainForm main;
    setProgramHost(&main);
    main.setCommandLine({});
    main.show();
    auto *area = testenv::named<QMdiArea>(&main, "ClientArea");
    program.atTheFifthBlock(&main, [area] {
        for (QMdiSubWindow *window : area->subWindowList()) {
            if (qobject_cast<TVt52Form *>(window->widget()))
                window->close();
        }
    });
    testenv::named<QAction>(&main, "Vt52ReadRec")->trigger();
    EXPECT_TRUE(program.reached);
    EXPECT_EQ(program.w.messages, QStringList { DlAbandonedText() });
    EXPECT_TRUE(QTest::qWaitFor([area] { return area->subWindowList().isEmpty(); }, 10000));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(program.files(), QStringList {});
}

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
