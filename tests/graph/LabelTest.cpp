// The texts and ticks of the axes as the graph draws them, recorded in page units: time labels
// that keep apart on a narrow plot, and value axes labelled whatever numbers the curves hold.
#include "Graph.h"
#include "GraphFixture.h"
#include "PageRecorder.h"
#include "Settings.h"

#include <QImage>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace graphfixture;

namespace {

// The graph drawn on the recorder, and into an image of its size.
void record(TGraph &graph, PageRecorder &page)
{
    const int w = page.width(), h = page.height();
    {
        QPainter painter(&page);
        graph.Paint(painter, w, h);
    }
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    graph.Paint(painter, w, h);
}

TEST_F(GraphTest, TimeLabelsOfANarrowPlotKeepApart)
{
    // Long English times ("8:00:00 AM") under six value axes, on screen and on a page.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const bool withDate : { true, false }) {
        Date = withDate;
        DeviceShape shape;
        shape.valueColumns = 6;
        shape.decimals = std::vector<int>(6, 3);
        SessionData session;
        for (int r = 0; r < 50; ++r)
            session.times.push_back(T0 + r * 1800);
        for (int c = 0; c < 6; ++c) {
            std::vector<Cell> cells;
            for (int r = 0; r < 50; ++r)
                cells.push_back(Cell::num(-12345.678 + r * 1000.5 * (c + 1)));
            session.columns.push_back(cells);
        }
        shape.sessions.push_back(session);
        auto device = makeDevice(shape);
        // Curves in colours other than the black of the time labels.
        for (int c = 1; c <= 6; ++c)
            device->GetChannel(c)->SetColorIndex(c + 1);
        TGraph graph;
        graph.AssignDevice(device.get());
        {
            SCOPED_TRACE(withDate);
            PageRecorder page(640, 480);
            record(graph, page);
            const TGraphRect plot = graph.GetPlotRect();
            const TDLSpHead &c0 = *device->GetChannel(0);
            const auto ticks
                = graphgeo::TimeTicks(c0.AxisMin, c0.AxisMax, plot.Left, plot.Right, XTeil, true);
            ASSERT_EQ(ticks.size(), size_t(XTeil + 1));
            ASSERT_TRUE(ticks[0].Time.endsWith(QLatin1String("AM"))
                || ticks[0].Time.endsWith(QLatin1String("PM")));

            // Every tick: a short upright line across the time axis.
            const auto ticksDrawn = std::count_if(page.lines.begin(), page.lines.end(),
                [&](const QLineF &l) { return l.x1() == l.x2() && std::abs(l.dy()) == 8; });
            EXPECT_EQ(ticksDrawn, XTeil + 1);

            // The labels: the black texts below the plot, a line of times and one of dates.
            std::vector<std::vector<PageRecorder::Text>> lines;
            std::vector<qreal> baselines;
            for (const PageRecorder::Text &t : page.texts) {
                if (t.at.y() <= plot.Bottom || t.colour != Qt::black)
                    continue;
                auto at = std::find(baselines.begin(), baselines.end(), t.at.y());
                if (at == baselines.end()) {
                    baselines.push_back(t.at.y());
                    lines.emplace_back();
                    at = baselines.end() - 1;
                }
                lines[size_t(at - baselines.begin())].push_back(t);
            }
            ASSERT_EQ(lines.size(), withDate ? 2u : 1u);
            for (auto &line : lines) {
                std::sort(line.begin(), line.end(),
                    [](const auto &a, const auto &b) { return a.left() < b.left(); });
                for (size_t k = 1; k < line.size(); ++k)
                    EXPECT_LT(line[k - 1].right(), line[k].left())
                        << line[k - 1].text.toStdString() << " | " << line[k].text.toStdString();
            }
            // Some labels left out, the first and the last kept.
            const auto &times = lines[size_t(
                std::min_element(baselines.begin(), baselines.end()) - baselines.begin())];
            EXPECT_LT(times.size(), ticks.size());
            EXPECT_GE(times.size(), 2u);
            EXPECT_EQ(times.front().text, ticks.front().Time);
            EXPECT_EQ(times.back().text, ticks.back().Time);
        }
    }
}

TEST_F(GraphTest, ValueAxesAreLabelledWhateverTheValues)
{
    struct Case
    {
        const char *name;
        std::vector<Cell> cells;
        int scaleMode;
        double manualMin, manualMax; // taken in scale mode 2
        double min, max;
    } cases[] = {
        { "only not a number", { Cell::num(NAN), Cell::num(NAN) }, 0, 0, 0, -0.001, 0.001 },
        { "one row", { Cell::num(NAN) }, 1, 0, 0, -0.001, 0.001 },
        { "infinities among numbers",
            { Cell::num(37), Cell::num(INFINITY), Cell::num(NAN), Cell::num(-INFINITY),
                Cell::num(412) },
            1, 0, 0, 35, 415 },
        { "only infinities", { Cell::num(-INFINITY), Cell::num(INFINITY) }, 0, 0, 0, -0.001,
            0.001 },
        { "manual limits not a number", { Cell::num(37), Cell::num(412) }, 2, NAN, INFINITY, 0,
            500 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = curveDevice(c.cells);
        TDLSpHead &channel = *device->GetChannel(1);
        channel.SetColorIndex(10);
        channel.ScaleMode = c.scaleMode;
        channel.SetAxisRange(c.manualMin, c.manualMax);
        TGraph graph;
        graph.AssignDevice(device.get());
        EXPECT_EQ(channel.AxisMin, c.min);
        EXPECT_EQ(channel.AxisMax, c.max);

        PageRecorder page(800, 600);
        record(graph, page);
        // The axis labels: the curve's texts that are numbers, one per division, on the page.
        const QColor colour = Palette16[size_t(channel.GetColorIndex() - 1)];
        std::vector<double> labels;
        for (const PageRecorder::Text &t : page.texts) {
            bool number = false;
            const double v = QLocale().toDouble(t.text, &number);
            if (t.colour != colour || !number)
                continue;
            EXPECT_TRUE(std::isfinite(v)) << t.text.toStdString();
            EXPECT_GT(t.at.y(), 0);
            EXPECT_LT(t.at.y(), graphgeo::PageHeight);
            labels.push_back(v);
        }
        EXPECT_EQ(labels.size(), size_t(YTeil + 1));
    }
}

} // namespace
