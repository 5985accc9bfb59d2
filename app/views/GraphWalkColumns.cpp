// The curve walk a pixel column at a time, where a block's rows allow it.
#include "Graph.h"
#include "GraphParts.h"
#include "GraphWalk.h"

using namespace graphgeo;
using namespace graphdetail;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double most = std::numeric_limits<double>::max();

// One curve over the plain rows at the start of a block, a pixel column at a time.
class ColumnWalk
{
public:
    ColumnWalk(const CurveWalker &Walker, CurveWork &W, const RowBlock &Rows, PointBlock &Points,
        int First)
        : m(Walker)
        , w(W)
        , rows(Rows)
        , first(First)
        , values(&(*W.List)[First])
        , key(Rows.Key.data())
        , number(Points.Value.data())
        , ys(W.YMap.Scale)
        , yo(W.YMap.Offset)
        , low(W.Low)
        , high(W.High)
        , kind(W.Picture.Kind)
        , room(2LL * Walker.symSize * Walker.symDelta)
        , out(W.Picture.Points)
        , symbols(W.Picture.SymbolPoints)
        , lastX(W.Symbols.LastX)
        , lastY(W.Symbols.LastY)
        , reciprocal(std::isnormal(ys) && std::isnormal(1.0 / ys))
        , perValue(reciprocal ? 1.0 / ys : 0)
        , reducer(W.Reducer)
    {
    }

    // The columns of the first N rows as far as they are plain; the number of rows done.
    int walk(int N);

private:
    int32_t pageY(double v) const { return fastCurveY(v * ys + yo, m.symSize); }
    int32_t xOf(int r) const
    {
        int32_t x = 0;
        m.rowX(rows.Key[size_t(r)], x);
        return x;
    }
    int pixelY(double v) const { return CurveWalker::pixel(m.m22 * pageY(v) + m.dy); }
    bool plain(int r) const
    {
        const TDLValue &value = values[r];
        return value.GetTime() == key[r] && value.GetValueType() == ValueFloat
            && value.GetFloat() >= low && value.GetFloat() <= high;
    }
    // A row whose next row repeats its time is the cursor's to look up. Among plain rows the
    // keys ascend, so only the row before the first one that is not plain can.
    bool repeated(int r) const
    {
        return first + r + 1 < w.ListCount && values[r + 1].GetTime() == values[r].GetTime();
    }
    bool near(int64_t u, int64_t last) const { return std::llabs(u - last) <= room; }
    bool symbolDue(int32_t x, int32_t y, bool Forced)
    {
        return graphdetail::symbolDue(lastX, lastY, x, y, Forced, m.symSize, m.symDelta);
    }
    void band();
    void firstPoint(int a);
    bool scanColumn(int a, int b, bool along, double &lo, double &hi);
    int plainRows(int a, int b, double &lo, double &hi) const;
    void symbolsRowByRow(int a, int b);
    ColumnReducer::Run columnRun(int a, int b, double lo, double hi) const;

    const CurveWalker &m;
    CurveWork &w;
    const RowBlock &rows;
    const int first;
    const TDLValue *const values;
    const qint32 *const key;
    double *const number;
    const double ys, yo;
    const double low, high;
    const int kind;
    const int64_t room;
    std::vector<QPoint> &out;
    std::vector<QPoint> &symbols;
    int32_t lastX, lastY;
    // Values strictly between BandLow and BandHigh have a page y within reach of lastY.
    double bandLow = 0, bandHigh = 0;
    // The band moves with nearly every symbol on a dense curve, and two divisions then cost
    // more than the rest of a row. A product with the reciprocal is off by a few units in the
    // last place, which moves the band's edges by far less than its quarter unit of room on
    // the page, so it still holds only values within reach. Not where the reciprocal itself
    // would lose digits.
    const bool reciprocal;
    const double perValue;
    ColumnReducer reducer;
};

void ColumnWalk::band()
{
    const double mA = double(lastY) - double(room) - 0.25;
    const double mB = double(lastY) + double(room) + 0.25;
    if (ys == 0) {
        const bool in = yo > mA && yo < mB;
        bandLow = in ? -most : inf;
        bandHigh = in ? most : -inf;
        return;
    }
    const double a = reciprocal ? (mA - yo) * perValue : (mA - yo) / ys;
    const double b = reciprocal ? (mB - yo) * perValue : (mB - yo) / ys;
    bandLow = std::max(-most, std::min(a, b));
    bandHigh = std::min(most, std::max(a, b));
}

// The first point of a piece always gets a symbol.
void ColumnWalk::firstPoint(int a)
{
    const int32_t x = xOf(a);
    const int32_t y = pageY(values[a].GetFloat());
    if (symbolDue(x, y, true) && kind >= 0)
        symbols.emplace_back(x, y);
    reducer.add(out, rows.ColumnPixel[size_t(a)], CurveWalker::pixel(m.m22 * y + m.dy));
    w.PenDown = true;
}

// The rows A to B of one column: their numbers kept, their extremes in Lo and Hi, and with
// Along the symbols taken in the same pass. Whether every row is plain.
bool ColumnWalk::scanColumn(int a, int b, bool along, double &lo, double &hi)
{
    // The band is never wider than all finite numbers: every value not a number leaves it,
    // and the extremes tell whether all others lie between Low and High. Two pairs of
    // extremes halve the chain of comparisons from row to row; equal plain numbers of either
    // sign map alike.
    bool fits = true;
    double lo2 = inf, hi2 = -inf;
    double bLow = bandLow, bHigh = bandHigh;
    const TDLValue *const values = this->values;
    const qint32 *const key = this->key;
    double *const number = this->number;
    auto take = [&](int r, double &Lo, double &Hi) {
        const TDLValue &value = values[r];
        const double v = value.GetFloat();
        number[r] = v;
        fits &= value.GetTime() == key[r];
        fits &= value.GetValueType() == ValueFloat;
        Lo = std::min(Lo, v);
        Hi = std::max(Hi, v);
        if (!(v > bLow && v < bHigh)) [[unlikely]] {
            fits &= v == v;
            if (along) {
                const int32_t x = xOf(r);
                const int32_t y = pageY(v);
                if (symbolDue(x, y, false)) {
                    if (kind >= 0)
                        symbols.emplace_back(x, y);
                    band();
                    bLow = bandLow;
                    bHigh = bandHigh;
                }
            }
        }
    };
    int r = a;
    for (; r + 1 < b; r += 2) {
        take(r, lo, hi);
        take(r + 1, lo2, hi2);
    }
    if (r < b)
        take(r, lo, hi);
    lo = std::min(lo, lo2);
    hi = std::max(hi, hi2);
    return fits && lo >= low && hi <= high;
}

// The end of the plain rows from A on, before B, and their extremes.
int ColumnWalk::plainRows(int a, int b, double &lo, double &hi) const
{
    int t = a;
    while (t < b && plain(t))
        ++t;
    b = t;
    if (b > a && repeated(b - 1))
        --b;
    lo = inf;
    hi = -inf;
    for (int r = a; r < b; ++r) {
        lo = std::min(lo, number[r]);
        hi = std::max(hi, number[r]);
    }
    return b;
}

// Row by row, but the page y only of values outside the band.
void ColumnWalk::symbolsRowByRow(int a, int b)
{
    band();
    for (int r = a; r < b; ++r) {
        const int32_t x = xOf(r);
        const double v = number[r];
        if (v > bandLow && v < bandHigh && near(x, lastX)) [[likely]]
            continue;
        const int32_t y = pageY(v);
        if (symbolDue(x, y, false)) {
            if (kind >= 0)
                symbols.emplace_back(x, y);
            band();
        }
    }
}

// The rows A to B of one column summed up for the reducer, from their extremes Lo and Hi.
ColumnReducer::Run ColumnWalk::columnRun(int a, int b, double lo, double hi) const
{
    ColumnReducer::Run run;
    run.Rows = b - a;
    const int pLo = pixelY(lo), pHi = pixelY(hi);
    if (pLo == pHi) {
        run.FirstY = run.LowY = run.HighY = run.LastY = pLo;
        return run;
    }
    run.FirstY = pixelY(number[a]);
    run.LastY = pixelY(number[b - 1]);
    // The first row on an extreme pixel lies near the extreme value.
    const double spare = w.Near + std::abs(hi) * 0x1p-50 + std::abs(lo) * 0x1p-50;
    // Four rows at a time, until one of them is near.
    auto firstOnTop = [&](int P) {
        const double from = hi - spare;
        for (int r = a;; ++r) {
            while (r + 3 < b
                && !((number[r] >= from) | (number[r + 1] >= from) | (number[r + 2] >= from)
                    | (number[r + 3] >= from)))
                r += 4;
            if (number[r] >= from && pixelY(number[r]) == P)
                return r - a;
        }
    };
    auto firstOnBottom = [&](int P) {
        const double to = lo + spare;
        for (int r = a;; ++r) {
            while (r + 3 < b
                && !((number[r] <= to) | (number[r + 1] <= to) | (number[r + 2] <= to)
                    | (number[r + 3] <= to)))
                r += 4;
            if (number[r] <= to && pixelY(number[r]) == P)
                return r - a;
        }
    };
    if (pLo < pHi) {
        run.LowY = pLo;
        run.LowAt = firstOnBottom(pLo);
        run.HighY = pHi;
        run.HighAt = firstOnTop(pHi);
    } else {
        run.LowY = pHi;
        run.LowAt = firstOnTop(pHi);
        run.HighY = pLo;
        run.HighAt = firstOnBottom(pLo);
    }
    const double last = number[b - 1];
    int r = b - 1;
    while (r > a && (number[r - 1] == last || pixelY(number[r - 1]) == run.LastY))
        --r;
    run.LastRunAt = r - a;
    return run;
}

int ColumnWalk::walk(int n)
{
    int a = 0;
    bool more = true;
    while (more && a < n) {
        if (!w.PenDown) {
            if (!plain(a) || repeated(a))
                break;
            firstPoint(a);
            ++a;
            continue;
        }
        int b = std::min(rows.ColumnEnd[size_t(a)], n);
        // The symbols go along in the same pass while every row's x stays within reach of the
        // last symbol, wherever in the column that is; undone if a row is not plain.
        const int32_t xlo = rows.ColumnLeft[size_t(a)], xhi = rows.ColumnRight[size_t(a)];
        const bool along
            = m.symSize != 0 && near(xlo, lastX) && near(xhi, lastX) && int64_t(xhi) - xlo <= room;
        const int32_t keptX = lastX, keptY = lastY;
        const size_t keptSymbols = symbols.size();
        if (along)
            band();
        else
            bandLow = -most, bandHigh = most;
        double lo = inf, hi = -inf;
        const bool fits = scanColumn(a, b, along, lo, hi);
        bool symbolsDone = along;
        if (!fits || repeated(b - 1)) {
            more = false;
            // The symbols taken along are undone first: they may stand for rows that are not
            // plain, even when none of the column's rows is left here.
            lastX = keptX;
            lastY = keptY;
            symbols.resize(keptSymbols);
            symbolsDone = false;
            b = plainRows(a, b, lo, hi);
            if (b == a)
                break;
        }
        if (m.symSize != 0 && !symbolsDone)
            symbolsRowByRow(a, b);
        reducer.add(out, rows.ColumnPixel[size_t(a)], columnRun(a, b, lo, hi));
        a = b;
    }
    w.Reducer = reducer;
    w.Symbols.LastX = lastX;
    w.Symbols.LastY = lastY;
    return a;
}

} // namespace

// One curve over the start of a block, a pixel column at a time, as long as its rows hold
// plain numbers beside their keys that map by value. The column's lowest and highest pixels
// come from its lowest and highest values; only rows near those values, and the last rows,
// are mapped one by one, to find where each pixel first appears and where the last run of
// equal pixels begins. For the symbols only values outside the band that surely stays within
// reach of the last symbol are mapped. Gives the number of rows done; walkRows does the others.
int CurveWalker::walkColumns(
    CurveWork &w, const RowBlock &rows, PointBlock &points, int first) const
{
    const int n = std::min(rows.FitsUntil, w.ListCount - first);
    if (n <= 0)
        return 0;
    return ColumnWalk(*this, w, rows, points, first).walk(n);
}
