// Graph: the logged data of one device as up to six curves against time, drawn on any QPainter
// target through one logical page of 6400 x 4800 units, so that screen, bitmap and paper show
// the same picture. TGraph also keeps the curve settings that the channels carry (default
// colours and symbols, active curves, axis ranges by autoscale).
//
// The geometry (axis widths, ticks, the point mapping, the row search, the autoscale rounding,
// the render size) lives in plain functions of namespace graphgeo so that it can be checked
// without a screen.
#pragma once

#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QPainter>
#include <QTransform>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QFont;
class TDevice;
class TDLSpHead;

namespace graphdetail {
struct CurvePicture;
}

// Draws curve symbol 1 to 6 (square, circle, triangle down, triangle up, plus, star) centred
// on Centre with half-size Size, in the painter's coordinates, exactly as the graph draws it:
// the painter's pen colour is the curve colour, its composition mode is kept, and pen and
// brush are as before afterwards. Any other symbol number draws nothing.
void DrawGraphSymbol(QPainter &Canvas, int Symbol, const QPoint &Centre, int Size);

// Inverts pixels of an RGB32 image as a painter's inverting pen (not-xor) does, except that a
// stroke inverts each of its pixels once, even where it runs back over itself. Each stroke is
// drawn aliased with the plain pen into a transparent scratch image and folded into the target
// from there; strokes whose pixels cannot meet are folded together.
class TStrokeInverter
{
public:
    explicit TStrokeInverter(QImage &Target);
    ~TStrokeInverter(); // folds what is still pending
    TStrokeInverter(const TStrokeInverter &) = delete;
    TStrokeInverter &operator=(const TStrokeInverter &) = delete;

    // A polyline (one point: that pixel) with Pen through Points moved by Offset.
    void Stroke(const QPen &Pen, const QPoint *Points, int Count, QPoint Offset = QPoint());
    // Folds the pending strokes into the target.
    void Flush();
    // How far beyond its points a stroke of Pen can reach, in pixels.
    static int Room(const QPen &Pen);

private:
    QImage &m_target;
    QImage m_scratch;
    uchar *m_scratchBits = nullptr;
    std::unique_ptr<QPainter> m_painter;
    QRect m_pending;
};

// Inverts one curve symbol at many centres of an RGB32 image, leaving exactly the pixels that
// stamping the symbol as the inverting pen draws it at each centre in turn would leave. Two
// stamps at one centre cancel and the order of stamps does not matter, so only the centres
// added an odd number of times count; they are kept as one bit each and inverted together,
// however many symbols were added.
class TSymbolInverter
{
public:
    // Symbol 1 to 6 of DrawGraphSymbol with half-size Size, drawn with pen Style in Colour,
    // scaled by ScaleX and ScaleY. Area: the pixels Apply may change, in the coordinates of the
    // centres; pixels outside it are left alone.
    TSymbolInverter(const QColor &Colour, Qt::PenStyle Style, int Symbol, int Size,
        double ScaleX, double ScaleY, const QRect &Area);

    // The pixels a symbol centred on (0, 0) can change.
    QRect Extent() const { return m_extent; }
    // One more symbol centred on pixel (X, Y).
    void Add(int X, int Y);
    // One more symbol centred on each point of a page scaled by ScaleX and ScaleY, rounded to
    // the nearest pixel; points whose pixel cannot be represented are left out. Cheap for a
    // few points at a time as long as the scales stay the same.
    void AddScaled(const QPoint *Points, size_t Count, double ScaleX, double ScaleY);
    // Every symbol Other holds, for an inverter made with the same arguments.
    void AddAll(const TSymbolInverter &Other);
    // The smallest rectangle holding every centre added an odd number of times whose symbol
    // reaches into the area; empty when there is none.
    QRect OddCentres() const;
    // Inverts the symbols into Target, whose pixel (0, 0) lies at At in the centres'
    // coordinates.
    void Apply(QImage &Target, QPoint At) const;

private:
    struct Shade
    {
        uint32_t Mask = 0; // the RGB bits one stamp flips in each of its pixels
        std::vector<QPoint> Pixels; // relative to the extent's top left
    };
    std::vector<Shade> m_shades;
    QRect m_extent;
    QRect m_area;
    // One bit per centre that can reach the area: the parity of its stamps.
    QPoint m_bitsAt; // centre of bit 0 of row 0
    int m_bitsWidth = 0, m_bitsHeight = 0, m_rowWords = 0;
    std::vector<uint64_t> m_bits;
    // The bit of each page coordinate near the page at the scales AddScaled had last.
    double m_pageScaleX = 0, m_pageScaleY = 0;
    std::vector<uint32_t> m_pageColumns, m_pageRows;
};

// A rectangle given by its edges, as the graph lays out its page (right and bottom are the
// edge coordinates, not the last unit inside).
struct TGraphRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TGraphRect &) const = default;
};

namespace graphgeo {

// The logical page.
constexpr int PageWidth = 6400;
constexpr int PageHeight = 4800;

// Round to the nearest integer, halves to even.
double RoundEven(double v);

// Width of an axis column: the widest text plus one average character,
// Round(Widest / Chars * (Chars + 1)); Chars below 1 counts as 1.
int AxisColumnWidth(int Widest, int Chars);

// A linear map v -> v * Scale + Offset from a value range onto a pixel range. A range of no
// width is widened by 0.001 on each side first, so the map never divides by zero.
struct LinearMap
{
    double Scale = 0;
    double Offset = 0;
};
// Time axis: Lo at PixLo, Hi at PixHi (left to right).
LinearMap MapRange(double Lo, double Hi, double PixLo, double PixHi);

// A logical coordinate from a mapped value, with the 32-bit rules of the curves: a y above the
// 32-bit range becomes 2147483647 - 2 * SymSize, any other y that does not fit (below the
// range, not a number) becomes 2 * SymSize. An x that does not fit gives false.
int32_t CurveY(double Mapped, int SymSize);
bool CurveX(double Mapped, int32_t &X);

// The points of one curve piece, in whole pixels of the target, reduced to what a polyline
// through them needs: of the points in one pixel column, the first, the lowest, the highest
// and the last, in their order. The polyline through them covers the same pixels as the one
// through all of them.
std::vector<QPoint> ReduceToColumns(const std::vector<QPoint> &Piece);

// Divisions of an axis taken from a setting: at least 1 (a hand-edited 0 would divide by zero)
// and at most MaxDivisions (a huge count would hang every paint).
constexpr int MaxDivisions = 1000;
int Divisions(int Setting);

// Autoscale of a value curve: Min and Max (finite numbers) rounded outwards to multiples of
// Step * 10^-Decimals (Step 100 where the scale mode's lowest bit is 0, 5 where it is 1, so
// -1 and -3 round like 1 and -2 like 0), then equal bounds widened by 0.001.
void RoundCurveRange(double &Min, double &Max, int Decimals, int ScaleMode);
// Equal bounds widened by 0.001 on each side (the time column, and the last step above).
void WidenEqual(double &Min, double &Max);
// The step of a scale mode (0: 100, 1: 5); other modes have none (0).
int ScaleStep(int ScaleMode);

// The device row whose time is nearest to Target among Count rows of ascending times
// (Time(row) gives the time as the graph compares it, a whole number): an exact hit wins;
// otherwise of the first later row and the one before it the nearer, the later on a tie.
// Before the first row gives 0, after the last the last row.
template <typename TimeOfRow>
int NearestRow(int Count, double Target, TimeOfRow Time)
{
    int lo = 0;
    int hi = Count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const double d = Time(mid) - Target;
        if (d < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (d == 0)
                return mid;
        }
    }
    if (Count <= 0)
        return 0;
    if (lo >= Count)
        return Count - 1;
    if (lo == 0)
        return 0;
    const double after = Time(lo) - Target;
    const double before = Target - Time(lo - 1);
    return before < after ? lo - 1 : lo;
}

// The ticks of the time axis between Left and Right for the range TMin..TMax in Divisions
// steps: position and labels (time and date texts of the locale for a time column, else the
// whole number).
struct TimeTick
{
    int X = 0;
    QString Time;
    QString Date;
};
std::vector<TimeTick> TimeTicks(
    double TMin, double TMax, int Left, int Right, int Divisions, bool IsTime);

// The room one label takes along an axis, from Left to Right.
struct LabelSpan
{
    int Left = 0;
    int Right = 0;
};
// Which labels of an axis, given in their order along it, are drawn so that each stays at
// least Gap away from the one drawn before it: the first and the last always, any other only
// when it keeps that distance from the one drawn before it and from the last. Where the first
// and the last themselves come too close, the first alone.
std::vector<bool> LabelsShown(const std::vector<LabelSpan> &Spans, int Gap);

// The least target, in pixels (of the user, at any device pixel ratio), that shows the graph:
// below one pixel per hundred units of the page its texts, ticks, symbols and lines run
// together. A smaller target gets the empty page, without overlays.
constexpr int LeastWidth = PageWidth / 100;
constexpr int LeastHeight = PageHeight / 100;

// Size of the graph in a room of RoomW x RoomH pixels at the page's 4:3 shape: a room taller
// than wide gets the full width, any other the full height.
QSize RenderSize(int RoomW, int RoomH);

// The symbol spacing rule along a curve.
struct SymbolSpacing
{
    int32_t LastX = 0;
    int32_t LastY = 0;
    // Due never when Size is 0, always when forced, else when the point moved more than
    // 2 * Size * Delta away from the last symbol in x or in y; a due point becomes the last.
    bool Due(int32_t X, int32_t Y, bool Forced, int Size, int Delta);
};

// For each of a curve's symbol centres (in drawing order) whether no later one has the same
// centre. A symbol drawn opaque again at the same place repeats every stroke and fill of the
// earlier one over it, so only the last one at each centre shows.
std::vector<bool> LastAtEachCentre(const std::vector<QPoint> &Centres);

} // namespace graphgeo

class TGraph
{
public:
    // The page frame shared by all graphs; empty until the first AssignDevice.
    static TGraphRect FrameRect;
    // At most this many threads walk the rows of a first paint or of an autoscale, taking
    // pieces of the work (curves or columns, stretches of sessions) one after the other; curves
    // and ranges come out the same with any number. threadwork::threadLimit() unless set.
    // A paint reads it, the frame and the graph settings as they are when it begins; a paper
    // copy as they were when it was made.
    static int CurveThreads;

    // Create: a graph without a device, cursor and grid off, font height from the screen.
    TGraph();
    static std::unique_ptr<TGraph> Create() { return std::make_unique<TGraph>(); }
    ~TGraph();
    TGraph(const TGraph &) = delete;
    TGraph &operator=(const TGraph &) = delete;

    // Public state that the data-file window sets and reads.
    bool CursorOn = false;
    int CursorRow = 0; // device row of the cursor line
    bool GridOn = false;
    bool CrossDrawn = false; // the crosshair is on the canvas now

    // ---- Drawing -------------------------------------------------------------------------
    // The height of all texts in logical units, from GraChrSize and the screen height.
    void UpdateFontHeight();
    // The whole graph on a target of W x H pixels at the painter's viewport origin; then the
    // grid and the cursor line when they are on.
    void Paint(QPainter &Canvas, int W, int H);
    // The graph at the page's 4:3 shape in the room right of and below the painter's viewport
    // origin of a W x H target, without the cursor line (printing, the bitmap).
    void RenderTo(QPainter &Canvas, int W, int H);
    // The same into Target (any paint device): the graph's top left at Target's top left.
    void RenderTo(QPainter &Canvas, const QRect &Target);
    // Moves the cursor line to device row Row (the old line is erased by drawing it again).
    void DrawCursor(QPainter &Canvas, int Row);
    // Moves the crosshair to pixel (X, Y) of the drawing surface; (-1, -1) only erases it.
    void DrawCrossHair(QPainter &Canvas, int X, int Y);
    // The table row nearest in time to pixel (X, Y); 0 left or right of the plot area.
    int RowAtPoint(QPainter &Canvas, int X, int Y);
    // The same for a surface whose graph starts at its top left (mouse handlers).
    int RowAtPoint(int X, int Y) const;

    // ---- Paper in a thread of its own ----------------------------------------------------
    // A graph of the same device in the same state, without the curves this one keeps: it can
    // render onto paper in another thread while this one goes on drawing the screen, since
    // drawing only reads the device. It draws with the settings, frame and thread count of
    // this moment, whatever the screen's thread changes later.
    std::unique_ptr<TGraph> PaperCopy() const;
    // What a render of Paper left, as if this graph had drawn it (the plot area, the symbol
    // position, neither cursor line nor crosshair on the canvas).
    void TakePaintState(const TGraph &Paper);
    // While *Stop is set, drawing ends as soon as it can and leaves what it drew so far.
    void SetStopFlag(const std::atomic<bool> *Stop) { m_stop = Stop; }

    // ---- Curve settings ------------------------------------------------------------------
    // Takes the device (not owned): default colours and symbols, the first six value curves
    // active when none is, autoscale, cursor off at row 0, grid as the setting Grid says.
    void AssignDevice(TDevice *NewDevice);
    // Recounts rows and columns; new axis ranges for the time column and every active curve
    // that is not in manual mode.
    void AutoScale();
    // The names of the active curves in column order, appended.
    void GetActiveCurveNames(QStringList &List) const;
    // Every value column's name and "T"/"F" for active, appended.
    void GetCurveList(QStringList &Names, QStringList &Flags) const;
    // Value column k becomes active exactly when Flags[k] is "T"; marks the device modified.
    void SetActiveCurves(const QStringList &Flags);
    // The display parameters of the K-th active curve (from 0): Color 0..15, pen style, scale
    // mode, symbol 1..6, line width, the axis limits as texts. Nothing for a K out of range.
    void GetCurveParams(int K, int &Color, int &LineTyp, int &ScaleMode, int &SymbolTyp,
        int &LineWidth, QString &ScaleMin, QString &ScaleMax) const;
    void SetCurveParams(int K, int Color, int LineTyp, int ScaleMode, int SymbolTyp, int LineWidth,
        const QString &ScaleMin, const QString &ScaleMax);
    // The curve name of a channel: alias, gas name and unit separated by blanks.
    static QString CurveName(const TDLSpHead &Channel);

    // ---- Read-only state -----------------------------------------------------------------
    TDevice *GetDevice() const { return Device; }
    int GetRowCount() const { return RowCount; }
    int GetColumnCount() const { return ColumnCount; }
    int GetFontHeight() const { return FontHeight; }
    int GetLastCursorRow() const { return LastCursorRow; }
    // The plot area of the last paint, in logical units.
    const TGraphRect &GetPlotRect() const { return PlotRect; }
    int GetTargetWidth() const { return TargetWidth; }
    int GetTargetHeight() const { return TargetHeight; }
    QPoint GetCrossPoint() const { return QPoint(CrossX, CrossY); }

private:
    struct Mapping;
    struct CurveCache;
    struct PageLook;

    void BeginMapping(QPainter &Canvas, Mapping &Saved);
    void EndMapping(QPainter &Canvas, const Mapping &Saved);
    void takeLook();
    QFont GraphFont() const;
    QPen pagePen(const QColor &Colour, int Width, Qt::PenStyle Style = Qt::SolidLine) const;
    void ApplyTextStyle(QFont &Font, int Style) const;
    int MeasureAxisWidth(QPainter &Canvas, const TDLSpHead &Channel) const;
    void DrawLegend(QPainter &Canvas, TGraphRect &R);
    // Gives the y of the axis line.
    int DrawTimeAxis(QPainter &Canvas, TGraphRect &R);
    void DrawYAxes(QPainter &Canvas, TGraphRect &R);
    // The curves of plot area R, drawn nowhere outside Room.
    void DrawCurves(QPainter &Canvas, const TGraphRect &R, const TGraphRect &Room);
    void buildCurves(CurveCache &Cache, const TGraphRect &R, const QTransform &ToPixels);
    void drawPieces(QPainter &Canvas, const graphdetail::CurvePicture &Picture) const;
    void curveLayer(CurveCache &Cache, const QTransform &ToPixels) const;
    QPen pixelPen(const QColor &Colour, double Width, Qt::PenStyle Style) const;
    QPen thinPen(const QColor &Colour, Qt::PenStyle Style) const;
    QSize devicePage() const;
    bool hasRoom() const;
    void DrawSymbol(QPainter &Canvas, int X, int Y, int Kind, bool Forced);
    bool SymbolDue(int X, int Y, bool Forced);
    void DrawGraphGrid(QPainter &Canvas);
    void DrawCursorLine(QPainter &Canvas, int X, int Y1, int Y2);
    void cursorLine(QPainter &Canvas, int Row);
    QPoint deviceToLogical(QPoint Pixel, QPoint Origin) const;
    int rowAtLogical(QPoint P) const;
    bool timeColumnIsTime() const;
    void fillColorIndex(TDLSpHead &Channel, int Column) const;
    TDLSpHead *activeCurve(int K) const;
    double timeOfRow(int Row) const;
    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    TDevice *Device = nullptr;
    int LastCursorRow = -1;
    TGraphRect PlotRect;
    int TargetWidth = 0;
    int TargetHeight = 0;
    QPoint ViewportOrigin; // of the current paint
    double PixelRatio = 1; // device pixels per pixel of the current target
    graphgeo::SymbolSpacing Symbols;
    int FontHeight = 0;
    int RowCount = 0;
    int ColumnCount = 0;
    int CrossX = 0;
    int CrossY = 0;
    std::unique_ptr<CurveCache> m_cache;
    std::unique_ptr<PageLook> m_look;
    bool m_paper = false; // a paper copy: keeps the look it was made with
    const std::atomic<bool> *m_stop = nullptr;
};
