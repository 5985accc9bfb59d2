// What is drawn over the graph and taken out again: grid, cursor line, crosshair; and the row
// at a point.

#include "Graph.h"
#include "GraphParts.h"

using namespace graphgeo;
using namespace graphdetail;

// ---- Overlays ------------------------------------------------------------------------------

void TGraph::DrawGraphGrid(QPainter &Canvas)
{
    // Too small a target gets no grid; hasRoom reads TargetWidth and TargetHeight, which Paint
    // sets before it calls here.
    if (!hasRoom())
        return;
    Mapping saved;
    BeginMapping(Canvas, saved);
    const PageLook &look = *m_look;
    const InvertingPen pen(
        Canvas, pagePen(Qt::black, look.GridLineWidth, penStyle(look.GridStyle)));
    const int dx = static_cast<int>(RoundEven(double(PlotRect.Width()) / Divisions(look.XTeil)));
    // Counting from 1 leaves the left edge without a line; the horizontal lines count from 0, so
    // they start on the top edge and leave out the bottom one.
    for (int k = 1; k <= Divisions(look.XTeil); ++k) {
        const int x = PlotRect.Left + k * dx;
        Canvas.drawLine(x, PlotRect.Top, x, PlotRect.Bottom);
    }
    const int dy = static_cast<int>(RoundEven(double(PlotRect.Height()) / Divisions(look.YTeil)));
    for (int k = 0; k < Divisions(look.YTeil); ++k) {
        const int y = PlotRect.Top + k * dy;
        Canvas.drawLine(PlotRect.Left, y, PlotRect.Right, y);
    }
    EndMapping(Canvas, saved);
}

// Column 0 holds the row's time. Row counts data rows from 0, without the header rows that
// rowAtLogical adds to its result.
double TGraph::timeOfRow(int Row) const
{
    double value = 0;
    int status = 0;
    int type = 0;
    int decimals = 0;
    Device->GetCellValue(0, Row, value, status, type, decimals);
    return value;
}

void TGraph::DrawCursorLine(QPainter &Canvas, int X, int Y1, int Y2)
{
    // On a raster target the pen inverts, so a second call with the same coordinates takes the
    // line out again.
    const InvertingPen pen(Canvas, pagePen(QColor(0, 0, 255), 2, Qt::SolidLine));
    Canvas.drawLine(X, Y1, X, Y2);
}

void TGraph::cursorLine(QPainter &Canvas, int Row)
{
    // A row outside the graph has no time: no line (and none to erase later).
    if (!Device || Row < 0 || Row >= RowCount || !Device->GetChannel(0))
        return;
    const TDLSpHead *c0 = Device->GetChannel(0);
    // Time maps linearly onto page x: an axis of 0 to 100 over 1000 to 9000 has scale 80 and
    // offset 1000, so time 50 lies at 5000.
    const LinearMap xmap = MapRange(c0->AxisMin, c0->AxisMax, PlotRect.Left, PlotRect.Right);
    int32_t x = 0;
    if (!CurveX(timeOfRow(Row) * xmap.Scale + xmap.Offset, x))
        return;
    DrawCursorLine(Canvas, x, PlotRect.Top, PlotRect.Bottom);
}

void TGraph::DrawCursor(QPainter &Canvas, int Row)
{
    if (!hasRoom())
        return;
    Mapping saved;
    BeginMapping(Canvas, saved);
    // The old line is erased by drawing it again, which needs the same PlotRect and time axis as
    // when it was drawn. Paint sets LastCursorRow to -1 because its fresh picture holds no line to
    // erase.
    if (LastCursorRow >= 0)
        cursorLine(Canvas, LastCursorRow);
    // A negative row draws nothing, so passing one just removes the cursor.
    cursorLine(Canvas, Row);
    LastCursorRow = Row;
    EndMapping(Canvas, saved);
}

QPoint TGraph::deviceToLogical(QPoint Pixel, QPoint Origin) const
{
    if (TargetWidth <= 0 || TargetHeight <= 0)
        return QPoint(-1, -1);
    // With a page 10000 wide on a target of 500, pixel 150 from origin 50 gives 100 * 10000 / 500
    // = 2000.
    const double x = double(Pixel.x() - Origin.x()) * PageWidth / TargetWidth;
    const double y = double(Pixel.y() - Origin.y()) * PageHeight / TargetHeight;
    return QPoint(clampToInt32(RoundEven(x)), clampToInt32(RoundEven(y)));
}

void TGraph::DrawCrossHair(QPainter &Canvas, int X, int Y)
{
    if (!hasRoom())
        return;
    Mapping saved;
    BeginMapping(Canvas, saved);
    const InvertingPen pen(Canvas, pagePen(Qt::black, 2, Qt::SolidLine));
    auto cross = [&] {
        Canvas.drawLine(PlotRect.Left, CrossY, PlotRect.Right, CrossY);
        Canvas.drawLine(CrossX, PlotRect.Bottom, CrossX, PlotRect.Top);
    };
    // The old cross must go before CrossX and CrossY are overwritten, since they are the only
    // record of where it was drawn.
    if (CrossDrawn) {
        cross();
        CrossDrawn = false;
    }
    // A negative coordinate leaves the crosshair erased.
    if (X >= 0 && Y >= 0) {
        // The surface's vertical offset in the window is added, as for the mouse position.
        const QPoint p = deviceToLogical(QPoint(X, Y + ViewportOrigin.y()), ViewportOrigin);
        CrossX = p.x();
        CrossY = p.y();
        cross();
        CrossDrawn = true;
    }
    EndMapping(Canvas, saved);
}

int TGraph::rowAtLogical(QPoint P) const
{
    if (!Device || !Device->GetChannel(0) || !hasRoom())
        return 0;
    // Only x decides the row; a point above or below the plot still finds one.
    if (P.x() < PlotRect.Left || P.x() > PlotRect.Right)
        return 0;
    const TDLSpHead *c0 = Device->GetChannel(0);
    const LinearMap xmap = MapRange(c0->AxisMin, c0->AxisMax, PlotRect.Left, PlotRect.Right);
    // The inverse of the mapping in cursorLine; the row times are rounded the same way, so whole
    // numbers are compared.
    const double target = RoundEven((P.x() - xmap.Offset) / xmap.Scale);
    const int row = NearestRow(RowCount, target, [&](int r) { return RoundEven(timeOfRow(r)); });
    return row + Device->HeaderRowCount();
}

int TGraph::RowAtPoint(QPainter &Canvas, int X, int Y)
{
    // Adding origin.y cancels its subtraction in deviceToLogical, while x does lose origin.x: with
    // origin (10, 30), point (110, 50) is taken as (100, 50).
    const QPoint origin = Canvas.viewport().topLeft();
    return rowAtLogical(deviceToLogical(QPoint(X, Y + origin.y()), origin));
}

int TGraph::RowAtPoint(int X, int Y) const
{
    // Without a painter the point is taken as relative to the page's own top left.
    return rowAtLogical(deviceToLogical(QPoint(X, Y), QPoint()));
}
