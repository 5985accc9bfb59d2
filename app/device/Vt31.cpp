/*
 * Runs the device window: it logs in to an instrument over a serial port or the bus module, keeps
 * the visible page up to date and closes down while commands may still be waiting. Requests go
 * through ExecuteCommand to the command engine, which reports back through hooks; replyDispatched
 * passes each reply to the display routine for its object. Commands wait inside an event loop, so
 * clicks, ticks and even the window's end can arrive in the middle of one. Therefore actions queue
 * through runWhenIdle, m_loginRunning and m_closing hold back new work, and code that follows a
 * wait checks first that the window still exists.
 */
#include "Vt31.h"

#include "ModBus.h"
#include "SerialPorts.h"
#include "Settings.h"
#include "Vt31linkHead.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QSerialPort>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr qint32 BaudRates[15] = { 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400,
    56000, 57600, 115200, 128000, 256000 };
// Index 9 is 38400 baud, the rate used when the stored index is out of range.
constexpr int DefaultSpeedIndex = 9;
// The page refresh counts these ticks: 5 of them make about one second, 20 about four.
constexpr int TimerIntervalMs = 200;
constexpr int LoginGaugeMax = 55;

// The window keeps its fixed size, and this platform's tabs are wider than the pages were drawn
// for: when all tabs do not fit, they share out less padding (never their text) so that the
// eight pages stay reachable without scroll arrows.
class TPageTabStyle : public QProxyStyle
{
public:
    // Computes the padding per tab from the width left beside the texts. With a parent 480 wide,
    // seven visible tabs, texts of 340 together and a base of 24, room is 480 - 28 - 4 = 448; 340
    // + 168 does not fit, so each tab gets (448 - 340) / 7 = 15. The lower bound of 6 holds even
    // if the tabs then overflow.
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
        const QWidget *widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        const auto *bar = qobject_cast<const QTabBar *>(widget);
        if (metric != PM_TabBarTabHSpace || !bar || !bar->parentWidget())
            return base;
        const QFontMetrics metrics(bar->font());
        int text = 0;
        int shown = 0;
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->isTabVisible(i)) {
                text += metrics.size(Qt::TextShowMnemonic, bar->tabText(i)).width();
                ++shown;
            }
        }
        // A little room for the tab's frame besides the padding.
        const int room = bar->parentWidget()->width() - 4 * shown - 4;
        if (shown == 0 || text + base * shown <= room)
            return base;
        return std::clamp((room - text) / shown, 6, base);
    }
};

class TPageControl : public QTabWidget
{
public:
    explicit TPageControl(QWidget *parent)
        : QTabWidget(parent)
    {
        auto *bar = new QTabBar(this);
        auto *style = new TPageTabStyle;
        // setStyle does not take ownership, so the tab bar is made the parent that deletes the
        // style.
        style->setParent(bar);
        bar->setStyle(style);
        // QTabWidget wants its tab bar replaced before the first tab is added, hence here in the
        // constructor.
        setTabBar(bar);
    }
};

} // namespace

void deviceMessageBox(QWidget *owner, MessageKind kind, const QString &text)
{
    if (kind == MessageKind::Warning)
        messages::warning(owner, QStringLiteral("Warning"), text);
    else if (kind == MessageKind::Information)
        messages::information(owner, QStringLiteral("Information"), text);
    else
        messages::plain(owner, QGuiApplication::applicationDisplayName(), text);
}

Qt::WindowFlags deviceFrameFlags()
{
    // CustomizeWindowHint switches off the default decorations, so the frame has just what is
    // listed. There is no maximize button, in keeping with the window's fixed size.
    return Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint
        | Qt::WindowCloseButtonHint;
}

qint32 BaudRateOf(int speedIndex)
{
    // Accepts 0 to 14: index 6 gives 9600, while -1 or 15 falls back to the default instead of
    // reading outside the table.
    if (speedIndex < 0 || speedIndex >= int(std::size(BaudRates)))
        speedIndex = DefaultSpeedIndex;
    return BaudRates[speedIndex];
}

TShape::TShape(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(25, 25);
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(Qt::red);
    // One pixel less on the right and bottom keeps the black outline inside the widget.
    p.drawEllipse(rect().adjusted(0, 0, -1, -1));
}

TVt52Form::TVt52Form(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Vt52Form"));
    // Closing also deletes the window, which is why code that waits for a command holds a QPointer
    // to it.
    setAttribute(Qt::WA_DeleteOnClose);
    FormCreate();
}

TVt52Form::~TVt52Form()
{
    FormDestroy();
}

void TVt52Form::FormCreate()
{
    setWindowTitle(QStringLiteral("Vt31"));
    setFixedSize(569, 358);

    m_engine = new TCommandEngine(this);
    ApdComPort1 = new QSerialPort(this);
    connect(ApdComPort1, &QSerialPort::readyRead, this, &TVt52Form::ApdComPort1TriggerAvail);
    connect(ApdComPort1, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A vanished peer repeats its error on every pass of the event loop: close once, and
        // not from inside the port's own notification. The running wait then times out.
        if ((e == QSerialPort::ReadError || e == QSerialPort::ResourceError)
            && ApdComPort1->isOpen()) {
            // The port is the context object, so the pending close is dropped if the port is
            // deleted first.
            QTimer::singleShot(0, ApdComPort1, [port = ApdComPort1] { port->close(); });
        }
    });

    TCommandEngine::Hooks hooks;
    hooks.sendDirect = [this](QByteArrayView bytes) {
        // A write that takes fewer bytes than given counts as a failure, just like a closed port.
        return ApdComPort1->isOpen() && ApdComPort1->write(bytes.data(), bytes.size()) == bytes.size();
    };
    hooks.busTransaction = [](qint32 len) { return MBModul ? MBModul->BusTransaction(len) : 0; };
    // The engine's busy state drives the red dot. When it goes off, actions that arrived during
    // the command get their turn.
    hooks.busy = [this](bool on) {
        Shape1->setVisible(on);
        if (!on && !m_idleActions.isEmpty())
            runIdleActions();
    };
    hooks.failure = [this](const QString &text) {
        // Stops the ticks before the message goes up, so that no page refresh starts a new command
        // while it is shown.
        Timer1->stop();
        showMessage(text, MessageKind::Warning);
    };
    hooks.closeWindow = [this] { closeWindow(); };
    hooks.replied = [this](const TFrameRec &reply) { replyDispatched(reply); };
    m_engine->setHooks(std::move(hooks));
    m_engine->setLoggerStore(&DlData, &DlEnd);

    createActions();
    createPages();

    Timer1 = new QTimer(this);
    Timer1->setInterval(TimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TVt52Form::Timer1Timer);
    Timer1->start();

    PageControl1->setCurrentWidget(GeneralSheet);
}

void TVt52Form::createActions()
{
    auto action = [this](QAction *&slot, const char *name, const QString &caption) {
        slot = new QAction(caption, this);
        slot->setObjectName(QLatin1String(name));
    };
    action(LoginAction, "LoginAction", QStringLiteral("Login"));
    action(LoginDlReadAction, "LoginDlReadAction", QStringLiteral("Login and Read Datalogger"));
    action(GetTimeAction, "GetTimeAction", QStringLiteral("Get Time"));
    action(SetTimeAction, "SetTimeAction", QStringLiteral("Set Time"));
    action(SetServiceDate, "SetServiceDate", QStringLiteral("SET"));
    action(GetRecOptAction, "GetRecOptAction", QStringLiteral("Get Rec Options"));
    action(GetRecDataAction, "GetRecDataAction", QStringLiteral("Read Datalogger"));
    action(GetLocPidAction, "GetLocPidAction", QStringLiteral("Get Loc/Pid"));
    action(SetPidLocAction, "SetPidLocAction", QStringLiteral("Set Loc/Pid"));
    action(ActionEdUser, "ActionEdUser", QStringLiteral("Edit U&ser List"));
    action(ActionEdLocation, "ActionEdLocation", QStringLiteral("Edit L&ocation List"));
    action(RecEnableAction, "RecEnableAction", QStringLiteral("Enable Datalogger"));
    action(RecDisableAction, "RecDisableAction", QStringLiteral("Disable Datalogger"));
    action(EditLogObjAction, "EditLogObjAction", QStringLiteral("Logger Objecte"));
    action(KeyOffAction, "KeyOffAction", QStringLiteral("Switch OFF"));
    action(ActionGetSenInf, "ActionGetSenInf", QStringLiteral("Get Sensor Info"));
    action(ActionGetAlarmInf, "ActionGetAlarmInf", QStringLiteral("Get Alarm Info"));
    action(ActionReadOnline, "ActionReadOnline", QStringLiteral("Read Online"));
    action(ActionStartUp, "ActionStartUp", QStringLiteral("Start Up"));

    // Both logins bypass runWhenIdle: LoginActionExecute returns at once during a command or
    // another login, so such a click is dropped, not queued.
    connect(LoginAction, &QAction::triggered, this, [this] { LoginActionExecute(LoginAction); });
    connect(LoginDlReadAction, &QAction::triggered, this,
        [this] { LoginActionExecute(LoginDlReadAction); });
    connect(GetTimeAction, &QAction::triggered, this,
        [this] { runWhenIdle([this] { GetTimeActionExecute(); }); });
    connect(SetTimeAction, &QAction::triggered, this, [this] {
        // Disabled at the click, not when the action runs; otherwise repeated clicks during a
        // command would queue the same write several times.
        SetTimeAction->setEnabled(false);
        runWhenIdle([this] { SetTimeActionExecute(); });
    });
    connect(SetServiceDate, &QAction::triggered, this, [this] {
        SetServiceDate->setEnabled(false);
        runWhenIdle([this] { SetServiceDateExecute(); });
    });
    connect(GetRecDataAction, &QAction::triggered, this,
        [this] { runWhenIdle([this] { GetRecDataActionExecute(); }); });

    // Nothing that needs a logged-in instrument is offered before the login has ended.
    for (QAction *a : { SetTimeAction, SetServiceDate, GetRecDataAction, SetPidLocAction,
             ActionEdUser, ActionEdLocation, RecEnableAction, RecDisableAction, EditLogObjAction,
             KeyOffAction })
        a->setEnabled(false);

    Vt529Mnu = new QMenu(QStringLiteral("D&evice"), this);
    Vt529Mnu->setObjectName(QStringLiteral("Vt529Mnu"));
    // The menu shares the action objects, so enabling one after the login enables its menu entry
    // as well.
    Vt529Mnu->addActions({ GetRecDataAction, ActionEdUser, ActionEdLocation, RecEnableAction,
        RecDisableAction, EditLogObjAction });
    Vt529Mnu->addSeparator();
    Vt529Mnu->addAction(KeyOffAction);
}

void TVt52Form::createPages()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto *pagePanel = new QWidget(this);
    pagePanel->setObjectName(QStringLiteral("PagePanel"));
    auto *pageLayout = new QVBoxLayout(pagePanel);
    pageLayout->setContentsMargins(5, 5, 5, 5);
    PageControl1 = new TPageControl(pagePanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Both objects are watched because the page can be changed from either: by mouse, wheel and
    // arrow keys on the bar, and by Ctrl+Tab in the control.
    PageControl1->tabBar()->installEventFilter(this);
    PageControl1->installEventFilter(this);
    pageLayout->addWidget(PageControl1);
    top->addWidget(pagePanel, 1);

    KeyPanel = new QWidget(this);
    KeyPanel->setObjectName(QStringLiteral("KeyPanel"));
    KeyPanel->setFixedWidth(67);
    auto *keyLayout = new QVBoxLayout(KeyPanel);
    Shape1 = new TShape(KeyPanel);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    keyLayout->addWidget(Shape1, 0, Qt::AlignHCenter | Qt::AlignTop);
    keyLayout->addStretch(1);
    top->addWidget(KeyPanel);
    outer->addLayout(top, 1);

    ProgressPanel = new QWidget(this);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setFixedHeight(46);
    auto *progressLayout = new QVBoxLayout(ProgressPanel);
    progressLayout->setContentsMargins(4, 2, 4, 4);
    ProgressLabel = new QLabel(ProgressPanel);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setAlignment(Qt::AlignCenter);
    ProgressLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: blue;"));
    BAr = new QProgressBar(ProgressPanel);
    BAr->setObjectName(QStringLiteral("BAr"));
    BAr->setTextVisible(false);
    BAr->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: blue; }"));
    progressLayout->addWidget(ProgressLabel);
    progressLayout->addWidget(BAr);
    outer->addWidget(ProgressPanel);

    auto page = [this](QWidget *&slot, const char *name, const QString &caption) {
        slot = new QWidget(PageControl1);
        slot->setObjectName(QLatin1String(name));
        PageControl1->addTab(slot, caption);
    };
    page(GeneralSheet, "GeneralSheet", QStringLiteral("&General"));
    page(RecorderSheet, "RecorderSheet", QStringLiteral("&Datalogger"));
    page(UserSheet, "UserSheet", QStringLiteral("&User"));
    page(TimeDateSheet, "TimeDateSheet", QStringLiteral("&Time Date"));
    page(KeySheet, "KeySheet", QStringLiteral("&Keys"));
    page(SheetOnline, "SheetOnline", QStringLiteral("&Online Data"));
    page(SheetEC0, "SheetEC0", QStringLiteral("Sensor"));
    page(SheetSetUp, "SheetSetUp", QStringLiteral("SetUp"));
    // Hidden rather than removed, so the page keeps its index and can be shown later. The tab
    // padding is therefore shared among the visible tabs alone.
    PageControl1->setTabVisible(PageControl1->indexOf(RecorderSheet), false);

    createGeneralPage();
    createRecorderPage();
    createUserPage();
    createTimePage();
    createKeyPage();
    createOnlinePage();
    createSensorPage();
    createSetUpPage();

    // Connected last, because adding the first tab already changes the current index and would
    // call the handler before the pages are built.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TVt52Form::PageControl1Change);
}

QList<TMenuGroup> TVt52Form::mergedMenus() const
{
    return { TMenuGroup { 1, Vt529Mnu } };
}

bool TVt52Form::canClose()
{
    // The program is closing: a running wait ends now rather than after its time-out.
    if (!m_closing)
        closeWindow();
    return true;
}

int TVt52Form::ExecuteCommand(const TFrameRec &Req)
{
    // Once closing has begun, a command ends here as cancelled, so a running chain such as the
    // login stops without sending anything more.
    if (m_closing)
        return TCommandEngine::Cancelled;
    return m_engine->ExecuteCommand(Req);
}

void TVt52Form::requestReadOut()
{
    runWhenIdle([this] {
        // Tested when the action runs, not when it is requested. A request made during the login
        // thus waits, and finds the action enabled once the login has succeeded.
        if (GetRecDataAction->isEnabled())
            GetRecDataActionExecute();
    });
}

// The main window's commands take the same path as the window's own actions.
void TVt52Form::login()
{
    LoginAction->trigger();
}

void TVt52Form::loginAndReadOut()
{
    LoginDlReadAction->trigger();
}

void TVt52Form::startUpDefaults()
{
    ActionStartUp->trigger();
}

bool TVt52Form::commandRunning() const
{
    return m_engine->running();
}

// Runs the action at once when neither a command nor the login is active, and otherwise appends it
// to a list worked off in order of arrival. After closing has begun the action is dropped.
void TVt52Form::runWhenIdle(const std::function<void()> &action)
{
    if (m_closing)
        return;
    if (!commandRunning() && !m_loginRunning) {
        action();
        return;
    }
    m_idleActions.append(action);
}

void TVt52Form::runIdleActions()
{
    // One pending pass is enough, since it works through the whole list; further calls until it
    // starts are ignored.
    if (m_idleQueued)
        return;
    m_idleQueued = true;
    // From the event loop, once the stack of the running command has unwound.
    QTimer::singleShot(0, this, [this] {
        m_idleQueued = false;
        // The conditions are tested again before each action, because the one before may have
        // closed the window or let other work start.
        while (!m_idleActions.isEmpty() && !m_closing && !commandRunning() && !m_loginRunning) {
            // Taken off the list before it runs: the action may wait in an event loop, where
            // another pass must not find it again.
            const std::function<void()> action = m_idleActions.takeFirst();
            QPointer<TVt52Form> self(this);
            action();
            // The window may have been deleted during the action, and then no member, not even the
            // list in the loop condition, may be touched.
            if (!self)
                return;
        }
    });
}

bool TVt52Form::stopped(const QPointer<TVt52Form> &self)
{
    // The order matters: the flag can be read only while the window still exists.
    return !self || self->m_closing;
}

void TVt52Form::closeWindow()
{
    // Inside a client area the surrounding frame has to close, not just its content. The FormClose
    // below does nothing if the close event has already run it.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
    // A window inside a wait must end it even if the close was refused somewhere up the line.
    FormClose();
}

void TVt52Form::changeEvent(QEvent *e)
{
    // Whoever puts the window into a client area, the frame is the window's own.
    if (e->type() == QEvent::ParentChange) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->setWindowFlags(deviceFrameFlags());
    }
    QWidget::changeEvent(e);
}

void TVt52Form::closeEvent(QCloseEvent *e)
{
    FormClose();
    e->accept();
}

void TVt52Form::FormClose()
{
    if (m_closing)
        return;
    // Set before anything is cancelled, because the callers that resume after the cancelled wait
    // test this flag to decide whether to go on.
    m_closing = true;
    Timer1->stop();
    m_idleActions.clear();
    m_engine->cancel();
    // Ends a running bus transaction at once; the window's destruction would close it anyway.
    if (MBModul && m_engine->busMode())
        MBModul->CloseBusPort();
}

void TVt52Form::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // A window deleted without a close event has not been through FormClose, so the flag is set
    // here too.
    m_closing = true;
    if (MBModul)
        MBModul->CloseBusPort();
    if (ApdComPort1->isOpen())
        ApdComPort1->close();
    ClearDeviceStores();
    DlData.clear();
}

bool TVt52Form::eventFilter(QObject *watched, QEvent *e)
{
    // While the login or the start-up defaults run, the page stays where it is.
    if (Busy && (watched == PageControl1->tabBar() || watched == PageControl1)) {
        // Swallows user input alone; painting still works, and so do page changes made by the
        // program. ShortcutOverride is included because key handling begins with it, before the
        // KeyPress.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TVt52Form::PageControl1Change(int index)
{
    QWidget *page = PageControl1->widget(index);
    // The first refresh follows on the second idle tick, within about 0.4 seconds. Each change to
    // one of these pages restarts the count, so leafing quickly through the tabs sends nothing.
    if (page == TimeDateSheet || page == RecorderSheet || page == SheetOnline)
        m_timerTag = 2;
    else if (page == KeySheet)
        KeySheetEntered();
    else if (page == SheetEC0)
        SensorSheetEntered();
}

void TVt52Form::Timer1Timer()
{
    // Has to come before the early return: the engine counts its time-out by these ticks, and a
    // running command would otherwise wait without end.
    m_engine->timerTick();
    if (commandRunning() || m_loginRunning || Busy || m_closing)
        return;
    // Counts idle ticks only, as the return above skips those during a command. The interval to
    // the next refresh therefore does not shrink when a reply is slow.
    if (m_timerTag > 0)
        --m_timerTag;
    if (m_timerTag != 0)
        return;
    QWidget *page = PageControl1->currentWidget();
    std::function<void()> refresh;
    if (page == TimeDateSheet) {
        // Set before the request goes out, so the next one is due five idle ticks later. The
        // recorder page uses 20 and is asked less often.
        m_timerTag = 5;
        refresh = [this] { GetTimeActionExecute(); };
    } else if (page == RecorderSheet) {
        m_timerTag = 20;
        refresh = [this] { GetRecOptActionExecute(); };
    } else if (page == SheetOnline) {
        m_timerTag = 5;
        refresh = [this] { ActionReadOnlineExecute(); };
    }
    // Not from inside the tick: the timer does not fire again while its own handler runs,
    // and the command's time-out is counted by these ticks.
    if (refresh)
        QTimer::singleShot(0, this, [this, refresh] {
            // Checked again because a click or a queued action may have started a command between
            // the tick and this call.
            if (!m_closing && !commandRunning() && !m_loginRunning)
                refresh();
        });
}

void TVt52Form::ApdComPort1TriggerAvail()
{
    // readyRead says nothing about frame boundaries, so whatever has arrived, part of a reply or
    // more, goes to the engine as it is.
    const QByteArray bytes = ApdComPort1->readAll();
    m_engine->ApdComPort1TriggerAvail(bytes);
}

void TVt52Form::showMessage(const QString &text, MessageKind kind)
{
    deviceMessageBox(this, kind, text);
}

void TVt52Form::setProgress(const QString &label, int maximum)
{
    BAr->setRange(0, maximum);
    BAr->setValue(0);
    ProgressLabel->setText(label);
    ProgressPanel->show();
}

void TVt52Form::gaugeStep()
{
    // Stops at the maximum: surplus steps leave the bar full.
    BAr->setValue(qMin(BAr->value() + 1, BAr->maximum()));
}

// Opens the bus or the serial port, as Nv620Select says, and tells the engine which one it is to
// use. On false the login is given up before any of its state has changed.
bool TVt52Form::openConnection()
{
    if (Nv620Select) {
        if (!MBModul)
            return false;
        // Each buffer starts at the fourth byte of its frame, so the first three bytes lie outside
        // what the bus module is given.
        MBModul->SetBuffers(reinterpret_cast<quint8 *>(&BusTxFrame) + 3,
            reinterpret_cast<quint8 *>(&BusRxFrame) + 3, 298);
        if (!MBModul->OpenBusPort(Nv620ComName))
            return false; // the bus module has told the user
        // The mode changes only after the port has opened, so a failed attempt leaves the engine's
        // previous setting. The mask keeps the low byte of the number: 0x105 would become 0x05.
        m_engine->setBusMode(true, static_cast<quint8>(Nv620ID & 0xFF));
        return true;
    }
    // Closed and opened again at each login, because an open port cannot be opened a second time
    // and the name or speed may have changed.
    if (ApdComPort1->isOpen())
        ApdComPort1->close();
    ApdComPort1->setPortName(portDevicePath(Vt52ComName));
    ApdComPort1->setBaudRate(BaudRateOf(Vt52ComSpeed));
    ApdComPort1->setDataBits(QSerialPort::Data8);
    ApdComPort1->setParity(QSerialPort::NoParity);
    ApdComPort1->setStopBits(QSerialPort::OneStop);
    ApdComPort1->setFlowControl(QSerialPort::NoFlowControl);
    if (!ApdComPort1->open(QIODevice::ReadWrite)) {
        showMessage(QStringLiteral("ERR: %1, %2")
                        .arg(static_cast<int>(ApdComPort1->error()))
                        .arg(ApdComPort1->errorString()));
        return false;
    }
    m_engine->setBusMode(false, 0);
    return true;
}

// Reads the instrument's configuration step by step, then enables the actions that need a login.
// The function stays on the stack throughout, while each command waits in an event loop.
void TVt52Form::LoginActionExecute(QAction *Sender)
{
    if (m_loginRunning || m_closing || commandRunning())
        return;
    if (!openConnection())
        return;

    QPointer<TVt52Form> self(this);
    // Covers the gaps between the commands, when commandRunning is briefly false: queued actions
    // and page refreshes would otherwise slip in between two steps. Busy locks the tabs for the
    // same time.
    m_loginRunning = true;
    Busy = true;
    setToolTip(QStringLiteral("Read Vt31 Configuration Data!"));
    setProgress(QStringLiteral("Read Vt31 Configuration."), LoginGaugeMax);
    DeviceObjects.resize(4);

    // Gives false when a command was cancelled or the window is closing or gone. Any other result
    // lets the next step run, so one unanswered request does not end the login. The replies reach
    // the pages through replyDispatched, not through this function.
    auto run = [&]() -> bool {
        TFrameRec rec {};
        ReadObject(&rec, 1);
        if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
            return false;
        gaugeStep();
        rec = TFrameRec {};
        ReadObject(&rec, 4);
        if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
            return false;
        gaugeStep();
        if (GetRecOptActionExecute() == TCommandEngine::Cancelled || stopped(self))
            return false;
        gaugeStep();
        ProgressLabel->setText(QStringLiteral("Read String Table."));
        if (GetLocPidActionExecute() == TCommandEngine::Cancelled || stopped(self))
            return false;
        SensorObjects.resize(8);
        ProgressLabel->setText(QStringLiteral("Read Sensor Information"));
        if (ActionGetSenInfExecute() == TCommandEngine::Cancelled || stopped(self))
            return false;
        LimitSets.resize(34);
        if (ActionGetAlarmInfExecute() == TCommandEngine::Cancelled || stopped(self))
            return false;
        return true;
    };
    bool ok = run();
    if (ok && Sender == LoginDlReadAction) {
        // Called directly, because runWhenIdle would put it off until the login is over. The tabs
        // stay locked and other actions keep waiting until the read-out ends.
        GetRecDataActionExecute();
        ok = !stopped(self);
    }
    // Comes before the flags are reset, as they are members and vanish with the window.
    if (!self)
        return;
    m_loginRunning = false;
    Busy = false;
    // Both flags are down again by now, so after a cancelled login another can be started; the
    // actions below are not enabled.
    if (!ok || m_closing)
        return;

    setToolTip(QString());
    ProgressPanel->hide();
    m_loggedIn = true;
    for (QAction *a : { EditLogObjAction, KeyOffAction, SetTimeAction, SetServiceDate,
             GetRecDataAction, ActionEdUser, ActionEdLocation, RecEnableAction, RecDisableAction,
             ActionStartUp2 })
        a->setEnabled(true);
    PageControl1->setCurrentWidget(SheetSetUp);
    // Passes started by the busy hook during the login found m_loginRunning set and left the list
    // alone, so it has to be started again here.
    if (!m_idleActions.isEmpty())
        runIdleActions();
}

// Called through the engine's replied hook, for logins, refreshes and user actions alike. Replies
// for objects not listed here change nothing on the pages.
void TVt52Form::replyDispatched(const TFrameRec &reply)
{
    const int obj = reply.Obj;
    if (obj == 1)
        ShowDeviceInfo();
    else if (obj == 3)
        ShowTime(reply, RxContext.RxTime);
    else if (obj == 4)
        ShowSetUp();
    else if (obj == 6)
        ShowListEntries(reply);
    else if (obj >= 10 && obj <= 19)
        AddSensorListEntry(obj - 10);
    else if (obj == 20)
        ShowRecOpt();
    else if (obj == 30)
        m_onlineValid = recordDlc(reply);
}
