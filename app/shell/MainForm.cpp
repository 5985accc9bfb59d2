// KestrovaII: the multiple-document main window.
#include "MainForm.h"

#include "AboutBox.h"
#include "Crew32Head.h"
#include "Datalogger.h"
#include "DdeServer.h"
#include "Devdat.h"
#include "DevdatError.h"
#include "FileTypeReg.h"
#include "FilePrint.h"
#include "FileVer.h"
#include "Filewin.h"
#include "FormatText.h"
#include "Hourglass.h"
#include "Messages.h"
#include "OpenCheck.h"
#include "OptionsDlg.h"
#include "ProgramImages.h"
#include "Registry.h"
#include "Settings.h"
#include "Tools.h"
#include "Txtwin.h"
#include "Vt31.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TMainForm *MainForm = nullptr;

namespace {

// "desc|patterns|desc|patterns" as the name filters of a file dialog.
QStringList dialogFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result.append(parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return result;
}

// The first entry shows the read-outs (".TMP") too, so that one closed without a save is
// found again in its folder.
const QString OpenDialogFilter = QStringLiteral(
    "*.GDF *.KDF *.MDF *.TMP|*.GDF;*.KDF;*.MDF;*.TMP|Data *.GDF|*.GDF|Klima *.KDF|*.KDF"
    "|Sensor *.MDF|*.MDF|Read-out *.TMP|*.TMP");

QString upperAscii(QString text)
{
    for (QChar &c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return text;
}

MdiChild *childOf(QMdiSubWindow *window)
{
    return window ? dynamic_cast<MdiChild *>(window->widget()) : nullptr;
}

// One line per settings file: its name and what kept it from being used.
QString problemLines(const QList<TRegFileProblem> &problems)
{
    QStringList lines;
    for (const TRegFileProblem &problem : problems)
        lines.append(problem.FileName + QStringLiteral(": ") + problem.Reason);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QList<TMenuGroup> mergeMenuGroups(const QList<TMenuGroup> &main, const QList<TMenuGroup> &child)
{
    QList<TMenuGroup> result;
    for (const TMenuGroup &item : main) {
        const bool replaced = std::any_of(child.begin(), child.end(),
            [&](const TMenuGroup &c) { return c.GroupIndex == item.GroupIndex; });
        if (!replaced)
            result.append(item);
    }
    // Each child item goes before the first main item of a higher group.
    for (const TMenuGroup &item : child) {
        auto at = std::find_if(result.begin(), result.end(),
            [&](const TMenuGroup &r) { return r.GroupIndex > item.GroupIndex; });
        result.insert(at, item);
    }
    return result;
}

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    initProgramResources();
    m_commandLine = QCoreApplication::arguments().mid(1);

    ClientArea = new QMdiArea(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ClientArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(ClientArea, &QMdiArea::subWindowActivated, this, &TMainForm::subWindowActivated);

    createActions();
    createMenus();
    createToolBar();
    createPanels();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ClientArea, 1);
    layout->addWidget(Panel1);
    setCentralWidget(central);

    System = new DdeServer(DdeServer::ownServiceName(), QStringLiteral("System"), this);
    System->setObjectName(QStringLiteral("System"));
    connect(System, &DdeServer::executeMacro, this, &TMainForm::SystemExecuteMacro);
    System->listen();

    FormCreate();
}

TMainForm::~TMainForm()
{
    // The children go after this destructor; their last signals find nobody here.
    disconnect(ClientArea, nullptr, this, nullptr);
    FormDestroy();
    if (MainForm == this)
        MainForm = nullptr;
    if (programHost() == this)
        setProgramHost(nullptr);
}

QAction *TMainForm::newAction(
    const QString &name, const QString &caption, const QString &hint, int image)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    if (!hint.isEmpty()) {
        action->setStatusTip(hint);
        action->setToolTip(hint);
    }
    if (image >= 0)
        action->setIcon(programImage(image));
    return action;
}

void TMainForm::createActions()
{
    ActionOpen = newAction(QStringLiteral("ActionOpen"), QStringLiteral("&Open"),
        QStringLiteral("Open a file on disk"), 0);
    ActionOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(ActionOpen, &QAction::triggered, this, &TMainForm::ActionOpenExecute);
    ActionSetUpPrint = newAction(QStringLiteral("ActionSetUpPrint"),
        QStringLiteral("Printer s&etup"), QStringLiteral("Select Printer"), -1);
    connect(ActionSetUpPrint, &QAction::triggered, this, &TMainForm::ActionSetUpPrintExecute);
    ActionTerminate = newAction(QStringLiteral("ActionTerminate"), QStringLiteral("&Exit"),
        QStringLiteral("Exit the program"), 9);
    connect(ActionTerminate, &QAction::triggered, this, &QWidget::close);

    Vt52ReadRec
        = newAction(QStringLiteral("Vt52ReadRec"), QStringLiteral("KestrovaII Read Datalogger"),
            QStringLiteral("Read Datalogging from KestrovaII"), -1);
    Vt52Connect = newAction(QStringLiteral("Vt52Connect"), QStringLiteral("KestrovaII Connect"),
        QStringLiteral("Connect KestrovaII to PC"), -1);
    Vt52StartUpAction = newAction(QStringLiteral("Vt52StartUpAction"),
        QStringLiteral("KestrovaII Start &Up "), QStringLiteral("Start Up KestrovaII"), -1);
    for (QAction *action : { Vt52ReadRec, Vt52Connect, Vt52StartUpAction })
        connect(action, &QAction::triggered, this, &TMainForm::Vt52ConnectExecute);

    ActionConfiguration = newAction(QStringLiteral("ActionConfiguration"),
        QStringLiteral("&Configuration"), QStringLiteral("Change program properties"), -1);
    ActionGraphCnf = newAction(QStringLiteral("ActionGraphCnf"), QStringLiteral("&Graph"),
        QStringLiteral("Change graph properties"), -1);
    ActionTableCnf = newAction(QStringLiteral("ActionTableCnf"), QStringLiteral("&Table"),
        QStringLiteral("Change table properties"), -1);
    ActionPortCnf = newAction(QStringLiteral("ActionPortCnf"), QStringLiteral("&Port"),
        QStringLiteral("Change Port properties"), -1);
    for (QAction *action : { ActionConfiguration, ActionGraphCnf, ActionTableCnf, ActionPortCnf })
        connect(action, &QAction::triggered, this, &TMainForm::ActionOptionsExecute);
    ActionGroupList = newAction(QStringLiteral("ActionGroupList"), QStringLiteral("Group&list"),
        QStringLiteral("Edit Grouplist for Device User"), -1);
    connect(ActionGroupList, &QAction::triggered, this, &TMainForm::ActionGroupListExecute);
    ActionAbout = newAction(
        QStringLiteral("ActionAbout"), QStringLiteral("&About"), QStringLiteral("About"), -1);
    connect(ActionAbout, &QAction::triggered, this, &TMainForm::ActionAboutExecute);

    WindowCascade1
        = newAction(QStringLiteral("WindowCascade1"), QStringLiteral("&Cascade"), QString(), 3);
    connect(WindowCascade1, &QAction::triggered, ClientArea, &QMdiArea::cascadeSubWindows);
    WindowTileVertical1 = newAction(
        QStringLiteral("WindowTileVertical1"), QStringLiteral("&Tile Vertically"), QString(), 4);
    connect(WindowTileVertical1, &QAction::triggered, this, [this] { tileChildren(Qt::Vertical); });
    WindowTileHorizontal1 = newAction(QStringLiteral("WindowTileHorizontal1"),
        QStringLiteral("Tile &Horizontally"), QString(), 2);
    connect(
        WindowTileHorizontal1, &QAction::triggered, this, [this] { tileChildren(Qt::Horizontal); });
    WindowArrange1
        = newAction(QStringLiteral("WindowArrange1"), QStringLiteral("&Arrange"), QString(), -1);
    connect(WindowArrange1, &QAction::triggered, this, &TMainForm::arrangeIcons);
    WindowMinimizeAll1 = newAction(
        QStringLiteral("WindowMinimizeAll1"), QStringLiteral("&Minimize All"), QString(), -1);
    connect(WindowMinimizeAll1, &QAction::triggered, this, &TMainForm::minimizeAll);
    updateWindowActions();
}

void TMainForm::createMenus()
{
    FileMenu = new QMenu(QStringLiteral("&File"), this);
    FileMenu->setObjectName(QStringLiteral("MainFileMenu"));
    FileMenu->menuAction()->setStatusTip(QStringLiteral("File Commands"));
    FileMenu->addAction(ActionOpen);
    FileMenu->addAction(ActionSetUpPrint);
    FileMenu->addSeparator();
    FileMenu->addAction(ActionTerminate);

    DeviceMenu = new QMenu(QStringLiteral("D&evice"), this);
    DeviceMenu->setObjectName(QStringLiteral("DeviceMenu"));
    DeviceMenu->addActions({ Vt52ReadRec, Vt52Connect, Vt52StartUpAction });

    OptionMenu = new QMenu(QStringLiteral("&Options"), this);
    OptionMenu->setObjectName(QStringLiteral("OptionMenu"));
    OptionMenu->menuAction()->setStatusTip(QStringLiteral("Options commands"));
    OptionMenu->addActions(
        { ActionConfiguration, ActionGraphCnf, ActionTableCnf, ActionPortCnf, ActionGroupList });

    WindowMenu = new QMenu(QStringLiteral("&Window"), this);
    WindowMenu->setObjectName(QStringLiteral("WindowMenu"));
    WindowMenu->menuAction()->setStatusTip(QStringLiteral("Window commands"));
    WindowMenu->addActions({ WindowCascade1, WindowTileVertical1, WindowTileHorizontal1,
        WindowArrange1, WindowMinimizeAll1 });
    connect(WindowMenu, &QMenu::aboutToShow, this, &TMainForm::fillWindowMenu);

    HelpMenu = new QMenu(QStringLiteral("&Help"), this);
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addAction(ActionAbout);

    m_mainMenus = { { 0, FileMenu }, { 1, DeviceMenu }, { 10, OptionMenu }, { 10, WindowMenu },
        { 10, HelpMenu } };
    MergeMenus();
}

QToolButton *TMainForm::newChildButton(const QString &name, const QString &caption,
    const QString &hint, int image, bool grouped, bool down)
{
    // The button's look while no child has bound it: a disabled action of its own.
    QAction *idle = newAction(QString(), caption, hint, image);
    idle->setEnabled(false);
    if (grouped) {
        idle->setCheckable(true);
        idle->setChecked(down);
        m_viewGroup->addAction(idle);
    }
    auto *button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setDefaultAction(idle);
    m_unbound.insert(button, idle);
    ToolBar1->addWidget(button);
    return button;
}

void TMainForm::createToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    auto addButton = [this](const QString &name, QAction *action) {
        auto *button = new QToolButton(ToolBar1);
        button->setObjectName(name);
        button->setDefaultAction(action);
        ToolBar1->addWidget(button);
        return button;
    };
    m_viewGroup = new QActionGroup(this);
    m_viewGroup->setExclusive(true);

    ToolButton1 = addButton(QStringLiteral("ToolButton1"), ActionOpen);
    ToolBar1->addSeparator();
    ToolButton8 = newChildButton(QStringLiteral("ToolButton8"), QStringLiteral("&Save"),
        QStringLiteral("Save Data on Disk"), 5, false, false);
    ToolButton3 = newChildButton(QStringLiteral("ToolButton3"), QStringLiteral("&Print"),
        QStringLiteral("Print data"), 1, false, false);
    ToolBar1->addSeparator();
    ToolButtonGraph = newChildButton(QStringLiteral("ToolButtonGraph"), QStringLiteral("&Graph"),
        QStringLiteral("Graph view"), 8, true, false);
    ToolButtonViewGraTab = newChildButton(
        QStringLiteral("ToolButtonViewGraTab"), QString(), QString(), 7, true, true);
    ToolButtonViewTab
        = newChildButton(QStringLiteral("ToolButtonViewTab"), QString(), QString(), 6, true, false);
    ToolBar1->addSeparator();
    ToolButton5 = addButton(QStringLiteral("ToolButton5"), WindowCascade1);
    ToolButton6 = addButton(QStringLiteral("ToolButton6"), WindowTileVertical1);
    ToolButton7 = addButton(QStringLiteral("ToolButton7"), WindowTileHorizontal1);
    ToolBar1->addSeparator();
    ToolButton14 = addButton(QStringLiteral("ToolButton14"), ActionTerminate);
}

void TMainForm::createPanels()
{
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(24);
    auto *layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    InfoPannel = new QLabel(Panel1);
    InfoPannel->setObjectName(QStringLiteral("InfoPannel"));
    InfoPannel->setFixedWidth(118);
    StatusLine = new QLabel(Panel1);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    for (QLabel *panel : { InfoPannel, StatusLine }) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setTextFormat(Qt::PlainText);
        panel->setFont(font);
        layout->addWidget(panel);
    }
    layout->setStretch(1, 1);
}

void TMainForm::FormCreate()
{
    ActionGroupList->setVisible(Crew32Available());

    const QString key = FileVer ? FileVer->GetRegistryKey() : QString();
    try {
        TRegistry reg(TRegRoot::CurrentUser);
        if (!key.isEmpty() && reg.OpenKeyReadOnly(key)) {
            readSettings(reg, sgProgram, suWindowLoad);
            reg.CloseKey();
        }
    } catch (const ERegistryException &e) {
        // The window still comes up, with what was read before the bad value. A damaged
        // file is told by the settings load that follows at every start, which meets it too;
        // so may be a bad value, and one box is enough (FormActivate).
        if (!e.damagedFile())
            m_placementError = e.message();
    }

    if (SizeMode == 3) {
        QList<QRect> screens;
        if (const QScreen *primary = QGuiApplication::primaryScreen())
            screens.append(primary->availableGeometry());
        for (const QScreen *screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        const QRect placed = PlaceOnScreen(QRect(PosX, PosY, SizeWidth, SizeHeight), screens);
        move(placed.topLeft());
        resize(placed.size());
    } else {
        // The other modes leave the normal placement to us; a good share of the screen.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            resize(screen->availableSize() * 3 / 4);
        if (SizeMode == 1)
            setWindowState(Qt::WindowMinimized);
        else if (SizeMode == 2)
            setWindowState(Qt::WindowMaximized);
    }

    if (FileVer)
        setWindowTitle(FileVer->CompanyName + QLatin1Char(' ') + FileVer->FileDescription);
    setAcceptDrops(true);
}

QRect TMainForm::PlaceOnScreen(const QRect &placed, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return placed;
    // Good as it is when the top of the window, where it is taken hold of, lies on a screen.
    if (placed.width() > 0 && placed.height() > 0) {
        const QRect top(placed.x(), placed.y(), placed.width(), 32);
        for (const QRect &screen : screens) {
            const QRect seen = top.intersected(screen);
            if (seen.top() == placed.top() && seen.height() >= 16
                && seen.width() >= std::min(100, placed.width()))
                return placed;
        }
    }
    const QRect &home = screens.first();
    const QSize size
        = placed.size()
              .boundedTo(home.size())
              .expandedTo(QSize(std::min(320, home.width()), std::min(240, home.height())));
    return QRect(QPoint(std::clamp(placed.x(), home.left(), home.x() + home.width() - size.width()),
                     std::clamp(placed.y(), home.top(), home.y() + home.height() - size.height())),
        size);
}

void TMainForm::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // A window manager may never activate us (or only later); the first showing counts as
    // the first activation, so the command line is always worked through.
    if (!FActivated)
        QTimer::singleShot(0, this, &TMainForm::FormActivate);
}

bool TMainForm::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::StatusTip:
        ShowAppHint(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    case QEvent::WindowActivate:
        if (!FActivated)
            QTimer::singleShot(0, this, &TMainForm::FormActivate);
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

void TMainForm::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // A change of the desktop's settings: draw again with them.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange)
        update();
}

void TMainForm::FormActivate()
{
    if (FActivated)
        return;
    FActivated = true;
    // Told before anything else: without its settings the program would otherwise ask the
    // registration question again and drop every change at exit without a word.
    if (OptionsDlg) {
        if (const QList<TRegFileProblem> unread = OptionsDlg->takeLoadProblems(); !unread.isEmpty())
            showStartError(QStringLiteral("The settings could not be read from\n")
                + problemLines(unread)
                + QStringLiteral("\nThe program goes on without the settings stored there and "
                                 "leaves each file as it is."));
    }
    if (!m_placementError.isEmpty() && !(OptionsDlg && OptionsDlg->loadError() == m_placementError))
        showStartError(m_placementError);
    m_placementError.clear();
    if (!NoReg)
        CheckFileTypeRegistration();
    FMkDate = false;
    for (const QString &argument : std::as_const(m_commandLine)) {
        if (argument.compare(QLatin1String("/mkdate"), Qt::CaseInsensitive) == 0)
            FMkDate = true;
        else
            OpenDataFile(argument);
    }
    if (!m_pendingMacro.isEmpty()) {
        System->execute(m_pendingMacro);
        m_pendingMacro.clear();
    }
}

void TMainForm::ShowAppHint(const QString &hint)
{
    StatusLine->setText(hint);
}

void TMainForm::SetInfoText(const QString &S)
{
    if (InfoPannel->text() == S)
        return;
    InfoPannel->setText(S);
    // The panel was laid out for narrower fonts: it widens for a counter of a large file that
    // would be cut off, and never narrows again, so the status line does not jump from row to
    // row.
    const int needed = InfoPannel->fontMetrics().horizontalAdvance(S)
        + 2 * InfoPannel->frameWidth() + 2 * InfoPannel->margin() + 4;
    if (needed > InfoPannel->width())
        InfoPannel->setFixedWidth(needed);
}

bool TMainForm::macroServiceListening() const
{
    return System->isListening();
}

QString TMainForm::GetInfoText() const
{
    return InfoPannel->text();
}

bool TMainForm::isDataFileName(const QString &name)
{
    const QString ext = upperAscii(fileExtension(name));
    return ext == QLatin1String(".GDF") || ext == QLatin1String(".KDF")
        || ext == QLatin1String(".DAT") || ext == QLatin1String(".TMP");
}

void TMainForm::OpenDataFile(const QString &Name)
{
    if (Name.isEmpty())
        return;
    if (!isDataFileName(Name)) {
        OpenTextWindow(Name);
        return;
    }
    if (QMdiSubWindow *window = findDataWindow(Name)) {
        if (window->isMinimized())
            window->showNormal();
        ClientArea->setActiveSubWindow(window);
        window->raise();
        return;
    }
    // Told before anything is opened: a FIFO or a folder never reaches the open.
    if (const QString problem = fileOpenProblem(Name, true); !problem.isEmpty()) {
        showError(cannotOpenMessage(Name, problem));
        return;
    }
    openDataWindow(Name);
}

QMdiSubWindow *TMainForm::findDataWindow(const QString &name) const
{
    const QList<QMdiSubWindow *> windows = ClientArea->subWindowList(QMdiArea::CreationOrder);
    // The name as the window has it first; then any other name of the same file, which
    // would otherwise only meet the window's lock.
    for (bool exact : { true, false }) {
        for (QMdiSubWindow *window : windows) {
            auto *child = qobject_cast<TFileChild *>(window->widget());
            if (child && (exact ? child->Filename == name : isSameFile(child->Filename, name)))
                return window;
        }
    }
    return nullptr;
}

QSize TMainForm::NewChildSize(const QSize &area)
{
    if (area.width() <= 0 || area.height() <= 0)
        return QSize(640, 420);
    return QSize(std::max(area.width() * 2 / 3, std::min(area.width(), 480)),
        std::max(area.height() * 2 / 3, std::min(area.height(), 320)));
}

QPoint TMainForm::NewChildPlace(
    const QRect &area, const QSize &size, const std::optional<QPoint> &last, int step)
{
    // The cascade goes on from the last new window while the next place keeps the window wholly
    // in sight; otherwise it starts again at the top left.
    if (last) {
        const QPoint next = *last + QPoint(step, step);
        if (area.contains(QRect(next, size)))
            return next;
    }
    return area.topLeft();
}

void TMainForm::placeNewChild(QMdiSubWindow *window)
{
    // A hidden area places its windows itself when it is shown.
    if (!ClientArea->isVisible())
        return;
    const QRect area = ClientArea->viewport()->rect();
    const QSize size = window->size().boundedTo(area.size());
    std::optional<QPoint> last;
    if (m_lastNewChild && m_lastNewChild != window && m_lastNewChild->isVisible()
        && !m_lastNewChild->isMinimized() && !m_lastNewChild->isMaximized())
        last = m_lastNewChild->pos();
    const int step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    window->setGeometry(QRect(NewChildPlace(area, size, last, step), size));
    m_lastNewChild = window;
}

QMdiSubWindow *TMainForm::addChildWindow(QWidget *child)
{
    QMdiSubWindow *window = ClientArea->addSubWindow(child);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(
        NewChildSize(ClientArea->isVisible() ? ClientArea->viewport()->size() : QSize()));
    placeNewChild(window);
    window->show();
    ClientArea->setActiveSubWindow(window);
    updateWindowActions();
    return window;
}

void TMainForm::openDataWindow(const QString &name)
{
    auto device = std::make_unique<TDevice>();
    quint16 result;
    try {
        THourglass hourglass;
        result = device->OpenFile(name, false);
    } catch (const EDevdatError &e) {
        showError(formatText(SErrorLoadFile, { name }) + QLatin1Char('\n') + e.message());
        return;
    } catch (const std::exception &e) {
        showError(formatText(SErrorLoadFile, { name }) + QLatin1Char('\n')
            + QString::fromLocal8Bit(e.what()));
        return;
    }
    if (result == TDevice::OpenFailed) {
        // Checked a moment ago; what changed since (a lock taken, the file gone) is asked again.
        QString problem = fileOpenProblem(name, true);
        if (problem.isEmpty())
            problem = QStringLiteral("It could not be opened.");
        showError(cannotOpenMessage(name, problem));
        return;
    }
    if (result != TDevice::OpenOk) {
        device.reset();
        showError(formatText(SErrorLoadFile, { name }));
        return;
    }

    auto *child = new TFileChild;
    child->setWindowTitle(QFileInfo(name).fileName());
    const QByteArray info = device->GetInfoText();
    child->SetHeading(info.isEmpty()
            ? formatText(SDatalogger, { fromCp1252(device->GetDeviceId()) })
            : fromCp1252(info),
        formatText(SSerialNo, { device->GetSerialText() }),
        formatText(SUserName, { fromCp1252(device->GetUser()) }));
    child->Filename = name;
    child->SetDevice(device.release());
    addChildWindow(child);
    ShowNewFileChild(child);
    child->IsFileWin = upperAscii(fileExtension(name)) != QLatin1String(".TMP");
}

void TMainForm::ShowNewFileChild(TFileChild *Child)
{
    switch (FileOpenMode) {
    case 0:
        ToolButtonGraph->click();
        break;
    case 1:
        ToolButtonViewTab->click();
        break;
    default:
        ToolButtonViewGraTab->click();
        break;
    }
    if (CountFileChildren() == 1)
        WindowTileVertical1->trigger();
    Child->FileExt = 1;
    Child->update();
}

void TMainForm::OpenTextWindow(const QString &Name)
{
    auto child = std::make_unique<TTxtWin>(this);
    QString error;
    if (!child->LoadFile(Name, &error)) {
        showError(error);
        return;
    }
    addChildWindow(child.release());
}

int TMainForm::CountFileChildren() const
{
    const QList<QMdiSubWindow *> windows = ClientArea->subWindowList();
    return int(std::count_if(windows.begin(), windows.end(), [](QMdiSubWindow *window) {
        return qobject_cast<TFileChild *>(window->widget()) != nullptr;
    }));
}

void TMainForm::showError(const QString &text)
{
    messages::error(this, messages::errorCaption(), text);
}

void TMainForm::showStartError(const QString &text)
{
    // The window has just come up and may not have its place yet: the box stands in the
    // middle of the screen, as the other questions of the start do.
    UserMessage message;
    message.owner = this;
    message.kind = MessageKind::Error;
    message.caption = messages::errorCaption();
    message.text = text;
    message.centred = true;
    messages::show(message);
}

void TMainForm::BindToolButton(QToolButton *Button, QAction *Action)
{
    QAction *idle = m_unbound.value(Button);
    if (!idle)
        return;
    QAction *previous = Button->defaultAction();
    QAction *next = Action ? Action : idle;
    if (previous == next)
        return;
    if (!Action && idle->isCheckable())
        idle->setChecked(Button->isChecked()); // unbound, the button keeps its state
    // One action at a time: a second one on the button would give it a menu arrow.
    if (previous)
        Button->removeAction(previous);
    Button->setDefaultAction(next);
}

void TMainForm::BindChildButton(ChildButton Button, QAction *Action)
{
    QToolButton *button = nullptr;
    switch (Button) {
    case ChildButton::Save:
        button = ToolButton8;
        break;
    case ChildButton::Print:
        button = ToolButton3;
        break;
    case ChildButton::Graph:
        button = ToolButtonGraph;
        break;
    case ChildButton::GraphTable:
        button = ToolButtonViewGraTab;
        break;
    case ChildButton::Table:
        button = ToolButtonViewTab;
        break;
    }
    if (button)
        BindToolButton(button, Action);
}

QAction *TMainForm::hostAction(HostAction Action) const
{
    switch (Action) {
    case HostAction::Open:
        return ActionOpen;
    case HostAction::PrinterSetup:
        return ActionSetUpPrint;
    case HostAction::Exit:
        return ActionTerminate;
    case HostAction::GraphOptions:
        return ActionGraphCnf;
    case HostAction::TableOptions:
        return ActionTableCnf;
    }
    return nullptr;
}

void TMainForm::subWindowActivated(QMdiSubWindow *window)
{
    // When the whole program loses the focus the area reports no active child; the child
    // stays the current one and keeps its menus and buttons.
    QMdiSubWindow *active = window ? window : ClientArea->currentSubWindow();
    if (active == m_activeChild && m_activeChild)
        return;
    if (MdiChild *previous = childOf(m_activeChild))
        previous->childDeactivated(this);
    for (QToolButton *button :
        { ToolButton8, ToolButton3, ToolButtonGraph, ToolButtonViewGraTab, ToolButtonViewTab })
        BindToolButton(button, nullptr);
    m_activeChild = active;
    if (MdiChild *next = childOf(active))
        next->childActivated(this);
    MergeMenus();
    updateWindowActions();
}

void TMainForm::MergeMenus()
{
    QList<TMenuGroup> child;
    if (MdiChild *active = childOf(m_activeChild))
        child = active->mergedMenus();
    child.removeIf([](const TMenuGroup &group) { return group.Menu.isNull(); });
    const QList<TMenuGroup> merged = mergeMenuGroups(m_mainMenus, child);

    QMenuBar *bar = menuBar();
    for (QAction *action : bar->actions())
        bar->removeAction(action);
    for (const TMenuGroup &group : merged)
        bar->addAction(group.Menu->menuAction());
}

void TMainForm::updateWindowActions()
{
    // Like the standard window commands: usable only while there are child windows.
    const bool any = ClientArea && !ClientArea->subWindowList().isEmpty();
    for (QAction *action : { WindowCascade1, WindowTileVertical1, WindowTileHorizontal1,
             WindowArrange1, WindowMinimizeAll1 }) {
        if (action)
            action->setEnabled(any);
    }
}

void TMainForm::fillWindowMenu()
{
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> windows = ClientArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowListActions.append(WindowMenu->addSeparator());
    int number = 0;
    for (QMdiSubWindow *window : windows) {
        ++number;
        QString caption = window->windowTitle();
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *entry = WindowMenu->addAction(
            (number < 10 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("%1 ").arg(number))
            + caption);
        entry->setCheckable(true);
        entry->setChecked(window == ClientArea->activeSubWindow());
        QPointer<QMdiSubWindow> target(window);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            ClientArea->setActiveSubWindow(target);
        });
        m_windowListActions.append(entry);
    }
}

void TMainForm::tileChildren(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : ClientArea->subWindowList(QMdiArea::StackingOrder)) {
        if (window->isVisible() && !window->isMinimized())
            windows.prepend(window); // the front window takes the first place
    }
    if (windows.isEmpty())
        return;
    const QRect area = ClientArea->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *window = windows.at(i);
        if (window->isMaximized())
            window->showNormal();
        if (orientation == Qt::Vertical) {
            const int left = area.width() * i / count;
            const int right = area.width() * (i + 1) / count;
            window->setGeometry(left, 0, right - left, area.height());
        } else {
            const int top = area.height() * i / count;
            const int bottom = area.height() * (i + 1) / count;
            window->setGeometry(0, top, area.width(), bottom - top);
        }
    }
}

void TMainForm::arrangeIcons()
{
    const QRect area = ClientArea->viewport()->rect();
    int x = 0;
    int y = area.height();
    for (QMdiSubWindow *window : ClientArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        window->move(x, y - size.height());
        x += size.width();
    }
}

void TMainForm::minimizeAll()
{
    for (QMdiSubWindow *window : ClientArea->subWindowList())
        window->showMinimized();
}

std::optional<QString> TMainForm::openMacroArgument(const QStringList &lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    // Our own open command sends the path encoded, so that it arrives whole.
    if (std::optional<QString> path = DdeServer::openFileMacroPath(lines.first()))
        return path;
    // Paths are case-sensitive here, so the line keeps its letters; only the command word is
    // looked for without regard to case.
    QString line = lines.first();
    const qsizetype at = upperAscii(line).indexOf(QLatin1String("OPEN"));
    if (at < 0)
        return std::nullopt;
    line.remove(at, 4);
    line.removeIf([](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('(') || c == QLatin1Char(')')
            || c == QLatin1Char(',') || c == QLatin1Char('[') || c == QLatin1Char(']');
    });
    return line;
}

void TMainForm::SystemExecuteMacro(const QStringList &Msg)
{
    if (const std::optional<QString> name = openMacroArgument(Msg))
        OpenDataFile(*name);
}

void TMainForm::dragEnterEvent(QDragEnterEvent *e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); }))
        e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *e)
{
    QStringList names;
    for (const QUrl &url : e->mimeData()->urls()) {
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    }
    e->acceptProposedAction();
    WMDropFiles(names);
}

void TMainForm::WMDropFiles(const QStringList &names)
{
    // Names are taken whole: a cut path would name another file, or none.
    for (const QString &name : names)
        OpenDataFile(name);
}

void TMainForm::ActionOpenExecute()
{
    // A new dialog at each use, so that its name box starts empty: one kept from the last use
    // would show the name chosen then whenever it opens in the same folder.
    QPointer<QFileDialog> dialog = new QFileDialog(this, QStringLiteral("Open A File"));
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    dialog->setDefaultSuffix(QStringLiteral("dat"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (m_openFolder.isEmpty())
        m_openFolder = DataDir;
    dialog->setDirectory(m_openFolder);
    // The read-outs lie in the user's data, out of sight: the dialog's side bar leads there.
    const QString readOuts = DlReadOutFolder();
    if (QFileInfo(readOuts).isDir()) {
        dialog->setSidebarUrls(dialog->sidebarUrls() << QUrl::fromLocalFile(readOuts));
        // As wide as its names, at every scale: "Read-outs" is read whole.
        if (auto *sideBar = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"))) {
            sideBar->setMinimumWidth(sideBar->sizeHintForColumn(0) + 2 * sideBar->frameWidth()
                + sideBar->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        }
    }
    // The dialog starts on the filter chosen at its last use.
    dialog->setNameFilters(dialogFilters(OpenDialogFilter));
    if (!m_openFilter.isEmpty())
        dialog->selectNameFilter(m_openFilter);
    const int result = dialog->exec();
    if (!dialog)
        return; // the main window went while the dialog was open
    m_openFilter = dialog->selectedNameFilter();
    const QString name = dialog->selectedFiles().value(0);
    delete dialog;
    if (result != QDialog::Accepted)
        return;
    OpenDataFile(name);
    if (!name.isEmpty())
        m_openFolder = QFileInfo(name).absolutePath() + QLatin1Char('/');
}

void TMainForm::ActionOptionsExecute()
{
    if (!OptionsDlg)
        return;
    const QObject *action = sender();
    if (action == ActionGraphCnf)
        OptionsDlg->setPage(TOptionsDlg::pgGraph);
    else if (action == ActionTableCnf)
        OptionsDlg->setPage(TOptionsDlg::pgTable);
    else if (action == ActionPortCnf)
        OptionsDlg->setPage(TOptionsDlg::pgPorts);
    if (OptionsDlg->exec() != QDialog::Accepted)
        return;
    const int mask = OptionsDlg->GetChangedMask() & (sgTable | sgTableColumns | sgGraph);
    if (mask == 0)
        return;
    for (QMdiSubWindow *window : ClientArea->subWindowList(QMdiArea::CreationOrder)) {
        if (MdiChild *child = childOf(window))
            child->OptionsChanged(mask);
    }
}

void TMainForm::ActionSetUpPrintExecute()
{
    // The printer chosen here is the one every later print uses; a machine without printers
    // is offered printing to a PDF file.
    QPrintDialog dialog(Printer(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.setWindowTitle(QStringLiteral("Printer setup"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    dialog.exec();
}

void TMainForm::ActionAboutExecute()
{
    if (AboutBox)
        AboutBox->exec();
}

void TMainForm::ActionGroupListExecute()
{
    EditUserGroups(DataDir);
}

void TMainForm::Vt52ConnectExecute()
{
    auto *action = qobject_cast<QAction *>(sender());
    // There is never a second device window.
    for (QMdiSubWindow *window : ClientArea->subWindowList()) {
        if (auto *device = qobject_cast<TVt52Form *>(window->widget())) {
            window->showNormal();
            ClientArea->setActiveSubWindow(window);
            if (action == Vt52ReadRec)
                device->requestReadOut();
            return;
        }
    }
    auto *device = new TVt52Form;
    device->ShowProdDate = FMkDate;
    QMdiSubWindow *window = ClientArea->addSubWindow(device);
    window->setAttribute(Qt::WA_DeleteOnClose);
    placeNewChild(window);
    window->show();
    QPointer<TVt52Form> guard(device);
    if (action == Vt52ReadRec) {
        device->loginAndReadOut();
    } else if (action == Vt52StartUpAction) {
        const bool agreed
            = messages::askYesNo(this, MessageKind::Question, QStringLiteral("Question"),
                QStringLiteral("All parameter are set to defaults!\nDo you want to continue?"));
        if (!guard)
            return;
        if (agreed)
            device->startUpDefaults();
        else
            delete window;
    } else {
        device->login();
    }
}

void TMainForm::closeEvent(QCloseEvent *e)
{
    const QList<QMdiSubWindow *> windows = ClientArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        if (MdiChild *child = childOf(window); child && !child->canClose()) {
            e->ignore();
            return;
        }
    }
    FormClose();
    e->accept();
    // The program ends with this window, whatever still waits: a box shown after the close (a
    // read-out that ends with it, a message of a closing window) would otherwise cancel the
    // quit that the last window's close posts, and leave a process with no window. Not a
    // posted quit event, which a window shown meanwhile takes back.
    QTimer::singleShot(0, this, [] { QCoreApplication::quit(); });
}

void TMainForm::endUnattended()
{
    setUnattendedEnd(true);
    // The placement as it is now: a close under way may be waiting for an answer, which the
    // end gives as Cancel, and so refuse.
    FormClose();
    close();
    // Whatever still waits (a dialog of its own, a box of an outside library) ends with the
    // event loops.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

void TMainForm::FormClose()
{
    SizeWidth = width();
    SizeHeight = height();
    PosX = x();
    PosY = y();
}

void TMainForm::FormDestroy()
{
    const QString key = FileVer ? FileVer->GetRegistryKey() : QString();
    if (key.isEmpty())
        return;
    TRegFileProblem problem;
    try {
        TRegistry reg(TRegRoot::CurrentUser);
        if (reg.OpenKey(key, true)) {
            writeSettings(reg, sgProgram, suWindowSave);
            reg.CloseKey();
        } else {
            problem = reg.openProblem();
        }
    } catch (const ERegistryException &e) {
        problem = e.problem();
        if (problem.isEmpty())
            problem = { TRegistry::rootFileName(TRegRoot::CurrentUser),
                QStringLiteral("writing it failed") };
    }
    // Everything this run could not save is told once, now; a file already told at the start
    // is not told again.
    QList<TRegFileProblem> unsaved;
    if (OptionsDlg) {
        OptionsDlg->noteSaveProblem(problem);
        unsaved = OptionsDlg->takeSaveProblems();
    } else if (!problem.isEmpty()) {
        unsaved.append(problem);
    }
    if (!unsaved.isEmpty())
        showError(QStringLiteral("The settings could not be saved to\n") + problemLines(unsaved));
}
