/*
 * Builds and runs a seven-tab properties dialog. The pages are built once in the constructor,
 * which then loads the settings. From there groupLoaded copies setting variables into the widgets
 * and takeGroup copies the widgets back, one settings group at a time. Edits between the two
 * mostly just raise a "changed" flag for their group, so reject can undo them by filling the
 * widgets again and putting the flags back. Focus-out and double-click reactions of single fields
 * go through one event filter with a handler table each, and m_filling keeps the dialog's own
 * writes from counting as user edits.
 */
#include "OptionsDlg.h"

#include "ButtonRow.h"
#include "ColorGrid.h"
#include "DlgDirList.h"
#include "Messages.h"
#include "RadioGroup.h"
#include "SerialPorts.h"
#include "ShellFolders.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <optional>
#include <utility>

TOptionsDlg *OptionsDlg = nullptr;

namespace {

// The position in this list is what gets stored, not the rate itself: a Vt52ComSpeed of 6 shows
// 9600 Bd. An entry inserted in the middle would shift the meaning of stored values.
const QStringList Vt52Rates = { QStringLiteral("     110 Bd"), QStringLiteral("     300 Bd"),
    QStringLiteral("     600 Bd"), QStringLiteral("   1200 Bd"), QStringLiteral("   2400 Bd"),
    QStringLiteral("   4800 Bd"), QStringLiteral("   9600 Bd"), QStringLiteral(" 14400 Bd"),
    QStringLiteral(" 19200 Bd"), QStringLiteral(" 38400 Bd") };
// Appended after Vt52Rates for FVt73ComSpeed, so these take indexes 10 to 12 while the first ten
// rates have the same index in both boxes.
const QStringList Vt73ExtraRates
    = { QStringLiteral(" 56000 Bd "), QStringLiteral("128000 Bd"), QStringLiteral("256000 Bd") };

// A hint "short|long": the short part is the tool tip, the long one the status line's text.
void setHint(QWidget *widget, const QString &hint)
{
    // Without a bar the whole hint serves as both texts. "Grid Parameter|" has its bar at index
    // 14, so the tool tip is "Grid Parameter" and mid(15) leaves the status text empty.
    const qsizetype bar = hint.indexOf(u'|');
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// Hands back the same pointer with its concrete type, so a widget can be created, named and
// assigned to its member in one expression.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The label takes its parent from the buddy, so the buddy must already have been created on its
// page or group box. Setting the buddy makes the caption's "&" letter move the focus to that
// field.
QLabel *labelFor(const QString &caption, QWidget *buddy, const char *name = nullptr)
{
    auto *label = new QLabel(caption, buddy->parentWidget());
    label->setBuddy(buddy);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// QSpinBox clamps whatever setValue passes into this range: with 0 to 100, a value of 150 is shown
// as 100.
QSpinBox *spin(QWidget *parent, const char *name, int min, int max)
{
    auto *box = named(new QSpinBox(parent), name);
    box->setRange(min, max);
    return box;
}

// The background grid answers the right mouse button, the one that picks a background.
class BackColorGrid : public ColorGrid
{
public:
    using ColorGrid::ColorGrid;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Other buttons go straight to QWidget, past ColorGrid's own handler, so a left click does
        // not select a colour here.
        if (event->button() != Qt::RightButton)
            return QWidget::mousePressEvent(event);
        // The position is in the grid's own coordinates; a negative index means no cell was hit,
        // and the selection stays.
        if (const int index = indexAt(event->position().toPoint()); index >= 0)
            setSelectedIndex(index);
    }
};

// A titled group of radio buttons whose checked button's index is the setting; no button is
// checked for a value outside the items.
QGroupBox *radioGroup(QWidget *parent, const QString &title, const QStringList &items,
    QButtonGroup *&group, const char *name)
{
    // The four-argument overload creates the button group and returns it through the reference, so
    // it has to run before the group can be named. Box and group end up with the same object name.
    QGroupBox *box = named(radioGroup(parent, title, items, group), name);
    group->setObjectName(QLatin1String(name));
    return box;
}

// The group's item, or the stored value when none is checked: a value the dialog cannot show
// is kept as it was.
template <typename T>
T itemIndex(const QButtonGroup *group, T stored)
{
    // checkedId is -1 when no button is checked. With three items and a stored 5, nothing is
    // checked and 5 comes back; after a click on the second item the result is 1.
    const int id = group->checkedId();
    return id < 0 ? stored : T(id);
}

// A font size as typed: a whole number of 1 to 99, else nothing.
std::optional<int> fontSize(const QString &text)
{
    // Blanks around the number are accepted, so " 12 " gives 12. Empty text, "1.5" and "0" give
    // nothing, and the callers then fall back to the stored size or report an error.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > 99)
        return std::nullopt;
    return value;
}

// Works on a copy because replace changes the string in place and the argument is const.
QString boxText(const QString &text)
{
    return QString(text).replace(u'\r', u'\n');
}

} // namespace

// Appends to the list without clearing it, so the caller passes an empty list if it wants the
// ports alone. A null pointer is ignored.
void EnumSerialPorts(QStringList *Items)
{
    if (!Items)
        return;
    Items->append(availablePortNames());
}

TOptionsDlg::TOptionsDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsDlg"));
    setWindowTitle(QStringLiteral("Properties"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    Notebook = named(new QStackedWidget(this), "Notebook");
    TabSet = named(new QTabBar(this), "TabSet");
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->setExpanding(false);
    TabSet->setUsesScrollButtons(false);
    // The order of the captions fixes the index of both the tab and its page, so it must agree
    // with the pg constants used below to build the pages.
    const char *captions[]
        = { "Table", "Table colums", "Graph", "Startup", "Ports", "File directorys", "Print" };
    for (const char *caption : captions) {
        auto *page = new QWidget(Notebook);
        Notebook->addWidget(page);
        TabSet->addTab(QLatin1String(caption));
    }
    buildTablePage(Notebook->widget(pgTable));
    buildColumnsPage(Notebook->widget(pgTableColumns));
    buildGraphPage(Notebook->widget(pgGraph));
    buildStartupPage(Notebook->widget(pgStartup));
    buildPortsPage(Notebook->widget(pgPorts));
    buildDirectoriesPage(Notebook->widget(pgDirectories));
    buildPrintPage(Notebook->widget(pgPrint));

    const TButtonRow buttons = okCancelRow(this, { .enterIsOk = true, .column = true });
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;

    FontDialog1 = named(new QFontDialog(this), "FontDialog1");
    FontDialog1->setOption(QFontDialog::DontUseNativeDialog);

    auto *left = new QVBoxLayout;
    left->addWidget(Notebook, 1);
    left->addWidget(TabSet);
    auto *row = new QHBoxLayout(this);
    row->addLayout(left, 1);
    row->addLayout(buttons.layout);
    resize(484, 326);

    // The tab bar leads and the page stack follows: a new tab index is passed to Notebook, whose
    // own signal then runs NotebookPageChanged. Code that wants another page therefore changes
    // TabSet, as setPage does.
    connect(TabSet, &QTabBar::currentChanged, Notebook, &QStackedWidget::setCurrentIndex);
    connect(Notebook, &QStackedWidget::currentChanged, this, &TOptionsDlg::NotebookPageChanged);

    // FormCreate: the first tab shows the "Table" page; then the one load of the settings.
    TabSet->setCurrentIndex(pgTable);
    // Has to come after the pages are built, because groupLoaded writes to their fields without
    // testing for null.
    LoadSettings();
    // If this toggles the box, fNoregCheckClick runs, finds the box equal to NoReg and flags
    // nothing.
    fNoregCheck->setChecked(NoReg);
}

// The pages, the font dialog and a picker created by dirList are all parented to this dialog
// directly or through other widgets, so Qt deletes them with it.
TOptionsDlg::~TOptionsDlg() = default;

// ---- pages ----

void TOptionsDlg::buildTablePage(QWidget *page)
{
    auto *itemTitle = named(new QLabel(QStringLiteral("Item Properties"), page), "StaticText1");
    auto *tableTitle = named(new QLabel(QStringLiteral("Table Properties"), page), "StaticText2");
    for (QLabel *title : { itemTitle, tableTitle }) {
        title->setAlignment(Qt::AlignCenter);
        title->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }

    fItemListBox = named(new QListWidget(page), "fItemListBox");
    for (const char *name : TextStyleNames)
        fItemListBox->addItem(QLatin1String(name));
    setHint(fItemListBox, QStringLiteral("Select Item"));
    fItemColorGrid = named(new ColorGrid(page), "fItemColorGrid");
    setHint(fItemColorGrid, QStringLiteral("Left Mouse Button To Select Color"));

    auto *style = named(new QGroupBox(QStringLiteral("Style"), page), "StyleGroup");
    setHint(style, QStringLiteral("Item Style"));
    fTxtBold = named(new QCheckBox(QStringLiteral("&Bold"), style), "fTxtBold");
    fTxtItalic = named(new QCheckBox(QStringLiteral("It&alic"), style), "fTxtItalic");
    fTxtUnderline = named(new QCheckBox(QStringLiteral("&Underline"), style), "fTxtUnderline");
    fTxtStrikeout = named(new QCheckBox(QStringLiteral("Stri&keout"), style), "fTxtStrikeout");
    auto *styleLayout = new QGridLayout(style);
    styleLayout->addWidget(fTxtBold, 0, 0);
    styleLayout->addWidget(fTxtItalic, 0, 1);
    styleLayout->addWidget(fTxtUnderline, 1, 0);
    styleLayout->addWidget(fTxtStrikeout, 1, 1);

    auto *lines = named(new QGroupBox(QStringLiteral("Line"), page), "LineGroup");
    setHint(lines, QStringLiteral("Table Grid Lines"));
    FVertLine = named(new QCheckBox(QStringLiteral("&Vertical"), lines), "FVertLine");
    FHorzLine = named(new QCheckBox(QStringLiteral("&Horizontal"), lines), "FHorzLine");
    auto *lineLayout = new QVBoxLayout(lines);
    lineLayout->addWidget(FVertLine);
    lineLayout->addWidget(FHorzLine);

    FTabChrName = named(new QLineEdit(page), "FTabChrName");
    // The name cannot be typed; it changes through the font dialog, which a double click on this
    // field or on the size field opens.
    FTabChrName->setReadOnly(true);
    setHint(FTabChrName, QStringLiteral("Charset Name"));
    FCharSize = named(new QLineEdit(page), "FCharSize");
    // Two characters are enough, since fontSize accepts 1 to 99.
    FCharSize->setMaxLength(2);
    setHint(FCharSize, QStringLiteral("Charsize"));
    FTabRowHeight = spin(page, "FTabRowHeight", 0, 100);
    setHint(FTabRowHeight, QStringLiteral("Row Height"));

    auto *items = new QVBoxLayout;
    items->addWidget(itemTitle);
    items->addWidget(labelFor(QStringLiteral("&Item"), fItemListBox));
    items->addWidget(fItemListBox, 1);
    items->addWidget(labelFor(QStringLiteral("C&olor"), fItemColorGrid));
    items->addWidget(fItemColorGrid);
    items->addWidget(style);
    auto *table = new QFormLayout;
    table->addRow(tableTitle);
    table->addRow(lines);
    table->addRow(labelFor(QStringLiteral("&Charset:"), FTabChrName), FTabChrName);
    table->addRow(labelFor(QStringLiteral("&Size"), FCharSize), FCharSize);
    table->addRow(labelFor(QStringLiteral("Row &Height"), FTabRowHeight), FTabRowHeight);
    auto *row = new QHBoxLayout(page);
    row->addLayout(items, 1);
    row->addLayout(table, 1);

    // Selecting a row shows that style in the boxes and the colour grid. Edits made there go to
    // ItemBuf, so TextStyles stays as it was until takeGroup copies the buffer over.
    connect(fItemListBox, &QListWidget::currentRowChanged, this, [this] { ShowItemProperties(); });
    connect(fItemColorGrid, &ColorGrid::changed, this, &TOptionsDlg::fItemColorGridChange);
    // These bits must match the ones ShowItemProperties tests. Bold with underline, for example,
    // is 1 + 4 = 5 in Attr.
    const std::pair<QCheckBox *, int> bits[]
        = { { fTxtBold, 1 }, { fTxtItalic, 2 }, { fTxtUnderline, 4 }, { fTxtStrikeout, 8 } };
    for (const auto &[box, bit] : bits) {
        const int mask = bit; // clang before 16 cannot capture a structured binding
        connect(box, &QCheckBox::toggled, this, [this, mask](bool on) { fTxtBoldClick(mask, on); });
    }
    // Changes made while the dialog fills itself are skipped. Ticking the box and unticking it
    // again leaves the flag set, because the handlers raise flags and do not lower them.
    connect(FVertLine, &QCheckBox::toggled, this, [this] {
        if (!m_filling && FVertLine->isChecked() != VertLine)
            TableChanged = true;
    });
    connect(FHorzLine, &QCheckBox::toggled, this, [this] {
        if (!m_filling && FHorzLine->isChecked() != HorzLine)
            TableChanged = true;
    });
    // The comparison waits until the focus leaves the field, so stepping through values does not
    // flag anything by itself.
    onExit(FTabRowHeight, [this] {
        if (FTabRowHeight->value() != RowHeight)
            TableChanged = true;
    });
    onExit(FCharSize, [this] { FCharSizeExit(); });
    onDoubleClick(FTabChrName, [this] { editFont(true); });
    onDoubleClick(FCharSize, [this] { editFont(true); });
}

void TOptionsDlg::buildColumnsPage(QWidget *page)
{
    fTabPlaceFixed
        = named(new QCheckBox(QStringLiteral("&Place on Col 2"), page), "fTabPlaceFixed");
    setHint(fTabPlaceFixed, QStringLiteral("'Move Place to Col 2'"));
    fTabPlaceHead
        = named(new QCheckBox(QStringLiteral("Place &only Header"), page), "fTabPlaceHead");
    setHint(fTabPlaceHead, QStringLiteral("Show Place only on Headerline"));
    fTabDate = named(new QCheckBox(QStringLiteral("&Date and Time"), page), "fTabDate");
    setHint(fTabDate, QStringLiteral("Show Date and Time"));
    FAppAliasMask = named(new QLineEdit(page), "FAppAliasMask");
    FAppAliasMask->setMaxLength(20);
    setHint(FAppAliasMask, QStringLiteral("Enter Mask for Aliasnames"));

    auto *layout = new QFormLayout(page);
    layout->addRow(fTabPlaceFixed);
    layout->addRow(fTabPlaceHead);
    layout->addRow(fTabDate);
    layout->addRow(labelFor(QStringLiteral("Aliasname &Mask:"), FAppAliasMask), FAppAliasMask);

    for (QCheckBox *box : { fTabPlaceFixed, fTabPlaceHead, fTabDate })
        connect(box, &QCheckBox::toggled, this, &TOptionsDlg::fTabPlaceFixedClick);
    onExit(FAppAliasMask, [this] {
        if (FAppAliasMask->text() != AliasMask)
            ProgramChanged = true;
    });
}

void TOptionsDlg::buildGraphPage(QWidget *page)
{
    fgrBackColor = named(new BackColorGrid(page), "fgrBackColor");
    setHint(fgrBackColor, QStringLiteral("Right Mouse Button To Select Color"));
    fGraFrame = named(new QCheckBox(QStringLiteral("&Frame"), page), "fGraFrame");
    fGraFrame->setLayoutDirection(Qt::RightToLeft);
    setHint(fGraFrame, QStringLiteral("Frame Graph"));
    fGraSymSize = spin(page, "fGraSymSize", 0, 30);
    setHint(fGraSymSize, QStringLiteral("Size of Symbol"));
    fGraSymDelta = spin(page, "fGraSymDelta", 0, 5);
    fGraYTeil = spin(page, "fGraYTeil", 1, 10);
    setHint(fGraYTeil, QStringLiteral("Scaling Points Y"));
    fGraXTeil = spin(page, "fGraXTeil", 1, 12);
    setHint(fGraXTeil, QStringLiteral("Scaling Points X"));
    fGraChrName = named(new QLineEdit(page), "fGraChrName");
    fGraChrName->setReadOnly(true);
    FgraChrSize = named(new QLineEdit(page), "FgraChrSize");
    FgraChrSize->setMaxLength(2);
    setHint(FgraChrSize, QStringLiteral("Graph Charset Size"));

    auto *grid = named(new QGroupBox(QStringLiteral("&Grid Properties"), page), "GridGroup");
    setHint(grid, QStringLiteral("Grid Parameter|"));
    fGraGrid = named(new QCheckBox(QStringLiteral("&Paint"), grid), "fGraGrid");
    fGraGrid->setLayoutDirection(Qt::RightToLeft);
    setHint(fGraGrid, QStringLiteral("Select to paint the grid"));
    fGridlineWidth = spin(grid, "fGridlineWidth", 0, 9);
    setHint(fGridlineWidth, QStringLiteral("Linethickness for grid"));
    // The call stores the new button group in GridStyleGr and returns the box for the layout. The
    // item order is the stored value: 0 for Solid, 1 for Dash, 2 for Dot.
    QGroupBox *styles = radioGroup(grid, QStringLiteral("Grid &Typ"),
        { QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot") }, GridStyleGr,
        "GridStyleGr");
    setHint(styles, QStringLiteral("Grid  Linien Typ|"));
    auto *gridLayout = new QFormLayout(grid);
    gridLayout->addRow(fGraGrid);
    gridLayout->addRow(labelFor(QStringLiteral("&Linethickness:"), fGridlineWidth), fGridlineWidth);
    gridLayout->addRow(styles);

    auto *form = new QFormLayout;
    form->addRow(labelFor(QStringLiteral("&Backgroudcolor"), fgrBackColor), fgrBackColor);
    form->addRow(fGraFrame);
    form->addRow(labelFor(QStringLiteral("Sy&mbol Size"), fGraSymSize), fGraSymSize);
    form->addRow(labelFor(QStringLiteral("Symb&ol space"), fGraSymDelta), fGraSymDelta);
    form->addRow(labelFor(QStringLiteral("Scalings &Y:"), fGraYTeil), fGraYTeil);
    form->addRow(labelFor(QStringLiteral("Scalings &X:"), fGraXTeil), fGraXTeil);
    form->addRow(labelFor(QStringLiteral("&CharSet"), fGraChrName), fGraChrName);
    form->addRow(labelFor(QStringLiteral("&Size:"), FgraChrSize), FgraChrSize);
    auto *row = new QHBoxLayout(page);
    row->addLayout(form, 1);
    row->addWidget(grid, 1);

    onExit(FgraChrSize, [this] { FGraChrSizeExit(); });
    onDoubleClick(fGraChrName, [this] { editFont(false); });
    onDoubleClick(FgraChrSize, [this] { editFont(false); });
}

void TOptionsDlg::buildStartupPage(QWidget *page)
{
    QGroupBox *startUp = radioGroup(page, QStringLiteral("&Program Startup"),
        { QStringLiteral("Windows default"), QStringLiteral("As Icon"), QStringLiteral("Maximized"),
            QStringLiteral("Last size") },
        AppStartUpGr, "AppStartUpGr");
    setHint(startUp, QStringLiteral("Select mode for program startup"));
    // The doubled ampersand in the last item displays a single "&" instead of marking a shortcut
    // letter. Its index, 2, is the value kept in FileOpenMode.
    QGroupBox *fileMode = radioGroup(page, QStringLiteral("File open &mode"),
        { QStringLiteral("Graph"), QStringLiteral("Table"), QStringLiteral("Graph && Table") },
        FileModeGr, "FileModeGr");
    setHint(fileMode, QStringLiteral("Select mode for open or create a datafile"));
    fNoregCheck = named(
        new QCheckBox(QStringLiteral("&No automatic data file regitry chek"), page), "fNoregCheck");

    auto *layout = new QGridLayout(page);
    layout->addWidget(startUp, 0, 0);
    layout->addWidget(fileMode, 0, 1);
    layout->addWidget(fNoregCheck, 1, 0, 1, 2);
    layout->setRowStretch(2, 1);

    // idClicked comes from a click on a button and not from setChecked, so this handler can do
    // without the m_filling test that the toggled handlers need.
    connect(AppStartUpGr, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != SizeMode)
            ProgramChanged = true;
    });
    connect(FileModeGr, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != FileOpenMode)
            ProgramChanged = true;
    });
    connect(fNoregCheck, &QCheckBox::toggled, this, &TOptionsDlg::fNoregCheckClick);
}

void TOptionsDlg::buildPortsPage(QWidget *page)
{
    // The boxes are editable so that a port which is not in the list can still be entered, and
    // NoInsert keeps such text out of the list. The four names here last until FormActivate
    // replaces them with the ports found.
    auto portList = [page](const char *name) {
        auto *box = named(new QComboBox(page), name);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems({ QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
            QStringLiteral("COM4") });
        setHint(box, QStringLiteral("Port Name For Vt73"));
        return box;
    };
    fVt52ComPort = portList("fVt52ComPort");
    FVt52ComSpeed = named(new QComboBox(page), "FVt52ComSpeed");
    FVt52ComSpeed->addItems(Vt52Rates);
    setHint(FVt52ComSpeed, QStringLiteral("Baudrate for Vt73"));
    fNv620Port = portList("fNv620Port");
    fNv620Select = named(new QCheckBox(QStringLiteral("connect over Nv620"), page), "fNv620Select");
    fNv620ID = spin(page, "fNv620ID", 1, 250);
    // The laboratory device's port and rate travel through load and save; nobody edits them.
    FVt73ComPort = portList("FVt73ComPort");
    FVt73ComSpeed = named(new QComboBox(page), "FVt73ComSpeed");
    FVt73ComSpeed->addItems(Vt52Rates + Vt73ExtraRates);
    setHint(FVt73ComSpeed, QStringLiteral("Baudrate for Vt73"));
    FVt73ComPort->hide();
    FVt73ComSpeed->hide();

    auto *form = new QFormLayout(page);
    form->addRow(
        labelFor(QStringLiteral("KestrovaII Port"), fVt52ComPort, "lVt52ComPort"), fVt52ComPort);
    form->addRow(labelFor(QStringLiteral("KestrovaII B&audrate"), FVt52ComSpeed, "LVt52ComSpeed"),
        FVt52ComSpeed);
    form->addRow(labelFor(QStringLiteral("Nv620 Port"), fNv620Port, "LNv620Port"), fNv620Port);
    form->addRow(fNv620Select);
    form->addRow(labelFor(QStringLiteral("Nv620 ID:"), fNv620ID), fNv620ID);

    // Text changes are checked as they happen and once more when the field is left. Both ways lead
    // to the same test, which compares the whole set of port fields, so it does not matter which
    // box triggered it.
    for (QComboBox *box : { fVt52ComPort, fNv620Port, FVt73ComPort }) {
        connect(box, &QComboBox::currentTextChanged, this, &TOptionsDlg::FVt73ComPortExit);
        onExit(box, [this] { FVt73ComPortExit(); });
    }
    connect(fNv620Select, &QCheckBox::toggled, this, &TOptionsDlg::FVt73ComPortExit);
    onExit(fNv620Select, [this] { FVt73ComPortExit(); });
    connect(fNv620ID, &QSpinBox::valueChanged, this, &TOptionsDlg::FVt73ComPortExit);
    onExit(fNv620ID, [this] { FVt73ComPortExit(); });
    for (QComboBox *box : { FVt52ComSpeed, FVt73ComSpeed }) {
        connect(box, &QComboBox::currentIndexChanged, this, &TOptionsDlg::FVt73ComSpeedExit);
        onExit(box, [this] { FVt73ComSpeedExit(); });
    }
}

void TOptionsDlg::buildDirectoriesPage(QWidget *page)
{
    auto *dirs = named(new QGroupBox(QStringLiteral("&Directorys:"), page), "DirGroup");
    setHint(dirs, QStringLiteral("Select directory for data files"));
    FAppDataDir = named(new QLineEdit(dirs), "FAppDataDir");
    LAppDataDir = labelFor(QStringLiteral("Data&logger:"), FAppDataDir, "LAppDataDir");
    FAppOnlDir = named(new QLineEdit(dirs), "FAppOnlDir");
    LAppOnlDir = labelFor(QStringLiteral("&Online"), FAppOnlDir, "LAppOnlDir");
    auto *dirLayout = new QFormLayout(dirs);
    dirLayout->addRow(LAppDataDir, FAppDataDir);
    dirLayout->addRow(LAppOnlDir, FAppOnlDir);

    QGroupBox *extDir = radioGroup(page, QStringLiteral("&Additional directory:"),
        { QStringLiteral("No"), QStringLiteral("Serialnumber"), QStringLiteral("Date [YYYYMM)") },
        ExtDatDirGr, "ExtDatDirGr");
    QGroupBox *extName = radioGroup(page, QStringLiteral("Additional &filename:"),
        { QStringLiteral("No"), QStringLiteral("Serialnumber"), QStringLiteral("User"),
            QStringLiteral("Date [YYYYMMDD]") },
        ExtDatNameGr, "ExtDatNameGr");

    auto *layout = new QGridLayout(page);
    layout->addWidget(dirs, 0, 0, 1, 2);
    layout->addWidget(extDir, 1, 0);
    layout->addWidget(extName, 1, 1);

    // The stored directory is read from the member when the handler runs, not when it is
    // registered, so the comparison uses the value that is current at that time.
    onExit(FAppDataDir, [this] { directoryExit(FAppDataDir, DataDir); });
    onExit(FAppOnlDir, [this] { directoryExit(FAppOnlDir, OnlDir); });
    onDoubleClick(FAppDataDir, [this] { directoryDblClick(FAppDataDir, LAppDataDir, DataDir); });
    onDoubleClick(FAppOnlDir, [this] { directoryDblClick(FAppOnlDir, LAppOnlDir, OnlDir); });
    connect(ExtDatDirGr, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != ExtDatDir)
            ProgramChanged = true;
    });
    connect(ExtDatNameGr, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != ExtDatName)
            ProgramChanged = true;
    });
}

void TOptionsDlg::buildPrintPage(QWidget *page)
{
    // Both groups share this list, so 0 means portrait and 1 landscape for graph and table alike.
    const QStringList orientations = { QStringLiteral("Portrait"), QStringLiteral("Landscape") };
    QGroupBox *graph = radioGroup(page, QStringLiteral("&Graph print orientation"), orientations,
        PrnGraphGroup, "PrnGraphGroup");
    QGroupBox *table = radioGroup(
        page, QStringLiteral("&Table print orientation"), orientations, PrnTabGroup, "PrnTabGroup");
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(graph, 0, Qt::AlignTop);
    layout->addWidget(table, 0, Qt::AlignTop);

    connect(PrnGraphGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != GraphOrientation)
            PrintChanged = true;
    });
    connect(PrnTabGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != TableOrientation)
            PrintChanged = true;
    });
}

// ---- events ----

void TOptionsDlg::onExit(QWidget *field, std::function<void()> handler)
{
    // The table holds one exit handler per field, and a second registration replaces the first.
    // The handler runs from eventFilter, or from runExitOfFocusField when OK is given with the
    // focus still in the field.
    m_exitHandlers.insert(field, std::move(handler));
    field->installEventFilter(this);
}

void TOptionsDlg::onDoubleClick(QWidget *field, std::function<void()> handler)
{
    // A field may have both kinds of handler, as FCharSize does. Installing the same filter object
    // again does not make Qt call it twice.
    m_doubleClickHandlers.insert(field, std::move(handler));
    field->installEventFilter(this);
}

// Exit handlers run before the field processes its own focus-out event, which still reaches it
// because the filter passes it on. A handled double click is swallowed instead.
bool TOptionsDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && !m_inExit) {
        // Leaving the field for another one of ours; a window coming up over the dialog (a
        // question, a menu) is no exit.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // A widget without an entry yields an empty function, which tests false, so widgets
            // that have just a double-click handler pass through here untouched.
            if (auto handler = m_exitHandlers.value(watched)) {
                // A handler may open a message box or otherwise move the focus. The flag stops the
                // focus-out events this causes from starting another exit handler inside the
                // running one.
                m_inExit = true;
                handler();
                m_inExit = false;
            }
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto handler = m_doubleClickHandlers.value(watched)) {
            handler();
            // Consuming the event keeps the line edit from also selecting the word under the
            // mouse.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOptionsDlg::runExitOfFocusField()
{
    // OK by the Return key leaves the field without a focus change; it still counts.
    for (QObject *w = focusWidget(); w && w != this; w = w->parent()) {
        // The focus may sit in a child of the registered field, so the search climbs the parents
        // and stops at the first handler or at the dialog. After a mouse click on an OK button
        // that takes the focus, the field's handler has already run from the filter and is not
        // found again here.
        if (auto handler = m_exitHandlers.value(w)) {
            m_inExit = true;
            handler();
            m_inExit = false;
            return;
        }
    }
}

void TOptionsDlg::showEvent(QShowEvent *event)
{
    // Remembers the flags as they stand before the user can edit anything; reject returns to
    // exactly these values. A flag that was already up before the dialog opened therefore survives
    // a cancel.
    m_flagsAtShow = { TableChanged, ProgramChanged, PortChanged, PrintChanged };
    QDialog::showEvent(event);
    OKBtn->setFocus();
    FormActivate();
}

// Renews the lists of the three port boxes without touching what they show. It runs when the
// dialog is shown and again after the directory picker closes.
void TOptionsDlg::FormActivate()
{
    QStringList ports;
    EnumSerialPorts(&ports);
    // Clearing a box changes its text, and FVt73ComPortExit would take the empty text for an edit.
    // The former value is put back at the end instead of false, so a caller that is itself filling
    // stays guarded.
    const bool filling = std::exchange(m_filling, true);
    for (QComboBox *box : { fVt52ComPort, FVt73ComPort, fNv620Port }) {
        // The text must be read before clear, which empties it, and written back after addItems,
        // which may select the first entry. A box showing COM7 keeps COM7 even if just COM1 and
        // COM3 are present.
        const QString text = box->currentText();
        box->clear();
        box->addItems(ports);
        box->setEditText(text);
    }
    m_filling = filling;
}

void TOptionsDlg::setPage(int Index)
{
    // An index outside the tabs is ignored and the current page stays.
    if (Index >= 0 && Index < TabSet->count())
        TabSet->setCurrentIndex(Index);
}

int TOptionsDlg::page() const
{
    return TabSet->currentIndex();
}

void TOptionsDlg::NotebookPageChanged(int Index)
{
    // The registration question may have changed the setting meanwhile.
    if (Index == pgStartup)
        fNoregCheck->setChecked(NoReg);
}

// The exit handler of the focused field comes first, because it may put a stored value back into a
// field or raise a changed flag, and both have to be settled before SaveSettings.
void TOptionsDlg::accept()
{
    runExitOfFocusField();
    SaveSettings();
    QDialog::accept();
}

// Undoes the edits by filling the widgets again from the setting variables, which the edit
// handlers leave alone except for NoReg. The dialog object can thus be shown again with the stored
// values.
void TOptionsDlg::reject()
{
    const bool filling = std::exchange(m_filling, true);
    for (TSettingsGroup group : { sgTable, sgGraph, sgProgram, sgPrint, sgPorts })
        groupLoaded(group);
    m_filling = filling;
    // The flags are restored after the refill, not before: showing the first text style can toggle
    // its boxes, and fTxtBoldClick raises TableChanged even while m_filling is set.
    TableChanged = m_flagsAtShow.table;
    ProgramChanged = m_flagsAtShow.program;
    PortChanged = m_flagsAtShow.port;
    PrintChanged = m_flagsAtShow.print;
    QDialog::reject();
}

// ---- the store's pages ----

void TOptionsDlg::groupLoaded(TSettingsGroup group)
{
    // Copies one group from the setting variables into its widgets; takeGroup is the way back.
    // Saving the former guard value matters when reject calls this in a loop, since a plain false
    // at the end would drop the guard after the first group.
    const bool filling = std::exchange(m_filling, true);
    switch (group) {
    case sgTable: {
        // The buffer has to be renewed before the row is shown below, because ShowItemProperties
        // reads from ItemBuf.
        ItemBuf = TextStyles;
        FVertLine->setChecked(VertLine);
        FHorzLine->setChecked(HorzLine);
        FTabChrName->setText(TabChrName);
        FCharSize->setText(QString::number(TabChrSize));
        FTabRowHeight->setValue(RowHeight);
        fTabPlaceFixed->setChecked(PlaceFixed);
        fTabPlaceHead->setChecked(PlaceHead);
        fTabDate->setChecked(Date);
        // The list signals a row change only if the row really changes. With row 0 already
        // current, setCurrentRow(0) would do nothing and the boxes would keep the discarded style,
        // so the display is refreshed directly.
        if (fItemListBox->currentRow() != 0)
            fItemListBox->setCurrentRow(0);
        else
            ShowItemProperties();
        break;
    }
    case sgGraph:
        fgrBackColor->setSelectedIndex(BackColor);
        fGraFrame->setChecked(Frame);
        fGraSymSize->setValue(SymSize);
        fGraSymDelta->setValue(SymDelta);
        fGraYTeil->setValue(YTeil);
        fGraXTeil->setValue(XTeil);
        fGraChrName->setText(GraChrName);
        FgraChrSize->setText(QString::number(GraChrSize));
        fGraGrid->setChecked(Grid);
        fGridlineWidth->setValue(GridLineWidth);
        setRadioIndex(GridStyleGr, GridStyle);
        break;
    case sgProgram:
        setRadioIndex(AppStartUpGr, SizeMode);
        setRadioIndex(FileModeGr, FileOpenMode);
        fNoregCheck->setChecked(NoReg);
        FAppAliasMask->setText(AliasMask);
        FAppDataDir->setText(DataDir);
        FAppOnlDir->setText(OnlDir);
        setRadioIndex(ExtDatDirGr, ExtDatDir);
        setRadioIndex(ExtDatNameGr, ExtDatName);
        break;
    case sgPrint:
        setRadioIndex(PrnGraphGroup, GraphOrientation);
        setRadioIndex(PrnTabGroup, TableOrientation);
        break;
    case sgPorts:
        FVt73ComPort->setEditText(Vt73ComName);
        // An index past the end selects nothing. A stored 11 shows 128000 Bd here, while the same
        // 11 in the ten-entry FVt52ComSpeed gives -1; takeGroup then leaves the stored number
        // alone.
        FVt73ComSpeed->setCurrentIndex(Vt73ComSpeed < FVt73ComSpeed->count() ? Vt73ComSpeed : -1);
        fVt52ComPort->setEditText(Vt52ComName);
        FVt52ComSpeed->setCurrentIndex(Vt52ComSpeed < FVt52ComSpeed->count() ? Vt52ComSpeed : -1);
        fNv620Port->setEditText(Nv620ComName);
        fNv620Select->setChecked(Nv620Select);
        fNv620ID->setValue(Nv620ID);
        break;
    default:
        break;
    }
    m_filling = filling;
}

// Copies one group from the widgets into the setting variables. Where a widget has no valid value,
// such as an unreadable font size, an unselected rate or an unchecked radio group, the variable
// keeps what it had.
void TOptionsDlg::takeGroup(TSettingsGroup group)
{
    switch (group) {
    case sgTable:
        TextStyles = ItemBuf;
        VertLine = FVertLine->isChecked();
        HorzLine = FHorzLine->isChecked();
        TabChrName = FTabChrName->text();
        // With 10 stored, "12" gives 12, while "abc" or an empty field leaves 10.
        TabChrSize = fontSize(FCharSize->text()).value_or(TabChrSize);
        RowHeight = FTabRowHeight->value();
        PlaceFixed = fTabPlaceFixed->isChecked();
        PlaceHead = fTabPlaceHead->isChecked();
        Date = fTabDate->isChecked();
        break;
    // For a stored BackColor of 20 the comparison uses 20 & 15 = 4: a grid that reports 4 leaves
    // the 20 alone, and one that reports 7 stores 7.
    case sgGraph:
        // A stored index the grid cannot show stays as it is until another colour is chosen.
        if (fgrBackColor->selectedIndex() != (BackColor & 15))
            BackColor = fgrBackColor->selectedIndex();
        Frame = fGraFrame->isChecked();
        SymSize = fGraSymSize->value();
        SymDelta = fGraSymDelta->value();
        YTeil = fGraYTeil->value();
        XTeil = fGraXTeil->value();
        GraChrName = fGraChrName->text();
        GraChrSize = fontSize(FgraChrSize->text()).value_or(GraChrSize);
        Grid = fGraGrid->isChecked();
        GridLineWidth = fGridlineWidth->value();
        GridStyle = itemIndex(GridStyleGr, GridStyle);
        break;
    case sgProgram:
        SizeMode = itemIndex(AppStartUpGr, SizeMode);
        FileOpenMode = itemIndex(FileModeGr, FileOpenMode);
        AliasMask = FAppAliasMask->text();
        DataDir = FAppDataDir->text();
        OnlDir = FAppOnlDir->text();
        ExtDatDir = itemIndex(ExtDatDirGr, ExtDatDir);
        ExtDatName = itemIndex(ExtDatNameGr, ExtDatName);
        break;
    case sgPrint:
        GraphOrientation = itemIndex(PrnGraphGroup, GraphOrientation);
        TableOrientation = itemIndex(PrnTabGroup, TableOrientation);
        break;
    case sgPorts:
        Vt73ComName = FVt73ComPort->currentText();
        // An index of -1 must not reach the cast, which would turn it into 255.
        if (FVt73ComSpeed->currentIndex() >= 0)
            Vt73ComSpeed = uint8_t(FVt73ComSpeed->currentIndex());
        Vt52ComName = fVt52ComPort->currentText();
        if (FVt52ComSpeed->currentIndex() >= 0)
            Vt52ComSpeed = uint8_t(FVt52ComSpeed->currentIndex());
        Nv620ComName = fNv620Port->currentText();
        Nv620Select = fNv620Select->isChecked();
        Nv620ID = fNv620ID->value();
        break;
    default:
        break;
    }
}

bool TOptionsDlg::askYesNo(const QString &text)
{
    // Until the dialog is visible the question gets no parent window, so a call made before it is
    // shown does not attach the box to a hidden window.
    return messages::askYesNo(
        isVisible() ? this : nullptr, MessageKind::Error, messages::errorCaption(), boxText(text));
}

void TOptionsDlg::reportError(const QString &text)
{
    messages::error(isVisible() ? this : nullptr, messages::errorCaption(), boxText(text));
}

// ---- change handlers ----

void TOptionsDlg::ShowItemProperties()
{
    // No row is current while the list is still without a selection, and a row beyond the style
    // table has no buffer entry.
    const int row = fItemListBox->currentRow();
    if (row < 0 || row >= kTextStyleCount)
        return;
    // The reference points into the buffer that the click handlers below write to. They write the
    // bit just read from it, so the style does not change: going from Attr 1 to Attr 3 toggles
    // italic on, and the handler sets bit 2 in a value that already has it.
    const TTextStyle &item = ItemBuf[size_t(row)];
    // Setting a box runs its click handler, as a click would: a style whose boxes differ from
    // the one shown before flags the table group.
    fTxtBold->setChecked(item.Attr & 1);
    fTxtItalic->setChecked(item.Attr & 2);
    fTxtUnderline->setChecked(item.Attr & 4);
    fTxtStrikeout->setChecked(item.Attr & 8);
    // Lets fItemColorGridChange tell this selection from a user's choice. Otherwise an index the
    // grid cannot show exactly could be written back over the stored colour.
    m_showingItem = true;
    fItemColorGrid->setSelectedIndex(item.Color);
    m_showingItem = false;
    update();
}

void TOptionsDlg::fItemColorGridChange()
{
    const int row = fItemListBox->currentRow();
    const int colour = fItemColorGrid->selectedIndex();
    if (row < 0 || row >= kTextStyleCount || m_showingItem)
        return;
    TTextStyle &item = ItemBuf[size_t(row)];
    // Choosing the colour the style already has leaves the flag as it is.
    if (colour != item.Color) {
        item.Color = colour;
        TableChanged = true;
    }
}

// Sets or clears one attribute bit of the current style in the buffer; the four style boxes share
// it, each with its own mask. Clearing underline (4) in an Attr of 5 leaves 1, which is bold
// alone.
void TOptionsDlg::fTxtBoldClick(int Bit, bool Checked)
{
    const int row = fItemListBox->currentRow();
    if (row < 0 || row >= kTextStyleCount)
        return;
    TTextStyle &item = ItemBuf[size_t(row)];
    if (Checked)
        item.Attr |= Bit;
    else
        item.Attr &= ~Bit;
    TableChanged = true;
}

void TOptionsDlg::fTabPlaceFixedClick()
{
    if (m_filling)
        return;
    // One handler serves the three boxes and compares them all with the stored values, so it needs
    // no knowledge of which one was toggled.
    if (fTabPlaceFixed->isChecked() != PlaceFixed || fTabPlaceHead->isChecked() != PlaceHead
        || fTabDate->isChecked() != Date)
        TableChanged = true;
}

// Runs on text and value changes as well as on leaving a field, and compares every port setting
// except the rates, which FVt73ComSpeedExit covers. A difference raises PortChanged; going back to
// the stored value does not take it down again.
void TOptionsDlg::FVt73ComPortExit()
{
    if (m_filling)
        return;
    if (FVt73ComPort->currentText() != Vt73ComName || fVt52ComPort->currentText() != Vt52ComName
        || fNv620Port->currentText() != Nv620ComName || fNv620ID->value() != Nv620ID
        || fNv620Select->isChecked() != Nv620Select)
        PortChanged = true;
}

void TOptionsDlg::FVt73ComSpeedExit()
{
    if (m_filling)
        return;
    if (FVt73ComSpeed->currentIndex() != Vt73ComSpeed
        || FVt52ComSpeed->currentIndex() != Vt52ComSpeed)
        PortChanged = true;
}

void TOptionsDlg::fNoregCheckClick()
{
    if (m_filling)
        return;
    // Acts at once, whatever button closes the dialog.
    if (fNoregCheck->isChecked() != NoReg) {
        // Written straight to the setting, unlike the other fields, which wait for takeGroup.
        // reject therefore reloads the box with this new value.
        NoReg = fNoregCheck->isChecked();
        ProgramChanged = true;
    }
}

void TOptionsDlg::FCharSizeExit()
{
    // An unusable entry is replaced by the stored size. value_or then yields that same stored size
    // below, so a rejected entry does not flag a change.
    const std::optional<int> size = fontSize(FCharSize->text());
    if (!size)
        FCharSize->setText(QString::number(TabChrSize));
    if (size.value_or(TabChrSize) != TabChrSize)
        TableChanged = true;
}

void TOptionsDlg::FGraChrSizeExit()
{
    // Puts the stored size back if the text is not a number from 1 to 99, so the field is left
    // with a usable size.
    if (!fontSize(FgraChrSize->text()))
        FgraChrSize->setText(QString::number(GraChrSize));
}

// Serves both character sets: true edits the table's name and size fields, false the graph's. The
// result goes into the fields alone; the setting variables follow in takeGroup.
void TOptionsDlg::editFont(bool Table)
{
    QLineEdit *nameField = Table ? FTabChrName : fGraChrName;
    QLineEdit *sizeField = Table ? FCharSize : FgraChrSize;
    const std::optional<int> size = fontSize(sizeField->text());
    // The size field may hold unfinished text here, because a double click can come before any
    // exit check. The font dialog needs a number to start from, so the attempt ends with a
    // message.
    if (!size) {
        reportError(QStringLiteral("'%1' is not a valid integer value").arg(sizeField->text()));
        return;
    }
    QFont font(nameField->text());
    font.setPointSize(*size);
    // Both character sets share this one dialog object, so the option has to be set or cleared on
    // each call; the limit to monospaced fonts for the graph would otherwise carry over to the
    // table.
    FontDialog1->setOption(QFontDialog::MonospacedFonts, !Table);
    FontDialog1->setCurrentFont(font);
    if (FontDialog1->exec() != QDialog::Accepted)
        return;
    const QFont chosen = FontDialog1->selectedFont();
    nameField->setText(chosen.family());
    // pointSize is -1 for a font whose size is given in pixels; the size field then keeps its
    // text.
    if (chosen.pointSize() > 0)
        sizeField->setText(QString::number(chosen.pointSize()));
    if (Table)
        TableChanged = true;
}

void TOptionsDlg::directoryExit(QLineEdit *Field, const QString &Stored)
{
    // A directory that CheckDirectory turns down is replaced by the stored one, which also makes
    // the comparison below equal, so nothing is flagged.
    if (!CheckDirectory(Field->text()))
        Field->setText(Stored);
    if (Field->text() != Stored)
        ProgramChanged = true;
}

void TOptionsDlg::directoryDblClick(QLineEdit *Field, QLabel *Label, const QString &Stored)
{
    TDlgDirList *picker = dirList();
    // The picker starts in the directory named in the field if it exists, and in the program
    // folder otherwise, for instance when the text is half typed.
    picker->SetDirectory(QFileInfo(Field->text()).isDir() ? Field->text() : programFolder());
    picker->SetTitle(Label->text());
    const bool chosen = picker->exec() == QDialog::Accepted;
    // Done for either outcome, before the result is looked at, so the port lists are renewed even
    // if the picker was cancelled.
    FormActivate();
    if (!chosen)
        return;
    Field->setText(picker->GetDirectory());
    // Picking the directory that is already stored does not count as a change. The text goes into
    // the field only; the setting itself is written by takeGroup.
    if (Field->text() != Stored)
        ProgramChanged = true;
}

TDlgDirList *TOptionsDlg::dirList()
{
    // The global picker is preferred if there is one. Failing that, the dialog makes its own on
    // first use and keeps it for later calls, owned through its parent.
    if (::DlgDirList)
        return ::DlgDirList;
    if (!m_ownDirList)
        m_ownDirList = new TDlgDirList(this);
    return m_ownDirList;
}
