// The curves on a target: the cache key, the pieces drawn directly, or the layer that inverts them
// all at once.

#include "Graph.h"
#include "GraphParts.h"

using namespace graphgeo;
using namespace graphdetail;

// ---- Curves --------------------------------------------------------------------------------

void TGraph::DrawCurves(QPainter &Canvas, const TGraphRect &R, const TGraphRect &Room)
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
    key.SymSize = m_look->SymSize;
    key.SymDelta = m_look->SymDelta;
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

    // Nothing of a curve lies outside the plot area but what a point on its edge draws, its
    // symbol and its line's width, and that only short of the axes, the legend and the frame.
    int lineWidth = 0;
    for (const CurveKey &ck : m_cache->Key.Curves)
        lineWidth = std::max(lineWidth, ck.LineWidth);
    const int onePixel = int(
        std::ceil(std::max(double(PageWidth) / TargetWidth, double(PageHeight) / TargetHeight)));
    const int reach = std::clamp(m_look->SymSize, 0, PageWidth) + lineWidth / 2 + onePixel;
    const QRectF area(
        QPointF(std::max(R.Left - reach, Room.Left), std::max(R.Top - reach, Room.Top)),
        QPointF(std::min(R.Right + reach, Room.Right), std::min(R.Bottom + reach, Room.Bottom)));
    Canvas.save();
    Canvas.setClipRect(area, Qt::IntersectClip);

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
            picture.SymbolPoints, m_look->SymSize, opaque, m_stop);
    }
    Canvas.setCompositionMode(mode);
    Canvas.restore();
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
                    inverter.Stroke(
                        pen, picture.Points.data() + from, end - from, -origin - area.topLeft());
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
