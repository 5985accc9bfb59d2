// The table of a device: cells, header cells, numbers for the graph, column order and widths,
// scaling, aliases, sessions, and the modified flag.
#include "TableFixture.h"

#include "Devdat.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tablefixture;

namespace {

struct CellCase
{
    int col;
    int row;
    const char *text;
    int level;
    char align;
};

// Text and level start with values no case expects, so a match proves that GetCell wrote them. For
// a row outside the table the text must be emptied and the level set to 0, while align keeps its
// '?'.
void expectCells(const TDevice &device, const std::vector<CellCase> &cases)
{
    for (const CellCase &c : cases) {
        int level = -1;
        char align = '?';
        QByteArray text = "stale";
        device.GetCell(c.col, c.row, level, align, text);
        EXPECT_EQ(text, QByteArray(c.text)) << "col " << c.col << " row " << c.row;
        EXPECT_EQ(level, c.level) << "col " << c.col << " row " << c.row;
        EXPECT_EQ(align, c.align) << "col " << c.col << " row " << c.row;
    }
}

// Each test gets a fixture of its own, so changes to the device do not reach the next test. The
// guards are declared before the device and so outlive it; they also put ShowDate back when a test
// has changed it.
class TimeTable : public ::testing::Test
{
protected:
    LocaleGuard locale { QLocale(QLocale::English, QLocale::UnitedStates) };
    ShowDateGuard showDate { true };
    std::unique_ptr<TDevice> device = timeDevice();
};

} // namespace

TEST_F(TimeTable, CountsRowsOfSelectedSessionsOnly)
{
    // 7: header + 3, 9: header only (no time stamps), 10: header + 2; 8 is not selected.
    EXPECT_EQ(device->CountRows(), 8);
    // The time column counts as a channel but not as a value channel.
    EXPECT_EQ(device->GetChannelCount(), 6);
    EXPECT_EQ(device->GetValueChannelCount(), 5);
    EXPECT_EQ(device->HeaderRowCount(), 3);
}

// The level is the position of the highest of the four lowest status bits, counted from 1: status
// 2 gives 2, 5 (binary 101) gives 3, 8 gives 4, and 16 gives 0. Event words go from the lowest bit
// up, each with a blank behind it: 0x11 is ON and CAL, 0x04 is Tresholds, 0x1F is all five. In the
// signal column 0x20 and 0x21 read On, 0 reads Off, and the float 1.7 is rounded to 2.
TEST_F(TimeTable, CellsShowSessionsValuesWordsAndLevels)
{
    // '?' marks an Align that the cell leaves as it was.
    expectCells(*device,
        {
            // Session 7: header row, then its three time stamps.
            { 0, 0, "5/17/24 1:05:09 PM", 6, 'C' },
            { 1, 0, "", 6, 'C' },
            { 5, 0, "Hall 3;North", 6, 'C' },
            { 0, 1, "5/17/24 1:05:09 PM", 0, 'N' },
            { 1, 1, "20.9", 0, 'N' },
            { 2, 1, "14.50", 0, 'N' }, // 12 * 1.25 - 0.5, scale decimals
            { 3, 1, "ON CAL ", 0, 'N' },
            { 4, 1, "On", 0, 'N' },
            { 5, 1, "Gate 7", 0, 'C' }, // trimmed
            { 1, 2, "19.5", 2, 'N' }, // status 2: alarm 1
            { 2, 2, "", 0, 'N' }, // no value at that time
            { 3, 2, "", 0, 'N' }, // no event bit
            { 4, 2, "Off", 0, 'N' },
            { 5, 2, "", 0, 'N' },
            { 0, 3, "5/17/24 1:05:29 PM", 4, 'N' }, // the time's own status 8
            { 1, 3, "18.0", 3, 'N' }, // status 5: highest bit 2
            { 2, 3, "49.50", 0, 'N' }, // status 16: no level bit
            { 3, 3, "Tresholds ", 0, 'N' },
            { 4, 3, "On", 0, 'N' },
            { 5, 3, "Dock;B", 0, 'C' },
            // Session 9: header row only.
            { 0, 4, "5/17/24 3:05:09 PM", 6, 'C' },
            { 5, 4, "Cellar", 6, 'C' },
            // Session 10 (number 000a), across midnight.
            { 0, 5, "5/18/24 11:59:55 PM", 6, 'C' },
            { 5, 5, "K\xFChlhaus", 6, 'C' },
            { 1, 6, "n/a", 0, 'C' },
            { 3, 6, "ON SRV Tresholds NP CAL ", 0, 'N' },
            { 5, 6, "Ramp", 0, 'C' },
            { 0, 7, "5/19/24 12:00:05 AM", 0, 'N' },
            { 1, 7, "", 4, 'N' }, // no value, but its status
            { 2, 7, "2.00", 0, 'N' },
            { 4, 7, "2", 0, 'N' }, // a number in a signal column
                                   // Outside the table.
            { 6, 1, "", 0, 'N' },
            { -1, 0, "", 6, 'C' },
            { 0, 8, "", 0, '?' },
            { 2, -1, "", 0, '?' },
        });
}

TEST_F(TimeTable, TimeWithoutDateAndPlaceOnlyInHeaderRow)
{
    ShowDate = false;
    // Place texts now appear in the session header rows alone, so "Gate 7" in row 1 disappears
    // while its align stays 'C'.
    device->PlaceHead = true;
    expectCells(*device,
        {
            { 0, 0, "1:05:09 PM", 6, 'C' }, { 0, 1, "1:05:09 PM", 0, 'N' },
            { 5, 0, "Hall 3;North", 6, 'C' }, { 5, 1, "", 0, 'C' },
            { 1, 6, "n/a", 0, 'C' }, // only the place column's texts go
        });
}

TEST_F(TimeTable, DecimalCommaAndGermanDates)
{
    // Lies over the fixture's English locale until the test ends; the device needs no rebuild, as
    // the texts are formatted when a cell is read.
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    expectCells(*device,
        {
            { 0, 1, "17.05.24 13:05:09", 0, 'N' },
            { 1, 1, "20,9", 0, 'N' },
            { 2, 3, "49,50", 0, 'N' },
            // The words follow the device's language, not the locale.
            { 4, 2, "Off", 0, 'N' },
        });
}

// SetSessionSelected counts sessions from 1 in stored order and does not take the session number:
// 1 is session 7, 2 is session 8. With 7 gone, row 0 is the header of session 9 and session 10
// fills rows 1 to 3, so row 4 lies outside. With 8 selected the count is 3 + 1 + 3 = 7.
TEST_F(TimeTable, DeselectedSessionIsSkippedWithoutRecount)
{
    device->SetSessionSelected(1, false);
    EXPECT_TRUE(device->GetModified());
    expectCells(*device, { { 0, 0, "5/17/24 3:05:09 PM", 6, 'C' }, { 0, 4, "", 0, '?' } });
    device->SetSessionSelected(2, true);
    expectCells(*device, { { 0, 0, "5/17/24 2:05:09 PM", 6, 'C' } });
    EXPECT_EQ(device->CountRows(), 7);
}

// An unknown line kind leaves the text alone but still sets style and colour, while a column past
// the last empties the text and leaves the colour alone. The presets "unchanged" and 99 make both
// visible.
TEST_F(TimeTable, HeaderCellsByLineKind)
{
    struct HeaderCase
    {
        int col;
        int kind;
        QByteArray text;
        int style;
        int color;
    };
    const std::vector<HeaderCase> cases = {
        { 0, 0, "", 6, 0 },
        { 0, 1, "Date Time", 6, 0 },
        { 0, 2, "", 6, 0 },
        { 1, 1, "Oxygen", 6, 0 },
        { 1, 2, "%Vol", 6, 0 },
        { 2, 0, "CO-mg", 7, 3 }, // scaled and drawn: scaled head and its colour
        { 2, 1, "Carbon monoxide", 7, 3 },
        { 2, 2, "mg/m\xB3", 7, 3 }, // the scale unit
        { 3, 1, "Event", 6, 0 },
        { 4, 1, "Signal", 6, 0 },
        { 5, 1, "Place", 6, 0 },
        { 1, 7, "unchanged", 6, 0 },
        { 6, 1, "", 6, 99 },
    };
    for (const HeaderCase &c : cases) {
        int style = -1;
        int color = 99;
        QByteArray text = "unchanged";
        device->GetHeaderCell(c.col, c.kind, style, color, text);
        EXPECT_EQ(text, c.text) << c.col << "/" << c.kind;
        EXPECT_EQ(style, c.style) << c.col << "/" << c.kind;
        EXPECT_EQ(color, c.color) << c.col << "/" << c.kind;
    }
    ShowDate = false;
    int style = 0, color = 0;
    QByteArray text;
    device->GetHeaderCell(0, 1, style, color, text);
    EXPECT_EQ(text, "Time");
}

// The types seen here are 0 for no value, 1 for a float, 2 for a text and 3 for an integer, so
// event 0x11 comes back as 17 with type 3. Scaling is applied before delivery: the stored 12
// arrives as 12 * 1.25 - 0.5 = 14.5 with the 2 scale decimals.
TEST_F(TimeTable, CellValuesForTheGraph)
{
    struct ValueCase
    {
        int col;
        int row;
        double value;
        int status;
        int type;
        int decimals;
    };
    // Decimals 42 marks "left as it was".
    const std::vector<ValueCase> cases = {
        { 0, 0, T0, 0, 3, 42 }, // header row: the session's first time
        { 2, 0, 0, 0, 0, 0 }, { 0, 3, T0 + 20, 8, 3, 42 }, { 1, 1, 20.9, 0, 1, 1 },
        { 2, 1, 14.5, 0, 1, 2 }, { 2, 2, 0, 0, 0, 42 },
        { 3, 1, 17, 0, 3, 0 }, // an integer is delivered as a number
        { 5, 1, 0, 0, 2, 42 }, { 0, 4, 0, 0, 0, 0 }, // header row of a session without time stamps
    };
    for (const ValueCase &c : cases) {
        double value = -1;
        int status = -1, type = -1, decimals = 42;
        device->GetCellValue(c.col, c.row, value, status, type, decimals);
        EXPECT_DOUBLE_EQ(value, c.value) << c.col << "/" << c.row;
        EXPECT_EQ(status, c.status) << c.col << "/" << c.row;
        EXPECT_EQ(type, c.type) << c.col << "/" << c.row;
        EXPECT_EQ(decimals, c.decimals) << c.col << "/" << c.row;
    }
    double value = -1;
    int status = -1, type = -1, decimals = -1;
    device->GetCellValue(1, 8, value, status, type, decimals);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(type, -1);
}

TEST_F(TimeTable, ScalingAndAliases)
{
    EXPECT_TRUE(device->CanScale(1));
    EXPECT_TRUE(device->CanScale(2));
    for (int col : { 0, 3, 4, 5, 6 })
        EXPECT_FALSE(device->CanScale(col)) << col;

    int decimals = 0, unit = 0;
    QString factor, offset;
    device->GetScaling(2, decimals, unit, factor, offset);
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(unit, 5);
    EXPECT_EQ(factor, "1.25");
    EXPECT_EQ(offset, "-0.5");

    // A text that is not a number changes nothing.
    EXPECT_THROW(device->SetScaling(1, "O2", 2, 1, "1,5", "0"), EDevdatError);
    // The factor is valid here and only the offset fails, so both texts must be converted before
    // anything is stored.
    EXPECT_THROW(device->SetScaling(1, "O2", 2, 1, "2", "x"), EDevdatError);
    EXPECT_FALSE(device->GetChannelAt(1)->IsScaled());
    EXPECT_FALSE(device->GetModified());

    // Blanks around the alias and the numbers are dropped first, then the alias is cut to 15
    // characters, which is why a blank remains at its end. The value becomes 20.9 * 10 - 10 = 199
    // with 0 decimals.
    device->SetScaling(1, "  Oxygen x10 and more\t", 0, 0, " 10 ", "-1e1");
    EXPECT_TRUE(device->GetModified());
    QByteArray alias;
    device->GetAlias(1, alias);
    EXPECT_EQ(alias, "Oxygen x10 and ");
    expectCells(*device, { { 1, 1, "199", 0, 'N' } });

    device->Modified = false;
    device->ClearScaling(1);
    EXPECT_TRUE(device->GetModified());
    expectCells(*device, { { 1, 1, "20.9", 0, 'N' } });

    device->Modified = false;
    device->SetAliasAt(2, "CO-mg");
    EXPECT_FALSE(device->GetModified());
    device->SetAliasAt(2, "CO");
    EXPECT_TRUE(device->GetModified());
    device->GetAliasAt(2, alias);
    EXPECT_EQ(alias, "CO");
    device->GetAlias(0, alias);
    EXPECT_EQ(alias, "");

    QByteArray id;
    device->GetChannelId(2, id);
    EXPECT_EQ(id, "KV2-0815-002-000");
}

TEST_F(TimeTable, SessionLinesAndSelection)
{
    QString line;
    device->GetSessionLine(1, line);
    EXPECT_EQ(line, "5/17/24 1:05:09 PM\t5/17/24 1:05:29 PM\tHall 3;North");
    device->GetSessionLine(4, line);
    EXPECT_EQ(line, QString::fromUtf8("5/18/24 11:59:55 PM\t5/19/24 12:00:05 AM\tK\u00FChlhaus"));
    device->GetSessionLine(5, line);
    EXPECT_EQ(line, "");

    EXPECT_TRUE(device->GetSessionSelected(1));
    EXPECT_FALSE(device->GetSessionSelected(2));
    EXPECT_FALSE(device->GetSessionSelected(0));
    // Neither call changes anything: session 7 is already selected, and there is no ninth session.
    device->SetSessionSelected(1, true);
    device->SetSessionSelected(9, false);
    EXPECT_FALSE(device->GetModified());
}

TEST(IndexTable, IndexColumnGermanWords)
{
    LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
    auto device = indexDevice();
    EXPECT_EQ(device->HeaderRowCount(), 2);
    expectCells(*device,
        {
            { 0, 0, "", 6, 'C' }, // no time column: no start time
            { 4, 0, "Lager", 6, 'C' },
            { 0, 1, "1", 0, 'N' },
            { 1, 1, "21,5", 0, 'N' },
            { 2, 1, "SRV Alarme ", 0, 'N' },
            { 3, 1, "Ein", 0, 'N' },
            { 0, 2, "2", 0, 'N' },
            { 1, 2, "-3,0", 0, 'N' },
            { 3, 2, "Aus", 0, 'N' },
        });
    // Any language but German takes the English words.
    device->LanguageWord = 5;
    // The word language is looked up on each read, so the change shows at once: 0x06 was "SRV
    // Alarme " and is now "SRV Tresholds ".
    expectCells(*device, { { 2, 1, "SRV Tresholds ", 0, 'N' }, { 3, 1, "On", 0, 'N' } });
}

namespace {

// Plays the grid with a plain list of widths. Column numbers are not checked, so the list needs an
// entry for each column the device touches.
class FakeGrid : public TDevice::IColumnWidths
{
public:
    explicit FakeGrid(std::vector<int> widths)
        : widths(std::move(widths))
    {
    }
    int ColCount() const override { return int(widths.size()); }
    int ColWidth(int Col) const override { return widths[size_t(Col)]; }
    void SetColWidth(int Col, int Width) override { widths[size_t(Col)] = Width; }
    std::vector<int> widths;
};

// Element i is the channel shown in display column i, not the column of channel i. After
// MoveColumn(1, 3) the order 0, 1, 2, 3, 4 becomes 0, 2, 3, 1, 4: channel 1 now stands in column
// 3.
std::vector<int> positions(const TDevice &device)
{
    std::vector<int> result;
    for (int i = 0; i < device.GetChannelCount(); ++i)
        result.push_back(device.Channels()[i]->GetPosition());
    return result;
}

} // namespace

TEST(ColumnOrder, MoveColumnBothWays)
{
    auto device = indexDevice();
    device->MoveColumn(1, 3);
    EXPECT_EQ(positions(*device), (std::vector<int> { 0, 2, 3, 1, 4 }));
    EXPECT_TRUE(device->GetModified());
    device->MoveColumn(4, 1);
    EXPECT_EQ(positions(*device), (std::vector<int> { 0, 4, 2, 3, 1 }));
    // The cells follow the display order; column 0 always shows channel 0's texts.
    int level = 0;
    char align = 0;
    QByteArray text;
    device->GetCell(1, 1, level, align, text);
    EXPECT_EQ(text, "Regal 4");
    device->GetCell(1, 0, level, align, text);
    EXPECT_EQ(text, "Lager");

    device->Modified = false;
    // None of these moves is carried out: a move onto itself, a move of column 0, and a target
    // past the last column 4.
    device->MoveColumn(2, 2);
    device->MoveColumn(0, 2);
    device->MoveColumn(1, 5);
    EXPECT_EQ(positions(*device), (std::vector<int> { 0, 4, 2, 3, 1 }));
    EXPECT_FALSE(device->GetModified());
}

TEST(ColumnOrder, ResetWithPlaceFixedAndWidths)
{
    auto device = indexDevice();
    device->MoveColumn(1, 3);
    device->MoveColumn(4, 1); // display: index, place, event, signal, temperature
    device->PlaceFixed = true;
    device->Modified = false;
    FakeGrid grid({ 60, 150, 20, 30, 10 });
    // Widths travel with their channels. The place, channel 4, stays in column 1 with its 150, and
    // the rest returns to channel order, so 10, 20 and 30 follow.
    device->ResetColumnOrder(&grid);
    EXPECT_EQ(positions(*device), (std::vector<int> { 0, 4, 1, 2, 3 }));
    EXPECT_EQ(grid.widths, (std::vector<int> { 60, 150, 10, 20, 30 }));
    EXPECT_TRUE(device->GetModified());

    device->PlaceFixed = false;
    device->ResetColumnOrder(&grid);
    EXPECT_EQ(positions(*device), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(grid.widths, (std::vector<int> { 60, 10, 20, 30, 150 }));

    device->Modified = false;
    // The order is already the standard one and there is no grid, yet the reset still marks the
    // device as modified.
    device->ResetColumnOrder(nullptr);
    EXPECT_TRUE(device->GetModified());
}

TEST(ColumnOrder, StoredWidths)
{
    auto device = indexDevice();
    FakeGrid grid({ 60, 0, 0, 0, 0 });
    device->StoreColumnWidths(&grid);
    EXPECT_TRUE(device->GetModified()); // column 0 had no width yet
    device->Modified = false;
    device->StoreColumnWidths(&grid);
    EXPECT_FALSE(device->GetModified());

    // Column 0 answers 0 although its 60 was stored, and a column past the last answers 0 as well.
    EXPECT_EQ(device->GetColumnWidth(0, 99, false), 0);
    EXPECT_EQ(device->GetColumnWidth(1, 99, false), 0);
    EXPECT_EQ(device->GetColumnWidth(4, 99, false), 99); // a place column without a width
    EXPECT_EQ(device->GetColumnWidth(5, 99, false), 0);
    grid.widths = { 60, 45, 0, 0, 120 };
    device->StoreColumnWidths(&grid);
    EXPECT_TRUE(device->GetModified());
    EXPECT_EQ(device->GetColumnWidth(1, 99, true), 45);
    EXPECT_EQ(device->GetColumnWidth(4, 99, false), 120);
    // With true as the last argument the place column answers the passed 99 instead of its stored
    // 120, while column 1 above keeps its 45.
    EXPECT_EQ(device->GetColumnWidth(4, 99, true), 99);
}

TEST(SensorInfo, FourteenLinesPerSensorInKeyOrder)
{
    LocaleGuard locale(QLocale(QLocale::English, QLocale::UnitedStates));
    TDevice device;
    // Added in descending order, so the ascending names below prove that the list is sorted by key
    // and not by arrival.
    for (int number : { 3, 1 }) {
        auto sensor = std::make_unique<TSensor>();
        sensor->Number = number;
        sensor->Slot = 1;
        sensor->GasNo = 9;
        sensor->UnitNo = 1;
        sensor->Language = 1;
        sensor->Decimals = 1;
        sensor->RangeTo = 500;
        sensor->Flags = TSensor::FlagAlarm1 | TSensor::FlagSensorData;
        sensor->Alarm1 = 30;
        sensor->CalReference = 50;
        sensor->CalValue = 49;
        device.AddSensor(std::move(sensor));
    }
    QStringList names, values;
    device.GetSensorInfo(names, values);
    ASSERT_EQ(names.size(), 2);
    ASSERT_EQ(values.size(), 28);
    EXPECT_EQ(names, QStringList({ "0  1", "2  1" })); // number 1 shows as 0
    // The texts follow the sensor's data: one decimal turns 500 into 500.0, and the calibration
    // value 49 against the reference 50 gives 98%.
    const QStringList expected = { "Carbon monoxide", "ppm", "0.0", "500.0", "30.0", "disable",
        "disable", "0-00", "0", "98%", "disable", "", "disable", "disable" };
    EXPECT_EQ(values.mid(0, 14), expected);
}
