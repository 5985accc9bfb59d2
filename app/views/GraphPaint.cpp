// The page: its mapping onto the target, pens and font, and the paint in its order.

#include "Graph.h"
#include "GraphParts.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

using namespace graphgeo;
using namespace graphdetail;

TGraphRect TGraph::FrameRect;

// ---- Create and font -----------------------------------------------------------------------

TGraph::TGraph()
    : m_look(std::make_unique<PageLook>())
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

void TGraph::takeLook()
{
    if (m_paper)
        return;
    PageLook &look = *m_look;
    look.FrameRect = FrameRect;
    look.BackColor = BackColor;
    look.FrameOn = Frame;
    look.SymSize = SymSize;
    look.SymDelta = SymDelta;
    look.XTeil = XTeil;
    look.YTeil = YTeil;
    look.ChrName = GraChrName;
    look.TextStyles = TextStyles;
    look.GridLineWidth = GridLineWidth;
    look.GridStyle = GridStyle;
    look.Date = Date;
    look.ShowDate = ShowDate;
    look.Threads = CurveThreads;
}

QFont TGraph::GraphFont() const
{
    QFont font(m_look->ChrName);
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

void TGraph::ApplyTextStyle(QFont &Font, int Style) const
{
    const int attr
        = m_look->TextStyles[static_cast<size_t>(std::clamp(Style, 0, kTextStyleCount - 1))].Attr;
    Font.setBold(attr & 1);
    Font.setItalic(attr & 2);
    Font.setUnderline(attr & 4);
    Font.setStrikeOut(attr & 8);
}

// ---- Page mapping --------------------------------------------------------------------------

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

// ---- Pens ----------------------------------------------------------------------------------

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

// ---- Paint ---------------------------------------------------------------------------------

void TGraph::Paint(QPainter &Canvas, int W, int H)
{
    if (W <= 0 || H <= 0)
        return;
    TargetWidth = W;
    TargetHeight = H;
    takeLook();
    const TGraphRect &edge = m_look->FrameRect;
    Mapping saved;
    Canvas.save();
    BeginMapping(Canvas, saved);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const QRect frame(edge.Left, edge.Top, edge.Width(), edge.Height());
    const QColor back = paletteColor(m_look->BackColor);
    Canvas.setPen(pagePen(back, 0));
    Canvas.setBrush(back);
    Canvas.drawRect(frame);
    Canvas.setBrush(Qt::NoBrush);
    const bool room = hasRoom();
    if (m_look->FrameOn && room) {
        Canvas.setPen(pagePen(Qt::black, 20, Qt::SolidLine));
        Canvas.drawRect(frame);
    }
    PlotRect = { edge.Left + 21, edge.Top + 21, edge.Right - 21, edge.Bottom - 21 };
    Canvas.setPen(pagePen(Qt::black, 1));

    if (room && Device && ColumnCount > 0 && Device->GetChannel(0)) {
        DrawLegend(Canvas, PlotRect);
        const int legendBottom = PlotRect.Top;
        const int timeAxis = DrawTimeAxis(Canvas, PlotRect);
        TGraphRect axisRect { edge.Left + 3, PlotRect.Top, PlotRect.Right, PlotRect.Bottom };
        DrawYAxes(Canvas, axisRect);
        PlotRect.Top = axisRect.Top;
        // The room of the curves: nothing of them crosses the Y-axis line, the time axis line,
        // the legend or the frame.
        DrawCurves(
            Canvas, PlotRect, { axisRect.Left, legendBottom, edge.Right - 21, timeAxis });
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
    copy->takeLook();
    copy->m_paper = true;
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
