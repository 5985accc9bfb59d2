// The memo of the text window: its lines stay right through any edit, typing and the editing
// keys change the text as an editor does, and undo walks back to the text as it was saved.
#include "Memo.h"
#include "MemoText.h"
#include "QtPrint.h"
#include "TestMain.h"

#include <QApplication>
#include <QClipboard>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Two layers are tested here: TMemoText, which holds the text and its line index, and TMemo, the
// widget that edits it. The text tests call the class directly and compare it with a plain QString
// or with expected bytes. The widget tests share a fixture that shows a memo in a fixed-pitch
// font, send it real key and mouse events, and read the result through text(), the selection and
// the cursor. Inside the text a line break is a single \n, whatever the input used; encode()
// writes \r\n.
QStringList linesOf(const TMemoText &text)
{
    QStringList lines;
    for (qsizetype i = 0; i < text.lineCount(); ++i)
        lines << text.line(i).toString();
    return lines;
}

TEST(MemoText, LinesStayRightThroughEdits)
{
    // Random replacements against the same edits on a plain string split at its breaks.
    QRandomGenerator random(7);
    // The empty piece makes pure deletions, and the others cover each kind of break, alone,
    // doubled and inside text. The generator has a fixed seed, so a failing step number can be
    // reproduced.
    const QString pieces[] = { QString(), QStringLiteral("a"), QStringLiteral("\n"),
        QStringLiteral("xy\r\nz"), QStringLiteral("\r"), QStringLiteral("\r\n\r\n"),
        QStringLiteral("long line\n\nend") };
    TMemoText text;
    text.setText(QStringLiteral("first\r\nsecond\rthird\n"));
    // setText takes the last break as the end of "third", not as the start of a fourth line.
    // replace() below has no such rule: a break put at the end does add an empty line.
    QString plain = QStringLiteral("first\nsecond\nthird");
    EXPECT_EQ(linesOf(text), plain.split(u'\n'));
    for (int step = 0; step < 2000; ++step) {
        // bounded() excludes its limit, so the + 1 lets an edit fall at the very end of the text.
        const qsizetype position = random.bounded(int(plain.size() + 1));
        // Up to 12 characters, but no more than remain: with 20 characters and position 15 the
        // range is 0 to 5.
        const qsizetype removed
            = random.bounded(int(std::min<qsizetype>(plain.size() - position, 12) + 1));
        QString piece = pieces[random.bounded(int(std::size(pieces)))];
        const qsizetype length = text.replace(position, removed, piece);
        // The pairs must go first; otherwise \r\n would turn into two breaks.
        piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        // The returned length counts what was stored, not what was passed: "xy\r\nz" has five
        // characters and yields 4.
        EXPECT_EQ(length, piece.size());
        plain.replace(position, removed, piece);
        // Fatal, because after one difference all later steps would start from different texts.
        ASSERT_EQ(text.text(), plain) << step;
        const QStringList lines = plain.split(u'\n');
        ASSERT_EQ(linesOf(text), lines) << step;
        qsizetype longest = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            longest = std::max(longest, lines[i].size());
            // A line's end is the position before its break, so it still belongs to that line. In
            // an empty line start and end are the same position.
            ASSERT_EQ(text.lineOf(text.lineStart(i)), i);
            ASSERT_EQ(text.lineOf(text.lineEnd(i)), i);
        }
        // Only a lower bound is required: the value may stay too large after the longest line was
        // shortened, but must not be too small.
        ASSERT_GE(text.longestLine(), longest);
    }
}

TEST(MemoText, ReadsAndWritesFiles)
{
    struct Case
    {
        QByteArray file;
        bool utf8;
        QStringList lines;
        QByteArray written;
    };
    // Each line is written with \r\n, also a last one that had no break. A lone 0xfc is not valid
    // UTF-8, so that file is read as 8-bit text, where 0x80 is the euro sign.
    const Case cases[] = {
        { "", true, { "" }, "" },
        { "\r\n", true, { "" }, "" }, // one empty line is no text
        { "a\rb\nc\r\n", true, { "a", "b", "c" }, "a\r\nb\r\nc\r\n" },
        { "\n\n", true, { "", "" }, "\r\n\r\n" },
        { "\xfc\r\n\x80", false,
            { QString::fromUtf8("\xc3\xbc"), QString::fromUtf8("\xe2\x82\xac") },
            "\xfc\r\n\x80\r\n" },
        { "\xc3\xbc", true, { QString::fromUtf8("\xc3\xbc") }, "\xc3\xbc\r\n" },
    };
    for (const Case &c : cases) {
        TMemoText text;
        EXPECT_EQ(text.load(c.file), c.utf8) << c.file.toHex().constData();
        EXPECT_EQ(linesOf(text), c.lines) << c.file.toHex().constData();
        // The flag goes in as the encoding wanted and comes back as the encoding used.
        bool utf8 = c.utf8;
        EXPECT_EQ(text.encode(&utf8), c.written) << c.file.toHex().constData();
        EXPECT_EQ(utf8, c.utf8);
    }
    // A character the code page lacks turns 8-bit text into UTF-8.
    TMemoText text;
    ASSERT_FALSE(text.load("\xfc"));
    // The omega makes the whole text UTF-8, so the ü that was one byte, fc, is now written as c3
    // bc.
    text.replace(1, 0, QStringLiteral("\u03a9"));
    bool utf8 = false;
    EXPECT_EQ(text.encode(&utf8), "\xc3\xbc\xce\xa9\r\n");
    EXPECT_TRUE(utf8);
}

class MemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With a fixed-pitch font and tab stops of eight spaces, the columns in the tests can be
        // worked out by counting.
        QFont font(QStringLiteral("Liberation Mono"), 10);
        font.setStyleHint(QFont::TypeWriter);
        memo.setFont(font);
        memo.setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(u' '));
        memo.resize(300, 200);
        memo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
        memo.setFocus();
    }
    QString all() const { return memo.text().text().toString(); }

    TMemo memo;
};

TEST_F(MemoTest, TypingAndEditingKeys)
{
    memo.setPlainText(QStringLiteral("one\ntwo lines here\nx"));
    // A fresh text has the cursor at its start, so the typing goes in front of "one".
    QTest::keyClicks(&memo, QStringLiteral("A\tb"));
    EXPECT_EQ(all(), QStringLiteral("A\tbone\ntwo lines here\nx"));
    // Up and down keep the column the cursor came from (here the tab's nine), also through
    // a shorter line.
    QTest::keyClick(&memo, Qt::Key_Down);
    QTest::keyClick(&memo, Qt::Key_Down);
    // Column 9 lies behind "two lines". The line "x" holds the cursor at column 1, but going up
    // returns to 9, so Backspace takes the "s".
    QTest::keyClick(&memo, Qt::Key_Up);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    EXPECT_EQ(all(), QStringLiteral("A\tbone\ntwo line here\nx"));
    QTest::keyClick(&memo, Qt::Key_End);
    // Return adds a break at the line's end and Delete removes the one after it. The text is the
    // same, but the cursor now stands before "x", so Shift+Home has nothing to select.
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClick(&memo, Qt::Key_Delete);
    EXPECT_EQ(all(), QStringLiteral("A\tbone\ntwo line here\nx"));
    QTest::keyClick(&memo, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(memo.selectedText(), QString());
    QTest::keyClick(&memo, Qt::Key_Left, Qt::ShiftModifier);
    // The first step back took the break, the word step extends the selection over "here".
    QTest::keyClick(&memo, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo.selectedText(), QStringLiteral("here\n"));
    QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(all(), QStringLiteral("A\tbone\ntwo line x"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("here\n"));
    QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(all(), QStringLiteral("here\nA\tbone\ntwo line x"));
    // The pasted text ends in a break, so the cursor lands on the second line, counted from 0.
    EXPECT_EQ(memo.cursorLine(), 1);
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo.selectedText(), all());
}

TEST_F(MemoTest, UndoWalksBackToTheSavedText)
{
    memo.setPlainText(QStringLiteral("saved"));
    // The spy starts after the text is set, so it counts only the changes made by the edits below.
    QSignalSpy modified(&memo, &TMemo::modificationChanged);
    EXPECT_FALSE(memo.isModified());
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral(" text"));
    // The saved state also ends the run of typing: " more" must become an undo step apart from "
    // text", or undo could not stop at the saved text.
    memo.setModified(false);
    QTest::keyClicks(&memo, QStringLiteral(" more"));
    memo.selectAll();
    // Replacing the selection is one undo step, not a deletion and an insertion.
    memo.insertPlainText(QStringLiteral("new"));
    EXPECT_TRUE(memo.isModified());
    memo.undo();
    EXPECT_EQ(all(), QStringLiteral("saved text more"));
    memo.undo(); // the typed word goes in one step, back to what was saved
    EXPECT_EQ(all(), QStringLiteral("saved text"));
    EXPECT_FALSE(memo.isModified());
    memo.undo();
    EXPECT_EQ(all(), QStringLiteral("saved"));
    // Going back past the saved state is a change as well.
    EXPECT_TRUE(memo.isModified());
    // Setting the text is not a step that can be undone.
    EXPECT_FALSE(memo.isUndoAvailable());
    memo.redo();
    EXPECT_FALSE(memo.isModified());
    memo.redo();
    memo.redo();
    EXPECT_EQ(all(), QStringLiteral("new"));
    EXPECT_EQ(memo.position(), 3);
    EXPECT_FALSE(memo.isRedoAvailable());
    // Undo gives the selection back; a new edit after it drops what could be redone.
    memo.undo();
    EXPECT_EQ(memo.selectedText(), QStringLiteral("saved text more"));
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_Exclam);
    EXPECT_FALSE(memo.isRedoAvailable());
    EXPECT_EQ(all(), QStringLiteral("saved text more!"));
    // Modified on " text", off by the save, on by " more", off and on by undo, off and on by redo:
    // seven changes. The edits at the end leave the state as it is.
    EXPECT_EQ(modified.size(), 7);
}

TEST_F(MemoTest, MouseSelectsAndScrollsToTheCursor)
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("line %1 ").arg(i) + QString(i % 150, u'x');
    memo.setPlainText(lines.join(u'\n'));
    // The bar counts lines, not pixels: its last value shows the final page of the 1000 lines.
    EXPECT_EQ(memo.verticalScrollBar()->maximum() + memo.verticalScrollBar()->pageStep(), 1000);
    EXPECT_GT(memo.horizontalScrollBar()->maximum(), 0);
    memo.moveCursor(QTextCursor::End);
    EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());
    memo.moveCursor(QTextCursor::Start);
    EXPECT_EQ(memo.verticalScrollBar()->value(), 0);

    // A double click takes the word, a drag from there the rest of the line.
    const int height = QFontMetrics(memo.font()).height();
    const QPoint word(4 + 1, 4 + height * 3 + height / 2);
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, word);
    EXPECT_EQ(memo.selectedText(), QStringLiteral("line"));
    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, word);
    // The line has ten characters and ends far left of x 280, so the drag reaches past its end.
    QTest::mouseMove(memo.viewport(), QPoint(280, word.y()));
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, QPoint(280, word.y()));
    EXPECT_TRUE(memo.selectedText().startsWith(QStringLiteral("line 3 xxx")))
        << qPrintable(memo.selectedText());
    EXPECT_EQ(memo.cursorLine(), 3);
}

} // namespace
