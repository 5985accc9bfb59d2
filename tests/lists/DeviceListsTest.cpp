// The User and Datalogger pages of the device window against the simulated instrument on a
// pseudo-terminal: the lists and their editor, the recorder options, the recorder commands,
// the logger objects and the read-out into a data window.
#include "BusModule.h"
#include "Datalogger.h"
#include "EditDlObj.h"
#include "FileVer.h"
#include "ListsTestSupport.h"
#include "MainForm.h"
#include "ModBus.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "Settings.h"
#include "SimInstrument.h"
#include "SimServer.h"
#include "TestMain.h"
#include "Vt31.h"
#include "Vt52EditList.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vt31sim;

namespace {

// Upper limit in milliseconds for one wait. QTest::qWaitFor returns as soon as its condition
// holds, so the long limit costs time only when a test is about to fail.
constexpr int WaitMs = 20000;

// The instrument on a pseudo-terminal, and the settings that make the device window use it.
class SimLineFixture : public testing::Test
{
protected:
    // The device window goes before the main window. m_form is a QPointer, so the delete does
    // nothing when a test or the window itself has already removed it. In the read-out tests that
    // never set m_form, the device window is a child of the main window's MDI area and goes with
    // m_main.
    void TearDown() override
    {
        delete m_form.data();
        delete m_main;
        // The globals are cleared along with the objects they point to; otherwise the next test in
        // this process would start with dangling pointers.
        MainForm = nullptr;
        setProgramHost(nullptr);
        // The two dialogs are globals that are not deleted when they close, so each test has to
        // remove them for the next one to start with none.
        delete Vt52EditListDlg;
        Vt52EditListDlg = nullptr;
        delete EditDlObjForm;
        EditDlObjForm = nullptr;
    }

    // Builds the simulated instrument, puts it behind the pseudo-terminal and points the program's
    // global line settings at it. This must run before a device window logs in. The options fix
    // what the instrument has logged, for example sessions = 0 for an empty recorder.
    void start(const SimOptions &options = {})
    {
        // The instrument has to exist before the server starts, because the stream handler passes
        // incoming bytes straight to it and sends back what feed() returns.
        m_instrument = std::make_unique<SimInstrument>(options);
        m_sim.setStreamHandler(
            [this](QByteArrayView bytes) { return m_instrument->feed(bytes.toByteArray()); });
        SimLineOptions o;
        QString error;
        ASSERT_TRUE(m_sim.start(o, &error)) << error.toStdString();
        Nv620Select = false;
        // The port name is taken from the server after start() has succeeded, so the device window
        // opens the terminal this test serves.
        Vt52ComName = m_sim.path();
        Vt52ComSpeed = 9;
        // The bus module is made by the first test that needs it. TearDown leaves it alone, so
        // later tests in the same process share it.
        if (!MBModul)
            CreateBusModule(nullptr);
    }

    // A logged-in device window of its own.
    void login()
    {
        // The tests read the lists and options straight after login(), so the trigger is expected
        // to return with the login finished. A window that closed itself shows as a null m_form,
        // and any message collected by then fails the login with its text.
        m_form = new TVt52Form;
        m_form->show();
        action("LoginAction")->trigger();
        ASSERT_TRUE(m_form);
        ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    }

    // The main window, which opens the read-out.
    void mainWindow()
    {
        // Set once and kept for later tests. The program name matters: the read-out folder lies
        // below a folder of that name, which one of the tests blocks with a plain file.
        if (!FileVer) {
            FileVer = new TFileVer(QString());
            FileVer->CompanyName = QStringLiteral("Zel");
            FileVer->OriginalFilename = QStringLiteral("KestrovaII");
        }
        m_main = new TMainForm;
        MainForm = m_main;
        setProgramHost(m_main);
        m_main->show();
    }

    // The instrument logged as options say, and the user reads it out from the main window's
    // Device menu.
    void readOutFromTheMenu(const SimOptions &options)
    {
        // The instrument comes first, because the menu action opens a device window that uses the
        // line settings made by start().
        start(options);
        mainWindow();
        testenv::named<QAction>(m_main, "Vt52ReadRec")->trigger();
    }

    // Finds a widget or action of the device window by its object name. The result is null once
    // the window is gone, so a caller that dereferences it needs the window alive.
    template <typename T> T *child(const char *name) const
    {
        return m_form ? testenv::named<T>(m_form, QLatin1String(name)) : nullptr;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }
    // Idle means that the Shape1 indicator is hidden. A window that is gone counts as not idle, so
    // a wait on it runs into its time limit instead of touching a deleted widget.
    bool idle() const { return m_form && !child<QWidget>("Shape1")->isVisible(); }
    // Requests of one object since the mark.
    QList<SimRecord> requestsOf(quint8 obj, qsizetype from = 0) const
    {
        // The parameter from is an index into the whole request log. A test takes
        // requests().size() as its mark before it acts: with a mark of 12, entries 0 to 11 are
        // skipped. In these tests object 6 carries list entries, 20 the recorder options, and 21
        // the recorder's blocks and commands.
        QList<SimRecord> out;
        const auto &all = m_instrument->requests();
        for (qsizetype i = from; i < all.size(); ++i) {
            if (all[i].obj == obj)
                out.append(all[i]);
        }
        return out;
    }
    QStringList readOutFiles() const
    {
        // A folder that does not exist gives an empty list, so this also works before the first
        // read-out has made it.
        return QDir(m_folder).entryList({ QStringLiteral("*.TMP") }, QDir::Files);
    }

    // The order of the members matters. They are destroyed in reverse, so the server, whose
    // handler uses the instrument, goes before it. The references m_messages and m_folder have to
    // follow the objects they refer to.
    std::unique_ptr<SimInstrument> m_instrument;
    SimServer m_sim;
    // A QPointer, because the device window can disappear by itself, as it does when the line
    // fails. The tests then wait for isNull().
    QPointer<TVt52Form> m_form;
    TMainForm *m_main = nullptr;
    // The messages no answerer of a test takes, collected instead of shown.
    ModalAnswerer m_answerer;
    QStringList &m_messages = m_answerer.messages;
    liststest::ReadOutFolder m_tmp;
    const QString &m_folder = m_tmp.path;
};

using UserPage = SimLineFixture;
using DataloggerPage = SimLineFixture;
using ReadOut = SimLineFixture;

} // namespace

TEST_F(UserPage, ListsShowEveryEntryByCodeAndTheChoiceIsWritten)
{
    // Places are numbered from 0 and users from 200, so row 3 of the user box stands for code 203
    // while row 7 of the place box is simply 7.
    start();
    login();
    auto *users = child<QComboBox>("DvUserComBo");
    auto *places = child<QComboBox>("DvLocationCombo");
    ASSERT_EQ(users->count(), 10);
    ASSERT_EQ(places->count(), 100);
    EXPECT_EQ(users->itemText(3).trimmed(), QStringLiteral("USER 3"));
    EXPECT_EQ(places->itemText(57).trimmed(), QStringLiteral("PLACE 57"));
    EXPECT_EQ(users->currentIndex(), 0);
    EXPECT_EQ(places->currentIndex(), 0);
    EXPECT_FALSE(action("SetPidLocAction")->isEnabled());
    // The set-up page edits the names of location 0 and user 200.
    EXPECT_EQ(child<QLineEdit>("DvUser")->text(), QStringLiteral("USER 0"));
    EXPECT_EQ(child<QLineEdit>("DvLocation")->text(), QStringLiteral("PLACE 0"));

    // setCurrentIndex() does not emit activated(), which Qt sends for a choice made by the user.
    // The signal is therefore emitted by hand, after both boxes are set, so that one write carries
    // both choices.
    places->setCurrentIndex(7);
    users->setCurrentIndex(3);
    emit places->activated(7);
    ASSERT_TRUE(action("SetPidLocAction")->isEnabled());
    action("SetPidLocAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_instrument->deviceInfo()[32] == 7; }, WaitMs));
    // Bytes of a QByteArray are char, which may be signed: without the cast 203 could read as -53.
    EXPECT_EQ(quint8(m_instrument->deviceInfo()[33]), 203);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, WaitMs));
    // With the choice written nothing is pending, so the action is disabled again.
    EXPECT_FALSE(action("SetPidLocAction")->isEnabled());
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(UserPage, EditorWritesOnlyChangedNamesAndCancelWritesNothing)
{
    // Three rounds on row 4: a changed name that is cancelled, OK with the name as it was, and OK
    // with a new name. Only the last may reach the instrument.
    start();
    login();
    auto *users = child<QComboBox>("DvUserComBo");
    struct Case
    {
        bool ok;
        QString name; // typed into row 4
        int writes;
    };
    for (const Case &c : { Case { false, QStringLiteral("NEW NAME"), 0 },
             Case { true, QStringLiteral("USER 4"), 0 }, Case { true, QStringLiteral("ABC"), 1 } }) {
        SCOPED_TRACE(c.name.toStdString());
        const qsizetype mark = m_instrument->requests().size();
        ModalAnswerer answerer;
        bool answered = false;
        // The answerer can report the same dialog more than once while it is open; the flag makes
        // sure that it is filled in and clicked a single time.
        answerer.onDialog = [&](QWidget *modal) {
            if (modal != Vt52EditListDlg || answered)
                return;
            answered = true;
            auto *grid = testenv::named<QTableWidget>(Vt52EditListDlg, "StringGrid1");
            grid->item(4, 1)->setText(c.name);
            testenv::named<QPushButton>(Vt52EditListDlg, c.ok ? "BitBtn1" : "BitBtn2")->click();
        };
        action("ActionEdUser")->trigger();
        // An enabled action and an idle line together show that the editor is closed and its
        // writes are done, so the requests can be counted.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return action("ActionEdUser")->isEnabled() && idle(); }, WaitMs));
        EXPECT_TRUE(answered);
        const QList<SimRecord> writes = requestsOf(6, mark);
        ASSERT_EQ(writes.size(), c.writes);
        if (c.writes) {
            EXPECT_EQ(writes[0].mode, ModeWrite);
            // The record is the code, the name padded to 15 characters and a zero byte: 0xCC is
            // 204, that is 200 + row 4, and 1 + 15 + 1 gives 17. The literal is split because A, B
            // and C are hex digits and would be read as part of the escape. The size is given
            // because of the zero byte.
            EXPECT_EQ(writes[0].data, QByteArray("\xCC" "ABC            \0", 17));
            EXPECT_EQ(m_instrument->listEntry(204), writes[0].data);
            EXPECT_EQ(users->itemText(4).trimmed(), QStringLiteral("ABC"));
        }
    }
    EXPECT_EQ(users->currentIndex(), 0) << "the instrument's current user stays chosen";
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(DataloggerPage, ShowsTheOptionsAndWritesAnEditOnSet)
{
    SimOptions options;
    // 125 seconds have to show as 2 minutes and 5 seconds.
    options.logger.interval = 125;
    start(options);
    login();
    auto *pages = child<QTabWidget>("PageControl1");
    auto *minutes = child<QSpinBox>("DlTimeMin");
    auto *seconds = child<QSpinBox>("DltimeSec");
    auto *bar = child<QProgressBar>("DlUsedBar");
    EXPECT_EQ(minutes->value(), 2);
    EXPECT_EQ(seconds->value(), 5);
    EXPECT_EQ(bar->property("barColour").toString(), QStringLiteral("blue"));
    EXPECT_EQ(bar->value(), quint8(m_instrument->recorderOptions()[17]));
    EXPECT_FALSE(action("SetRecOptAction")->isEnabled());

    // An edit pending while the page polls: the poll leaves the controls as the user set them.
    pages->setCurrentWidget(child<QWidget>("RecorderSheet"));
    minutes->setValue(60);
    seconds->setValue(59);
    // click() emits clicked() as a press by the user does; setChecked() would change the button
    // without that signal.
    child<QRadioButton>("DLMemoryModeRadio1")->click();
    ASSERT_TRUE(action("SetRecOptAction")->isEnabled());
    const qsizetype mark = m_instrument->requests().size();
    // At least one request for the options after the mark, followed by an idle line, shows that a
    // poll has come and gone since the edit. Without this wait the checks below could pass before
    // any poll had a chance to overwrite the controls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsOf(20, mark).size() >= 1 && idle(); }, WaitMs));
    EXPECT_EQ(minutes->value(), 60);
    EXPECT_EQ(seconds->value(), 59);
    EXPECT_TRUE(action("SetRecOptAction")->isEnabled());

    action("SetRecOptAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_instrument->recorderOptions()[0] == char(0x10); }, WaitMs));
    const QByteArray stored = m_instrument->recorderOptions();
    // The interval is stored in seconds with the low byte first: 60 * 60 + 59 = 3659 = 0x0E4B, so
    // byte 1 holds 0x4B and byte 2 holds 0x0E.
    EXPECT_EQ(quint8(stored[1]) | quint8(stored[2]) << 8, 3659);
    // The bar was blue after the login, so red shows that the page has taken over the new options,
    // not just that the instrument has them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar->property("barColour").toString() == QStringLiteral("red"); }, WaitMs));
    EXPECT_FALSE(action("SetRecOptAction")->isEnabled());
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(DataloggerPage, ClearAsksFirstAndNoSendsNothing)
{
    start();
    login();
    // No comes first, while there is still data to lose. The check after the loop then sees the
    // state left by Yes.
    for (auto answer : { QMessageBox::No, QMessageBox::Yes }) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        const qsizetype mark = m_instrument->requests().size();
        ModalAnswerer answerer;
        answerer.answers = { answer };
        action("RecClrAction")->trigger();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return action("RecClrAction")->isEnabled() && idle(); }, WaitMs));
        ASSERT_EQ(answerer.messages.size(), 1);
        EXPECT_EQ(answerer.messages[0], QStringLiteral("Are you sure that all data should be deleted?"));
        const QList<SimRecord> sent = requestsOf(21, mark);
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(sent.isEmpty());
        } else {
            ASSERT_EQ(sent.size(), 1);
            // The clear command is a single C sent to object 21, the same object that the read-out
            // uses for its blocks.
            EXPECT_EQ(sent[0].data, QByteArray("C"));
        }
    }
    EXPECT_TRUE(m_instrument->recorderBlocks().isEmpty());
}

TEST_F(DataloggerPage, LoggerObjectsAreWrittenFromTheEditedLineAndCancelSendsNothing)
{
    start();
    login();
    const QByteArray before = m_instrument->recorderOptions();
    struct Case
    {
        bool ok;
        QString line;
        QByteArray objects;
    };
    // The logger objects are 12 bytes starting at offset 3 of the recorder options. 255 marks a
    // place without an object.
    const QByteArray none(12, char(255));
    // An empty field becomes 255, so 1,,3 gives 01 FF 03 and nine more FF. Numbers keep their low
    // byte: 300 is 0x12C and gives 2C, -1 gives FF. The last field gives D2, the low byte of 1234
    // (0x4D2) and not of 12345 (0x3039), so a field counts with its first four characters.
    for (const Case &c : { Case { false, QStringLiteral("5,"), before.mid(3, 12) },
             Case { true, QStringLiteral("1,,3"), QByteArray("\x01\xFF\x03", 3) + none.left(9) },
             Case { true, QStringLiteral("300,-1,12345"), QByteArray("\x2C\xFF\xD2", 3) + none.left(9) } }) {
        SCOPED_TRACE(c.line.toStdString());
        const qsizetype mark = m_instrument->requests().size();
        ModalAnswerer answerer;
        QString shown;
        answerer.onDialog = [&](QWidget *modal) {
            if (modal != EditDlObjForm || !shown.isNull())
                return;
            auto *edit = testenv::named<QLineEdit>(EditDlObjForm, "Edit1");
            shown = edit->text();
            edit->setText(c.line);
            testenv::named<QPushButton>(EditDlObjForm, c.ok ? "BitBtnOk" : "BitBtnCancel")->click();
        };
        action("EditLogObjAction")->trigger();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return action("EditLogObjAction")->isEnabled() && idle(); }, WaitMs));
        // Compared in the cancelled round alone: it comes first, and the later rounds change what
        // the instrument holds, so the bytes in before would no longer match.
        if (!c.ok) {
            // The line of what the instrument holds.
            TLoggerObjects held;
            std::memcpy(held.data(), before.constData() + 3, held.size());
            EXPECT_EQ(shown, LoggerObjectLine(held));
        }
        EXPECT_EQ(m_instrument->recorderOptions().mid(3, 12), c.objects);
        // The page also reads object 20, when it polls for instance, so the writes have to be
        // picked out by their mode.
        const QList<SimRecord> writes = [&] {
            QList<SimRecord> w;
            for (const SimRecord &r : requestsOf(20, mark))
                if (r.mode == ModeWrite)
                    w.append(r);
            return w;
        }();
        EXPECT_EQ(writes.size(), c.ok ? 1 : 0);
    }
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(ReadOut, OpensTheLoggedValuesInADataWindow)
{
    SimOptions options;
    options.logger.sessions = 3;
    options.logger.length = 40;
    ModalAnswerer answerer;
    readOutFromTheMenu(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readOutFiles().size() == 1; }, WaitMs))
        << answerer.messages.join('|').toStdString() << m_instrument->requests().size();
    const QString path = m_folder + QLatin1Char('/') + readOutFiles().constFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_main->CountFileChildren() == 1; }, WaitMs));
    EXPECT_TRUE(answerer.messages.isEmpty()) << answerer.messages.join('|').toStdString();
    // The data window holds its file; a copy is read.
    const QString copy = testenv::homeDir() + QStringLiteral("/readout-copy.GDF");
    // QFile::copy() does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(path, copy));
    liststest::expectFileHoldsLog(copy, *m_instrument);
    TDevice device;
    ASSERT_EQ(device.OpenFile(copy, true), TDevice::OpenOk);
    EXPECT_EQ(device.GetUser().trimmed(), QByteArray("USER 0"));
    device.CloseFile();
    QFile::remove(copy);

    // The device window made room for the data window.
    TVt52Form *form = nullptr;
    QMdiSubWindow *deviceWindow = nullptr;
    // The main window made this device window, so it has to be looked up among the MDI children by
    // its type.
    for (QMdiSubWindow *w : testenv::named<QMdiArea>(m_main, "ClientArea")->subWindowList()) {
        if (auto *f = qobject_cast<TVt52Form *>(w->widget())) {
            form = f;
            deviceWindow = w;
        }
    }
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(deviceWindow->isMinimized());
    // From here action() and child() work on the window that the menu opened.
    m_form = form;
    EXPECT_TRUE(action("GetRecDataAction")->isEnabled());
    EXPECT_FALSE(child<QWidget>("ProgressPanel")->isVisible());
    // Every block once, in order, and the empty reply.
    const QList<SimRecord> reads = requestsOf(21);
    // Counted from the very first request, so the total also shows that the login sends nothing to
    // object 21. With 5 blocks there have to be 6 reads.
    EXPECT_EQ(reads.size(), m_instrument->recorderBlocks().size() + 1);
}

// A read-out closed without a save is the user's data: it is kept in the user's own folder,
// not in the temporary folder, which a reboot or the system's clean-up empties.
TEST_F(ReadOut, ClosedWithoutASaveItOutlivesTheTemporaryFolder)
{
    SimOptions options;
    options.logger.sessions = 2;
    options.logger.length = 30;
    ModalAnswerer answerer;
    readOutFromTheMenu(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_main->CountFileChildren() == 1; }, WaitMs))
        << answerer.messages.join('|').toStdString();
    ASSERT_EQ(readOutFiles().size(), 1) << m_tmp.temporaryEntries().join(' ').toStdString();
    // The read-out must already lie in the user's folder while its window is open; nothing is
    // moved there on closing.
    EXPECT_TRUE(m_tmp.temporaryEntries().isEmpty());
    const QString path = m_folder + QLatin1Char('/') + readOutFiles().constFirst();

    // The window is closed unchanged (no question), the temporary folder emptied.
    for (QMdiSubWindow *w : testenv::named<QMdiArea>(m_main, "ClientArea")->subWindowList()) {
        // The device window stays open; every other child is a data window and is closed.
        if (!qobject_cast<TVt52Form *>(w->widget()))
            w->close();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_main->CountFileChildren() == 0; }, WaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the file is let go
    EXPECT_TRUE(answerer.messages.isEmpty()) << answerer.messages.join('|').toStdString();
    // Stands for the clean-up by the system. The file at path has to survive it with its full
    // content.
    QDir(m_tmp.temporary).removeRecursively();
    liststest::expectFileHoldsLog(path, *m_instrument);
}

// A full disk or a folder that cannot be made: one box says where and why, and the read data
// wait for a second try.
TEST_F(ReadOut, AFolderThatCannotBeMadeIsToldAndTheReadOutSavedOnceItCan)
{
    // Two levels above the read-out folder: /d/KestrovaII/x gives /d.
    const QString dataHome = QFileInfo(QFileInfo(m_folder).path()).path();
    SimOptions options;
    options.logger.sessions = 1;
    options.logger.length = 20;
    start(options);
    for (const bool tryAgain : { false, true }) {
        SCOPED_TRACE(tryAgain ? "Yes" : "No");
        login();
        const QString blocker = dataHome + QStringLiteral("/KestrovaII");
        QDir().mkpath(dataHome);
        // Opening for writing creates an empty plain file where the program needs a folder, so
        // making the path below it fails with ENOTDIR, the error text expected in the box.
        QFile(blocker).open(QIODevice::WriteOnly);
        ModalAnswerer answerer;
        answerer.answers = { tryAgain ? QMessageBox::Yes : QMessageBox::No };
        answerer.onMessage = [&](const UserMessage &message) {
            EXPECT_EQ(message.kind, MessageKind::Error);
            EXPECT_EQ(message.buttons, MessageButtons::YesNo);
            // The obstacle goes in both rounds while the box is still open. With Yes the second
            // try succeeds; with No nothing may be saved although it now could be.
            QFile::remove(blocker); // the user makes room
        };
        action("GetRecDataAction")->trigger();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return action("GetRecDataAction")->isEnabled(); }, WaitMs));
        ASSERT_EQ(answerer.messages.size(), 1);
        EXPECT_TRUE(answerer.messages[0].contains(QDir::toNativeSeparators(m_folder)))
            << answerer.messages[0].toStdString();
        EXPECT_TRUE(answerer.messages[0].contains(qt_error_string(ENOTDIR)))
            << answerer.messages[0].toStdString();
        EXPECT_EQ(readOutFiles().size(), tryAgain ? 1 : 0);
        if (tryAgain)
            liststest::expectFileHoldsLog(
                m_folder + QLatin1Char('/') + readOutFiles().constFirst(), *m_instrument);
        EXPECT_TRUE(m_tmp.temporaryEntries().isEmpty());
        EXPECT_TRUE(m_form);
        delete m_form.data();
        // The next round needs its place free again for the blocking file, and a window of its
        // own, which login() makes.
        QDir(dataHome).removeRecursively();
    }
}

TEST_F(ReadOut, AnEmptyDataloggerSaysSoAndWritesNothing)
{
    SimOptions options;
    options.logger.sessions = 0;
    start(options);
    login();
    ModalAnswerer answerer;
    action("GetRecDataAction")->trigger();
    // The action comes back after the message, so an empty recorder leaves the window open and
    // ready for another try.
    ASSERT_TRUE(QTest::qWaitFor([&] { return action("GetRecDataAction")->isEnabled(); }, WaitMs));
    EXPECT_EQ(answerer.messages, QStringList { QStringLiteral("The Datalogger is Empty!") });
    EXPECT_TRUE(readOutFiles().isEmpty());
}

TEST_F(ReadOut, TheWindowMayGoWhileAReadOutMessageWaits)
{
    // A quit or a logout closes the device window while the read-out's message box waits; the
    // read-out must not touch the window after the box.
    SimOptions options;
    options.logger.sessions = 0;
    start(options);
    login();
    ModalAnswerer answerer;
    // The handler runs while the read-out is still waiting for its box, so the window is deleted
    // in the middle of that call. The QPointer turns null, which ends the wait below.
    answerer.onMessage = [this](const UserMessage &) { delete m_form.data(); };
    action("GetRecDataAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form.isNull(); }, WaitMs));
    EXPECT_EQ(answerer.messages, QStringList { QStringLiteral("The Datalogger is Empty!") });
    EXPECT_TRUE(readOutFiles().isEmpty());
}

TEST_F(ReadOut, ALineThatFailsMidwayLeavesNoFileAndSaysSo)
{
    SimOptions options;
    options.logger.sessions = 3;
    options.logger.length = 60;
    start(options);
    login();
    // With more than three blocks, two good replies cannot complete the read-out.
    ASSERT_GT(m_instrument->recorderBlocks().size(), 3);
    SimFaults faults;
    // With 40 replies sent so far, 41 and 42 still go out and the silence starts at 43. The count
    // is taken after the login, whose replies must not be hit.
    faults.from = m_sim.replyCount() + 3; // the first two blocks come, then silence
    faults.silent = true;
    m_sim.setFaults(faults);
    ModalAnswerer answerer;
    action("GetRecDataAction")->trigger();
    // A failed line closes the device window by itself, so the wait is for the window to go, not
    // for the action to be enabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form.isNull(); }, WaitMs));
    // Why the line failed, then what became of the read-out.
    ASSERT_EQ(answerer.messages.size(), 2);
    EXPECT_TRUE(answerer.messages[0].startsWith(QStringLiteral("No reply from Vt31!")));
    EXPECT_TRUE(answerer.messages[1].contains(QStringLiteral("no file was written")));
    // Looks for entries of every kind and not just *.TMP, so a partial file under another name
    // would be found as well.
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
