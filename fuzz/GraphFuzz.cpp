// Feeds bytes to the data-file window's two views. A device that loads is read cell by cell
// through the table services, as the table shows it, and painted by the graph into a small
// picture, as the graph view shows it. Checked on the way:
// - a cell's bytes (export, printing) are its screen text in Windows-1252, with the same
//   style and alignment; the same for the header cells;
// - autoscale gives every curve the range of the finite numbers the table shows for it (when
//   every value list keeps its times in order, which is what both rely on), a range that is
//   itself finite;
// - painting again gives the same picture; the cursor line and the crosshair erase
//   themselves;
// - a curve scaled by 1 (mapped row by row) paints the same picture as the plain curve
//   (mapped by value).
#include "Devdat.h"
#include "FuzzApp.h"
#include "Graph.h"
#include "LoadDevice.h"
#include "Settings.h"
#include "Tools.h"

#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Width = 200;
constexpr int Height = 150;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "graph fuzz: %s\n", what);
        std::abort();
    }
}

// Every cell and header cell as the table, the export and the print read them. Rows just
// outside the table are empty.
void readTable(const TDevice &device, qint64 rows)
{
    const int columns = device.GetChannelCount();
    for (int col = -1; col <= columns; ++col) {
        for (int kind = 0; kind <= 2; ++kind) {
            int style = -1, colorIndex = -1, styleText = -1, colorIndexText = -1;
            QByteArray bytes;
            QString text;
            device.GetHeaderCell(col, kind, style, colorIndex, bytes);
            device.GetHeaderCellText(col, kind, styleText, colorIndexText, text);
            check(style == styleText && colorIndex == colorIndexText && bytes == toCp1252(text),
                "header cell bytes differ from its text");
        }
    }
    for (qint64 row = -1; row <= rows; ++row) {
        const int r = int(std::clamp<qint64>(row, INT_MIN, INT_MAX));
        for (int col = 0; col < std::max(columns, 1); ++col) {
            int level = -1, levelText = -1;
            char align = '?', alignText = '?';
            QByteArray bytes;
            QString text;
            device.GetCell(col, r, level, align, bytes);
            device.GetCellText(col, r, levelText, alignText, text);
            check(level == levelText && align == alignText && bytes == toCp1252(text),
                "cell bytes differ from its text");
            if (row < 0 || row == rows)
                check(text.isEmpty() && level == 0, "a row outside the table has a cell");
            double value = 0;
            int status = 0, type = 0, decimals = 0;
            device.GetCellValue(col, r, value, status, type, decimals);
        }
    }
}

// Every value list keeps its times in ascending order (equal times side by side).
bool listsInOrder(const TDevice &device)
{
    const TSpHeadList &channels = device.Channels();
    for (int i = 0; i < channels.Count(); ++i) {
        for (int s = 0; s < channels[i]->Sessions().Count(); ++s) {
            const TValueList &list = channels[i]->Sessions().Object(s)->Values;
            for (int k = 1; k < list.Count(); ++k) {
                if (list[k].GetTime() < list[k - 1].GetTime())
                    return false;
            }
        }
    }
    return true;
}

// Each display column shows a channel of its own.
bool columnsDistinct(const TDevice &device)
{
    std::vector<const TDLSpHead *> shown;
    for (int col = 0; col < device.GetChannelCount(); ++col) {
        if (const TDLSpHead *channel = device.GetChannel(col))
            shown.push_back(channel);
    }
    std::sort(shown.begin(), shown.end());
    return std::adjacent_find(shown.begin(), shown.end()) == shown.end();
}

// The range autoscale gives each column it scales, from the finite numbers the table holds
// for the column's rows, taken one by one in row order.
void checkAutoScale(const TDevice &device, qint64 rows)
{
    for (int col = 0; col < device.GetChannelCount(); ++col) {
        const TDLSpHead *channel = device.GetChannel(col);
        // Manual limits are kept when they are finite numbers.
        if (!channel
            || (channel->ScaleMode >= 2 && std::isfinite(channel->AxisMin)
                && std::isfinite(channel->AxisMax)))
            continue;
        const bool timeColumn = channel->GetChannelType() == 0;
        if (!timeColumn && !(channel->GetChannelType() == 1 && channel->Active))
            continue;
        bool seeded = false;
        double lo = 0, hi = 0;
        for (qint64 row = 0; row < rows; ++row) {
            double value = 0;
            int status = 0, type = 0, decimals = 0;
            device.GetCellValue(col, int(row), value, status, type, decimals);
            if ((type != ValueFloat && type != ValueInteger) || !std::isfinite(value))
                continue;
            if (!seeded) {
                lo = hi = value;
                seeded = true;
                continue;
            }
            if (value > hi)
                hi = value;
            if (value < lo)
                lo = value;
        }
        if (!timeColumn && seeded) {
            const int decimals
                = channel->IsScaled() ? channel->GetScaleDecimals() : channel->GetDecimals();
            graphgeo::RoundCurveRange(lo, hi, decimals, channel->ScaleMode);
        }
        graphgeo::WidenEqual(lo, hi);
        check(channel->AxisMin == lo && channel->AxisMax == hi,
            "autoscale range differs from the table's finite numbers");
        check(std::isfinite(lo) && std::isfinite(hi), "autoscale range is not finite");
    }
}

QImage paint(TGraph &graph)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    graph.Paint(painter, Width, Height);
    return image;
}

void paintGraph(TDevice &device, qint64 rows, bool ordered)
{
    TGraph graph;
    graph.AssignDevice(&device);
    if (ordered && columnsDistinct(device))
        checkAutoScale(device, rows);

    const QImage first = paint(graph);
    QImage again = paint(graph);
    check(again == first, "a second paint differs");
    {
        QPainter painter(&again);
        const int rowCount = graph.GetRowCount();
        graph.DrawCursor(painter, rowCount / 2);
        graph.DrawCursor(painter, rowCount - 1);
        graph.DrawCursor(painter, -1);
        graph.DrawCrossHair(painter, Width / 2, Height / 3);
        graph.DrawCrossHair(painter, Width / 3, Height / 2);
        graph.DrawCrossHair(painter, -1, -1);
        for (const int x : { 0, Width / 4, Width / 2, Width - 1 })
            graph.RowAtPoint(painter, x, Height / 2);
    }
    check(again == first, "the cursor line or the crosshair is left on the picture");

    // With the cursor on, and recorded as for a printer, where nothing is inverted.
    graph.CursorOn = true;
    graph.CursorRow = graph.GetRowCount() - 1;
    paint(graph);
    QPicture picture;
    {
        QPainter painter(&picture);
        graph.RenderTo(painter, QRect(0, 0, Width, Height));
    }

    // The plain curves scaled by 1: the same numbers, mapped row by row. Their ranges stay.
    struct Kept
    {
        TDLSpHead *Channel;
        double Min, Max;
    };
    std::vector<Kept> kept;
    for (int col = 1; col < graph.GetColumnCount(); ++col) {
        TDLSpHead *channel = device.GetChannel(col);
        if (!channel || channel->GetChannelType() != 1 || !channel->Active || channel->IsScaled())
            continue;
        if (std::find_if(
                kept.begin(), kept.end(), [&](const Kept &k) { return k.Channel == channel; })
            != kept.end())
            continue;
        kept.push_back({ channel, channel->AxisMin, channel->AxisMax });
    }
    if (kept.empty())
        return;
    for (const Kept &k : kept) {
        k.Channel->SetScaling(k.Channel->GetUnitNo(), k.Channel->GetDecimals(), 1.0, 0.0);
    }
    TGraph scaled;
    scaled.AssignDevice(&device);
    for (const Kept &k : kept)
        k.Channel->SetAxisRange(k.Min, k.Max);
    check(paint(scaled) == first, "a curve scaled by 1 paints differently");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    keepApplication<QGuiApplication>("graph_fuzzer");
    resetSettingsToDefaults();
    // A scaled curve's legend and axis texts in the style of the plain ones, so that only the
    // curves can tell the two apart.
    TextStyles[7] = TextStyles[6];
    // Texts of the table in a locale whose texts are all Windows-1252.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TDevice device;
    if (!loadDevice(device, data, size))
        return 0;
    const qint64 rows = device.CountRows();
    readTable(device, rows);
    paintGraph(device, rows, listsInOrder(device));
    return 0;
}
