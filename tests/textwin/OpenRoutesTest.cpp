// Every way a file reaches the program ends in a window or in a message that names the file
// and says why; nothing blocks on a FIFO, and a file already shown comes forward under any of
// its names.
#include "DdeServer.h"
#include "Devdat.h"
#include "FileModes.h"
#include "MainForm.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "QtPrint.h"
#include "Filewin.h"
#include "TestMain.h"
#include "Txtwin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same set of names is pushed through five ways of opening a file, and the messages and the
// number of windows are compared. The fixture prepares FIFOs, folders and a locked file.
// openThrough() builds a new main form for a request, drives the chosen route, waits for a
// message, counts the windows and then destroys the form or hands it to the caller. A
// ModalAnswerer lives through the whole call, because the routes may end in a modal box that
// nobody else would close.
enum class Route { Direct, CommandLine, Drop, Service, OpenDialog };

const char *routeName(Route route)
{
    switch (route) {
    case Route::Direct:
        return "direct";
    case Route::CommandLine:
        return "command line";
    case Route::Drop:
        return "drop";
    case Route::Service:
        return "file-open service";
    case Route::OpenDialog:
        return "Open dialog";
    }
    // The switch has no default, so a compiler can warn about a route without a name; this return
    // serves values outside the enum.
    return "?";
}

class OpenRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Nothing ever writes to the FIFOs, so a plain blocking open for reading would wait
        // forever.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.gdf")).constData(), 0600), 0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.txt")).constData(), 0600), 0);
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.gdf")));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.txt")));
        {
            // The device is gone before the lock is taken, so it holds nothing of the file itself.
            TDevice device;
            device.DeviceId = QByteArrayView("KII");
            device.SaveToFile(path("held.gdf"));
        }
        // Held by "another program": a lock on an open of its own.
        m_heldFd = ::open(QFile::encodeName(path("held.gdf")).constData(), O_RDONLY);
        ASSERT_GE(m_heldFd, 0);
        // flock() belongs to the open file, not to the process, so this lock also conflicts with
        // an open made by the form in the same process. LOCK_NB fails at once instead of waiting.
        ASSERT_EQ(::flock(m_heldFd, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the descriptor releases the lock. TearDown also runs when SetUp stopped early, and
    // then the descriptor is still -1.
    void TearDown() override
    {
        if (m_heldFd >= 0)
            ::close(m_heldFd);
    }

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // Opens name through the route; the messages the user saw.
    QStringList openThrough(Route route, const QString &name, TMainForm **formOut = nullptr)
    {
        ModalAnswerer answerer;
        auto form = std::make_unique<TMainForm>();
        form->setCommandLine(route == Route::CommandLine ? QStringList(name) : QStringList());
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QApplication::processEvents(); // the first activation, with its command line
        switch (route) {
        case Route::Direct:
        // On the command line route the name already went in through setCommandLine(), so this
        // call passes an empty one.
        case Route::CommandLine:
            form->OpenDataFile(route == Route::Direct ? name : QString());
            break;
        case Route::Drop: {
            // The data may live on the stack because sendEvent() returns only after the event was
            // handled. The enter event comes before the drop, as in a real drag.
            QMimeData mime;
            mime.setUrls({ QUrl::fromLocalFile(name) });
            QDragEnterEvent enter(
                QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &drop);
            break;
        }
        case Route::Service:
            testenv::named<DdeServer>(form.get(), "System")
                ->execute({ QStringLiteral("[Open(\"%1\")]").arg(name) });
            break;
        case Route::OpenDialog:
            // Set before the action is triggered, since the dialog runs modally inside trigger().
            // Other modal windows, such as the message that follows, are passed over.
            answerer.onDialog = [&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                if (!dialog)
                    return;
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(name);
                // accept() is protected in QFileDialog, so it is called by its name.
                QMetaObject::invokeMethod(dialog, "accept");
            };
            testenv::named<QAction>(form.get(), "ActionOpen")->trigger();
            break;
        }
        (void)QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }, 5000);
        // Counted while the form still exists; the tests read the number after the call.
        m_windows = testenv::named<QMdiArea>(form.get(), "ClientArea")->subWindowList().size();
        // Without this hand-over the form is destroyed on return. The caller then owns it.
        if (formOut)
            *formOut = form.release();
        return answerer.messages;
    }

    QTemporaryDir m_dir;
    int m_heldFd = -1;
    // Text and device windows open at the end of the latest openThrough() call.
    qsizetype m_windows = 0;
};

TEST_F(OpenRoutesTest, WhatCannotBeOpenedIsToldWithItsReason)
{
    struct Case
    {
        const char *name;
        const char *reason;
        bool throughDialog; // the dialog itself refuses folders and missing names
    };
    const Case cases[] = {
        { "missing.gdf", "No such file.", false },
        { "missing.txt", "No such file.", false },
        { "folder.gdf", "It is a folder, not a file.", false },
        { "folder.txt", "It is a folder, not a file.", false },
        { "pipe.gdf", "It is not a regular file.", true },
        { "pipe.txt", "It is not a regular file.", true },
        { "held.gdf", "It is in use by another window of this program or by another program.",
            true },
    };
    // Four routes with seven names and the dialog with three make 31 runs, each with a form of its
    // own.
    for (Route route :
        { Route::Direct, Route::CommandLine, Route::Drop, Route::Service, Route::OpenDialog }) {
        for (const Case &c : cases) {
            if (route == Route::OpenDialog && !c.throughDialog)
                continue;
            const QString name = path(c.name);
            const QStringList messages = openThrough(route, name);
            // The whole list is compared, so a second message for the same file fails too.
            EXPECT_EQ(messages,
                QStringList(
                    QStringLiteral("Cannot open file %1\n%2").arg(name, QLatin1String(c.reason))))
                << routeName(route) << " " << c.name;
            EXPECT_EQ(m_windows, 0) << routeName(route) << " " << c.name;
        }
    }
}

TEST_F(OpenRoutesTest, UnreadableFileIsToldAsPermissionDenied)
{
    const QString name = path("secret.txt");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Set after closing: the owner may write but not read.
    ASSERT_TRUE(file.setPermissions(QFile::WriteOwner));
    // Root reads every file; for this test it reads as its permission bits say.
    const testenv::BoundByPermissions bound;
    if (!bound.whyNot().empty())
        GTEST_SKIP() << bound.whyNot();
    // Some file systems ignore the permission bits. A real open shows whether the refusal can be
    // tested here at all.
    const int probe = ::open(QFile::encodeName(name).constData(), O_RDONLY);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "a file without read permission is still readable here";
    }
    EXPECT_EQ(openThrough(Route::Direct, name),
        QStringList(QStringLiteral("Cannot open file %1\nPermission denied.").arg(name)));
}

TEST_F(OpenRoutesTest, ProgramStaysResponsiveAfterAFifo)
{
    TMainForm *raw = nullptr;
    openThrough(Route::Service, path("pipe.txt"), &raw);
    // Owned at once, so that a failed assertion below still destroys the form.
    std::unique_ptr<TMainForm> form(raw);
    // Still serving: the next request is opened.
    QFile text(path("after.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("after\n");
    text.close();
    testenv::named<DdeServer>(form.get(), "System")
        ->execute({ QStringLiteral("[Open(\"%1\")]").arg(path("after.txt")) });
    // Exactly one window: the text file got its window and the FIFO left none behind.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return testenv::named<QMdiArea>(form.get(), "ClientArea")->subWindowList().size() == 1;
    }));
}

} // namespace
