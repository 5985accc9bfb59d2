// The curve settings of the graph: defaults of a new device, curve lists, curve parameters.
#include "Settings.h"
#include "Graph.h"
#include "GraphFixture.h"

#include <gtest/gtest.h>

using namespace graphfixture;

namespace {

std::unique_ptr<TDevice> eightColumns(bool active)
{
    DeviceShape shape;
    shape.valueColumns = 8;
    shape.activate = active;
    SessionData session;
    session.times = { T0, T0 + 60 };
    for (int c = 0; c < 8; ++c)
        session.columns.push_back({ Cell::num(c), Cell::num(c + 10) });
    shape.sessions.push_back(session);
    return makeDevice(shape);
}

TEST_F(GraphTest, NewDeviceGetsColoursSymbolsAndSixActiveCurves)
{
    auto device = eightColumns(false);
    device->GetChannel(2)->SetColorIndex(9); // from the file: kept
    device->GetChannel(3)->SetSymbol(4);
    Grid = false;
    TGraph graph;
    graph.GridOn = true;
    graph.CursorOn = true;
    graph.CursorRow = 5;
    graph.AssignDevice(device.get());
    const int colours[] = { 1, 9, 3, 4, 5, 6, 7, 8 };
    const int symbols[] = { 1, 2, 4, 4, 5, 6, 1, 2 };
    for (int c = 1; c <= 8; ++c) {
        const TDLSpHead *channel = device->GetChannel(c);
        EXPECT_EQ(channel->GetColorIndex(), colours[c - 1]) << c;
        EXPECT_EQ(channel->GetSymbol(), symbols[c - 1]) << c;
        EXPECT_EQ(channel->Active, c <= 6) << c;
    }
    EXPECT_FALSE(device->Modified);
    EXPECT_FALSE(graph.GridOn);
    EXPECT_FALSE(graph.CursorOn);
    EXPECT_EQ(graph.CursorRow, 0);
    EXPECT_EQ(graph.GetLastCursorRow(), -1);
    EXPECT_EQ(TGraph::FrameRect, (TGraphRect { 0, 0, 6400, 4800 }));

    // A device that already has an active curve keeps its choice.
    auto chosen = eightColumns(false);
    chosen->GetChannel(7)->Active = true;
    graph.AssignDevice(chosen.get());
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(chosen->GetChannel(c)->Active, c == 7) << c;
}

TEST_F(GraphTest, CurveListsAndActivation)
{
    auto device = eightColumns(false);
    device->GetChannel(2)->SetAlias("Tank");
    TGraph graph;
    graph.AssignDevice(device.get());
    QStringList names, flags;
    graph.GetCurveList(names, flags);
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(flags, QStringList({ "T", "T", "T", "T", "T", "T", "F", "F" }));
    const TDLSpHead &second = *device->GetChannel(2);
    EXPECT_EQ(names[1], "Tank " + second.GetKindName() + " " + second.GetUnitName());
    EXPECT_EQ(names[0],
        device->GetChannel(1)->GetKindName() + " " + device->GetChannel(1)->GetUnitName());

    graph.SetActiveCurves({ "F", "T", "F", "F", "F", "F", "F", "T" });
    EXPECT_TRUE(device->Modified);
    QStringList active;
    graph.GetActiveCurveNames(active);
    EXPECT_EQ(active, QStringList({ names[1], names[7] }));

    // Even an unchanged set marks the device.
    device->Modified = false;
    graph.SetActiveCurves({ "F", "T", "F", "F", "F", "F", "F", "T" });
    EXPECT_TRUE(device->Modified);
}

TEST_F(GraphTest, CurveParamsRoundTrip)
{
    DeviceShape shape;
    shape.valueColumns = 2;
    shape.decimals = { 1, 2 };
    SessionData session;
    session.times = { T0, T0 + 60 };
    session.columns = { { Cell::num(37), Cell::num(412) }, { Cell::num(0.012), Cell::num(0.038) } };
    shape.sessions.push_back(session);
    auto device = makeDevice(shape);
    // The second curve is scaled with three decimals: its limits keep them.
    device->GetChannel(2)->SetScaling(1, 3, 1.0, 0.0);
    device->GetChannel(2)->ScaleMode = 1;
    TGraph graph;
    graph.AssignDevice(device.get());
    device->Modified = false;

    int color = -1, line = -1, mode = -1, symbol = -1, width = -1;
    QString lo, hi;
    graph.GetCurveParams(0, color, line, mode, symbol, width, lo, hi);
    EXPECT_EQ(color, 0);
    EXPECT_EQ(symbol, 1);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(lo, "30.0");
    EXPECT_EQ(hi, "420.0");

    // Handing the same texts back changes nothing and marks nothing.
    graph.SetCurveParams(0, color, line, mode, symbol, width, lo, hi);
    EXPECT_FALSE(device->Modified);

    // A limit that is not a number stays; limits in the wrong order are swapped.
    graph.SetCurveParams(0, 4, 1, 2, 3, 5, "abc", "50");
    EXPECT_TRUE(device->Modified);
    const TDLSpHead &first = *device->GetChannel(1);
    EXPECT_EQ(first.AxisMin, 30);
    EXPECT_EQ(first.AxisMax, 50);
    EXPECT_EQ(first.GetColorIndex(), 5);
    EXPECT_EQ(first.GetPenStyle(), 1);
    EXPECT_EQ(first.GetSymbol(), 3);
    EXPECT_EQ(first.GetLineWidth(), 5);
    graph.SetCurveParams(0, 4, 1, 2, 3, 5, "300", "200");
    EXPECT_EQ(first.AxisMin, 200);
    EXPECT_EQ(first.AxisMax, 300);
    // Equal manual limits are widened so that the axis keeps a scale.
    graph.SetCurveParams(0, 4, 1, 2, 3, 5, "7", "7");
    EXPECT_DOUBLE_EQ(first.AxisMin, 6.999);
    EXPECT_DOUBLE_EQ(first.AxisMax, 7.001);

    // The scaled curve: 0.010 .. 0.040 survive the round trip through the texts.
    graph.GetCurveParams(1, color, line, mode, symbol, width, lo, hi);
    EXPECT_EQ(lo, "0.010");
    EXPECT_EQ(hi, "0.040");
    device->Modified = false;
    graph.SetCurveParams(1, color, line, 2, symbol, width, lo, hi);
    EXPECT_DOUBLE_EQ(device->GetChannel(2)->AxisMax, 0.04);
    EXPECT_TRUE(device->Modified); // the scale mode changed

    // Back to autoscale: every autoscaled range is computed again at once.
    device->GetChannel(2)->SetAxisRange(-1, 1);
    graph.SetCurveParams(0, 4, 1, 0, 3, 5, "0", "1");
    EXPECT_EQ(first.AxisMin, 30);
    EXPECT_EQ(first.AxisMax, 420);
    EXPECT_EQ(device->GetChannel(2)->AxisMax, 1); // manual: kept
    // Out of range K does nothing.
    graph.GetCurveParams(5, color, line, mode, symbol, width, lo, hi);
    graph.SetCurveParams(-1, 0, 0, 0, 0, 0, "", "");
}

} // namespace
