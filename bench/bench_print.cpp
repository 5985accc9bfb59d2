// Printing the graph of a large device to a PDF file through the data window's Print, against
// printing the same page plainly: time and file size.
//
// The plain page carries everything the printed graph page carries, in the same fonts, pens and
// places: the head (logo, title, serial number, user), the frame, the legend with its symbols,
// both axes with their ticks and labels, the curves and their symbols. What the graph draws is
// recorded once, before the measurement, as plain drawing steps in the printer's whole pixels
// (the curves as the polylines the graph reduces them to, each symbol as its rectangle,
// ellipse, polygon or strokes), and the plain print draws those steps with QPainter onto the
// same printer, into a PDF file of the same page size and orientation, setting a pen, brush or
// font only where it changes. So the plain side neither walks the million rows nor lays out the
// page: both stay in the print's time.
//
// Both sides are measured in turn (A, B, A, B, ...) in one program; the medians of the pair
// ratios are reported.
#include "BenchMain.h"
#include "BigDevice.h"

#include "FilePrint.h"
#include "Filewin.h"
#include "Graph.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr int Rows = 1000000;
constexpr int Curves = 6;
constexpr int Sessions = 10;
constexpr int Pairs = 7;

// ---- The page as plain drawing steps -------------------------------------------------------

struct TextStep
{
    QTransform Transform; // the page's mapping the text is drawn under
    QFont Font;
    QPointF At;
    QString Text;
};
struct LinesStep
{
    std::vector<QLine> Lines;
};
struct RectsStep
{
    std::vector<QRect> Rects;
};
struct EllipseStep
{
    QRect Rect;
};
struct PolygonStep
{
    std::vector<QPoint> Points;
    bool Closed = false; // a filled polygon; else a polyline
};
struct PointsStep
{
    std::vector<QPoint> Points;
};
struct PathStep
{
    QPainterPath Path;
};
struct ImageStep
{
    QRect Target;
    QImage Image;
};

// One drawing step with the pen and brush it is drawn with; all but texts in printer pixels.
struct Step
{
    QPen Pen;
    QBrush Brush;
    std::variant<TextStep, LinesStep, RectsStep, EllipseStep, PolygonStep, PointsStep, PathStep,
        ImageStep>
        What;
};

// A paint engine that keeps what is drawn on it as steps, mapped to whole device pixels; texts
// keep the mapping they are drawn under. The clip the graph sets around its curves is left out:
// nothing shows outside it but the edge of a symbol on the plot area's border.
class StepEngine : public QPaintEngine
{
public:
    explicit StepEngine(std::vector<Step> &Steps)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_steps(Steps)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &State) override
    {
        const QPaintEngine::DirtyFlags dirty = State.state();
        if (dirty & DirtyPen)
            m_pen = State.pen();
        if (dirty & DirtyBrush)
            m_brush = State.brush();
        if (dirty & DirtyTransform)
            m_transform = State.transform();
    }

    void drawTextItem(const QPointF &At, const QTextItem &Item) override
    {
        add(TextStep { m_transform, Item.font(), At, Item.text() }, QBrush());
    }
    // Lines or rectangles drawn one after the other with the same pen and brush are kept as
    // one step: the plain print draws them in one call.
    void drawLines(const QLineF *Lines, int Count) override
    {
        LinesStep step;
        for (int i = 0; i < Count; ++i)
            step.Lines.emplace_back(pixel(Lines[i].p1()), pixel(Lines[i].p2()));
        if (auto *last = sameAsLast<LinesStep>(QBrush()))
            last->Lines.insert(last->Lines.end(), step.Lines.begin(), step.Lines.end());
        else
            add(std::move(step), QBrush());
    }
    void drawRects(const QRectF *Rects, int Count) override
    {
        RectsStep step;
        for (int i = 0; i < Count; ++i)
            step.Rects.push_back(pixels(Rects[i]));
        if (auto *last = sameAsLast<RectsStep>(m_brush))
            last->Rects.insert(last->Rects.end(), step.Rects.begin(), step.Rects.end());
        else
            add(std::move(step), m_brush);
    }
    void drawEllipse(const QRectF &Rect) override { add(EllipseStep { pixels(Rect) }, m_brush); }
    void drawPolygon(const QPointF *Points, int Count, PolygonDrawMode Mode) override
    {
        PolygonStep step;
        step.Closed = Mode != PolylineMode;
        step.Points.reserve(size_t(Count));
        for (int i = 0; i < Count; ++i)
            step.Points.push_back(pixel(Points[i]));
        const QBrush brush = step.Closed ? m_brush : QBrush();
        add(std::move(step), brush);
    }
    void drawPoints(const QPointF *Points, int Count) override
    {
        PointsStep step;
        for (int i = 0; i < Count; ++i)
            step.Points.push_back(pixel(Points[i]));
        add(std::move(step), QBrush());
    }
    void drawPath(const QPainterPath &Path) override
    {
        add(PathStep { m_transform.map(Path) }, m_brush);
    }
    void drawImage(const QRectF &Target, const QImage &Image, const QRectF &Source,
        Qt::ImageConversionFlags) override
    {
        add(ImageStep { pixels(Target), Image.copy(Source.toRect()) }, QBrush());
    }
    void drawPixmap(const QRectF &Target, const QPixmap &Pixmap, const QRectF &Source) override
    {
        drawImage(Target, Pixmap.toImage(), Source, Qt::AutoColor);
    }

private:
    QPoint pixel(const QPointF &P) const { return m_transform.map(P).toPoint(); }
    QRect pixels(const QRectF &R) const { return m_transform.mapRect(R).toRect(); }

    // The pen as it is drawn without the page's mapping: its width in device pixels.
    QPen devicePen() const
    {
        QPen pen = m_pen;
        if (!pen.isCosmetic())
            pen.setWidthF(pen.widthF() * std::sqrt(std::abs(m_transform.determinant())));
        return pen;
    }

    template <typename What>
    void add(What &&Shape, const QBrush &Brush)
    {
        const bool text = std::is_same_v<std::decay_t<What>, TextStep>;
        m_steps.push_back(Step { text ? m_pen : devicePen(), Brush, std::forward<What>(Shape) });
    }

    // The last step, when it is of this kind and drawn with this brush and the pen.
    template <typename What>
    What *sameAsLast(const QBrush &Brush)
    {
        if (m_steps.empty() || m_steps.back().Brush != Brush || m_steps.back().Pen != devicePen())
            return nullptr;
        return std::get_if<What>(&m_steps.back().What);
    }

    std::vector<Step> &m_steps;
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
};

// A page of the printer's size and resolution that keeps what is drawn on it.
class StepPage : public QPaintDevice
{
public:
    explicit StepPage(const QPrinter &Printer)
        : m_engine(Steps)
        , m_width(Printer.width())
        , m_height(Printer.height())
        , m_widthMM(Printer.widthMM())
        , m_heightMM(Printer.heightMM())
        , m_dpiX(Printer.logicalDpiX())
        , m_dpiY(Printer.logicalDpiY())
    {
    }
    ~StepPage() override = default;
    QPaintEngine *paintEngine() const override { return &m_engine; }

    std::vector<Step> Steps;

protected:
    int metric(PaintDeviceMetric Metric) const override
    {
        switch (Metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmWidthMM:
            return m_widthMM;
        case PdmHeightMM:
            return m_heightMM;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    mutable StepEngine m_engine;
    int m_width, m_height, m_widthMM, m_heightMM, m_dpiX, m_dpiY;
};

// The steps drawn plainly: a pen, brush, font or mapping is set only where it changes.
void drawSteps(QPainter &Painter, const std::vector<Step> &Steps)
{
    QTransform mapping;
    bool mapped = false;
    for (const Step &step : Steps) {
        if (Painter.pen() != step.Pen)
            Painter.setPen(step.Pen);
        if (Painter.brush() != step.Brush)
            Painter.setBrush(step.Brush);
        const auto *text = std::get_if<TextStep>(&step.What);
        const QTransform &wanted = text ? text->Transform : QTransform();
        if (!mapped || mapping != wanted) {
            Painter.setTransform(wanted);
            mapping = wanted;
            mapped = true;
        }
        if (text) {
            if (Painter.font() != text->Font)
                Painter.setFont(text->Font);
            Painter.drawText(text->At, text->Text);
        } else if (const auto *lines = std::get_if<LinesStep>(&step.What)) {
            Painter.drawLines(lines->Lines.data(), int(lines->Lines.size()));
        } else if (const auto *rects = std::get_if<RectsStep>(&step.What)) {
            Painter.drawRects(rects->Rects.data(), int(rects->Rects.size()));
        } else if (const auto *ellipse = std::get_if<EllipseStep>(&step.What)) {
            Painter.drawEllipse(ellipse->Rect);
        } else if (const auto *polygon = std::get_if<PolygonStep>(&step.What)) {
            if (polygon->Closed)
                Painter.drawPolygon(polygon->Points.data(), int(polygon->Points.size()));
            else
                Painter.drawPolyline(polygon->Points.data(), int(polygon->Points.size()));
        } else if (const auto *points = std::get_if<PointsStep>(&step.What)) {
            Painter.drawPoints(points->Points.data(), int(points->Points.size()));
        } else if (const auto *path = std::get_if<PathStep>(&step.What)) {
            Painter.drawPath(path->Path);
        } else if (const auto *image = std::get_if<ImageStep>(&step.What)) {
            Painter.drawImage(image->Target, image->Image);
        }
    }
}

// ---- The head as the print draws it ----------------------------------------------------------

struct HeadLabel
{
    QFont Font;
    QColor Colour;
    QPoint At; // the left end of the base line, in printer pixels
    QString Text;
};

struct Head
{
    QRect LogoRect;
    QImage Logo;
    std::vector<HeadLabel> Labels;
};

// The window's head on paper: the logo scaled to the printer's pixels, each label's text in its
// font at its size in points, at its place scaled to the printer's pixels.
Head headOf(const TFileChild &Window, QPrinter &Printer)
{
    Head head;
    const auto *logo = Window.findChild<QLabel *>(QStringLiteral("Logo"));
    head.LogoRect = QRect(0, 0, Window.PrnScaleX(logo->width()), Window.PrnScaleY(logo->height()));
    head.Logo = logo->pixmap().toImage();
    QPainter measure(&Printer);
    for (const char *name : { "Header", "DevSerialNo", "DevUser" }) {
        const auto *label = Window.findChild<QLabel *>(QLatin1String(name));
        QFont font = label->font();
        if (font.pixelSize() > 0)
            font.setPointSizeF(font.pixelSize() * 72.0 / Window.logicalDpiY());
        measure.setFont(font);
        const int ascent = measure.fontMetrics().ascent();
        head.Labels.push_back({ font, label->palette().color(QPalette::WindowText),
            QPoint(Window.PrnScaleX(label->x()), Window.PrnScaleY(label->y()) + ascent),
            label->text() });
    }
    measure.end();
    return head;
}

void drawHead(QPainter &Painter, const Head &H)
{
    Painter.drawImage(H.LogoRect, H.Logo);
    for (const HeadLabel &label : H.Labels) {
        Painter.setFont(label.Font);
        Painter.setPen(label.Colour);
        Painter.drawText(label.At, label.Text);
    }
}

// ---- The benchmark -------------------------------------------------------------------------

void BM_PrintGraph(benchmark::State &state)
{
    resetSettingsToDefaults();
    QTemporaryDir dir;
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    const QString probe = dir.filePath(QStringLiteral("probe.pdf"));
    DataDir = dir.path();

    TFileChild window;
    window.setWindowTitle(QStringLiteral("big.GDF"));
    window.resize(1000, 750);
    window.SetDevice(kbench::bigGasDevice(Rows, Curves, Sessions).release());
    window.SetViewGraph();
    window.show();
    // The window's parts, found by name as the tests find them.
    auto *print = window.findChild<QAction *>(QStringLiteral("ActionPrint"));
    const QWidget *surface = window.findChild<QWidget *>(QStringLiteral("PaintBox1"));
    const QWidget *headPanel = window.findChild<QWidget *>(QStringLiteral("Head"));
    // Enabled by the main window when the window becomes the active one.
    print->setEnabled(true);
    QApplication::processEvents();
    window.setFileNameDialog([&](QWidget *, const QString &, const QString &, const QString &,
                                 bool) { return printed; });
    QPrinter *printer = Printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    TGraph &graph = *window.Graph();
    QImage screen(surface->size(), QImage::Format_RGB32);
    // The screen has drawn the graph before anyone prints it: its reduction is the screen's, so
    // each print reduces the curves for the paper anew.
    const auto paintScreen = [&] {
        QPainter painter(&screen);
        graph.Paint(painter, screen.width(), screen.height());
    };

    // One print first, as the user's would be; then the page it drew, recorded as steps: the
    // graph below the head's room on the printer's page, as the print places it.
    paintScreen();
    print->trigger();
    printer->setPageOrientation(GraphOrientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setOutputFileName(probe);
    const Head head = headOf(window, *printer);
    StepPage page(*printer);
    const double recording = kbench::seconds([&] {
        const int top = window.PrnScaleY(headPanel->height() + 10);
        QPainter painter(&page);
        painter.setViewport(0, top, printer->width(), printer->height());
        graph.PaperCopy()->RenderTo(painter, printer->width(), printer->height());
    });
    const auto printPlain = [&] {
        printer->setOutputFileName(plain);
        QPainter painter(printer);
        drawHead(painter, head);
        drawSteps(painter, page.Steps);
    };
    if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
        std::fprintf(stderr, "plain page: %zu steps, recorded in %.1f ms\n", page.Steps.size(),
            recording * 1e3);

    if (page.Steps.empty()) {
        state.SkipWithError("the graph drew nothing");
        return;
    }

    std::vector<double> times, sizes;
    for (auto _ : state) {
        for (int pair = 0; pair < Pairs; ++pair) {
            QFile::remove(printed);
            QFile::remove(plain);
            paintScreen();
            const double a = kbench::seconds([&] { print->trigger(); });
            const double b = kbench::seconds(printPlain);
            const double sizeA = double(QFileInfo(printed).size());
            const double sizeB = double(QFileInfo(plain).size());
            if (sizeA <= 0 || sizeB <= 0) {
                state.SkipWithError("a print wrote no file");
                return;
            }
            if (qEnvironmentVariableIsSet("KESTROVA_BENCH_VERBOSE"))
                std::fprintf(stderr, "print %.1f ms %.0f KB, plain page %.1f ms %.0f KB\n", a * 1e3,
                    sizeA / 1024, b * 1e3, sizeB / 1024);
            times.push_back(a / b);
            sizes.push_back(sizeA / sizeB);
        }
    }
    state.counters["time"] = kbench::median(times);
    state.counters["size"] = kbench::median(sizes);
}
BENCHMARK(BM_PrintGraph)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return kbench::run(argc, argv,
        {
            // The window's print to PDF against the plain print of the same page (head, frame,
            // legend, axes, curves and symbols drawn from recorded steps onto the same printer):
            // time. The print also walks the rows and lays out the page, and its progress loop
            // looks for the finished page every 20 ms.
            { "print_pdf_vs_plain_page", "BM_PrintGraph/iterations:1", "", "time", 2.5 },
            // The same two PDF files: size.
            { "print_pdf_size_vs_plain_page", "BM_PrintGraph/iterations:1", "", "size", 1.1 },
        });
}
