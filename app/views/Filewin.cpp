// The data-file window.
#include "Filewin.h"

#include "DevdatExport.h"
#include "DevdatError.h"
#include "Devdat.h"
#include "AliasNameDlg.h"
#include "DlgInfo.h"
#include "Dlgkpar.h"
#include "Dlgksel.h"
#include "FormatText.h"
#include "FileTable.h"
#include "Graph.h"
#include "Hourglass.h"
#include "Messages.h"
#include "ProgramImages.h"
#include "SaveFileDialog.h"
#include "ScaleDlg.h"
#include "SessionSelDlg.h"
#include "Settings.h"
#include "Tools.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

// The graph's drawing surface. The graph is drawn into a picture of the surface's size, which
// the surface shows; the cursor line and the crosshair are drawn into that picture in
// inverting mode and taken out again the same way, so moving them redraws nothing else.
class TPaintBox : public QWidget
{
public:
    explicit TPaintBox(QWidget *parent)
        : QWidget(parent)
    {
        // paintEvent covers the whole surface with the picture, so Qt need not erase the
        // background first, which avoids flicker.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::CrossCursor);
        // Moves must arrive without a pressed button, since the crosshair follows the mouse with
        // Ctrl alone.
        setMouseTracking(true);
        setToolTip(QStringLiteral("Graphik"));
        setStatusTip(QStringLiteral("xxgraph"));
        QFont font(QStringLiteral("Courier New"));
        font.setStyleHint(QFont::TypeWriter);
        font.setPixelSize(19);
        font.setBold(true);
        setFont(font);
    }

    TGraph *graph = nullptr;
    std::function<void(QMouseEvent *)> onMouseDown;
    std::function<void(QMouseEvent *)> onMouseMove;
    std::function<void()> onDblClick;
    std::function<void(QContextMenuEvent *)> onContextPopup;

    // The whole graph is drawn again at the next paint.
    void invalidate()
    {
        // Marks the picture as out of date; several calls before the next paint cost one drawing
        // of the graph.
        m_dirty = true;
        update();
    }
    // Draws on the picture now shown (nothing while it is to be redrawn anyway).
    void overlay(const std::function<void(QPainter &)> &draw)
    {
        // A picture about to be redrawn would lose the drawing anyway; the full redraw goes by the
        // graph's own state.
        if (m_dirty || m_picture.isNull() || !graph)
            return;
        {
            // The inner block ends the painter before the picture is shown.
            QPainter painter(&m_picture);
            draw(painter);
        }
        update();
    }
    // Brings the picture up to date first, so a caller gets the current graph even if no paint has
    // happened since the last change. The reference shows later redraws too.
    const QImage &picture()
    {
        refresh();
        return m_picture;
    }

protected:
    // Redraws if marked as out of date or if the size in pixels differs, which also catches a move
    // to a screen with another scale. A surface of 400 x 300 at ratio 1.5 gets a picture of 600 x
    // 450 pixels, while the graph still draws in 400 x 300 units.
    void refresh()
    {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = size() * ratio;
        if (!m_dirty && m_picture.size() == pixels)
            return;
        m_picture = QImage(pixels, QImage::Format_RGB32);
        // Set before the painter is created, because the painter takes its scale from it.
        m_picture.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels; this also gives the blank surface shown while there
        // is no graph.
        m_picture.fill(Qt::white);
        if (graph && width() > 0 && height() > 0) {
            QPainter painter(&m_picture);
            THourglass hourglass;
            graph->Paint(painter, width(), height());
        }
        m_dirty = false;
    }
    void paintEvent(QPaintEvent *) override
    {
        refresh();
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }
    // Only marks the picture: Qt sends a paint after the resize, and the graph is drawn there
    // once.
    void resizeEvent(QResizeEvent *) override { m_dirty = true; }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (onMouseDown)
            onMouseDown(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (onMouseMove)
            onMouseMove(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        if (onDblClick)
            onDblClick();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (onContextPopup)
            onContextPopup(event);
    }

private:
    QImage m_picture;
    bool m_dirty = true;
};

namespace {

// The upper-cased extension from the last '.', on its first four characters.
QString extensionKey(const QString &name)
{
    // A dot before the last slash belongs to a folder, so "/data.v1/file" has no extension and
    // gives an empty string. The four characters include the dot: "a.csv" gives ".CSV" and
    // "a.text" gives ".TEX". With neither slash nor dot both positions are -1, which also gives an
    // empty string.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return QString();
    return name.mid(dot, 4).toUpper();
}

QLabel *headLabel(QWidget *parent, const QString &name, int x, int y, int pixels, bool bold)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    // Title, serial number and user are shown as they are, even if they hold characters that look
    // like markup.
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    label->resize(480, pixels + 4);
    return label;
}

} // namespace

// Builds the head strip, the splitter with both views, the actions and the menus. The actions come
// before the menus that list them, and the graph before the mouse callbacks that use it.
TFileChild::TFileChild(QWidget *parent)
    : QWidget(parent)
    , m_saveDialog(&SaveFileDialog)
{
    initProgramResources();
    setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));
    resize(583, 354);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("Head"));
    head->setFixedHeight(53);
    auto *logo = new QLabel(head);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setGeometry(0, 0, 49, 53);
    logo->setScaledContents(true);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    Header = headLabel(head, QStringLiteral("Header"), 96, 1, 16, true);
    DevSerialNo = headLabel(head, QStringLiteral("DevSerialNo"), 96, 20, 13, false);
    DevUser = headLabel(head, QStringLiteral("DevUser"), 96, 36, 13, false);
    layout->addWidget(head);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(8);
    // Neither view can be dragged down to nothing with the handle.
    Splitter1->setChildrenCollapsible(false);
    // The views get their new sizes when the handle is released, so the graph is not redrawn for
    // each step of the drag.
    Splitter1->setOpaqueResize(false);
    m_box = new TPaintBox(Splitter1);
    PaintBox1 = m_box;
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    DrawGrid1 = new TTableView(Splitter1);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    DrawGrid1->setToolTip(QStringLiteral("Tabelle"));
    DrawGrid1->setFrameShape(QFrame::NoFrame);
    Splitter1->addWidget(PaintBox1);
    Splitter1->addWidget(DrawGrid1);
    // Extra height of the window goes to the graph, while the table keeps its own.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    layout->addWidget(Splitter1, 1);
    connect(Splitter1, &QSplitter::splitterMoved, this, &TFileChild::Splitter1Moved);

    createActions();
    createMenus();

    m_graph = TGraph::Create();
    // The surface borrows the graph; m_graph owns it, so the destructor removes the surface first.
    m_box->graph = m_graph.get();
    m_box->onMouseDown = [this](QMouseEvent *event) { PaintBox1MouseDown(event); };
    m_box->onMouseMove = [this](QMouseEvent *event) { PaintBox1MouseMove(event); };
    m_box->onDblClick = [this] {
        // Options belong to the main window, so its action is triggered. Without a main window or
        // such an action the double click does nothing.
        if (MdiHost *host = this->host())
            if (QAction *options = host->hostAction(MdiHost::HostAction::GraphOptions))
                options->trigger();
    };
    m_box->onContextPopup = [this](QContextMenuEvent *event) {
        // The crosshair is taken out of the picture before the menu opens, because the surface
        // gets no mouse moves while exec() runs.
        if (m_graph->CrossDrawn)
            m_box->overlay([this](QPainter &p) { m_graph->DrawCrossHair(p, -1, -1); });
        GraphPopupMenu->exec(event->globalPos());
    };

    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { TabPopupMenu->exec(DrawGrid1->mapToGlobal(pos)); });
    connect(DrawGrid1, &TTableView::cellSelected, this, &TFileChild::DrawGrid1SelectCell);
    connect(DrawGrid1, &TTableView::columnMoved, this, &TFileChild::DrawGrid1ColumnMoved);
    connect(DrawGrid1, &TTableView::gridDoubleClicked, this, [this] {
        if (MdiHost *host = this->host())
            if (QAction *options = host->hostAction(MdiHost::HostAction::TableOptions))
                options->trigger();
    });

    // Creation: both views hidden until the first view is chosen.
    DrawGrid1->hide();
    PaintBox1->hide();
    DrawGrid1->setLines(VertLine, HorzLine);
    // No column has been chosen for scaling yet; DrawGrid1SelectCell sets it.
    SelectedCol = 0;
}

TFileChild::~TFileChild()
{
    // Comes first, while the views, the graph and the device all still exist.
    stopPrint();
    // The views go before the device they read.
    delete Splitter1;
    // The splitter has deleted both views with it, so the pointers to them are cleared as well.
    Splitter1 = nullptr;
    DrawGrid1 = nullptr;
    PaintBox1 = nullptr;
    m_box = nullptr;
    // Follows the surface, which held a plain pointer to the graph.
    m_graph.reset();
}

void TFileChild::SetHeading(const QString &Title, const QString &SerialNo, const QString &User)
{
    Header->setText(Title);
    DevSerialNo->setText(SerialNo);
    DevUser->setText(User);
}

// Builds an action owned by the window. An image below 0 means no icon, and an empty hint leaves
// Qt's default texts. With a null handler the caller connects the action itself, as is done where
// the handler needs an argument.
QAction *TFileChild::newAction(const QString &category, const QString &caption,
    const QString &hint, int image, void (TFileChild::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setProperty("category", category);
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    if (image >= 0)
        action->setIcon(programImage(image));
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

// Creates the window's actions once; menus, context menus and the main window's buttons share
// them, so enabling or checking one shows everywhere.
void TFileChild::createActions()
{
    const QString table = QStringLiteral("Table");
    const QString graph = QStringLiteral("Graph");
    const QString file = QStringLiteral("File");
    const QString view = QStringLiteral("View");
    ActionTabDefOrder = newAction(table, QStringLiteral("Default column &sort"),
        QStringLiteral("Set to default column sort"), -1, &TFileChild::ActionTabDefOrderExecute);
    ActionTabDefColWidth = newAction(table, QStringLiteral("Default column &width"),
        QStringLiteral("Set to default column width"), -1,
        &TFileChild::ActionTabDefColWidthExecute);
    ActionTabColScale = newAction(table, QStringLiteral("Column &scal"),
        QStringLiteral("Set column scal"), -1, &TFileChild::ActionTabColScaleExecute);
    ActionTabAliasName = newAction(table, QStringLiteral("Column &Aliasname"),
        QStringLiteral("Set Colum Aliasname"), -1, &TFileChild::ActionTabAliasNameExecute);
    ActionSelectSession = newAction(table, QStringLiteral("S&ession Select"),
        QStringLiteral("Select a Session to View"), -1, &TFileChild::ActionSelectSessionExecute);
    ActionActivatecurve = newAction(graph, QStringLiteral("&Activate curve"), QString(), -1,
        &TFileChild::ActionActivatecurveExecute);
    ActionCurveParamet = newAction(graph, QStringLiteral("curve &Paramet"), QString(), -1,
        &TFileChild::ActionCurveParametExecute);
    ActionGridOnOff = newAction(
        graph, QStringLiteral("&Grid"), QString(), -1, &TFileChild::ActionGridOnOffExecute);
    ActionAutoscaleMax = newAction(graph, QStringLiteral("Autoscale Ma&x"), QString(), -1, nullptr);
    // Both autoscale actions run the same method; the lambda supplies the scale mode, 1 here and 0
    // for the other.
    connect(ActionAutoscaleMax, &QAction::triggered, this, [this] { ActionAutoscaleExecute(1); });
    ActionAutoscaleMin = newAction(graph, QStringLiteral("Autoscale M&in"), QString(), -1, nullptr);
    connect(ActionAutoscaleMin, &QAction::triggered, this, [this] { ActionAutoscaleExecute(0); });
    ActionSaveGraph = newAction(
        graph, QStringLiteral("Save as &BMP"), QString(), -1, &TFileChild::ActionSaveGraphExecute);
    ActionSave = newAction(file, QStringLiteral("&Save"), QStringLiteral("Save Data on Disk"), 5,
        &TFileChild::ActionSaveExecute);
    ActionSaveAs = newAction(file, QStringLiteral("File save &as"),
        QStringLiteral("Save data with different extensions"), -1,
        &TFileChild::ActionSaveAsExecute);
    ActionPrint = newAction(file, QStringLiteral("&Print"), QStringLiteral("Print data"), 1,
        &TFileChild::ActionPrintExecute);
    ActionViewGraph = newAction(view, QStringLiteral("&Graph"), QStringLiteral("Graph view"), 8,
        nullptr);
    // The lambda drops the checked state that triggered() sends along.
    connect(ActionViewGraph, &QAction::triggered, this, [this] { SetViewGraph(); });
    ActionViewGratab = newAction(view, QStringLiteral("Table &and Graph"),
        QStringLiteral("Graph and table view"), 7, nullptr);
    connect(ActionViewGratab, &QAction::triggered, this, [this] { SetViewGraTab(); });
    ActionViewTab
        = newAction(view, QStringLiteral("&Table"), QStringLiteral("Table view"), 6, nullptr);
    connect(ActionViewTab, &QAction::triggered, this, [this] { SetViewTab(); });
    ActionViewDevInfo = newAction(view, QStringLiteral("&Device information"),
        QStringLiteral("Device information view"), -1, &TFileChild::ActionViewDevInfoExecute);
    WindowClose1 = newAction(file, QStringLiteral("C&lose"), QString(), -1, nullptr);
    connect(WindowClose1, &QAction::triggered, this, [this] {
        // Inside a frame the frame is closed rather than just the widget in it; without a parent
        // the window closes itself.
        if (QWidget *frame = parentWidget())
            frame->close();
        else
            close();
    });

    // The view actions carry the check mark of the view shown; the bound tool buttons show it.
    m_viewGroup = new QActionGroup(this);
    // Allows no view to be checked, as at the start. It also lets a click take the mark off the
    // view shown, which is why the SetView methods put it back when their view is already there.
    m_viewGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *action : { ActionViewGraph, ActionViewGratab, ActionViewTab }) {
        action->setCheckable(true);
        m_viewGroup->addAction(action);
    }
    // Stays off until childActivated() enables it.
    ActionPrint->setEnabled(false);
    ActionViewGraph->setEnabled(false);

    const std::pair<QAction *, const char *> names[] = { { ActionTabDefOrder, "ActionTabDefOrder" },
        { ActionTabDefColWidth, "ActionTabDefColWidth" },
        { ActionTabColScale, "ActionTabColScale" }, { ActionTabAliasName, "ActionTabAliasName" },
        { ActionSelectSession, "ActionSelectSession" },
        { ActionActivatecurve, "ActionActivatecurve" },
        { ActionCurveParamet, "ActionCurveParamet" }, { ActionGridOnOff, "ActionGridOnOff" },
        { ActionAutoscaleMax, "ActionAutoscaleMax" }, { ActionAutoscaleMin, "ActionAutoscaleMin" },
        { ActionSaveGraph, "ActionSaveGraph" }, { ActionSave, "ActionSave" },
        { ActionSaveAs, "ActionSaveAs" }, { ActionPrint, "ActionPrint" },
        { ActionViewGraph, "ActionViewGraph" }, { ActionViewGratab, "ActionViewGratab" },
        { ActionViewTab, "ActionViewTab" }, { ActionViewDevInfo, "ActionViewDevInfo" },
        { WindowClose1, "WindowClose1" } };
    for (const auto &[action, name] : names)
        action->setObjectName(QLatin1String(name));
}

// The File menu stays empty here: it mixes in the main window's actions, which are known only when
// childActivated() runs.
void TFileChild::createMenus()
{
    FileMenu = new QMenu(QStringLiteral("&File"), this);
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->menuAction()->setStatusTip(QStringLiteral("Save data to disk"));
    EditMenu = new QMenu(QStringLiteral("&Edit"), this);
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditMenu->menuAction()->setStatusTip(QStringLiteral("Edit commands"));
    EditMenu->addActions({ ActionTabDefOrder, ActionTabDefColWidth, ActionSelectSession,
        ActionTabColScale, ActionTabAliasName });
    ViewMenu = new QMenu(QStringLiteral("&View"), this);
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    ViewMenu->menuAction()->setStatusTip(QStringLiteral("Select or modify views"));
    ViewMenu->addActions({ ActionViewGraph, ActionViewGratab, ActionViewTab, ActionSelectSession,
        ActionViewDevInfo });

    TabPopupMenu = new QMenu(this);
    TabPopupMenu->setObjectName(QStringLiteral("TabPopupMenu"));
    TabPopupMenu->addActions({ ActionTabDefOrder, ActionTabDefColWidth, ActionSelectSession,
        ActionTabColScale, ActionTabAliasName });
    GraphPopupMenu = new QMenu(this);
    GraphPopupMenu->setObjectName(QStringLiteral("GraphPopupMenu"));
    GraphPopupMenu->addActions({ ActionActivatecurve, ActionCurveParamet });
    // The item mirrors the graph's grid; the action itself only toggles it.
    Grid1 = GraphPopupMenu->addAction(ActionGridOnOff->text());
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setCheckable(true);
    // The click flips the item's own mark first; the action's handler then sets the mark from the
    // graph, so the two agree.
    connect(Grid1, &QAction::triggered, ActionGridOnOff, &QAction::trigger);
    GraphPopupMenu->addActions({ ActionAutoscaleMax, ActionAutoscaleMin, ActionSaveGraph });
}

QList<TMenuGroup> TFileChild::mergedMenus() const
{
    return { { 0, FileMenu }, { 2, EditMenu }, { 3, ViewMenu } };
}

// Gives the main window while m_formWindow is set and null otherwise, even if m_form still holds
// an address. Callers test the result before using it.
MdiHost *TFileChild::host() const
{
    return m_formWindow ? m_form : nullptr;
}

// Connects the window with the main window: remembers it, fills the File menu and takes over the
// shared buttons. It may run many times, so each step replaces what the last activation set up.
void TFileChild::childActivated(MdiHost *form)
{
    m_form = form;
    m_formWindow = form->hostWindow();
    m_active = true;
    // The File menu holds the main window's own file commands around ours.
    using A = MdiHost::HostAction;
    // Emptied first, otherwise each activation would add the entries again. This window's actions
    // belong to the window, so clear() takes them out without deleting them.
    FileMenu->clear();
    FileMenu->addAction(form->hostAction(A::Open));
    FileMenu->addActions({ ActionSave, ActionSaveAs, ActionPrint });
    FileMenu->addAction(form->hostAction(A::PrinterSetup));
    FileMenu->addAction(WindowClose1);
    FileMenu->addSeparator();
    FileMenu->addAction(form->hostAction(A::Exit));

    using B = MdiHost::ChildButton;
    // From here on the main window's buttons work on this window's actions; closeEvent() takes
    // them off again.
    form->BindChildButton(B::Print, ActionPrint);
    form->BindChildButton(B::Save, ActionSave);
    form->BindChildButton(B::Graph, ActionViewGraph);
    form->BindChildButton(B::GraphTable, ActionViewGratab);
    form->BindChildButton(B::Table, ActionViewTab);
    ActionPrint->setEnabled(true);
    ActionViewGraph->setEnabled(true);
    ActionViewGratab->setEnabled(true);
    ActionViewTab->setEnabled(true);
    // With a single session there is nothing to choose.
    ActionSelectSession->setEnabled(Multisession());
    UpdateStatusLine();
}

// Just the flag changes. The main window stays known, but UpdateStatusLine() falls silent, and
// closeEvent() leaves buttons alone that may serve another window by then.
void TFileChild::childDeactivated(MdiHost *)
{
    m_active = false;
}

// A window without a device has nothing to save.
bool TFileChild::HasChanges() const
{
    return m_device && m_device->GetModified();
}

bool TFileChild::Multisession() const
{
    return m_device && m_device->GetSessionCount() > 1;
}

// ---- Device and table ---------------------------------------------------------------------

void TFileChild::SetDevice(TDevice *Device)
{
    m_device.reset(Device);
    // The row height first: set before the rows are there, it costs nothing per row.
    DrawGrid1->setDefaultRowHeight(headTextHeight() + RowHeight);
    // Fills the table before a cell is chosen or a width set, since both need its rows and
    // columns.
    SetupGrid();
    // Column 1, because column 0 is the fixed one. In an empty table the call does nothing.
    DrawGrid1->setCurrentCell(1, 0);
    SetGridMetrics();
    SetTimeColumnWidth();
    // Must follow SetGridMetrics(), which gives each data column the default width; widths the
    // device knows then replace it.
    SetDefaultColWidths(false);
    // Columns without a stored width got the default one: that is no change of the data, so
    // a file that was only looked at closes without a question.
    if (m_device) {
        const bool modified = m_device->Modified;
        StoreGridLayout();
        m_device->Modified = modified;
    }
    ActionSelectSession->setEnabled(Multisession());
}

// Measures in pixels with text style 6, the style the header texts start from, so it gives new
// results once the styles are loaded again.
int TFileChild::headTextWidth(const QString &text) const
{
    return QFontMetrics(DrawGrid1->styles().font(6)).horizontalAdvance(text);
}

int TFileChild::headTextHeight() const
{
    return QFontMetrics(DrawGrid1->styles().font(6)).height();
}

// Passes the placement settings to the device, then brings the table in line with it. It runs for
// a new device and again when the aliases of the current one have changed.
void TFileChild::SetupGrid()
{
    ShowDate = Date;
    if (!m_device)
        return;
    m_device->PlaceHead = PlaceHead;
    m_device->PlaceFixed = PlaceFixed;
    const int columns = m_device->GetChannelCount();
    const qint64 rows = m_device->CountRows();
    if (columns == 0 || rows == 0) {
        // The grid keeps what it had; an empty device shows an empty table.
        if (!DrawGrid1->tableModel()->device())
            DrawGrid1->setDevice(m_device.get());
        return;
    }
    // A new device resets the whole table. For the same device the rows are just counted again,
    // which keeps the column widths and the place in the table.
    if (DrawGrid1->tableModel()->device() != m_device.get())
        DrawGrid1->setDevice(m_device.get());
    else
        DrawGrid1->tableModel()->rowsChanged();
    // Repeated for the case of the same device: rowsChanged() does not look at the header rows,
    // which go from 2 to 3 with aliases.
    DrawGrid1->setFixedRows(m_device->HeaderRowCount());
    // trigger() runs the handlers at once, so with exactly two rows the order and widths are back
    // at their defaults before this method returns.
    if (rows == 2) {
        ActionTabDefOrder->trigger();
        ActionTabDefColWidth->trigger();
    }
}

// Sets the row height and gives the data columns one width, taken from a sample number with sign,
// seven digits, comma and two decimals. Column 0 is left to SetTimeColumnWidth(). Widths set
// before are lost, so stored ones must be applied afterwards.
void TFileChild::SetGridMetrics()
{
    DrawGrid1->setDefaultRowHeight(headTextHeight() + RowHeight);
    DrawGrid1->setDefaultColWidth(headTextWidth(QStringLiteral("+8888888,88")));
    for (int c = 1; c < DrawGrid1->ColCount(); ++c)
        DrawGrid1->SetColWidth(c, DrawGrid1->defaultColWidth());
}

// Formats two sample times as the table would, with or without the date, and takes the wider text,
// so no row of the file needs measuring. It must run again when the date setting or the styles
// change.
void TFileChild::SetTimeColumnWidth()
{
    DrawGrid1->setDefaultRowHeight(headTextHeight() + RowHeight);
    int width = 0;
    for (const double sample : { 0.041667, 360.9936343 }) {
        const QString text = Date ? dateTimeText(sample) : timeText(sample);
        width = qMax(width, headTextWidth(text));
    }
    // Two pixels more for the margin of one pixel which the cell painting leaves on each side.
    DrawGrid1->SetColWidth(0, width + 2);
    DrawGrid1->setLines(VertLine, HorzLine);
}

// Asks the device for a width for each data column, offering one measured from a row of wide
// letters. Force is passed on to the device. An answer of 0 or less leaves the column as it is.
void TFileChild::SetDefaultColWidths(bool Force)
{
    if (!m_device)
        return;
    const int base = headTextWidth(QStringLiteral("WWWWWWWWWWWWWWW"));
    for (int c = DrawGrid1->ColCount() - 1; c >= 1; --c) {
        const int w = m_device->GetColumnWidth(c, base, Force);
        if (w > 0)
            DrawGrid1->SetColWidth(c, w);
    }
}

// Lets the device read the column widths from the table. It waits until the table shows a device,
// since before that there are no columns to read. Saving and closing call it first, so that the
// latest widths are part of the data.
void TFileChild::StoreGridLayout()
{
    if (m_device && DrawGrid1->tableModel()->device())
        m_device->StoreColumnWidths(DrawGrid1);
}

void TFileChild::UpdateStatusLine()
{
    MdiHost *host = this->host();
    // The main window has one info text, so a window that is not active must not write to it.
    if (!host || !m_active)
        return;
    // isVisibleTo() tells whether the table is part of the chosen view, even while the window
    // itself is not on the screen.
    if (DrawGrid1 && DrawGrid1->isVisibleTo(this) && DrawGrid1->tableModel()->device()) {
        const int rows = DrawGrid1->tableModel()->rowCount();
        const int line = qMax(0, DrawGrid1->currentRow()) + 1;
        host->SetInfoText(QStringLiteral("Line: %1 from: %2").arg(rows > 0 ? line : 0).arg(rows));
    } else {
        host->SetInfoText(QString());
    }
}

// Follows the table's current cell: sets the column for scaling, moves the graph's cursor line and
// updates the line counter. Clicks in the graph end up here too, because they set the current
// cell.
void TFileChild::DrawGrid1SelectCell(int column, int row)
{
    const bool scalable = m_device && m_device->CanScale(column);
    ActionTabColScale->setEnabled(scalable);
    // A column that cannot be scaled leaves SelectedCol at the last one that could; the action is
    // disabled meanwhile.
    if (scalable)
        SelectedCol = column;
    if (PaintBox1->isVisibleTo(this) && m_graph) {
        // The graph's state is set before drawing: if a full redraw is pending, overlay() draws
        // nothing and the redraw goes by this state.
        m_graph->CursorRow = row;
        m_graph->CursorOn = true;
        m_box->overlay([this, row](QPainter &p) { m_graph->DrawCursor(p, row); });
    }
    UpdateStatusLine();
}

// The view has already put its columns back in model order, so once the device has moved the
// column, redrawing the texts is enough to show the new order.
void TFileChild::DrawGrid1ColumnMoved(int from, int to)
{
    if (m_device)
        m_device->MoveColumn(from, to);
    repaintGrid();
}

void TFileChild::repaintGrid()
{
    // Announces changed cells and headers. For a table without rows it reports no cells, so the
    // data area is also updated directly.
    DrawGrid1->tableModel()->cellsChanged();
    DrawGrid1->viewport()->update();
}

void TFileChild::repaintGraph()
{
    m_box->invalidate();
}

// Gives the graph the device again, for changes of data, scaling or active curves. Where just the
// look changes, repaintGraph() is enough and cheaper.
void TFileChild::rebuildGraph()
{
    {
        THourglass hourglass;
        m_graph->AssignDevice(m_device.get());
    }
    // Read after the assignment, so that the menu shows the state the graph has now.
    Grid1->setChecked(m_graph->GridOn);
    repaintGraph();
}

void TFileChild::PaintBox1MouseDown(QMouseEvent *event)
{
    // A click chooses a table row, which makes sense only while the table is shown beside the
    // graph.
    if (event->button() != Qt::LeftButton || !m_graph || !DrawGrid1->isVisibleTo(this))
        return;
    const QPoint at = event->position().toPoint();
    // The graph counts table rows, header rows included.
    const int row = m_graph->RowAtPoint(at.x(), at.y());
    // With 3 header rows, graph row 3 is data row 0. A row within the header gives a negative data
    // row, which setCurrentCell() ignores. Without a current cell the column is -1, so at least
    // column 1 is taken.
    if (row > 0 && m_device)
        DrawGrid1->setCurrentCell(qMax(1, DrawGrid1->currentColumn()),
            row - m_device->HeaderRowCount());
}

// With Ctrl held the crosshair replaces the mouse pointer and follows it. The first move without
// Ctrl takes the crosshair out and brings the pointer back.
void TFileChild::PaintBox1MouseMove(QMouseEvent *event)
{
    if (!m_graph)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        m_box->setCursor(Qt::BlankCursor);
        const QPoint at = event->position().toPoint();
        m_box->overlay([this, at](QPainter &p) { m_graph->DrawCrossHair(p, at.x(), at.y()); });
        return;
    }
    // The position -1, -1 takes the crosshair out. It is asked for only while one is drawn,
    // because drawing in inverting mode without one would leave marks.
    if (m_graph->CrossDrawn)
        m_box->overlay([this](QPainter &p) { m_graph->DrawCrossHair(p, -1, -1); });
    // Compared first, so that the cursor is not set again for each mouse move.
    if (m_box->cursor().shape() == Qt::BlankCursor)
        m_box->setCursor(Qt::CrossCursor);
}

// The device gets the table as well, so that it can reach the column widths while it changes the
// order.
void TFileChild::ActionTabDefOrderExecute()
{
    if (!m_device)
        return;
    m_device->ResetColumnOrder(DrawGrid1);
    repaintGrid();
}

// The default widths go into the table and from there into the device before the device is asked
// with Force. Without a device the last two calls return by themselves.
void TFileChild::ActionTabDefColWidthExecute()
{
    for (int c = 1; c < DrawGrid1->ColCount(); ++c)
        DrawGrid1->SetColWidth(c, DrawGrid1->defaultColWidth());
    StoreGridLayout();
    SetDefaultColWidths(true);
}

// Edits the scaling of the last scalable column chosen. The dialog has three outcomes: cancel
// changes nothing, OK stores the values, and another result removes the scaling.
void TFileChild::ActionTabColScaleExecute()
{
    // CanScale is asked again here, because the columns may have been moved since the cell was
    // chosen.
    if (!m_device || !ScaleDlg || !m_device->CanScale(SelectedCol))
        return;
    TScaleValues values;
    QByteArray alias;
    m_device->GetAlias(SelectedCol, alias);
    // The device keeps texts as bytes in code page 1252, so they are converted on the way in and
    // out.
    values.Alias = fromCp1252(alias);
    // The list leaves out the gas table's placeholder entries: positions are mapped to unit
    // numbers both ways.
    const quint16 language = quint16(m_device->GetLanguage());
    QStringList units;
    FillUnitList(language, units);
    const QList<int> unitNumbers = FillUnitNumbers(language);
    ScaleDlg->setUnitList(units);
    int unitNo = 0;
    m_device->GetScaling(SelectedCol, values.Decimals, unitNo, values.Factor, values.Offset);
    // With unit numbers 0, 2, 5 the unit 5 stands at position 2. A unit not in the list gives -1,
    // which means no choice.
    values.UnitIndex = int(unitNumbers.indexOf(unitNo));
    ScaleDlg->setValues(values);
    const int result = ScaleDlg->exec();
    if (result == mrCancel)
        return;
    if (result == mrOk) {
        const TScaleValues chosen = ScaleDlg->values();
        // Maps the position back to a unit number. A position outside the list keeps the unit the
        // column had, so an unlisted unit survives an edit of other values.
        const int chosenUnit = chosen.UnitIndex >= 0 && chosen.UnitIndex < unitNumbers.size()
            ? unitNumbers.at(chosen.UnitIndex)
            : unitNo;
        try {
            m_device->SetScaling(SelectedCol, toCp1252(chosen.Alias), chosen.Decimals, chosenUnit,
                chosen.Factor, chosen.Offset);
        } catch (const EDevdatError &e) {
            // Shows why the device refused the values and leaves before the redraw.
            showError(e.message());
            return;
        }
    } else {
        m_device->ClearScaling(SelectedCol);
    }
    if (DrawGrid1->isVisibleTo(this))
        repaintGrid();
    // Scaling changes the values, so the graph takes the data anew instead of just being redrawn.
    if (PaintBox1->isVisibleTo(this))
        rebuildGraph();
}

// Loads the ids and aliases of the value channels into the dialog and writes the aliases back
// after OK. The device counts channels from 1 and the lists from 0, so channel 1 is entry 0.
void TFileChild::ActionTabAliasNameExecute()
{
    if (!m_device || !AliasNameDlg)
        return;
    const int count = m_device->GetValueChannelCount();
    QStringList ids;
    QStringList aliases;
    for (int i = 1; i <= count; ++i) {
        QByteArray text;
        m_device->GetChannelId(i, text);
        ids.append(fromCp1252(text));
        m_device->GetAliasAt(i, text);
        aliases.append(fromCp1252(text));
    }
    AliasNameDlg->setChannels(ids, aliases);
    if (AliasNameDlg->exec() != mrOk)
        return;
    const QStringList chosen = AliasNameDlg->aliases();
    // Ends at the shorter of the two, so a shorter list from the dialog leaves the remaining
    // aliases as they were.
    for (int i = 1; i <= count && i - 1 < chosen.size(); ++i)
        m_device->SetAliasAt(i, toCp1252(chosen.at(i - 1)));
    // Aliases can add or remove a header row, so the table is set up again before it is redrawn.
    SetupGrid();
    repaintGrid();
    // The values are unchanged, so drawing the graph again is enough.
    if (PaintBox1->isVisibleTo(this))
        repaintGraph();
}

// Lets the user choose which sessions count as data rows. Sessions are numbered from 1 in the
// device and from 0 in the dialog's lists.
void TFileChild::ActionSelectSessionExecute()
{
    if (!m_device || !SessionSelDlg)
        return;
    const int count = m_device->GetSessionCount();
    QStringList lines;
    QList<bool> selected;
    for (int i = 1; i <= count; ++i) {
        QString line;
        m_device->GetSessionLine(i, line);
        lines.append(line);
        selected.append(m_device->GetSessionSelected(i));
    }
    SessionSelDlg->setSessions(lines, selected);
    SessionSelDlg->AdjustHeader();
    if (SessionSelDlg->exec() != mrCancel) {
        const QList<bool> chosen = SessionSelDlg->selection();
        for (int i = 1; i <= count && i - 1 < chosen.size(); ++i)
            m_device->SetSessionSelected(i, chosen.at(i - 1));
        // The new choice changes the number of rows, so they are counted before a cell is chosen
        // among them.
        DrawGrid1->tableModel()->rowsChanged();
        // Goes back to the first row, since the old row number may now stand for other data.
        DrawGrid1->setCurrentCell(1, 0);
    }
    // View mode 1 shows the graph, 2 the table and 3 both; each part is renewed only if it is
    // shown.
    if ((ViewMode == 1 || ViewMode == 3) && m_graph)
        rebuildGraph();
    if (ViewMode == 2 || ViewMode == 3)
        repaintGrid();
    UpdateStatusLine();
}

// Collects the device's texts and sensor list for the dialog, which opens on its first page each
// time.
void TFileChild::ActionViewDevInfoExecute()
{
    if (!m_device || !DlgInfo)
        return;
    DlgInfo->setDeviceTexts({ fromCp1252(m_device->GetDeviceId()), fromCp1252(m_device->GetUser()),
        m_device->GetSerialText(), m_device->GetVersionText(), m_device->GetLanguageText() });
    QStringList names;
    QStringList values;
    m_device->GetSensorInfo(names, values);
    DlgInfo->SetInfo(names, values);
    DlgInfo->setCurrentPage(0);
    DlgInfo->exec();
}

// ---- Views --------------------------------------------------------------------------------

void TFileChild::setViewChecks(QAction *checked)
{
    // setChecked() does not emit triggered(), so this does not start another change of view.
    for (QAction *action : { ActionViewGraph, ActionViewGratab, ActionViewTab })
        action->setChecked(action == checked);
}

void TFileChild::SetViewGraph(bool)
{
    // The click that led here may have taken the mark off, so it is put back although the view
    // stays.
    if (ViewMode == 1) {
        ActionViewGraph->setChecked(true);
        return;
    }
    DrawGrid1->hide();
    // Drops the least heights that the combined view has set for both parts.
    DrawGrid1->setMinimumHeight(0);
    PaintBox1->setMinimumHeight(0);
    DrawGrid1->setCurveColours(false);
    // The graph takes the data before it is shown, so its first paint is already the right one.
    rebuildGraph();
    // Without the table there is no current row for the cursor line to mark.
    m_graph->CursorOn = false;
    m_graph->CursorRow = 0;
    PaintBox1->show();
    ViewMode = 1;
    setViewChecks(ActionViewGraph);
    UpdateStatusLine();
}

// Shows the table alone. The graph is not rebuilt here; the other two view methods do that when it
// is shown again.
void TFileChild::SetViewTab(bool)
{
    if (ViewMode == 2) {
        ActionViewTab->setChecked(true);
        return;
    }
    PaintBox1->hide();
    m_graph->CursorOn = false;
    m_graph->CursorRow = 0;
    DrawGrid1->setMinimumHeight(0);
    DrawGrid1->setCurveColours(false);
    DrawGrid1->show();
    ViewMode = 2;
    // Gives the table the keyboard, so that the arrow keys move the current cell at once.
    DrawGrid1->setFocus();
    setViewChecks(ActionViewTab);
    UpdateStatusLine();
}

void TFileChild::SetViewGraTab(bool)
{
    if (ViewMode == 3) {
        ActionViewGratab->setChecked(true);
        return;
    }
    // Room for the header rows and three data rows, whatever the stored height says. The
    // splitter leaves the graph no less either.
    const int least = DrawGrid1->rowPitch() * (DrawGrid1->fixedRows() + 3);
    // With a row pitch of 17 and two header rows the least height is 17 * 5 = 85, so a stored
    // height of 50 becomes 85.
    const int height = qMax(least, TabGridHeight);
    DrawGrid1->setMinimumHeight(least);
    PaintBox1->setMinimumHeight(least);
    // Header texts of active curves take the curve colours, which links each column to its curve.
    DrawGrid1->setCurveColours(true);
    rebuildGraph();
    m_graph->CursorOn = true;
    m_graph->CursorRow = 0;
    // Both parts are shown before the sizes are set, because a splitter gives hidden parts no
    // room.
    DrawGrid1->show();
    PaintBox1->show();
    const int total = Splitter1->height() - Splitter1->handleWidth();
    // The handle's height is taken off first: a splitter of 308 with a handle of 8 and a table of
    // 100 leaves 200 for the graph. In a very low window the graph is still given at least 1.
    Splitter1->setSizes({ qMax(1, total - height), height });
    ViewMode = 3;
    DrawGrid1->setFocus();
    setViewChecks(ActionViewGratab);
    UpdateStatusLine();
}

// Runs when the user drags the handle, not when setSizes() is called, so only a height chosen by
// hand goes into the setting. The next combined view starts from it.
void TFileChild::Splitter1Moved()
{
    TabGridHeight = DrawGrid1->height();
    if (TSettingsStore *store = programSettings())
        store->TableChanged = true;
}

// Applies changed settings. The bits of Mask combine, so 3 runs the first two blocks: 2 stands for
// date and placement, 1 for the table's text styles, and 4 for the graph's font with a redraw of
// what is shown.
void TFileChild::OptionsChanged(int Mask)
{
    if (Mask & 2) {
        ShowDate = Date;
        if (m_device) {
            m_device->PlaceHead = PlaceHead;
            m_device->PlaceFixed = PlaceFixed;
        }
        // Times with a date are longer, so the time column is measured again.
        if (DrawGrid1->isVisibleTo(this))
            SetTimeColumnWidth();
        repaintGrid();
    }
    if (Mask & 1) {
        // Loaded before the width is measured, as the measuring uses these fonts.
        DrawGrid1->styles().load();
        SetTimeColumnWidth();
        repaintGrid();
    }
    if (Mask & 4) {
        if (PaintBox1->isVisibleTo(this)) {
            // Done before the redraw, so that the graph is drawn with the new text height.
            m_graph->UpdateFontHeight();
            repaintGraph();
        }
        if (DrawGrid1->isVisibleTo(this))
            repaintGrid();
    }
}

// ---- Graph --------------------------------------------------------------------------------

void TFileChild::ActionActivatecurveExecute()
{
    // Leaves without opening anything if there is no device or the dialog has not been created.
    if (!m_device || !LineSelectDlg)
        return;
    QStringList names;
    QStringList flags;
    m_graph->GetCurveList(names, flags);
    LineSelectDlg->setCurveList(names, flags);
    if (LineSelectDlg->exec() != mrOk)
        return;
    flags = LineSelectDlg->curveFlags();
    const int n = LineSelectDlg->selectedCount();
    // Selecting none or 7 curves shows the message, and the graph keeps the curves it had.
    if (n == 0 || n > 6) {
        messages::information(this, QGuiApplication::applicationDisplayName(),
            QStringLiteral("You must select 1 to 6 curves"));
        return;
    }
    // Set before the rebuild, so that the graph takes the data of the newly chosen curves.
    m_graph->SetActiveCurves(flags);
    rebuildGraph();
    // Which header texts are coloured depends on the active curves, so the table is redrawn too.
    if (DrawGrid1->isVisibleTo(this))
        repaintGrid();
}

// Edits the look of the active curves. The position k means the same curve in the names, in the
// parameters and in the graph, so the dialog must keep the order.
void TFileChild::ActionCurveParametExecute()
{
    if (!m_device || !LinePropertiesDlg)
        return;
    QStringList names;
    m_graph->GetActiveCurveNames(names);
    QList<TLinedat> params;
    for (int k = 0; k < names.size(); ++k) {
        TLinedat entry;
        int color = 0, lineTyp = 0, scaleMode = 0, symbol = 0, lineWidth = 0;
        m_graph->GetCurveParams(
            k, color, lineTyp, scaleMode, symbol, lineWidth, entry.ScaleMin, entry.ScaleMax);
        // The graph fills plain int variables, which are then copied into the entry; the two scale
        // limits go straight into it.
        entry.Color = color;
        entry.LineTyp = lineTyp;
        entry.ScaleMode = scaleMode;
        entry.SymbolTyp = symbol;
        entry.LineWidth = lineWidth;
        params.append(entry);
    }
    LinePropertiesDlg->setCurves(names, params);
    if (LinePropertiesDlg->exec() == mrOk) {
        const QList<TLinedat> chosen = LinePropertiesDlg->curves();
        for (int k = 0; k < chosen.size(); ++k) {
            const TLinedat &e = chosen.at(k);
            m_graph->SetCurveParams(k, e.Color, e.LineTyp, e.ScaleMode, e.SymbolTyp, e.LineWidth,
                e.ScaleMin, e.ScaleMax);
        }
    }
    // Parameters change how the curves are drawn and not their data, so the graph is not rebuilt.
    repaintGraph();
    // In the combined view the table's header texts follow the curve colours.
    if (ViewMode == 3)
        repaintGrid();
}

void TFileChild::ActionGridOnOffExecute()
{
    // The graph holds the state of the grid; the menu item just shows it.
    m_graph->GridOn = !m_graph->GridOn;
    Grid1->setChecked(m_graph->GridOn);
    repaintGraph();
}

// Reads the parameters of each active curve and writes them back with the scale mode replaced by
// Mode. Colour, line, symbol and both limits stay as they were, because SetCurveParams takes the
// whole set.
void TFileChild::ActionAutoscaleExecute(int Mode)
{
    QStringList names;
    m_graph->GetActiveCurveNames(names);
    for (int k = 0; k < names.size(); ++k) {
        int color = 0, lineTyp = 0, scaleMode = 0, symbol = 0, lineWidth = 0;
        QString low, high;
        m_graph->GetCurveParams(k, color, lineTyp, scaleMode, symbol, lineWidth, low, high);
        m_graph->SetCurveParams(k, color, lineTyp, Mode, symbol, lineWidth, low, high);
    }
    repaintGraph();
}

// ---- Saving -------------------------------------------------------------------------------

void TFileChild::showError(const QString &text)
{
    messages::error(this, QStringLiteral("Error"), text);
}

// Saves in place where that is possible and otherwise asks for a name. The widths are stored
// first, so that they are written along with the data.
void TFileChild::ActionSaveExecute()
{
    StoreGridLayout();
    if (!m_device)
        return;
    // Only a file the device still holds open for writing is saved in place; after a failed
    // save it holds none, and the data must go somewhere the user chooses.
    if (!Filename.isEmpty() && !m_device->ReadOnly && IsFileWin && m_device->Stream()) {
        try {
            THourglass hourglass;
            m_device->Save();
        } catch (const EDevdatError &e) {
            // The failure is shown here and not passed on; FormCloseQuery() learns of it because
            // the device still counts as modified.
            showError(e.message());
        }
        return;
    }
    ActionSaveAsExecute();
}

// Writes the data under a new name and makes that file the window's own. If writing fails, name,
// title and the file used before stay as they were.
bool TFileChild::saveAsDataFile(const QString &name)
{
    try {
        THourglass hourglass;
        m_device->SaveToFile(name);
    } catch (const EDevdatError &e) {
        showError(e.message());
        return false;
    }
    // A window that already stands for a file leaves that file in place. Only a read-out remembers
    // its first file here, to remove it once the data are stored under the chosen name.
    const QString old = IsFileWin ? QString() : Filename;
    Filename = name;
    setWindowTitle(QFileInfo(Filename).fileName());
    IsFileWin = true;
    // The comparison with the new name keeps a read-out saved onto its own file from deleting it.
    // If the removal fails, this is reported, but the save still counts as done.
    if (!old.isEmpty() && old != name && QFileInfo::exists(old) && !QFile::remove(old))
        showError(QStringLiteral("Cannot delete file\n") + old);
    return true;
}

// Asks for a name and picks the format by its extension. Exported text is a copy, so the window
// keeps its name and file; saving as a data file makes the new file the window's own.
void TFileChild::ActionSaveAsExecute()
{
    StoreGridLayout();
    if (!m_device)
        return;
    // A read-out has no name of its own yet: the proposed path is built from the device.
    QString initial = IsFileWin ? Filename : QString();
    if (initial.isEmpty())
        BuildDataPath(DataDir, fromCp1252(m_device->GetUser()).trimmed(),
            m_device->GetSerialText(), initial, ExtDatDir, ExtDatName);
    const QString name = m_saveDialog(initial, this, FileExt);
    // An empty name means that nothing was chosen, and nothing is written.
    if (name.isEmpty())
        return;
    const QString ext = extensionKey(name);
    if (ext == QLatin1String(".TXT") || ext == QLatin1String(".CSV")) {
        try {
            THourglass hourglass;
            // Columns are separated by a tab in .TXT files and by a semicolon in .CSV files.
            m_device->ExportText(name, ext == QLatin1String(".TXT") ? '\t' : ';');
        } catch (const EDevdatError &e) {
            showError(e.message());
        }
    } else if (ext == QLatin1String(".GDF") || ext == QLatin1String(".KDF")) {
        saveAsDataFile(name);
    } else if (ext == QLatin1String(".GSF")) {
        showError(QStringLiteral("A system file (.GSF) cannot be written from a data window:\n")
            + name);
    }
}

// Decides whether the window may close: true lets it go, false keeps it open. closeEvent() asks
// here before it does anything else.
bool TFileChild::FormCloseQuery()
{
    // Stored before the question whether the data are modified, so that changed widths are taken
    // into account.
    StoreGridLayout();
    if (!m_device || !m_device->GetModified())
        return true;
    // Nobody can answer (the program was told to end): what is on disk stays as it is, a
    // fresh read-out's file included, and the changes not saved are given up.
    if (unattendedEnd())
        return true;
    switch (messages::askYesNoCancel(this, QStringLiteral("Confirm"),
        formatText(SSaveChanges, { Filename }), MessageAnswer::Yes)) {
    case MessageAnswer::Yes:
        ActionSaveExecute();
        // Closed only once the data are safe: a failed or cancelled save keeps the window.
        return !m_device->GetModified();
    case MessageAnswer::No:
        // Giving up a read-out that was not saved also removes its file; a file the user opened
        // stays untouched.
        if (!IsFileWin && !Filename.isEmpty()) {
            // The file must be closed first, because some systems do not delete an open file.
            m_device->CloseFile();
            if (QFileInfo::exists(Filename) && !QFile::remove(Filename))
                showError(QStringLiteral("Cannot delete file\n") + Filename);
        }
        return true;
    // Cancelling, or closing the question without an answer, keeps the window open.
    default:
        return false;
    }
}

void TFileChild::closeEvent(QCloseEvent *event)
{
    // ignore() stops the closing, so the settings and the main window's buttons stay as they are.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // A table height set with the splitter is kept for the next start.
    if (TSettingsStore *store = programSettings())
        store->Save();
    // The main window's buttons and line counter leave with the window (the main window is
    // still there: it is being destroyed only without a close).
    if (MdiHost *host = this->host(); host && m_active) {
        using B = MdiHost::ChildButton;
        // A null action frees the button; otherwise it would stay tied to an action that goes away
        // with this window.
        for (B button : { B::Print, B::Save, B::Graph, B::GraphTable, B::Table })
            host->BindChildButton(button, nullptr);
        host->SetInfoText(QString());
    }
}
