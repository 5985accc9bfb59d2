// The graph on targets of more than one device pixel per pixel (scaled displays), and on
// targets too small to show it.
#include "Graph.h"
#include "GraphFixture.h"
#include "Settings.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace graphfixture;

namespace {

constexpr QRgb Red = 0xFF0000; // colour index 10

bool isRed(const QImage &image, int x, int y)
{
    return (image.pixel(x, y) & 0xFFFFFF) == Red;
}

// A wavy red curve of 300 rows with a few jumps, so that columns hold short and long runs.
std::unique_ptr<TDevice> waveDevice()
{
    std::vector<Cell> cells;
    for (int i = 0; i < 300; ++i)
        cells.push_back(Cell::num(50 + 40 * std::sin(i / 13.0) + (i % 37 == 0 ? 30 : 0)));
    auto device = curveDevice(cells);
    device->GetChannel(1)->SetColorIndex(10);
    return device;
}

// The graph painted on a target of W x H pixels at the device pixel ratio, with the cursor
// line at a row and the crosshair on (CursorRow < 0: neither).
QImage paintAt(TGraph &graph, double ratio, int w, int h, int cursorRow = -1)
{
    QImage image(QSize(int(std::ceil(w * ratio)), int(std::ceil(h * ratio))), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::gray);
    QPainter painter(&image);
    graph.Paint(painter, w, h);
    if (cursorRow >= 0) {
        graph.DrawCursor(painter, cursorRow);
        graph.DrawCrossHair(painter, w / 2, h / 2);
    }
    return image;
}

// The curve's pixels of an image within Area, in pixels of the user: a pixel is the curve's
// when any of its device pixels is.
QImage curveMask(const QImage &image, double ratio, QSize size, const QRect &area)
{
    QImage mask(size, QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint at(std::min(int(x / ratio), size.width() - 1),
                std::min(int(y / ratio), size.height() - 1));
            if (area.contains(at) && isRed(image, x, y))
                mask.setPixel(at, 1);
        }
    }
    return mask;
}

// How many pixels of A lie farther than Near pixels (in x or y) from every pixel of B.
int farPixels(const QImage &a, const QImage &b, int near)
{
    int far = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!a.pixelIndex(x, y))
                continue;
            bool found = false;
            for (int dy = -near; dy <= near && !found; ++dy) {
                for (int dx = -near; dx <= near && !found; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    found = b.rect().contains(p) && b.pixelIndex(p);
                }
            }
            far += !found;
        }
    }
    return far;
}

int count(const QImage &mask)
{
    int n = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x)
            n += mask.pixelIndex(x, y);
    }
    return n;
}

TEST_F(GraphTest, ScaledDisplaysShowTheSamePicture)
{
    auto device = waveDevice();
    TGraph graph;
    graph.AssignDevice(device.get());
    graph.GridOn = true;
    const int w = 600, h = 400;
    for (const int symbols : { 0, 8 }) {
        SymSize = symbols;
        const QImage reference = paintAt(graph, 1, w, h);
        const TGraphRect page = graph.GetPlotRect();
        // The plot area in pixels of the user, and room around it for the symbols.
        const QRect plot(QPoint(page.Left * w / 6400, page.Top * h / 4800),
            QPoint(page.Right * w / 6400, page.Bottom * h / 4800));
        const int reach = 2 + symbols * h / 4800;
        const QRect around = plot.adjusted(-reach, -reach, reach, reach);
        const QImage expected = curveMask(reference, 1, QSize(w, h), around);
        ASSERT_GT(count(expected), plot.width());

        for (const double ratio : { 1.0, 1.5, 2.0 }) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", symbol size " << symbols);
            const QImage image = paintAt(graph, ratio, w, h);
            EXPECT_EQ(graph.GetPlotRect(), page);
            // Nothing of the curve right of the plot or below it.
            int outside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const bool beyond
                        = x / ratio > plot.right() + reach || y / ratio > plot.bottom() + reach;
                    outside += beyond && isRed(image, x, y);
                }
            }
            EXPECT_EQ(outside, 0);
            // The same curve: each of its pixels near one of the other picture, both ways. Where
            // a symbol's fill and the line invert each other the finer pixels differ a little.
            const QImage actual = curveMask(image, ratio, QSize(w, h), around);
            EXPECT_LE(farPixels(actual, expected, 2), count(expected) / 100);
            EXPECT_LE(farPixels(expected, actual, 2), count(expected) / 100);
        }
    }
}

TEST_F(GraphTest, OverlaysEraseThemselvesOnScaledDisplays)
{
    auto device = waveDevice();
    TGraph graph;
    graph.AssignDevice(device.get());
    const int w = 601, h = 401; // odd, so that pixel edges fall inside device pixels
    for (const double ratio : { 1.5, 2.0 }) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        graph.GridOn = false;
        const QImage plain = paintAt(graph, ratio, w, h);
        QImage image = plain;
        {
            QPainter painter(&image);
            graph.DrawCursor(painter, 100);
            graph.DrawCrossHair(painter, w / 3, h / 3);
            EXPECT_NE(image, plain);
            // The cursor line stands at the row's time on the plot, in the user's pixels.
            const TGraphRect &r = graph.GetPlotRect();
            const TDLSpHead &c0 = *device->GetChannel(0);
            const auto map = graphgeo::MapRange(c0.AxisMin, c0.AxisMax, r.Left, r.Right);
            const double x = (T0 + 100 * 60) * map.Scale + map.Offset;
            const int px = int(x * w / 6400 * ratio);
            const int py = int((r.Top + r.Bottom) / 2 * h / 4800 * ratio);
            int blue = 0;
            for (int dx = -3; dx <= 3; ++dx)
                blue += (image.pixel(px + dx, py) & 0xFFFFFF) == 0x0000FF;
            EXPECT_GE(blue, 1);
            graph.DrawCursor(painter, 250);
            graph.DrawCrossHair(painter, w / 2, h / 4);
            graph.DrawCrossHair(painter, -1, -1);
        }
        // Only the line of row 250 is left: as drawn on a fresh picture.
        QImage only = paintAt(graph, ratio, w, h);
        {
            QPainter painter(&only);
            graph.DrawCursor(painter, 250);
        }
        EXPECT_EQ(image, only);

        // The grid is inverted in: on and off again gives the plain picture.
        graph.GridOn = true;
        EXPECT_NE(paintAt(graph, ratio, w, h), plain);
        graph.GridOn = false;
        EXPECT_EQ(paintAt(graph, ratio, w, h), plain);
    }
}

TEST_F(GraphTest, TooSmallATargetShowsTheEmptyPage)
{
    auto device = waveDevice();
    TGraph graph;
    graph.AssignDevice(device.get());
    graph.GridOn = true;
    graph.CursorOn = true;
    graph.CursorRow = 100;
    const int least = graphgeo::LeastWidth, lowest = graphgeo::LeastHeight;
    const QSize small[] = { { 1, 1 }, { 600, 1 }, { 600, 10 }, { 600, lowest - 1 }, { 5, 400 },
        { least - 1, 400 } };
    for (const QSize size : small) {
        for (const double ratio : { 1.0, 2.0 }) {
            SCOPED_TRACE(testing::Message()
                << size.width() << " x " << size.height() << " at ratio " << ratio);
            QImage image = paintAt(graph, ratio, size.width(), size.height(), 100);
            int other = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    other += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
            }
            EXPECT_EQ(other, 0);
            EXPECT_FALSE(graph.CrossDrawn);
            EXPECT_EQ(graph.RowAtPoint(size.width() / 2, size.height() / 2), 0);
        }
    }
    // From the least size on the graph is there.
    const QImage image = paintAt(graph, 1, least, lowest);
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            red += isRed(image, x, y);
    }
    EXPECT_GT(red, least / 2);
    EXPECT_GT(graph.RowAtPoint(least / 2, lowest / 2), 0);
}

} // namespace
