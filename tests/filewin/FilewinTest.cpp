// The data window as the user meets it through the main window: views and buttons, the table
// height beside the graph, saving under the same or a new name, the read-out rules, the close
// question, and the line counter.
#include "Filewin.h"
#include "DevdatStream.h"
#include "FileTable.h"
#include "FilewinSupport.h"
#include "MainForm.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "QtPrint.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

using namespace filewintest;
using testenv::named;

namespace {

// A file that can't be opened reads as empty bytes, just like an empty file. Comparing two reads
// therefore proves something only where the file's existence or content is checked as well.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands in for the save dialog: remembers what it was asked and gives the queued names.
struct SaveDialogSpy
{
    QStringList initialPaths;
    QList<int> filterIndices;
    QStringList answers; // '' cancels
    // The function keeps a pointer to this spy, not a copy of it, so names queued after a window
    // got the function are still handed out, and the spy must stay where it is while the function
    // can be called.
    TFileChild::SaveDialogFn fn()
    {
        return [this](const QString &initial, QWidget *, int filter) {
            initialPaths.append(initial);
            filterIndices.append(filter);
            // An empty queue answers like a cancelled dialog. A test that queues nothing can
            // therefore count the requests in initialPaths without anything being saved under a
            // new name.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }
};

class FilewinTest : public ::testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs with a
    // null form. DataDir is set before the form is built, so the form meets the temporary folder
    // from its first moment.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        DataDir = m_dir.path();
        form = std::make_unique<TMainForm>();
        form->setCommandLine({});
        form->resize(1000, 800);
        form->show();
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The device is only a means to get the file: it's gone when this returns, and the test works
    // with the full path. Calling it twice with one name writes to the same path.
    QString writeDataFile(const QString &name, DataFileShape shape = richShape())
    {
        makeDevice(shape)->SaveToFile(path(name));
        return path(name);
    }

    // The new window is found as the active sub-window, so this relies on an opened file's window
    // becoming active. The result is null if there is no such window or it holds another kind of
    // widget; callers assert on it before use. The spy is put in here so that a save in any test
    // asks the spy for a name.
    TFileChild *open(const QString &name)
    {
        form->OpenDataFile(name);
        QMdiSubWindow *window = clientArea()->activeSubWindow();
        auto *child = window ? qobject_cast<TFileChild *>(window->widget()) : nullptr;
        if (child)
            child->setSaveDialog(dialog.fn());
        return child;
    }

    QMdiArea *clientArea() const { return testenv::named<QMdiArea>(form.get(), "ClientArea"); }
    QToolButton *button(const char *name) const
    {
        return testenv::named<QToolButton>(form.get(), name);
    }
    int windowCount() const { return int(clientArea()->subWindowList().size()); }

    // Members are destroyed from the last to the first: the form goes before the temporary folder
    // its files lie in, and the settings go back to their defaults only when no window is left to
    // use them. Keep this order when adding members.
    SettingsGuard settings;
    QTemporaryDir m_dir;
    std::unique_ptr<TMainForm> form;
    SaveDialogSpy dialog;
};

TEST_F(FilewinTest, ViewButtonsAndMenus)
{
    // The open mode counts from 0 and ViewMode from 1: mode 2 gives view 3, graph and table
    // together, and mode 0 further down gives view 1, the graph alone.
    FileOpenMode = 2;
    TFileChild *child = open(writeDataFile(QStringLiteral("a.GDF")));
    ASSERT_TRUE(child);
    const QWidget *table = named<TTableView>(child, "DrawGrid1");
    const QWidget *graph = named<QWidget>(child, "PaintBox1");
    const QMenu *fileMenu = named<QMenu>(child, "FileMenu");
    EXPECT_EQ(child->ViewMode, 3);
    EXPECT_TRUE(button("ToolButtonViewGraTab")->isChecked());
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(child->FileExt, 1);
    EXPECT_TRUE(child->IsFileWin);

    QStringList bar;
    for (QAction *action : form->menuBar()->actions())
        bar.append(action->text());
    EXPECT_EQ(bar,
        QStringList({ "&File", "D&evice", "&Edit", "&View", "&Options", "&Window", "&Help" }));
    // Compares the action itself, not its text: the first entry of the bar has to be this window's
    // own menu, and another menu that is also called "&File" would not do.
    EXPECT_EQ(form->menuBar()->actions().at(0), fileMenu->menuAction());
    QStringList file;
    for (QAction *action : fileMenu->actions())
        file.append(action->text());
    // The empty text is the separator before "&Exit".
    EXPECT_EQ(file,
        QStringList({ "&Open", "&Save", "File save &as", "&Print", "Printer s&etup", "C&lose", "",
            "&Exit" }));

    button("ToolButtonGraph")->click();
    EXPECT_EQ(child->ViewMode, 1);
    EXPECT_FALSE(table->isVisible());
    EXPECT_TRUE(graph->isVisible());
    // The line counter belongs to the table, so the text is empty while only the graph is shown.
    EXPECT_EQ(form->GetInfoText(), QString());
    // The button of the view already shown changes nothing and stays down.
    button("ToolButtonGraph")->click();
    EXPECT_EQ(child->ViewMode, 1);
    EXPECT_TRUE(button("ToolButtonGraph")->isChecked());
    EXPECT_FALSE(button("ToolButtonViewTab")->isChecked());

    button("ToolButtonViewTab")->click();
    EXPECT_EQ(child->ViewMode, 2);
    EXPECT_FALSE(graph->isVisible());
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(button("ToolButtonViewTab")->isChecked());

    // A second window takes the buttons; closing it gives them back to the first.
    FileOpenMode = 0;
    // The first window was left in the table view and this one opens with the graph, so the state
    // of the buttons tells which of the two windows they follow.
    TFileChild *second = open(writeDataFile(QStringLiteral("b.GDF")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ViewMode, 1);
    EXPECT_TRUE(button("ToolButtonGraph")->isChecked());
    // Only looked at: the widths the columns got are no change.
    second->StoreGridLayout();
    EXPECT_FALSE(second->HasChanges());
    second->parentWidget()->close();
    // Closing may take effect only once events have run, so the count is polled until it drops to
    // 1 instead of being read once.
    QTRY_COMPARE(windowCount(), 1);
    clientArea()->setActiveSubWindow(clientArea()->subWindowList().at(0));
    EXPECT_TRUE(button("ToolButtonViewTab")->isChecked());
    // Both windows have an action named "ActionSave". The tool button must hold the first window's
    // object again, or a click would go to the wrong window.
    EXPECT_EQ(button("ToolButton8")->defaultAction(), named<QAction>(child, "ActionSave"));
}

TEST_F(FilewinTest, TableBesideTheGraphKeepsItsLeastHeight)
{
    FileOpenMode = 1;
    // Far below what the table needs, so the height found later can only come from the lower limit
    // and not from this setting.
    TabGridHeight = 5;
    TFileChild *child = open(writeDataFile(QStringLiteral("a.GDF")));
    ASSERT_TRUE(child);
    const TTableView *table = named<TTableView>(child, "DrawGrid1");
    QSplitter *splitter = named<QSplitter>(child, "Splitter1");
    clientArea()->activeSubWindow()->resize(700, 600);
    // The least height is the fixed rows plus three more. With a pitch of 20 pixels and 2 fixed
    // rows, for example, that is 20 * (2 + 3) = 100.
    const int least = table->rowPitch() * (table->fixedRows() + 3);
    named<QAction>(child, "ActionViewGratab")->trigger();
    // Lets the pending layout work run; the heights read before that could still be those of the
    // old view.
    QApplication::processEvents();
    EXPECT_EQ(table->height(), least);
    EXPECT_EQ(table->minimumHeight(), least);

    // A height set with the splitter is the next window's.
    splitter->setSizes({ 100, 300 });
    // QSplitter sends this signal when a handle is dragged but not for setSizes(), so the test
    // sends it itself. The window stores the new height in answer to it.
    emit splitter->splitterMoved(100, 1);
    EXPECT_EQ(TabGridHeight, table->height());
    const int chosen = TabGridHeight;
    // Without this the check on the second window would prove nothing, as a table at its lower
    // limit would have the chosen height too.
    EXPECT_GT(chosen, least);
    TFileChild *second = open(writeDataFile(QStringLiteral("b.GDF")));
    ASSERT_TRUE(second);
    clientArea()->activeSubWindow()->resize(700, 600);
    named<QAction>(second, "ActionViewGratab")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(named<TTableView>(second, "DrawGrid1")->height(), chosen);
}

// Drags the splitter's handle by Dy pixels with the left button, as the user does.
void dragHandle(QSplitter *splitter, int Dy)
{
    // Handle 1 lies between the first and the second widget. Qt also counts a handle 0, before the
    // first widget, which is always hidden.
    QWidget *handle = splitter->handle(1);
    const QPoint from(handle->width() / 2, handle->height() / 2);
    const QPoint to = from + QPoint(0, Dy);
    // The last argument is the state of the buttons after the event: the left one is down for the
    // press and the move, and none is down once it is released.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(handle->mapToGlobal(at)), Qt::LeftButton,
            buttons, Qt::NoModifier);
        // The events go straight to the handle and not to whatever lies under the point, so a move
        // of 2000 pixels still reaches it, as it would while a real mouse button is held.
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TEST_F(FilewinTest, SplitterLeavesGraphAndTableTheirLeastHeight)
{
    FileOpenMode = 2;
    TFileChild *child = open(writeDataFile(QStringLiteral("a.GDF")));
    ASSERT_TRUE(child);
    clientArea()->activeSubWindow()->resize(700, 600);
    QApplication::processEvents();
    const TTableView *table = named<TTableView>(child, "DrawGrid1");
    const int least = table->rowPitch() * (table->fixedRows() + 3);
    QWidget *graph = named<QWidget>(child, "PaintBox1");

    // Up as far as the mouse goes: the graph keeps the least height, and the table's new
    // height is the stored one.
    dragHandle(named<QSplitter>(child, "Splitter1"), -2000);
    // The drag asks for far more than the 600 pixels of the window, so the splitter stops at the
    // graph's own limit, which is the same number of pixels as the table's.
    EXPECT_EQ(graph->height(), least);
    EXPECT_GT(table->height(), least);
    EXPECT_EQ(TabGridHeight, table->height());
    // The squeezed graph is still drawn: its curves in their colours, not a strip of noise.
    const QImage picture = graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Counts the pixels with a strong and not too dark colour. White and grey have saturation 0
    // and black has value 0, so background, grid and lettering in those colours add nothing.
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            coloured += c.saturation() > 128 && c.value() > 64;
        }
    }
    // The bound grows with the picture: at a width of 600 there must be more than 600 coloured
    // pixels, on average more than one in each column.
    EXPECT_GT(coloured, picture.width());

    // Down as far as it goes: the table keeps its least height.
    dragHandle(named<QSplitter>(child, "Splitter1"), 2000);
    EXPECT_EQ(table->height(), least);
    EXPECT_GT(graph->height(), least);
    // The stored height follows the drag in both directions, so the next window would open its
    // table at the least height.
    EXPECT_EQ(TabGridHeight, least);

    // The graph alone may be as low as the window makes it.
    named<QAction>(child, "ActionViewGraph")->trigger();
    // The lower limit holds only while graph and table share the window. If it stayed on the graph
    // alone, a small window could not shrink it further.
    EXPECT_EQ(graph->minimumHeight(), 0);
}

TEST_F(FilewinTest, LineCounterFollowsTheCurrentRow)
{
    FileOpenMode = 1;
    TFileChild *child = open(writeDataFile(QStringLiteral("a.GDF")));
    ASSERT_TRUE(child);
    TTableView *table = named<TTableView>(child, "DrawGrid1");
    const int rows = table->tableModel()->rowCount();
    EXPECT_EQ(rows, 39); // three sessions of a header row and 12 time stamps
    EXPECT_EQ(form->GetInfoText(), QStringLiteral("Line: 1 from: 39"));
    // The column comes first, then the row, both from 0. The first session fills rows 0 to 12, so
    // row 13 is the next header, and the counter, which starts at 1, shows 14.
    table->setCurrentCell(2, 13); // the second session's header row
    EXPECT_EQ(form->GetInfoText(), QStringLiteral("Line: 14 from: 39"));
    // Moves the current row by the keyboard, so the counter is shown to follow the user's keys as
    // well as a call from the program.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(form->GetInfoText(), QStringLiteral("Line: 15 from: 39"));
    named<QAction>(child, "ActionViewGraph")->trigger();
    EXPECT_EQ(form->GetInfoText(), QString());
}

TEST_F(FilewinTest, SaveInPlaceAndAfterAColumnMove)
{
    FileOpenMode = 1;
    const QString name = writeDataFile(QStringLiteral("a.GDF"));
    TFileChild *child = open(name);
    ASSERT_TRUE(child);
    const QByteArray before = readAll(name);
    EXPECT_FALSE(child->HasChanges());
    // Moves the column at position 1 to position 3. The order of the columns is part of what is
    // saved, so this alone counts as a change.
    named<TTableView>(child, "DrawGrid1")->horizontalHeader()->moveSection(1, 3);
    EXPECT_TRUE(child->HasChanges());
    named<QAction>(child, "ActionSave")->trigger();
    EXPECT_FALSE(child->HasChanges());
    // The file is open and writable, so saving goes back to the same name without asking for one.
    EXPECT_TRUE(dialog.initialPaths.isEmpty());
    EXPECT_NE(readAll(name), before);
    TDevice reread;
    // The copy doesn't exist yet, so opening it has to fail. The same device then opens it once it
    // is there, which shows that a failed attempt leaves the device usable.
    ASSERT_EQ(reread.OpenFile(path(QStringLiteral("copy.GDF")), true), TDevice::OpenFailed);
    QFile::copy(name, path(QStringLiteral("copy.GDF")));
    ASSERT_EQ(reread.OpenFile(path(QStringLiteral("copy.GDF")), true), TDevice::OpenOk);
    // Key for key the saved file must have the order the window shows. Index 3 is where the moved
    // column went, so the old order would be noticed here.
    EXPECT_EQ(reread.GetChannelAt(3)->GetKey(), child->Device()->GetChannelAt(3)->GetKey());
}

TEST_F(FilewinTest, ReadOnlyFileGoesToSaveAs)
{
    FileOpenMode = 1;
    const QString name = writeDataFile(QStringLiteral("ro.GDF"));
    // A file this user may only read (the test may run with rights to write anything).
    struct ReadOnlyOpen
    {
        // Putting the function in place returns the one used before, which the destructor sets
        // again. The test can thus leave early through a failed ASSERT without later tests meeting
        // the refusal.
        ReadOnlyOpen()
            : previous(setDataFileOpenFunction([](const char *path, int flags) {
                // The access mode is a field of several bits, not a flag, so it is masked out
                // before the comparison. Both write-only and read-write requests fail with EACCES,
                // as for a file without write permission.
                if ((flags & O_ACCMODE) != O_RDONLY) {
                    errno = EACCES;
                    return -1;
                }
                return ::open(path, flags);
            }))
        {
        }
        ~ReadOnlyOpen() { setDataFileOpenFunction(previous); }
        DataFileOpenFunction previous;
    } readOnly;
    // Has to come after the function above is in place, because the device learns that the file is
    // read-only while opening it.
    TFileChild *child = open(name);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->Device()->ReadOnly);
    const QByteArray before = readAll(name);
    named<QAction>(child, "ActionSave")->trigger();
    // Nothing is queued in the spy, so the request is recorded and then cancelled. The file's own
    // path is proposed, with the first file type.
    EXPECT_EQ(dialog.initialPaths, QStringList({ name }));
    EXPECT_EQ(dialog.filterIndices, QList<int>({ 1 }));
    EXPECT_EQ(readAll(name), before);
}

TEST_F(FilewinTest, ReadOutSavedAsDataFileDropsItsTmp)
{
    FileOpenMode = 1;
    ExtDatDir = 1;
    ExtDatName = 2;
    const QString tmp = writeDataFile(QStringLiteral("DL0001.TMP"));
    TFileChild *child = open(tmp);
    ASSERT_TRUE(child);
    // Opened under ".TMP" the window counts as a read-out and not as a data file, which is why a
    // plain Save has to ask for a name below.
    EXPECT_FALSE(child->IsFileWin);

    // Text exports and a cancelled dialog keep the link to the read-out.
    const QString text = path(QStringLiteral("out.TXT"));
    // One name for each of the two saves below: the first writes the text file, the second is
    // cancelled.
    dialog.answers = { text, QString() };
    named<QAction>(child, "ActionSave")->trigger();
    named<QAction>(child, "ActionSave")->trigger();
    ASSERT_EQ(dialog.initialPaths.size(), 2);
    // The proposal for a read-out doesn't come from the name of the ".TMP" file: it has a folder
    // of its own below DataDir and a name without an extension. The escaped bytes are the UTF-8
    // form of "Grüß Gott".
    EXPECT_EQ(dialog.initialPaths.at(0),
        m_dir.path() + QStringLiteral("/00004711/") + QString::fromUtf8("Gr\xc3\xbc\xc3\x9f Gott"));
    EXPECT_TRUE(QFile::exists(text));
    EXPECT_EQ(child->Filename, tmp);
    EXPECT_FALSE(child->IsFileWin);

    // ".GSF" writes nothing and says so.
    ModalAnswerer answerer;
    dialog.answers = { path(QStringLiteral("sys.GSF")) };
    named<QAction>(child, "ActionSaveAs")->trigger();
    EXPECT_EQ(answerer.messages.size(), 1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("sys.GSF"))));
    EXPECT_EQ(child->Filename, tmp);

    const QString saved = path(QStringLiteral("kept.GDF"));
    dialog.answers = { saved };
    named<QAction>(child, "ActionSaveAs")->trigger();
    // The read-out's file goes only after a save as ".GDF". The text export, the cancelled dialog
    // and the refused ".GSF" before this all left it alone.
    EXPECT_FALSE(QFile::exists(tmp));
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(child->Filename, saved);
    EXPECT_TRUE(child->IsFileWin);
    EXPECT_EQ(clientArea()->activeSubWindow()->windowTitle(), QStringLiteral("kept.GDF"));
    // Still the one message from the ".GSF" attempt: a save that works says nothing.
    EXPECT_EQ(answerer.messages.size(), 1);
}

TEST_F(FilewinTest, ExportsAreTheDevicesTextFiles)
{
    FileOpenMode = 1;
    const QString name = writeDataFile(QStringLiteral("a.GDF"));
    TFileChild *child = open(name);
    ASSERT_TRUE(child);
    const QString txt = path(QStringLiteral("x.TXT"));
    const QString csv = path(QStringLiteral("x.CSV"));
    // The extension of the name decides the format: tabs between the fields for ".TXT", semicolons
    // for ".CSV".
    dialog.answers = { txt, csv };
    named<QAction>(child, "ActionSaveAs")->trigger();
    named<QAction>(child, "ActionSaveAs")->trigger();
    child->Device()->ExportText(path(QStringLiteral("ref.TXT")), '\t');
    child->Device()->ExportText(path(QStringLiteral("ref.CSV")), ';');
    EXPECT_EQ(readAll(txt), readAll(path(QStringLiteral("ref.TXT"))));
    EXPECT_EQ(readAll(csv), readAll(path(QStringLiteral("ref.CSV"))));
    // Two missing files would also compare as equal, since both read as empty. This shows that
    // there is real content, with a separator at the end of a row.
    EXPECT_TRUE(readAll(csv).contains(";\r\n"));
    EXPECT_EQ(child->Filename, name);
    EXPECT_TRUE(child->IsFileWin);
}

// The first three fields and the last set the scene; those from "asked" to "fileChanged" are the
// expected outcome. The last of these is looked at only if the file stays.
struct CloseCase
{
    const char *file;
    bool modified;
    QMessageBox::StandardButton answer;
    bool asked;
    bool closes;
    bool fileStays;
    bool fileChanged;
    // The program ends with nobody to answer (a signal).
    bool unattended = false;
};

class CloseQueryTest : public FilewinTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(CloseQueryTest, AnswersToSaveChanges)
{
    const CloseCase c = GetParam();
    FileOpenMode = 1;
    const QString name = writeDataFile(QString::fromLatin1(c.file));
    TFileChild *child = open(name);
    ASSERT_TRUE(child);
    const QByteArray before = readAll(name);
    // Read after the bytes on disk were taken, and not saved here: the change exists only in
    // memory until the close question is answered.
    if (c.modified)
        child->Device()->SetSessionSelected(1, false);
    ModalAnswerer answerer;
    answerer.answers = { c.answer };
    // A global state, so it is set only around the close and taken back before the first check.
    // Nothing between the two calls leaves the test early.
    setUnattendedEnd(c.unattended);
    named<QAction>(child, "WindowClose1")->trigger();
    QApplication::processEvents();
    setUnattendedEnd(false);
    // An empty list means that no message was shown at all; otherwise it is exactly one, with the
    // full path of the file.
    EXPECT_EQ(answerer.messages,
        c.asked ? QStringList(QStringLiteral("Save changes to ") + name + QLatin1Char('?'))
                : QStringList());
    EXPECT_EQ(windowCount(), c.closes ? 0 : 1);
    EXPECT_EQ(QFile::exists(name), c.fileStays);
    if (c.fileStays) {
        EXPECT_EQ(readAll(name) != before, c.fileChanged);
    }
}

// Only one case loses its file: a changed read-out answered with No. An unchanged read-out closes
// without a question and stays on disk, and so does a changed one when nobody can answer.
INSTANTIATE_TEST_SUITE_P(Cases, CloseQueryTest,
    ::testing::Values(CloseCase { "a.GDF", false, QMessageBox::Yes, false, true, true, false },
        CloseCase { "a.GDF", true, QMessageBox::Cancel, true, false, true, false },
        CloseCase { "a.GDF", true, QMessageBox::No, true, true, true, false },
        CloseCase { "a.GDF", true, QMessageBox::Yes, true, true, true, true },
        CloseCase { "r.TMP", false, QMessageBox::Yes, false, true, true, false },
        CloseCase { "r.TMP", true, QMessageBox::Cancel, true, false, true, false },
        CloseCase { "r.TMP", true, QMessageBox::No, true, true, false, false },
        // Yes in a read-out asks for a name; cancelling it keeps the window and its file.
        CloseCase { "r.TMP", true, QMessageBox::Yes, true, false, true, false },
        // With nobody to answer, nothing is asked and the file stays as it is on disk: a
        // read-out's too.
        CloseCase { "a.GDF", true, QMessageBox::Cancel, false, true, true, false, true },
        CloseCase { "r.TMP", true, QMessageBox::Cancel, false, true, true, false, true }));

TEST_F(FilewinTest, FailedSaveKeepsTheDataAndYesStillSavesThem)
{
    FileOpenMode = 1;
    const QString name = writeDataFile(QStringLiteral("a.GDF"));
    TFileChild *child = open(name);
    ASSERT_TRUE(child);
    child->Device()->SetSessionSelected(2, false);
    // The folder chosen in the dialog is gone by the time the data are written.
    const QString gone = path(QStringLiteral("gone/new.GDF"));
    dialog.answers = { gone };
    ModalAnswerer answerer;
    named<QAction>(child, "ActionSaveAs")->trigger();
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages.at(0).contains(gone));
    // The failed save must not mark the data as saved or take over the new name, or closing would
    // drop the change without a question.
    EXPECT_TRUE(child->HasChanges());
    EXPECT_EQ(child->Filename, name);
    EXPECT_EQ(child->windowTitle(), QStringLiteral("a.GDF"));

    // Yes now saves under the old name, which the failed attempt left in place, so no second name
    // is needed in the spy's queue.
    answerer.answers = { QMessageBox::Yes };
    named<QAction>(child, "WindowClose1")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(windowCount(), 0);
    // Carries out the deletions put off by deleteLater(), so that the closed window and what it
    // owns are gone before the file is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TDevice reread;
    ASSERT_EQ(reread.OpenFile(name, true), TDevice::OpenOk);
    EXPECT_FALSE(reread.GetSessionSelected(2));
    EXPECT_TRUE(reread.GetSessionSelected(1));
}

TEST_F(FilewinTest, SaveWithoutAnOpenFileAsksForAName)
{
    FileOpenMode = 1;
    const QString name = writeDataFile(QStringLiteral("a.GDF"));
    TFileChild *child = open(name);
    ASSERT_TRUE(child);
    child->Device()->SetSessionSelected(2, false);
    // The data stay in memory but have no open file behind them, so Save can't write in place and
    // has to ask.
    child->Device()->CloseFile();
    const QString good = path(QStringLiteral("good.GDF"));
    // The cancel is used up by Save, the real name by the Yes to the close question further down.
    dialog.answers = { QString(), good };
    named<QAction>(child, "ActionSave")->trigger();
    EXPECT_EQ(dialog.initialPaths, QStringList({ name }));
    EXPECT_TRUE(child->HasChanges());

    ModalAnswerer answerer;
    answerer.answers = { QMessageBox::Yes };
    named<QAction>(child, "WindowClose1")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(windowCount(), 0);
    EXPECT_EQ(dialog.initialPaths.size(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TDevice reread;
    ASSERT_EQ(reread.OpenFile(good, true), TDevice::OpenOk);
    EXPECT_FALSE(reread.GetSessionSelected(2));
}

} // namespace
