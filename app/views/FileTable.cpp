// The table view of a data-file window.
#include "FileTable.h"

#include "Settings.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <vector>

// Shows a device's data as a table with fixed header rows and a fixed first column. The model
// keeps the row and column counts but no texts: when a cell is painted, the delegate or a header
// asks it, and it asks the device. The view owns the fonts, colours, row pitch and grid-line
// painting which the delegate and both headers share. setDevice must come first, because it fills
// the counts; rowsChanged follows a change in the number of rows, cellsChanged a change of texts.
// Column drags are undone in the view and reported by a signal, so the order itself stays with the
// device.
void ApplyCellFont(QFont &Font, QColor &Color, int StyleIndex)
{
    // An index outside the table of styles takes the nearest one instead of reading past the
    // array: -1 gives style 0.
    const TTextStyle &style = TextStyles[size_t(qBound(0, StyleIndex, kTextStyleCount - 1))];
    Font.setFamily(TabChrName);
    // Qt refuses a point size of 0 or less, so such a setting falls back to 10 points.
    Font.setPointSize(TabChrSize > 0 ? TabChrSize : 10);
    // Attr is a set of bits, so attributes combine: 5 is 1 + 4, bold and underlined.
    Font.setBold(style.Attr & 1);
    Font.setItalic(style.Attr & 2);
    Font.setUnderline(style.Attr & 4);
    Font.setStrikeOut(style.Attr & 8);
    Color = Palette16[size_t(qBound(0, style.Color, 15))];
}

// Copies the settings into the two arrays, so painting a cell builds no font. A changed setting
// shows only after load() has run again.
void TCellStyles::load()
{
    for (int i = 0; i < 8; ++i) {
        QFont font;
        // If the family from the settings is not installed, the hint steers Qt to a
        // typewriter-like substitute.
        font.setStyleHint(QFont::TypeWriter);
        ApplyCellFont(font, colors[size_t(i)], i);
        fonts[size_t(i)] = font;
    }
}

// ---- Model --------------------------------------------------------------------------------

TFileTableModel::TFileTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Takes both counts from the device in a full reset, which also drops the views' selection and
// current cell. The device is not owned and must outlive its use here. With nullptr both counts
// become 0.
void TFileTableModel::setDevice(TDevice *device)
{
    // The counts change between begin and end, so that no view meets new counts with old indexes.
    beginResetModel();
    m_device = device;
    m_columns = device ? device->GetChannelCount() : 0;
    m_rows = device ? int(device->CountRows()) : 0;
    endResetModel();
}

int TFileTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children: Qt asks with a valid parent to find that out and must get 0.
    return parent.isValid() ? 0 : m_rows;
}

int TFileTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

// Fetches text, style and alignment in one device call. Row and column are not checked here, so
// callers pass valid ones. Without a device the result is the default cell: empty, style 0,
// right-aligned.
TCellInfo TFileTableModel::cell(int row, int column) const
{
    TCellInfo info;
    if (m_device)
        m_device->GetCellText(column, row, info.level, info.align, info.text);
    return info;
}

void TFileTableModel::headerCell(
    int column, int kind, int &style, int &colorIndex, QString &text) const
{
    // Preset before the call, so that without a device the caller still gets header style 6, no
    // curve colour and an empty text.
    style = 6;
    colorIndex = 0;
    text.clear();
    if (m_device)
        m_device->GetHeaderCellText(column, kind, style, colorIndex, text);
}

QVariant TFileTableModel::data(const QModelIndex &index, int role) const
{
    // Counted before the checks, so calls that return nothing count as well.
    ++m_dataCalls;
    if (!m_device || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case CellRole:
        // One variant carries the whole cell and saves the delegate separate calls for text, style
        // and alignment.
        return QVariant::fromValue(cell(index.row(), index.column()));
    case Qt::DisplayRole:
        return cell(index.row(), index.column()).text;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::AlignVCenter
            | (cell(index.row(), index.column()).align == 'C' ? Qt::AlignLeft : Qt::AlignRight));
    default:
        return {};
    }
}

QVariant TFileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_device || role != Qt::DisplayRole)
        return {};
    // The vertical header stands for column 0, so its text for a row is that row's cell in column
    // 0.
    if (orientation == Qt::Vertical)
        return section >= 0 && section < m_rows ? cell(section, 0).text : QVariant();
    if (section < 0 || section >= m_columns)
        return {};
    // The kind name and the unit, as the header rows show them.
    QStringList lines;
    // With three header rows the kinds are 0, 1 and 2; otherwise the alias is left out and kinds 1
    // and 2 give two lines.
    for (int kind = m_device->HeaderRowCount() == 3 ? 0 : 1; kind <= 2; ++kind) {
        int style = 0;
        int colorIndex = 0;
        QString text;
        headerCell(section, kind, style, colorIndex, text);
        lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

Qt::ItemFlags TFileTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Compares the device's count with m_rows and announces just the difference at the end. Going from
// 100 to 60 rows removes rows 60 to 99; going back inserts 60 to 99. The column count is not read
// again: a change there needs setDevice().
void TFileTableModel::rowsChanged()
{
    const int rows = m_device ? int(m_device->CountRows()) : 0;
    // Rows are removed or added rather than the model reset, so that the columns keep their
    // widths and places.
    if (rows < m_rows) {
        // Qt takes inclusive first and last rows, and m_rows may change only after this
        // announcement.
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    // Rows that stayed may now show other data, even when the count is the same, so they are
    // redrawn too.
    cellsChanged();
}

// Tells the views that texts changed but counts did not. Empty ranges are skipped, since with 0
// rows the last index would be row -1 and invalid.
void TFileTableModel::cellsChanged()
{
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
    if (m_columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
    if (m_rows > 0)
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

// ---- Painting -----------------------------------------------------------------------------

namespace {

const QColor SelectedText(255, 255, 0);
const QColor SelectedBrush(0, 0, 128);

// Clips to the cell, so that a long text does not run into its neighbour, and leaves one pixel
// free on the left and right. save() and restore() keep the clip from reaching the next cell.
void drawCellText(QPainter &painter, const QRect &rect, const QString &text, Qt::Alignment align)
{
    if (text.isEmpty())
        return;
    painter.save();
    painter.setClipRect(rect);
    painter.drawText(rect.adjusted(1, 0, -1, 0), int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
        text);
    painter.restore();
}

} // namespace

TCellDelegate::TCellDelegate(TTableView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

// The lines come first: paintLines gives back the area inside them, and filling just that area
// leaves the lines visible.
void TCellDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TCellInfo cell = index.data(TFileTableModel::CellRole).value<TCellInfo>();
    const bool selected = option.state & QStyle::State_Selected;
    const QRect textRect = m_view->paintLines(*painter, option.rect);
    painter->fillRect(textRect, selected ? SelectedBrush : option.palette.base().color());
    painter->setFont(m_view->styles().font(cell.level));
    painter->setPen(selected ? SelectedText : m_view->styles().color(cell.level));
    drawCellText(*painter, textRect, cell.text, cell.align == 'C' ? Qt::AlignLeft : Qt::AlignRight);
}

QSize TCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Rows are all alike: nothing is measured.
    return QSize(m_view->defaultColWidth(), m_view->rowPitch());
}

THeadRows::THeadRows(TTableView *view)
    : QHeaderView(Qt::Horizontal, view)
    , m_view(view)
{
}

// With row height 16 the pitch is 17, so two header rows need 34 pixels.
QSize THeadRows::sizeHint() const
{
    return QSize(length(), m_view->fixedRows() * m_view->rowPitch());
}

void THeadRows::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    m_view->paintHeadColumn(*painter, rect, logicalIndex);
}

TFixedColumn::TFixedColumn(TTableView *view)
    : QHeaderView(Qt::Vertical, view)
    , m_view(view)
{
}

// The width is the view's own value for column 0, because the hidden section of that column has
// none.
QSize TFixedColumn::sizeHint() const
{
    return QSize(m_view->ColWidth(0), length());
}

// Asks the model's cell() directly instead of going through data(), so these cells do not appear
// in dataCalls().
void TFixedColumn::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const TCellInfo cell = m_view->tableModel()->cell(logicalIndex, 0);
    const QRect textRect = m_view->paintLines(*painter, rect);
    painter->fillRect(textRect, palette().button());
    painter->setFont(m_view->styles().font(cell.level));
    painter->setPen(m_view->styles().color(cell.level));
    drawCellText(*painter, textRect, cell.text, cell.align == 'C' ? Qt::AlignLeft : Qt::AlignRight);
}

// ---- View ---------------------------------------------------------------------------------

TTableView::TTableView(QWidget *parent)
    : QTableView(parent)
    , m_model(new TFileTableModel(this))
    , m_head(new THeadRows(this))
    , m_fixed(new TFixedColumn(this))
{
    // Loaded before anything can be painted or measured with the styles.
    m_styles.load();
    setHorizontalHeader(m_head);
    setVerticalHeader(m_fixed);
    setModel(m_model);
    setItemDelegate(new TCellDelegate(this));
    setShowGrid(false); // lines are drawn per cell, vertical and horizontal on their own
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    m_head->setSectionsMovable(true);
    m_head->setSectionsClickable(false);
    m_head->setHighlightSections(false);
    m_head->setStretchLastSection(false);
    m_head->setSectionResizeMode(QHeaderView::Interactive);
    // Lets a column be as narrow as one pixel; Qt's default minimum would widen small stored
    // widths.
    m_head->setMinimumSectionSize(1);
    m_head->setDefaultSectionSize(m_colWidth);
    connect(m_head, &QHeaderView::sectionMoved, this, &TTableView::sectionMoved);

    // Every row is as high as the others: the header never measures one.
    m_fixed->setSectionResizeMode(QHeaderView::Fixed);
    m_fixed->setSectionsClickable(false);
    m_fixed->setHighlightSections(false);
    m_fixed->setMinimumSectionSize(1);
    m_fixed->setDefaultSectionSize(rowPitch());

    // The corner above the fixed column shows that column's header rows.
    for (QAbstractButton *button : findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
        // The corner button's class is private to Qt, so it is found by its class name. If there
        // is none, m_corner stays null and is skipped elsewhere.
        if (button->inherits("QTableCornerButton")) {
            m_corner = button;
            // The button cannot be subclassed, so its painting is taken over in eventFilter().
            button->installEventFilter(this);
        }
    }
}

void TTableView::setDevice(TDevice *device)
{
    m_model->setDevice(device);
    // Column 0 is painted by the vertical header, so the data area hides it. This comes after the
    // model reset, when the header has its sections.
    setColumnHidden(0, true);
    setFixedRows(device ? device->HeaderRowCount() : 2);
}

void TTableView::setFixedRows(int rows)
{
    m_fixedRows = rows;
    applyHeights();
}

void TTableView::setDefaultRowHeight(int height)
{
    // At least one pixel of text height; the section height is one more for the grid line, so 20
    // gives 21.
    m_rowHeight = qMax(1, height);
    if (m_fixed->defaultSectionSize() != rowPitch()) {
        // The header reports each row it resizes on its own, a signal and a queued update per
        // row of a file that may hold millions; all rows change alike, so the view is brought
        // up to date once below.
        const QSignalBlocker quiet(m_fixed);
        m_fixed->setDefaultSectionSize(rowPitch());
    }
    applyHeights();
}

void TTableView::setDefaultColWidth(int width)
{
    m_colWidth = qMax(1, width);
    m_head->setDefaultSectionSize(m_colWidth);
}

// Brings the layout in line with the header rows, row pitch and width of column 0. The fixed sizes
// must be set before updateGeometries(), which places the headers, the corner and the data area
// from them. It also makes up for header signals blocked by a caller.
void TTableView::applyHeights()
{
    m_head->setFixedHeight(m_fixedRows * rowPitch());
    m_fixed->setFixedWidth(m_col0Width);
    updateGeometries();
    viewport()->update();
    m_head->viewport()->update();
    m_fixed->viewport()->update();
    if (m_corner)
        m_corner->update();
}

void TTableView::setLines(bool vertical, bool horizontal)
{
    m_vertLines = vertical;
    m_horzLines = horizontal;
    applyHeights();
}

void TTableView::setCurveColours(bool on)
{
    if (m_curveColours == on)
        return;
    m_curveColours = on;
    m_head->viewport()->update();
}

int TTableView::currentColumn() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.column() : -1;
}

int TTableView::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

// index() gives an invalid index for a cell outside the table, so such a call does nothing. A
// changed current cell leads through currentChanged() to the cellSelected signal.
void TTableView::setCurrentCell(int column, int row)
{
    const QModelIndex index = m_model->index(row, column);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

int TTableView::ColCount() const
{
    return m_model->columnCount();
}

int TTableView::ColWidth(int Col) const
{
    // The section of column 0 is hidden and would report 0.
    if (Col == 0)
        return m_col0Width;
    return m_head->sectionSize(Col);
}

// Column 0 changes the width of the vertical header, the others their section. A column outside
// the table is ignored.
void TTableView::SetColWidth(int Col, int Width)
{
    if (Col == 0) {
        m_col0Width = qMax(1, Width);
        applyHeights();
    } else if (Col > 0 && Col < ColCount()) {
        m_head->resizeSection(Col, Width);
    }
}

// The vertical line takes the last pixel column and the horizontal one the last pixel row. With
// both on, a cell of 64 x 17 leaves 63 x 16 for its text.
QRect TTableView::paintLines(QPainter &painter, const QRect &rect) const
{
    QRect inner = rect;
    const QColor line = palette().mid().color();
    if (m_vertLines) {
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), line);
        inner.setRight(rect.right() - 1);
    }
    if (m_horzLines) {
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
        inner.setBottom(rect.bottom() - 1);
    }
    return inner;
}

void TTableView::paintHeadColumn(QPainter &painter, const QRect &rect, int column) const
{
    painter.fillRect(rect, palette().button());
    for (int line = 0; line < m_fixedRows; ++line) {
        const QRect cellRect(rect.left(), rect.top() + line * rowPitch(), rect.width(), rowPitch());
        const QRect textRect = paintLines(painter, cellRect);
        int style = 6;
        int colorIndex = 0;
        QString text;
        m_model->headerCell(column, line - m_fixedRows + 3, style, colorIndex, text);
        painter.setFont(m_styles.font(style));
        // colorIndex counts from 1, and 0 means no curve colour: index 1 takes Palette16[0], 16
        // and above take Palette16[15].
        painter.setPen(m_curveColours && colorIndex > 0
                ? Palette16[size_t(qBound(1, colorIndex, 16) - 1)]
                : m_styles.color(style));
        drawCellText(painter, textRect, text, Qt::AlignHCenter);
    }
}

void TTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class goes first, so that the view's own state is up to date when listeners act on
    // the signal.
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        emit cellSelected(current.column(), current.row());
}

void TTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit gridDoubleClicked();
}

bool TTableView::eventFilter(QObject *watched, QEvent *event)
{
    // Paints the header rows of column 0 on the corner. Returning true keeps Qt from drawing its
    // button over them.
    if (watched == m_corner && event->type() == QEvent::Paint) {
        QPainter painter(m_corner);
        paintHeadColumn(painter, m_corner->rect(), 0);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// Reads the widths in dropped order, undoes the move, then hands the widths out by position. With
// widths 10, 20, 30 and column 1 dropped last, the dropped order is 20, 30, 10; columns 1 to 3 get
// these, which fits once the device has moved its column.
void TTableView::sectionMoved(int, int oldVisualIndex, int newVisualIndex)
{
    // The device keeps the order: the view goes back to showing columns in model order, each
    // with the width it had where the user dropped it.
    const int count = m_head->count();
    std::vector<int> widths(size_t(qMax(0, count)));
    for (int visual = 0; visual < count; ++visual)
        widths[size_t(visual)] = m_head->sectionSize(m_head->logicalIndex(visual));
    // Position 0 belongs to the hidden column 0: a move from or to it is undone and not reported.
    const bool accepted = oldVisualIndex >= 1 && newVisualIndex >= 1;
    {
        // Without this, moving the section back would emit sectionMoved and run this method again.
        // The view misses the header's signals meanwhile and is updated by hand below.
        const QSignalBlocker blocker(m_head);
        m_head->moveSection(newVisualIndex, oldVisualIndex);
        if (accepted) {
            for (int column = 1; column < count; ++column)
                m_head->resizeSection(column, widths[size_t(column)]);
        }
    }
    updateGeometries();
    viewport()->update();
    m_head->viewport()->update();
    // Sent last, when the header is back in model order, because listeners redraw the table at
    // once.
    if (accepted)
        emit columnMoved(oldVisualIndex, newVisualIndex);
}
