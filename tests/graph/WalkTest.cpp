// The walk over many rows: a curve of plain numbers is reduced by value, a scaled one row by
// row; both must leave the same pixels. Autoscale against a lookup of every row's value.
#include "Graph.h"
#include "GraphFixture.h"
#include "Settings.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace graphfixture;

namespace {

struct WalkCase
{
    const char *name;
    int rows;
    QSize size;
    int symSize, symDelta;
    std::function<Cell(int row, quint32 random)> cell;
    int sessions = 1;
    std::vector<int> repeats {}; // rows of the first session whose time a value before theirs has too
    double timeSpan = 0; // else the time axis from the first time on, so short that x overflows
};

void PrintTo(const WalkCase &c, std::ostream *os)
{
    *os << c.name;
}

class WalkTable : public GraphTest, public ::testing::WithParamInterface<WalkCase>
{
};

QImage render(TGraph &graph, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    graph.Paint(painter, size.width(), size.height());
    return image;
}

TEST_P(WalkTable, ByValueLeavesThePixelsOfRowByRow)
{
    const WalkCase &c = GetParam();
    SymSize = c.symSize;
    SymDelta = c.symDelta;
    quint32 state = 5;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    DeviceShape shape;
    shape.decimals = { 1 };
    const int perSession = c.rows / c.sessions;
    for (int s = 0; s < c.sessions; ++s) {
        SessionData session;
        std::vector<Cell> cells;
        for (int r = 0; r < perSession; ++r) {
            session.times.push_back(T0 + s * (perSession + 100) + r);
            cells.push_back(c.cell(s * perSession + r, next()));
        }
        session.columns.push_back(cells);
        shape.sessions.push_back(session);
    }
    auto device = makeDevice(shape);
    TDLSpHead &channel = *device->GetChannel(1);
    channel.SetColorIndex(10);
    if (!c.repeats.empty()) {
        TValueList &list = channel.FindSession(1)->Values;
        TValueList edited;
        for (int r = 0; r < list.Count(); ++r) {
            if (std::find(c.repeats.begin(), c.repeats.end(), r) != c.repeats.end()) {
                TDLValue other = list[r];
                other.SetFloat(list[r].GetFloat() + 7);
                edited.Add(other);
            }
            edited.Add(list[r]);
        }
        list = std::move(edited);
    }

    TDLSpHead &time = *device->GetChannel(0);
    auto narrowTime = [&] {
        if (c.timeSpan != 0)
            time.SetAxisRange(time.AxisMin, time.AxisMin + c.timeSpan);
    };
    TGraph plain;
    plain.AssignDevice(device.get());
    narrowTime();
    const double lo = channel.AxisMin, hi = channel.AxisMax;
    const QImage byValue = render(plain, c.size);

    // Scaled by 1: the same numbers, the same texts, but mapped row by row.
    channel.SetScaled(true);
    channel.SetScaleFactor(1);
    channel.SetScaleOffset(0);
    channel.SetScaleDecimals(channel.GetDecimals());
    channel.SetScaleUnit(channel.GetUnitNo());
    TGraph scaled;
    scaled.AssignDevice(device.get());
    channel.SetAxisRange(lo, hi);
    narrowTime();
    const QImage byRow = render(scaled, c.size);

    // Below the legend, which marks a scaled curve.
    const int top = plain.GetPlotRect().Top * c.size.height() / 4800;
    int differ = 0, red = 0;
    for (int y = top; y < c.size.height(); ++y) {
        for (int x = 0; x < c.size.width(); ++x) {
            differ += byValue.pixel(x, y) != byRow.pixel(x, y);
            red += (byRow.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(red, c.timeSpan != 0 ? 0 : c.size.width() / 4); // the curve is there
}

// A slow random walk on a coarse grid: many equal values and pixels.
Cell walk(int row, quint32 random)
{
    static double level = 50;
    if (row == 0)
        level = 50;
    level = std::clamp(level + (int(random % 7) - 3) * 0.1, 0.0, 100.0);
    return Cell::num(std::round(level * 10) / 10);
}

// At the ends of the walk's blocks of rows, and where the lookup by halving lands on either
// of two equal times.
std::vector<int> repeatedRows()
{
    std::vector<int> rows { 1023, 1024 };
    for (int r = 2000; r < 19000; r += 997)
        rows.push_back(r);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Curves, WalkTable,
    ::testing::Values(
        WalkCase { "NoiseWithTies", 30000, { 400, 300 }, 20, 2,
            [](int, quint32 r) { return Cell::num(40 + double(r % 9)); } },
        WalkCase { "RandomWalk", 50000, { 640, 480 }, 20, 2, walk, 3 },
        WalkCase { "RandomWalkSymbolsEverywhere", 20000, { 500, 400 }, 10, 0, walk },
        WalkCase { "RandomWalkNoSymbols", 20000, { 333, 251 }, 0, 2, walk },
        WalkCase { "FlatStretchesAndSteps", 20000, { 400, 300 }, 20, 2,
            [](int row, quint32) { return Cell::num((row / 3000) % 2 ? 80 : 20.5); } },
        WalkCase { "FewerRowsThanColumns", 300, { 800, 600 }, 20, 2, walk },
        WalkCase { "SpikesAtTheAxisEnds", 20000, { 400, 300 }, 20, 2,
            [](int row, quint32 r) {
                return Cell::num(row % 997 == 0 ? 1000 : row % 1009 == 0 ? -1000 : r % 5);
            } },
        // Rows the value walk cannot take: the row-by-row walk takes over and hands back.
        WalkCase { "GapsTextsAndOddNumbers", 30000, { 400, 300 }, 20, 2,
            [](int row, quint32 r) {
                if (row % 4999 == 100)
                    return Cell::text();
                if (row % 3001 == 7)
                    return Cell::integer(60);
                if (row % 2003 == 1)
                    return Cell::num(std::numeric_limits<double>::quiet_NaN());
                if (row % 1511 == 3)
                    return Cell::num(1e300);
                if (row % 1307 == 5)
                    return Cell::num(-std::numeric_limits<double>::infinity());
                return Cell::num(30 + double(r % 40));
            } },
        // A missing value: from there on the values no longer lie beside their keys.
        WalkCase { "MissingValue", 20000, { 400, 300 }, 20, 2,
            [](int row, quint32 r) {
                return row == 1500 || row == 9000 ? Cell::none() : Cell::num(double(r % 50));
            },
            2 },
        // A missing value where a pixel column begins, while every row gets a symbol: the
        // value after it must not put a symbol at the missing row's x.
        WalkCase { "MissingValueStartsAColumn", 300, { 800, 600 }, 20, 2,
            [](int row, quint32) {
                return row == 101 ? Cell::none() : Cell::num(10 + 40 * (row % 3));
            } },
        // A time given twice: the row takes the value the table shows for it.
        WalkCase { "RepeatedTimes", 20000, { 400, 300 }, 20, 2, walk, 1, repeatedRows() },
        // Some 3500 rows fit on the page's 32 bits; the curve ends at the first that does not.
        WalkCase { "TimesBeyondThePage", 20000, { 400, 300 }, 20, 2, walk, 1, {}, 0.01 }),
    [](const ::testing::TestParamInfo<WalkCase> &info) { return std::string(info.param.name); });

// Six curves of many rows walked side by side leave the same image as walked in turn.
TEST_F(GraphTest, CurvesWalkedSideBySideLeaveTheSameImage)
{
    constexpr int Rows = 100000;
    DeviceShape shape;
    shape.valueColumns = 6;
    shape.decimals = { 1, 1, 1, 1, 1, 1 };
    SessionData session;
    session.columns.resize(6);
    quint32 state = 9;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (int r = 0; r < Rows; ++r) {
        session.times.push_back(T0 + r);
        session.columns[0].push_back(walk(r, next()));
        session.columns[1].push_back(Cell::num(double(next() % 50)));
        session.columns[2].push_back(r % 7001 == 3 ? Cell::text() : Cell::num((r / 4000) % 3 * 20.0));
        session.columns[3].push_back(
            r % 997 == 1 ? Cell::num(std::numeric_limits<double>::quiet_NaN()) : Cell::num(r % 113));
        session.columns[4].push_back(r == 5000 ? Cell::none() : Cell::num(double(next() % 9)));
        session.columns[5].push_back(Cell::num(std::sin(r / 900.0) * 40));
    }
    shape.sessions.push_back(session);
    auto device = makeDevice(shape);
    const QSize size(640, 480);
    const int kept = TGraph::CurveThreads;
    std::vector<QImage> images;
    for (const int threads : { 1, 6 }) {
        TGraph::CurveThreads = threads;
        TGraph graph;
        graph.AssignDevice(device.get());
        images.push_back(render(graph, size));
    }
    TGraph::CurveThreads = kept;
    EXPECT_TRUE(images[0] == images[1]);
    EXPECT_GT(size.width() * size.height() - countColour(images[0], 0xFFFFFF, images[0].rect()),
        size.width() * 20); // the curves are there
}

// Curves of many sessions walked a stretch of sessions at a time on several threads leave the
// same image as walked in turn: a session without numbers, gaps, and a curve that ends where
// the times leave the page.
TEST_F(GraphTest, CurvesWalkedInStretchesOfSessionsLeaveTheSameImage)
{
    SymSize = 10;
    SymDelta = 1;
    constexpr int Sessions = 6, Rows = 40000;
    DeviceShape shape;
    shape.valueColumns = 3;
    shape.decimals = { 1, 1, 1 };
    quint32 state = 3;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (int s = 0; s < Sessions; ++s) {
        SessionData session;
        session.columns.resize(3);
        for (int r = 0; r < Rows; ++r) {
            session.times.push_back(T0 + s * (Rows + 100) + r);
            session.columns[0].push_back(walk(s * Rows + r, next()));
            session.columns[1].push_back(s == 2 ? Cell::text() : Cell::num(double(next() % 50)));
            session.columns[2].push_back(r % 997 == 1
                    ? Cell::num(std::numeric_limits<double>::quiet_NaN())
                    : Cell::num(std::sin(r / 900.0) * 40));
        }
        shape.sessions.push_back(session);
    }
    auto device = makeDevice(shape);
    const QSize size(640, 480);
    const int kept = TGraph::CurveThreads;
    // Some 100000 rows fit on the page's 32 bits with the narrow time axis.
    for (const double timeSpan : { 0.0, 0.3 }) {
        std::vector<QImage> images;
        for (const int threads : { 1, 8 }) {
            TGraph::CurveThreads = threads;
            TGraph graph;
            graph.AssignDevice(device.get());
            TDLSpHead &time = *device->GetChannel(0);
            if (timeSpan != 0)
                time.SetAxisRange(time.AxisMin, time.AxisMin + timeSpan);
            images.push_back(render(graph, size));
        }
        EXPECT_TRUE(images[0] == images[1]) << timeSpan;
        if (timeSpan == 0) { // the curves are there
            EXPECT_GT(size.width() * size.height()
                    - countColour(images[0], 0xFFFFFF, images[0].rect()),
                size.width() * 20);
        }
    }
    TGraph::CurveThreads = kept;
}

// Autoscale over many sessions, its columns in stretches of sessions on several threads, finds
// the ranges it finds on one, to the bit: columns whose first number comes late, zeros of both
// signs, infinities before a stretch's first number (taken once the column holds one), a scaled
// column, a session left out.
TEST_F(GraphTest, AutoScaleGivesTheSameRangesOnAnyNumberOfThreads)
{
    constexpr int Sessions = 7, Rows = 40000;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DeviceShape shape;
    shape.valueColumns = 5;
    shape.decimals = { 1, 1, 2, 0, 1 };
    for (int s = 0; s < Sessions; ++s) {
        SessionData session;
        session.selected = s != 4;
        session.columns.resize(5);
        for (int r = 0; r < Rows; ++r) {
            session.times.push_back(T0 + s * (Rows + 100) + r);
            const bool early = r < 50;
            // Numbers from the fourth session on only.
            session.columns[0].push_back(s < 3 ? Cell::text() : Cell::num((s * 7 + r % 13) * 0.5));
            // A zero of each sign as the lowest value, the negative one in later sessions.
            session.columns[1].push_back(Cell::num(r % 5 == 0 ? (s > 1 ? -0.0 : 0.0) : r % 40));
            // Infinities where a later session begins: one above, one below.
            session.columns[2].push_back(early && s == 3 ? Cell::num(inf)
                    : early && s == 5                    ? Cell::num(-inf)
                                                         : Cell::num(std::sin(r / 700.0) * 3));
            // Infinities and values that are not numbers before any number.
            session.columns[3].push_back(s == 0 ? Cell::num(r % 2 ? nan : -inf)
                    : s == 1 && early           ? Cell::num(inf)
                                                : Cell::integer(r % 1000 - s * 10));
            session.columns[4].push_back(
                early && s == 2 ? Cell::num(-inf) : Cell::num(-double(r % 301) - s));
        }
        shape.sessions.push_back(session);
    }
    auto device = makeDevice(shape);
    TDLSpHead &scaled = *device->GetChannel(5);
    scaled.SetScaled(true);
    scaled.SetScaleFactor(-2.5);
    scaled.SetScaleOffset(3);
    scaled.SetScaleDecimals(2);

    const int kept = TGraph::CurveThreads;
    std::vector<std::vector<std::pair<double, double>>> ranges;
    for (const int threads : { 1, 8 }) {
        TGraph::CurveThreads = threads;
        TGraph graph;
        graph.AssignDevice(device.get());
        std::vector<std::pair<double, double>> found;
        for (int c = 0; c <= shape.valueColumns; ++c)
            found.emplace_back(device->GetChannel(c)->AxisMin, device->GetChannel(c)->AxisMax);
        ranges.push_back(found);
    }
    TGraph::CurveThreads = kept;
    for (size_t c = 0; c < ranges[0].size(); ++c) {
        const auto [lo, hi] = ranges[0][c];
        const auto [manyLo, manyHi] = ranges[1][c];
        EXPECT_EQ(std::memcmp(&lo, &manyLo, sizeof lo), 0) << c << ": " << lo << " " << manyLo;
        EXPECT_EQ(std::memcmp(&hi, &manyHi, sizeof hi), 0) << c << ": " << hi << " " << manyHi;
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && lo < hi) << c;
    }
}

// The value of every row as the table finds it, its extremes rounded as autoscale rounds them.
void lookedUpRange(const TDevice &device, const TDLSpHead &channel, double &Min, double &Max)
{
    const TDLSpHead &keys = *device.GetChannel(0);
    bool seeded = false;
    for (int s = 0; s < device.GetSessionCount(); ++s) {
        const qint32 number = device.Session(s)->GetNumber();
        const TValueList &keyList = keys.FindSession(number)->Values;
        const TValueList &values = channel.FindSession(number)->Values;
        for (int i = 0; i < keyList.Count(); ++i) {
            const TDLValue *v = values.ValueAt(keyList[i].GetInteger());
            if (!v || v->GetValueType() != ValueFloat)
                continue;
            const double x = channel.IsScaled()
                ? v->GetFloat() * channel.GetScaleFactor() + channel.GetScaleOffset()
                : v->GetFloat();
            Min = seeded ? std::min(Min, x) : x;
            Max = seeded ? std::max(Max, x) : x;
            seeded = true;
        }
    }
    graphgeo::RoundCurveRange(Min, Max,
        channel.IsScaled() ? channel.GetScaleDecimals() : channel.GetDecimals(), channel.ScaleMode);
    graphgeo::WidenEqual(Min, Max);
}

struct ListCase
{
    const char *name;
    int row; // where the value list leaves the keys
    // Repeated: a second value at that key's time, the first one of the lowest; Extra: a
    // value between that key and the next.
    enum Kind { Missing, Repeated, Extra } kind;
    int rows = 3000;
    bool scaled = false; // the times of a piece are checked before its values are taken
    int texts = 0; // rows that begin the list with texts: values taken one by one till a number
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class AutoScaleLists : public GraphTest, public ::testing::WithParamInterface<ListCase>
{
};

// Values of about 10 at every key, but an outlier that only a lookup by key finds (or only a
// side-by-side walk would take) where the list leaves the keys.
TEST_P(AutoScaleLists, TakesWhatTheLookupFinds)
{
    const ListCase &c = GetParam();
    DeviceShape shape;
    SessionData session;
    std::vector<Cell> cells;
    for (int r = 0; r < c.rows; ++r) {
        session.times.push_back(T0 + 2 * r);
        cells.push_back(r < c.texts ? Cell::text() : Cell::num(10 + r % 3));
    }
    session.columns.push_back(cells);
    shape.sessions.push_back(session);
    shape.decimals = { 0 };
    auto device = makeDevice(shape);
    TDLSpHead &channel = *device->GetChannel(1);
    if (c.scaled) {
        channel.SetScaled(true);
        channel.SetScaleFactor(-2);
        channel.SetScaleOffset(5);
        channel.SetScaleDecimals(1);
    }
    TValueList &list = channel.FindSession(1)->Values;
    TValueList rebuilt;
    for (int r = 0; r < list.Count(); ++r) {
        TDLValue v = list[r];
        if (r == c.row) {
            TDLValue odd;
            odd.SetFloat(900);
            switch (c.kind) {
            case ListCase::Missing: // this key has no value; an odd time takes its place
                odd.SetTime(v.GetTime() + 1);
                rebuilt.Add(odd);
                continue;
            case ListCase::Repeated: { // two values for one key
                odd.SetTime(v.GetTime());
                TDLValue low;
                low.SetTime(v.GetTime());
                low.SetFloat(-900);
                rebuilt.Add(low);
                rebuilt.Add(odd);
                continue;
            }
            case ListCase::Extra: // a value between two keys
                odd.SetTime(v.GetTime() + 1);
                rebuilt.Add(v);
                rebuilt.Add(odd);
                continue;
            }
        }
        rebuilt.Add(v);
    }
    list = std::move(rebuilt);

    double min = 0, max = 0;
    lookedUpRange(*device, channel, min, max);
    TGraph graph;
    graph.AssignDevice(device.get());
    EXPECT_EQ(channel.AxisMin, min);
    EXPECT_EQ(channel.AxisMax, max);
}

INSTANTIATE_TEST_SUITE_P(Lists, AutoScaleLists,
    ::testing::Values(ListCase { "MissingFirst", 0, ListCase::Missing },
        ListCase { "MissingBeforeABlockEnds", 1022, ListCase::Missing },
        ListCase { "MissingLastOfABlock", 1023, ListCase::Missing },
        ListCase { "MissingFirstOfABlock", 1024, ListCase::Missing },
        ListCase { "MissingLast", 2999, ListCase::Missing },
        ListCase { "RepeatedFirst", 0, ListCase::Repeated },
        ListCase { "RepeatedLastOfABlock", 1023, ListCase::Repeated },
        ListCase { "RepeatedFirstOfABlock", 1024, ListCase::Repeated },
        ListCase { "RepeatedLast", 2999, ListCase::Repeated },
        ListCase { "ExtraAfterABlock", 1023, ListCase::Extra },
        ListCase { "ExtraAfterTheLast", 2999, ListCase::Extra },
        // A column is walked beside its keys in pieces of 4096 rows, within blocks of 65536
        // rows for all columns.
        ListCase { "MissingLastOfAPiece", 4095, ListCase::Missing, 9000 },
        ListCase { "MissingFirstOfAPiece", 4096, ListCase::Missing, 9000 },
        ListCase { "RepeatedLastOfAPiece", 4095, ListCase::Repeated, 9000 },
        ListCase { "RepeatedFirstOfAPiece", 4096, ListCase::Repeated, 9000 },
        ListCase { "RepeatedLastOfTheFirstTwoPieces", 8191, ListCase::Repeated, 9000 },
        ListCase { "ExtraAfterAPiece", 4095, ListCase::Extra, 9000 },
        ListCase { "RepeatedLastOfAListOfWholePieces", 8191, ListCase::Repeated, 8192 },
        ListCase { "MissingLastOfARowBlock", 65535, ListCase::Missing, 70000 },
        ListCase { "RepeatedLastOfARowBlock", 65535, ListCase::Repeated, 70000 },
        ListCase { "RepeatedFirstOfARowBlock", 65536, ListCase::Repeated, 70000 },
        ListCase { "ExtraAfterARowBlock", 65535, ListCase::Extra, 70000 },
        ListCase { "ScaledMissingInAPiece", 5000, ListCase::Missing, 9000, true },
        ListCase { "ScaledRepeatedLastOfAPiece", 4095, ListCase::Repeated, 9000, true },
        ListCase { "ScaledExtraAfterAPiece", 4095, ListCase::Extra, 9000, true },
        ListCase { "TextsThenRepeatedLastOfAPiece", 4095, ListCase::Repeated, 9000, false, 4100 },
        ListCase { "TextsThenMissingInTheirPiece", 3000, ListCase::Missing, 9000, false, 4000 }),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

} // namespace
