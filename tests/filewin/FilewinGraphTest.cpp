// The data window with its graph and dialogs: curve choice, column scaling, session choice,
// the graph's pointer, and the unit list behind the scale dialog.
#include "Dlgkpar.h"
#include "Dlgksel.h"
#include "FileTable.h"
#include "Filewin.h"
#include "FilewinSupport.h"
#include "Graph.h"
#include "MainForm.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "ScaleDlg.h"
#include "SessionSelDlg.h"
#include "Tools.h"

#include <QAction>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace filewintest;
using testenv::named;

namespace {

// Opens real files in a real main window and works it through its actions. The four dialogs are
// globals that the window's code uses, so they are made once for the whole suite, while each test
// gets a form and a folder of its own.
class FilewinGraphTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        LineSelectDlg = new TLineSelectDlg;
        LinePropertiesDlg = new TLinePropertiesDlg;
        ScaleDlg = new TScaleDlg;
        SessionSelDlg = new TSessionSelDlg;
    }
    static void TearDownTestSuite()
    {
        delete LineSelectDlg;
        // Reset after the delete, like the other three, so that no dangling global stays behind
        // for later tests in the same program.
        LineSelectDlg = nullptr;
        delete LinePropertiesDlg;
        LinePropertiesDlg = nullptr;
        delete ScaleDlg;
        ScaleDlg = nullptr;
        delete SessionSelDlg;
        SessionSelDlg = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a form.
        ASSERT_TRUE(m_dir.isValid());
        form = std::make_unique<TMainForm>();
        form->setCommandLine({});
        form->resize(1000, 800);
        form->show();
    }

    // Writes a data file of the given shape and opens it the way a user would. The optional patch
    // changes the device before it is saved, which allows contents that the shape cannot express.
    // Returns null if no data window is active afterwards, so callers have to check.
    TFileChild *open(const DataFileShape &shape, const QString &name = QStringLiteral("a.GDF"),
        const std::function<void(TDevice &)> &patch = {})
    {
        {
            // The device holds its file until it goes.
            const std::unique_ptr<TDevice> device = makeDevice(shape);
            if (patch)
                patch(*device);
            device->SaveToFile(m_dir.filePath(name));
        }
        form->OpenDataFile(m_dir.filePath(name));
        // The opened window is found as the active one, as the form's call hands back nothing
        // here.
        QMdiSubWindow *window
            = testenv::named<QMdiArea>(form.get(), "ClientArea")->activeSubWindow();
        // A fixed size makes pixel positions in the graph repeatable.
        if (window)
            window->resize(800, 600);
        return window ? qobject_cast<TFileChild *>(window->widget()) : nullptr;
    }

    static QStringList activeNames(TFileChild *child)
    {
        QStringList names;
        child->Graph()->GetActiveCurveNames(names);
        return names;
    }

    // Destroyed in reverse order: the form with its open windows goes first, then the folder with
    // the files, then the settings.
    SettingsGuard settings;
    QTemporaryDir m_dir;
    std::unique_ptr<TMainForm> form;
};

TEST_F(FilewinGraphTest, CurveChoiceTakesOneToSixCurves)
{
    FileOpenMode = 0;
    DataFileShape shape;
    shape.valueChannels = 8;
    TFileChild *child = open(shape);
    ASSERT_TRUE(child);
    const QStringList before = activeNames(child);
    // The limit of six applies to a choice made in the dialog. A file with more curves keeps them
    // until then.
    ASSERT_EQ(before.size(), 8); // as the file has them

    // Answers the curve dialog with the first `count` lines selected, or with Cancel.
    auto choose = [](ModalAnswerer &answerer, int count, bool ok) {
        // Count and answer are captured by value, because the handler runs later, when the action
        // opens the dialog.
        answerer.onDialog = [count, ok](QWidget *modal) {
            auto *dialog = qobject_cast<TLineSelectDlg *>(modal);
            if (!dialog)
                return;
            auto *list = named<QListWidget>(dialog, "ListBox1");
            // Sets every line explicitly, so what the dialog had selected beforehand does not
            // matter.
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setSelected(i < count);
            dialog->done(ok ? mrOk : mrCancel);
        };
    };
    struct Case
    {
        int count;
        bool ok;
        bool refused;
    };
    // None and seven lie just outside the allowed range and are refused with a message. Cancel
    // leaves without one, and in all three cases the curves stay as they were.
    const Case cases[] = { { 0, true, true }, { 7, true, true }, { 5, false, false } };
    for (const Case &c : cases) {
        // A new answerer for each case, so that its messages come from this case alone.
        ModalAnswerer answerer;
        choose(answerer, c.count, c.ok);
        named<QAction>(child, "ActionActivatecurve")->trigger();
        EXPECT_EQ(answerer.messages,
            c.refused ? QStringList(QStringLiteral("You must select 1 to 6 curves")) : QStringList())
            << c.count;
        EXPECT_EQ(activeNames(child), before) << c.count;
    }

    ModalAnswerer answerer;
    // Six is the upper limit and still allowed.
    choose(answerer, 6, true);
    named<QAction>(child, "ActionActivatecurve")->trigger();
    EXPECT_TRUE(answerer.messages.isEmpty());
    EXPECT_EQ(activeNames(child).size(), 6);
    EXPECT_TRUE(child->HasChanges());
}

// Runs the three ways out of the scale dialog one after the other on the same channel. The order
// matters: the last block expects the values that the second one stored.
TEST_F(FilewinGraphTest, ScaleDialogResults)
{
    FileOpenMode = 1;
    DataFileShape shape;
    shape.valueChannels = 2;
    TFileChild *child = open(shape);
    ASSERT_TRUE(child);
    // The action scales the selected column, so a cell of column 1 has to be current first.
    named<TTableView>(child, "DrawGrid1")->setCurrentCell(1, 1);
    ASSERT_TRUE(named<QAction>(child, "ActionTabColScale")->isEnabled());
    ASSERT_EQ(child->SelectedCol, 1);
    const TDLSpHead *channel = child->Device()->GetChannelAt(1);
    const QList<int> numbers = FillUnitNumbers(quint16(child->Device()->GetLanguage()));
    // The answers below use list position 2, which needs at least three units.
    ASSERT_GE(numbers.size(), 3);

    auto answer = [](ModalAnswerer &answerer, int result, int unitIndex) {
        answerer.onDialog = [result, unitIndex](QWidget *modal) {
            auto *dialog = qobject_cast<TScaleDlg *>(modal);
            if (!dialog)
                return;
            // Starts from what the dialog shows and replaces single fields, so the others go back
            // as they came.
            TScaleValues values = dialog->values();
            values.Factor = QStringLiteral("2.5");
            values.Offset = QStringLiteral("1");
            values.Decimals = 3;
            values.UnitIndex = unitIndex;
            dialog->setValues(values);
            dialog->done(result);
        };
    };
    {
        ModalAnswerer answerer;
        // The dialog holds changed values when it is cancelled, and none of them may reach the
        // channel.
        answer(answerer, mrCancel, 2);
        named<QAction>(child, "ActionTabColScale")->trigger();
        EXPECT_FALSE(channel->IsScaled());
        EXPECT_FALSE(child->HasChanges());
    }
    {
        ModalAnswerer answerer;
        answer(answerer, mrOk, 2);
        named<QAction>(child, "ActionTabColScale")->trigger();
        EXPECT_TRUE(channel->IsScaled());
        // 2.5 has an exact binary form, so comparing for equality is sound here.
        EXPECT_EQ(channel->GetScaleFactor(), 2.5);
        EXPECT_EQ(channel->GetScaleDecimals(), 3);
        // The list position stands for the gas table's unit number behind it.
        EXPECT_EQ(channel->GetScaleUnit(), numbers.at(2));
        EXPECT_TRUE(child->HasChanges());
    }
    {
        ModalAnswerer answerer;
        // This answer switches the scaling off but keeps the stored values. The dialog is left
        // with unit position 0, so the unit still being that of position 2 shows that its fields
        // were not taken over.
        answer(answerer, mrNo, 0);
        named<QAction>(child, "ActionTabColScale")->trigger();
        EXPECT_FALSE(channel->IsScaled());
        EXPECT_EQ(channel->GetScaleFactor(), 2.5);
        EXPECT_EQ(channel->GetScaleUnit(), numbers.at(2));
    }
}

TEST_F(FilewinGraphTest, SessionChoiceRebuildsTableAndGraph)
{
    FileOpenMode = 2;
    DataFileShape shape;
    shape.sessions = 3;
    shape.rows = 10;
    TFileChild *child = open(shape);
    ASSERT_TRUE(child);
    const TTableView *table = named<TTableView>(child, "DrawGrid1");
    ASSERT_TRUE(named<QAction>(child, "ActionSelectSession")->isEnabled());
    // Three sessions with a header row and 10 values each: 3 * 11 = 33. Table and graph must count
    // alike, as they share row numbers.
    EXPECT_EQ(table->tableModel()->rowCount(), 33);
    EXPECT_EQ(child->Graph()->GetRowCount(), 33);

    ModalAnswerer answerer;
    answerer.onDialog = [](QWidget *modal) {
        auto *dialog = qobject_cast<TSessionSelDlg *>(modal);
        if (!dialog)
            return;
        // Only the second entry is switched off; the others keep the selection the dialog opened
        // with.
        named<QListWidget>(dialog, "SessionListBox")->item(1)->setSelected(false);
        dialog->done(mrOk);
    };
    named<QAction>(child, "ActionSelectSession")->trigger();
    // Two sessions of 11 rows are left.
    EXPECT_EQ(table->tableModel()->rowCount(), 22);
    EXPECT_EQ(child->Graph()->GetRowCount(), 22);
    EXPECT_EQ(form->GetInfoText(), QStringLiteral("Line: 1 from: 22"));
    // Sessions count from 1 and list entries from 0, so entry 1 is session 2.
    EXPECT_FALSE(child->Device()->GetSessionSelected(2));
}

TEST_F(FilewinGraphTest, PointerOnTheGraph)
{
    FileOpenMode = 2;
    DataFileShape shape;
    shape.rows = 40;
    TFileChild *child = open(shape);
    ASSERT_TRUE(child);
    const TTableView *table = named<TTableView>(child, "DrawGrid1");
    QWidget *box = named<QWidget>(child, "PaintBox1");
    box->grab(); // painted once, so the graph knows its plot area
    const QPoint middle(box->width() / 2, box->height() / 2);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, middle);
    const int row = table->currentRow();
    EXPECT_GT(row, 10);
    // A click in the graph moves the table's current row and the graph's cursor together.
    EXPECT_EQ(child->Graph()->CursorRow, row);

    // Left of the plot: nothing moves.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(1, middle.y()));
    EXPECT_EQ(table->currentRow(), row);

    QTest::mouseMove(box, middle);
    // Built by hand because QTest::mouseMove takes no modifier keys. sendEvent handles the event
    // before it returns, so the result can be checked right after.
    QMouseEvent ctrlMove(QEvent::MouseMove, QPointF(middle), box->mapToGlobal(QPointF(middle)),
        Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(box, &ctrlMove);
    // With Ctrl held the graph draws its own cross, and the mouse cursor is hidden so that the two
    // do not overlap.
    EXPECT_TRUE(child->Graph()->CrossDrawn);
    EXPECT_EQ(box->cursor().shape(), Qt::BlankCursor);
    QMouseEvent plainMove(QEvent::MouseMove, QPointF(middle), box->mapToGlobal(QPointF(middle)),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &plainMove);
    // The first move without Ctrl has to remove the cross again and bring the normal cursor back.
    EXPECT_FALSE(child->Graph()->CrossDrawn);
    EXPECT_EQ(box->cursor().shape(), Qt::CrossCursor);
}

TEST_F(FilewinGraphTest, IndexFileShowsItsValuesInTableAndGraph)
{
    FileOpenMode = 2;
    DataFileShape shape;
    shape.timeColumn = false;
    shape.rows = 8;
    TFileChild *child = open(shape);
    ASSERT_TRUE(child);
    const TFileTableModel *model = named<TTableView>(child, "DrawGrid1")->tableModel();
    // Column 0 is left out, as it holds the index. Row 1 is the first value row, below the
    // session's header row.
    for (int col = 1; col < model->columnCount(); ++col)
        EXPECT_FALSE(model->index(1, col).data().toString().isEmpty()) << col;
    // The curves have a range of their own, not the widened empty one.
    const TDLSpHead *curve = child->Device()->GetChannelAt(1);
    EXPECT_GT(curve->AxisMax - curve->AxisMin, 1.0);
}

// Only a damaged or foreign file holds a scale mode the line-properties dialog does not offer.
// Its curve is drawn within a range of its values, and OK in the dialog without a change keeps
// the curve's mode and limits.
TEST_F(FilewinGraphTest, ScaleModesTheDialogDoesNotOfferKeepTheirCurveAndMode)
{
    FileOpenMode = 0;
    // One value below and two above the modes the dialog offers.
    for (int mode : { -1, 3, 7 }) {
        SCOPED_TRACE(mode);
        DataFileShape shape;
        shape.sessions = 1;
        shape.rows = 20;
        shape.valueChannels = 1;
        // The smallest and largest of these, 37 and 412, are what the axis must enclose below.
        shape.numbers = { 37, 412, 150 };
        // Stands before the file is opened, so that a message shown while opening is caught and
        // appears in the failure text.
        ModalAnswerer answerer;
        // Adding 1 keeps the minus sign out of the name: the modes -1, 3 and 7 give mode0, mode4
        // and mode8, a separate file for each pass.
        TFileChild *child
            = open(shape, QStringLiteral("mode%1.GDF").arg(mode + 1), [mode](TDevice &device) {
                  device.GetChannel(1)->ScaleMode = mode;
                  device.GetChannel(1)->SetColorIndex(10); // red
              });
        ASSERT_TRUE(child) << answerer.messages.join(' ').toStdString();
        const TDLSpHead &curve = *child->Device()->GetChannel(1);
        ASSERT_EQ(curve.ScaleMode, mode);

        QImage image(800, 600, QImage::Format_RGB32);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            child->Graph()->Paint(painter, image.width(), image.height());
        }
        const TGraphRect plot = child->Graph()->GetPlotRect();
        // The plot rectangle is given in units of 6400 by 4800 for the whole picture, so 8 units
        // make one pixel here: a left edge of 640 becomes 80, plus 2 is 82. The two pixels on each
        // side keep the plot's border out of the count.
        const QRect inside(QPoint(plot.Left * 800 / 6400 + 2, plot.Top * 600 / 4800 + 2),
            QPoint(plot.Right * 800 / 6400 - 2, plot.Bottom * 600 / 4800 - 2));
        int red = 0;
        // The mask removes the unused top byte of the pixel, so that pure red compares equal
        // whatever that byte holds.
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                red += (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000 ? 1 : 0;
        // A few stray pixels are not enough; the curve has to be drawn over a good part of the
        // plot.
        EXPECT_GT(red, 100);
        EXPECT_LE(curve.AxisMin, 37);
        EXPECT_GE(curve.AxisMax, 412);

        // Kept from before the dialog, to show that OK without a change does not recalculate the
        // limits.
        const double lo = curve.AxisMin, hi = curve.AxisMax;
        // OK once; a dialog that stays open after it is cancelled.
        bool pressed = false;
        answerer.onDialog = [&pressed](QWidget *modal) {
            auto *dialog = qobject_cast<TLinePropertiesDlg *>(modal);
            // std::exchange returns the old value and sets the flag in one step: the first call
            // sees false and presses OK, a later one sees true and cancels. A dialog that refuses
            // OK therefore cannot hang the test.
            if (dialog && !std::exchange(pressed, true))
                named<QPushButton>(dialog, "OKBtn")->click();
            else if (dialog)
                dialog->done(mrCancel);
        };
        named<QAction>(child, "ActionCurveParamet")->trigger();
        EXPECT_EQ(curve.ScaleMode, mode);
        EXPECT_EQ(curve.AxisMin, lo);
        EXPECT_EQ(curve.AxisMax, hi);
        // An OK that changes nothing must not mark the file as changed either.
        EXPECT_FALSE(child->HasChanges());
        EXPECT_TRUE(answerer.messages.isEmpty());
    }
}

// The scale dialog returns a list position, which is turned into a unit number through
// FillUnitNumbers. This works only while both functions list the units in the same order for each
// language.
TEST(UnitList, NumbersFollowTheListEntries)
{
    for (const quint16 language : { 0, 1 }) {
        QStringList items;
        FillUnitList(language, items);
        const QList<int> numbers = FillUnitNumbers(language);
        // Fatal, because the loop below uses positions of the one list to read the other.
        ASSERT_EQ(numbers.size(), items.size());
        // Compared without surrounding blanks, so padding in either text does not count as a
        // difference.
        for (qsizetype k = 0; k < items.size(); ++k)
            EXPECT_EQ(items.at(k).trimmed(), GetUnitName(language, quint16(numbers.at(k))).trimmed());
    }
}

} // namespace
