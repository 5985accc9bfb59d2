// The table of a data window: the screen texts agree with the exported bytes wherever
// Windows-1252 can hold them and keep every character where it cannot; the model only
// translates; the view hands column moves and widths to the device.
#include "FileTable.h"
#include "FilewinSupport.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace filewintest;

namespace {

struct LocaleCase
{
    QLocale locale;
    // Assigned to the global ShowDate before the device is built.
    bool showDate;
};

class CellTextTest : public ::testing::TestWithParam<LocaleCase>
{
};

// Asks for each cell twice, once as Windows-1252 bytes for the export and once as a QString for
// the screen, and compares the two after decoding. A change to one path that the other does not
// follow fails here.
TEST_P(CellTextTest, ScreenTextsAreTheExportTextsDecoded)
{
    SettingsGuard settings;
    LocaleGuard locale(GetParam().locale);
    ShowDate = GetParam().showDate;
    for (const bool timeColumn : { true, false }) {
        DataFileShape shape = richShape();
        shape.timeColumn = timeColumn;
        auto device = makeDevice(shape);
        device->PlaceHead = timeColumn; // place texts left out of value rows once
        const int rows = int(device->CountRows());
        // Makes sure the loops below have something to compare.
        ASSERT_GT(rows, 30);
        // Runs one row past both ends, where the text has to be empty.
        for (int row = -1; row <= rows; ++row) {
            for (int col = 0; col < device->GetChannelCount(); ++col) {
                // The two calls start from different values on purpose. If either of them leaves
                // level or alignment unset, the comparisons below fail instead of agreeing by
                // chance.
                int level8 = -1, level = -2;
                char align8 = '?', align = '!';
                QByteArray bytes;
                QString text;
                device->GetCell(col, row, level8, align8, bytes);
                device->GetCellText(col, row, level, align, text);
                if (row < 0 || row == rows) {
                    EXPECT_TRUE(text.isEmpty());
                    continue;
                }
                EXPECT_EQ(text, fromCp1252(bytes)) << row << "," << col;
                EXPECT_EQ(level, level8) << row << "," << col;
                EXPECT_EQ(align, align8) << row << "," << col;
            }
        }
        for (int col = 0; col < device->GetChannelCount(); ++col) {
            for (int kind = 0; kind <= 2; ++kind) {
                int style8 = 0, color8 = 0, style = 0, color = 0;
                QByteArray bytes;
                QString text;
                device->GetHeaderCell(col, kind, style8, color8, bytes);
                device->GetHeaderCellText(col, kind, style, color, text);
                EXPECT_EQ(text, fromCp1252(bytes));
                EXPECT_EQ(style, style8);
                EXPECT_EQ(color, color8);
            }
        }
    }
}

// The locales write dates and decimal separators differently, and the last entry repeats the
// German one with ShowDate off.
INSTANTIATE_TEST_SUITE_P(Locales, CellTextTest,
    ::testing::Values(LocaleCase { QLocale(QLocale::English, QLocale::UnitedStates), true },
        LocaleCase { QLocale(QLocale::German, QLocale::Germany), true },
        LocaleCase { QLocale(QLocale::German, QLocale::Germany), false }));

TEST(CellText, JapaneseDatesKeepTheirCharacters)
{
    SettingsGuard settings;
    LocaleGuard locale(QLocale(QLocale::Japanese, QLocale::Japan));
    ShowDate = true;
    auto device = makeDevice(richShape());
    int level = 0;
    char align = 0;
    QString text;
    // Row 0 is the first session's header row, row 1 its first time stamp.
    device->GetCellText(0, 1, level, align, text);
    // The expected text is built straight from the time stamp, without passing through
    // Windows-1252.
    EXPECT_EQ(text, dateTimeText(SekToDateTime(FirstSessionStart)));
    // Guards the test itself: if the locale's date had no character beyond FFh, the comparison
    // above would prove nothing about keeping them.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; }))
        << text.toStdString();
    device->GetCellText(0, 0, level, align, text);
    EXPECT_EQ(text, dateTimeText(SekToDateTime(FirstSessionStart)));
    // A question mark is the usual replacement for a character the code page cannot hold.
    EXPECT_FALSE(text.contains(QLatin1Char('?')));
}

TEST(CellText, IndexDevicesShowTheirValues)
{
    SettingsGuard settings;
    DataFileShape shape;
    shape.timeColumn = false;
    shape.sessions = 2;
    shape.rows = 5;
    shape.event = true;
    shape.signal = true;
    shape.place = true;
    auto device = makeDevice(shape);
    // Each session takes a header row and its 5 value rows: 2 * 6 = 12.
    ASSERT_EQ(device->CountRows(), 12);
    for (int row = 0; row < 12; ++row) {
        // Rows 0 and 6 are the header rows.
        const bool headerRow = row % 6 == 0;
        for (int col = 0; col < device->GetChannelCount(); ++col) {
            int level = 0;
            char align = 0;
            QString text;
            device->GetCellText(col, row, level, align, text);
            // Event and signal columns may be blank in a value row, so they are left out of the
            // check below. The place column is not.
            const int kind = device->GetChannelAt(col)->GetKind();
            if (col == 0) {
                // The index starts again in each session: row 8 is the second value row of the
                // second session and shows 2.
                EXPECT_EQ(text, headerRow ? QString() : QString::number(row % 6)) << row;
            } else if (!headerRow && kind != KindEvent && kind != KindSignal) {
                EXPECT_FALSE(text.isEmpty()) << row << "," << col;
            }
        }
    }
}

// A shown view on a device of its own. Members are destroyed in reverse order, so the view, which
// was given a plain pointer, goes before the device it points to.
class TableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DataFileShape shape = richShape();
        shape.aliases = false;
        device = makeDevice(shape);
        // A fixed size keeps the number of visible rows and columns limited, on which the paint
        // and scroll tests depend.
        view.resize(600, 400);
        view.setDevice(device.get());
        view.show();
    }
    SettingsGuard settings;
    std::unique_ptr<TDevice> device;
    TTableView view;
};

TEST_F(TableViewTest, ModelTranslatesRowsColumnsAndRoles)
{
    TFileTableModel &model = *view.tableModel();
    // Watches the model's signals from here on and aborts at the first breach of the item model
    // rules, so it has to exist before the rows change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), device->CountRows());
    EXPECT_EQ(model.columnCount(), device->GetChannelCount());
    EXPECT_EQ(view.fixedRows(), 2);
    for (int row : { 0, 1, 5, model.rowCount() - 1 }) {
        for (int col = 0; col < model.columnCount(); ++col) {
            const QModelIndex index = model.index(row, col);
            const TCellInfo cell = index.data(TFileTableModel::CellRole).value<TCellInfo>();
            int level = 0;
            char align = 0;
            QString text;
            device->GetCellText(col, row, level, align, text);
            EXPECT_EQ(cell.text, text);
            EXPECT_EQ(cell.level, level);
            EXPECT_EQ(index.data().toString(), text);
            EXPECT_FALSE(model.flags(index) & Qt::ItemIsEditable);
        }
    }
    // A session switched off: the rows go, the model tester watches the change.
    device->SetSessionSelected(2, false);
    // Called after the device has dropped the session, since the model takes its new row count
    // from there.
    model.rowsChanged();
    EXPECT_EQ(model.rowCount(), device->CountRows());
    // The fixed number catches the case in which device and model agree on a wrong count.
    EXPECT_EQ(model.rowCount(), 26);
}

TEST_F(TableViewTest, MovedColumnGoesToTheDeviceWithItsWidth)
{
    QHeaderView *head = view.horizontalHeader();
    // Each column gets a width of its own, so that a width identifies its column after the move:
    // column 2 has 42, column 3 has 43.
    for (int c = 1; c < view.ColCount(); ++c)
        view.SetColWidth(c, 40 + c);
    const TDLSpHead *moved = device->GetChannelAt(2);
    const TDLSpHead *next = device->GetChannelAt(3);
    int from = -1, to = -1;
    // Takes the part of the data window, which has to pass the move on to the device.
    QObject::connect(&view, &TTableView::columnMoved, [&](int f, int t) {
        from = f;
        to = t;
        device->MoveColumn(f, t);
    });
    // Cleared so that a set flag afterwards can only come from the move.
    device->Modified = false;
    // Column 2 goes to place 4, and the former columns 3 and 4 each slide one place to the left.
    head->moveSection(2, 4); // what a drag of the column head does
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 4);
    EXPECT_EQ(device->GetChannelAt(4), moved);
    EXPECT_EQ(device->GetChannelAt(2), next);
    EXPECT_TRUE(device->GetModified());
    // The view shows the model's order again, each width where its column went.
    for (int c = 0; c < view.ColCount(); ++c)
        EXPECT_EQ(head->logicalIndex(c), c);
    EXPECT_EQ(view.ColWidth(4), 42);
    EXPECT_EQ(view.ColWidth(2), 43);

    // Nothing goes before the fixed column.
    from = to = -1;
    head->moveSection(3, 0);
    // Still -1, so no move was reported and the device's order was not touched.
    EXPECT_EQ(from, -1);
    EXPECT_EQ(head->logicalIndex(0), 0);
}

TEST_F(TableViewTest, PaintAsksEachVisibleCellOnce)
{
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    // Showing the view may already have asked for cells, so counting starts right before the
    // render call.
    view.tableModel()->resetDataCalls();
    view.viewport()->render(&image);
    // One row is added for the partly visible one at the bottom: a height of 390 at a pitch of 20
    // gives 19 + 1 = 20.
    const int rows = view.viewport()->height() / view.rowPitch() + 1;
    const int cols = view.tableModel()->columnCount() - 1;
    EXPECT_GT(view.tableModel()->dataCalls(), 0);
    // An upper bound: a paint that asks for the cells twice, or for rows outside the viewport,
    // exceeds it.
    EXPECT_LE(view.tableModel()->dataCalls(), rows * cols);
}

TEST_F(TableViewTest, NewRowHeightReachesEveryRowAndTheScrollRange)
{
    // Set while the rows are shown, as a new font does: rows at the new pitch everywhere,
    // the scroll range and the painted rows follow at once.
    const int rows = view.tableModel()->rowCount();
    // Larger, smaller, then the same height again, which must leave everything as it is.
    for (const int height : { 30, 12, 12 }) {
        view.setDefaultRowHeight(height);
        // The distance from row to row is asked of the view, as it need not equal the height that
        // was set. Positions are then compared relative to row 0, which makes them independent of
        // the scroll position.
        const int pitch = view.rowPitch();
        for (const int row : { 0, 1, rows / 2, rows - 1 })
            EXPECT_EQ(view.verticalHeader()->sectionViewportPosition(row)
                    - view.verticalHeader()->sectionViewportPosition(0),
                row * pitch)
                << height;
        // Scrolled a row at a time: the last page starts where the rows that fit end.
        EXPECT_EQ(view.verticalScrollBar()->maximum(), rows - view.viewport()->height() / pitch)
            << height;
    }
}

TEST_F(TableViewTest, SelectedCellIsYellowOnNavy)
{
    // Column first, then row, whereas the model's index below takes the row first.
    view.setCurrentCell(1, 3);
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    // A new QImage has undefined content, so it gets a known colour before anything is drawn.
    image.fill(Qt::white);
    view.viewport()->render(&image);
    const QRect cell = view.visualRect(view.tableModel()->index(3, 1));
    ASSERT_TRUE(cell.isValid());
    // One pixel in from the corner lies on the cell's background, away from its edge and its text.
    EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.top() + 1), QColor(0, 0, 128));
    bool yellow = false;
    // Where the glyphs fall depends on the font, so the whole cell is searched for one yellow
    // pixel. The limits allow for smoothed edges and exclude both navy, which has no red, and
    // white, which has full blue.
    for (int x = cell.left(); x < cell.right(); ++x)
        for (int y = cell.top(); y < cell.bottom(); ++y)
            yellow = yellow || (image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).blue() < 100);
    EXPECT_TRUE(yellow);
}

} // namespace
