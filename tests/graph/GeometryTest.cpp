// The graph's geometry without a screen: autoscale rounding, the 32-bit point rules, the row
// search, the render size.
#include "Graph.h"
#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace graphfixture;

namespace {

struct RangeCase
{
    std::vector<Cell> cells;
    int decimals;
    int scaleMode;
    double min, max;
};

class AutoScaleTable : public GraphTest, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(AutoScaleTable, CurveRangeFromItsValues)
{
    const RangeCase &c = GetParam();
    DeviceShape shape;
    SessionData session;
    for (size_t r = 0; r < c.cells.size(); ++r)
        session.times.push_back(T0 + qint32(r) * 10);
    session.columns.push_back(c.cells);
    shape.sessions.push_back(session);
    shape.decimals = { c.decimals };
    auto device = makeDevice(shape);
    device->GetChannel(1)->ScaleMode = c.scaleMode;
    TGraph graph;
    graph.AssignDevice(device.get());
    EXPECT_DOUBLE_EQ(device->GetChannel(1)->AxisMin, c.min);
    EXPECT_DOUBLE_EQ(device->GetChannel(1)->AxisMax, c.max);
    EXPECT_FALSE(device->Modified);
}

const Cell n37 = Cell::num(37), n412 = Cell::num(412);
INSTANTIATE_TEST_SUITE_P(Ranges, AutoScaleTable,
    ::testing::Values(RangeCase { { n37, n412 }, 0, 0, 0, 500 },
        RangeCase { { n412, Cell::text(), n37 }, 0, 1, 35, 415 },
        RangeCase { { Cell::num(-37), n412 }, 0, 0, -100, 500 },
        RangeCase { { Cell::num(-37), n412 }, 0, 1, -40, 415 },
        RangeCase { { Cell::num(400) }, 0, 0, 400, 500 },
        RangeCase { { Cell::num(-250), Cell::num(-150) }, 0, 0, -300, 0 },
        // Equal values on a step: that value to one step above.
        RangeCase { { Cell::num(200), Cell::num(200) }, 0, 0, 200, 300 },
        // Integers count as numbers; the decimals set the unit of the step.
        RangeCase { { Cell::integer(3), Cell::num(0.42) }, 0, 1, 0, 5 },
        RangeCase { { Cell::num(0.423), Cell::num(0.4117) }, 2, 1, 0.40, 0.45 },
        // Only texts and gaps: no value to round, the range is 0 widened.
        RangeCase { { Cell::text(), Cell::none(), Cell::text() }, 0, 0, -0.001, 0.001 },
        // No rows at all.
        RangeCase { {}, 0, 0, -0.001, 0.001 },
        // A mode below 0 (a damaged file) takes the step of its lowest bit.
        RangeCase { { n37, n412 }, 0, -1, 35, 415 }, // like 1
        RangeCase { { n37, n412 }, 0, -2, 0, 500 }, // like 0
        RangeCase { { n37, n412 }, 0, -3, 35, 415 },
        // Only finite numbers count: none at all leaves the empty range.
        RangeCase { { Cell::num(NAN), Cell::num(NAN) }, 0, 0, -0.001, 0.001 },
        RangeCase { { Cell::num(INFINITY), Cell::num(-INFINITY) }, 0, 1, -0.001, 0.001 },
        RangeCase { { Cell::num(-INFINITY), n37, Cell::num(NAN), n412, Cell::num(INFINITY) }, 0, 0,
            0, 500 }));

TEST_F(GraphTest, ManualLimitsThatAreNotNumbersAreRefused)
{
    // A file may carry them for a curve in manual mode: the curve is scaled by its values.
    for (const double limit : { double(NAN), double(INFINITY), -double(INFINITY) }) {
        auto device = curveDevice({ Cell::num(37), Cell::num(412) });
        device->GetChannel(1)->ScaleMode = 2;
        device->GetChannel(1)->SetAxisRange(-10, limit);
        TGraph graph;
        graph.AssignDevice(device.get());
        EXPECT_EQ(device->GetChannel(1)->AxisMin, 0) << limit;
        EXPECT_EQ(device->GetChannel(1)->AxisMax, 500) << limit;

        // Typed into the line properties: the present limit stays.
        for (const char *text : { "nan", "inf", "-inf", "1e999" }) {
            graph.SetCurveParams(
                0, 0, 0, 2, 1, 1, QString::fromLatin1(text), QStringLiteral("300"));
            EXPECT_EQ(device->GetChannel(1)->AxisMin, 0) << text;
            EXPECT_EQ(device->GetChannel(1)->AxisMax, 300) << text;
        }
    }
}

// A mode past manual keeps its range, but the file holds no limits for it: the 0 .. 0 it is read
// with, like equal manual limits of a damaged file, encloses nothing and is taken from the values.
TEST_F(GraphTest, KeptRangesThatEncloseNothingComeFromTheValues)
{
    struct Case
    {
        int mode;
        double lo, hi;
        double min, max;
    };
    const Case cases[] = {
        { 3, 0, 0, 35, 415 },
        { 7, 0, 0, 35, 415 },
        { 4, 0, 0, 0, 500 },
        { 2, 5, 5, 0, 500 },
        { 3, 10, 20, 10, 20 },
    };
    for (const Case &c : cases) {
        auto device = curveDevice({ Cell::num(37), Cell::num(412) });
        device->GetChannel(1)->ScaleMode = c.mode;
        device->GetChannel(1)->SetAxisRange(c.lo, c.hi);
        TGraph graph;
        graph.AssignDevice(device.get());
        EXPECT_EQ(device->GetChannel(1)->AxisMin, c.min) << c.mode << " " << c.lo;
        EXPECT_EQ(device->GetChannel(1)->AxisMax, c.max) << c.mode << " " << c.lo;
        EXPECT_EQ(device->GetChannel(1)->ScaleMode, c.mode);
        EXPECT_FALSE(device->Modified);
    }
}

TEST_F(GraphTest, ManualCurveAndTimeColumnRanges)
{
    auto device = curveDevice({ Cell::num(5), Cell::num(7) }, 30);
    device->GetChannel(1)->ScaleMode = 2;
    device->GetChannel(1)->SetAxisRange(-3, 9);
    TGraph graph;
    graph.AssignDevice(device.get());
    EXPECT_EQ(device->GetChannel(1)->AxisMin, -3);
    EXPECT_EQ(device->GetChannel(1)->AxisMax, 9);
    // The time column: its plain extremes, widened only when equal.
    EXPECT_EQ(device->GetChannel(0)->AxisMin, T0);
    EXPECT_EQ(device->GetChannel(0)->AxisMax, T0 + 30);
    EXPECT_EQ(graph.GetRowCount(), 3);

    auto single = curveDevice({ Cell::num(5) });
    graph.AssignDevice(single.get());
    EXPECT_DOUBLE_EQ(single->GetChannel(0)->AxisMin, T0 - 0.001);
    EXPECT_DOUBLE_EQ(single->GetChannel(0)->AxisMax, T0 + 0.001);
}

TEST(GraphGeometry, CurveCoordinatesKeepTo32Bits)
{
    using graphgeo::CurveX;
    using graphgeo::CurveY;
    EXPECT_EQ(CurveY(12.5, 20), 12); // halves to even
    EXPECT_EQ(CurveY(13.5, 20), 14);
    EXPECT_EQ(CurveY(3e9, 20), 2147483647 - 40);
    EXPECT_EQ(CurveY(-3e9, 20), 40);
    EXPECT_EQ(CurveY(std::nan(""), 20), 40);
    int32_t x = 0;
    EXPECT_TRUE(CurveX(-2147483648.0, x));
    EXPECT_EQ(x, INT32_MIN);
    EXPECT_FALSE(CurveX(2147483648.0, x));
    EXPECT_FALSE(CurveX(std::nan(""), x));
}

TEST(GraphGeometry, NearestRowSearch)
{
    const std::vector<double> times { 100, 110, 120, 120, 130, 150 };
    auto time = [&](int r) { return times[size_t(r)]; };
    const int n = int(times.size());
    struct Case
    {
        double target;
        int row;
    } cases[] = {
        { 50, 0 }, // before the first row
        { 100, 0 },
        { 104, 0 },
        { 105, 1 }, // a tie goes to the later row
        { 106, 1 },
        { 140, 5 },
        { 139, 4 },
        { 151, 5 }, // after the last row
        { 1e9, 5 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(graphgeo::NearestRow(n, c.target, time), c.row) << c.target;
    // Equal times: the search's own hit among them.
    const int hit = graphgeo::NearestRow(n, 120, time);
    EXPECT_TRUE(hit == 2 || hit == 3);
    EXPECT_EQ(graphgeo::NearestRow(0, 5, time), 0);
}

TEST(GraphGeometry, LabelsThatWouldTouchAreLeftOut)
{
    // Labels 100 wide centred on ticks Pitch apart, with at least 10 between them.
    auto spans = [](int Count, int Pitch) {
        std::vector<graphgeo::LabelSpan> s;
        for (int k = 0; k < Count; ++k)
            s.push_back({ k * Pitch - 50, k * Pitch + 50 });
        return s;
    };
    using Shown = std::vector<bool>;
    const bool o = true, _ = false;
    struct Case
    {
        std::vector<graphgeo::LabelSpan> spans;
        Shown shown;
    } cases[] = {
        { spans(4, 110), { o, o, o, o } }, // exactly 10 apart
        { spans(4, 109), { o, _, _, o } }, // the third gives way to the last
        { spans(7, 60), { o, _, o, _, o, _, o } },
        // The last would touch the one before it: that one gives way, the first never.
        { spans(6, 60), { o, _, o, _, _, o } },
        { spans(3, 60), { o, _, o } },
        { spans(2, 60), { o, _ } }, // first and last touch: the first alone
        { spans(1, 60), { o } },
        // Wider and narrower labels: each measured from the one drawn before it.
        { { { 0, 100 }, { 105, 115 }, { 120, 300 }, { 310, 320 } }, { o, _, o, o } },
        { {}, {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(graphgeo::LabelsShown(c.spans, 10), c.shown) << c.spans.size();
}

TEST(GraphGeometry, RenderSizeKeepsThePageShape)
{
    EXPECT_EQ(graphgeo::RenderSize(1600, 1200), QSize(1600, 1200));
    EXPECT_EQ(graphgeo::RenderSize(2000, 1200), QSize(1600, 1200)); // landscape: full height
    EXPECT_EQ(graphgeo::RenderSize(1000, 1414), QSize(1000, 750)); // portrait: full width
    EXPECT_EQ(graphgeo::RenderSize(1000, 1000), QSize(1333, 1000)); // equal sides: by height
}

TEST(GraphGeometry, AxisColumnWidthAddsOneAverageCharacter)
{
    EXPECT_EQ(graphgeo::AxisColumnWidth(400, 8), 450);
    EXPECT_EQ(graphgeo::AxisColumnWidth(0, 0), 0);
    EXPECT_EQ(graphgeo::AxisColumnWidth(10, 3), 13); // 13.33 rounds down
}

TEST(GraphGeometry, SymbolSpacing)
{
    graphgeo::SymbolSpacing s;
    EXPECT_TRUE(s.Due(0, 0, true, 20, 2));
    EXPECT_FALSE(s.Due(80, 0, false, 20, 2)); // exactly 2 * 20 * 2 away: not yet
    EXPECT_TRUE(s.Due(81, 0, false, 20, 2));
    EXPECT_TRUE(s.Due(81, -81, false, 20, 2)); // 81 away in y from the last one
    EXPECT_FALSE(s.Due(500, 500, true, 0, 2)); // no symbols at size 0
    graphgeo::SymbolSpacing every;
    EXPECT_TRUE(every.Due(5, 5, true, 20, 0));
    EXPECT_FALSE(every.Due(5, 5, false, 20, 0));
    EXPECT_TRUE(every.Due(5, 6, false, 20, 0));
}

} // namespace
