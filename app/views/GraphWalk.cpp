// The graph engine: page mapping, layout of legend and axes, curves, symbols, the overlays
// (grid, cursor line, crosshair) and the curve settings with autoscale.
#include "Graph.h"

#include "Devdat.h"
#include "Settings.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

TGraphRect TGraph::FrameRect;
int TGraph::CurveThreads = int(std::max(1u, std::thread::hardware_concurrency()));

// ---- Geometry ------------------------------------------------------------------------------

namespace {

// A whole number held to 32 bits; 0 for one that is not a number. Every coordinate or time
// that comes from the data or a hand-edited setting goes through here before it becomes an int.
qint32 clampToInt32(double v)
{
    if (!(v >= -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v > 2147483647.0)
        return INT32_MAX;
    return static_cast<qint32>(v);
}

// Round to nearest, halves to even, into 64 bits; false for a value beyond them or not a
// number. One instruction where the processor has it: this runs for every point of a curve.
inline bool roundToInt64(double v, int64_t &r)
{
#if defined(__SSE2__) && defined(__x86_64__)
    r = _mm_cvtsd_si64(_mm_set_sd(v));
    // The processor answers the smallest integer for everything it cannot convert.
    return r != INT64_MIN || v == -9223372036854775808.0;
#else
    const double n = std::nearbyint(v);
    if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0))
        return false;
    r = static_cast<int64_t>(n);
    return true;
#endif
}

inline int32_t fastCurveY(double Mapped, int SymSize)
{
    int64_t r = 0;
    if (!roundToInt64(Mapped, r))
        r = Mapped > 0 ? INT64_MAX : INT64_MIN;
    if (r > INT32_MAX)
        return static_cast<int32_t>(2147483647LL - 2LL * SymSize);
    if (r < INT32_MIN)
        return static_cast<int32_t>(2LL * SymSize);
    return static_cast<int32_t>(r);
}

inline bool fastCurveX(double Mapped, int32_t &X)
{
    int64_t r = 0;
    if (!roundToInt64(Mapped, r) || r > INT32_MAX || r < INT32_MIN)
        return false;
    X = static_cast<int32_t>(r);
    return true;
}

// Collects the points of one curve piece, keeping of the points that fall into one pixel
// column of the target the first, the lowest, the highest and the last, in their order: a
// polyline through them covers the same pixels as the one through all of them. A point on the
// pixel of the one before adds nothing to the line and is left out.
//
// A column is kept as the first and last pixel, the lowest and highest with the row where
// each first appears, and the row where the last run of equal pixels begins (rows counted
// from the column's first). A run of rows summed up the same way merges into it, so a column
// can be gathered a row at a time or a stretch of rows at a time. Of equal extremes the
// earlier row stays; an extreme is left out when it is the first point or when it already
// lies in the last run (the last point draws it).
struct ColumnReducer
{
    static constexpr int Closed = INT_MIN; // no column open (pixels never reach it)

    // A stretch of rows of one column, summed up.
    struct Run
    {
        int FirstY = 0, LowY = 0, HighY = 0, LastY = 0;
        int64_t LowAt = 0, HighAt = 0, LastRunAt = 0, Rows = 0;
    };

    int Column = Closed;
    Run Open;

    void add(std::vector<QPoint> &Out, int X, int Y)
    {
        if (X != Column) [[unlikely]] {
            if (Column != Closed)
                emitPoints(Out, Column, Open);
            Column = X;
            Open = Run { Y, Y, Y, Y, 0, 0, 0, 1 };
            return;
        }
        if (Y != Open.LastY)
            Open.LastRunAt = Open.Rows;
        if (Y < Open.LowY) {
            Open.LowY = Y;
            Open.LowAt = Open.Rows;
        }
        if (Y > Open.HighY) {
            Open.HighY = Y;
            Open.HighAt = Open.Rows;
        }
        Open.LastY = Y;
        ++Open.Rows;
    }

    void add(std::vector<QPoint> &Out, int X, const Run &R)
    {
        if (X != Column) {
            if (Column != Closed)
                emitPoints(Out, Column, Open);
            Column = X;
            Open = R;
            return;
        }
        if (R.LowY < Open.LowY) {
            Open.LowY = R.LowY;
            Open.LowAt = Open.Rows + R.LowAt;
        }
        if (R.HighY > Open.HighY) {
            Open.HighY = R.HighY;
            Open.HighAt = Open.Rows + R.HighAt;
        }
        if (R.LastRunAt != 0 || R.FirstY != Open.LastY)
            Open.LastRunAt = Open.Rows + R.LastRunAt;
        Open.LastY = R.LastY;
        Open.Rows += R.Rows;
    }

    void flush(std::vector<QPoint> &Out)
    {
        if (Column != Closed)
            emitPoints(Out, Column, Open);
        Column = Closed;
    }

private:
    [[gnu::noinline]] static void emitPoints(std::vector<QPoint> &Out, int X, const Run &R)
    {
        Out.emplace_back(X, R.FirstY);
        if (R.LowY == R.HighY)
            return;
        const bool lowFirst = R.LowAt < R.HighAt;
        const int aY = lowFirst ? R.LowY : R.HighY;
        const int64_t aAt = lowFirst ? R.LowAt : R.HighAt;
        const int bY = lowFirst ? R.HighY : R.LowY;
        const int64_t bAt = lowFirst ? R.HighAt : R.LowAt;
        if (aAt != 0 && aAt < R.LastRunAt)
            Out.emplace_back(X, aY);
        if (bAt < R.LastRunAt)
            Out.emplace_back(X, bY);
        Out.emplace_back(X, R.LastY);
    }
};

// The symbol spacing rule, for the loops over every row.
inline bool symbolDue(
    int32_t &LastX, int32_t &LastY, int32_t X, int32_t Y, bool Forced, int Size, int Delta)
{
    if (Size == 0)
        return false;
    if (!Forced) {
        const int64_t room = 2LL * Size * Delta;
        if (std::llabs(int64_t(X) - LastX) <= room && std::llabs(int64_t(Y) - LastY) <= room)
            [[likely]]
            return false;
    }
    LastX = X;
    LastY = Y;
    return true;
}

} // namespace

namespace graphgeo {

double RoundEven(double v)
{
    return std::nearbyint(v);
}

int AxisColumnWidth(int Widest, int Chars)
{
    const int chars = Chars < 1 ? 1 : Chars;
    const int widest = Widest < 0 ? 0 : Widest;
    return static_cast<int>(RoundEven(double(widest) / chars * (chars + 1)));
}

void WidenEqual(double &Min, double &Max)
{
    if (Min == Max) {
        Min -= 0.001;
        Max += 0.001;
    }
}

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

int Divisions(int Setting)
{
    return std::clamp(Setting, 1, MaxDivisions);
}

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
            const double whole = std::clamp(RoundEven(t), -9.2e18, 9.2e18);
            tick.Time = QString::number(whole == whole ? static_cast<qint64>(whole) : 0);
        }
        ticks.push_back(tick);
    }
    return ticks;
}

std::vector<bool> LabelsShown(const std::vector<LabelSpan> &Spans, int Gap)
{
    const size_t n = Spans.size();
    std::vector<bool> shown(n, false);
    if (n == 0)
        return shown;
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
    std::sort(at.begin(), at.end());
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        if (at[i].first == at[i + 1].first)
            last[at[i].second] = false;
    }
    return last;
}

} // namespace graphgeo

using namespace graphgeo;

// ---- Helpers -------------------------------------------------------------------------------

namespace {

QColor paletteColor(int Index)
{
    return Palette16[static_cast<size_t>(std::clamp(Index, 0, 15))];
}

// Colour index 1..16 -> colour.
QColor curveColor(const TDLSpHead &Channel)
{
    return paletteColor(Channel.GetColorIndex() - 1);
}

Qt::PenStyle penStyle(int Style)
{
    switch (Style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    default:
        return Qt::SolidLine;
    }
}

int curveDecimals(const TDLSpHead &Channel)
{
    return Channel.IsScaled() ? Channel.GetScaleDecimals() : Channel.GetDecimals();
}

bool isActiveCurve(const TDLSpHead *Channel)
{
    return Channel && Channel->GetChannelType() == 1 && Channel->Active;
}

// Overlays and curves are drawn inverting (not-xor) where the target can; printers and PDF
// cannot, and there the plain pen gives the same picture on white paper.
// Only pixels can be inverted. The PDF engine claims the raster operations among its features
// but cannot draw them, so the engine's kind decides, not its feature list.
bool invertingTarget(const QPainter &Canvas)
{
    const QPaintEngine *engine = Canvas.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster
        && engine->hasFeature(QPaintEngine::RasterOpModes);
}

void setNotXor(QPainter &Canvas)
{
    if (invertingTarget(Canvas))
        Canvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    else
        Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Device pixels per logical pixel of the painter's target (2 on a display scaled to 200 %).
double pixelRatio(const QPainter &Canvas)
{
    const QPaintDevice *device = Canvas.device();
    const double ratio = device ? double(device->devicePixelRatio()) : 1.0;
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

// From here on the painter draws in whole pixels of its device. The page mapping already
// leads to device pixels, so the points computed through it are device pixels; with the
// mapping off Qt would still scale them by the pixel ratio, which the world matrix undoes.
void drawInDevicePixels(QPainter &Canvas)
{
    Canvas.setViewTransformEnabled(false);
    const double ratio = pixelRatio(Canvas);
    if (ratio == 1) {
        Canvas.setWorldMatrixEnabled(false);
        return;
    }
    Canvas.setWorldMatrixEnabled(true);
    Canvas.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
}

// The text of a time-axis label at instrument time t.
QString timeLabel(double t)
{
    return timeText(SekToDateTime(clampToInt32(RoundEven(t))));
}

QString dateLabel(double t)
{
    return dateText(SekToDateTime(clampToInt32(RoundEven(t))));
}

void drawTextAt(QPainter &Canvas, const QFontMetrics &Metrics, int X, int Top, const QString &Text)
{
    Canvas.drawText(QPoint(X, Top + Metrics.ascent()), Text);
}

// A channel's values in one session, looked up by row key in ascending key order: the same
// value TValueList::ValueAt finds, without a halving search per row.
class ValueCursor
{
public:
    explicit ValueCursor(const TValueList *List)
        : m_list(List)
        , m_count(List ? List->Count() : 0)
    {
    }

    const TDLValue *find(qint32 Key)
    {
        if (m_count == 0)
            return nullptr;
        if (Key < m_lastKey) {
            m_list->FindTime(Key, m_index);
        } else {
            while (m_index < m_count && (*m_list)[m_index].GetTime() < Key)
                ++m_index;
        }
        m_lastKey = Key;
        if (m_index >= m_count || (*m_list)[m_index].GetTime() != Key)
            return nullptr;
        // Among equal times the halving search decides which one the table shows.
        if (!m_list->Duplicates && m_index + 1 < m_count && (*m_list)[m_index + 1].GetTime() == Key)
            return m_list->ValueAt(Key);
        return &(*m_list)[m_index];
    }

private:
    const TValueList *m_list;
    int m_count;
    int m_index = 0;
    qint32 m_lastKey = INT32_MIN;
};

const TValueList *sessionList(const TDLSpHead *Channel, qint32 SessionNo)
{
    if (!Channel)
        return nullptr;
    const TSessionDat *data = Channel->FindSession(SessionNo);
    return data ? &data->Values : nullptr;
}

// Takes a value into extremes that already hold a number, as a comparison one by one would:
// a value that is not a finite number changes nothing, so it stands in as an infinity and the
// loops over many values have no branches.
inline void takeSeeded(const TDLValue &Value, double &Lo, double &Hi)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double most = std::numeric_limits<double>::max();
    const quint16 type = Value.GetValueType();
    const double v = type == ValueFloat ? Value.GetFloat() : double(Value.GetInteger());
    const bool number = (type == ValueFloat || type == ValueInteger) & (std::fabs(v) <= most);
    const double l = number ? v : inf;
    const double h = number ? v : -inf;
    Hi = h > Hi ? h : Hi;
    Lo = l < Lo ? l : Lo;
}

// The number the table services give for a value of a value column (type 1 or 3).
double cellNumber(const TDLSpHead &Channel, const TDLValue &Value)
{
    if (Value.GetValueType() == ValueInteger)
        return Value.GetInteger();
    if (Channel.IsScaled())
        return ScalVal(Value.GetFloat(), Channel.GetScaleFactor(), Channel.GetScaleOffset());
    return Value.GetFloat();
}

// The selected sessions within the first Rows device rows, each with its row keys (channel 0's
// values) for the data rows that have one.
template <typename SessionFn>
void forEachSessionKeys(const TDevice &Device, qint64 Rows, SessionFn OnSession)
{
    const TDLSpHead *first = Device.Channels().Count() > 0 ? Device.Channels()[0] : nullptr;
    qint64 row = 0;
    for (int s = 0; s < Device.GetSessionCount() && row < Rows; ++s) {
        const TDlSession *session = Device.Session(s);
        if (!session->GetSelected() || session->GetRowCount() <= 0)
            continue;
        const TValueList *keys = sessionList(first, session->GetNumber());
        ++row;
        const qint64 local = std::min<qint64>(session->GetRowCount() - 1, Rows - row);
        row += local;
        const int count = static_cast<int>(std::min<qint64>(local, keys ? keys->Count() : 0));
        if (count > 0)
            OnSession(session->GetNumber(), &(*keys)[0], count);
    }
}

} // namespace

// ---- Page mapping --------------------------------------------------------------------------

struct TGraph::Mapping
{
    QRect Window;
    QRect Viewport;
    bool Enabled = false;
};

void TGraph::BeginMapping(QPainter &Canvas, Mapping &Saved)
{
    Saved.Window = Canvas.window();
    Saved.Viewport = Canvas.viewport();
    Saved.Enabled = Canvas.viewTransformEnabled();
    // The viewport origin is the caller's: a margin above the graph moves it down.
    ViewportOrigin = Saved.Viewport.topLeft();
    PixelRatio = pixelRatio(Canvas);
    Canvas.setWindow(0, 0, PageWidth, PageHeight);
    Canvas.setViewport(ViewportOrigin.x(), ViewportOrigin.y(), TargetWidth, TargetHeight);
}

void TGraph::EndMapping(QPainter &Canvas, const Mapping &Saved)
{
    Canvas.setWindow(Saved.Window);
    Canvas.setViewport(Saved.Viewport);
    Canvas.setViewTransformEnabled(Saved.Enabled);
}

// ---- Curve cache ---------------------------------------------------------------------------

namespace {

struct CurveKey
{
    const TDLSpHead *Channel = nullptr;
    int Column = 0;
    bool Scaled = false;
    double Factor = 0, Offset = 0;
    double AxisMin = 0, AxisMax = 0;
    int ColorIndex = 0, LineWidth = 0, PenStyle = 0, Symbol = 0;
    bool operator==(const CurveKey &) const = default;
};

struct CacheKey
{
    const TDevice *Device = nullptr;
    int Rows = 0, Columns = 0;
    int Width = 0, Height = 0;
    QPoint Origin;
    TGraphRect Plot;
    double TimeMin = 0, TimeMax = 0;
    int SymSize = 0, SymDelta = 0;
    bool Layered = false; // drawn through the layer, else directly
    // Page units to the painter's pixels: m11, m12, m21, m22, dx, dy.
    std::array<double, 6> Transform {};
    std::vector<qint64> Sessions; // selection and row count of every session
    std::vector<CurveKey> Curves;
    bool operator==(const CacheKey &) const = default;
};

} // namespace

namespace graphdetail {

struct CurvePicture
{
    QColor Color;
    int LineWidth = 0;
    int PenStyle = 0;
    int Kind = -1;
    std::vector<QPoint> Points; // every piece, one after the other, in pixels of the target
    std::vector<int> PieceEnds; // end index in Points of each piece
    // The symbols' centres in page units, for targets the curves are drawn on directly. For
    // the layer they only pass through here, a block of rows at a time, into the parity bits
    // of their pixels.
    std::vector<QPoint> SymbolPoints;
    std::unique_ptr<TSymbolInverter> SymbolBits;
};

} // namespace graphdetail

using graphdetail::CurvePicture;

struct TGraph::CurveCache
{
    CacheKey Key;
    std::vector<CurvePicture> Curves;
    SymbolSpacing SymbolsAfter;
    // The curves drawn inverting onto white: inverting this picture onto the target draws
    // them all at once (inverting twice is the same as inverting by the combination). It
    // covers the pixels from LayerAt (relative to the page's origin) on.
    bool LayerReady = false;
    QImage Layer;
    QPoint LayerAt;
};

namespace {

// One curve while the rows are walked.
struct CurveWork
{
    const TDLSpHead *Channel = nullptr;
    bool Scaled = false;
    LinearMap YMap;
    SymbolSpacing Symbols;
    CurvePicture Picture;
    ColumnReducer Reducer;
    bool PenDown = false;
    bool Stopped = false;
    // Plain values from Low to High map to page y and pixel y without leaving 32 bits, each
    // mapping never falling as the value rises (or never rising): a pixel column's extremes
    // come from its extreme values. Two values on one pixel lie less than Near apart.
    bool ByValue = false;
    double Low = 0, High = 0, Near = 0;
    // The session being walked: its values, and whether they still lie beside the row keys
    // (one value per key, same order), else the cursor finds them by key.
    const TValueList *List = nullptr;
    int ListCount = 0;
    bool Beside = false;
    ValueCursor Cursor { nullptr };

    void penUp()
    {
        if (!PenDown)
            return;
        Reducer.flush(Picture.Points);
        Picture.PieceEnds.push_back(int(Picture.Points.size()));
        PenDown = false;
    }

    void startSession(const TValueList *Values, bool KeysAscend)
    {
        List = Values;
        ListCount = Values ? Values->Count() : 0;
        Beside = KeysAscend && ListCount > 0;
        Cursor = ValueCursor(Values);
    }

    // The value of row I with key Key: the one the cursor would find. Beside the keys that is
    // the value at the same index as long as the times agree and none repeats; from the first
    // row where that fails on, the cursor looks it up.
    const TDLValue *value(int I, qint32 Key)
    {
        if (Beside) [[likely]] {
            if (I < ListCount) {
                const TDLValue &v = (*List)[I];
                if (v.GetTime() == Key && (I + 1 >= ListCount || (*List)[I + 1].GetTime() != Key))
                    [[likely]]
                    return &v;
            }
            // The cursor walks from the start: every time before this row's is smaller.
            Beside = false;
        }
        return Cursor.find(Key);
    }
};

// The rows of one session, a block at a time: their keys, their x on the page and in pixels.
struct RowBlock
{
    static constexpr int Size = 1024;
    int Count = 0;
    std::array<qint32, Size> Key {};
    // Each row's x, pixel x and whether its x fits, once Detailed.
    bool Detailed = false;
    std::array<int32_t, Size> X {};
    std::array<int32_t, Size> PixelX {};
    std::array<bool, Size> Fits {};
    // Where the keys ascend on an upright page: the first row whose x does not fit (or
    // Count), and for the rows before it, of the run of rows in the row's pixel column, its
    // end, its pixel x and its least and greatest x.
    bool Columns = false;
    int FitsUntil = 0;
    std::array<int, Size> ColumnEnd {};
    std::array<int32_t, Size> ColumnPixel {};
    std::array<int32_t, Size> ColumnLeft {};
    std::array<int32_t, Size> ColumnRight {};
};

// One curve's points of a block: their page y and pixel, and whether the row has a number.
struct PointBlock
{
    std::array<int32_t, RowBlock::Size> Y {};
    std::array<int32_t, RowBlock::Size> PixelX {};
    std::array<int32_t, RowBlock::Size> PixelY {};
    std::array<bool, RowBlock::Size> Number {};
    std::array<double, RowBlock::Size> Value {}; // the plain numbers, one after the other
};

} // namespace

// A pen whose width is in logical units. Lines thinner than a pixel of the target are drawn
// one pixel wide and opaque, as the page was designed for; Qt would fade them instead, and a
// faded line under the inverting pen could not be erased by drawing it again.
QPen TGraph::pagePen(const QColor &Colour, int Width, Qt::PenStyle Style) const
{
    const double scale
        = std::min(double(TargetWidth) / PageWidth, double(TargetHeight) / PageHeight);
    return Width * scale < 1.0 ? thinPen(Colour, Style) : QPen(Colour, Width, Style);
}

// A pen whose width is already in device pixels of the target.
QPen TGraph::pixelPen(const QColor &Colour, double Width, Qt::PenStyle Style) const
{
    return Width < PixelRatio ? thinPen(Colour, Style) : QPen(Colour, Width, Style);
}

// The thinnest line: one pixel of the target as its user sees it, so that a scaled display
// shows the same picture, in whole device pixels, so that it stays sharp and the inverting
// pen takes it out again exactly.
QPen TGraph::thinPen(const QColor &Colour, Qt::PenStyle Style) const
{
    const int pixels = std::max(1, int(RoundEven(PixelRatio)));
    if (pixels == 1)
        return QPen(Colour, 0, Style);
    QPen pen(Colour, pixels, Style);
    pen.setCosmetic(true);
    return pen;
}

// The page's size in device pixels.
QSize TGraph::devicePage() const
{
    return QSize(
        int(std::ceil(TargetWidth * PixelRatio)), int(std::ceil(TargetHeight * PixelRatio)));
}

// ---- Inverting strokes ----------------------------------------------------------------------

TStrokeInverter::TStrokeInverter(QImage &Target)
    : m_target(Target)
{
}

TStrokeInverter::~TStrokeInverter()
{
    Flush();
}

int TStrokeInverter::Room(const QPen &Pen)
{
    // Half the width each side at most (square caps, bevel joins); a pixel more for rounding.
    const double width = std::isfinite(Pen.widthF()) ? std::max(0.0, Pen.widthF()) : 0.0;
    return int(std::min(std::ceil(width), 1e6)) + 2;
}

void TStrokeInverter::Stroke(const QPen &Pen, const QPoint *Points, int Count, QPoint Offset)
{
    if (Count <= 0 || m_target.isNull())
        return;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (int i = 0; i < Count; ++i) {
        left = std::min<int64_t>(left, Points[i].x());
        right = std::max<int64_t>(right, Points[i].x());
        top = std::min<int64_t>(top, Points[i].y());
        bottom = std::max<int64_t>(bottom, Points[i].y());
    }
    const int64_t room = Room(Pen);
    left = std::max<int64_t>(0, left + Offset.x() - room);
    top = std::max<int64_t>(0, top + Offset.y() - room);
    right = std::min<int64_t>(m_target.width() - 1, right + Offset.x() + room);
    bottom = std::min<int64_t>(m_target.height() - 1, bottom + Offset.y() + room);
    if (left > right || top > bottom)
        return;
    const QRect area { QPoint(static_cast<int>(left), static_cast<int>(top)),
        QPoint(static_cast<int>(right), static_cast<int>(bottom)) };

    if (!m_painter) {
        // Transparent until a stroke sets a pixel, and every stroke sets it opaque.
        m_scratch = QImage(m_target.size(), QImage::Format_ARGB32_Premultiplied);
        m_scratch.fill(0);
        // The fold works on the scratch's memory while the painter draws into it.
        m_scratchBits = m_scratch.bits();
        m_painter = std::make_unique<QPainter>(&m_scratch);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
    }
    if (m_pending.intersects(area))
        Flush();
    m_pending |= area;

    QPen pen = Pen;
    QColor colour = pen.color();
    colour.setAlpha(255);
    pen.setColor(colour);
    m_painter->setPen(pen);
    m_painter->setTransform(QTransform::fromTranslate(Offset.x(), Offset.y()));
    if (Count == 1)
        m_painter->drawPoint(Points[0]);
    else
        m_painter->drawPolyline(Points, Count);
}

void TStrokeInverter::Flush()
{
    if (m_pending.isEmpty() || !m_scratchBits)
        return;
    // Every pixel the strokes set (opaque, so never 0) is inverted in the target as the
    // inverting pen of that colour does it, and the scratch is transparent again.
    const qsizetype scratchLine = m_scratch.bytesPerLine();
    for (int y = m_pending.top(); y <= m_pending.bottom(); ++y) {
        uint32_t *s = reinterpret_cast<uint32_t *>(m_scratchBits + y * scratchLine) + m_pending.left();
        uint32_t *d = reinterpret_cast<uint32_t *>(m_target.scanLine(y)) + m_pending.left();
        const int n = m_pending.width();
        for (int x = 0; x < n; ++x) {
            const uint32_t v = s[x];
            const uint32_t set = 0u - uint32_t(v != 0);
            d[x] = (d[x] ^ (~v & set)) | (set & 0xFF000000u);
            s[x] = 0;
        }
    }
    m_pending = QRect();
}

// ---- Inverting symbols ---------------------------------------------------------------------

namespace {

// Dst[k] ^= the 64 bits of Src from bit Shift + 64 k on, for k < Words; Src holds a word more
// than those bits need.
inline void xorShifted(uint64_t *Dst, const uint64_t *Src, int Shift, int Words)
{
    Src += Shift >> 6;
    const int bit = Shift & 63;
    if (bit == 0) {
        for (int k = 0; k < Words; ++k)
            Dst[k] ^= Src[k];
        return;
    }
    for (int k = 0; k < Words; ++k)
        Dst[k] ^= (Src[k] >> bit) | (Src[k + 1] << (64 - bit));
}

} // namespace

TSymbolInverter::TSymbolInverter(const QColor &Colour, Qt::PenStyle Style, int Symbol, int Size,
    double ScaleX, double ScaleY, const QRect &Area)
    : m_area(Area)
{
    // The symbol as the inverting pen leaves it on white; every other colour in it marks the
    // bits a stamp flips.
    // A hand-edited symbol size can be any int: no sprite is that large anyway.
    const int half
        = static_cast<int>(std::min(std::ceil(Size * std::max(ScaleX, ScaleY)), 1e6)) + 2;
    m_extent = QRect(-half, -half, 2 * half + 1, 2 * half + 1);
    QImage sprite(m_extent.size(), QImage::Format_RGB32);
    sprite.fill(Qt::white);
    {
        QPainter painter(&sprite);
        painter.setTransform(QTransform(ScaleX, 0, 0, ScaleY, half, half));
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(Colour, 0, Style));
        DrawGraphSymbol(painter, Symbol, QPoint(0, 0), Size);
    }
    for (int y = 0; y < sprite.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(sprite.constScanLine(y));
        for (int x = 0; x < sprite.width(); ++x) {
            const uint32_t mask = ~line[x] & 0x00FFFFFFu;
            if (mask == 0)
                continue;
            auto shade = std::find_if(m_shades.begin(), m_shades.end(),
                [mask](const Shade &s) { return s.Mask == mask; });
            if (shade == m_shades.end())
                shade = m_shades.insert(m_shades.end(), Shade { mask, {} });
            shade->Pixels.emplace_back(x, y);
        }
    }
    if (m_shades.empty() || m_area.isEmpty())
        return;
    // Centres whose symbol reaches into the area.
    m_bitsAt = QPoint(m_area.left() - m_extent.right(), m_area.top() - m_extent.bottom());
    m_bitsWidth = m_area.width() + m_extent.width() - 1;
    m_bitsHeight = m_area.height() + m_extent.height() - 1;
    m_rowWords = (m_bitsWidth + 63) / 64 + 1;
    m_bits.assign(size_t(m_rowWords) * size_t(m_bitsHeight), 0);
}

void TSymbolInverter::Add(int X, int Y)
{
    const int64_t qx = int64_t(X) - m_bitsAt.x();
    const int64_t qy = int64_t(Y) - m_bitsAt.y();
    if (qx < 0 || qx >= m_bitsWidth || qy < 0 || qy >= m_bitsHeight)
        return;
    m_bits[size_t(qy) * size_t(m_rowWords) + size_t(qx >> 6)] ^= uint64_t(1) << (qx & 63);
}

void TSymbolInverter::AddScaled(const QPoint *Points, size_t Count, double ScaleX, double ScaleY)
{
    if (m_bits.empty())
        return;
    // The bit of each page coordinate near the page, looked up instead of scaled and rounded
    // point by point; outside the bits (below 0 as well) lies every centre that cannot reach
    // the area.
    constexpr int Near = 1 << 14;
    constexpr uint32_t Far = UINT32_MAX;
    auto bitOf = [](int64_t Page, double Scale, int64_t At, int Bits) {
        int64_t pixel = 0;
        if (!roundToInt64(double(Page) * Scale, pixel))
            return Far;
        const uint64_t bit = uint64_t(pixel - At);
        return bit < uint64_t(Bits) ? uint32_t(bit) : Far;
    };
    if (m_pageColumns.empty() || m_pageScaleX != ScaleX || m_pageScaleY != ScaleY) {
        m_pageScaleX = ScaleX;
        m_pageScaleY = ScaleY;
        m_pageColumns.resize(2 * Near);
        m_pageRows.resize(2 * Near);
        for (int i = 0; i < 2 * Near; ++i) {
            m_pageColumns[size_t(i)] = bitOf(i - Near, ScaleX, m_bitsAt.x(), m_bitsWidth);
            m_pageRows[size_t(i)] = bitOf(i - Near, ScaleY, m_bitsAt.y(), m_bitsHeight);
        }
    }
    const uint32_t *const columns = m_pageColumns.data();
    const uint32_t *const rows = m_pageRows.data();
    uint64_t *const bits = m_bits.data();
    const size_t rowWords = size_t(m_rowWords);
    for (size_t i = 0; i < Count; ++i) {
        const uint32_t px = uint32_t(Points[i].x()) + uint32_t(Near);
        const uint32_t py = uint32_t(Points[i].y()) + uint32_t(Near);
        const uint32_t qx
            = px < 2 * Near ? columns[px] : bitOf(Points[i].x(), ScaleX, m_bitsAt.x(), m_bitsWidth);
        const uint32_t qy
            = py < 2 * Near ? rows[py] : bitOf(Points[i].y(), ScaleY, m_bitsAt.y(), m_bitsHeight);
        if (qx == Far || qy == Far) [[unlikely]]
            continue;
        bits[qy * rowWords + (qx >> 6)] ^= uint64_t(1) << (qx & 63);
    }
}

void TSymbolInverter::AddAll(const TSymbolInverter &Other)
{
    if (Other.m_bits.size() != m_bits.size())
        return;
    for (size_t k = 0; k < m_bits.size(); ++k)
        m_bits[k] ^= Other.m_bits[k];
}

QRect TSymbolInverter::OddCentres() const
{
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int row = 0; row < m_bitsHeight; ++row) {
        const uint64_t *words = m_bits.data() + size_t(row) * size_t(m_rowWords);
        int first = -1, last = -1;
        for (int k = 0; k < m_rowWords; ++k) {
            if (!words[k])
                continue;
            if (first < 0)
                first = k * 64 + std::countr_zero(words[k]);
            last = k * 64 + 63 - std::countl_zero(words[k]);
        }
        if (first < 0)
            continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, row);
        bottom = row;
    }
    if (left > right)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(m_bitsAt);
}

void TSymbolInverter::Apply(QImage &Target, QPoint At) const
{
    if (m_bits.empty() || Target.isNull() || Target.depth() != 32)
        return;
    const QRect inside = QRect(At, Target.size()) & m_area;
    if (inside.isEmpty())
        return;
    const int words = (inside.width() + 63) / 64;
    uchar *const bits = Target.bits();
    const qsizetype line = Target.bytesPerLine();

    // Few centres left (a sparse curve, a large target): each is stamped on its own, which
    // costs less than going over every row.
    size_t odd = 0, rowsUsed = 0;
    std::vector<uint8_t> used(size_t(m_bitsHeight), 0);
    for (int row = 0; row < m_bitsHeight; ++row) {
        const uint64_t *q = m_bits.data() + size_t(row) * size_t(m_rowWords);
        size_t count = 0;
        for (int k = 0; k < m_rowWords; ++k)
            count += size_t(std::popcount(q[k]));
        odd += count;
        rowsUsed += count > 0;
        used[size_t(row)] = count > 0;
    }
    if (odd == 0)
        return;
    if (4 * odd < size_t(inside.height()) + 2 * rowsUsed * size_t(words)) {
        for (int row = 0; row < m_bitsHeight; ++row) {
            if (!used[size_t(row)])
                continue;
            const uint64_t *q = m_bits.data() + size_t(row) * size_t(m_rowWords);
            for (int k = 0; k < m_rowWords; ++k) {
                for (uint64_t w = q[k]; w; w &= w - 1) {
                    const QPoint from
                        = m_bitsAt + m_extent.topLeft() + QPoint(k * 64 + std::countr_zero(w), row);
                    for (const Shade &shade : m_shades) {
                        for (const QPoint &p : shade.Pixels) {
                            const QPoint at = from + p;
                            if (!inside.contains(at))
                                continue;
                            uint32_t &pixel = reinterpret_cast<uint32_t *>(
                                bits + qsizetype(at.y() - At.y()) * line)[at.x() - At.x()];
                            pixel = (pixel ^ shade.Mask) | 0xFF000000u;
                        }
                    }
                }
            }
        }
        return;
    }

    // Otherwise a target pixel is flipped by a shade once for each of the shade's pixels whose
    // centre has an odd count: one row of those sums at a time, a bit per pixel.
    const uint64_t lastWord
        = inside.width() % 64 ? (uint64_t(1) << (inside.width() % 64)) - 1 : ~uint64_t(0);
    std::vector<uint64_t> flips(size_t(words), 0);
    const int shiftX = inside.left() - m_area.left() + m_extent.width() - 1;
    const int shiftY = m_area.top() - m_extent.height() + 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        uint32_t *out = reinterpret_cast<uint32_t *>(bits + qsizetype(y - At.y()) * line)
            + (inside.left() - At.x());
        for (const Shade &shade : m_shades) {
            bool any = false;
            for (const QPoint &p : shade.Pixels) {
                const int row = y - shiftY - p.y();
                if (!used[size_t(row)])
                    continue;
                if (!any)
                    std::fill(flips.begin(), flips.end(), 0);
                any = true;
                xorShifted(flips.data(), m_bits.data() + size_t(row) * size_t(m_rowWords),
                    shiftX - p.x(), words);
            }
            if (!any)
                continue;
            flips[size_t(words - 1)] &= lastWord;
            for (int k = 0; k < words; ++k) {
                for (uint64_t w = flips[size_t(k)]; w; w &= w - 1) {
                    uint32_t &pixel = out[k * 64 + std::countr_zero(w)];
                    pixel = (pixel ^ shade.Mask) | 0xFF000000u;
                }
            }
        }
    }
}

// ---- Create and font -----------------------------------------------------------------------

TGraph::TGraph()
{
    UpdateFontHeight();
    CrossDrawn = false;
}

TGraph::~TGraph() = default;

void TGraph::UpdateFontHeight()
{
    // Paper drawn in another thread keeps the height its copy took on the screen's thread.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->size().height() : 0;
    FontHeight = GraChrSize * PageHeight / (screenHeight > 0 ? screenHeight : 768);
}

QFont TGraph::GraphFont() const
{
    QFont font(GraChrName);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // FontHeight is the cell height (ascent + descent): the pixel size is the em, a little less.
    QFont probe = font;
    probe.setPixelSize(1000);
    const int cell = QFontMetrics(probe).height();
    const int size = cell > 0 ? static_cast<int>(qint64(FontHeight) * 1000 / cell) : FontHeight;
    font.setPixelSize(std::max(1, size));
    return font;
}

void TGraph::ApplyTextStyle(QFont &Font, int Style)
{
    const int attr
        = TextStyles[static_cast<size_t>(std::clamp(Style, 0, kTextStyleCount - 1))].Attr;
    Font.setBold(attr & 1);
    Font.setItalic(attr & 2);
    Font.setUnderline(attr & 4);
    Font.setStrikeOut(attr & 8);
}

// ---- Layout --------------------------------------------------------------------------------

void TGraph::fillColorIndex(TDLSpHead &Channel, int Column) const
{
    if (Channel.GetColorIndex() != 0)
        return;
    // Column 15 and later would run past the sixteen colours: wrap through the first fifteen.
    Channel.SetColorIndex(Column < 15 ? Column + 1 : ((Column - 1) % 15) + 1);
}

int TGraph::MeasureAxisWidth(QPainter &Canvas, const TDLSpHead &Channel) const
{
    QFont font = GraphFont();
    ApplyTextStyle(font, Channel.IsScaled() ? 7 : 6);
    int widest = 0;
    int chars = 0;
    auto candidate = [&](const QFontMetrics &m, const QString &text) {
        widest = std::max(widest, m.horizontalAdvance(text));
        chars = std::max(chars, int(text.size()));
    };
    {
        const QFontMetrics m(font);
        candidate(m, Channel.GetKindName());
        candidate(m, Channel.GetUnitName());
    }
    ApplyTextStyle(font, 0);
    const QFontMetrics m(font);
    const int decimals = curveDecimals(Channel);
    candidate(m, fixedText(Channel.AxisMin, decimals));
    candidate(m, fixedText(Channel.AxisMax, decimals));
    if (Device && Device->HeaderRowCount() == 3)
        candidate(m, fromCp1252(Channel.GetAlias()));
    Canvas.setFont(font);
    return AxisColumnWidth(widest, chars);
}

void TGraph::DrawLegend(QPainter &Canvas, TGraphRect &R)
{
    const bool aliasLine = Device->HeaderRowCount() == 3;
    int finalY = R.Top;
    bool any = false;
    for (int i = 1; i < ColumnCount; ++i) {
        TDLSpHead *channel = Device->GetChannel(i);
        if (!isActiveCurve(channel))
            continue;
        fillColorIndex(*channel, i);
        const int w = MeasureAxisWidth(Canvas, *channel);
        R.Left += w;
        QFont font = GraphFont();
        ApplyTextStyle(font, channel->IsScaled() ? 7 : 6);
        Canvas.setFont(font);
        const QFontMetrics m(font);
        const QColor colour = curveColor(*channel);
        Canvas.setPen(pagePen(colour, 1));
        int y = R.Top + m.height() / 8;
        auto line = [&](const QString &text) {
            drawTextAt(Canvas, m, R.Left - m.horizontalAdvance(text) - 4, y, text);
            y += m.height();
        };
        if (aliasLine)
            line(fromCp1252(channel->GetAlias()));
        line(channel->GetKindName());
        line(channel->GetUnitName());
        if (SymSize > 0) {
            const int x = R.Left - w / 2;
            y += SymSize / 2;
            QPen pen = pagePen(colour, 0, penStyle(channel->GetPenStyle()));
            Canvas.setPen(pen);
            Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
            DrawSymbol(Canvas, x, y + SymSize / 2, channel->GetSymbol() - 1, true);
            y += 2 * SymSize;
        }
        finalY = y;
        any = true;
    }
    Canvas.setPen(pagePen(Qt::black, 1, Qt::SolidLine));
    if (any)
        R.Top = finalY;
}

bool TGraph::timeColumnIsTime() const
{
    const TDLSpHead *c0 = Device ? Device->GetChannel(0) : nullptr;
    return c0 && c0->GetKind() == KindTime;
}

void TGraph::DrawTimeAxis(QPainter &Canvas, TGraphRect &R)
{
    QFont font = GraphFont();
    ApplyTextStyle(font, 0);
    Canvas.setFont(font);
    const QFontMetrics m(font);
    Canvas.setPen(pagePen(Qt::black, 1));
    const TDLSpHead *c0 = Device->GetChannel(0);
    // The date line is this graph's own choice: an index column never turns the setting off.
    const bool isTime = c0 && c0->GetKind() == KindTime;
    const bool withDate = Date && isTime;
    const double tmin = c0 ? c0->AxisMin : 0.0;
    const double tmax = c0 ? c0->AxisMax : 0.0;

    const QString t = timeLabel(tmax);
    const QString d = dateLabel(tmax);
    R.Right -= std::max(m.horizontalAdvance(t), m.horizontalAdvance(d)) / 2;
    if (withDate)
        R.Bottom -= m.height();
    R.Bottom -= m.height() + 4;

    const int y0 = R.Bottom + 4;
    const std::vector<TimeTick> ticks = TimeTicks(tmin, tmax, R.Left, R.Right, XTeil, isTime);
    // Every tick, but only the labels (time and date line together) that keep a blank's width
    // from their neighbours: long time texts on a narrow plot would run into each other.
    std::vector<LabelSpan> spans;
    spans.reserve(ticks.size());
    for (const TimeTick &tick : ticks) {
        const int timeWidth = m.horizontalAdvance(tick.Time);
        LabelSpan span { tick.X - timeWidth / 2, tick.X - timeWidth / 2 + timeWidth };
        if (withDate) {
            const int dateWidth = m.horizontalAdvance(tick.Date);
            span.Left = std::min(span.Left, tick.X - dateWidth / 2);
            span.Right = std::max(span.Right, tick.X - dateWidth / 2 + dateWidth);
        }
        spans.push_back(span);
    }
    const std::vector<bool> labelled = LabelsShown(spans, m.horizontalAdvance(QLatin1Char(' ')));
    for (size_t k = 0; k < ticks.size(); ++k) {
        const TimeTick &tick = ticks[k];
        Canvas.setPen(pagePen(Qt::black, 1));
        if (labelled[k]) {
            drawTextAt(Canvas, m, tick.X - m.horizontalAdvance(tick.Time) / 2, y0, tick.Time);
            if (withDate)
                drawTextAt(Canvas, m, tick.X - m.horizontalAdvance(tick.Date) / 2, y0 + m.height(),
                    tick.Date);
        }
        Canvas.setPen(pagePen(Qt::black, GridLineWidth, Qt::SolidLine));
        Canvas.drawLine(tick.X, R.Bottom - 4, tick.X, R.Bottom + 4);
    }
    Canvas.setPen(pagePen(Qt::black, 3, Qt::SolidLine));
    Canvas.drawLine(R.Left, R.Bottom, R.Right, R.Bottom);
    R.Bottom -= m.height() / 2;
}

void TGraph::DrawYAxes(QPainter &Canvas, TGraphRect &R)
{
    QFont font = GraphFont();
    ApplyTextStyle(font, 0);
    const QFontMetrics m(font);
    const int h = m.height();
    const int divisions = Divisions(YTeil);
    for (int i = 1; i < ColumnCount; ++i) {
        TDLSpHead *channel = Device->GetChannel(i);
        if (!isActiveCurve(channel))
            continue;
        fillColorIndex(*channel, i);
        R.Left += MeasureAxisWidth(Canvas, *channel);
        Canvas.setFont(font);
        Canvas.setPen(pagePen(curveColor(*channel), 1));
        const int top = R.Top + h / 2;
        double lo = channel->AxisMin, hi = channel->AxisMax;
        WidenEqual(lo, hi);
        const LinearMap ymap = MapRange(lo, hi, R.Bottom, top);
        // Labels hang from their top: the map is moved up by half a line.
        const double yo = R.Top - hi * ymap.Scale;
        const double step = (hi - lo) / divisions;
        const int decimals = curveDecimals(*channel);
        for (int k = 0; k <= divisions; ++k) {
            const double v = k * step + lo;
            const QString text = fixedText(v, decimals);
            const int y = clampToInt32(RoundEven(v * ymap.Scale + yo));
            drawTextAt(Canvas, m, R.Left - m.horizontalAdvance(text) - 4, y, text);
        }
    }
    Canvas.setPen(pagePen(Qt::black, 3, Qt::SolidLine));
    Canvas.drawLine(R.Left, R.Top, R.Left, R.Bottom + h / 2);
    const double d = double(R.Bottom - R.Top - h / 2) / divisions;
    Canvas.setPen(pagePen(Qt::black, GridLineWidth, Qt::SolidLine));
    for (int k = 0; k <= divisions; ++k) {
        const int y = static_cast<int>(RoundEven(R.Bottom - k * d));
        Canvas.drawLine(R.Left - 4, y, R.Left + 4, y);
    }
    R.Top += h / 2;
}

// ---- Curves --------------------------------------------------------------------------------

namespace {
void drawSymbols(QPainter &Canvas, int Symbol, const QPen &CurvePen,
    const std::vector<QPoint> &Centres, int Size, bool Opaque, const std::atomic<bool> *Stop);
} // namespace

void TGraph::DrawCurves(QPainter &Canvas, const TGraphRect &R)
{
    const TDLSpHead *c0 = Device->GetChannel(0);
    if (!c0)
        return;

    CacheKey key;
    key.Device = Device;
    key.Rows = RowCount;
    key.Columns = ColumnCount;
    key.Width = TargetWidth;
    key.Height = TargetHeight;
    key.Origin = ViewportOrigin;
    key.Plot = R;
    key.TimeMin = c0->AxisMin;
    key.TimeMax = c0->AxisMax;
    key.SymSize = SymSize;
    key.SymDelta = SymDelta;
    for (int s = 0; s < Device->GetSessionCount(); ++s) {
        const TDlSession *session = Device->Session(s);
        key.Sessions.push_back(session->GetSelected() ? session->GetRowCount() : -1);
    }
    for (int i = 1; i < ColumnCount; ++i) {
        TDLSpHead *channel = Device->GetChannel(i);
        if (!isActiveCurve(channel))
            continue;
        fillColorIndex(*channel, i);
        CurveKey ck;
        ck.Channel = channel;
        ck.Column = i;
        ck.Scaled = channel->IsScaled();
        ck.Factor = channel->GetScaleFactor();
        ck.Offset = channel->GetScaleOffset();
        ck.AxisMin = channel->AxisMin;
        ck.AxisMax = channel->AxisMax;
        ck.ColorIndex = channel->GetColorIndex();
        ck.LineWidth = channel->GetLineWidth();
        ck.PenStyle = channel->GetPenStyle();
        ck.Symbol = channel->GetSymbol();
        key.Curves.push_back(ck);
    }

    const QTransform toPixels = Canvas.combinedTransform();
    key.Transform = { toPixels.m11(), toPixels.m12(), toPixels.m21(), toPixels.m22(), toPixels.dx(),
        toPixels.dy() };
    // The points are whole pixels of the device, as the page maps them: they are drawn with
    // the painter's transformations off.
    const double pixelScale = std::min(std::abs(toPixels.m11()), std::abs(toPixels.m22()));
    const QPoint origin(int(toPixels.dx()), int(toPixels.dy()));
    // The layer serves raster targets whose page lies on whole pixels; printers and PDF get the
    // curves drawn directly.
    const bool layered = invertingTarget(Canvas) && toPixels.type() <= QTransform::TxScale
        && origin.x() == toPixels.dx() && origin.y() == toPixels.dy();
    key.Layered = layered;

    if (!m_cache || !(m_cache->Key == key)) {
        auto cache = std::make_unique<CurveCache>();
        cache->Key = std::move(key);
        buildCurves(*cache, R, toPixels);
        // A walk that was stopped holds only part of the curves: nothing to keep or draw.
        if (stopped())
            return;
        m_cache = std::move(cache);
    }
    Symbols = m_cache->SymbolsAfter;

    const QPainter::CompositionMode mode = Canvas.compositionMode();
    Canvas.save();
    drawInDevicePixels(Canvas);
    if (layered) {
        if (!m_cache->LayerReady)
            curveLayer(*m_cache, toPixels);
        Canvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        if (!m_cache->Layer.isNull())
            Canvas.drawImage(origin + m_cache->LayerAt, m_cache->Layer);
        Canvas.restore();
        return;
    }
    for (const CurvePicture &picture : m_cache->Curves) {
        Canvas.setPen(
            pixelPen(picture.Color, picture.LineWidth * pixelScale, penStyle(picture.PenStyle)));
        setNotXor(Canvas);
        drawPieces(Canvas, picture);
    }
    Canvas.restore();
    // A curve's symbols all come before the next curve's. Drawn opaque, those that later ones
    // of the curve paint over leave nothing and are left out; inverting ones all count.
    const bool opaque = !invertingTarget(Canvas);
    for (const CurvePicture &picture : m_cache->Curves) {
        setNotXor(Canvas);
        drawSymbols(Canvas, picture.Kind + 1,
            pagePen(picture.Color, picture.LineWidth, penStyle(picture.PenStyle)),
            picture.SymbolPoints, SymSize, opaque, m_stop);
    }
    Canvas.setCompositionMode(mode);
}

void TGraph::drawPieces(QPainter &Canvas, const CurvePicture &Picture) const
{
    int from = 0;
    for (const int end : Picture.PieceEnds) {
        if (stopped()) [[unlikely]]
            return;
        if (end - from == 1)
            Canvas.drawPoint(Picture.Points[size_t(from)]);
        else if (end > from)
            Canvas.drawPolyline(Picture.Points.data() + from, end - from);
        from = end;
    }
}

void TGraph::curveLayer(CurveCache &Cache, const QTransform &ToPixels) const
{
    Cache.LayerReady = true;
    const double sx = ToPixels.m11();
    const double sy = ToPixels.m22();
    const QPoint origin(int(ToPixels.dx()), int(ToPixels.dy()));
    const double pixelScale = std::min(std::abs(sx), std::abs(sy));

    // Where anything lands, relative to the page's origin: the pieces with room for the pen,
    // the symbols that are left with their extent.
    struct Bounds
    {
        int64_t Left = INT64_MAX, Top = INT64_MAX, Right = INT64_MIN, Bottom = INT64_MIN;
        void add(int64_t L, int64_t T, int64_t R, int64_t B)
        {
            Left = std::min(Left, L);
            Top = std::min(Top, T);
            Right = std::max(Right, R);
            Bottom = std::max(Bottom, B);
        }
        bool empty() const { return Left > Right || Top > Bottom; }
    };
    auto penRoom = [&](const CurvePicture &Picture) {
        return int64_t(TStrokeInverter::Room(
            pixelPen(Picture.Color, Picture.LineWidth * pixelScale, Qt::SolidLine)));
    };
    auto pointBounds = [&](const CurvePicture &Picture) {
        Bounds b;
        const int64_t room = penRoom(Picture);
        for (const QPoint &p : Picture.Points) {
            const int64_t x = int64_t(p.x()) - origin.x(), y = int64_t(p.y()) - origin.y();
            b.add(x - room, y - room, x + room, y + room);
        }
        return b;
    };
    // The symbols of each curve, by the pixels of their centres relative to the page's origin,
    // counted while the rows were walked.
    std::vector<const TSymbolInverter *> symbols;
    Bounds all;
    for (const CurvePicture &picture : Cache.Curves) {
        if (!picture.Points.empty()) {
            const Bounds b = pointBounds(picture);
            all.add(b.Left, b.Top, b.Right, b.Bottom);
        }
        if (picture.SymbolBits)
            symbols.push_back(picture.SymbolBits.get());
    }
    for (const TSymbolInverter *inverter : symbols) {
        // Only the centres that are left can change a pixel.
        const QRect centres = inverter->OddCentres();
        if (!centres.isEmpty()) {
            const QRect extent = inverter->Extent();
            all.add(int64_t(centres.left()) + extent.left(), int64_t(centres.top()) + extent.top(),
                int64_t(centres.right()) + extent.left() + extent.width(),
                int64_t(centres.bottom()) + extent.top() + extent.height());
        }
    }
    if (all.empty())
        return;
    // A layer that holds everything with room to spare draws the same pixels as one of the
    // whole target; anything reaching beyond the target is cut at its edges, as there.
    const QSize page = devicePage();
    QRect area(QPoint(0, 0), page);
    if (all.Left >= 0 && all.Top >= 0 && all.Right < page.width() && all.Bottom < page.height())
        area = QRect(QPoint(int(all.Left), int(all.Top)), QPoint(int(all.Right), int(all.Bottom)));
    if (area.isEmpty())
        return;

    QImage layer(area.size(), QImage::Format_RGB32);
    layer.fill(Qt::white);
    {
        // Each piece is stroked plainly into a black scratch image and its pixels are then
        // inverted in the layer once, however often the stroke passes over them: the inverting
        // pen would invert them again wherever a column's line runs back over itself. Pieces
        // whose pixels cannot meet share one pass over the scratch.
        TStrokeInverter inverter(layer);
        for (const CurvePicture &picture : Cache.Curves) {
            const QPen pen = pixelPen(
                picture.Color, picture.LineWidth * pixelScale, penStyle(picture.PenStyle));
            int from = 0;
            for (const int end : picture.PieceEnds) {
                if (end > from)
                    inverter.Stroke(pen, picture.Points.data() + from, end - from,
                        -origin - area.topLeft());
                from = end;
            }
        }
    }
    // Symbols land on whole pixels, each inverted exactly as a drawn one would be.
    for (const TSymbolInverter *inverter : symbols)
        inverter->Apply(layer, area.topLeft());
    Cache.Layer = std::move(layer);
    Cache.LayerAt = area.topLeft();
}

void TGraph::buildCurves(CurveCache &Cache, const TGraphRect &R, const QTransform &ToPixels)
{
    const TDLSpHead *c0 = Device->GetChannel(0);
    const LinearMap xmap = MapRange(c0->AxisMin, c0->AxisMax, R.Left, R.Right);
    const double m11 = ToPixels.m11(), m12 = ToPixels.m12(), m21 = ToPixels.m21(),
                 m22 = ToPixels.m22(), dx = ToPixels.dx(), dy = ToPixels.dy();
    // A coordinate of the page in whole pixels of the target, as the page mapping rounds it.
    auto pixel = [](double v) {
        constexpr int64_t limit = int64_t(1) << 30;
        int64_t p = 0;
        if (!roundToInt64(v, p))
            p = limit;
        return int(std::clamp(p, -limit, limit));
    };
    // Without rotation or shear the pixel x depends on the row alone and the pixel y on the
    // value alone: 0 * y and 0 * x add nothing to the sums.
    const bool axisAligned = m12 == 0 && m21 == 0;
    const bool layered = Cache.Key.Layered;
    const int symSize = SymSize;
    const int symDelta = SymDelta;
    // A row's x, as the page maps its key; false if it does not fit.
    auto rowX = [&](qint32 Key, int32_t &X) {
        return fastCurveX(double(Key) * xmap.Scale + xmap.Offset, X);
    };

    auto prepare = [&](CurveWork &w, size_t i) {
        const CurveKey &ck = Cache.Key.Curves[i];
        w.Channel = ck.Channel;
        w.Scaled = ck.Scaled;
        w.YMap = MapRange(ck.AxisMin, ck.AxisMax, R.Bottom, R.Top);
        w.Picture.Color = paletteColor(ck.ColorIndex - 1);
        w.Picture.LineWidth = ck.LineWidth;
        w.Picture.PenStyle = ck.PenStyle;
        w.Picture.Kind = ck.Symbol - 1;
        w.Symbols = Symbols;
        // For the layer each symbol only flips the parity bit of its centre's pixel.
        if (Cache.Key.Layered && symSize != 0 && ck.Symbol >= 1 && ck.Symbol <= 6)
            w.Picture.SymbolBits
                = std::make_unique<TSymbolInverter>(w.Picture.Color, penStyle(ck.PenStyle),
                    ck.Symbol, symSize, m11, m22, QRect(QPoint(0, 0), devicePage()));
        const double ys = w.YMap.Scale, yo = w.YMap.Offset;
        constexpr double reach = double(1 << 29);
        w.ByValue = axisAligned && !w.Scaled && std::isfinite(ys) && std::isfinite(yo)
            && m22 != 0 && std::abs(m22) <= 64 && std::abs(dy) <= reach && std::abs(yo) <= reach;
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
    };
    std::vector<CurveWork> work(Cache.Key.Curves.size());
    for (size_t i = 0; i < work.size(); ++i)
        prepare(work[i], i);

    // One curve over the rows From to the end of a block, a row at a time, in two passes with
    // few variables each: the values mapped to the page and to pixels, then the symbols and
    // the reduction. A row without a number lifts the pen; a time beyond the page's numbers
    // ends the curve.
    auto walkRows = [&](CurveWork &w, const RowBlock &rows, PointBlock &p, int first, int From) {
        const double ys = w.YMap.Scale, yo = w.YMap.Offset;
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
                const bool isNumber = value.GetValueType() == ValueFloat;
                number[i] = isNumber;
                const int32_t y = fastCurveY(value.GetFloat() * ys + yo, symSize);
                yy[i] = y;
                py[i] = pixel(m22 * y + dy);
            }
            std::copy(rows.PixelX.begin() + From, rows.PixelX.begin() + i, p.PixelX.begin() + From);
        }
        for (; i < n; ++i) {
            const TDLValue *value = w.value(first + i, rows.Key[size_t(i)]);
            const bool number = value && value->GetValueType() == ValueFloat;
            p.Number[size_t(i)] = number;
            if (!number) [[unlikely]]
                continue;
            const double v = w.Scaled ? cellNumber(*w.Channel, *value) : value->GetFloat();
            const int32_t y = fastCurveY(v * ys + yo, symSize);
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
            if (symbolDue(lastX, lastY, x, y, !penDown, symSize, symDelta) && kind >= 0)
                [[unlikely]]
                w.Picture.SymbolPoints.emplace_back(x, y);
            reducer.add(out, p.PixelX[size_t(i)], p.PixelY[size_t(i)]);
            penDown = true;
        }
        w.Reducer = reducer;
        w.PenDown = penDown;
        w.Symbols.LastX = lastX;
        w.Symbols.LastY = lastY;
    };

    // One curve over the start of a block, a pixel column at a time, as long as its rows hold
    // plain numbers beside their keys that map by value. The column's lowest and highest
    // pixels come from its lowest and highest values; only rows near those values, and the
    // last rows, are mapped one by one, to find where each pixel first appears and where the
    // last run of equal pixels begins. For the symbols only values outside the band that
    // surely stays within reach of the last symbol are mapped. Gives the number of rows done;
    // walkRows does the others.
    auto walkColumns = [&](CurveWork &w, const RowBlock &rows, PointBlock &points, int first) {
        const int n = std::min(rows.FitsUntil, w.ListCount - first);
        if (n <= 0)
            return 0;
        const TDLValue *values = &(*w.List)[first];
        const qint32 *key = rows.Key.data();
        double *number = points.Value.data();
        const double ys = w.YMap.Scale, yo = w.YMap.Offset;
        const double low = w.Low, high = w.High;
        auto pageY = [&](double v) { return fastCurveY(v * ys + yo, symSize); };
        auto xOf = [&](int r) {
            int32_t x = 0;
            rowX(rows.Key[size_t(r)], x);
            return x;
        };
        auto pixelY = [&](double v) { return pixel(m22 * pageY(v) + dy); };
        auto plain = [&](int r) {
            const TDLValue &value = values[r];
            return value.GetTime() == key[r] && value.GetValueType() == ValueFloat
                && value.GetFloat() >= low && value.GetFloat() <= high;
        };
        // A row whose next row repeats its time is the cursor's to look up. Among plain rows
        // the keys ascend, so only the row before the first one that is not plain can.
        auto repeated = [&](int r) {
            return first + r + 1 < w.ListCount && values[r + 1].GetTime() == values[r].GetTime();
        };
        const int kind = w.Picture.Kind;
        const int64_t room = 2LL * symSize * symDelta;
        std::vector<QPoint> &out = w.Picture.Points;
        std::vector<QPoint> &symbols = w.Picture.SymbolPoints;
        int32_t lastX = w.Symbols.LastX, lastY = w.Symbols.LastY;
        // Values strictly between BandLow and BandHigh have a page y within reach of lastY.
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double most = std::numeric_limits<double>::max();
        double bandLow = 0, bandHigh = 0;
        // The band moves with nearly every symbol on a dense curve, and two divisions then
        // cost more than the rest of a row. A product with the reciprocal is off by a few
        // units in the last place, which moves the band's edges by far less than its quarter
        // unit of room on the page, so it still holds only values within reach. Not where the
        // reciprocal itself would lose digits.
        const bool reciprocal = std::isnormal(ys) && std::isnormal(1.0 / ys);
        const double perValue = reciprocal ? 1.0 / ys : 0;
        auto band = [&] {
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
        };
        auto near = [&](int64_t u, int64_t last) { return std::llabs(u - last) <= room; };
        ColumnReducer reducer = w.Reducer;
        int a = 0;
        bool more = true;
        while (more && a < n) {
            if (!w.PenDown) {
                // The first point of a piece always gets a symbol.
                if (!plain(a) || repeated(a))
                    break;
                const int32_t x = xOf(a);
                const int32_t y = pageY(values[a].GetFloat());
                if (symbolDue(lastX, lastY, x, y, true, symSize, symDelta) && kind >= 0)
                    symbols.emplace_back(x, y);
                reducer.add(out, rows.ColumnPixel[size_t(a)], pixel(m22 * y + dy));
                w.PenDown = true;
                ++a;
                continue;
            }
            int b = std::min(rows.ColumnEnd[size_t(a)], n);
            // The symbols go along in the same pass while every row's x stays within reach of
            // the last symbol, wherever in the column that is; undone if a row is not plain.
            const int32_t xlo = rows.ColumnLeft[size_t(a)], xhi = rows.ColumnRight[size_t(a)];
            const bool along = symSize != 0 && near(xlo, lastX) && near(xhi, lastX)
                && int64_t(xhi) - xlo <= room;
            const int32_t keptX = lastX, keptY = lastY;
            const size_t keptSymbols = symbols.size();
            if (along)
                band();
            else
                bandLow = -most, bandHigh = most;
            // The band is never wider than all finite numbers: every value not a number
            // leaves it, and the extremes tell whether all others lie between Low and High.
            // Two pairs of extremes halve the chain of comparisons from row to row; equal
            // plain numbers of either sign map alike.
            bool fits = true;
            double lo = inf, hi = -inf, lo2 = inf, hi2 = -inf;
            auto take = [&](int r, double &Lo, double &Hi) {
                const TDLValue &value = values[r];
                const double v = value.GetFloat();
                number[r] = v;
                fits &= (value.GetTime() == key[r]) & (value.GetValueType() == ValueFloat);
                Lo = std::min(Lo, v);
                Hi = std::max(Hi, v);
                if (!(v > bandLow && v < bandHigh)) [[unlikely]] {
                    fits &= v == v;
                    if (along) {
                        const int32_t x = xOf(r);
                        const int32_t y = pageY(v);
                        if (symbolDue(lastX, lastY, x, y, false, symSize, symDelta)) {
                            if (kind >= 0)
                                symbols.emplace_back(x, y);
                            band();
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
            fits &= lo >= low && hi <= high;
            bool symbolsDone = along;
            if (!fits || repeated(b - 1)) {
                more = false;
                // The symbols taken along are undone first: they may stand for rows that are
                // not plain, even when none of the column's rows is left here.
                lastX = keptX;
                lastY = keptY;
                symbols.resize(keptSymbols);
                symbolsDone = false;
                int t = a;
                while (t < b && plain(t))
                    ++t;
                b = t;
                if (b > a && repeated(b - 1))
                    --b;
                if (b == a)
                    break;
                lo = inf;
                hi = -inf;
                for (int r = a; r < b; ++r) {
                    lo = std::min(lo, number[r]);
                    hi = std::max(hi, number[r]);
                }
            }
            if (symSize != 0 && !symbolsDone) {
                // Row by row, but the page y only of values outside the band.
                band();
                for (int r = a; r < b; ++r) {
                    const int32_t x = xOf(r);
                    const double v = number[r];
                    if (v > bandLow && v < bandHigh && near(x, lastX)) [[likely]]
                        continue;
                    const int32_t y = pageY(v);
                    if (symbolDue(lastX, lastY, x, y, false, symSize, symDelta)) {
                        if (kind >= 0)
                            symbols.emplace_back(x, y);
                        band();
                    }
                }
            }
            ColumnReducer::Run run;
            run.Rows = b - a;
            const int pLo = pixelY(lo), pHi = pixelY(hi);
            if (pLo == pHi) {
                run.FirstY = run.LowY = run.HighY = run.LastY = pLo;
            } else {
                run.FirstY = pixelY(number[a]);
                run.LastY = pixelY(number[b - 1]);
                // The first row on an extreme pixel lies near the extreme value.
                const double spare = w.Near + std::abs(hi) * 0x1p-50 + std::abs(lo) * 0x1p-50;
                // Four rows at a time, until one of them is near.
                auto firstOnTop = [&](int P) {
                    const double from = hi - spare;
                    for (int r = a;; ++r) {
                        while (r + 3 < b
                            && !((number[r] >= from) | (number[r + 1] >= from)
                                | (number[r + 2] >= from) | (number[r + 3] >= from)))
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
            }
            reducer.add(out, rows.ColumnPixel[size_t(a)], run);
            a = b;
        }
        w.Reducer = reducer;
        w.Symbols.LastX = lastX;
        w.Symbols.LastY = lastY;
        return a;
    };

    // Each row's x and pixel x.
    auto detailRows = [&](RowBlock &rows) {
        if (rows.Detailed)
            return;
        rows.Detailed = true;
        for (int i = 0; i < rows.Count; ++i) {
            int32_t x = 0;
            rows.Fits[size_t(i)] = rowX(rows.Key[size_t(i)], x);
            rows.X[size_t(i)] = x;
            rows.PixelX[size_t(i)] = pixel(m11 * x + dx);
        }
    };
    // With ascending keys on an upright page the x and the pixel x never fall (or never rise)
    // from row to row: the rows that fit come first, and the rows of a pixel column lie
    // together, so that a halving search finds where each column ends.
    auto findColumns = [&](RowBlock &rows) {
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
    };

    auto walkBlock = [&](CurveWork &w, RowBlock &rows, PointBlock &points, int first) {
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
    };

    // Whether each selected session's keys ascend, in the order they are walked.
    std::vector<char> ascends;
    forEachSessionKeys(*Device, RowCount, [&](qint32, const TDLValue *keys, int count) {
        bool ascending = true;
        for (int i = 1; i < count && ascending; ++i)
            ascending = keys[i - 1].GetInteger() < keys[i].GetInteger();
        ascends.push_back(ascending);
    });

    // Some curves over every block of rows of the sessions From to To (in walking order): the
    // rows' times are read and mapped once for them. The curves share nothing but what they
    // read, so groups of them can be walked side by side: each curve leaves the same picture
    // either way.
    struct Task
    {
        std::vector<CurveWork *> Group;
        size_t From = 0, To = 0;
    };
    auto walkCurves = [&](const Task &T, RowBlock &Rows, PointBlock &Points) {
        size_t session = 0;
        forEachSessionKeys(*Device, RowCount,
            [&](qint32 sessionNo, const TDLValue *keys, int count) {
                const size_t at = session++;
                if (at < T.From || at >= T.To)
                    return;
                // The header row lifts every pen; so does a row without a key, and after the
                // last key row of a session only such rows follow until the next header.
                for (CurveWork *w : T.Group)
                    w->penUp();
                const bool ascending = ascends[at];
                for (CurveWork *w : T.Group)
                    w->startSession(sessionList(w->Channel, sessionNo), ascending);
                for (int first = 0; first < count && !stopped(); first += RowBlock::Size) {
                    Rows.Count = std::min(RowBlock::Size, count - first);
                    for (int i = 0; i < Rows.Count; ++i)
                        Rows.Key[size_t(i)] = keys[first + i].GetInteger();
                    Rows.Detailed = false;
                    Rows.Columns = ascending && axisAligned;
                    if (Rows.Columns)
                        findColumns(Rows);
                    for (CurveWork *w : T.Group) {
                        if (!w->Stopped)
                            walkBlock(*w, Rows, Points, first);
                    }
                }
            });
    };
    // Threads pay off only for many rows.
    constexpr qint64 rowsPerThread = 100000;
    const size_t curves = work.size();
    const size_t sessions = ascends.size();
    const size_t room = size_t(std::min<qint64>(qint64(std::max(1, CurveThreads)),
        std::max<qint64>(1, qint64(RowCount) * qint64(curves) / rowsPerThread)));
    // A curve's pen is lifted and its next symbol forced where a session begins, so a curve
    // can also be walked a stretch of sessions at a time and its stretches joined after: with
    // fewer curves than threads, or a few more, each thread would otherwise wait for the
    // slowest.
    const size_t parts = room > 1 && curves > 0
        ? std::clamp<size_t>((3 * room + curves - 1) / curves, 1, std::max<size_t>(1, sessions))
        : 1;
    std::vector<CurveWork> later((parts - 1) * curves); // part p of curve i at (p - 1) * curves + i
    for (size_t k = 0; k < later.size(); ++k)
        prepare(later[k], k % curves);
    auto part = [&](size_t i, size_t p) { return p == 0 ? &work[i] : &later[(p - 1) * curves + i]; };
    std::vector<Task> tasks;
    if (parts == 1) {
        tasks.resize(std::min(room, std::max<size_t>(1, curves)));
        for (size_t i = 0; i < curves; ++i)
            tasks[i % tasks.size()].Group.push_back(&work[i]);
        for (Task &t : tasks)
            t.To = sessions;
    } else {
        for (size_t p = 0; p < parts; ++p) {
            for (size_t i = 0; i < curves; ++i)
                tasks.push_back(Task { { part(i, p) }, p * sessions / parts,
                    (p + 1) * sessions / parts });
        }
    }
    std::atomic<size_t> nextTask { 0 };
    auto walkTasks = [&] {
        auto rows = std::make_unique<RowBlock>();
        auto points = std::make_unique<PointBlock>();
        for (size_t t; (t = nextTask++) < tasks.size();)
            walkCurves(tasks[t], *rows, *points);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min(room, tasks.size()); ++t) {
        try {
            helpers.emplace_back(walkTasks);
        } catch (const std::system_error &) {
            break; // the threads there are do the rest
        }
    }
    walkTasks();
    for (std::thread &helper : helpers)
        helper.join();

    // Curves are drawn one after the other: after the first one that stopped, none. A curve's
    // stretches join in order up to the first that stopped; the symbol spacing goes on from
    // the last stretch that drew anything.
    for (size_t i = 0; i < curves; ++i) {
        CurveWork &w = work[i];
        w.penUp();
        SymbolSpacing after = w.Symbols;
        bool stopped = w.Stopped;
        for (size_t p = 1; p < parts && !stopped; ++p) {
            CurveWork &more = *part(i, p);
            more.penUp();
            CurvePicture &to = w.Picture, &from = more.Picture;
            if (!from.Points.empty())
                after = more.Symbols;
            const int shift = int(to.Points.size());
            to.Points.insert(to.Points.end(), from.Points.begin(), from.Points.end());
            for (const int end : from.PieceEnds)
                to.PieceEnds.push_back(end + shift);
            to.SymbolPoints.insert(
                to.SymbolPoints.end(), from.SymbolPoints.begin(), from.SymbolPoints.end());
            if (to.SymbolBits && from.SymbolBits)
                to.SymbolBits->AddAll(*from.SymbolBits);
            stopped = more.Stopped;
        }
        if (layered)
            std::vector<QPoint>().swap(w.Picture.SymbolPoints);
        Cache.Curves.push_back(std::move(w.Picture));
        Cache.SymbolsAfter = after;
        if (stopped)
            break;
    }
    if (work.empty())
        Cache.SymbolsAfter = Symbols;
}

// ---- Symbols -------------------------------------------------------------------------------

namespace {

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
void addStrokeSymbol(QPainterPath &Path, int Symbol, const QPoint &Centre, int Size,
    const QTransform &ToDevice)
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
void drawSymbolInPixels(QPainter &Canvas, int Symbol, const QPoint &Centre, int Size,
    const QTransform &ToDevice)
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

} // namespace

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
    return Symbols.Due(X, Y, Forced, SymSize, SymDelta);
}

void TGraph::DrawSymbol(QPainter &Canvas, int X, int Y, int Kind, bool Forced)
{
    if (SymbolDue(X, Y, Forced))
        DrawGraphSymbol(Canvas, Kind + 1, QPoint(X, Y), SymSize);
}

// ---- Paint ---------------------------------------------------------------------------------

void TGraph::Paint(QPainter &Canvas, int W, int H)
{
    if (W <= 0 || H <= 0)
        return;
    TargetWidth = W;
    TargetHeight = H;
    Mapping saved;
    Canvas.save();
    BeginMapping(Canvas, saved);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const QRect frame(FrameRect.Left, FrameRect.Top, FrameRect.Width(), FrameRect.Height());
    const QColor back = paletteColor(BackColor);
    Canvas.setPen(pagePen(back, 0));
    Canvas.setBrush(back);
    Canvas.drawRect(frame);
    Canvas.setBrush(Qt::NoBrush);
    const bool room = hasRoom();
    if (Frame && room) {
        Canvas.setPen(pagePen(Qt::black, 20, Qt::SolidLine));
        Canvas.drawRect(frame);
    }
    PlotRect
        = { FrameRect.Left + 21, FrameRect.Top + 21, FrameRect.Right - 21, FrameRect.Bottom - 21 };
    Canvas.setPen(pagePen(Qt::black, 1));

    if (room && Device && ColumnCount > 0 && Device->GetChannel(0)) {
        DrawLegend(Canvas, PlotRect);
        DrawTimeAxis(Canvas, PlotRect);
        TGraphRect axisRect { FrameRect.Left + 3, PlotRect.Top, PlotRect.Right, PlotRect.Bottom };
        DrawYAxes(Canvas, axisRect);
        PlotRect.Top = axisRect.Top;
        DrawCurves(Canvas, PlotRect);
    }

    LastCursorRow = -1;
    CrossDrawn = false;
    EndMapping(Canvas, saved);
    Canvas.restore();
    if (GridOn)
        DrawGraphGrid(Canvas);
    if (CursorOn)
        DrawCursor(Canvas, CursorRow);
}

bool TGraph::hasRoom() const
{
    return TargetWidth >= LeastWidth && TargetHeight >= LeastHeight;
}

void TGraph::RenderTo(QPainter &Canvas, int W, int H)
{
    const int keptWidth = TargetWidth;
    const int keptHeight = TargetHeight;
    const bool keptCursor = CursorOn;
    CursorOn = false;
    const QPoint origin = Canvas.viewport().topLeft();
    const QSize size = RenderSize(W - origin.x(), H - origin.y());
    UpdateFontHeight();
    Paint(Canvas, size.width(), size.height());
    TargetWidth = keptWidth;
    TargetHeight = keptHeight;
    CursorOn = keptCursor;
    UpdateFontHeight();
}

std::unique_ptr<TGraph> TGraph::PaperCopy() const
{
    auto copy = std::make_unique<TGraph>();
    copy->CursorOn = CursorOn;
    copy->CursorRow = CursorRow;
    copy->GridOn = GridOn;
    copy->CrossDrawn = CrossDrawn;
    copy->Device = Device;
    copy->LastCursorRow = LastCursorRow;
    copy->PlotRect = PlotRect;
    copy->TargetWidth = TargetWidth;
    copy->TargetHeight = TargetHeight;
    copy->ViewportOrigin = ViewportOrigin;
    copy->Symbols = Symbols;
    copy->FontHeight = FontHeight;
    copy->RowCount = RowCount;
    copy->ColumnCount = ColumnCount;
    copy->CrossX = CrossX;
    copy->CrossY = CrossY;
    return copy;
}

void TGraph::TakePaintState(const TGraph &Paper)
{
    PlotRect = Paper.PlotRect;
    Symbols = Paper.Symbols;
    LastCursorRow = Paper.LastCursorRow;
    CrossDrawn = Paper.CrossDrawn;
}

void TGraph::RenderTo(QPainter &Canvas, const QRect &Target)
{
    const QRect viewport = Canvas.viewport();
    const QRect window = Canvas.window();
    const bool enabled = Canvas.viewTransformEnabled();
    // The target's top left becomes the viewport origin that the page mapping starts from.
    Canvas.setViewport(Target.x(), Target.y(), Target.width(), Target.height());
    RenderTo(Canvas, Target.x() + Target.width(), Target.y() + Target.height());
    Canvas.setWindow(window);
    Canvas.setViewport(viewport);
    Canvas.setViewTransformEnabled(enabled);
}

// ---- Overlays ------------------------------------------------------------------------------

void TGraph::DrawGraphGrid(QPainter &Canvas)
{
    if (!hasRoom())
        return;
    Mapping saved;
    BeginMapping(Canvas, saved);
    const QPainter::CompositionMode mode = Canvas.compositionMode();
    const QPen oldPen = Canvas.pen();
    Canvas.setPen(pagePen(Qt::black, GridLineWidth, penStyle(GridStyle)));
    setNotXor(Canvas);
    const int dx = static_cast<int>(RoundEven(double(PlotRect.Width()) / Divisions(XTeil)));
    for (int k = 1; k <= Divisions(XTeil); ++k) {
        const int x = PlotRect.Left + k * dx;
        Canvas.drawLine(x, PlotRect.Top, x, PlotRect.Bottom);
    }
    const int dy = static_cast<int>(RoundEven(double(PlotRect.Height()) / Divisions(YTeil)));
    for (int k = 0; k < Divisions(YTeil); ++k) {
        const int y = PlotRect.Top + k * dy;
        Canvas.drawLine(PlotRect.Left, y, PlotRect.Right, y);
    }
    Canvas.setCompositionMode(mode);
    Canvas.setPen(oldPen);
    EndMapping(Canvas, saved);
}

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
    const QPainter::CompositionMode mode = Canvas.compositionMode();
    const QPen oldPen = Canvas.pen();
    Canvas.setPen(pagePen(QColor(0, 0, 255), 2, Qt::SolidLine));
    setNotXor(Canvas);
    Canvas.drawLine(X, Y1, X, Y2);
    Canvas.setCompositionMode(mode);
    Canvas.setPen(oldPen);
}

void TGraph::cursorLine(QPainter &Canvas, int Row)
{
    // A row outside the graph has no time: no line (and none to erase later).
    if (!Device || Row < 0 || Row >= RowCount || !Device->GetChannel(0))
        return;
    const TDLSpHead *c0 = Device->GetChannel(0);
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
    if (LastCursorRow >= 0)
        cursorLine(Canvas, LastCursorRow);
    cursorLine(Canvas, Row);
    LastCursorRow = Row;
    EndMapping(Canvas, saved);
}

QPoint TGraph::deviceToLogical(QPoint Pixel, QPoint Origin) const
{
    if (TargetWidth <= 0 || TargetHeight <= 0)
        return QPoint(-1, -1);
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
    const QPainter::CompositionMode mode = Canvas.compositionMode();
    const QPen oldPen = Canvas.pen();
    Canvas.setPen(pagePen(Qt::black, 2, Qt::SolidLine));
    setNotXor(Canvas);
    auto cross = [&] {
        Canvas.drawLine(PlotRect.Left, CrossY, PlotRect.Right, CrossY);
        Canvas.drawLine(CrossX, PlotRect.Bottom, CrossX, PlotRect.Top);
    };
    if (CrossDrawn) {
        cross();
        CrossDrawn = false;
    }
    if (X >= 0 && Y >= 0) {
        // The surface's vertical offset in the window is added, as for the mouse position.
        const QPoint p = deviceToLogical(QPoint(X, Y + ViewportOrigin.y()), ViewportOrigin);
        CrossX = p.x();
        CrossY = p.y();
        cross();
        CrossDrawn = true;
    }
    Canvas.setCompositionMode(mode);
    Canvas.setPen(oldPen);
    EndMapping(Canvas, saved);
}

int TGraph::rowAtLogical(QPoint P) const
{
    if (!Device || !Device->GetChannel(0) || !hasRoom())
        return 0;
    if (P.x() < PlotRect.Left || P.x() > PlotRect.Right)
        return 0;
    const TDLSpHead *c0 = Device->GetChannel(0);
    const LinearMap xmap = MapRange(c0->AxisMin, c0->AxisMax, PlotRect.Left, PlotRect.Right);
    const double target = RoundEven((P.x() - xmap.Offset) / xmap.Scale);
    const int row = NearestRow(RowCount, target, [&](int r) { return RoundEven(timeOfRow(r)); });
    return row + Device->HeaderRowCount();
}

int TGraph::RowAtPoint(QPainter &Canvas, int X, int Y)
{
    const QPoint origin = Canvas.viewport().topLeft();
    return rowAtLogical(deviceToLogical(QPoint(X, Y + origin.y()), origin));
}

int TGraph::RowAtPoint(int X, int Y) const
{
    return rowAtLogical(deviceToLogical(QPoint(X, Y), QPoint()));
}

// ---- Curve settings ------------------------------------------------------------------------

void TGraph::AssignDevice(TDevice *NewDevice)
{
    Device = NewDevice;
    m_cache.reset();
    if (Device) {
        const int n = Device->GetChannelCount();
        int active = 0;
        for (int i = 1; i < n; ++i) {
            TDLSpHead *channel = Device->GetChannel(i);
            if (!channel || channel->GetChannelType() != 1)
                continue;
            if (channel->GetColorIndex() == 0)
                channel->SetColorIndex(((i - 1) % 15) + 1);
            if (channel->GetSymbol() == 0)
                channel->SetSymbol(((i - 1) % 6) + 1);
            if (channel->Active)
                ++active;
        }
        if (active == 0) {
            for (int i = 1; i < n && active < 6; ++i) {
                TDLSpHead *channel = Device->GetChannel(i);
                if (channel && channel->GetChannelType() == 1) {
                    channel->Active = true;
                    ++active;
                }
            }
        }
    }
    AutoScale();
    FrameRect = { 0, 0, PageWidth, PageHeight };
    CursorOn = false;
    CursorRow = 0;
    LastCursorRow = -1;
    GridOn = Grid;
}

void TGraph::AutoScale()
{
    m_cache.reset();
    if (!Device) {
        RowCount = 0;
        ColumnCount = 0;
        return;
    }
    const qint64 rows = Device->CountRows();
    RowCount = static_cast<int>(std::min<qint64>(rows, INT_MAX));
    ColumnCount = Device->GetChannelCount();
    struct Extremes
    {
        TDLSpHead *Channel = nullptr;
        bool TimeColumn = false;
        bool Scaled = false;
        ValueCursor Cursor { nullptr };
        bool Seeded = false;
        double Lo = 0;
        double Hi = 0;

        // Only finite numbers: an infinity or a value that is not a number would leave the
        // axis without a scale.
        void take(double v)
        {
            if (!std::isfinite(v))
                return;
            if (!Seeded) {
                Lo = Hi = v;
                Seeded = true;
                return;
            }
            if (v > Hi)
                Hi = v;
            if (v < Lo)
                Lo = v;
        }
    };
    std::vector<Extremes> columns;
    bool hasKeyColumn = false; // column 0 is scaled by its own row keys
    size_t keyColumn = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        TDLSpHead *channel = Device->GetChannel(c);
        if (!channel)
            continue;
        const bool timeColumn = channel->GetChannelType() == 0;
        // Manual limits that are not finite numbers (only a damaged file has them) are
        // refused: the column is scaled from its values instead.
        const bool manual = channel->ScaleMode >= 2 && std::isfinite(channel->AxisMin)
            && std::isfinite(channel->AxisMax);
        if ((!timeColumn && !isActiveCurve(channel)) || manual)
            continue;
        Extremes e;
        e.Channel = channel;
        e.TimeColumn = timeColumn;
        e.Scaled = channel->IsScaled();
        if (c == 0) {
            hasKeyColumn = true;
            keyColumn = columns.size();
        }
        columns.push_back(e);
    }

    // Session by session: header rows count for nothing (in column 0 they repeat the first
    // time of their session, elsewhere they hold no value), and neither do rows without a row
    // key.
    auto takeValue = [](Extremes &e, const TDLValue &value) {
        if (value.GetValueType() == ValueFloat)
            e.take(e.Scaled ? cellNumber(*e.Channel, value) : value.GetFloat());
        else if (value.GetValueType() == ValueInteger)
            e.take(value.GetInteger());
    };
    // Values in row order, as takeValue takes them one by one.
    auto takeValues = [&](Extremes &e, const TDLValue *Values, int Count) {
        int i = 0;
        for (; i < Count && (!e.Seeded || e.Scaled); ++i)
            takeValue(e, Values[i]);
        for (; i < Count; ++i)
            takeSeeded(Values[i], e.Lo, e.Hi);
    };
    struct Walk
    {
        const TValueList *List = nullptr;
        const TDLValue *Values = nullptr;
        int Count = 0;
        int Beside = 0; // rows that may hold their value beside their key
        bool Done = true;
    };
    // Some columns over every session. A column shares nothing with the others but what it
    // reads and takes its values in the same order however the columns are grouped, so groups
    // of them can be scaled side by side.
    auto scaleColumns = [&](const std::vector<size_t> &Group) {
        std::vector<Walk> walks(columns.size());
        std::vector<qint32> keyNumbers; // the row keys of a session as plain numbers
        forEachSessionKeys(
            *Device, RowCount, [&](qint32 sessionNo, const TDLValue *keys, int count) {
                keyNumbers.resize(size_t(count));
                qint32 *key = keyNumbers.data();
                bool integers = true;
                for (int i = 0; i < count; ++i) {
                    key[i] = keys[i].GetInteger();
                    integers &= keys[i].GetValueType() == ValueInteger;
                }
                bool ascending = true;
                for (int i = 1; i < count && ascending; ++i)
                    ascending = key[i - 1] < key[i];
                for (const size_t c : Group) {
                    Extremes &e = columns[c];
                    Walk &w = walks[c];
                    w = Walk();
                    if (c == keyColumn && hasKeyColumn) {
                        if (ascending && integers) {
                            // Ascending whole numbers: the first is the lowest, the last the
                            // highest.
                            e.take(keys[0].GetInteger());
                            e.take(keys[count - 1].GetInteger());
                            continue;
                        }
                        for (int i = 0; i < count; ++i) {
                            if (keys[i].GetValueType() == ValueFloat
                                || keys[i].GetValueType() == ValueInteger)
                                e.take(keys[i].GetInteger());
                        }
                        continue;
                    }
                    w.List = sessionList(e.Channel, sessionNo);
                    if (!w.List)
                        continue;
                    w.Count = w.List->Count();
                    w.Values = w.Count > 0 ? &(*w.List)[0] : nullptr;
                    w.Done = false;
                    // Most channels hold one value per row key, in the same order: walk them side
                    // by side (what the cursor would find as long as the keys ascend, the times
                    // agree and none repeats); from the first difference on, look each key up.
                    w.Beside = ascending && w.Values ? std::min(count, w.Count) : 0;
                }
                // The cursor walks from the start: every time before row From's is smaller.
                auto lookUp = [&](size_t c, int From) {
                    ValueCursor cursor(walks[c].List);
                    for (int i = From; i < count; ++i) {
                        if (const TDLValue *value = cursor.find(key[i]))
                            takeValue(columns[c], *value);
                    }
                };
                // A block of rows for all columns at a time: the keys come from memory once.
                constexpr int Block = 1024;
                for (int first = 0; first < count; first += Block) {
                    for (const size_t c : Group) {
                        Walk &w = walks[c];
                        if (w.Done)
                            continue;
                        if (first >= w.Beside) {
                            lookUp(c, first);
                            w.Done = true;
                            continue;
                        }
                        // A row lies beside its key while its time agrees and the next row's time
                        // differs. The keys ascend: where the next time repeats a time, that next
                        // row's time disagrees with its own key, so the times of the block and of
                        // the row after it are compared first and the repeat is looked for only
                        // there.
                        const int end = std::min(first + Block, w.Beside);
                        const int checked = std::min(end + 1, w.Beside);
                        const TDLValue *values = w.Values;
                        Extremes &e = columns[c];
                        // Usually every time agrees: the extremes are then taken in the same pass.
                        const bool trial = e.Seeded && !e.Scaled;
                        double lo = e.Lo, hi = e.Hi;
                        bool agree = true;
                        if (trial) {
                            for (int i = first; i < end; ++i) {
                                agree &= values[i].GetTime() == key[i];
                                takeSeeded(values[i], lo, hi);
                            }
                        } else {
                            for (int i = first; i < end; ++i)
                                agree &= values[i].GetTime() == key[i];
                        }
                        if (end < checked)
                            agree &= values[end].GetTime() == key[end];
                        int stop = INT_MAX; // the first row the cursor must look up
                        if (!agree) {
                            int t = first;
                            while (values[t].GetTime() == key[t])
                                ++t;
                            stop = t > 0 && values[t].GetTime() == values[t - 1].GetTime() ? t - 1
                                                                                           : t;
                        } else if (checked == w.Beside) {
                            stop = w.Beside < w.Count
                                    && values[w.Beside].GetTime() == values[w.Beside - 1].GetTime()
                                ? w.Beside - 1
                                : w.Beside;
                        }
                        const int taken = std::min(stop, end);
                        if (trial && taken == end) {
                            e.Lo = lo;
                            e.Hi = hi;
                        } else if (taken > first) {
                            takeValues(e, values + first, taken - first);
                        }
                        if (stop <= end) {
                            if (stop < count)
                                lookUp(c, stop);
                            w.Done = true;
                        }
                    }
                }
            });
    };
    // Threads pay off only for many rows.
    constexpr qint64 rowsPerThread = 100000;
    const int threads = int(std::min<qint64>({ qint64(std::max(1, CurveThreads)),
        qint64(columns.size()), qint64(RowCount) * qint64(columns.size()) / rowsPerThread }));
    std::vector<std::vector<size_t>> groups(size_t(std::max(1, threads)));
    for (size_t c = 0; c < columns.size(); ++c)
        groups[c % groups.size()].push_back(c);
    std::vector<std::thread> helpers;
    std::vector<size_t> here { 0 }; // the groups this thread scales
    for (size_t g = 1; g < groups.size(); ++g) {
        try {
            helpers.emplace_back(scaleColumns, std::cref(groups[g]));
        } catch (const std::system_error &) {
            here.push_back(g); // no thread to be had
        }
    }
    for (const size_t g : here)
        scaleColumns(groups[g]);
    for (std::thread &helper : helpers)
        helper.join();

    for (Extremes &e : columns) {
        // A curve without a single finite number has nothing to round: it keeps 0 widened.
        if (!e.TimeColumn && e.Seeded)
            RoundCurveRange(e.Lo, e.Hi, curveDecimals(*e.Channel), e.Channel->ScaleMode);
        WidenEqual(e.Lo, e.Hi);
        e.Channel->SetAxisRange(e.Lo, e.Hi);
    }
}

QString TGraph::CurveName(const TDLSpHead &Channel)
{
    const QString tail = Channel.GetKindName() + QLatin1Char(' ') + Channel.GetUnitName();
    if (Channel.GetAlias().isEmpty())
        return tail;
    return fromCp1252(Channel.GetAlias()) + QLatin1Char(' ') + tail;
}

void TGraph::GetActiveCurveNames(QStringList &List) const
{
    if (!Device)
        return;
    for (int i = 1; i < ColumnCount; ++i) {
        const TDLSpHead *channel = Device->GetChannel(i);
        if (isActiveCurve(channel))
            List.append(CurveName(*channel));
    }
}

void TGraph::GetCurveList(QStringList &Names, QStringList &Flags) const
{
    if (!Device)
        return;
    for (int i = 1; i < ColumnCount; ++i) {
        const TDLSpHead *channel = Device->GetChannel(i);
        if (!channel || channel->GetChannelType() != 1)
            continue;
        Names.append(CurveName(*channel));
        Flags.append(channel->Active ? QStringLiteral("T") : QStringLiteral("F"));
    }
}

void TGraph::SetActiveCurves(const QStringList &Flags)
{
    if (!Device)
        return;
    int k = 0;
    for (int i = 1; i < ColumnCount; ++i) {
        TDLSpHead *channel = Device->GetChannel(i);
        if (!channel || channel->GetChannelType() != 1)
            continue;
        channel->Active = k < Flags.size() && Flags.at(k) == QLatin1String("T");
        ++k;
    }
    Device->Modified = true;
    m_cache.reset();
}

TDLSpHead *TGraph::activeCurve(int K) const
{
    if (!Device || K < 0)
        return nullptr;
    int count = 0;
    for (int i = 1; i < ColumnCount; ++i) {
        TDLSpHead *channel = Device->GetChannel(i);
        if (isActiveCurve(channel) && ++count == K + 1)
            return channel;
    }
    return nullptr;
}

void TGraph::GetCurveParams(int K, int &Color, int &LineTyp, int &ScaleMode, int &SymbolTyp,
    int &LineWidth, QString &ScaleMin, QString &ScaleMax) const
{
    const TDLSpHead *channel = activeCurve(K);
    if (!channel)
        return;
    Color = channel->GetColorIndex() - 1;
    LineTyp = channel->GetPenStyle();
    ScaleMode = channel->ScaleMode;
    SymbolTyp = channel->GetSymbol();
    LineWidth = channel->GetLineWidth();
    // The curve's own decimals: a scaled curve's limits keep their digits on the way back.
    ScaleMin = fixedText(channel->AxisMin, curveDecimals(*channel));
    ScaleMax = fixedText(channel->AxisMax, curveDecimals(*channel));
}

void TGraph::SetCurveParams(int K, int Color, int LineTyp, int ScaleMode, int SymbolTyp,
    int LineWidth, const QString &ScaleMin, const QString &ScaleMax)
{
    TDLSpHead *channel = activeCurve(K);
    if (!channel)
        return;
    const qint32 oldColorWidth = channel->GetColorWidth();
    const qint32 oldStyleSymbol = channel->GetStyleSymbol();
    const int oldMode = channel->ScaleMode;
    const double oldMin = channel->AxisMin;
    const double oldMax = channel->AxisMax;

    channel->SetColorIndex(Color + 1);
    channel->SetPenStyle(LineTyp);
    channel->ScaleMode = ScaleMode;
    channel->SetSymbol(SymbolTyp);
    channel->SetLineWidth(LineWidth);

    const int decimals = curveDecimals(*channel);
    auto limit = [&](const QString &text, double present) {
        // A text as it was handed out stands for the exact limit, not its rounded digits.
        if (text == fixedText(present, decimals))
            return present;
        QLocale locale;
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double v = locale.toDouble(text.trimmed(), &ok);
        return ok && std::isfinite(v) ? v : present;
    };
    double lo = limit(ScaleMin, oldMin);
    double hi = limit(ScaleMax, oldMax);
    if (lo > hi)
        std::swap(lo, hi);
    WidenEqual(lo, hi);
    channel->SetAxisRange(lo, hi);

    if (ScaleMode != oldMode)
        AutoScale();
    m_cache.reset();

    // Only manual limits are stored with the file; everything else here always is.
    const bool rangeStored
        = channel->ScaleMode == 2 && (channel->AxisMin != oldMin || channel->AxisMax != oldMax);
    if (channel->GetColorWidth() != oldColorWidth || channel->GetStyleSymbol() != oldStyleSymbol
        || channel->ScaleMode != oldMode || rangeStored)
        Device->Modified = true;
}
