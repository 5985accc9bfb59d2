/*
 * Draws sixteen colours as a grid and keeps the index of the chosen one. Mouse presses and arrow
 * keys are turned into an index for setSelectedIndex(), where the selection changes, the repaint
 * is requested and changed() is emitted. Painting and hit testing derive the cell size by the same
 * integer division, so a click picks the cell drawn under it.
 */
#include "ColorGrid.h"

#include "Settings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ColorGrid::ColorGrid(QWidget *parent)
    : ColorGrid(Palette16, parent)
{
}

ColorGrid::ColorGrid(const std::array<QColor, ColorCount> &colors, QWidget *parent)
    : QWidget(parent)
    , m_colors(colors)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ColorGrid::setSelectedIndex(int index)
{
    // The mask keeps m_selected a valid array index for any int: 17 becomes 1 and -1 becomes 15.
    index &= 15;
    if (index == m_selected)
        return;
    // Stored before the signal goes out, so that a slot asking for selectedIndex() gets the new
    // value.
    m_selected = index;
    update();
    emit changed(m_selected);
}

QRect ColorGrid::cellRect(int index) const
{
    // The division drops the remainder: at width 103 a cell is 25 wide and the last three pixels
    // belong to no cell.
    const int w = width() / Columns;
    const int h = height() / Rows;
    return QRect((index % Columns) * w, (index / Columns) * h, w, h);
}

int ColorGrid::indexAt(const QPoint &pos) const
{
    const int w = width() / Columns;
    const int h = height() / Rows;
    // Checked before dividing, as a widget under four pixels wide gives w = 0. Negative positions
    // must go here too: -5 / 25 is 0 and would count as the first column.
    if (w <= 0 || h <= 0 || pos.x() < 0 || pos.y() < 0)
        return -1;
    const int column = pos.x() / w;
    const int row = pos.y() / h;
    if (column >= Columns || row >= Rows)
        return -1;
    return row * Columns + column;
}

QSize ColorGrid::sizeHint() const
{
    return QSize(Columns * 24, Rows * 24);
}

QSize ColorGrid::minimumSizeHint() const
{
    return QSize(Columns * 12, Rows * 12);
}

void ColorGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < ColorCount; ++i) {
        const QRect cell = cellRect(i);
        painter.fillRect(cell.adjusted(1, 1, -1, -1), m_colors[i]);
        painter.setPen(palette().color(QPalette::Mid));
        // An outline drawn with a one-pixel pen reaches one pixel beyond its rectangle, so -2 here
        // ends on the edge of the fill above.
        painter.drawRect(cell.adjusted(1, 1, -2, -2));
    }
    const QRect cell = cellRect(m_selected);
    // The marker in black or white, whichever stands out on the chosen colour.
    const QColor ink = m_colors[m_selected].lightness() > 128 ? Qt::black : Qt::white;
    painter.setPen(QPen(ink, 2));
    painter.drawRect(cell.adjusted(2, 2, -3, -3));
    painter.drawText(cell, Qt::AlignCenter, QStringLiteral("FG"));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ColorGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        setSelectedIndex(index);
}

void ColorGrid::keyPressEvent(QKeyEvent *event)
{
    // Column and row are limited separately, so an arrow stops at the edge: Right on index 3 stays
    // at 3 and does not go on to 4.
    int column = m_selected % Columns;
    int row = m_selected / Columns;
    switch (event->key()) {
    case Qt::Key_Left:
        column = qMax(0, column - 1);
        break;
    case Qt::Key_Right:
        column = qMin(Columns - 1, column + 1);
        break;
    case Qt::Key_Up:
        row = qMax(0, row - 1);
        break;
    case Qt::Key_Down:
        row = qMin(Rows - 1, row + 1);
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    setSelectedIndex(row * Columns + column);
}

void ColorGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The dotted focus frame depends on hasFocus(), so gaining or losing the focus needs a
    // repaint.
    update();
}

void ColorGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
