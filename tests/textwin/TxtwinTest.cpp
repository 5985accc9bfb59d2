// The text window: what is read comes back byte for byte, a save never leaves half a file or
// loses the previous version, the close question guards unsaved text, and the line search.
#include "Txtwin.h"
#include "FileModes.h"
#include "MainForm.h"
#include "Memo.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "QtPrint.h"
#include "TestMain.h"
#include "Tools.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// The tests load real files from a temporary folder into a text window, edit them through its
// memo, save through the window's actions and compare the bytes on disk. Most windows have no
// parent and belong to the test; the last test opens them inside the main form. The helpers find
// child objects by name, and write(), load(), setText() and read() form the usual path. Messages
// and dialogs are answered by a ModalAnswerer, which has to exist before the action that raises
// them.
TMemo *memo(TTxtWin &win)
{
    return testenv::named<TMemo>(&win, "Memo1");
}

TFindDialog *finder(TTxtWin &win)
{
    return testenv::named<TFindDialog>(&win, "FindDialog1");
}

QAction *action(TTxtWin &win, const char *name)
{
    return testenv::named<QAction>(&win, QLatin1String(name));
}

// Find Next pressed in the window's find dialog.
void findNext(TTxtWin &win)
{
    testenv::named<QPushButton>(finder(win), "FindNextButton")->click();
}

class TxtwinTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The file closes when the function returns, so the bytes are on disk before the caller uses
    // the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // The marker keeps a file that does not exist apart from an empty one.
    QByteArray read(const QString &name)
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A value is returned, so the check cannot be a fatal one: after a failed load the caller
    // still gets a window.
    std::unique_ptr<TTxtWin> load(const QString &name)
    {
        auto win = std::make_unique<TTxtWin>(nullptr);
        QString error;
        EXPECT_TRUE(win->LoadFile(path(name), &error)) << error.toStdString();
        return win;
    }

    // Replaces the text as a user would, by selecting and inserting, so the window counts as
    // modified. Setting the text directly would start a fresh, unmodified one.
    static void setText(TTxtWin &win, const QString &text)
    {
        memo(win)->selectAll();
        memo(win)->insertPlainText(text);
    }

    // Sorted by name so that lists can be compared; folders and hidden files are left out.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_dir;
};

TEST_F(TxtwinTest, BytesComeBackAsTheyWereRead)
{
    struct Case
    {
        QByteArray file;
        QByteArray saved; // after loading and saving unchanged
    };
    // The first case shows the rule for breaks: each kind becomes \r\n and the last line gets one.
    // Texts with a zero byte need their length given, here 11, because a literal would end at the
    // zero. 0x81 has no character in code page 1252 and must still come back. A mark at the start
    // of the file is kept too.
    const Case cases[] = {
        { "a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n" },
        { QByteArray("ab\0cd\r\nx\0\r\n", 11), QByteArray("ab\0cd\r\nx\0\r\n", 11) },
        { "M\xfcller\xa0\x80\x81\r\n", "M\xfcller\xa0\x80\x81\r\n" }, // 8-bit text
        { "\xef\xbb\xbfM\xc3\xbcller\xc2\xa0\r\n", "\xef\xbb\xbfM\xc3\xbcller\xc2\xa0\r\n" },
        { "a\r\n\r\n", "a\r\n\r\n" }, { "", "" },
        { "ab\xc3", "ab\xc3\r\n" }, // not UTF-8 to its end: 8-bit text
        { "a\xef\xbb\xbf\r\n", "a\xef\xbb\xbf\r\n" }, // a mark inside UTF-8 text
    };
    for (const Case &c : cases) {
        write(QStringLiteral("t.txt"), c.file);
        auto win = load(QStringLiteral("t.txt"));
        EXPECT_FALSE(win->Modified());
        // Saving works without a change as well, which is what makes this round trip possible.
        ASSERT_TRUE(win->ActionFileSaveExecute());
        EXPECT_EQ(read(QStringLiteral("t.txt")), c.saved) << c.file.toHex().constData();
    }

    // The zero byte is shown with what follows it.
    write(QStringLiteral("z.txt"), QByteArray("ab\0cd\r\n", 7));
    auto win = load(QStringLiteral("z.txt"));
    EXPECT_EQ(
        win->Lines(), QStringList(QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"))));

    // A typed character that 8-bit text has no byte for: the file becomes UTF-8, nothing is lost.
    write(QStringLiteral("c.txt"), "\xfc\r\n");
    win = load(QStringLiteral("c.txt"));
    // The file's last break does not count as another line, so the end is right behind the ü.
    memo(*win)->moveCursor(QTextCursor::End);
    memo(*win)->insertPlainText(QStringLiteral("\u03a9"));
    ASSERT_TRUE(win->ActionFileSaveExecute());
    EXPECT_EQ(read(QStringLiteral("c.txt")), "\xc3\xbc\xce\xa9\r\n");
}

TEST_F(TxtwinTest, LargeFilesShowAndSaveByteForByte)
{
    // 8-bit text as an export writes it, a byte that is no UTF-8 only in its last line; every
    // kind of line break.
    QByteArray bytes;
    QByteArray saved;
    QStringList lines;
    // Line i takes break i % 5, so each group of five has three \r\n, one \n and one \r.
    const char *breaks[] = { "\r\n", "\r\n", "\n", "\r\n", "\r" };
    // This makes about 11 MB, which is below the limit for a text window but far more than one
    // piece of reading or decoding.
    for (int i = 0; i < 300000; ++i) {
        const QByteArray line
            = "01.03.2024 08:00:" + QByteArray::number(i) + ";12,5;0,0;" + QByteArray(i % 7, 'x');
        bytes += line + breaks[i % 5];
        saved += line + "\r\n";
        lines << QString::fromLatin1(line);
    }
    // Sixteen bytes with a zero among them, hence the explicit length. The first 0xfc comes after
    // megabytes of plain ASCII, so a decision for UTF-8 made from the start of the file would be
    // wrong.
    const QByteArray last("M\xfcller \x80\x8a\x9f\xa0\xff\0end", 16);
    bytes += last;
    saved += last + "\r\n";
    lines << fromCp1252(last);
    write(QStringLiteral("big.csv"), bytes);
    auto win = load(QStringLiteral("big.csv"));
    EXPECT_EQ(win->Lines(), lines);
    win->show();
    // The ASCII letters differ in case from the file, the ü does not, since only a to z are
    // folded. The euro sign is the byte 0x80, so the search works on decoded characters.
    finder(*win)->SetFindText(QString::fromUtf8("m\xc3\xbcLLER \xe2\x82\xac"));
    findNext(*win);
    // Lines count from 0, so the line after the 300000 in the loop has this number.
    EXPECT_EQ(memo(*win)->cursorLine(), 300000);
    // A hit selects the whole line, not just the text that was found.
    EXPECT_EQ(memo(*win)->selectedText(), lines.last());
    ASSERT_TRUE(win->ActionFileSaveExecute());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
    EXPECT_TRUE(read(QStringLiteral("big.csv")) == saved);

    // UTF-8 whose four-byte characters straddle the pieces it is decoded in, with marks at the
    // start and further in.
    QByteArray utf8("\xef\xbb\xbf");
    while (utf8.size() < 1000000) {
        // A line has 4n + 2 bytes and a line with a mark 5, so the characters start at shifting
        // offsets and some cross any piece boundary of even size.
        utf8 += QByteArray("\xf0\x9d\x84\x9e").repeated(1 + utf8.size() % 17) + "\r\n";
        if (utf8.size() % 5 == 0)
            utf8 += "\xef\xbb\xbf\r\n";
    }
    write(QStringLiteral("utf8.txt"), utf8);
    win = load(QStringLiteral("utf8.txt"));
    // By default the decoder drops a mark at the start. This flag keeps it as U+FEFF, as the
    // window does.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // Lines() leaves out the break that ends the last line, so it is added for the comparison.
    const QString shown = win->Lines().join(u'\n') + u'\n';
    EXPECT_TRUE(shown
        == QString(decoder.decode(utf8)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(shown.startsWith(QChar(0xFEFF)));
    ASSERT_TRUE(win->ActionFileSaveExecute());
    EXPECT_TRUE(read(QStringLiteral("utf8.txt")) == utf8);
}

TEST_F(TxtwinTest, TooLargeAFileIsRefusedWithItsName)
{
    QFile big(path(QStringLiteral("big.log")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused.
    ASSERT_TRUE(big.resize(TTxtWin::MaxFileSize + 1)); // sparse: no disk space taken
    big.close();
    TTxtWin win(nullptr);
    QString error;
    EXPECT_FALSE(win.LoadFile(big.fileName(), &error));
    EXPECT_EQ(error,
        QStringLiteral("Cannot open file %1\nIt is larger than 64 MB, too large for a text window.")
            .arg(big.fileName()));
    EXPECT_TRUE(win.Lines().isEmpty());
}

TEST_F(TxtwinTest, SaveKeepsThePreviousVersionAsBak)
{
    // The lone \n shows later that the backup is the old file itself: a text written again by the
    // window would end in \r\n.
    write(QStringLiteral("notes.txt"), "v0\n");
    write(QStringLiteral("notes.ini"), "ini\n");
    auto win = load(QStringLiteral("notes.txt"));
    setText(*win, QStringLiteral("first"));
    EXPECT_TRUE(win->Modified());
    ASSERT_TRUE(win->ActionFileSaveExecute());
    EXPECT_FALSE(win->Modified());
    EXPECT_EQ(read(QStringLiteral("notes.BAK")), "v0\n");
    setText(*win, QStringLiteral("second"));
    ASSERT_TRUE(win->ActionFileSaveExecute());
    EXPECT_EQ(read(QStringLiteral("notes.txt")), "second\r\n");
    // There is one backup only: the second save replaces "v0" with "first".
    EXPECT_EQ(read(QStringLiteral("notes.BAK")), "first\r\n");

    // Another file of the same stem shares the backup name.
    auto ini = load(QStringLiteral("notes.ini"));
    ASSERT_TRUE(ini->ActionFileSaveExecute());
    EXPECT_EQ(read(QStringLiteral("notes.BAK")), "ini\n");

    // Through a link: the file it leads to is saved, the link stays a link.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("notes.txt")), path(QStringLiteral("link.txt"))));
    // The link leads to notes.txt, so the backup also takes its name from there and no link.BAK is
    // expected.
    auto linked = load(QStringLiteral("link.txt"));
    setText(*linked, QStringLiteral("third"));
    ASSERT_TRUE(linked->ActionFileSaveExecute());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("link.txt"))).isSymLink());
    EXPECT_EQ(read(QStringLiteral("notes.txt")), "third\r\n");
    EXPECT_EQ(read(QStringLiteral("notes.BAK")), "second\r\n");

    // The dot in the folder name is no extension, so .BAK is appended here; in the next case it
    // replaces .txt.
    EXPECT_EQ(TTxtWin::BackupName(QStringLiteral("/d/a.b/c")), QStringLiteral("/d/a.b/c.BAK"));
    EXPECT_EQ(TTxtWin::BackupName(QStringLiteral("/d/c.txt")), QStringLiteral("/d/c.BAK"));
}

// Files may grow no further than this while it lives: a write past it fails as on a full disk.
class FileSizeLimit
{
public:
    // By default SIGXFSZ ends the process, so it is ignored before the limit is set; the write
    // then fails with an error instead. Only the soft limit is lowered, because a process without
    // privileges could not raise the hard one again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // In reverse order: the limit goes first, so no write can meet the old handler while the limit
    // still holds.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // Both limits as they were; the hard one is passed on unchanged.
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// A saved text stays readable to whom the old one was, whatever the user's umask: it keeps the
// permissions and the group of the file it replaces; the backup is that file.
TEST_F(TxtwinTest, SaveKeepsThePermissionsAndTheGroupOfTheFile)
{
    // A group other than the usual one is needed, or a new file would have the right group by
    // itself. The value -1 means there is none.
    const gid_t spare = testenv::spareGroup();
    if (spare == gid_t(-1))
        GTEST_SKIP() << "no second group to give a file";
    // A new file of mode 0666 would become 0644 under the first mask and 0600 under the second.
    // Neither is 0640, so the mode can be right only if it was carried over.
    for (const mode_t mask : { mode_t(022), mode_t(077) }) {
        SCOPED_TRACE(QString::number(mask, 8).toStdString());
        const testenv::UmaskGuard umask(mask);
        const QString file = write(QStringLiteral("shared.txt"), "old\n");
        const QByteArray name = QFile::encodeName(file);
        // The user id -1 leaves the owner as it is.
        ASSERT_EQ(::chown(name.constData(), uid_t(-1), spare), 0);
        // Set explicitly, because the mask already shaped the mode when the file was written.
        ASSERT_EQ(::chmod(name.constData(), 0640), 0);
        auto win = load(QStringLiteral("shared.txt"));
        setText(*win, QStringLiteral("new"));
        ASSERT_TRUE(win->ActionFileSaveExecute());
        EXPECT_EQ(read(QStringLiteral("shared.txt")), "new\r\n");
        for (const char *saved : { "shared.txt", "shared.BAK" }) {
            EXPECT_EQ(testenv::fileMode(path(QLatin1String(saved))), 0640u) << saved;
            EXPECT_EQ(testenv::fileGroup(path(QLatin1String(saved))), spare) << saved;
        }
    }
}

TEST_F(TxtwinTest, FailedSaveLeavesFileAndBackupAsTheyWere)
{
    write(QStringLiteral("notes.txt"), "old\r\n");
    write(QStringLiteral("notes.BAK"), "older\r\n");
    auto win = load(QStringLiteral("notes.txt"));
    // 64 KB against a limit of 4096 bytes, so the write must break off part of the way.
    setText(*win, QString(64 * 1024, QLatin1Char('x')));

    ModalAnswerer answerer;
    {
        // The limit ends with this block, before the results are read and the folder is used
        // again.
        FileSizeLimit full(4096);
        EXPECT_FALSE(win->ActionFileSaveExecute());
        // Closing with Yes tries the save again; it fails, so the window stays.
        answerer.answers = { QMessageBox::Yes };
        EXPECT_FALSE(win->canClose());
    }
    // The failed save, the close question, and the second failed save.
    ASSERT_EQ(answerer.messages.size(), 3);
    EXPECT_TRUE(answerer.messages.at(0).contains(path(QStringLiteral("notes.txt"))));
    EXPECT_EQ(answerer.messages.at(1), QStringLiteral("Save changes to notes.txt?"));
    EXPECT_EQ(read(QStringLiteral("notes.txt")), "old\r\n");
    EXPECT_EQ(read(QStringLiteral("notes.BAK")), "older\r\n");
    EXPECT_TRUE(win->Modified());
    // No partly written file is left under another visible name.
    EXPECT_EQ(entries(), QStringList({ "notes.BAK", "notes.txt" }));

    // A save that cannot even begin: nothing changes either.
    answerer.messages.clear();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.txt")));
    // The name is changed directly, so the save aims at a folder without going through a dialog.
    win->FileName = path(QStringLiteral("folder.txt"));
    EXPECT_FALSE(win->ActionFileSaveExecute());
    EXPECT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder.txt"))).isDir());
}

TEST_F(TxtwinTest, CloseQuestionGuardsUnsavedText)
{
    write(QStringLiteral("c.txt"), "c\r\n");
    ModalAnswerer answerer;
    auto win = load(QStringLiteral("c.txt"));
    EXPECT_TRUE(win->canClose()); // unchanged: no question
    EXPECT_TRUE(answerer.messages.isEmpty());

    setText(*win, QStringLiteral("changed"));
    answerer.answers = { QMessageBox::Cancel };
    EXPECT_FALSE(win->canClose());
    // No lets the window close but saves nothing. canClose() only answers, so the window lives on
    // and can be edited further.
    answerer.answers = { QMessageBox::No };
    EXPECT_TRUE(win->canClose());
    EXPECT_EQ(read(QStringLiteral("c.txt")), "c\r\n");
    // Typed after the answer: asked again.
    memo(*win)->insertPlainText(QStringLiteral("!"));
    // The answer No counted only for the text as it was then. The new character stands at the end,
    // which gives "changed!".
    answerer.answers = { QMessageBox::Yes };
    EXPECT_TRUE(win->canClose());
    EXPECT_EQ(answerer.messages, QStringList(3, QStringLiteral("Save changes to c.txt?")));
    EXPECT_EQ(read(QStringLiteral("c.txt")), "changed!\r\n");

    // With nobody to answer (the program was told to end) nothing is asked: the file stays.
    auto other = load(QStringLiteral("c.txt"));
    setText(*other, QStringLiteral("unsaved"));
    setUnattendedEnd(true);
    const bool closes = other->canClose();
    // The switch is global, so it is reset before anything is checked and later tests are asked
    // again.
    setUnattendedEnd(false);
    EXPECT_TRUE(closes);
    // Still three: this window raised no question although its text was changed.
    EXPECT_EQ(answerer.messages.size(), 3);
    EXPECT_EQ(read(QStringLiteral("c.txt")), "changed!\r\n");
}

TEST_F(TxtwinTest, EditKeysAndActionsWorkOnTheText)
{
    write(QStringLiteral("e.txt"), "abcdef\r\n");
    auto win = load(QStringLiteral("e.txt"));
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    memo(*win)->setFocus();
    // The action needs a selection, while the Delete key below also works without one.
    EXPECT_FALSE(action(*win, "EditDelete1")->isEnabled());
    memo(*win)->moveCursor(QTextCursor::Start);
    QTest::keyClick(memo(*win), Qt::Key_Delete); // no selection: one character
    EXPECT_EQ(win->Lines(), QStringList("bcdef"));
    memo(*win)->moveCursor(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    memo(*win)->moveCursor(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    EXPECT_TRUE(action(*win, "EditDelete1")->isEnabled());
    // The key is both the action's and the memo's. If both acted on it, "d" would go as well and
    // "ef" would remain.
    QTest::keyClick(memo(*win), Qt::Key_Delete); // the selection, once
    EXPECT_EQ(win->Lines(), QStringList("def"));
    action(*win, "EditSelectAll1")->trigger();
    action(*win, "EditCut1")->trigger();
    // An empty text gives an empty list, not a list with one empty line.
    EXPECT_TRUE(win->Lines().isEmpty());
    EXPECT_TRUE(action(*win, "EditPaste1")->isEnabled());
    // The first paste leaves the cursor behind the text, so the second one is appended.
    action(*win, "EditPaste1")->trigger();
    action(*win, "EditPaste1")->trigger();
    EXPECT_EQ(win->Lines(), QStringList("defdef"));
    EXPECT_TRUE(win->Modified());
}

TEST_F(TxtwinTest, SaveAsAsksBeforeOverwriting)
{
    write(QStringLiteral("a.txt"), "a\r\n");
    write(QStringLiteral("other.txt"), "other\r\n");
    auto win = load(QStringLiteral("a.txt"));
    setText(*win, QStringLiteral("new"));

    ModalAnswerer answerer;
    // The handler captures this by reference and enters it in both dialogs below.
    QString typed = path(QStringLiteral("other.txt"));
    QStringList shownFolders;
    answerer.onDialog = [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        // Noted for each dialog, to check that it opens in the folder of the window's file.
        shownFolders.append(dialog->directory().absolutePath());
        // The preset name may be selected in the list, which would win over the typed one
        // while the name box has no focus (an inactive window).
        for (auto *view : dialog->findChildren<QAbstractItemView *>())
            view->clearSelection();
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(typed);
        QMetaObject::invokeMethod(dialog, "accept");
    };
    answerer.answers = { QMessageBox::No };
    // After No the save counts as not done, so name, caption and modified state must stay with the
    // old file.
    EXPECT_FALSE(win->ActionFileSaveAsExecute());
    EXPECT_EQ(answerer.messages, QStringList(QStringLiteral("Overwrite file:\nother.txt ?")));
    EXPECT_EQ(read(QStringLiteral("other.txt")), "other\r\n");
    EXPECT_EQ(win->FileName, path(QStringLiteral("a.txt")));
    EXPECT_EQ(win->windowTitle(), QStringLiteral("a.txt"));
    EXPECT_TRUE(win->Modified());

    answerer.answers = { QMessageBox::Yes };
    EXPECT_TRUE(win->ActionFileSaveAsExecute());
    EXPECT_EQ(read(QStringLiteral("other.txt")), "new\r\n");
    // From now on the window belongs to the new file; a.txt keeps its old content.
    EXPECT_EQ(win->FileName, path(QStringLiteral("other.txt")));
    EXPECT_EQ(win->windowTitle(), QStringLiteral("other.txt"));
    EXPECT_FALSE(win->Modified());
    EXPECT_EQ(read(QStringLiteral("a.txt")), "a\r\n");
    EXPECT_EQ(entries(), QStringList({ "a.txt", "other.txt" })); // no backup
    EXPECT_EQ(shownFolders, QStringList(2, QDir(m_dir.path()).absolutePath()));
}

TEST_F(TxtwinTest, LineSearchCases)
{
    TMemoText lines;
    lines.setText(QString::fromUtf8("x\ny\nabc here\nz\n\xc3\xa4pfel\nABC again"));
    struct Case
    {
        // Line to start from, counted from 0. A negative one starts at the top.
        int from;
        const char *text;
        bool matchCase;
        // The line that was found, or -1.
        int found;
    };
    const Case cases[] = {
        { 0, "abc", false, 2 },
        { 3, "abc", false, 5 },
        { 6, "abc", false, -1 },
        { 0, "ABC", true, 5 },
        { 0, "abc", true, 2 },
        { 3, "abc", true, -1 },
        { 0, "\xc3\x84pfel", false, -1 }, // only a..z are folded
        { 0, "\xc3\xa4pfel", true, 4 },
        { 0, "", false, -1 },
        { 9, "", false, -1 },
        { 0, "here\nz", false, -1 }, // never across a line break
        { 0, "N", false, 5 }, // one character, at the last line's end
        { -1, "x", true, 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(lines.findLine(c.from, QString::fromUtf8(c.text), c.matchCase), c.found)
            << c.from << " " << c.text;
    // Beyond the end one empty line is examined.
    EXPECT_EQ(TMemoText().findLine(0, QStringLiteral("a"), false), -1);
}

TEST_F(TxtwinTest, FindNextSelectsEachLineOnceThenSaysNotFound)
{
    write(QStringLiteral("s.txt"), "x\r\ny\r\nabc here abc\r\nz\r\nw\r\nABC again\r\n");
    auto win = load(QStringLiteral("s.txt"));
    win->show();
    // A selection becomes the text to look for.
    const qsizetype line2 = memo(*win)->text().lineStart(2);
    memo(*win)->setSelection(line2, line2);
    // The step to the next word also takes the space behind "abc"; the step back gives it up
    // again.
    memo(*win)->moveCursor(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    memo(*win)->moveCursor(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    action(*win, "EditSearch1")->trigger();
    EXPECT_TRUE(finder(*win)->isVisible());
    EXPECT_EQ(finder(*win)->FindText(), QStringLiteral("abc"));

    QStringList selected;
    ModalAnswerer answerer;
    for (int i = 0; i < 3; ++i) {
        findNext(*win);
        selected.append(memo(*win)->selectedText());
    }
    EXPECT_EQ(selected, QStringList({ "abc here abc", "ABC again", "ABC again" }));
    EXPECT_EQ(answerer.messages, QStringList(QStringLiteral("Text:  abc\nnot found!")));
    EXPECT_FALSE(finder(*win)->isVisible());
    EXPECT_EQ(win->FindLine, 7);

    // A new search starts at the top again.
    memo(*win)->moveCursor(QTextCursor::End);
    action(*win, "EditSearch1")->trigger();
    findNext(*win);
    EXPECT_EQ(memo(*win)->selectedText(), QStringLiteral("abc here abc"));
    EXPECT_EQ(memo(*win)->cursorLine(), 2);
}

TEST_F(TxtwinTest, SaveButtonFollowsTheActiveTextWindow)
{
    write(QStringLiteral("one.txt"), "1\r\n");
    write(QStringLiteral("two.txt"), "2\r\n");
    TMainForm form;
    form.setCommandLine({});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.OpenDataFile(path(QStringLiteral("one.txt")));
    form.OpenDataFile(path(QStringLiteral("two.txt")));
    auto *area = testenv::named<QMdiArea>(&form, "ClientArea");
    auto *save = testenv::named<QToolButton>(&form, "ToolButton8");
    const QList<QMdiSubWindow *> windows = area->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 2);
    auto *one = qobject_cast<TTxtWin *>(windows.at(0)->widget());
    auto *two = qobject_cast<TTxtWin *>(windows.at(1)->widget());
    // The file opened last is the active window.
    EXPECT_EQ(save->defaultAction(), action(*two, "ActionFileSave"));
    area->setActiveSubWindow(windows.at(0));
    EXPECT_EQ(save->defaultAction(), action(*one, "ActionFileSave"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->actions().size(), 1); // a plain button, no menu arrow

    // The window's File menu carries the main window's Open and Exit.
    const QList<QAction *> file = form.menuBar()->actions().at(0)->menu()->actions();
    // The menu bar belongs to the main form but shows the menus of the active text window, so
    // entries of both are expected in one menu.
    EXPECT_TRUE(file.contains(testenv::named<QAction>(&form, "ActionOpen")));
    EXPECT_TRUE(file.contains(testenv::named<QAction>(&form, "ActionTerminate")));
    EXPECT_TRUE(file.contains(action(*one, "ActionFileSaveAs")));

    // After loading, the cursor is at the start, so the text goes in front of "1".
    memo(*one)->insertPlainText(QStringLiteral("more "));
    save->click();
    EXPECT_EQ(read(QStringLiteral("one.txt")), "more 1\r\n");
    EXPECT_EQ(read(QStringLiteral("one.BAK")), "1\r\n");

    // The list is a copy, so closing does not disturb the loop. Neither window has unsaved text by
    // now; a question would wait here with nobody to answer.
    for (QMdiSubWindow *window : windows)
        window->close();
    QApplication::processEvents();
    EXPECT_FALSE(save->isEnabled());
    // With no text window left the button is disabled but still has exactly one action, so it
    // stays a plain button.
    EXPECT_EQ(save->actions().size(), 1);
}

} // namespace
