// A paint device that keeps what is drawn on it in the painter's own coordinates (for the
// graph: its page units): each text with its left end, baseline, width and colour, and each
// straight line. Everything else is drawn nowhere.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPaintDevice>
#include <QPointF>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class PageRecorder : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QPointF at; // left end of the baseline
        qreal width = 0;
        QColor colour;
        qreal left() const { return at.x(); }
        qreal right() const { return at.x() + width; }
    };

    PageRecorder(int Width, int Height);
    ~PageRecorder() override;

    QPaintEngine *paintEngine() const override;

    std::vector<Text> texts;
    std::vector<QLineF> lines;

protected:
    int metric(PaintDeviceMetric Metric) const override;

private:
    QSize m_size;
    std::unique_ptr<QPaintEngine> m_engine;
};
