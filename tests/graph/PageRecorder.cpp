/*
 * Turns painter calls into lists: the engine appends texts and straight lines to the public
 * vectors of the device that owns it, and drops pixmaps, images, paths and polygons. A text's
 * colour comes from the last pen change, so state updates must arrive before the text they affect.
 * Nothing empties the vectors between paintings.
 */
#include "PageRecorder.h"

#include <QPaintEngine>
#include <QTextItem>

#include <climits>

namespace {

class RecordingEngine : public QPaintEngine
{
public:
    // Claiming every feature leaves transforms to the engine, which ignores them, so coordinates
    // arrive untransformed.
    explicit RecordingEngine(PageRecorder &Page)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_page(Page)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &State) override
    {
        // Other state changes leave the remembered colour as it is.
        if (State.state() & QPaintEngine::DirtyPen)
            m_colour = State.pen().color();
    }
    void drawTextItem(const QPointF &At, const QTextItem &Item) override
    {
        m_page.texts.push_back({ Item.text(), At, Item.width(), m_colour });
    }
    void drawLines(const QLineF *Lines, int Count) override
    {
        m_page.lines.insert(m_page.lines.end(), Lines, Lines + Count);
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawImage(
        const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
    }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { }

private:
    PageRecorder &m_page;
    QColor m_colour;
};

} // namespace

PageRecorder::PageRecorder(int Width, int Height)
    : m_size(Width, Height)
    , m_engine(std::make_unique<RecordingEngine>(*this))
{
}

// Defined here because deleting the engine needs the complete QPaintEngine type.
PageRecorder::~PageRecorder() = default;

QPaintEngine *PageRecorder::paintEngine() const
{
    return m_engine.get();
}

int PageRecorder::metric(PaintDeviceMetric Metric) const
{
    switch (Metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        // 25.4 mm per inch at 96 dpi in whole numbers: 960 wide gives 254 mm, and fractions are
        // cut off.
        return m_size.width() * 254 / 960;
    case PdmHeightMM:
        return m_size.height() * 254 / 960;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDevicePixelRatio:
        return 1;
    default:
        return QPaintDevice::metric(Metric);
    }
}
