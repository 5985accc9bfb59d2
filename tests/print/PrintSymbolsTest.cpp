// The curve symbols on paper (printer, PDF, pictures): drawn opaque, a symbol that a later one
// of its curve repeats at the same centre is left out, and what is left must look exactly as if
// all had been drawn; the symbols lie where the screen has them.
#include "DataFileGen.h"
#include "Devdat.h"
#include "Graph.h"
#include "Settings.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using graphgeo::LastAtEachCentre;

TEST(PrintSymbols, OnlyTheLastAtEachCentreIsKept)
{
    struct Case
    {
        std::vector<QPoint> centres;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        { {}, {} },
        { { { 5, 5 } }, { true } },
        { { { 1, 2 }, { 2, 1 }, { 1, 3 } }, { true, true, true } },
        { { { 7, 7 }, { 7, 7 }, { 7, 7 } }, { false, false, true } },
        { { { 1, 1 }, { 2, 2 }, { 1, 1 }, { 3, 3 }, { 2, 2 } },
            { false, false, true, true, true } },
        { { { -4, 9 }, { 9, -4 }, { -4, 9 }, { 9, -4 } }, { false, false, true, true } },
        { { { INT_MIN, INT_MAX }, { INT_MIN, INT_MAX }, { INT_MAX, INT_MIN } },
            { false, true, true } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(LastAtEachCentre(c.centres), c.kept) << "with " << c.centres.size() << " centres";
}

TEST(PrintSymbols, LeavingOutRepeatedSymbolsChangesNoPixel)
{
    // Symbols crowded and repeated at the same centres, overlapping each other as on a noisy
    // curve: drawn opaque, all of them and only the kept ones give the same picture.
    std::vector<QPoint> centres;
    for (int i = 0; i < 300; ++i)
        centres.emplace_back(30 + (i * 7) % 11 * 4, 40 + (i * 13) % 7 * 5);
    const std::vector<bool> kept = LastAtEachCentre(centres);
    ASSERT_LT(std::count(kept.begin(), kept.end(), true), 250);
    for (int symbol = 1; symbol <= 6; ++symbol) {
        for (const Qt::PenStyle style : { Qt::SolidLine, Qt::DashLine }) {
            const auto draw = [&](bool all) {
                QImage image(200, 120, QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setPen(QPen(QColor(0x80, 0, 0x80), 0, style));
                for (size_t i = 0; i < centres.size(); ++i) {
                    if (all || kept[i])
                        DrawGraphSymbol(painter, symbol, centres[i], 6);
                }
                return image;
            };
            EXPECT_EQ(draw(true), draw(false)) << "symbol " << symbol << " pen style " << style;
        }
    }
}

int inked(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

TEST(PrintSymbols, SymbolsOnPaperLieWhereTheScreenHasThem)
{
    // A few rows far apart: every point gets its symbol and no two symbols meet. Printed to a
    // PDF file and rendered again, the graph has ink where the screen's graph has it, symbol by
    // symbol, for every kind.
    resetSettingsToDefaults();
    SymSize = 100;
    DataFileShape shape;
    shape.sessions = 1;
    shape.rows = 6;
    shape.valueChannels = 1;
    shape.interval = 3600;
    const auto device = makeDevice(shape);
    const QRect target(0, 0, 1600, 1200);
    QTemporaryDir dir;
    for (int symbol = 1; symbol <= 6; ++symbol) {
        TGraph graph;
        graph.AssignDevice(device.get());
        int colour = 0, line = 0, mode = 0, kind = 0, width = 0;
        QString min, max;
        graph.GetCurveParams(0, colour, line, mode, kind, width, min, max);
        graph.SetCurveParams(0, colour, line, mode, symbol, width, min, max);
        QPdfWriter writer(dir.filePath(QStringLiteral("symbols.pdf")));
        writer.setResolution(600);
        writer.setPageMargins(QMarginsF());
        writer.setPageSize(QPageSize(
            QSizeF(target.width() * 72.0 / 600, target.height() * 72.0 / 600), QPageSize::Point));
        {
            QPainter painter(&writer);
            graph.RenderTo(painter, target);
        }
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("600"), QStringLiteral("-aa"),
                QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"),
                QStringLiteral("-png"), QStringLiteral("-singlefile"),
                dir.filePath(QStringLiteral("symbols.pdf")),
                dir.filePath(QStringLiteral("paper")) });
        ASSERT_TRUE(pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0);
        const QImage paper = QImage(dir.filePath(QStringLiteral("paper.png")))
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(paper.size(), target.size()) << "symbol " << symbol;
        QImage screen(target.size(), QImage::Format_RGB32);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            graph.RenderTo(painter, target);
        }
        const TGraphRect plot = graph.GetPlotRect();
        const double scale = double(target.width()) / graphgeo::PageWidth;
        const QRect area = QRect(QPoint(int(plot.Left * scale), int(plot.Top * scale)),
                               QPoint(int(plot.Right * scale), int(plot.Bottom * scale)))
                               .adjusted(-20, -20, 20, 20)
            & target.adjusted(2, 2, -2, -2);
        const int screenInk = inked(screen, area);
        ASSERT_GT(screenInk, 6 * 40) << "symbol " << symbol;
        // Ink in one with no ink within two pixels in the other: rounding to whole pixels may move
        // an edge or a thin line by one, and rasterizers differ by one.
        const auto ink = [](const QImage &image, int x, int y) {
            return (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        };
        const auto near = [&](const QImage &image, int x, int y) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (ink(image, x + dx, y + dy))
                        return true;
            return false;
        };
        int differing = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                differing += (ink(paper, x, y) && !near(screen, x, y))
                    || (ink(screen, x, y) && !near(paper, x, y));
        EXPECT_LT(differing, 30) << "symbol " << symbol;
    }
}

} // namespace
