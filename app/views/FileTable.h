// The table view of a data-file window: a QTableView over a thin model of the device's table
// services. Header rows are the horizontal header, the time (or index) column is the vertical
// header, so both stay in place while the data scroll; every cell is painted by one delegate
// that asks the model once per cell.
#pragma once

#include "Devdat.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QMetaType>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>

// The table font with the style and colour of one text style of the settings (TabChrName,
// TabChrSize, TextStyles, Palette16).
void ApplyCellFont(QFont &Font, QColor &Color, int StyleIndex);

// The eight text styles as fonts and colours, taken from the settings when loaded.
struct TCellStyles
{
    std::array<QFont, 8> fonts;
    std::array<QColor, 8> colors;
    void load();
    const QFont &font(int style) const { return fonts[size_t(qBound(0, style, 7))]; }
    const QColor &color(int style) const { return colors[size_t(qBound(0, style, 7))]; }
};

// One cell as the view paints it.
struct TCellInfo
{
    QString text;
    int level = 0; // text style
    char align = 'N'; // 'C' left-aligned text, 'N' right-aligned number
};
Q_DECLARE_METATYPE(TCellInfo)

class TFileTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // data() with this role gives the whole cell (TCellInfo) in one call.
    enum { CellRole = Qt::UserRole + 1 };

    explicit TFileTableModel(QObject *parent = nullptr);

    // Rows are the device's data rows, columns its display columns; nullptr empties the model.
    void setDevice(TDevice *device);
    TDevice *device() const { return m_device; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    TCellInfo cell(int row, int column) const;
    // Kind 0 alias, 1 kind name, 2 unit name.
    void headerCell(int column, int kind, int &style, int &colorIndex, QString &text) const;

    // After the selection of sessions changed: counts the rows again and tells the views.
    void rowsChanged();
    // After texts changed (scaling, order, aliases, options): everything is drawn again.
    void cellsChanged();

    // data() calls since the last reset (the benchmarks report them per painted cell).
    qint64 dataCalls() const { return m_dataCalls; }
    void resetDataCalls() { m_dataCalls = 0; }

private:
    TDevice *m_device = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    mutable qint64 m_dataCalls = 0;
};

class TTableView;

// Paints a data cell: style font and colour, yellow on navy when selected, grid lines as the
// settings ask.
class TCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TCellDelegate(TTableView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TTableView *m_view;
};

// The header rows above the data (alias, kind name, unit name).
class THeadRows : public QHeaderView
{
    Q_OBJECT
public:
    explicit THeadRows(TTableView *view);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    TTableView *m_view;
};

// The fixed first column (time or index) beside the data.
class TFixedColumn : public QHeaderView
{
    Q_OBJECT
public:
    explicit TFixedColumn(TTableView *view);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    TTableView *m_view;
};

class TTableView : public QTableView, public TDevice::IColumnWidths
{
    Q_OBJECT
public:
    explicit TTableView(QWidget *parent = nullptr);

    TFileTableModel *tableModel() const { return m_model; }
    TCellStyles &styles() { return m_styles; }
    const TCellStyles &styles() const { return m_styles; }

    // The device's table from now on (nullptr: none); header rows as the device has them.
    void setDevice(TDevice *device);
    // Header rows above the data: 2, or 3 with aliases.
    void setFixedRows(int rows);
    int fixedRows() const { return m_fixedRows; }
    // Height of a row without its grid line, and the width a new column gets.
    void setDefaultRowHeight(int height);
    int defaultRowHeight() const { return m_rowHeight; }
    // Height of a row on the screen, its grid line included.
    int rowPitch() const { return m_rowHeight + 1; }
    void setDefaultColWidth(int width);
    int defaultColWidth() const { return m_colWidth; }
    void setLines(bool vertical, bool horizontal);
    bool vertLines() const { return m_vertLines; }
    bool horzLines() const { return m_horzLines; }
    // Header texts of active curves in the curve colours (graph and table shown together).
    void setCurveColours(bool on);
    bool curveColours() const { return m_curveColours; }

    // Current cell as display column and data row; -1 when there is none.
    int currentColumn() const;
    int currentRow() const;
    void setCurrentCell(int column, int row);

    // The widths of the display columns, column 0 included.
    int ColCount() const override;
    int ColWidth(int Col) const override;
    void SetColWidth(int Col, int Width) override;

    // Paints the header lines of one column into rect (the corner shows column 0's).
    void paintHeadColumn(QPainter &painter, const QRect &rect, int column) const;
    // Paints the grid lines of a cell and gives the rectangle left for its text.
    QRect paintLines(QPainter &painter, const QRect &rect) const;

signals:
    void cellSelected(int column, int row);
    // Display column from moved to display column to; the view shows the old order again until
    // the device has moved it.
    void columnMoved(int from, int to);
    void gridDoubleClicked();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void applyHeights();

    TFileTableModel *m_model;
    THeadRows *m_head;
    TFixedColumn *m_fixed;
    QWidget *m_corner = nullptr;
    TCellStyles m_styles;
    int m_fixedRows = 2;
    int m_rowHeight = 16;
    int m_colWidth = 64;
    int m_col0Width = 64;
    bool m_vertLines = true;
    bool m_horzLines = true;
    bool m_curveColours = false;
};
