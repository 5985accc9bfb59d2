// The curve symbols: one shape for every target, drawn in whole pixels on paper.

#include "Graph.h"
#include "GraphParts.h"

#include <QPainterPath>

using namespace graphgeo;
using namespace graphdetail;

// ---- Symbols -------------------------------------------------------------------------------

namespace graphdetail {

// Symbols 1 to 4 are filled with the curve's colour inside a thin black outline; 5 and 6 are
// thin strokes in the curve's colour. The pen's style stays the curve's.
void symbolPenAndBrush(int Symbol, const QPen &CurvePen, QPen &Pen, QBrush &Brush)
{
    const QColor colour = CurvePen.color();
    Pen = CurvePen;
    Pen.setWidth(0);
    Pen.setColor(Symbol >= 5 ? colour : QColor(Qt::black));
    Brush = QBrush(colour);
}

// One symbol with the painter's pen and brush as symbolPenAndBrush gives them.
void drawSymbolShape(QPainter &Canvas, int Symbol, const QPoint &Centre, int Size)
{
    const int x = Centre.x();
    const int y = Centre.y();
    const int s = Size;
    switch (Symbol) {
    case 1:
        Canvas.drawRect(QRect(QPoint(x - s, y - s), QPoint(x + s, y + s)));
        break;
    case 2:
        Canvas.drawEllipse(QRect(QPoint(x - s, y - s), QPoint(x + s, y + s)));
        break;
    case 3: {
        const QPoint points[] = { { x - s, y - s }, { x + s, y - s }, { x, y + s } };
        Canvas.drawPolygon(points, 3);
        break;
    }
    case 4: {
        const QPoint points[] = { { x, y - s }, { x + s, y + s }, { x - s, y + s } };
        Canvas.drawPolygon(points, 3);
        break;
    }
    case 5:
    case 6:
        Canvas.drawLine(x - s, y, x + s, y);
        Canvas.drawLine(x, y - s, x, y + s);
        if (Symbol == 6) {
            Canvas.drawLine(x - s, y - s, x + s, y + s);
            Canvas.drawLine(x - s, y + s, x + s, y - s);
        }
        break;
    }
}

// Far enough out that nothing is seen, near enough that a symbol's width still fits an int.
int wholePixel(double V)
{
    constexpr double limit = double(1 << 28);
    return V == V ? int(std::nearbyint(std::clamp(V, -limit, limit))) : 0;
}

// A point of the page mapped by ToDevice (an upright page mapping) to its whole pixel.
QPoint pagePixel(const QTransform &ToDevice, double X, double Y)
{
    return QPoint(wholePixel(ToDevice.m11() * X + ToDevice.dx()),
        wholePixel(ToDevice.m22() * Y + ToDevice.dy()));
}

// The strokes of symbol 5 or 6 as drawSymbolShape draws them, in whole pixels.
void addStrokeSymbol(
    QPainterPath &Path, int Symbol, const QPoint &Centre, int Size, const QTransform &ToDevice)
{
    const double x = Centre.x();
    const double y = Centre.y();
    const double s = Size;
    const auto line = [&](double X1, double Y1, double X2, double Y2) {
        Path.moveTo(pagePixel(ToDevice, X1, Y1));
        Path.lineTo(pagePixel(ToDevice, X2, Y2));
    };
    line(x - s, y, x + s, y);
    line(x, y - s, x, y + s);
    if (Symbol == 6) {
        line(x - s, y - s, x + s, y + s);
        line(x - s, y + s, x + s, y - s);
    }
}

// One filled symbol (1 to 4) as drawSymbolShape draws it, its corners in whole pixels, drawn
// with the painter's transformations off.
void drawSymbolInPixels(
    QPainter &Canvas, int Symbol, const QPoint &Centre, int Size, const QTransform &ToDevice)
{
    const auto pixel = wholePixel;
    const auto at = [&](double X, double Y) { return pagePixel(ToDevice, X, Y); };
    const double x = Centre.x();
    const double y = Centre.y();
    const double s = Size;
    switch (Symbol) {
    case 1:
    case 2: {
        // The integer rectangle x - s .. x + s is the area from x - s to x + s + 1.
        const QPoint from = at(x - s, y - s);
        const QPoint to = at(x + s + 1, y + s + 1);
        const int l = std::min(from.x(), to.x()), r = std::max(from.x(), to.x());
        const int t = std::min(from.y(), to.y()), b = std::max(from.y(), to.y());
        if (Symbol == 1) {
            Canvas.drawRect(QRect(l, t, r - l, b - t));
            break;
        }
        // Four quarter arcs through whole pixels, as an ellipse is drawn.
        const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
        const double kx = (r - l) / 2.0 * 0.5522847498, ky = (b - t) / 2.0 * 0.5522847498;
        const auto p = [&](double X, double Y) { return QPointF(pixel(X), pixel(Y)); };
        QPainterPath path(p(r, cy));
        path.cubicTo(p(r, cy - ky), p(cx + kx, t), p(cx, t));
        path.cubicTo(p(cx - kx, t), p(l, cy - ky), p(l, cy));
        path.cubicTo(p(l, cy + ky), p(cx - kx, b), p(cx, b));
        path.cubicTo(p(cx + kx, b), p(r, cy + ky), p(r, cy));
        path.closeSubpath();
        Canvas.drawPath(path);
        break;
    }
    case 3: {
        const QPoint points[] = { at(x - s, y - s), at(x + s, y - s), at(x, y + s) };
        Canvas.drawPolygon(points, 3);
        break;
    }
    case 4: {
        const QPoint points[] = { at(x, y - s), at(x + s, y + s), at(x - s, y + s) };
        Canvas.drawPolygon(points, 3);
        break;
    }
    }
}

// The symbols of one curve, in their order, with its pen and brush set once: a symbol drawn
// between the pen and brush changes of its neighbours costs a printer or PDF file the whole
// state again each time. Opaque ones leave out those a later one repeats, and on a printer or
// PDF file with an upright page they are drawn in whole pixels of the target, as the curves
// are: short integer shapes instead of fractions.
void drawSymbols(QPainter &Canvas, int Symbol, const QPen &CurvePen,
    const std::vector<QPoint> &Centres, int Size, bool Opaque, const std::atomic<bool> *Stop)
{
    // Drawing stops between symbols, and a path goes out a stretch of symbols at a time: a
    // noisy curve can have a symbol at almost every one of a million rows.
    constexpr size_t Stretch = 4096;
    const auto stopped = [Stop] { return Stop && Stop->load(std::memory_order_relaxed); };
    if (Symbol < 1 || Symbol > 6 || Centres.empty() || stopped())
        return;
    const std::vector<bool> drawn
        = Opaque ? LastAtEachCentre(Centres) : std::vector<bool>(Centres.size(), true);
    const QTransform toDevice = Canvas.combinedTransform();
    // Printers and PDF files take whole pixels of their resolution; a picture may be replayed
    // at any scale and keeps the page's units.
    const QPaintEngine *engine = Canvas.paintEngine();
    const bool inPixels = Opaque && engine && engine->type() == QPaintEngine::Pdf
        && toDevice.type() <= QTransform::TxScale;
    Canvas.save();
    QPen pen;
    QBrush brush;
    symbolPenAndBrush(Symbol, CurvePen, pen, brush);
    Canvas.setPen(pen);
    Canvas.setBrush(brush);
    if (inPixels)
        drawInDevicePixels(Canvas);
    if (inPixels && Symbol >= 5) {
        // Strokes of one pen that fill nothing look the same in any order: a path holds them.
        Canvas.setBrush(Qt::NoBrush);
        for (size_t from = 0; from < Centres.size() && !stopped(); from += Stretch) {
            QPainterPath path;
            for (size_t i = from; i < std::min(from + Stretch, Centres.size()); ++i) {
                if (drawn[i])
                    addStrokeSymbol(path, Symbol, Centres[i], Size, toDevice);
            }
            if (!path.isEmpty())
                Canvas.drawPath(path);
        }
        Canvas.restore();
        return;
    }
    for (size_t i = 0; i < Centres.size(); ++i) {
        if (i % 64 == 0 && stopped()) [[unlikely]]
            break;
        if (!drawn[i])
            continue;
        if (inPixels)
            drawSymbolInPixels(Canvas, Symbol, Centres[i], Size, toDevice);
        else
            drawSymbolShape(Canvas, Symbol, Centres[i], Size);
    }
    Canvas.restore();
}

} // namespace graphdetail

void DrawGraphSymbol(QPainter &Canvas, int Symbol, const QPoint &Centre, int Size)
{
    if (Symbol < 1 || Symbol > 6)
        return;
    const QPen oldPen = Canvas.pen();
    const QBrush oldBrush = Canvas.brush();
    QPen pen;
    QBrush brush;
    symbolPenAndBrush(Symbol, oldPen, pen, brush);
    Canvas.setPen(pen);
    Canvas.setBrush(brush);
    drawSymbolShape(Canvas, Symbol, Centre, Size);
    Canvas.setPen(oldPen);
    Canvas.setBrush(oldBrush);
}

bool TGraph::SymbolDue(int X, int Y, bool Forced)
{
    return Symbols.Due(X, Y, Forced, m_look->SymSize, m_look->SymDelta);
}

void TGraph::DrawSymbol(QPainter &Canvas, int X, int Y, int Kind, bool Forced)
{
    if (SymbolDue(X, Y, Forced))
        DrawGraphSymbol(Canvas, Kind + 1, QPoint(X, Y), m_look->SymSize);
}
