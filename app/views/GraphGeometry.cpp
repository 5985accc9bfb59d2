// The graph's geometry as plain functions: mapping, ticks, labels, rounding, sizes.

#include "Graph.h"
#include "GraphParts.h"

using namespace graphgeo;
using namespace graphdetail;

namespace graphgeo {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double RoundEven(double v)
{
    return std::nearbyint(v);
}

// Adds the average width of one character as a margin: 60 wide with 6 characters gives 70. Counts
// below 1 are raised to 1 to keep the division defined.
int AxisColumnWidth(int Widest, int Chars)
{
    const int chars = Chars < 1 ? 1 : Chars;
    const int widest = Widest < 0 ? 0 : Widest;
    return static_cast<int>(RoundEven(double(widest) / chars * (chars + 1)));
}

// Keeps a flat range from dividing by zero in MapRange: 5 to 5 becomes 4.999 to 5.001.
void WidenEqual(double &Min, double &Max)
{
    if (Min == Max) {
        Min -= 0.001;
        Max += 0.001;
    }
}

// PixHi may be smaller than PixLo, which gives a negative scale, as for a vertical axis where
// larger values lie higher. The range is taken by value, so the caller's limits stay unwidened.
LinearMap MapRange(double Lo, double Hi, double PixLo, double PixHi)
{
    WidenEqual(Lo, Hi);
    LinearMap map;
    map.Scale = (PixHi - PixLo) / (Hi - Lo);
    map.Offset = PixHi - Hi * map.Scale;
    return map;
}

int32_t CurveY(double Mapped, int SymSize)
{
    return fastCurveY(Mapped, SymSize);
}

bool CurveX(double Mapped, int32_t &X)
{
    return fastCurveX(Mapped, X);
}

std::vector<QPoint> ReduceToColumns(const std::vector<QPoint> &Piece)
{
    std::vector<QPoint> out;
    ColumnReducer reducer;
    for (const QPoint &p : Piece)
        reducer.add(out, p.x(), p.y());
    reducer.flush(out);
    return out;
}

// The result is at least 1, so callers can divide by it.
int Divisions(int Setting)
{
    return std::clamp(Setting, 1, MaxDivisions);
}

// The step counts units of the last decimal. The 0 for other modes must not reach a division;
// RoundCurveRange passes only 0 or 1.
int ScaleStep(int ScaleMode)
{
    switch (ScaleMode) {
    case 0:
        return 100;
    case 1:
        return 5;
    default:
        return 0;
    }
}

// Rounds outwards to multiples of the step. With 0 decimals and mode 0 the step is 100: a minimum
// of -30 becomes -100, and a maximum of 200, already a multiple, still moves up to 300.
void RoundCurveRange(double &Min, double &Max, int Decimals, int ScaleMode)
{
    // The step table is indexed by the mode's lowest bit, so a mode below 0 (a damaged file)
    // takes the step its bit chooses (-1 that of 1, -2 that of 0) and never indexes outside.
    const long double step = ScaleStep(ScaleMode & 1);
    const long double u = Exp10(-Decimals);
    long double lo = Min;
    long double hi = Max;
    if (lo < 0)
        lo = (std::trunc(lo / u / step) - 1) * step * u;
    else
        lo = std::trunc(lo / u / step) * step * u;
    hi = (std::trunc(hi / u / step) + 1) * step * u;
    // Decimals far beyond any a channel has (a damaged file) leave no multiple to round to:
    // the plain extremes stay.
    constexpr long double most = std::numeric_limits<double>::max();
    // Infinity and NaN both fail these comparisons.
    if (std::fabs(lo) <= most && std::fabs(hi) <= most) {
        Min = static_cast<double>(lo);
        Max = static_cast<double>(hi);
    }
    WidenEqual(Min, Max);
}

std::vector<TimeTick> TimeTicks(
    double TMin, double TMax, int Left, int Right, int Divisions, bool IsTime)
{
    const LinearMap xmap = MapRange(TMin, TMax, Left, Right);
    // Repeats the widening MapRange did on its copies, so step and map agree. For 0 to 100 on
    // pixels 200 to 700 with 4 divisions, the ticks fall at 200, 325, 450, 575 and 700.
    WidenEqual(TMin, TMax);
    const int divisions = graphgeo::Divisions(Divisions);
    const double step = (TMax - TMin) / divisions;
    std::vector<TimeTick> ticks;
    for (int k = 0; k <= divisions; ++k) {
        const double t = k * step + TMin;
        TimeTick tick;
        tick.X = clampToInt32(RoundEven(t * xmap.Scale + xmap.Offset));
        if (IsTime) {
            const double dt = SekToDateTime(clampToInt32(RoundEven(t)));
            tick.Time = timeText(dt);
            tick.Date = dateText(dt);
        } else {
            // The clamp keeps the value within qint64. NaN passes through it, differs from itself
            // and is shown as 0.
            const double whole = std::clamp(RoundEven(t), -9.2e18, 9.2e18);
            tick.Time = QString::number(whole == whole ? static_cast<qint64>(whole) : 0);
        }
        ticks.push_back(tick);
    }
    return ticks;
}

// With a gap of 5 and spans 0-40, 30-70, 60-100 and 90-130, the first pass keeps the first and
// third; the last then displaces the third, leaving the first and last.
std::vector<bool> LabelsShown(const std::vector<LabelSpan> &Spans, int Gap)
{
    const size_t n = Spans.size();
    std::vector<bool> shown(n, false);
    if (n == 0)
        return shown;
    // The 64-bit difference can't overflow for spans at the far ends of int.
    const auto apart
        = [&](size_t A, size_t B) { return int64_t(Spans[B].Left) - Spans[A].Right >= Gap; };
    std::vector<size_t> drawn { 0 };
    for (size_t k = 1; k + 1 < n; ++k) {
        if (apart(drawn.back(), k))
            drawn.push_back(k);
    }
    if (n > 1) {
        // The last one stays: those before it that it would touch give way, never the first.
        while (drawn.size() > 1 && !apart(drawn.back(), n - 1))
            drawn.pop_back();
        if (apart(drawn.back(), n - 1))
            drawn.push_back(n - 1);
    }
    for (const size_t k : drawn)
        shown[k] = true;
    return shown;
}

// Keeps a 4:3 shape: a room of 800 by 1000 gives 800 by 600, and one of 1000 by 600 also gives 800
// by 600.
QSize RenderSize(int RoomW, int RoomH)
{
    if (RoomH > RoomW)
        return QSize(RoomW, static_cast<int>(RoundEven(RoomW / 6400.0 * 4800.0)));
    return QSize(static_cast<int>(RoundEven(RoomH / 4800.0 * 6400.0)), RoomH);
}

bool SymbolSpacing::Due(int32_t X, int32_t Y, bool Forced, int Size, int Delta)
{
    return symbolDue(LastX, LastY, X, Y, Forced, Size, Delta);
}

std::vector<bool> LastAtEachCentre(const std::vector<QPoint> &Centres)
{
    std::vector<bool> last(Centres.size(), true);
    std::vector<std::pair<std::pair<int, int>, size_t>> at;
    at.reserve(Centres.size());
    for (size_t i = 0; i < Centres.size(); ++i)
        at.push_back({ { Centres[i].x(), Centres[i].y() }, i });
    // Equal centres become neighbours ordered by index, so an entry followed by its own centre
    // isn't the last there. Centres A, B, A give false, true, true.
    std::sort(at.begin(), at.end());
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        if (at[i].first == at[i + 1].first)
            last[at[i].second] = false;
    }
    return last;
}

} // namespace graphgeo
