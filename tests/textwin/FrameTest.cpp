// The frame around the windows: a stored placement that would start the program off every
// screen, a damaged settings file, the size of new windows, their captions, and the splash
// and about windows.
#include "AboutBox.h"
#include "FileVer.h"
#include "MainForm.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "OptionsDlg.h"
#include "QtPrint.h"
#include "Registry.h"
#include "Settings.h"
#include "StartScreen.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The global outlives the fixture: the first test that finds it null loads it and later
        // tests reuse it.
        if (!FileVer)
            FileVer = new TFileVer(testenv::binFile(QStringLiteral("KestrovaII")));
        ASSERT_EQ(FileVer->OriginalFilename, QStringLiteral("KestrovaII"));
        resetSettingsToDefaults();
        // Removed here as well as in TearDown, so a file left by a run that was broken off cannot
        // place the form.
        QFile::remove(TRegistry::rootFileName(TRegRoot::CurrentUser));
    }
    void TearDown() override { QFile::remove(TRegistry::rootFileName(TRegRoot::CurrentUser)); }

    QTemporaryDir m_dir;
};

TEST_F(FrameTest, PlacementOffEveryScreenIsBroughtBack)
{
    // The screens lie side by side: x runs from 0 to 3199, but the second one is only 1024 high.
    const QList<QRect> screens = { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) };
    struct Case
    {
        QRect stored;
        QRect placed;
    };
    // A rectangle is moved before it is shrunk. The one at x 4000 goes to the first screen, 1920 -
    // 800 = 1120, not to the right edge of the second. At y 1070 ten rows would still show, yet it
    // moves up to 1080 - 600 = 480. Only 3000x2000 is cut to the screen, and 0x-5 grows to
    // 320x240.
    const Case cases[] = {
        { { 100, 100, 800, 600 }, { 100, 100, 800, 600 } },
        { { 2000, 100, 800, 600 }, { 2000, 100, 800, 600 } }, // on the second screen
        { { 4000, 100, 800, 600 }, { 1120, 100, 800, 600 } }, // a screen that is gone
        { { -900, 50, 800, 600 }, { 0, 50, 800, 600 } },
        { { 100, -500, 800, 600 }, { 100, 0, 800, 600 } }, // its top above every screen
        { { 100, 1070, 800, 600 }, { 100, 480, 800, 600 } },
        { { 5000, 4000, 3000, 2000 }, { 0, 0, 1920, 1080 } },
        { { 10, 10, 0, -5 }, { 10, 10, 320, 240 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TMainForm::PlaceOnScreen(c.stored, screens), c.placed) << text(c.stored);

    {
        // The inner scope ends the writer before the form is constructed and reads the key.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(FileVer->GetRegistryKey(), true));
        reg.WriteInteger(QStringLiteral("SizeMode"), 3);
        reg.WriteInteger(QStringLiteral("PosX"), 5000);
        reg.WriteInteger(QStringLiteral("PosY"), 4000);
        reg.WriteInteger(QStringLiteral("SizeWidth"), 500);
        reg.WriteInteger(QStringLiteral("SizeHeight"), 400);
        reg.CloseKey();
    }
    // The form is never shown, so construction alone has to apply the stored placement.
    TMainForm form;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(QRect(form.pos(), form.size())))
        << text(QRect(form.pos(), form.size()));
    // 500x400 fits the screen, so only the position may change.
    EXPECT_EQ(form.size(), QSize(500, 400));
}

TEST_F(FrameTest, DamagedSettingsFileIsToldOnce)
{
    QFile file(TRegistry::rootFileName(TRegRoot::CurrentUser));
    // Opening a file for writing does not create its folder.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The section header lacks its closing bracket, which is the damage.
    file.write("[Software\\Zel\\KestrovaII\n");
    file.close();

    // The default folders exist: the start asks nothing about them.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/KestrovaII/online"));
    ModalAnswerer answerer;
    TMainForm form;
    form.setCommandLine({});
    // The settings load of a start, which finds what it cannot read for the main window to
    // tell.
    TOptionsDlg options;
    // The global points at a stack object from here on, and is cleared again before the first
    // assertion that could leave the test early.
    OptionsDlg = &options;
    form.show();
    // The second pass lets work queued during the first one run, so a repeated message would be
    // counted too.
    QApplication::processEvents();
    QApplication::processEvents();
    OptionsDlg = nullptr;
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages.at(0).contains(QStringLiteral("damaged")));
    EXPECT_TRUE(answerer.messages.at(0).contains(file.fileName()));
}

TEST_F(FrameTest, NewWindowsOpenAtAUsableSizeWithTheirNameAsCaption)
{
    // Two thirds of the area: 900x600 gives 600x400. For 300x200 that would be 200x133, so the
    // whole area is used instead, and an invalid size falls back to 640x420.
    EXPECT_EQ(TMainForm::NewChildSize(QSize(900, 600)), QSize(600, 400));
    EXPECT_EQ(TMainForm::NewChildSize(QSize(300, 200)), QSize(300, 200));
    EXPECT_EQ(TMainForm::NewChildSize(QSize()), QSize(640, 420));

    TMainForm form;
    form.setCommandLine({});
    form.resize(1000, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zel Interface Software"));
    for (const char *name : { "first.txt", "second.ini" }) {
        QFile file(m_dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        form.OpenDataFile(file.fileName());
    }
    const auto *area = testenv::named<QMdiArea>(&form, "ClientArea");
    const QSize expected = TMainForm::NewChildSize(area->viewport()->size());
    QStringList captions;
    // Creation order, not stacking order, so the captions come in the order the files were opened.
    for (QMdiSubWindow *window : area->subWindowList(QMdiArea::CreationOrder)) {
        EXPECT_EQ(window->size(), expected);
        captions.append(window->windowTitle());
    }
    EXPECT_EQ(captions, QStringList({ "first.txt", "second.ini" }));
}

TEST_F(FrameTest, SplashCopyrightFitsAndAboutButtonsHavePictures)
{
    TStartScreen splash;
    const QLabel *copyright = testenv::named<QLabel>(&splash, "Copyright");
    EXPECT_EQ(copyright->text(), FileVer->LegalCopyright);
    // Measured in the label's own font; a wider text would be cut off.
    EXPECT_LE(
        QFontMetrics(copyright->font()).horizontalAdvance(copyright->text()), copyright->width());

    TAboutBox box;
    EXPECT_FALSE(testenv::named<QPushButton>(&box, "IEBtn")->icon().isNull());
    EXPECT_FALSE(testenv::named<QPushButton>(&box, "MailBtn")->icon().isNull());
    // A link nothing can open is told, not dropped.
    ModalAnswerer answerer;
    EXPECT_FALSE(box.OpenLink(QStringLiteral("gopher://example.org/")));
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages.at(0).contains(QStringLiteral("gopher://example.org/")));
}

} // namespace
