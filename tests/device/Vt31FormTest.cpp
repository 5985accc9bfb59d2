// The device window against the simulated instrument on a pseudo-terminal, directly and
// through the docking station: the login and what it shows, the clock, every line fault, and
// closing or quitting while a command waits.
#include "BusModule.h"
#include "MainForm.h"
#include "ModBus.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "QtPrint.h"
#include "Settings.h"
#include "SimDeviceWindow.h"
#include "Tools.h"
#include "Vt31.h"
#include "ZelToolHead.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace vt31sim;

namespace {

using namespace simwindow;

constexpr quint8 Station = 7;

class DeviceWindow : public SimDeviceWindow
{
public:
    explicit DeviceWindow(Line line, const SimFaults &faults = {}, int busyPolls = 1)
        : SimDeviceWindow(line, Station, {}, faults, busyPolls)
    {
    }
    bool waitGone(int ms = 10000) { return SimDeviceWindow::waitGone(ms); }
};

class LoginTest : public ::testing::TestWithParam<Line>
{
};

TEST_P(LoginTest, ShowsWhatTheInstrumentHolds)
{
    DeviceWindow w(GetParam());
    ASSERT_TRUE(w.started);
    TVt52Form *form = w.open();
    auto *pages = w.child<QTabWidget>("PageControl1");
    auto *shape = w.child<QWidget>("Shape1");
    EXPECT_TRUE(shape->isVisible());
    EXPECT_FALSE(w.action("SetTimeAction")->isEnabled());
    // The wait cursor shows while a bus transaction waits, never on the direct line.
    QList<int> cursors; // the shape as each request arrives; -1: none
    const auto seen = QObject::connect(&w.sim, &SimServer::requestReceived, form, [&cursors] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        cursors.append(cursor ? int(cursor->shape()) : -1);
    });

    w.action("LoginAction")->trigger();
    ASSERT_TRUE(w.form);
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(cursors.isEmpty());
    EXPECT_EQ(
        cursors, QList<int>(cursors.size(), GetParam() == Line::Bus ? int(Qt::WaitCursor) : -1));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QObject::disconnect(seen);
    // Objects 1, 4, 20, eleven lists, eight sensors and 34 limit sets.
    EXPECT_EQ(w.instrument.requests().size(), 56);
    EXPECT_EQ(w.child<QProgressBar>("BAr")->value(), 55);
    EXPECT_FALSE(w.child<QWidget>("ProgressPanel")->isVisible());
    EXPECT_FALSE(shape->isVisible());
    EXPECT_FALSE(form->Busy);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("SheetSetUp"));
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(w.child<QWidget>("RecorderSheet"))));

    const QByteArray info = w.instrument.deviceInfo();
    EXPECT_EQ(w.text("DvId"), QStringLiteral("VT31"));
    EXPECT_EQ(w.text("DvVersion").trimmed(), QStringLiteral("2.14"));
    EXPECT_EQ(w.text("DVSerialNo"), QStringLiteral("00004711"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VT31/00004711"));
    const QString licence = fromCp1252(info.mid(16, 16).split('\0').first());
    EXPECT_EQ(w.text("DvLicence"), licence);
    EXPECT_EQ(w.text("DvLicence1"), licence);
    qint32 service = 0;
    std::memcpy(&service, info.constData() + 11, 4);
    EXPECT_EQ(w.child<QDateEdit>("DvNextService")->date(),
        QDate(1899, 12, 30).addDays(qint64(SekToDateTime(service))));
    EXPECT_EQ(w.child<QCheckBox>("CheckBoxVib")->isChecked(), bool(info.at(34) & 0x80));
    EXPECT_EQ(SensorObjects.size(), 8);
    EXPECT_EQ(LimitSets.size(), 34);
    EXPECT_EQ(recordDlc(LimitSets[33]), 19);
    EXPECT_EQ(LimitSets[33].Data[0], 33);

    // The Time page reads the clock a moment after it is shown, and then every second.
    pages->setCurrentWidget(w.child<QWidget>("TimeDateSheet"));
    const QString expected = dateTimeText(SekToDateTime(FixedClock));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.text("DevTime") == expected; }, 10000))
        << w.text("DevTime").toStdString();
    EXPECT_FALSE(w.text("PcTime").isEmpty());

    // Set Time writes the clock and reads it back.
    ASSERT_TRUE(w.action("SetTimeAction")->isEnabled());
    const qsizetype before = w.instrument.requests().size();
    w.action("SetTimeAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.instrument.clockSets() == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.action("SetTimeAction")->isEnabled() && !shape->isVisible(); }, 10000));
    EXPECT_GT(w.instrument.requests().size(), before + 1);
    EXPECT_TRUE(w.messages.isEmpty());
}

TEST_P(LoginTest, ServiceDateIsWrittenAtMidnightAndReadBack)
{
    DeviceWindow w(GetParam());
    ASSERT_TRUE(w.started);
    w.open();
    w.action("LoginAction")->trigger();
    ASSERT_TRUE(w.form);
    const QDate next(2031, 5, 17);
    w.child<QDateEdit>("DvNextService")->setDate(next);
    w.child<QLineEdit>("DvLicence")->setText(QStringLiteral("NEW OWNER"));
    w.action("SetServiceDate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.action("SetServiceDate")->isEnabled(); }, 10000));
    const QByteArray info = w.instrument.deviceInfo();
    qint32 service = 0;
    std::memcpy(&service, info.constData() + 11, 4);
    EXPECT_EQ(service, DateTimeToSek(double(QDate(1899, 12, 30).daysTo(next))));
    EXPECT_EQ(info.mid(16, 10), QByteArray("NEW OWNER\0", 10));
    EXPECT_EQ(w.text("DvLicence"), QStringLiteral("NEW OWNER"));
    EXPECT_TRUE(w.messages.isEmpty());
}

// The General page shows the serial number whole, in the title too, as the Set-up page does.
TEST(Vt52Form, SerialNumbersAreShownWhole)
{
    const struct
    {
        qint32 serial;
        const char *text;
    } cases[] = { { 2'147'483'647, "2147483647" }, { -12, "-00000012" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SimOptions options;
        options.serial = c.serial;
        SimDeviceWindow w(Line::Direct, Station, options);
        ASSERT_TRUE(w.started);
        TVt52Form *form = w.open();
        w.action("LoginAction")->trigger();
        ASSERT_TRUE(w.form);
        EXPECT_EQ(w.text("DVSerialNo"), QLatin1String(c.text));
        EXPECT_EQ(w.text("DVserialno1"), QLatin1String(c.text));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("VT31/") + QLatin1String(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LoginTest, ::testing::Values(Line::Direct, Line::Bus),
    [](const auto &info) { return std::string(lineName(info.param)); });

const QString NoReply = QStringLiteral("No reply from Vt31!");
const QString ChecksumError = QStringLiteral("Checksum Error!");

struct FaultCase
{
    const char *name;
    Line line;
    std::function<void(SimFaults &)> set;
    QString message; // the start of the message the login ends with
    bool badNativeChecksum = false;
};

std::ostream &operator<<(std::ostream &os, const FaultCase &c)
{
    return os << lineName(c.line) << " " << c.name;
}

class LineFaultTest : public ::testing::TestWithParam<FaultCase>
{
};

// Each fault of the line ends the login in its message and closes the window; a new window
// then logs in as if nothing had happened.
TEST_P(LineFaultTest, EndsInItsMessageAndTheNextLoginWorks)
{
    const FaultCase &c = GetParam();
    SimFaults faults;
    // The first command is answered; the fault hits the second or third.
    faults.from = c.line == Line::Bus ? 4 : 3;
    if (c.set)
        c.set(faults);
    {
        DeviceWindow w(c.line, faults);
        ASSERT_TRUE(w.started);
        w.instrument.setBadNativeChecksum(c.badNativeChecksum);
        w.open();
        w.action("LoginAction")->trigger();
        ASSERT_EQ(w.messages.size(), 1);
        EXPECT_TRUE(w.messages.first().startsWith(c.message)) << w.messages.first().toStdString();
        EXPECT_TRUE(w.waitGone());
    }
    // Direct logins are quick; on the bus one more login is shown by a few of the faults.
    if (c.line == Line::Direct || c.message == NoReply) {
        DeviceWindow again(c.line, {}, 0);
        ASSERT_TRUE(again.started);
        again.open();
        again.action("LoginAction")->trigger();
        EXPECT_TRUE(again.messages.isEmpty());
        ASSERT_TRUE(again.form);
        EXPECT_EQ(again.text("DvId"), QStringLiteral("VT31"));
    }
}

auto late(int ms)
{
    return [ms](SimFaults &f) { f.lateMs = ms; };
}

INSTANTIATE_TEST_SUITE_P(Faults, LineFaultTest,
    ::testing::Values(
        FaultCase { "silent", Line::Direct, [](SimFaults &f) { f.silent = true; }, NoReply },
        FaultCase { "late", Line::Direct, late(3000), NoReply },
        // The reply stops after its first half: the time-out ends it.
        FaultCase { "gap", Line::Direct, [](SimFaults &f) { f.gapMs = 4000; }, NoReply },
        FaultCase { "truncated", Line::Direct, [](SimFaults &f) { f.truncateTo = 6; }, NoReply },
        FaultCase { "hangup", Line::Direct, [](SimFaults &f) { f.hangupAt = 3; }, NoReply },
        FaultCase { "bad checksum", Line::Direct, nullptr, ChecksumError, true },
        // Noise around a reply is skipped by the receiver; garbage alone is silence.
        FaultCase { "garbage only", Line::Direct,
            [](SimFaults &f) {
                f.garbageBefore = 40;
                f.truncateTo = 0;
            },
            NoReply },
        FaultCase { "silent", Line::Bus, [](SimFaults &f) { f.silent = true; }, NoReply },
        FaultCase { "late", Line::Bus, late(2000), NoReply },
        FaultCase { "gap", Line::Bus, [](SimFaults &f) { f.gapMs = 600; }, NoReply },
        FaultCase { "bad crc", Line::Bus, [](SimFaults &f) { f.badCrc = true; }, NoReply },
        FaultCase { "garbage", Line::Bus, [](SimFaults &f) { f.garbageBefore = 9; }, NoReply },
        FaultCase { "hangup", Line::Bus, [](SimFaults &f) { f.hangupAt = 4; }, NoReply },
        FaultCase {
            "endless polls", Line::Bus, [](SimFaults &f) { f.endlessBusy = true; }, NoReply },
        FaultCase { "instrument silent", Line::Bus, [](SimFaults &f) { f.instrumentSilent = true; },
            NoReply }),
    [](const auto &info) {
        QString name = QString::fromLatin1(lineName(info.param.line)) + QLatin1Char('_')
            + QString::fromLatin1(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

// Closing the window while a command waits ends the wait at once, without a message.
TEST(Vt52FormClose, DuringEachKindOfWait)
{
    struct Case
    {
        const char *name;
        Line line;
        std::function<void(SimFaults &)> set;
        int closeAtRequest;
    };
    const Case cases[] = {
        { "direct reply", Line::Direct, [](SimFaults &f) { f.silent = true; }, 2 },
        { "bus request", Line::Bus, [](SimFaults &f) { f.silent = true; }, 4 },
        { "bus polls", Line::Bus, [](SimFaults &f) { f.endlessBusy = true; }, 6 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimFaults faults;
        faults.from = c.line == Line::Bus ? 4 : 2;
        c.set(faults);
        DeviceWindow w(c.line, faults);
        ASSERT_TRUE(w.started);
        w.open();
        QObject::connect(&w.sim, &SimServer::requestReceived, w.form, [&w, &c](int n) {
            if (n == c.closeAtRequest)
                QTimer::singleShot(30, w.form, [&w] { w.form->close(); });
        });
        w.action("LoginAction")->trigger();
        EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(w.waitGone());
        EXPECT_LE(w.sim.requestCount(), c.closeAtRequest + 1);
        if (c.line == Line::Bus) {
            EXPECT_FALSE(MBModul->isPortOpen());
        }
    }
}

// The program quits while a command waits: every nested loop returns at once from then on,
// so the wait has to notice by itself.
TEST(Vt52FormQuit, DuringAWaitTheProgramStillEnds)
{
    for (const Line line : { Line::Direct, Line::Bus }) {
        SCOPED_TRACE(lineName(line));
        SimFaults faults;
        faults.from = line == Line::Bus ? 4 : 2;
        faults.silent = true;
        DeviceWindow w(line, faults);
        ASSERT_TRUE(w.started);
        w.open();
        int loginResult = -1;
        QObject::connect(&w.sim, &SimServer::requestReceived, w.form, [](int n) {
            if (n == 2)
                QTimer::singleShot(30, qApp, [] { QCoreApplication::exit(0); });
        });
        QTimer::singleShot(0, w.form, [&] {
            w.action("LoginAction")->trigger();
            loginResult = 0;
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        deadline.start(60000);
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_EQ(loginResult, 0);
        EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join(QLatin1Char('|')).toStdString();
    }
}

// The main window's close ends a running wait first.
TEST(Vt52FormClose, MainWindowClosingEndsTheWait)
{
    SimFaults faults;
    faults.silent = true;
    faults.from = 1;
    DeviceWindow w(Line::Direct, faults);
    ASSERT_TRUE(w.started);
    ModalAnswerer answerer;
    TMainForm main;
    main.setCommandLine({});
    main.show();
    QObject::connect(&w.sim, &SimServer::requestReceived, &main,
        [&main] { QTimer::singleShot(30, &main, [&main] { main.close(); }); });
    testenv::named<QAction>(&main, "Vt52Connect")->trigger();
    EXPECT_EQ(w.sim.requestCount(), 1);
    EXPECT_TRUE(answerer.messages.isEmpty())
        << answerer.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.findChild<TVt52Form *>() == nullptr; }, 5000));
}

TEST(Vt52Form, KeyFiltersAndBaudRates)
{
    const struct
    {
        char16_t typed;
        char16_t user; // 0: refused
        char16_t serial;
    } keys[] = {
        { u'a', u'A', 0 },
        { u'ä', u'Ä', 0 },
        { u'ü', u'Ü', 0 },
        { u'Z', u'Z', 0 },
        { u'7', u'7', u'7' },
        { u' ', u' ', u' ' },
        { u',', 0, 0 },
        { u'#', 0, 0 },
        { u'?', u'?', 0 },
        { u'%', u'%', 0 },
        { u'\b', u'\b', u'\b' },
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(int(k.typed));
        EXPECT_EQ(UserKeyFilter(QChar(k.typed)), QChar(k.user));
        EXPECT_EQ(SerialNoKeyFilter(QChar(k.typed)), QChar(k.serial));
    }
    EXPECT_EQ(BaudRateOf(0), 110);
    EXPECT_EQ(BaudRateOf(9), 38400);
    EXPECT_EQ(BaudRateOf(14), 256000);
    EXPECT_EQ(BaudRateOf(15), 38400);
    EXPECT_EQ(BaudRateOf(-1), 38400);

    // Typed into the licence field: upper case, refused characters dropped.
    TVt52Form form;
    form.show();
    auto *licence = testenv::named<QLineEdit>(&form, QStringLiteral("DvLicence"));
    QTest::keyClicks(licence, QStringLiteral("ab,c#1"));
    EXPECT_EQ(licence->text(), QStringLiteral("ABC1"));
}

// In the main window's client area the frame fits the fixed client area, with no spare room
// around the pages.
TEST(Vt52Form, FrameHoldsTheFixedClientArea)
{
    QMdiArea area;
    area.resize(960, 600);
    auto *form = new TVt52Form;
    QMdiSubWindow *window = area.addSubWindow(form);
    area.show();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(569, 358));
    EXPECT_EQ(window->contentsRect().size(), form->size());
}

// With the datalogger page shown after a login, all eight tabs are in view at once, whole.
TEST(Vt52Form, AllPagesFitTheTabBar)
{
    TVt52Form form;
    auto *pages = testenv::named<QTabWidget>(&form, QStringLiteral("PageControl1"));
    pages->setTabVisible(
        pages->indexOf(testenv::named<QWidget>(&form, QStringLiteral("RecorderSheet"))), true);
    form.show();
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    ASSERT_EQ(bar->count(), 8);
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(bar->tabText(i).toStdString());
        const QRect tab = bar->tabRect(i);
        EXPECT_GE(tab.left(), 0);
        EXPECT_LE(tab.right(), bar->width() - 1);
        EXPECT_GT(tab.width(), metrics.size(Qt::TextShowMnemonic, bar->tabText(i)).width());
    }
    EXPECT_EQ(bar->tabAt(QPoint(1, bar->height() / 2)), 0);
}

} // namespace
