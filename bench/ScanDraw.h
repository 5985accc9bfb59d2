// The plain drawing of a graph's curves from their values, the baseline of the paint and
// window figures: one pass over each curve's values in row order on one thread, each value
// taken into the lowest and the highest value of the pixel column its time falls in (kept at
// hand while the column's rows last), then one polyline per curve through the two extremes of
// each column.
#pragma once

#include "Devdat.h"
#include "Settings.h"

#include <QImage>
#include <QPainter>
#include <QPoint>

#include <algorithm>
#include <vector>

namespace kbench {

// The extremes of one curve's values in each of Width pixel columns of the times From .. To.
struct ColumnExtremes
{
    std::vector<double> Lo, Hi;
    bool empty(int Column) const { return Lo[size_t(Column)] > Hi[size_t(Column)]; }
};

inline ColumnExtremes columnExtremes(
    const TDevice &Device, const TDLSpHead &Channel, double From, double To, int Width)
{
    ColumnExtremes e { std::vector<double>(size_t(Width), 1e300),
        std::vector<double>(size_t(Width), -1e300) };
    const double toColumn = (Width - 1) / (To - From);
    for (int s = 0; s < Device.GetSessionCount(); ++s) {
        const TSessionDat *data = Channel.FindSession(Device.Session(s)->GetNumber());
        if (!data)
            continue;
        const TValueList &values = data->Values;
        const int count = values.Count();
        // The rows of one pixel column come one after the other: their extremes are kept at
        // hand while the column lasts, and taken into the column's when it ends.
        int col = -1;
        double lo = 1e300, hi = -1e300;
        const auto endColumn = [&] {
            if (col < 0)
                return;
            e.Lo[size_t(col)] = std::min(e.Lo[size_t(col)], lo);
            e.Hi[size_t(col)] = std::max(e.Hi[size_t(col)], hi);
        };
        for (int i = 0; i < count; ++i) {
            const TDLValue &v = values[i];
            const int c = std::clamp(int((v.GetTime() - From) * toColumn), 0, Width - 1);
            if (c != col) {
                endColumn();
                col = c;
                lo = 1e300;
                hi = -1e300;
            }
            const double f = v.GetFloat();
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        endColumn();
    }
    return e;
}

// Two points per column that holds values, the values AxisMin .. AxisMax over Height rows.
inline std::vector<QPoint> columnPolyline(
    const ColumnExtremes &e, double AxisMin, double AxisMax, int Height)
{
    std::vector<QPoint> points;
    const int width = int(e.Lo.size());
    points.reserve(size_t(2 * width));
    const double toRow = (Height - 1) / (AxisMax - AxisMin);
    for (int column = 0; column < width; ++column) {
        if (e.empty(column))
            continue;
        points.emplace_back(column, int((AxisMax - e.Lo[size_t(column)]) * toRow));
        points.emplace_back(column, int((AxisMax - e.Hi[size_t(column)]) * toRow));
    }
    return points;
}

inline void drawPolylines(QImage &Image, const std::vector<std::vector<QPoint>> &Curves)
{
    QPainter painter(&Image);
    for (size_t c = 0; c < Curves.size(); ++c) {
        painter.setPen(QPen(Palette16[(c + 1) % 16], 0));
        painter.drawPolyline(Curves[c].data(), int(Curves[c].size()));
    }
}

} // namespace kbench
