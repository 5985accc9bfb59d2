// The legend and the axes: what each takes from the page, and their texts and ticks.

#include "Graph.h"
#include "GraphParts.h"

#include <QFont>
#include <QFontMetrics>

using namespace graphgeo;
using namespace graphdetail;

namespace {

// The text of a time-axis label at instrument time t.
QString timeLabel(double t)
{
    return timeText(SekToDateTime(clampToInt32(RoundEven(t))));
}

// Rounds and clamps t exactly as timeLabel does, so the time and the date shown for one instant
// come from the same whole value.
QString dateLabel(double t)
{
    return dateText(SekToDateTime(clampToInt32(RoundEven(t))));
}

// QPainter places text by its baseline. Adding the ascent lets callers give the top edge of the
// line instead.
void drawTextAt(QPainter &Canvas, const QFontMetrics &Metrics, int X, int Top, const QString &Text)
{
    Canvas.drawText(QPoint(X, Top + Metrics.ascent()), Text);
}

// A channel's values in one session, looked up by row key in ascending key order: the same

} // namespace

// ---- Layout --------------------------------------------------------------------------------

void TGraph::fillColorIndex(TDLSpHead &Channel, int Column) const
{
    // Index 0 means no colour is assigned yet; an index already set is kept. Otherwise it follows
    // from the column and is stored in the channel: column 3 gets 4, column 16 wraps to 1.
    if (Channel.GetColorIndex() != 0)
        return;
    // Column 15 and later would run past the sixteen colours: wrap through the first fifteen.
    Channel.SetColorIndex(Column < 15 ? Column + 1 : ((Column - 1) % 15) + 1);
}

// DrawLegend and DrawYAxes both take their column widths from here, which keeps a curve's legend
// above its axis numbers. The widest text and the longest one may be different texts;
// AxisColumnWidth combines the two figures.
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
        candidate(m, Channel.GetKindName(m_look->ShowDate));
        candidate(m, Channel.GetUnitName());
    }
    // The numbers are measured in the plain style in which DrawYAxes draws them, not in the
    // legend's style used above.
    ApplyTextStyle(font, 0);
    const QFontMetrics m(font);
    const int decimals = curveDecimals(Channel);
    candidate(m, fixedText(Channel.AxisMin, decimals));
    candidate(m, fixedText(Channel.AxisMax, decimals));
    if (Device && Device->HeaderRowCount() == 3)
        candidate(m, fromCp1252(Channel.GetAlias()));
    // The canvas is left with this font, so a caller that draws in another one has to set it after
    // measuring.
    Canvas.setFont(font);
    return AxisColumnWidth(widest, chars);
}

// Needs a Device. Each active curve moves R.Left right by its column, and R.Top ends below the
// last block drawn. DrawYAxes adds the same widths to R.Left, so one rectangle passed through both
// would count the columns twice.
void TGraph::DrawLegend(QPainter &Canvas, TGraphRect &R)
{
    const bool aliasLine = Device->HeaderRowCount() == 3;
    int finalY = R.Top;
    bool any = false;
    // Channel 0 supplies the horizontal axis, so the curves start at 1.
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
        // Each text ends 4 units left of the column's right edge, and y moves down one line for
        // the next text.
        auto line = [&](const QString &text) {
            drawTextAt(Canvas, m, R.Left - m.horizontalAdvance(text) - 4, y, text);
            y += m.height();
        };
        if (aliasLine)
            line(fromCp1252(channel->GetAlias()));
        line(channel->GetKindName(m_look->ShowDate));
        line(channel->GetUnitName());
        const int symSize = m_look->SymSize;
        // With a size of 20 and y at 60 after the texts, y becomes 70, the symbol is drawn at 80
        // and the block ends at 110. A size of 0 or less leaves the symbol and its space out.
        if (symSize > 0) {
            const int x = R.Left - w / 2;
            y += symSize / 2;
            QPen pen = pagePen(colour, 0, penStyle(channel->GetPenStyle()));
            Canvas.setPen(pen);
            Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
            DrawSymbol(Canvas, x, y + symSize / 2, channel->GetSymbol() - 1, true);
            y += 2 * symSize;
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

// Takes the room for the labels off R and returns the height of the axis line. R.Left must already
// be final, since the ticks are spread from it to the reduced R.Right.
int TGraph::DrawTimeAxis(QPainter &Canvas, TGraphRect &R)
{
    QFont font = GraphFont();
    ApplyTextStyle(font, 0);
    Canvas.setFont(font);
    const QFontMetrics m(font);
    Canvas.setPen(pagePen(Qt::black, 1));
    const TDLSpHead *c0 = Device->GetChannel(0);
    // The date line is this graph's own choice: an index column never turns the setting off.
    const bool isTime = c0 && c0->GetKind() == KindTime;
    const bool withDate = m_look->Date && isTime;
    // Without a channel 0 the range is 0 to 0, which TimeTicks widens before it divides.
    const double tmin = c0 ? c0->AxisMin : 0.0;
    const double tmax = c0 ? c0->AxisMax : 0.0;

    const QString t = timeLabel(tmax);
    const QString d = dateLabel(tmax);
    // The last label is centred on the right end of the axis, so half of it sticks out. The wider
    // of time and date is reserved even when no date line is drawn.
    R.Right -= std::max(m.horizontalAdvance(t), m.horizontalAdvance(d)) / 2;
    if (withDate)
        R.Bottom -= m.height();
    // With a line height of 20, a bottom of 1000 and a date line, the axis lies at 956, the times
    // start at 960 and the dates at 980, ending at 1000.
    R.Bottom -= m.height() + 4;

    const int y0 = R.Bottom + 4;
    const std::vector<TimeTick> ticks
        = TimeTicks(tmin, tmax, R.Left, R.Right, m_look->XTeil, isTime);
    // Every tick, but only the labels (time and date line together) that keep a blank's width
    // from their neighbours: long time texts on a narrow plot would run into each other.
    std::vector<LabelSpan> spans;
    spans.reserve(ticks.size());
    for (const TimeTick &tick : ticks) {
        const int timeWidth = m.horizontalAdvance(tick.Time);
        // The right end is the left end plus the full width, because halving drops a unit of an
        // odd width: 7 reaches from X - 3 to X + 4, just where the text is drawn below.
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
        // The tick mark of the previous round left its grid line pen set, so the text pen is
        // chosen anew.
        Canvas.setPen(pagePen(Qt::black, 1));
        if (labelled[k]) {
            drawTextAt(Canvas, m, tick.X - m.horizontalAdvance(tick.Time) / 2, y0, tick.Time);
            if (withDate)
                drawTextAt(Canvas, m, tick.X - m.horizontalAdvance(tick.Date) / 2, y0 + m.height(),
                    tick.Date);
        }
        Canvas.setPen(pagePen(Qt::black, m_look->GridLineWidth, Qt::SolidLine));
        Canvas.drawLine(tick.X, R.Bottom - 4, tick.X, R.Bottom + 4);
    }
    Canvas.setPen(pagePen(Qt::black, 3, Qt::SolidLine));
    Canvas.drawLine(R.Left, R.Bottom, R.Right, R.Bottom);
    const int line = R.Bottom;
    // The plot ends half a line above the axis. The caller gets the axis height separately because
    // R.Bottom no longer holds it.
    R.Bottom -= m.height() / 2;
    return line;
}

// Draws one column of numbers per active curve, then a single vertical line with ticks that all of
// them share. This works because every curve's range is split into the same number of divisions.
void TGraph::DrawYAxes(QPainter &Canvas, TGraphRect &R)
{
    QFont font = GraphFont();
    ApplyTextStyle(font, 0);
    const QFontMetrics m(font);
    const int h = m.height();
    const int divisions = Divisions(m_look->YTeil);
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
        // MapRange widens only its own copies. Without this call a flat range would give a step of
        // 0 and an offset that doesn't match the scale.
        WidenEqual(lo, hi);
        // With R.Top 100, a line height of 20, R.Bottom 510 and a range of 0 to 10, the scale is
        // -40 and yo is 500. The text for 10 then starts at 100 and that for 0 at 500, each
        // centred on its tick at 110 or 510.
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
    // DrawTimeAxis raised R.Bottom by half a line of the same font; adding it back makes the
    // vertical line meet the time axis.
    Canvas.drawLine(R.Left, R.Top, R.Left, R.Bottom + h / 2);
    const double d = double(R.Bottom - R.Top - h / 2) / divisions;
    Canvas.setPen(pagePen(Qt::black, m_look->GridLineWidth, Qt::SolidLine));
    for (int k = 0; k <= divisions; ++k) {
        const int y = static_cast<int>(RoundEven(R.Bottom - k * d));
        Canvas.drawLine(R.Left - 4, y, R.Left + 4, y);
    }
    // R.Top now lies on the topmost tick, so the rectangle handed back spans exactly the axis
    // range.
    R.Top += h / 2;
}
