// What the graph's own units share and nobody else sees: the 32-bit coordinate rules, the
// column reducer, the curve settings as the drawing reads them, the row and value walkers over
// a device's sessions, and the curve cache.
#pragma once

#include "Devdat.h"
#include "Graph.h"
#include "Settings.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace graphdetail {

using namespace graphgeo;

// A whole number held to 32 bits; 0 for one that is not a number. Every coordinate or time
// that comes from the data or a hand-edited setting goes through here before it becomes an int.
inline qint32 clampToInt32(double v)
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

// The page y of a plotted value: an infinite one lies on the plot area's edge it points to, any
// other as fastCurveY has it.
inline int32_t plotY(double Mapped, int SymSize, int32_t Top, int32_t Bottom)
{
    if (std::isinf(Mapped)) [[unlikely]]
        return Mapped < 0 ? Top : Bottom;
    return fastCurveY(Mapped, SymSize);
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

// ---- Curve settings as drawn ---------------------------------------------------------------

inline QColor paletteColor(int Index)
{
    return Palette16[static_cast<size_t>(std::clamp(Index, 0, 15))];
}

// Colour index 1..16 -> colour.
inline QColor curveColor(const TDLSpHead &Channel)
{
    return paletteColor(Channel.GetColorIndex() - 1);
}

inline Qt::PenStyle penStyle(int Style)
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

inline int curveDecimals(const TDLSpHead &Channel)
{
    return Channel.IsScaled() ? Channel.GetScaleDecimals() : Channel.GetDecimals();
}

inline bool isActiveCurve(const TDLSpHead *Channel)
{
    return Channel && Channel->GetChannelType() == 1 && Channel->Active;
}

// Overlays and curves are drawn inverting (not-xor) where the target can; printers and PDF
// cannot, and there the plain pen gives the same picture on white paper.
// Only pixels can be inverted. The PDF engine claims the raster operations among its features
// but cannot draw them, so the engine's kind decides, not its feature list.
inline bool invertingTarget(const QPainter &Canvas)
{
    const QPaintEngine *engine = Canvas.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster
        && engine->hasFeature(QPaintEngine::RasterOpModes);
}

inline void setNotXor(QPainter &Canvas)
{
    if (invertingTarget(Canvas))
        Canvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    else
        Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// An overlay's pen, drawing inverting while it lives; then the painter's pen and mode are the
// caller's again.
class InvertingPen
{
public:
    InvertingPen(QPainter &Canvas, const QPen &Pen)
        : m_canvas(Canvas)
        , m_mode(Canvas.compositionMode())
        , m_pen(Canvas.pen())
    {
        Canvas.setPen(Pen);
        setNotXor(Canvas);
    }
    ~InvertingPen()
    {
        m_canvas.setCompositionMode(m_mode);
        m_canvas.setPen(m_pen);
    }
    InvertingPen(const InvertingPen &) = delete;
    InvertingPen &operator=(const InvertingPen &) = delete;

private:
    QPainter &m_canvas;
    const QPainter::CompositionMode m_mode;
    const QPen m_pen;
};

// Device pixels per logical pixel of the painter's target (2 on a display scaled to 200 %).
inline double pixelRatio(const QPainter &Canvas)
{
    const QPaintDevice *device = Canvas.device();
    const double ratio = device ? double(device->devicePixelRatio()) : 1.0;
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

// From here on the painter draws in whole pixels of its device. The page mapping already
// leads to device pixels, so the points computed through it are device pixels; with the
// mapping off Qt would still scale them by the pixel ratio, which the world matrix undoes.
inline void drawInDevicePixels(QPainter &Canvas)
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

// ---- Walking a device's rows ---------------------------------------------------------------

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

inline const TValueList *sessionList(const TDLSpHead *Channel, qint32 SessionNo)
{
    if (!Channel)
        return nullptr;
    const TSessionDat *data = Channel->FindSession(SessionNo);
    return data ? &data->Values : nullptr;
}

// Takes a value into extremes that already hold a number, as a comparison one by one would:
// a value that is not a number changes nothing, so it stands in as an infinity and the loops
// over many values have no branches. An infinity is taken like any number; autoscale scales
// a column that met one again without it.
inline void takeSeeded(const TDLValue &Value, double &Lo, double &Hi)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const quint16 type = Value.GetValueType();
    const double v = type == ValueFloat ? Value.GetFloat() : double(Value.GetInteger());
    const bool number = type == ValueFloat || type == ValueInteger;
    const double l = number ? v : inf;
    const double h = number ? v : -inf;
    Hi = h > Hi ? h : Hi;
    Lo = l < Lo ? l : Lo;
}

// The number the table services give for a value of a value column (type 1 or 3).
inline double cellNumber(const TDLSpHead &Channel, const TDLValue &Value)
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

// ---- Work on threads -----------------------------------------------------------------------
// The curve walk and autoscale walk the rows of their columns in pieces that threads take one
// after the other: groups of columns, and for few groups each one in stretches of sessions, as
// a session's rows are walked on their own either way.

// Threads pay off only for many rows: at most one for every so many rows of all columns.
inline int threadRoom(qint64 Rows, size_t Columns, int Threads)
{
    constexpr qint64 rowsPerThread = 100000;
    return int(std::min<qint64>(
        qint64(std::max(1, Threads)), std::max<qint64>(1, Rows * qint64(Columns) / rowsPerThread)));
}

// Stretches of sessions for Groups groups of columns: some three pieces for each thread, so
// that a thread the machine slows down leaves its share to the others rather than being waited
// for. One stretch on one thread.
inline size_t stretchCount(int Room, size_t Groups, size_t Sessions)
{
    if (Room <= 1 || Groups == 0)
        return 1;
    return std::clamp<size_t>(
        (3 * size_t(Room) + Groups - 1) / Groups, 1, std::max<size_t>(1, Sessions));
}

// Stretch p of Stretches: the sessions From to To (in walking order).
struct SessionStretch
{
    size_t From = 0, To = 0;
    static SessionStretch of(size_t p, size_t Stretches, size_t Sessions)
    {
        return { p * Sessions / Stretches, (p + 1) * Sessions / Stretches };
    }
    bool holds(size_t Session) const { return Session >= From && Session < To; }
};

// ---- Curve cache ---------------------------------------------------------------------------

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

// The symbols of one curve, in their order, with its pen and brush set once (GraphSymbols.cpp);
// ends early once *Stop is set.
void drawSymbols(QPainter &Canvas, int Symbol, const QPen &CurvePen,
    const std::vector<QPoint> &Centres, int Size, bool Opaque, const std::atomic<bool> *Stop);

} // namespace graphdetail

// What a paint reads of the settings, the shared page frame and the thread count. A graph on
// the screen takes them afresh as each paint begins; a paper copy keeps those it was made with,
// so that paper drawn in another thread reads nothing the screen's thread writes.
struct TGraph::PageLook
{
    TGraphRect FrameRect;
    int BackColor = 0;
    bool FrameOn = false;
    int SymSize = 0;
    int SymDelta = 0;
    int XTeil = 1;
    int YTeil = 1;
    QString ChrName;
    TTextStyles TextStyles {};
    int GridLineWidth = 0;
    uint8_t GridStyle = 0;
    bool Date = false;
    bool ShowDate = false;
    int Threads = 1;
};

struct TGraph::Mapping
{
    QRect Window;
    QRect Viewport;
    bool Enabled = false;
};

struct TGraph::CurveCache
{
    graphdetail::CacheKey Key;
    std::vector<graphdetail::CurvePicture> Curves;
    graphgeo::SymbolSpacing SymbolsAfter;
    // The curves drawn inverting onto white: inverting this picture onto the target draws
    // them all at once (inverting twice is the same as inverting by the combination). It
    // covers the pixels from LayerAt (relative to the page's origin) on.
    bool LayerReady = false;
    QImage Layer;
    QPoint LayerAt;
};
