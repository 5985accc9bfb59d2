// The main window: files from every source reach the right kind of window, failures are told
// (or not) as the user expects, the active child's menus and buttons come and go with it, and
// the placement survives a restart.
#include "MainForm.h"
#include "DataFileGen.h"
#include "Datalogger.h"
#include "DdeServer.h"
#include "Devdat.h"
#include "FileVer.h"
#include "Filewin.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "OptionsDlg.h"
#include "QtPrint.h"
#include "Registry.h"
#include "ScratchRegistry.h"
#include "Settings.h"
#include "TestMain.h"
#include "Txtwin.h"
#include "stdZelDlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

using testenv::named;

// A child window that brings menus and binds the Save button, as the data window will.
class MenuChild : public QWidget, public MdiChild
{
public:
    // The menus and the action belong to the child and are destroyed with it, so the form has to
    // let go of them when the window closes.
    MenuChild()
    {
        file = new QMenu(QStringLiteral("Child File"), this);
        edit = new QMenu(QStringLiteral("Child Edit"), this);
        save = new QAction(QStringLiteral("Child Save"), this);
    }
    // Group 0 takes the place of the main File menu. Group 2 matches no main menu and is put in
    // between, which gives Child File, D&evice, Child Edit, &Options and so on.
    QList<TMenuGroup> mergedMenus() const override { return { { 0, file }, { 2, edit } }; }
    // Binds the form's Save button to this child's own action, so that a click on the button
    // triggers save and a test can count it.
    void childActivated(MdiHost *form) override
    {
        form->BindChildButton(MdiHost::ChildButton::Save, save);
    }
    bool canClose() override { return !refuse; }

    QMenu *file;
    QMenu *edit;
    QAction *save;
    // Set by a test to make canClose() refuse, which must keep the whole form open.
    bool refuse = false;
};

class MainFormTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // FileVer is a global, filled only when nothing has set it yet and left in place for later
        // suites. The window title and the settings key expected further down, "Zel Interface
        // Software" and Software\Zel\KestrovaII, use these names, so a change here needs a change
        // there.
        if (!FileVer) {
            FileVer = new TFileVer(QString());
            FileVer->CompanyName = QStringLiteral("Zel");
            FileVer->FileDescription = QStringLiteral("Interface Software");
            FileVer->OriginalFilename = QStringLiteral("KestrovaII");
            FileVer->FileVersion = QStringLiteral("4.1.3.54");
        }
    }

    void SetUp() override
    {
        // Settings live both in globals and in a file. Both are reset, or a test would start with
        // the placement and modes that the one before it saved.
        resetSettingsToDefaults();
        QFile::remove(TRegistry::rootFileName(TRegRoot::CurrentUser));
        ASSERT_TRUE(m_dir.isValid());
    }

    // Hands over the command line before the form is shown, because the form acts on it at its
    // first show.
    std::unique_ptr<TMainForm> newForm(const QStringList &commandLine = {})
    {
        auto form = std::make_unique<TMainForm>();
        form->setCommandLine(commandLine);
        return form;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Writes a valid data file whatever the extension in name. The user's name holds the single
    // byte 0xFC for the u umlaut, which is not UTF-8, and ExtensionDecidesTheWindow checks that it
    // is shown as the proper letter.
    QString writeDataFile(const QString &name)
    {
        TDevice device;
        device.DeviceId = QByteArrayView("KII-7");
        device.User = "M\xfcller";
        device.Serial = 123;
        device.SaveToFile(path(name));
        return path(name);
    }

    // Uses EXPECT because ASSERT returns without a value and so does not compile in a function
    // that has one. The file is closed as the function ends, so the caller finds its content on
    // disk.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path(name);
    }

    static QMdiArea *clientArea(const TMainForm &form)
    {
        return named<QMdiArea>(&form, "ClientArea");
    }

    // In order of creation rather than of stacking, so that activating a window does not change
    // the result.
    static QStringList titles(TMainForm &form)
    {
        QStringList result;
        for (QMdiSubWindow *window : clientArea(form)->subWindowList(QMdiArea::CreationOrder))
            result.append(window->windowTitle());
        return result;
    }

    static QStringList menuTitles(TMainForm &form)
    {
        QStringList result;
        for (QAction *action : form.menuBar()->actions())
            result.append(action->text());
        return result;
    }

    // The fixture is built anew for each test, so each has its own folder, which is removed with
    // its contents afterwards.
    QTemporaryDir m_dir;
};

TEST_F(MainFormTest, ExtensionDecidesTheWindow)
{
    struct Case
    {
        const char *name;
        bool data;
    };
    // Only the last extension of the last path part counts: a.gdf.txt is text, and the dots in
    // x.gdf/file and /tmp/dir.dat/a belong to folders. A name that ends in a dot has no extension,
    // while .gdf alone counts as one.
    const Case cases[] = {
        { "a.gdf", true },
        { "a.GDF", true },
        { "b.Kdf", true },
        { "c.dat", true },
        { "d.TMP", true },
        { "a.GSF", false },
        { "a.MDF", false },
        { "a.TXT", false },
        { "a", false },
        { "a.gdf.txt", false },
        { "x.gdf/file", false },
        { "/tmp/dir.dat/a", false },
        { "a.", false },
        { ".gdf", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TMainForm::isDataFileName(QString::fromLatin1(c.name)), c.data) << c.name;

    auto form = newForm();
    // Answers modal boxes in place of a user and keeps their texts. It has to exist before the
    // files are opened, or an error box would wait for somebody to click.
    ModalAnswerer answerer;
    form->OpenDataFile(writeDataFile(QStringLiteral("log.gdf")));
    form->OpenDataFile(writeFile(QStringLiteral("notes.TXT"), "hello\r\nworld\r\n"));
    form->OpenDataFile(writeFile(QStringLiteral("plain"), "no extension"));
    // An empty name must be passed over quietly: the checks below find three windows and no
    // message.
    form->OpenDataFile(QString());

    const QList<QMdiSubWindow *> windows
        = clientArea(*form)->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 3);
    auto *data = qobject_cast<TFileChild *>(windows.at(0)->widget());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->windowTitle(), QStringLiteral("log.gdf"));
    EXPECT_EQ(data->Filename, path(QStringLiteral("log.gdf")));
    EXPECT_EQ(named<QLabel>(data, "Header")->text(), QStringLiteral("Datalogger KII-7"));
    // The serial number 123 is padded to eight digits.
    EXPECT_EQ(named<QLabel>(data, "DevSerialNo")->text(), QStringLiteral("Serialno.: 00000123"));
    EXPECT_EQ(named<QLabel>(data, "DevUser")->text(), QString::fromUtf8("User: M\xc3\xbcller"));
    EXPECT_TRUE(data->IsFileWin);
    EXPECT_EQ(data->FileExt, 1);
    auto *text = qobject_cast<TTxtWin *>(windows.at(1)->widget());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->windowTitle(), QStringLiteral("notes.TXT"));
    EXPECT_TRUE(qobject_cast<TTxtWin *>(windows.at(2)->widget()));
    // Text windows are not counted, so this gives 1 of the 3 windows.
    EXPECT_EQ(form->CountFileChildren(), 1);
    EXPECT_TRUE(answerer.messages.isEmpty());
}

TEST_F(MainFormTest, SecondOpenOfTheSameNameBringsTheWindowForward)
{
    auto form = newForm();
    form->show();
    const QString first = writeDataFile(QStringLiteral("First.gdf"));
    form->OpenDataFile(first);
    form->OpenDataFile(writeDataFile(QStringLiteral("second.kdf")));
    QMdiSubWindow *firstWindow = clientArea(*form)->subWindowList(QMdiArea::CreationOrder).at(0);
    // Minimized, so that the second open has to restore the window and not just activate it.
    firstWindow->showMinimized();

    form->OpenDataFile(first);
    EXPECT_EQ(clientArea(*form)->subWindowList().size(), 2);
    EXPECT_EQ(clientArea(*form)->activeSubWindow(), firstWindow);
    EXPECT_FALSE(firstWindow->isMinimized());

    // The same file under other names: its window comes forward, nothing is loaded.
    ModalAnswerer answerer;
    // A link whose name differs from First.gdf only in case, so this needs a file system that
    // tells the two apart; elsewhere the name would be taken and the link would fail.
    const QString alias = path(QStringLiteral("FIRST.GDF"));
    ASSERT_TRUE(QFile::link(first, alias));
    // The folder has to exist, since the system resolves sub/.. by going through it.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
    for (const QString &other : { alias, path(QStringLiteral("sub/../First.gdf")) }) {
        // Brings the other window forward first. Without this the first window would still be
        // active from the round before and the check would prove nothing.
        form->OpenDataFile(path(QStringLiteral("second.kdf")));
        form->OpenDataFile(other);
        EXPECT_EQ(clientArea(*form)->subWindowList().size(), 2);
        EXPECT_EQ(clientArea(*form)->activeSubWindow(), firstWindow) << other.toStdString();
    }
    EXPECT_TRUE(answerer.messages.isEmpty());
}

TEST_F(MainFormTest, FilesThatAreNotDataFiles)
{
    auto form = newForm();
    ModalAnswerer answerer;

    // Wrong header: told, with the full name on its own line.
    const QString bad = writeFile(QStringLiteral("bad.dat"), QByteArray(200, 'x'));
    // 200 bytes are enough for a header to be read, so it is the header's content that is refused
    // here and not its length.
    form->OpenDataFile(bad);
    EXPECT_EQ(answerer.messages, QStringList(QStringLiteral("Error Load File\n") + bad));

    // Shorter than a header: the read error is shown with the file's name.
    answerer.messages.clear();
    const QString shortFile = writeFile(QStringLiteral("short.gdf"), "KII");
    form->OpenDataFile(shortFile);
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_EQ(answerer.messages.at(0),
        QStringLiteral("Error Load File\n") + shortFile + QStringLiteral("\nStream read error"));

    EXPECT_TRUE(clientArea(*form)->subWindowList().isEmpty());
    // A wait cursor left over from a load that failed would stay over the whole program, so the
    // error paths have to take it back too.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Nothing keeps the files: they can be opened again at once.
    TDevice device;
    // Getting as far as the bad header means that the file could be opened, so the failed load no
    // longer holds it.
    EXPECT_EQ(device.OpenFile(bad, false), TDevice::OpenBadHeader);
}

TEST_F(MainFormTest, OpenMacroCases)
{
    struct Case
    {
        QStringList lines;
        std::optional<QString> name;
    };
    const Case cases[] = {
        { { "[Open(\"/Data/Log.gdf\")]" }, "/Data/Log.gdf" },
        { { "[oPeN(\"/data/MiXeD.GDF\")]" }, "/data/MiXeD.GDF" },
        { { "[open(\"/x/My (1), [copy].gdf\")]" }, "/x/My 1 copy.gdf" },
        // As our own open command sends it: the path whole.
        { { "[Open(\"file:///x/My%20%281%29%2C%20%5Bcopy%5D%22.gdf\")]" },
            "/x/My (1), [copy]\".gdf" },
        { { "[Open(\"/srv/OPEN/open.gdf\")]" }, "/srv/OPEN/open.gdf" },
        { { "Open /a b " }, " /a b " },
        { { "[Print(\"/a.gdf\")]" }, std::nullopt },
        { { "[Noop]", "[Open(\"/a.gdf\")]" }, std::nullopt },
        { { "[Open(\"/a.gdf\")]", "[Open(\"/b.gdf\")]" }, "/a.gdf" },
        { {}, std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TMainForm::openMacroArgument(c.lines), c.name) << c.lines.join('|').toStdString();
}

TEST_F(MainFormTest, MacroOverTheServiceOpensTheFile)
{
    auto form = newForm();
    // The service runs from construction on; the form is not shown in this test.
    ASSERT_TRUE(form->macroServiceListening());
    const QString name = writeDataFile(QStringLiteral("Mixed Case.GDF"));
    std::atomic<bool> sent { false };
    // sendMacro blocks until the form answers, and the form answers from this thread's event loop,
    // so the call needs a thread of its own.
    std::thread client([&] {
        // The path goes in the plain form, which drops brackets, parentheses and commas. The test
        // therefore relies on a temporary folder whose name has none of them.
        sent = DdeServer::sendMacro(DdeServer::ownServiceName(), QStringLiteral("System"),
            QStringLiteral("[Open(\"%1\")]\nignored").arg(name), 10000);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CountFileChildren() == 1; }, 10000));
    client.join();
    EXPECT_TRUE(sent);
    auto *child = qobject_cast<TFileChild *>(clientArea(*form)->subWindowList().at(0)->widget());
    // Blank and mixed case must both come through unchanged.
    EXPECT_EQ(child->Filename, name);
}

TEST_F(MainFormTest, DroppedFilesOpenInDropOrder)
{
    auto form = newForm();
    // Longer than the 255 characters a drop once carried: it must arrive whole.
    QString deep = m_dir.path();
    // Each round adds 24 characters, so the folder's path ends up between 300 and 323 long, while
    // each single folder name stays far below the limit that file systems set for one name.
    while (deep.size() < 300)
        deep += QStringLiteral("/folder-with-a-long-name");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longName = deep + QStringLiteral("/z.txt");
    // Opening the temporary QFile creates an empty file, which is closed again at the end of the
    // statement.
    QFile(longName).open(QIODevice::WriteOnly);

    // Deliberately out of alphabetical order, so that a form that sorted the names would fail the
    // check on the titles.
    const QStringList names
        = { writeFile(QStringLiteral("c.txt"), "c"), writeFile(QStringLiteral("a.txt"), "a"),
              longName, writeFile(QStringLiteral("b.txt"), "b") };
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(QUrl::fromLocalFile(name));
    mime.setUrls(urls);
    // Sent straight to the form, without the window system. Both events only point to mime, which
    // has to outlive them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);

    EXPECT_EQ(titles(*form), QStringList({ "c.txt", "a.txt", "z.txt", "b.txt" }));
    const QList<QMdiSubWindow *> windows
        = clientArea(*form)->subWindowList(QMdiArea::CreationOrder);
    // The title shows just z.txt, so the full name is compared as well to see that nothing was cut
    // off.
    EXPECT_EQ(qobject_cast<TTxtWin *>(windows.at(2)->widget())->FileName, longName);
}

TEST_F(MainFormTest, CommandLineOpensFilesInOrderAndRemembersMkDate)
{
    const QString data = writeDataFile(QStringLiteral("a.gdf"));
    const QString text = writeFile(QStringLiteral("b.txt"), "b");
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("W")));
    // A switch, two files that open, a folder and a missing file. The last two fail, which makes
    // the two messages waited for below.
    auto form = newForm(
        { QStringLiteral("/MKDATE"), data, text, m_dir.path(), path(QStringLiteral("gone.gdf")) });
    // Nothing of the command line is looked at before the first show.
    EXPECT_FALSE(form->MkDate());
    ModalAnswerer answerer;
    form->show();
    // The missing file comes last, so once its message is there the whole command line has been
    // dealt with and the titles can be compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.messages.size() == 2; }));
    EXPECT_TRUE(form->MkDate());
    EXPECT_EQ(titles(*form), QStringList({ "a.gdf", "b.txt" }));
    // What cannot be opened is told, in the order of the command line.
    EXPECT_TRUE(
        answerer.messages.at(0).startsWith(QStringLiteral("Cannot open file ") + m_dir.path()));
    EXPECT_TRUE(answerer.messages.at(1).endsWith(QStringLiteral("gone.gdf\nNo such file.")));

    // Later activations do not go through the command line again.
    form->hide();
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(clientArea(*form)->subWindowList().size(), 2);

    auto plain = newForm({ text });
    plain->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientArea(*plain)->subWindowList().size() == 1; }));
    // Without the switch the flag stays off, also after the file has been opened.
    EXPECT_FALSE(plain->MkDate());
}

TEST_F(MainFormTest, PlacementIsSavedOnCloseAndRestoredAtTheNextStart)
{
    {
        // Written and closed before the form is built, because the constructor already reads it.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(FileVer->GetRegistryKey(), true));
        reg.WriteInteger(QStringLiteral("SizeMode"), 7); // read as 7 and 3
        reg.CloseKey();
    }
    const QRect placed(37, 45, 640, 410);
    {
        auto form = newForm();
        // 7 and 3 leave 3, and the value is there before the form is shown.
        EXPECT_EQ(SizeMode, 3);
        form->show();
        form->move(placed.topLeft());
        form->resize(placed.size());
        // close() is what writes the placement, so its result has to be true before the stored
        // numbers are read.
        ASSERT_TRUE(form->close());
    }
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(FileVer->GetRegistryKey()));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("PosX")), placed.x());
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("PosY")), placed.y());
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("SizeWidth")), placed.width());
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("SizeHeight")), placed.height());
        EXPECT_EQ(reg.GetDataType(QStringLiteral("NoReg")), TRegDataType::rdInteger);
    }
    // Clears the globals that the first form set, so that the next form can only know the
    // placement from the settings file.
    resetSettingsToDefaults();
    auto next = newForm();
    // Compares pos(), which includes the window's frame, because move() above sets the same
    // corner; geometry() would leave the frame out.
    EXPECT_EQ(QRect(next->pos(), next->size()), placed);
}

TEST_F(MainFormTest, PlacementNeedsNoKeyAndAChildCanRefuseTheClose)
{
    auto form = newForm();
    // SetUp has removed the settings file, so this is the default that applies without a key.
    EXPECT_EQ(SizeMode, 0);
    auto *child = new MenuChild;
    child->refuse = true;
    clientArea(*form)->addSubWindow(child)->show();
    form->show();
    // One child that refuses is enough: close() returns false and the form stays on the screen,
    // ready for a second try.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    child->refuse = false;
    EXPECT_TRUE(form->close());
}

// A signal that comes while the close asks whether to save a read-out ends the program all the
// same: the question goes unanswered (Cancel, as its box's close gives), the read-out stays on
// disk as it was, and the placement of the window is written.
TEST_F(MainFormTest, ASignalWhileTheCloseAsksStillEndsTheProgram)
{
    const QRect placed(37, 45, 640, 410);
    const QString name = path(QStringLiteral("Vt31AB12CD.TMP"));
    makeDevice(DataFileShape {})->SaveToFile(name);
    // Read at once through a lambda, so that the bytes can be const and the file is closed again
    // before the form opens it.
    const QByteArray before = [&] {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        auto form = newForm();
        form->show();
        form->move(placed.topLeft());
        form->resize(placed.size());
        form->OpenDataFile(name);
        auto *child = form->findChild<TFileChild *>();
        ASSERT_TRUE(child);
        // The change that makes the close ask. An unchanged read-out would bring no box, and so no
        // moment for the signal.
        child->Device()->SetSessionSelected(1, false);
        ModalAnswerer answerer;
        answerer.answers = { QMessageBox::Cancel };
        // Called while the question is open, that is from within the close() that the timer below
        // starts.
        answerer.onMessage = [&form](const UserMessage &) { form->endUnattended(); };
        // Deferred into the event loop started below, so that the return of exec() shows that the
        // program has ended.
        QTimer::singleShot(0, form.get(), [&form] { form->close(); });
        // If the end does not come, exec() returns 7 after a minute and the check on 0 fails,
        // instead of the test hanging.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        deadline.start(60000);
        EXPECT_EQ(QApplication::exec(), 0);
        // Just the one question: the end must not ask again after the Cancel.
        EXPECT_EQ(answerer.messages.size(), 1);
    }
    // The unattended end is a global state; left on, it would reach into the tests that follow.
    setUnattendedEnd(false);
    EXPECT_EQ(testenv::storedPlacement(), placed);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(MainFormTest, MenusAndButtonsFollowTheActiveChild)
{
    auto form = newForm();
    const QStringList mainMenus = { "&File", "D&evice", "&Options", "&Window", "&Help" };
    EXPECT_EQ(menuTitles(*form), mainMenus);
    auto *saveButton = named<QToolButton>(form.get(), "ToolButton8");
    // With no child open these have nothing to act on and must be off, while ToolButton1 stays
    // usable. One view button is checked even so.
    for (const char *name : { "ToolButton8", "ToolButton3", "ToolButtonGraph",
             "ToolButtonViewGraTab", "ToolButtonViewTab" })
        EXPECT_FALSE(named<QToolButton>(form.get(), name)->isEnabled()) << name;
    EXPECT_TRUE(named<QToolButton>(form.get(), "ToolButtonViewGraTab")->isChecked());
    EXPECT_TRUE(named<QToolButton>(form.get(), "ToolButton1")->isEnabled());

    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto *child = new MenuChild;
    QMdiSubWindow *window = clientArea(*form)->addSubWindow(child);
    window->show();
    clientArea(*form)->setActiveSubWindow(window);
    EXPECT_EQ(menuTitles(*form),
        QStringList({ "Child File", "D&evice", "Child Edit", "&Options", "&Window", "&Help" }));
    EXPECT_TRUE(saveButton->isEnabled());
    // Listens to the child's own action, so the count shows that the click on the form's button
    // was passed on to it.
    QSignalSpy saved(child->save, &QAction::triggered);
    saveButton->click();
    EXPECT_EQ(saved.count(), 1);

    // A text child brings its File and Edit menus and its own Save.
    form->OpenDataFile(writeFile(QStringLiteral("t.txt"), "t"));
    EXPECT_EQ(menuTitles(*form),
        QStringList({ "&File", "D&evice", "&Edit", "&Options", "&Window", "&Help" }));
    // The text child's File menu has the same title as the main one, so the titles cannot tell
    // them apart. Comparing the actions shows that the main menu was really replaced.
    EXPECT_NE(
        form->menuBar()->actions().at(0), named<QMenu>(form.get(), "MainFileMenu")->menuAction());
    // The button now belongs to the text window: the first child's count stays at 1, and the t.BAK
    // file shows that the text was saved.
    saveButton->click();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("t.BAK"))));

    clientArea(*form)->setActiveSubWindow(window);
    EXPECT_TRUE(saveButton->isEnabled());
    // An ampersand in a menu text marks the shortcut letter, so the one in this title must be
    // doubled when it is listed: R&&D.
    child->setWindowTitle(QStringLiteral("R&D"));

    // The Window menu lists the children, the active one checked.
    QMenu *windowMenu = named<QMenu>(form.get(), "WindowMenu");
    // The list is made when the menu is about to open. Emitting the signal does the same without
    // putting the menu on the screen.
    emit windowMenu->aboutToShow();
    QStringList entries;
    for (QAction *action : windowMenu->actions()) {
        if (!action->isSeparator())
            entries.append(
                action->text() + (action->isChecked() ? QStringLiteral(" *") : QString()));
    }
    // The first five entries are the fixed commands; separators were left out above, so the
    // windows start at index 5.
    EXPECT_EQ(entries.mid(5), QStringList({ "&1 R&&D *", "&2 t.txt" }));
    emit windowMenu->aboutToShow();
    // Five commands, one separator and two windows make 8. A second opening that added to the old
    // list instead of replacing it would give more.
    EXPECT_EQ(windowMenu->actions().size(), 5 + 1 + 2);

    // subWindowList() returns a copy, so closing windows does not disturb the loop.
    for (QMdiSubWindow *open : clientArea(*form)->subWindowList())
        open->close();
    QApplication::processEvents();
    EXPECT_EQ(menuTitles(*form), mainMenus);
    EXPECT_FALSE(saveButton->isEnabled());
}

TEST_F(MainFormTest, MergeByGroupNumber)
{
    // The digits in each name are its group number. The menus are only compared by address, so
    // they need neither titles nor a form.
    QMenu f0, d1, o10, w10, h10, cf0, ce2, cv3, cd1, cx10;
    const QList<TMenuGroup> main
        = { { 0, &f0 }, { 1, &d1 }, { 10, &o10 }, { 10, &w10 }, { 10, &h10 } };
    // Reduces the merged groups to their menus, so that a result can be compared as one list.
    auto menus = [](const QList<TMenuGroup> &groups) {
        QList<QMenu *> result;
        for (const TMenuGroup &g : groups)
            result.append(g.Menu.data());
        return result;
    };
    EXPECT_EQ(menus(mergeMenuGroups(main, {})), QList<QMenu *>({ &f0, &d1, &o10, &w10, &h10 }));
    // Child group 0 replaces the main group 0, while 2 and 3, which the main form does not have,
    // go in by number between 1 and 10.
    EXPECT_EQ(menus(mergeMenuGroups(main, { { 0, &cf0 }, { 2, &ce2 }, { 3, &cv3 } })),
        QList<QMenu *>({ &cf0, &d1, &ce2, &cv3, &o10, &w10, &h10 }));
    EXPECT_EQ(menus(mergeMenuGroups(main, { { 1, &cd1 } })),
        QList<QMenu *>({ &f0, &cd1, &o10, &w10, &h10 }));
    // A child group replaces all main menus with its number, not just the first: one menu for
    // group 10 pushes out o10, w10 and h10 together.
    EXPECT_EQ(menus(mergeMenuGroups(main, { { 10, &cx10 } })), QList<QMenu *>({ &f0, &d1, &cx10 }));
}

TEST_F(MainFormTest, OnlyTheFirstDataWindowTiles)
{
    auto form = newForm();
    form->resize(900, 600);
    form->show();
    form->OpenDataFile(writeFile(QStringLiteral("t.txt"), "t"));
    form->OpenDataFile(writeDataFile(QStringLiteral("one.gdf")));
    // The viewport is the area the windows really have, without the frame or any scroll bars.
    const QRect area = clientArea(*form)->viewport()->rect();
    QList<QMdiSubWindow *> windows = clientArea(*form)->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 2);
    QList<QRect> tiled = { windows.at(0)->geometry(), windows.at(1)->geometry() };
    // Sorted from left to right, since the test leaves open which of the two windows gets the left
    // half.
    std::sort(tiled.begin(), tiled.end(), [](QRect a, QRect b) { return a.x() < b.x(); });
    // The right half takes what the division leaves over: of 901 pixels the left window gets 450
    // and the right one 451.
    EXPECT_EQ(tiled.at(0), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(
        tiled.at(1), QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height()));

    // The second data window must not move the others, because the user may have arranged them by
    // then.
    const QRect before = windows.at(0)->geometry();
    form->OpenDataFile(writeDataFile(QStringLiteral("two.gdf")));
    EXPECT_EQ(windows.at(0)->geometry(), before);
}

TEST_F(MainFormTest, OpenDialogStartsInTheDataFolderThenWhereTheUserWent)
{
    // A global that the Open dialog takes its first folder from. It is set before the form is
    // built.
    DataDir = m_dir.path();
    QDir(m_dir.path()).mkpath(QStringLiteral("sub"));
    const QString chosen = writeDataFile(QStringLiteral("sub/pick.gdf"));
    auto form = newForm();
    ModalAnswerer answerer;
    QStringList shownFolders;
    QStringList filters;
    QStringList titles;
    // What the name box and the list hold as the dialog opens.
    QStringList shownNames;
    QList<qsizetype> shownSelections;
    // Runs while the dialog is open, so what it shows can be read and then a choice made. The
    // variables are caught by reference, since they are checked after the dialog has gone.
    answerer.onDialog = [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        shownFolders.append(dialog->directory().absolutePath());
        filters = dialog->nameFilters();
        titles.append(dialog->windowTitle());
        // Typed, as a user would; the name box has the focus.
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        // Without these widgets the choice cannot be typed. The dialog is dismissed, or trigger()
        // would not return.
        if (!nameEdit || !list) {
            QMetaObject::invokeMethod(dialog, "reject");
            return;
        }
        shownNames.append(nameEdit->text());
        shownSelections.append(list->selectionModel()->selectedIndexes().size());
        nameEdit->setText(chosen);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    };
    named<QAction>(form.get(), "ActionOpen")->trigger();
    EXPECT_EQ(form->CountFileChildren(), 1);
    named<QAction>(form.get(), "ActionOpen")->trigger();
    named<QAction>(form.get(), "ActionOpen")->trigger();
    const QString sub = QDir(path(QStringLiteral("sub"))).absolutePath();
    // The data folder is used the first time only; afterwards the dialog opens where the last file
    // was picked.
    EXPECT_EQ(shownFolders, QStringList({ QDir(m_dir.path()).absolutePath(), sub, sub }));
    EXPECT_EQ(filters.size(), 5);
    EXPECT_EQ(form->CountFileChildren(), 1); // the later picks found its window
    EXPECT_EQ(titles, QStringList(3, QStringLiteral("Open A File")));
    // Each use starts with an empty name, also in the folder of the last pick.
    EXPECT_EQ(shownNames, QStringList(3, QString()));
    // No row may be selected as the dialog opens: a selection left from the last pick would be a
    // file the user has not chosen this time.
    EXPECT_EQ(shownSelections, QList<qsizetype>(3, 0));
}

// A read-out window closed without a save leaves its file in the folder of read-outs, out of
// sight in the user's data: the Open dialog leads there and shows it with its first filter.
TEST_F(MainFormTest, OpenDialogFindsAReadOutInItsFolder)
{
    // Set before DlReadOutFolder() is asked, so that the folder is worked out with the same
    // settings the form will use.
    DataDir = m_dir.path();
    const QString readOuts = DlReadOutFolder();
    ASSERT_TRUE(QDir().mkpath(readOuts));
    const QString readOut = readOuts + QStringLiteral("/Vt31C0FFEE.TMP");
    ASSERT_TRUE(QFile::copy(writeDataFile(QStringLiteral("readout.gdf")), readOut));
    // Takes the folder away even when an ASSERT leaves the test early. A read-out left behind
    // would make the copy above fail in the next run, since QFile::copy does not overwrite.
    auto cleanUp = qScopeGuard([&] { QDir(readOuts).removeRecursively(); });
    auto form = newForm();
    ModalAnswerer answerer;
    bool inSideBar = false;
    QStringList listed;
    answerer.onDialog = [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        inSideBar = dialog->sidebarUrls().contains(QUrl::fromLocalFile(readOuts));
        // Its entry is read whole.
        auto *sideBar = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
        // sizeHintForColumn gives the width of the widest entry, so a narrower view would cut a
        // name short.
        EXPECT_GE(sideBar->viewport()->width(), sideBar->sizeHintForColumn(0));
        // The user clicks the side bar's entry and finds the file there.
        dialog->setDirectory(readOuts);
        auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        // The file model reads a folder in the background, so its rows appear only after the event
        // loop has run for a while.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return list->model()->rowCount(list->rootIndex()) > 0; }, 5000));
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            listed.append(list->model()->index(row, 0, list->rootIndex()).data().toString());
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(readOut);
        QMetaObject::invokeMethod(dialog, "accept");
    };
    named<QAction>(form.get(), "ActionOpen")->trigger();
    EXPECT_TRUE(inSideBar);
    // Exactly this one name: the dialog's first filter, left as it was, must let .TMP files
    // through.
    EXPECT_EQ(listed, QStringList { QStringLiteral("Vt31C0FFEE.TMP") });
    EXPECT_EQ(form->CountFileChildren(), 1);
}

TEST_F(MainFormTest, HintsReachTheStatusLine)
{
    auto form = newForm();
    QStatusTipEvent tip(QStringLiteral("Open a file on disk"));
    // Sent to the tool bar, not to the form: a status tip that a widget does not handle goes up to
    // its parent, and that is how the form gets it.
    QApplication::sendEvent(named<QToolBar>(form.get(), "ToolBar1"), &tip);
    EXPECT_EQ(
        named<QLabel>(form.get(), "StatusLine")->text(), QStringLiteral("Open a file on disk"));
    form->SetInfoText(QStringLiteral("Line: 1 from: 9"));
    EXPECT_EQ(form->GetInfoText(), QStringLiteral("Line: 1 from: 9"));
    const QLabel *info = named<QLabel>(form.get(), "InfoPannel");
    // The width of the panel as long as its text fits.
    EXPECT_EQ(info->width(), 118);
    // The counter of a large file is shown whole, and the panel keeps that width after.
    const QString large = QStringLiteral("Line: 1000000 from: 10000000");
    form->SetInfoText(large);
    const int wide = info->width();
    // Measured against the contents rectangle, because the frame of the label also takes room from
    // its width.
    EXPECT_GE(info->contentsRect().width(), info->fontMetrics().horizontalAdvance(large));
    form->SetInfoText(QStringLiteral("Line: 1 from: 9"));
    // The panel grows for a long text but does not shrink again for a short one.
    EXPECT_EQ(info->width(), wide);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zel Interface Software"));
}

TEST_F(MainFormTest, ValueOfTheWrongTypeIsToldInOneBoxNamingTheFile)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/KestrovaII/online"));
    const QString file = TRegistry::rootFileName(TRegRoot::CurrentUser);
    // Read by the main window and the settings load, and by the main window alone.
    for (const char *name : { "SizeMode", "PosX" }) {
        SCOPED_TRACE(name);
        resetSettingsToDefaults();
        // With NoReg off the registration question would come up at the start and be one more
        // dialog to answer.
        NoReg = true;
        QFile::remove(file);
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(FileVer->GetRegistryKey(), true));
            // Text where a number is expected, under the right name, so that reading it fails by
            // type and not because it is missing.
            reg.WriteString(QLatin1String(name), QStringLiteral("three"));
        }
        ModalAnswerer answerer;
        {
            auto form = newForm();
            // A global that takes part in the start once the form shows, so it has to be made
            // first. It is deleted and set back to null below, after the form has gone.
            OptionsDlg = new TOptionsDlg;
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            QApplication::processEvents();
            ASSERT_TRUE(form->close());
        }
        delete OptionsDlg;
        OptionsDlg = nullptr;
        // SizeMode is read in two places, and both meet the wrong type, yet the user must see a
        // single box.
        ASSERT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join(u'|'));
        EXPECT_TRUE(answerer.messages[0].contains(QLatin1String(name)))
            << qPrintable(answerer.messages[0]);
        EXPECT_TRUE(answerer.messages[0].contains(file)) << qPrintable(answerer.messages[0]);
        EXPECT_EQ(answerer.titles[0], u"Error");
        EXPECT_EQ(answerer.icons[0], QMessageBox::Critical);
    }
}

TEST_F(MainFormTest, SettingsFilesThatCannotBeUsedAreToldOnce)
{
    // The data folders exist, so that the start asks nothing else.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/KestrovaII/online"));
    const QString blocker = writeFile(QStringLiteral("blocker"), "a plain file");
    const QString readOnly = path(QStringLiteral("read-only"));
    const struct
    {
        const char *name;
        QString folder; // of the user's settings
        bool unreadable; // else: cannot be written
        QString reason;
        // The default lets cases leave this out, but those that also give a content have to spell
        // it out, since the fields are filled in order.
        bool readOnlyFolder = false; // the file is there, its folder takes no new file
        QByteArray content; // of the file, when there is one
    } cases[] = {
        { "a damaged file", path(QStringLiteral("damaged")), true, QStringLiteral("damaged"), false,
            "[Software\\Zel\\KestrovaII]\n\"SizeMode\"=dword:3\n\xff\xfe\n" },
        { "a folder in the file's place", path(QStringLiteral("folder-in-place")), true,
            QStringLiteral("folder"), false, {} },
        { "the folder below a plain file", blocker + QStringLiteral("/KestrovaII"), false,
            QStringLiteral("is not a folder"), false, {} },
        { "a read-only folder", readOnly, false,
            QStringLiteral("the folder %1 cannot be written").arg(readOnly), true, {} },
    };
    // Permission bits do not hold back a process that runs as root, so the read-only case only
    // means something with the rights of an ordinary user.
    testenv::OrdinaryUserAccess ordinaryUser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        resetSettingsToDefaults();
        NoReg = true;
        // Must come before rootFileName(), whose result lies below this folder.
        TRegistry::setRootFolder(TRegRoot::CurrentUser, c.folder);
        const QString file = TRegistry::rootFileName(TRegRoot::CurrentUser);
        if (!c.content.isEmpty()) {
            QDir().mkpath(c.folder);
            QFile damaged(file);
            // The bytes 0xFF 0xFE at the end are not valid UTF-8, while the lines before them are
            // well formed: one bad spot is enough to call the file damaged.
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(c.content);
        } else if (c.unreadable) {
            // Makes a folder with the very name of the settings file, so that the path exists but
            // cannot be opened as a file.
            ASSERT_TRUE(QDir().mkpath(file));
        }
        // The settings are written while the folder still takes files, and only then is the right
        // to write taken away. The start can therefore read them, and just the save fails.
        if (c.readOnlyFolder) {
            QDir().mkpath(c.folder);
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(FileVer->GetRegistryKey(), true));
            reg.WriteBool(QStringLiteral("NoReg"), true);
            reg.CloseKey();
            ASSERT_TRUE(QFile::setPermissions(
                c.folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        }
        ModalAnswerer answerer;
        QStringList &messages = answerer.messages;
        {
            // A start as the program makes it: the main window, then the settings load.
            auto form = newForm();
            OptionsDlg = new TOptionsDlg;
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            QApplication::processEvents();
            // A file that cannot be read is told at the start. One that cannot be written stays
            // unnoticed until something is saved.
            ASSERT_EQ(messages.size(), c.unreadable ? 1 : 0);
            if (c.unreadable) {
                EXPECT_TRUE(messages[0].contains(file)) << qPrintable(messages[0]);
                EXPECT_TRUE(messages[0].contains(c.reason)) << qPrintable(messages[0]);
            }
            // A data window's close saves the settings, as does the exit.
            OptionsDlg->TableChanged = true;
            OptionsDlg->Save();
            OptionsDlg->Save();
            ASSERT_TRUE(form->close());
        }
        delete OptionsDlg;
        OptionsDlg = nullptr;
        // One box in all. For unreadable files it is the one from the start, so the later saves
        // must stay silent; for the others it comes from the first save that failed.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(file)) << qPrintable(messages[0]);
        if (!c.unreadable) {
            EXPECT_TRUE(messages[0].contains(QLatin1String("could not be saved")))
                << qPrintable(messages[0]);
            EXPECT_TRUE(messages[0].contains(c.reason)) << qPrintable(messages[0]);
        }
        // No file changed.
        if (!c.content.isEmpty()) {
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
            // The damaged file keeps its bytes, so that the user can still repair it: neither the
            // start nor the saves may replace it with defaults.
            EXPECT_EQ(damaged.readAll(), c.content);
        } else {
            // The folder standing in the file's place must still be one. In the unwritable cases
            // no folder may have appeared under the file's name.
            EXPECT_EQ(QFileInfo(file).isDir(), c.unreadable);
        }
        if (c.unreadable && c.content.isEmpty()) {
            EXPECT_TRUE(QDir(file).isEmpty());
        }
        if (c.readOnlyFolder) {
            // Just the settings file itself, so no temporary file of a failed save was left beside
            // it.
            EXPECT_EQ(
                QDir(c.folder).entryList(QDir::Files), QStringList({ QFileInfo(file).fileName() }));
            // The right to write is given back, or the temporary folder could not be removed at
            // the end of the test.
            QFile::setPermissions(c.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // sizeof counts the closing zero of the literal, hence the minus one: 12 bytes, as written.
    EXPECT_EQ(QFileInfo(blocker).size(), qint64(sizeof("a plain file") - 1));
    // An empty folder name puts the root back to its usual place for the tests that follow.
    TRegistry::setRootFolder(TRegRoot::CurrentUser, {});
}

TEST_F(MainFormTest, RegistrationQuestionIsActiveAboveTheMainWindowAtAFreshStart)
{
    // A fresh start as the program makes it: the question created on its own, before the main
    // window is shown, and the main window away from the middle of the screen.
    auto form = newForm();
    MainForm = form.get();
    // A third of the screen at its top left. On 1920 by 1080 the form's middle is near (320, 180)
    // and the screen's near (960, 540), so centring on the wrong one cannot go unnoticed.
    form->setGeometry(QRect(QPoint(0, 0), form->screen()->availableSize() / 3));
    stdZelDlg = new TstdZelDlg;
    // Off, so that the start does ask the question.
    NoReg = false;
    ModalAnswerer answerer;
    bool answered = false;
    bool active = false;
    QWidget *parent = nullptr;
    QWindow *transientParent = nullptr;
    QRect shownAt;
    QElapsedTimer waited;
    waited.start();
    answerer.onDialog = [&](QWidget *modal) {
        // May be called again while the same dialog is open. The flag makes sure that it is
        // answered once, and returning without a click leaves the dialog up for the next call.
        if (modal != stdZelDlg || answered)
            return;
        // The window system takes its time to activate a new window; give it some.
        active = QApplication::activeWindow() == modal;
        // After five seconds the dialog is answered even if it is not active, so the test fails on
        // the check below instead of running into its longer limit.
        if (!active && waited.elapsed() < 5000)
            return;
        answered = true;
        // Parent, window and place are noted before the click, because the dialog closes with it.
        parent = modal->parentWidget();
        transientParent = modal->windowHandle()->transientParent();
        shownAt = modal->frameGeometry();
        modal->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click();
    };
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    EXPECT_TRUE(active);
    EXPECT_EQ(parent, form.get());
    // The transient parent is what tells the window system to keep the question above the form;
    // the parent widget alone is not proof of it.
    EXPECT_EQ(transientParent, form->windowHandle());
    // In the middle of the screen, not of the main window.
    const QRect screen = form->screen()->availableGeometry();
    const QPoint offCentre = shownAt.center() - screen.center();
    // manhattanLength() adds the two offsets, so 4 allows about two pixels each way for rounding
    // halves and for the frame.
    EXPECT_LE(offCentre.manhattanLength(), 4)
        << ::testing::PrintToString(shownAt) << " on " << ::testing::PrintToString(screen);
    delete stdZelDlg;
    stdZelDlg = nullptr;
    // The globals must not outlive what they point to: the form is a local and goes at the end of
    // this test.
    MainForm = nullptr;
}

// The box that names a damaged settings file comes as the main window first shows, before
// that window has its place: it stands in the middle of the screen, as the start's questions do.
TEST_F(MainFormTest, StartBoxAboutADamagedSettingsFileStandsInTheMiddleOfTheScreen)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/KestrovaII/online"));
    resetSettingsToDefaults();
    NoReg = true;
    TRegistry::setRootFolder(TRegRoot::CurrentUser, path(QStringLiteral("damaged")));
    // A guard, so that the root goes back to its usual place even when an ASSERT ends the test
    // early.
    auto restoreRoot
        = qScopeGuard([] { TRegistry::setRootFolder(TRegRoot::CurrentUser, {}); });
    const QString file = TRegistry::rootFileName(TRegRoot::CurrentUser);
    QDir().mkpath(QFileInfo(file).path());
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[Software\\Zel\\KestrovaII]\n\xff\xfe\n");
    // Closed by hand, as the object lives to the end of the test and the bytes must be on disk
    // before the form reads them.
    damaged.close();

    // Left empty at first: an answerer in place from the start would take the box before it could
    // be shown and measured.
    std::optional<ModalAnswerer> afterwards; // answers what the exit has to say
    auto form = newForm();
    OptionsDlg = new TOptionsDlg;
    form->setGeometry(QRect(QPoint(0, 0), form->screen()->availableSize() / 3));
    QRect shownAt;
    QString text;
    bool shown = false;
    {
        MessagePresenterScope boxes(nullptr); // real boxes
        QTimer answer;
        // The box holds up form->show(), so the test cannot act after that call. The timer goes on
        // ticking in the box's own event loop and answers it from there.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // No box yet, or one not on the screen: the next tick looks again.
            if (!box || !box->isVisible())
                return;
            // Taken before the click, while the box still has its place.
            shownAt = box->frameGeometry();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start(10);
        form->show();
        shown = QTest::qWaitFor([&] { return shownAt.isValid(); }, 20000);
    }
    // Comes after the scope with the real boxes has ended and before the first ASSERT, so that
    // whatever the close below has to say is answered.
    afterwards.emplace();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(text.contains(file)) << qPrintable(text);
    const QRect screen = form->screen()->availableGeometry();
    const QPoint offCentre = shownAt.center() - screen.center();
    EXPECT_LE(offCentre.manhattanLength(), 4)
        << ::testing::PrintToString(shownAt) << " on " << ::testing::PrintToString(screen);
    ASSERT_TRUE(form->close());
    // The form goes first, while the options dialog still exists, and only then the dialog.
    form.reset();
    delete OptionsDlg;
    OptionsDlg = nullptr;
}

TEST_F(MainFormTest, NewChildWindowsLieInsideTheWorkspace)
{
    auto form = newForm();
    form->resize(900, 600);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ModalAnswerer answerer;
    form->OpenDataFile(writeDataFile(QStringLiteral("log.gdf")));
    // Text windows after the data window, more than fit in one cascade.
    for (int i = 0; i < 12; ++i) {
        // A new name each time, since opening the same one again would only bring its window
        // forward.
        form->OpenDataFile(writeFile(QStringLiteral("t%1.txt").arg(i), "text"));
        QApplication::processEvents();
        QMdiSubWindow *window = clientArea(*form)->activeSubWindow();
        ASSERT_TRUE(window && qobject_cast<TTxtWin *>(window->widget()));
        // Read anew in each round, because scroll bars that appeared would make the viewport
        // smaller.
        const QRect area = clientArea(*form)->viewport()->rect();
        EXPECT_TRUE(area.contains(window->geometry()))
            << i << ": " << ::testing::PrintToString(window->geometry()) << " in "
            << ::testing::PrintToString(area);
        // The area shows its scroll bars when a window reaches beyond it, so a hidden bar says
        // that all of them are inside, not just the newest.
        EXPECT_FALSE(clientArea(*form)->horizontalScrollBar()->isVisible()) << i;
        EXPECT_FALSE(clientArea(*form)->verticalScrollBar()->isVisible()) << i;
    }
    EXPECT_TRUE(answerer.messages.isEmpty());

    // The cascade steps on while the window fits, then starts at the top left again.
    const QRect area(0, 0, 300, 200);
    const QSize size(200, 150);
    EXPECT_EQ(TMainForm::NewChildPlace(area, size, std::nullopt, 20), QPoint(0, 0));
    EXPECT_EQ(TMainForm::NewChildPlace(area, size, QPoint(0, 0), 20), QPoint(20, 20));
    EXPECT_EQ(TMainForm::NewChildPlace(area, size, QPoint(20, 20), 20), QPoint(40, 40));
    // The step would lead to (60, 60), where a height of 150 ends at 210, below the 200 available,
    // so the cascade starts again. From (20, 20) it went to (40, 40), where the window ends at 240
    // and 190 and still fits.
    EXPECT_EQ(TMainForm::NewChildPlace(area, size, QPoint(40, 40), 20), QPoint(0, 0));
    // Here the width decides: 270 plus 200 is beyond 300, although the height would still fit.
    EXPECT_EQ(TMainForm::NewChildPlace(area, size, QPoint(250, 0), 20), QPoint(0, 0));
}

} // namespace
