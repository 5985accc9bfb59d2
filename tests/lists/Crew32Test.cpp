// The user-group library: found or not, and its dialog editing the group file the program
// names, reached through the program's binding.
#include "Crew32Head.h"
#include "FileVer.h"
#include "MainForm.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "TestMain.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

QString modulePath()
{
    return testenv::binFile(QStringLiteral("libCrew32.so"));
}

// An unreadable file gives a marker text, so a comparison can tell it from an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Has to return void because ASSERT_TRUE leaves the function with a plain return. A failure ends
// only this helper, and the calling test goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(Crew32Binding, CountsAsPresentOnlyWhenItLoadsWithBothRoutines)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("libCrew32.so"));
    // The name is right but the content cannot be loaded, so a check for mere existence would not
    // pass.
    writeAll(text, "not a library");
    struct Case
    {
        QString path;
        bool available;
    };
    // The last case is a library of the build that is not the group module, so being loadable is
    // not enough either.
    for (const Case &c : { Case { modulePath(), true },
             Case { dir.filePath(QStringLiteral("missing.so")), false },
             Case { text, false },
             Case { testenv::binFile(QStringLiteral("libVt31link.so")), false } }) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(Crew32Available(c.path), c.available);
    }
    // The program looks in its own folder, where the build puts the module.
    EXPECT_EQ(Crew32LibraryPath(), modulePath());
    EXPECT_TRUE(Crew32Available());
    EXPECT_EQ(UserGroupFileName(QStringLiteral("/data")), QStringLiteral("/data/UserGrpName.TXT"));

    // Without the library the edit does nothing and says nothing.
    ModalAnswerer answerer;
    EditUserGroups(dir.path(), dir.filePath(QStringLiteral("missing.so")));
    EditUserGroups(dir.path(), testenv::binFile(QStringLiteral("libVt31link.so")));
    EXPECT_TRUE(answerer.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(UserGroupFileName(dir.path())));
}

TEST(Crew32Binding, MainWindowOffersGroupsWhenTheLibraryIsThere)
{
    // FileVer is global and may already be set by an earlier test in the same process, so it is
    // filled only when null, and before the form is built.
    if (!FileVer) {
        FileVer = new TFileVer(QString());
        FileVer->CompanyName = QStringLiteral("Zel");
        FileVer->OriginalFilename = QStringLiteral("KestrovaII");
    }
    TMainForm form;
    // Compared with the library's real state, so the check holds with or without the module.
    EXPECT_EQ(testenv::named<QAction>(&form, "ActionGroupList")->isVisible(), Crew32Available());
}

TEST(Crew32Module, ListsTheGroupsOfTheFile)
{
    QTemporaryDir dir;
    const QString file = UserGroupFileName(dir.path());
    // Mixes CR LF, a bare LF and an empty line; the empty line must not count as a group.
    writeAll(file, "NIGHT SHIFT=USER 0, USER 3\r\n\r\nMAINTENANCE\nDAY=MEIER\r\n");
    QLibrary library(modulePath());
    ASSERT_TRUE(library.load());
    using GetGrpListFn = qint32 (*)(const char *, char *, qint32);
    // resolve returns an untyped function pointer, so this signature has to match the routine
    // exactly; the compiler cannot check it.
    auto list = reinterpret_cast<GetGrpListFn>(library.resolve("GetGrpList"));
    ASSERT_NE(list, nullptr);
    char buffer[64];
    EXPECT_EQ(list(QFile::encodeName(file).constData(), buffer, sizeof(buffer)), 3);
    EXPECT_STREQ(buffer, "NIGHT SHIFT\r\nMAINTENANCE\r\nDAY\r\n");
    // Eight bytes hold seven characters and the closing zero, hence "NIGHT S". The result is still
    // 3: it counts the groups in the file, not those that fitted.
    EXPECT_EQ(list(QFile::encodeName(file).constData(), buffer, 8), 3);
    EXPECT_STREQ(buffer, "NIGHT S");
    EXPECT_EQ(list(QFile::encodeName(dir.filePath(QStringLiteral("none"))).constData(), buffer,
                  sizeof(buffer)),
        0);
    EXPECT_STREQ(buffer, "");
    // A folder can't be read as a file and gives -1, while a file that does not exist counts as
    // one with no groups and gives 0.
    EXPECT_EQ(list(QFile::encodeName(dir.path()).constData(), buffer, sizeof(buffer)), -1);
    // The list pointer is invalid from here on, so unloading comes last.
    library.unload();
}

TEST(Crew32Module, OkWritesTheEditedGroupsAndCancelWritesNothing)
{
    QTemporaryDir dir;
    const QString file = UserGroupFileName(dir.path());
    const QByteArray before = "NIGHT SHIFT=USER 0,USER 3\r\nDAY=MEIER\r\n";
    writeAll(file, before);

    struct Case
    {
        bool ok;
        QByteArray after;
    };
    // Cancel has to run first: the file is written only once, and the OK case starts from what
    // Cancel left. With two groups present, the new one is named GROUP 3 and goes to the end.
    for (const Case &c : { Case { false, before },
             Case { true,
                 "NIGHT SHIFT=USER 0,USER 3\r\nDAY=MEIER\r\nGROUP 3=USER 5,USER 6\r\n" } }) {
        SCOPED_TRACE(c.ok ? "OK" : "Cancel");
        ModalAnswerer answerer;
        QStringList shown;
        bool done = false;
        answerer.onDialog = [&](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            // The handler can be called again while a dialog is up; the flag keeps it to one pass,
            // so a second group is never added.
            if (done || !dialog)
                return;
            done = true;
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("GroupList"));
            auto *members = dialog->findChild<QPlainTextEdit *>(QStringLiteral("Members"));
            auto *add = dialog->findChild<QPushButton *>(QStringLiteral("NewButton"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            if (!list || !members || !add || !buttons) {
                // Closing the dialog lets EditUserGroups return instead of waiting forever; the
                // list of shown groups then stays empty and the test fails.
                dialog->reject();
                return;
            }
            // Read before the new group is added, so it holds only what came from the file.
            for (int i = 0; i < list->count(); ++i)
                shown.append(list->item(i)->text());
            add->click();
            // The empty line is dropped and the blanks around USER 6 are trimmed, which gives
            // "USER 5,USER 6" in the file.
            members->setPlainText(QStringLiteral("USER 5\n\n USER 6 \n"));
            buttons->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        };
        EditUserGroups(dir.path(), modulePath());
        EXPECT_TRUE(done);
        EXPECT_EQ(shown, (QStringList { QStringLiteral("NIGHT SHIFT"), QStringLiteral("DAY") }));
        EXPECT_EQ(readAll(file), c.after);
        EXPECT_TRUE(answerer.messages.isEmpty()) << answerer.messages.join(' ').toStdString();
    }
}

TEST(Crew32Module, RefusedNamesAndUnwritableFilesKeepTheDialogOpen)
{
    QTemporaryDir dir;
    const QString file = UserGroupFileName(dir.path());
    writeAll(file, "DAY=MEIER\r\n");
    // Declared ahead of the handler that captures it by reference, and filled further down before
    // the dialog opens.
    std::function<void(QDialog *, QPlainTextEdit *, QDialogButtonBox *)> act;
    ModalAnswerer answerer;
    int step = 0;
    // Stays true until the click has returned, including the time its message is up. Without it
    // the handler would take that message for a dialog lacking the controls and reject it, or
    // queue a second click.
    bool pending = false;
    answerer.onDialog = [&](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog || pending)
            return;
        auto *members = dialog->findChild<QPlainTextEdit *>(QStringLiteral("Members"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (!members || !buttons) {
            dialog->reject();
            return;
        }
        // OK brings up a message of its own: click once the answerer's poll has returned.
        pending = true;
        // The three pointers are copied because the handler's locals are gone when the timer
        // fires. With the dialog as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [&, dialog, members, buttons] {
            act(dialog, members, buttons);
            pending = false;
        });
    };
    act = [&](QDialog *dialog, QPlainTextEdit *members, QDialogButtonBox *buttons) {
        // Each pass takes the next step. A refused OK leaves the dialog open, so the handler is
        // called again and moves on.
        switch (step++) {
        case 0: // a comma in a user name
            members->setPlainText(QStringLiteral("MEIER,SCHULZ"));
            buttons->button(QDialogButtonBox::Ok)->click();
            break;
        case 1: // a folder now stands where the file was: it cannot be written
            members->setPlainText(QStringLiteral("SCHULZ"));
            QFile::remove(file);
            QDir().mkdir(file);
            buttons->button(QDialogButtonBox::Ok)->click();
            break;
        default:
            dialog->reject();
        }
    };
    EditUserGroups(dir.path(), modulePath());
    // Two refused clicks and the final reject make three; an OK that closed the dialog would leave
    // the count lower.
    EXPECT_EQ(step, 3);
    ASSERT_EQ(answerer.messages.size(), 2);
    EXPECT_TRUE(answerer.messages[0].contains(QLatin1Char(',')));
    EXPECT_TRUE(answerer.messages[1].contains(file)) << answerer.messages[1].toStdString();
    EXPECT_TRUE(QFileInfo(file).isDir()) << "nothing was written in its place";
}
