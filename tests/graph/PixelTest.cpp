// The graph drawn into images: layout, curves, symbols, overlays, render sizes.
#include "Graph.h"
#include "GraphFixture.h"
#include "Settings.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

using namespace graphfixture;

namespace {

constexpr QRgb Black = 0x000000;
constexpr QRgb Red = 0xFF0000; // colour index 10

// A one-curve device drawn in red.
std::unique_ptr<TDevice> redCurve(const std::vector<Cell> &cells, int interval = 60)
{
    auto device = curveDevice(cells, interval);
    device->GetChannel(1)->SetColorIndex(10);
    return device;
}

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

QImage paint(TGraph &graph, int w, int h)
{
    QImage image = blank(w, h);
    QPainter painter(&image);
    graph.Paint(painter, w, h);
    return image;
}

// Pixel of a logical point on a target of the given width and height.
QPoint pixel(QPoint logical, int w, int h)
{
    return QPoint(logical.x() * w / 6400, logical.y() * h / 4800);
}

// Logical y of a value on the curve's axis as the graph maps it.
int curveY(const TGraph &graph, const TDLSpHead &channel, double v)
{
    const TGraphRect &r = graph.GetPlotRect();
    const auto map = graphgeo::MapRange(channel.AxisMin, channel.AxisMax, r.Bottom, r.Top);
    return int(graphgeo::RoundEven(v * map.Scale + map.Offset));
}

int curveX(const TGraph &graph, const TDevice &device, double t)
{
    const TGraphRect &r = graph.GetPlotRect();
    const TDLSpHead &c0 = *device.GetChannel(0);
    const auto map = graphgeo::MapRange(c0.AxisMin, c0.AxisMax, r.Left, r.Right);
    return int(graphgeo::RoundEven(t * map.Scale + map.Offset));
}

TEST_F(GraphTest, FrameAxesCurveAndSymbol)
{
    // Dense enough that the second point lies within the symbol spacing of the first.
    std::vector<Cell> cells(200, Cell::num(10));
    cells.back() = Cell::num(30);
    auto device = redCurve(cells);
    device->GetChannel(1)->ScaleMode = 2;
    device->GetChannel(1)->SetAxisRange(0, 40);
    TGraph graph;
    graph.AssignDevice(device.get());
    graph.GridOn = false;
    const int w = 1600, h = 1200;
    const QImage image = paint(graph, w, h);

    // Frame 20 units (5 pixels) black around a white page.
    EXPECT_EQ(image.pixel(1, 600) & 0xFFFFFF, Black);
    EXPECT_EQ(image.pixel(800, 1198) & 0xFFFFFF, Black);
    const TGraphRect plot = graph.GetPlotRect();
    EXPECT_GT(plot.Left, 21);
    EXPECT_LT(plot.Bottom, 4800 - 21);
    // The Y-axis line 18 units left of the plot.
    const QPoint axis = pixel(QPoint(plot.Left - 18, (plot.Top + plot.Bottom) / 2), w, h);
    EXPECT_GT(countColour(image, Black, QRect(axis.x() - 1, axis.y(), 3, 1)), 0);
    // The time axis line at the bottom of the plot (plus half a text line).
    const QPoint bottomMiddle = pixel(QPoint((plot.Left + plot.Right) / 2, plot.Bottom), w, h);
    EXPECT_GT(countColour(image, Black, QRect(bottomMiddle.x(), bottomMiddle.y(), 1, 20)), 0);

    // The flat part of the curve in its colour, between the second and third point.
    const QRgb colour = Red;
    const TDLSpHead &channel = *device->GetChannel(1);
    const int y10 = curveY(graph, channel, 10);
    const int xa = curveX(graph, *device, T0 + 60), xb = curveX(graph, *device, T0 + 6000);
    const QPoint mid = pixel(QPoint((xa + xb) / 2, y10), w, h);
    EXPECT_GT(countColour(image, colour, QRect(mid.x(), mid.y() - 1, 1, 3)), 0);
    // The first point has its symbol (a filled square): its fill beside the line.
    const QPoint first = pixel(QPoint(curveX(graph, *device, T0), y10), w, h);
    EXPECT_GT(countColour(image, colour, QRect(first.x() - 2, first.y() + 2, 5, 2)), 3);
    // No symbol at the flat second point: it is within the spacing of the first.
    const QPoint second = pixel(QPoint(xa, y10), w, h);
    EXPECT_EQ(countColour(image, colour, QRect(second.x() - 2, second.y() + 2, 5, 2)), 0);
}

TEST_F(GraphTest, GapSplitsTheCurve)
{
    SymSize = 0;
    auto device
        = redCurve({ Cell::num(10), Cell::num(10), Cell::text(), Cell::num(10), Cell::num(10) });
    TGraph graph;
    graph.AssignDevice(device.get());
    graph.GridOn = false;
    const int w = 1600, h = 1200;
    const QImage image = paint(graph, w, h);
    const QRgb colour = Red;
    const int y = pixel(QPoint(0, curveY(graph, *device->GetChannel(1), 10)), w, h).y();
    auto colourBetween = [&](double t1, double t2) {
        const int x1 = pixel(QPoint(curveX(graph, *device, t1), 0), w, h).x();
        const int x2 = pixel(QPoint(curveX(graph, *device, t2), 0), w, h).x();
        return countColour(image, colour, QRect(x1 + 2, y - 1, x2 - x1 - 4, 3));
    };
    EXPECT_GT(colourBetween(T0, T0 + 60), 0);
    EXPECT_EQ(colourBetween(T0 + 60, T0 + 180), 0);
    EXPECT_GT(colourBetween(T0 + 180, T0 + 240), 0);
}

// Where a graph is drawn, in device pixels: the screen at one and at two device pixels per
// pixel, the bitmap, and paper (a PDF file rendered by poppler).
enum class Target { Screen, ScaledScreen, Bitmap, Paper };

struct Drawn
{
    QImage image; // RGB32, in device pixels
    double scale = 0; // device pixels per page unit
};

Drawn drawOn(TGraph &graph, Target target, const QTemporaryDir &dir)
{
    constexpr int w = 800, h = 600;
    Drawn d;
    switch (target) {
    case Target::Screen:
    case Target::ScaledScreen: {
        const int ratio = target == Target::Screen ? 1 : 2;
        d.image = QImage(w * ratio, h * ratio, QImage::Format_RGB32);
        d.image.setDevicePixelRatio(ratio);
        d.image.fill(Qt::gray);
        QPainter painter(&d.image);
        graph.Paint(painter, w, h);
        break;
    }
    case Target::Bitmap: {
        d.image = QImage(w, h, QImage::Format_RGB32);
        d.image.fill(Qt::white);
        QPainter painter(&d.image);
        graph.RenderTo(painter, d.image.rect());
        break;
    }
    case Target::Paper: {
        const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setResolution(300);
            writer.setPageMargins(QMarginsF());
            writer.setPageSize(QPageSize(QSizeF(w * 72.0 / 300, h * 72.0 / 300), QPageSize::Point));
            QPainter painter(&writer);
            graph.RenderTo(painter, QRect(0, 0, w, h));
        }
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-aa"),
                QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"),
                QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                dir.filePath(QStringLiteral("paper")) });
        if (pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0)
            d.image = QImage(dir.filePath(QStringLiteral("paper.png")))
                          .convertToFormat(QImage::Format_RGB32);
        break;
    }
    }
    d.image.setDevicePixelRatio(1);
    d.scale = double(d.image.width()) / graphgeo::PageWidth;
    return d;
}

std::string targetName(Target t)
{
    const char *names[] = { "Screen", "ScaledScreen", "Bitmap", "Paper" };
    return names[int(t)];
}

void PrintTo(Target t, std::ostream *os)
{
    *os << targetName(t);
}

class NonFiniteValues : public GraphTest, public ::testing::WithParamInterface<Target>
{
};

// A value that is not a number is a gap in its curve: no point, no line to or from it. An
// infinity lies on the plot area's edge at its own row's time. Nothing of the curve lies
// outside the plot area but what a point on its edge draws.
TEST_P(NonFiniteValues, GapsAndEdgesWithinThePlotArea)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Cell> cells(11, Cell::num(20));
    cells[2] = Cell::num(nan);
    cells[5] = Cell::num(inf);
    cells[8] = Cell::num(-inf);
    auto device = redCurve(cells);
    device->GetChannel(1)->ScaleMode = 2;
    device->GetChannel(1)->SetAxisRange(0, 40);
    TGraph graph;
    graph.AssignDevice(device.get());
    QTemporaryDir dir;
    const Drawn d = drawOn(graph, GetParam(), dir);
    ASSERT_FALSE(d.image.isNull());

    const TGraphRect plot = graph.GetPlotRect();
    const TDLSpHead &channel = *device->GetChannel(1);
    auto at = [&](int row, int logicalY) {
        return QPoint(
            int(curveX(graph, *device, T0 + 60 * row) * d.scale), int(logicalY * d.scale));
    };
    const int top = int(plot.Top * d.scale), bottom = int(plot.Bottom * d.scale);
    const int y20 = at(0, curveY(graph, channel, 20)).y();
    const int reach = int(std::ceil(SymSize * d.scale)) + 2;
    auto red = [&](int x, int y) {
        if (!d.image.rect().contains(x, y))
            return false;
        const QRgb p = d.image.pixel(x, y);
        return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
    };
    auto redIn = [&](const QRect &area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += red(x, y);
        return n;
    };

    // The curve is there, between its plain points.
    EXPECT_GT(redIn(QRect(QPoint((at(0, 0).x() + at(1, 0).x()) / 2, y20 - 2), QSize(1, 5))), 0);
    // Nothing of it beyond its points' reach around the plot area: not above, nor below over
    // the time axis and its labels. (Left of the plot the legend and the axis labels have the
    // curve's colour.)
    const int left = int(plot.Left * d.scale) + 1;
    const QRect around = QRect(QPoint(left, top), QPoint(int(plot.Right * d.scale), bottom))
                             .adjusted(-reach, -reach, reach, reach);
    int outside = 0;
    for (int y = 0; y < d.image.height(); ++y)
        for (int x = left; x < d.image.width(); ++x)
            outside += !around.contains(x, y) && red(x, y);
    EXPECT_EQ(outside, 0);
    // No point and no line at the row that is not a number: nothing between its neighbours'
    // symbols.
    EXPECT_EQ(redIn(QRect(QPoint(at(1, 0).x() + reach, 0),
                  QPoint(at(3, 0).x() - reach, d.image.height() - 1))),
        0);
    // The infinities on the top and the bottom edge, at their own rows' x, with the lines to
    // and from them; the lines meet the edge there and nowhere else.
    for (const auto &[row, edge] : { std::pair { 5, top }, std::pair { 8, bottom } }) {
        SCOPED_TRACE(row);
        const int x = at(row, 0).x();
        EXPECT_GT(redIn(QRect(QPoint(x - 2, edge - 2), QPoint(x + 2, edge + 2))), 0);
        const int inside = edge == top ? edge + reach + 2 : edge - reach - 2;
        const int half = (inside + y20) / 2;
        EXPECT_GT(redIn(QRect(QPoint(at(row - 1, 0).x(), half), QPoint(x, half))), 0);
        EXPECT_GT(redIn(QRect(QPoint(x, half), QPoint(at(row + 1, 0).x(), half))), 0);
        const int edgeRow = edge == top ? edge + 1 : edge - 1;
        EXPECT_EQ(redIn(QRect(QPoint(left, edgeRow), QPoint(x - reach, edgeRow))), 0);
        EXPECT_EQ(
            redIn(QRect(QPoint(x + reach, edgeRow), QPoint(d.image.width() - 1, edgeRow))), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, NonFiniteValues,
    ::testing::Values(Target::Screen, Target::ScaledScreen, Target::Bitmap, Target::Paper),
    [](const ::testing::TestParamInfo<Target> &info) { return targetName(info.param); });

TEST_F(GraphTest, OverlaysEraseThemselves)
{
    auto device = redCurve({ Cell::num(1), Cell::num(5), Cell::num(3), Cell::num(4) });
    TGraph graph;
    graph.AssignDevice(device.get());
    graph.GridOn = false;
    const int w = 800, h = 600;
    QImage plain = paint(graph, w, h);

    QImage image = plain;
    {
        QPainter painter(&image);
        graph.DrawCursor(painter, 1);
        EXPECT_NE(image, plain);
        graph.DrawCursor(painter, 2);
        graph.DrawCrossHair(painter, 300, 200);
        EXPECT_TRUE(graph.CrossDrawn);
        graph.DrawCrossHair(painter, -1, -1);
        EXPECT_FALSE(graph.CrossDrawn);
        graph.DrawCrossHair(painter, -1, -1); // nothing to erase
    }
    // A fresh paint (which forgets the line on the canvas) with only the line of row 2.
    QImage only2 = paint(graph, w, h);
    EXPECT_EQ(only2, plain);
    {
        QPainter painter(&only2);
        graph.DrawCursor(painter, 2);
    }
    EXPECT_EQ(image, only2);
    EXPECT_EQ(graph.GetLastCursorRow(), 2);

    // The grid is inverted into the picture: on, then off again gives the plain picture.
    graph.GridOn = true;
    const QImage grid = paint(graph, w, h);
    EXPECT_NE(grid, plain);
    graph.GridOn = false;
    EXPECT_EQ(paint(graph, w, h), plain);
    // A paint forgets the overlays; the cursor comes back when it is on.
    graph.CursorOn = true;
    graph.CursorRow = 2;
    EXPECT_EQ(paint(graph, w, h), only2);
}

TEST_F(GraphTest, RowAtPointOnThePlot)
{
    auto device = redCurve({ Cell::num(1), Cell::num(2), Cell::num(3) }, 100);
    TGraph graph;
    graph.AssignDevice(device.get());
    const int w = 6400, h = 4800; // one pixel per unit
    QImage image(w / 8, h / 8, QImage::Format_RGB32); // painting needs no full-size surface
    {
        QPainter painter(&image);
        graph.Paint(painter, w, h);
    }
    const TGraphRect r = graph.GetPlotRect();
    const int header = device->HeaderRowCount();
    const int y = (r.Top + r.Bottom) / 2;
    EXPECT_EQ(graph.RowAtPoint(r.Left - 1, y), 0);
    EXPECT_EQ(graph.RowAtPoint(r.Right + 1, y), 0);
    // The header row and the first row share the first time; the search meets the first row.
    EXPECT_EQ(graph.RowAtPoint(r.Left, y), header + 1);
    EXPECT_EQ(graph.RowAtPoint(r.Right, y), header + 3); // the last row
    const int x150 = curveX(graph, *device, T0 + 151);
    EXPECT_EQ(graph.RowAtPoint(x150, y), header + 3); // nearer to the third time
}

TEST_F(GraphTest, IndexColumnLeavesTheDateSetting)
{
    DeviceShape shape;
    shape.timeColumn = false;
    SessionData session;
    session.times = { 1, 2, 3 };
    session.columns = { { Cell::num(1), Cell::num(2), Cell::num(3) } };
    shape.sessions.push_back(session);
    auto device = makeDevice(shape);
    TGraph graph;
    graph.AssignDevice(device.get());
    Date = true;
    paint(graph, 400, 300);
    EXPECT_TRUE(Date);
    const auto ticks = graphgeo::TimeTicks(1, 3, 0, 600, 2, false);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[1].Time, "2");
    EXPECT_EQ(ticks[2].X, 600);
    EXPECT_TRUE(ticks[1].Date.isEmpty());
}

TEST_F(GraphTest, TimeLabelsInAnyScript)
{
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const auto ticks = graphgeo::TimeTicks(T0, T0 + 3600, 0, 6000, 2, true);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0].Date, dateText(SekToDateTime(T0)));
    EXPECT_FALSE(ticks[0].Date.contains(QLatin1Char('?')));
    EXPECT_FALSE(ticks[0].Time.contains(QLatin1Char('?')));
}

TEST_F(GraphTest, TargetsWithoutInvertingDrawTheSameCurve)
{
    // A picture records like a printer or a PDF file: no pixels to invert, so the curves are
    // drawn plainly.
    std::vector<Cell> cells;
    for (int i = 0; i < 400; ++i)
        cells.push_back(Cell::num(50 + 40 * std::sin(i / 20.0)));
    auto device = redCurve(cells);
    TGraph graph;
    graph.AssignDevice(device.get());
    QPicture picture;
    {
        QPainter painter(&picture);
        graph.RenderTo(painter, QRect(0, 0, 800, 600));
    }
    QImage replayed(800, 600, QImage::Format_RGB32);
    replayed.fill(Qt::white);
    {
        QPainter painter(&replayed);
        painter.drawPicture(0, 0, picture);
    }
    QImage direct(800, 600, QImage::Format_RGB32);
    direct.fill(Qt::white);
    {
        QPainter painter(&direct);
        graph.RenderTo(painter, QRect(0, 0, 800, 600));
    }
    const int red = countColour(direct, Red, direct.rect());
    EXPECT_GT(red, 800);
    // On pixels a curve is inverted, so where its strokes overlap they cancel; drawn plainly
    // it covers all of them. Either way it is the same curve.
    int missing = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x)
            missing += (direct.pixel(x, y) & 0xFFFFFF) == (Red & 0xFFFFFF)
                && (replayed.pixel(x, y) & 0xFFFFFF) != (Red & 0xFFFFFF);
    EXPECT_LT(missing, red / 10);
    EXPECT_LT(countColour(replayed, Red, replayed.rect()), red * 3 / 2);
}

TEST_F(GraphTest, PaperCopyDrawsWithTheSettingsItWasMadeWith)
{
    // Paper is drawn in a thread of its own and reads nothing the screen's thread may change
    // meanwhile: a copy draws with the settings and the frame of the moment it was made.
    std::vector<Cell> cells;
    for (int i = 0; i < 50; ++i)
        cells.push_back(Cell::num(i % 7));
    auto device = redCurve(cells);
    TGraph graph;
    graph.AssignDevice(device.get());
    graph.GridOn = true;
    const auto render = [](TGraph &g) {
        QImage image = blank(640, 480);
        QPainter painter(&image);
        g.RenderTo(painter, image.width(), image.height());
        return image;
    };
    const TGraphRect frame = TGraph::FrameRect;
    const auto restore = [&] {
        resetSettingsToDefaults();
        TGraph::FrameRect = frame;
    };
    const QImage before = render(*graph.PaperCopy());
    const struct
    {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        { "BackColor", [] { BackColor = 9; } },
        { "Frame", [] { Frame = !Frame; } },
        { "FrameRect",
            [] {
                TGraph::FrameRect = { 0, 0, 3200, 2400 };
            } },
        { "SymSize", [] { SymSize = SymSize * 3 + 40; } },
        { "XTeil", [] { XTeil = 2; } },
        { "YTeil", [] { YTeil = 3; } },
        { "GridLineWidth", [] { GridLineWidth = 60; } },
        { "GridStyle", [] { GridStyle = GridStyle == 0 ? 2 : 0; } },
        { "GraChrName", [] { GraChrName = QStringLiteral("Liberation Serif"); } },
        { "TextStyles", [] { TextStyles[0].Attr ^= 1 | 4; } },
        { "Date", [] { Date = !Date; } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        const std::unique_ptr<TGraph> paper = graph.PaperCopy();
        c.change();
        EXPECT_FALSE(render(*graph.PaperCopy()) == before) << "the change does not show";
        EXPECT_TRUE(render(*paper) == before);
    }
    restore();
}

TEST_F(GraphTest, RenderToKeepsThePageShape)
{
    auto device = redCurve({ Cell::num(1), Cell::num(2) });
    TGraph graph;
    graph.AssignDevice(device.get());
    QImage screen = paint(graph, 500, 300);
    graph.CursorOn = true;

    struct Case
    {
        QSize target;
        QRect graph; // where the page lands
    } cases[] = {
        { { 1000, 1414 }, { 0, 0, 1000, 750 } }, // portrait: full width
        { { 1200, 600 }, { 0, 0, 800, 600 } }, // landscape: full height
    };
    for (const Case &c : cases) {
        QImage image(c.target, QImage::Format_RGB32);
        image.fill(Qt::gray);
        {
            QPainter painter(&image);
            graph.RenderTo(painter, c.target.width(), c.target.height());
        }
        // The frame's outer corners where the page ends; grey beyond.
        EXPECT_EQ(image.pixel(c.graph.right(), c.graph.bottom()) & 0xFFFFFF, Black);
        if (c.graph.right() + 4 < c.target.width()) {
            EXPECT_EQ(image.pixel(c.graph.right() + 4, 10), QColor(Qt::gray).rgb());
        }
        if (c.graph.bottom() + 4 < c.target.height()) {
            EXPECT_EQ(image.pixel(10, c.graph.bottom() + 4), QColor(Qt::gray).rgb());
        }
    }
    // The screen graph keeps its size and cursor.
    EXPECT_EQ(graph.GetTargetWidth(), 500);
    EXPECT_TRUE(graph.CursorOn);

    // Into a rectangle below a head: the page starts at its top left.
    QImage page(900, 800, QImage::Format_RGB32);
    page.fill(Qt::gray);
    {
        QPainter painter(&page);
        graph.RenderTo(painter, QRect(0, 200, 900, 600));
    }
    EXPECT_EQ(page.pixel(10, 197), QColor(Qt::gray).rgb());
    EXPECT_EQ(page.pixel(10, 200) & 0xFFFFFF, Black);
    EXPECT_EQ(page.pixel(799, 500) & 0xFFFFFF, Black);
    EXPECT_EQ(page.pixel(850, 500), QColor(Qt::gray).rgb());
}

} // namespace

namespace {

// A dense curve: many points per pixel column, with jumps, flat runs and steep walls.
std::vector<QPoint> denseCurve(int count, QSize size, quint32 seed)
{
    std::vector<QPoint> points;
    quint32 state = seed;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    int y = size.height() / 2;
    for (int i = 0; i < count; ++i) {
        const int x = 5 + int(qint64(i) * (size.width() - 10) / count);
        switch (next() % 4) {
        case 0:
            y = std::clamp(y + int(next() % 11) - 5, 0, size.height() - 1);
            break;
        case 1:
            y = int(next() % quint32(size.height()));
            break;
        default:
            break;
        }
        points.emplace_back(x, y);
    }
    return points;
}

QImage drawPiece(const std::vector<QPoint> &points, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 0));
    painter.drawPolyline(points.data(), int(points.size()));
    return image;
}

TEST(GraphReduction, ReducedCurveCoversTheSamePixels)
{
    const QSize sizes[] = { { 640, 480 }, { 1600, 1200 }, { 1003, 777 } };
    for (const QSize size : sizes) {
        for (const int perColumn : { 3, 40 }) {
            // Repeated pixels are left out: they add nothing to a line.
            std::vector<QPoint> full
                = denseCurve(size.width() * perColumn, size, quint32(perColumn));
            full.erase(std::unique(full.begin(), full.end()), full.end());
            const std::vector<QPoint> reduced = graphgeo::ReduceToColumns(full);
            EXPECT_LE(reduced.size(), size_t(size.width()) * 4);
            // Qt's stroker decides a few join pixels by the direction of the segments around
            // them, which the reduction changes at a column's extremes: allow one such pixel
            // per hundred columns, every other pixel must agree.
            const QImage a = drawPiece(reduced, size);
            const QImage b = drawPiece(full, size);
            int differ = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x)
                    differ += a.pixel(x, y) != b.pixel(x, y);
            }
            EXPECT_LE(differ, size.width() / 100)
                << size.width() << "x" << size.height() << ", " << perColumn << " per column";
            EXPECT_GT(countColour(b, Red, b.rect()), size.width() * 10);
        }
    }
}

} // namespace

namespace {

// The column reduction spelled out point by point: of each column's points (repeats of the
// previous pixel dropped) the first, the first lowest, the first highest and the last.
std::vector<QPoint> reduceByHand(const std::vector<QPoint> &piece)
{
    std::vector<QPoint> out;
    std::vector<QPoint> column;
    auto flush = [&] {
        if (column.empty())
            return;
        size_t lo = 0, hi = 0;
        for (size_t i = 1; i < column.size(); ++i) {
            if (column[i].y() < column[lo].y())
                lo = i;
            if (column[i].y() > column[hi].y())
                hi = i;
        }
        std::vector<size_t> keep { 0, std::min(lo, hi), std::max(lo, hi), column.size() - 1 };
        keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
        for (const size_t k : keep)
            out.push_back(column[k]);
        column.clear();
    };
    for (const QPoint &p : piece) {
        if (!column.empty() && p == column.back())
            continue;
        if (!column.empty() && p.x() != column.back().x())
            flush();
        column.push_back(p);
    }
    flush();
    return out;
}

TEST(GraphReduction, KeepsFirstLowestHighestLastOfEachColumn)
{
    // Few heights, so that ties and repeats are everywhere.
    quint32 state = 11;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 500; ++round) {
        std::vector<QPoint> piece;
        int x = 0;
        const int count = 1 + int(next() % 60);
        for (int i = 0; i < count; ++i) {
            x += next() % 3 == 0 ? 1 : 0;
            piece.emplace_back(x, int(next() % 4));
        }
        EXPECT_EQ(graphgeo::ReduceToColumns(piece), reduceByHand(piece)) << "round " << round;
    }
}

int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y);
    }
    return differ;
}

QImage noiseImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    }
    return image;
}

TEST(StrokeInverter, InvertsLikeTheInvertingPen)
{
    // Strokes that never run over themselves (left to right, never steeper than 45 degrees):
    // the same pixels as the inverting pen, on any background, and two strokes over each
    // other invert twice.
    const QSize size(300, 200);
    std::vector<std::vector<QPoint>> strokes;
    quint32 state = 5;
    auto next = [&] { return int((state = state * 1664525u + 1013904223u) >> 8); };
    for (int s = 0; s < 6; ++s) {
        std::vector<QPoint> points;
        int y = next() % size.height();
        for (int x = -20 + s * 3; x < size.width() + 20;) {
            points.emplace_back(x, y);
            const int step = 1 + next() % 9;
            x += step;
            y += next() % (2 * step + 1) - step;
        }
        strokes.push_back(points);
    }
    strokes.push_back({ QPoint(150, 100) }); // one point
    const QPen pens[] = { QPen(Qt::red, 0), QPen(QColor(20, 200, 90), 3),
        QPen(Qt::blue, 0, Qt::DashLine), QPen(Qt::black, 1.5, Qt::DotLine) };
    for (const QPen &pen : pens) {
        QImage expected = noiseImage(size);
        {
            QPainter painter(&expected);
            painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
            painter.setPen(pen);
            for (const auto &points : strokes) {
                if (points.size() == 1)
                    painter.drawPoint(points[0]);
                else
                    painter.drawPolyline(points.data(), int(points.size()));
            }
        }
        QImage actual = noiseImage(size);
        {
            TStrokeInverter inverter(actual);
            for (const auto &points : strokes)
                inverter.Stroke(pen, points.data(), int(points.size()));
        }
        EXPECT_EQ(differingPixels(actual, expected), 0)
            << "pen width " << pen.widthF() << " style " << pen.style();
    }

    // Moved by an offset: the same pixels moved.
    QImage moved = noiseImage(size);
    QImage plain = noiseImage(size);
    const QPoint points[] = { { 10, 10 }, { 60, 90 }, { 120, 30 } };
    {
        TStrokeInverter inverter(moved);
        inverter.Stroke(QPen(Qt::red, 0), points, 3, QPoint(7, -4));
    }
    {
        QPainter painter(&plain);
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(Qt::red, 0));
        painter.translate(7, -4);
        painter.drawPolyline(points, 3);
    }
    EXPECT_EQ(differingPixels(moved, plain), 0);
}

TEST(StrokeInverter, AStrokeOverItselfInvertsOnce)
{
    // Down a column, back up past the start and down again: every pixel it passes is inverted
    // exactly once, where the inverting pen would leave holes.
    const QPoint points[] = { { 5, 5 }, { 5, 15 }, { 5, 1 }, { 5, 10 }, { 6, 12 } };
    QImage covered(12, 20, QImage::Format_RGB32);
    covered.fill(Qt::white);
    {
        QPainter painter(&covered);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawPolyline(points, 5);
    }
    QImage inverted(12, 20, QImage::Format_RGB32);
    inverted.fill(Qt::white);
    {
        TStrokeInverter inverter(inverted);
        inverter.Stroke(QPen(Qt::black, 0), points, 5);
    }
    // The black inverting pen turns white black: the same pixels as the plain black stroke.
    EXPECT_EQ(differingPixels(inverted, covered), 0);
    EXPECT_GT(countColour(inverted, Black, inverted.rect()), 15);
}

} // namespace

namespace {

TEST(SymbolInverter, InvertsLikeTheInvertingPenAtEachCentre)
{
    // Centres that repeat (twice cancels, three times is once), overlap, cross the edges or lie
    // far outside, on a noisy background: the pixels of the inverting pen drawing each whole
    // symbol in turn, cut at the edges of the image.
    const QSize size(160, 120);
    const int margin = 40;
    const QRect inside(QPoint(margin, margin), size);
    const QImage around = noiseImage(size + QSize(2 * margin, 2 * margin));
    std::vector<QPoint> centres;
    quint32 state = 11;
    auto next = [&] { return int((state = state * 1664525u + 1013904223u) >> 8); };
    for (int i = 0; i < 300; ++i)
        centres.emplace_back(next() % 24 * 7 - 4, next() % 18 * 7 - 3);
    centres.insert(centres.end(),
        { { 0, 0 }, { 159, 119 }, { -3, 60 }, { 162, 5 }, { 80, -2 }, { 40, 121 }, { -500, -500 },
            { 4000, 60 }, { 80, 60 }, { 80, 60 }, { 81, 60 } });
    // A few of them as well: a sparse curve.
    const std::vector<QPoint> few(centres.end() - 14, centres.end());
    const std::vector<QPoint> *const lists[] = { &centres, &few };
    struct Case
    {
        int size;
        double scaleX, scaleY;
    } cases[] = { { 4, 1, 1 }, { 30, 0.140625, 0.14583 }, { 20, 0.3, 0.2 } };
    const QPen pens[] = { QPen(Qt::red, 0), QPen(QColor(20, 200, 90), 0, Qt::DashLine) };
    for (const Case &c : cases) {
        for (const QPen &pen : pens) {
            for (int symbol = 1; symbol <= 6; ++symbol) {
                for (const std::vector<QPoint> *list : lists) {
                    QImage drawn = around;
                    {
                        QPainter painter(&drawn);
                        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
                        painter.setPen(pen);
                        for (const QPoint &at : *list) {
                            painter.setTransform(QTransform(
                                c.scaleX, 0, 0, c.scaleY, at.x() + margin, at.y() + margin));
                            DrawGraphSymbol(painter, symbol, QPoint(0, 0), c.size);
                        }
                    }
                    const QImage expected = drawn.copy(inside);
                    TSymbolInverter inverter(pen.color(), pen.style(), symbol, c.size, c.scaleX,
                        c.scaleY, QRect(QPoint(0, 0), size));
                    for (const QPoint &at : *list)
                        inverter.Add(at.x(), at.y());
                    QImage actual = around.copy(inside);
                    inverter.Apply(actual, QPoint(0, 0));
                    EXPECT_EQ(differingPixels(actual, expected), 0)
                        << "symbol " << symbol << " size " << c.size << " style " << pen.style();
                    // A part of the image on its own, at its place.
                    const QRect part(37, 21, 90, 70);
                    QImage piece = around.copy(part.translated(margin, margin));
                    inverter.Apply(piece, part.topLeft());
                    EXPECT_EQ(differingPixels(piece, expected.copy(part)), 0)
                        << "symbol " << symbol;
                }
            }
        }
    }
    // Every centre twice: nothing changes, and no centre is left.
    TSymbolInverter twice(Qt::blue, Qt::SolidLine, 6, 4, 1, 1, QRect(QPoint(0, 0), size));
    for (const QPoint &at : centres) {
        twice.Add(at.x(), at.y());
        twice.Add(at.x(), at.y());
    }
    EXPECT_TRUE(twice.OddCentres().isEmpty());
    QImage unchanged = noiseImage(size);
    twice.Apply(unchanged, QPoint(0, 0));
    EXPECT_EQ(differingPixels(unchanged, noiseImage(size)), 0);

    // Page points scaled: the centres are the points' nearest pixels.
    std::vector<QPoint> page;
    for (const QPoint &at : centres)
        page.emplace_back(at.x() * 8 + next() % 8 - 3, at.y() * 8 + next() % 8 - 3);
    TSymbolInverter scaled(Qt::blue, Qt::SolidLine, 2, 4, 1, 1, QRect(QPoint(0, 0), size));
    scaled.AddScaled(page.data(), page.size(), 0.125, 0.125);
    TSymbolInverter rounded(Qt::blue, Qt::SolidLine, 2, 4, 1, 1, QRect(QPoint(0, 0), size));
    std::vector<QPoint> pixels;
    for (const QPoint &p : page)
        pixels.emplace_back(int(std::nearbyint(p.x() * 0.125)), int(std::nearbyint(p.y() * 0.125)));
    // The symbol reaches 6 pixels from its centre.
    const QRect reaching(-6, -6, size.width() + 12, size.height() + 12);
    QRect odd;
    for (const QPoint &at : pixels) {
        rounded.Add(at.x(), at.y());
        if (std::count(pixels.begin(), pixels.end(), at) % 2 && reaching.contains(at))
            odd |= QRect(at, QSize(1, 1));
    }
    QImage fromPage = noiseImage(size), fromPixels = noiseImage(size);
    scaled.Apply(fromPage, QPoint(0, 0));
    rounded.Apply(fromPixels, QPoint(0, 0));
    EXPECT_EQ(differingPixels(fromPage, fromPixels), 0);
    EXPECT_EQ(scaled.OddCentres(), odd);
}

} // namespace
