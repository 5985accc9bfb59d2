// The list editor and the logger-object dialog, shown modally and answered as a user would.
#include "EditDlObj.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "TestMain.h"
#include "Vt52EditList.h"

#include <QFile>
#include <QKeyEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testenv::named;

QStringList userNames()
{
    // Ten names padded with spaces to 15 characters, the form in which the editor takes and
    // returns them: USER 3 is followed by nine spaces.
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names.append(QStringLiteral("USER %1").arg(i).leftJustified(15, QLatin1Char(' ')));
    return names;
}

// Types text key by key, as a keyboard would (also characters outside ASCII).
void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        // Qt's key codes for A to Z equal the codes of the capital letters, so an ASCII letter
        // gets its real key. Everything else goes out as Key_unknown and is told apart by the
        // event's text alone.
        const int key = c.isLetter() && c.unicode() < 128 ? c.toUpper().unicode()
                                                          : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QLineEdit *openEditor(QTableWidget *grid)
{
    // indexWidget() gives the editor that is open on the current cell. The result is null when no
    // editor is open, so callers have to check it.
    return qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
}

class ListDialogs : public testing::Test
{
protected:
    // The dialogs stay alive after they close, which lets the tests read their titles afterwards.
    // They are deleted here so that each test gets new ones.
    void TearDown() override
    {
        delete Vt52EditListDlg;
        Vt52EditListDlg = nullptr;
        delete EditDlObjForm;
        EditDlObjForm = nullptr;
    }
};

} // namespace

TEST(NameKeyFilter, UpperCasesAndAcceptsOnlyTheInstrumentsCharacters)
{
    // Small letters, umlauts included, become capitals, while the tab passes unchanged. A null
    // QChar means that the key is refused: the comma, #, *, _, sharp s and e acute leave no trace
    // in the result.
    const QString typed = QStringLiteral("az AZ09!%&+-./?\u00e4\u00f6\u00fc\u00c4,#*_\u00df\u00e9\t");
    const QString expected
        = QStringLiteral("AZ AZ09!%&+-./?\u00c4\u00d6\u00dc\u00c4\t");
    QString got;
    for (QChar c : typed) {
        const QChar f = FilterNameKey(c);
        if (!f.isNull())
            got += f;
    }
    EXPECT_EQ(got, expected);
}

TEST_F(ListDialogs, UserListShowsItsHeadingsAndIndexesAndCancelKeepsTheList)
{
    QStringList list = userNames();
    const QStringList before = list;
    ModalAnswerer answerer;
    QString caption, heading0, heading1;
    QStringList indexes, names;
    int current = -1;
    bool editorOpen = false;
    answerer.onDialog = [&](QWidget *modal) {
        auto *dialog = (modal == Vt52EditListDlg ? Vt52EditListDlg : nullptr);
        // The caption doubles as a mark that the dialog has been read, so a repeated call does not
        // append the rows a second time.
        if (!dialog || !caption.isEmpty())
            return;
        caption = dialog->windowTitle();
        auto *grid = named<QTableWidget>(dialog, "StringGrid1");
        heading0 = grid->horizontalHeaderItem(0)->text();
        heading1 = grid->horizontalHeaderItem(1)->text();
        for (int r = 0; r < grid->rowCount(); ++r) {
            indexes.append(grid->item(r, 0)->text());
            names.append(grid->item(r, 1)->text());
        }
        current = grid->currentRow();
        // The text is put into the open editor and not yet taken over by the grid. Cancel has to
        // drop this pending edit too.
        if (QLineEdit *edit = openEditor(grid)) {
            editorOpen = true;
            edit->setText(QStringLiteral("CHANGED"));
        }
        named<QPushButton>(dialog, "BitBtn2")->click();
    };
    // The arguments are the list, the code of its first entry, the length of a name and the row to
    // start on. A first code of 200 gives the user headings and 0 the location ones. The result is
    // 2 for Cancel and 1 for OK.
    EXPECT_EQ(EditDeviceList(list, 200, 15, 3), 2);
    EXPECT_EQ(caption, QStringLiteral("Edit User List"));
    EXPECT_EQ(heading0, QStringLiteral("Index"));
    EXPECT_EQ(heading1, QStringLiteral("User"));
    // The index column counts rows from 0, right-aligned to three places, and does not show the
    // codes from 200 on.
    EXPECT_EQ(indexes,
        (QStringList { "  0", "  1", "  2", "  3", "  4", "  5", "  6", "  7", "  8", "  9" }));
    EXPECT_EQ(names.value(3), QStringLiteral("USER 3")) << "shown without its padding";
    EXPECT_EQ(current, 3);
    EXPECT_TRUE(editorOpen);
    EXPECT_EQ(list, before);

    // Esc cancels too.
    answerer.onDialog = [&](QWidget *modal) {
        if (auto *dialog = (modal == Vt52EditListDlg ? Vt52EditListDlg : nullptr))
            QTest::keyClick(dialog, Qt::Key_Escape);
    };
    EXPECT_EQ(EditDeviceList(list, 0, 15, 0), 2);
    EXPECT_EQ(Vt52EditListDlg->windowTitle(), QStringLiteral("Edit Location List"));
    EXPECT_EQ(list, before);
}

TEST_F(ListDialogs, TypedNamesAreFilteredCutAtFifteenAndPadded)
{
    struct Case
    {
        QString typed;
        QString stored;
    };
    // Twenty letters are cut to the first 15, ending at O. In the second name the comma and # are
    // refused but the space stays, which leaves 8 characters and 7 spaces of padding.
    for (const Case &c : { Case { QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("ABCDEFGHIJKLMNO") },
             Case { QStringLiteral("m\u00fcller, #1"), QStringLiteral("M\u00dcLLER 1       ") },
             Case { QStringLiteral("abc"), QStringLiteral("ABC            ") } }) {
        SCOPED_TRACE(c.typed.toStdString());
        QStringList list = userNames();
        ModalAnswerer answerer;
        bool typed = false;
        answerer.onDialog = [&](QWidget *modal) {
            auto *dialog = (modal == Vt52EditListDlg ? Vt52EditListDlg : nullptr);
            if (!dialog || typed)
                return;
            typed = true;
            QLineEdit *edit = openEditor(named<QTableWidget>(dialog, "StringGrid1"));
            // Without an editor there is nothing to type into. Cancelling ends the modal dialog,
            // so the test fails on the result below instead of hanging.
            if (!edit) {
                named<QPushButton>(dialog, "BitBtn2")->click();
                return;
            }
            edit->clear();
            typeText(edit, c.typed);
            named<QPushButton>(dialog, "BitBtn1")->click(); // with the editor still open
        };
        EXPECT_EQ(EditDeviceList(list, 200, 15, 4), 1);
        EXPECT_TRUE(typed);
        // Row 4 alone may differ; the other nine names have to come back with their padding
        // intact.
        QStringList expected = userNames();
        expected[4] = c.stored;
        EXPECT_EQ(list, expected);
    }
}

TEST_F(ListDialogs, LoggerObjectDialogGivesBackTheTextOnlyOnOk)
{
    ModalAnswerer answerer;
    answerer.onDialog = [&](QWidget *modal) {
        if (modal != EditDlObjForm)
            return;
        named<QLineEdit>(EditDlObjForm, "Edit1")->setText(QStringLiteral("1,2,3,"));
        named<QPushButton>(EditDlObjForm, "BitBtnCancel")->click();
    };
    QString s = QStringLiteral("4,5,");
    // Cancel leaves the caller's string as it was, so the second dialog below has to open with
    // 4,5, again.
    EXPECT_EQ(EditLoggerObjects(s), 2);
    EXPECT_EQ(s, QStringLiteral("4,5,"));
    EXPECT_EQ(EditDlObjForm->windowTitle(), QStringLiteral("Logger Objecte Vt31"));

    QString shown;
    answerer.onDialog = [&](QWidget *modal) {
        if (modal != EditDlObjForm)
            return;
        auto *edit = named<QLineEdit>(EditDlObjForm, "Edit1");
        shown = edit->text();
        edit->setText(QStringLiteral("1,2,3,"));
        named<QPushButton>(EditDlObjForm, "BitBtnOk")->click();
    };
    EXPECT_EQ(EditLoggerObjects(s), 1);
    EXPECT_EQ(shown, QStringLiteral("4,5,"));
    EXPECT_EQ(s, QStringLiteral("1,2,3,"));
}

TEST_F(ListDialogs, LoggerObjectDialogSavesAndOpensItsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("objects.txt"));
    ModalAnswerer answerer;
    // Each step: what to do when the logger-object dialog is on top.
    QList<std::function<void()>> steps;
    QString fileToChoose;
    // Set from the moment a click is queued until its step returns, which for Save and Open is
    // after their file dialog has closed. Without it the answerer could queue the next step too
    // early.
    bool pending = false;
    answerer.onDialog = [&](QWidget *modal) {
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            // The name field ignores selectFile() while it has the focus: type into it.
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(fileToChoose);
            else
                files->selectFile(fileToChoose);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        } else if (modal == EditDlObjForm && !steps.isEmpty() && !pending) {
            // Open and Save bring up a file dialog: click once the answerer's poll returned.
            pending = true;
            QTimer::singleShot(0, EditDlObjForm, [&] {
                steps.takeFirst()();
                pending = false;
            });
        }
    };
    steps = {
        [&] {
            fileToChoose = file;
            named<QLineEdit>(EditDlObjForm, "Edit1")->setText(QStringLiteral("7,8,"));
            named<QPushButton>(EditDlObjForm, "BitBtnSave")->click();
        },
        [&] {
            // A different text first, so that getting 7,8, back proves that it came from the file.
            named<QLineEdit>(EditDlObjForm, "Edit1")->setText(QStringLiteral("other"));
            named<QPushButton>(EditDlObjForm, "BitBtnOpen")->click();
        },
        [&] { named<QPushButton>(EditDlObjForm, "BitBtnOk")->click(); },
    };
    QString s;
    EXPECT_EQ(EditLoggerObjects(s), 1);
    EXPECT_TRUE(steps.isEmpty());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the line with a carriage return and line feed; opening it has to strip them,
    // as the next check shows.
    EXPECT_EQ(saved.readAll(), QByteArray("7,8,\r\n"));
    EXPECT_EQ(s, QStringLiteral("7,8,")) << "the opened file's line replaced the text";
    EXPECT_TRUE(answerer.messages.isEmpty());
}
