// The save dialog: the type decides the extension, whatever was typed; the folder of the
// proposed path exists when the dialog opens; an existing file is only returned after Yes.
#include "SaveFileDialog.h"
#include "FilewinSupport.h"
#include "ModalAnswerer.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace savedialog;

namespace {

TEST(SaveFileDialogRules, FiltersAndForcedExtensions)
{
    // Indices count from 1 to 5: anything lower becomes 1, anything higher 5.
    EXPECT_EQ(clampFilterIndex(0), 1);
    EXPECT_EQ(clampFilterIndex(-3), 1);
    EXPECT_EQ(clampFilterIndex(4), 4);
    EXPECT_EQ(clampFilterIndex(9), 5);
    // The fifth type is offered only when it is asked for by its index. A type stands in the list
    // at its index minus 1.
    EXPECT_EQ(filterList(4).size(), 4);
    EXPECT_EQ(filterList(5).size(), 5);
    EXPECT_TRUE(filterList(5).at(4).startsWith(QStringLiteral("Klima File <*.KDF>")));
    EXPECT_TRUE(filterList(1).at(0).startsWith(QStringLiteral("Data File *.GDF")));

    struct Case
    {
        const char *typed;
        int filter;
        const char *result;
    };
    // Only what follows the last dot of the name is replaced, so "a.b.c" with type 4 becomes
    // "a.b.CSV", and a dot in a folder's name is no extension. An index outside the range gives
    // ".GDF" at both ends: 7 isn't pulled down to 5 as clampFilterIndex would do.
    const Case cases[] = {
        { "/d/report.txt", 1, "/d/report.GDF" },
        { "/d/a.b.c", 4, "/d/a.b.CSV" },
        { "/d/plain", 3, "/d/plain.TXT" },
        { "/d/x.GSF", 2, "/d/x.GSF" },
        { "/d/k", 5, "/d/k.KDF" },
        { "/d.dir/name", 0, "/d.dir/name.GDF" },
        { "/d/name", 7, "/d/name.GDF" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(withForcedExtension(QString::fromUtf8(c.typed), c.filter),
            QString::fromUtf8(c.result))
            << c.typed;

    // The preset is cut at the first dot of the name, unlike the forced extension, which looks for
    // the last one. A path ending in a slash has no name to offer.
    EXPECT_EQ(presetName(QStringLiteral("/data/2024-05/J.Smith")), QStringLiteral("J"));
    EXPECT_EQ(presetName(QStringLiteral("/data/log.GDF")), QStringLiteral("log"));
    EXPECT_EQ(presetName(QStringLiteral("/data/")), QString());
}

// Answers the file dialog: types a name and picks a type.
struct FileDialogAnswer
{
    QString typed;
    int filter = 0; // 0: the one preselected
};

class SaveFileDialogRun : public ::testing::Test
{
protected:
    // The handler keeps its own copy of the answers and takes one for each file dialog. It writes
    // to the members of this fixture, so the answerer must not outlive the test.
    void answerWith(ModalAnswerer &answerer, QList<FileDialogAnswer> answers)
    {
        answerer.onDialog = [this, answers](QWidget *modal) mutable {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            // Message boxes come through here too; they are left to the answerer's own list of
            // answers.
            if (!dialog)
                return;
            seenFolders.append(dialog->directory().absolutePath());
            seenFilters.append(dialog->selectedNameFilter());
            // This is the object name of the name field in Qt's own file dialog. A native dialog
            // has no such child, and the lookup would give null.
            seenTyped.append(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text());
            if (answers.isEmpty()) {
                // Running out of answers cancels the dialog, so a loop that asks again still comes
                // to an end.
                dialog->reject();
                return;
            }
            const FileDialogAnswer answer = answers.takeFirst();
            if (answer.filter > 0)
                dialog->selectNameFilter(dialog->nameFilters().at(answer.filter - 1));
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(answer.typed);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        };
    }
    QTemporaryDir dir;
    QStringList seenFolders, seenFilters, seenTyped;
};

TEST_F(SaveFileDialogRun, CreatesTheFolderAndForcesTheChosenType)
{
    const QString folder = dir.filePath(QStringLiteral("data/00004711"));
    ModalAnswerer answerer;
    answerWith(answerer, { { folder + QStringLiteral("/report.txt"), 4 } });
    const QString name = SaveFileDialog(folder + QStringLiteral("/Gruss.Gott"), nullptr, 1);
    EXPECT_EQ(name, folder + QStringLiteral("/report.CSV"));
    EXPECT_TRUE(QDir(folder).exists());
    ASSERT_EQ(seenFolders.size(), 1);
    EXPECT_EQ(seenFolders.at(0), folder);
    // The proposed "Gruss.Gott" arrives without the part after its dot.
    EXPECT_EQ(seenTyped.at(0), QStringLiteral("Gruss"));
    EXPECT_TRUE(seenFilters.at(0).startsWith(QStringLiteral("Data File")));
    EXPECT_TRUE(answerer.messages.isEmpty());
}

TEST_F(SaveFileDialogRun, NoToOverwriteOpensTheDialogAgainWithTheFirstPreset)
{
    const QString existing = dir.filePath(QStringLiteral("old.GDF"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    ModalAnswerer answerer;
    // For the second run only: No sends the user back to the dialog, Yes lets the file be
    // replaced. The first run asks nothing and uses neither.
    answerer.answers = { QMessageBox::No, QMessageBox::Yes };
    // The first run takes "old.GDF" with type 3, which becomes "old.TXT". The second takes
    // "old.gdf", forced to the existing "old.GDF" and refused, then the same file with the
    // preselected type, which is accepted.
    answerWith(answerer,
        { { existing, 3 }, { dir.filePath(QStringLiteral("old.gdf")), 1 }, { existing, 0 } });
    // ".TXT" does not exist: no question; the first answer is taken.
    EXPECT_EQ(SaveFileDialog(dir.filePath(QStringLiteral("first")), nullptr, 1),
        dir.filePath(QStringLiteral("old.TXT")));
    EXPECT_TRUE(answerer.messages.isEmpty());

    // Forget the first run, so that index 1 below is the second dialog of the second run.
    seenTyped.clear();
    seenFilters.clear();
    EXPECT_EQ(SaveFileDialog(dir.filePath(QStringLiteral("first")), nullptr, 1), existing);
    EXPECT_EQ(answerer.messages,
        QStringList({ QStringLiteral("Overwrite file: old.GDF ?"),
            QStringLiteral("Overwrite file: old.GDF ?") }));
    ASSERT_EQ(seenTyped.size(), 2);
    EXPECT_EQ(seenTyped.at(1), QStringLiteral("first"));
    EXPECT_TRUE(seenFilters.at(1).startsWith(QStringLiteral("Data File")));
}

TEST_F(SaveFileDialogRun, CancelGivesNothing)
{
    ModalAnswerer answerer;
    answerWith(answerer, {});
    // Index 9 is treated as 5, so the fifth type is preselected.
    EXPECT_EQ(SaveFileDialog(dir.filePath(QStringLiteral("x")), nullptr, 9), QString());
    ASSERT_EQ(seenFilters.size(), 1);
    EXPECT_TRUE(seenFilters.at(0).startsWith(QStringLiteral("Klima")));
}

} // namespace
