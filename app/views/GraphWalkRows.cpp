// The curve walk a block of rows at a time: each row's x and pixel column, and one curve's
// points a row at a time.
#include "Graph.h"
#include "GraphParts.h"
#include "GraphWalk.h"

using namespace graphgeo;
using namespace graphdetail;

CurveWalker::CurveWalker(const TDevice &Device, int Rows, const CacheKey &Key,
    const TGraphRect &Plot, const QTransform &ToPixels, const SymbolSpacing &Symbols, QSize Page,
    const std::atomic<bool> *Stop)
    : Device(Device)
    , Rows(Rows)
    , Stop(Stop)
    , Key(Key)
    , Plot(Plot)
    , xmap(MapRange(
          Device.GetChannel(0)->AxisMin, Device.GetChannel(0)->AxisMax, Plot.Left, Plot.Right))
    , m11(ToPixels.m11())
    , m12(ToPixels.m12())
    , m21(ToPixels.m21())
    , m22(ToPixels.m22())
    , dx(ToPixels.dx())
    , dy(ToPixels.dy())
    , Symbols(Symbols)
    , Page(Page)
    , axisAligned(m12 == 0 && m21 == 0)
    , layered(Key.Layered)
    , symSize(Key.SymSize)
    , symDelta(Key.SymDelta)
{
}

void CurveWalker::prepare(CurveWork &w, size_t i) const
{
    const CurveKey &ck = Key.Curves[i];
    w.Channel = ck.Channel;
    w.Scaled = ck.Scaled;
    w.YMap = MapRange(ck.AxisMin, ck.AxisMax, Plot.Bottom, Plot.Top);
    w.Picture.Color = paletteColor(ck.ColorIndex - 1);
    w.Picture.LineWidth = ck.LineWidth;
    w.Picture.PenStyle = ck.PenStyle;
    w.Picture.Kind = ck.Symbol - 1;
    w.Symbols = Symbols;
    // For the layer each symbol only flips the parity bit of its centre's pixel.
    if (layered && symSize != 0 && ck.Symbol >= 1 && ck.Symbol <= 6)
        w.Picture.SymbolBits = std::make_unique<TSymbolInverter>(w.Picture.Color,
            penStyle(ck.PenStyle), ck.Symbol, symSize, m11, m22, QRect(QPoint(0, 0), Page));
    const double ys = w.YMap.Scale, yo = w.YMap.Offset;
    constexpr double reach = double(1 << 29);
    w.ByValue = axisAligned && !w.Scaled && std::isfinite(ys) && std::isfinite(yo) && m22 != 0
        && std::abs(m22) <= 64 && std::abs(dy) <= reach && std::abs(yo) <= reach;
    if (w.ByValue) {
        constexpr double most = std::numeric_limits<double>::max();
        if (ys == 0) {
            w.Low = -most;
            w.High = most;
        } else {
            const double a = (-reach - yo) / ys, b = (reach - yo) / ys;
            w.Low = std::max(-most, std::min(a, b));
            w.High = std::min(most, std::max(a, b));
            // One pixel is less than 1 / |m22| page units, one page unit less than 1 / |ys|
            // values apart, and each rounding adds less than one more; with room to spare.
            w.Near = (1.01 / std::abs(m22) + 1.01) / std::abs(ys) * 1.01;
        }
    }
}

// One curve over the rows From to the end of a block, a row at a time, in two passes with
// few variables each: the values mapped to the page and to pixels, then the symbols and
// the reduction. A row without a number (or whose value is not a number) lifts the pen; an
// infinite value lies on the plot area's edge; a time beyond the page's numbers ends the
// curve.
void CurveWalker::walkRows(
    CurveWork &w, const RowBlock &rows, PointBlock &p, int first, int From) const
{
    const double ys = w.YMap.Scale, yo = w.YMap.Offset;
    const int32_t top = Plot.Top, bottom = Plot.Bottom;
    const int n = rows.Count;
    int i = From;
    if (w.Beside && axisAligned && !w.Scaled) {
        // The common case in locals: values beside the keys, an upright page, plain numbers.
        const TDLValue *values = &(*w.List)[0];
        const int listCount = w.ListCount;
        int32_t *py = p.PixelY.data();
        int32_t *yy = p.Y.data();
        bool *number = p.Number.data();
        const qint32 *key = rows.Key.data();
        for (; i < n; ++i) {
            const int at = first + i;
            if (at >= listCount) [[unlikely]]
                break;
            const TDLValue &value = values[at];
            const qint32 time = value.GetTime();
            if (time != key[i] || (at + 1 < listCount && values[at + 1].GetTime() == time))
                [[unlikely]]
                break;
            const double v = value.GetFloat();
            // A value that is not a number is a gap in its curve.
            number[i] = value.GetValueType() == ValueFloat && v == v;
            const int32_t y = plotY(v * ys + yo, symSize, top, bottom);
            yy[i] = y;
            py[i] = pixel(m22 * y + dy);
        }
        std::copy(rows.PixelX.begin() + From, rows.PixelX.begin() + i, p.PixelX.begin() + From);
    }
    for (; i < n; ++i) {
        const TDLValue *value = w.value(first + i, rows.Key[size_t(i)]);
        double v = 0;
        if (value && value->GetValueType() == ValueFloat)
            v = w.Scaled ? cellNumber(*w.Channel, *value) : value->GetFloat();
        else
            v = std::numeric_limits<double>::quiet_NaN();
        const bool number = v == v;
        p.Number[size_t(i)] = number;
        if (!number) [[unlikely]]
            continue;
        const int32_t y = plotY(v * ys + yo, symSize, top, bottom);
        p.Y[size_t(i)] = y;
        if (axisAligned) [[likely]] {
            p.PixelX[size_t(i)] = rows.PixelX[size_t(i)];
            p.PixelY[size_t(i)] = pixel(m22 * y + dy);
        } else {
            const int32_t x = rows.X[size_t(i)];
            p.PixelX[size_t(i)] = pixel(m11 * x + m21 * y + dx);
            p.PixelY[size_t(i)] = pixel(m12 * x + m22 * y + dy);
        }
    }

    const int kind = w.Picture.Kind;
    std::vector<QPoint> &out = w.Picture.Points;
    int32_t lastX = w.Symbols.LastX, lastY = w.Symbols.LastY;
    bool penDown = w.PenDown;
    ColumnReducer reducer = w.Reducer;
    for (int i = From; i < rows.Count; ++i) {
        if (!p.Number[size_t(i)] || !rows.Fits[size_t(i)]) [[unlikely]] {
            if (penDown) {
                reducer.flush(out);
                w.Picture.PieceEnds.push_back(int(out.size()));
                penDown = false;
            }
            if (!p.Number[size_t(i)])
                continue;
            w.Stopped = true;
            break;
        }
        const int32_t x = rows.X[size_t(i)];
        const int32_t y = p.Y[size_t(i)];
        if (symbolDue(lastX, lastY, x, y, !penDown, symSize, symDelta) && kind >= 0) [[unlikely]]
            w.Picture.SymbolPoints.emplace_back(x, y);
        reducer.add(out, p.PixelX[size_t(i)], p.PixelY[size_t(i)]);
        penDown = true;
    }
    w.Reducer = reducer;
    w.PenDown = penDown;
    w.Symbols.LastX = lastX;
    w.Symbols.LastY = lastY;
}

// Each row's x and pixel x.
void CurveWalker::detailRows(RowBlock &rows) const
{
    if (rows.Detailed)
        return;
    rows.Detailed = true;
    for (int i = 0; i < rows.Count; ++i) {
        int32_t x = 0;
        rows.Fits[size_t(i)] = rowX(rows.Key[size_t(i)], x);
        rows.X[size_t(i)] = x;
        rows.PixelX[size_t(i)] = pixel(m11 * x + dx);
    }
}

// With ascending keys on an upright page the x and the pixel x never fall (or never rise)
// from row to row: the rows that fit come first, and the rows of a pixel column lie
// together, so that a halving search finds where each column ends.
void CurveWalker::findColumns(RowBlock &rows) const
{
    auto fits = [&](int i) {
        int32_t x = 0;
        return rowX(rows.Key[size_t(i)], x);
    };
    auto xOf = [&](int i) {
        int32_t x = 0;
        rowX(rows.Key[size_t(i)], x);
        return x;
    };
    auto pixelOf = [&](int i) { return pixel(m11 * xOf(i) + dx); };
    const int n = rows.Count;
    int until = 0;
    if (fits(0)) {
        if (fits(n - 1)) {
            until = n;
        } else {
            int lo = 0, hi = n - 1; // fits at lo, not at hi
            while (hi - lo > 1) {
                const int mid = lo + (hi - lo) / 2;
                (fits(mid) ? lo : hi) = mid;
            }
            until = hi;
        }
    }
    rows.FitsUntil = until;
    for (int i = 0; i < until;) {
        const int p = pixelOf(i);
        int lo = i, hi = until, step = 1; // on the column at lo, off it from hi
        while (lo + step < until) {
            if (pixelOf(lo + step) != p) {
                hi = lo + step;
                break;
            }
            lo += step;
            step *= 2;
        }
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            (pixelOf(mid) == p ? lo : hi) = mid;
        }
        const int32_t x1 = xOf(i), x2 = xOf(hi - 1);
        std::fill(rows.ColumnEnd.begin() + i, rows.ColumnEnd.begin() + hi, hi);
        std::fill(rows.ColumnPixel.begin() + i, rows.ColumnPixel.begin() + hi, p);
        std::fill(rows.ColumnLeft.begin() + i, rows.ColumnLeft.begin() + hi, std::min(x1, x2));
        std::fill(rows.ColumnRight.begin() + i, rows.ColumnRight.begin() + hi, std::max(x1, x2));
        i = hi;
    }
}

void CurveWalker::walkBlock(CurveWork &w, RowBlock &rows, PointBlock &points, int first) const
{
    const int done
        = w.Beside && w.ByValue && rows.Columns ? walkColumns(w, rows, points, first) : 0;
    if (done < rows.Count) {
        detailRows(rows);
        walkRows(w, rows, points, first, done);
    }
    if (layered) {
        std::vector<QPoint> &centres = w.Picture.SymbolPoints;
        if (w.Picture.SymbolBits)
            w.Picture.SymbolBits->AddScaled(centres.data(), centres.size(), m11, m22);
        centres.clear();
    }
}
