// A grid of sixteen colour cells (four by four, in palette order) from which one colour is
// chosen: by mouse, or by the arrow keys once the grid has the focus. The chosen cell carries
// a frame and the letters "FG".
#pragma once

#include <QColor>
#include <QWidget>

#include <array>

class ColorGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ColorCount = 16;
    // Without colours the program's standard palette is offered.
    explicit ColorGrid(QWidget *parent = nullptr);
    ColorGrid(const std::array<QColor, ColorCount> &colors, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    // Values outside 0..15 are taken modulo 16 (the low four bits), as colour indices are
    // stored. Emits changed only when the selection moves.
    void setSelectedIndex(int index);
    QColor selectedColor() const { return m_colors[m_selected]; }
    QColor color(int index) const { return m_colors[index & 15]; }

    // The cell under a point of the widget, or -1.
    int indexAt(const QPoint &pos) const;
    QRect cellRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    static constexpr int Columns = 4;
    static constexpr int Rows = 4;
    std::array<QColor, ColorCount> m_colors;
    int m_selected = 0;
};
