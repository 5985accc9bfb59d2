// The Datalogger page: the recorder options of object 20, the recorder commands, the logger
// objects and the read-out of the recorded blocks into a data file.
#include "Vt31.h"

#include "Datalogger.h"
#include "EditDlObj.h"
#include "FieldFilter.h"
#include "Messages.h"
#include "RadioGroup.h"
#include "Tools.h"
#include "Vt31linkHead.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int RecorderOptionsSlot = 3; // DeviceObjects entry of object 20
constexpr int UserCodeByte = 33; // object 1: the instrument's current user, 200 to 209

int radioIndex(const QButtonGroup *group)
{
    return qMax(group->checkedId(), 0);
}

void setBarColour(QProgressBar *bar, bool red)
{
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }")
                           .arg(red ? QStringLiteral("red") : QStringLiteral("blue")));
    bar->setProperty("barColour", red ? QStringLiteral("red") : QStringLiteral("blue"));
}

} // namespace

void TVt52Form::createRecorderPage()
{
    SetRecOptAction = new QAction(QStringLiteral("&Set"), this);
    SetRecOptAction->setObjectName(QStringLiteral("SetRecOptAction"));
    SetRecOptAction->setEnabled(false);
    RecClrAction = new QAction(QStringLiteral("&Clear"), this);
    RecClrAction->setObjectName(QStringLiteral("RecClrAction"));

    auto *stored = new QGroupBox(QStringLiteral("Stored Time"), RecorderSheet);
    DlTimeMin = new TSpinEdit(stored);
    DlTimeMin->setObjectName(QStringLiteral("DlTimeMin"));
    DlTimeMin->setRange(0, 60);
    DltimeSec = new TSpinEdit(stored);
    DltimeSec->setObjectName(QStringLiteral("DltimeSec"));
    DltimeSec->setRange(0, 59);
    auto *storedLayout = new QFormLayout(stored);
    storedLayout->addRow(QStringLiteral("Min.:"), DlTimeMin);
    storedLayout->addRow(QStringLiteral("Sec.:"), DltimeSec);

    DLValueModeRadio = radioGroup(RecorderSheet, QStringLiteral("Value Mode"),
        { QStringLiteral("Average"), QStringLiteral("Instantaneous"),
            QStringLiteral("Peak/Minimum ") },
        m_valueModes);
    DLValueModeRadio->setObjectName(QStringLiteral("DLValueModeRadio"));
    DLMemoryModeRadio = radioGroup(RecorderSheet, QStringLiteral("Memory Mode"),
        { QStringLiteral("Overwriting"), QStringLiteral("Single") }, m_memoryModes);
    DLMemoryModeRadio->setObjectName(QStringLiteral("DLMemoryModeRadio"));
    // Each button named after its box and its value, as the SetUp page's are.
    for (auto [box, group] : { std::pair { DLValueModeRadio, m_valueModes },
             std::pair { DLMemoryModeRadio, m_memoryModes } }) {
        for (QAbstractButton *button : group->buttons())
            button->setObjectName(box->objectName() + QString::number(group->id(button)));
    }

    DlUsedBar = new QProgressBar(RecorderSheet);
    DlUsedBar->setObjectName(QStringLiteral("DlUsedBar"));
    DlUsedBar->setRange(0, 100);
    DlUsedBar->setValue(0);
    // The percentage in the middle of the bar, as a gauge shows it.
    DlUsedBar->setAlignment(Qt::AlignCenter);
    setBarColour(DlUsedBar, false);

    RecSetButton = new QPushButton(SetRecOptAction->text(), RecorderSheet);
    RecSetButton->setObjectName(QStringLiteral("RecSetButton"));
    RecClrButton = new QPushButton(RecClrAction->text(), RecorderSheet);
    RecClrButton->setObjectName(QStringLiteral("RecClrButton"));
    for (auto [button, action] : { std::pair { RecSetButton, SetRecOptAction },
             std::pair { RecClrButton, RecClrAction } }) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
        button->setEnabled(action->isEnabled());
    }

    auto *modes = new QHBoxLayout;
    modes->addWidget(stored);
    modes->addWidget(DLValueModeRadio);
    modes->addWidget(DLMemoryModeRadio);
    auto *used = new QHBoxLayout;
    used->addWidget(new QLabel(QStringLiteral("Used:"), RecorderSheet));
    used->addWidget(DlUsedBar, 1);
    used->addWidget(RecSetButton);
    used->addWidget(RecClrButton);
    auto *layout = new QVBoxLayout(RecorderSheet);
    layout->addLayout(modes);
    layout->addLayout(used);
    layout->addStretch(1);

    // Any change of a control means that an edit is pending.
    connect(m_valueModes, &QButtonGroup::idClicked, this, [this] { DLValueModeRadioClick(); });
    connect(m_memoryModes, &QButtonGroup::idClicked, this, [this] { DLValueModeRadioClick(); });
    // Every keystroke counts, a number not yet in range too: the poll must not replace it.
    connect(DlTimeMin, &QSpinBox::textChanged, this, [this] { DLValueModeRadioClick(); });
    connect(DltimeSec, &QSpinBox::textChanged, this, [this] { DLValueModeRadioClick(); });

    connect(SetRecOptAction, &QAction::triggered, this, [this] {
        SetRecOptAction->setEnabled(false);
        runWhenIdle([this] { SetRecOptActionExecute(); });
    });
    connect(RecClrAction, &QAction::triggered, this, [this] {
        RecClrAction->setEnabled(false);
        runWhenIdle([this] { RecClrActionExecute(); });
    });
    for (QAction *action : { RecEnableAction, RecDisableAction }) {
        connect(action, &QAction::triggered, this, [this, action] {
            RecEnableAction->setEnabled(false);
            runWhenIdle([this, action] { RecEnableActionExecute(action); });
        });
    }
    connect(EditLogObjAction, &QAction::triggered, this, [this] {
        EditLogObjAction->setEnabled(false);
        runWhenIdle([this] { EditLogObjActionExecute(); });
    });
}

void TVt52Form::DLValueModeRadioClick()
{
    SetRecOptAction->setEnabled(true);
}

int TVt52Form::readRecOpt()
{
    TFrameRec rec {};
    ReadObject(&rec, 20);
    return ExecuteCommand(rec);
}

// Run by the poll timer and the login only, when the line is idle.
int TVt52Form::GetRecOptActionExecute()
{
    GetRecOptAction->setEnabled(false);
    QPointer<TVt52Form> self(this);
    const int result = readRecOpt();
    if (self)
        GetRecOptAction->setEnabled(true);
    return result;
}

void TVt52Form::ShowRecOpt()
{
    if (!DeviceObjects.contains(RecorderOptionsSlot))
        return;
    const quint8 *d = DeviceObjects[RecorderOptionsSlot].Data;
    DlUsedBar->setValue(qBound(0, int(d[RecOptUsedByte]), 100));
    // A pending edit is never overwritten by the poll.
    if (SetRecOptAction->isEnabled())
        return;
    setRadioIndex(m_valueModes, d[RecOptModeByte] & 0x03);
    const int memoryMode = (d[RecOptModeByte] >> 4) & 0x01;
    setRadioIndex(m_memoryModes, memoryMode);
    setBarColour(DlUsedBar, memoryMode == 1);
    const qint16 interval = qint16(d[RecOptIntervalByte] | d[RecOptIntervalByte + 1] << 8);
    const TRecInterval shown = SplitRecInterval(interval);
    DlTimeMin->setValue(shown.Minutes);
    DltimeSec->setValue(shown.Seconds);
    // Filling the controls counted as edits.
    SetRecOptAction->setEnabled(false);
}

void TVt52Form::SetRecOptActionExecute()
{
    // A number still being typed counts, brought into range as leaving its field would.
    DlTimeMin->interpretText();
    DltimeSec->interpretText();
    SetRecOptAction->setEnabled(false);
    if (!DeviceObjects.contains(RecorderOptionsSlot))
        return;
    TFrameRec rec {};
    std::memcpy(rec.Data, DeviceObjects[RecorderOptionsSlot].Data, RecOptLength);
    rec.Data[RecOptModeByte] = quint8(radioIndex(m_memoryModes) * 16 + radioIndex(m_valueModes));
    const quint16 interval = quint16(DlTimeMin->value() * 60 + DltimeSec->value());
    rec.Data[RecOptIntervalByte] = quint8(interval & 0xFF);
    rec.Data[RecOptIntervalByte + 1] = quint8(interval >> 8);
    SetObj20(&rec);
    QPointer<TVt52Form> self(this);
    if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
        return;
    if (PageControl1->currentWidget() == RecorderSheet)
        m_timerTag = 20;
    readRecOpt();
}

void TVt52Form::RecClrActionExecute()
{
    RecClrAction->setEnabled(false);
    QPointer<TVt52Form> self(this);
    const bool agreed = messages::askYesNo(this, MessageKind::Question, QStringLiteral("Confirm"),
        QStringLiteral("Are you sure that all data should be deleted?"), MessageAnswer::No);
    if (stopped(self))
        return;
    if (!agreed) {
        RecClrAction->setEnabled(true);
        return;
    }
    // The question waited: another command may have started meanwhile.
    runWhenIdle([this] {
        QPointer<TVt52Form> self(this);
        TFrameRec rec {};
        WriteObj21(&rec, 'C');
        if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
            return;
        if (PageControl1->currentWidget() == RecorderSheet)
            m_timerTag = 20;
        if (readRecOpt() == TCommandEngine::Cancelled || stopped(self))
            return;
        RecClrAction->setEnabled(true);
    });
}

void TVt52Form::RecEnableActionExecute(QAction *Sender)
{
    RecEnableAction->setEnabled(false);
    RecDisableAction->setEnabled(true);
    QPointer<TVt52Form> self(this);
    TFrameRec rec {};
    WriteObj21(&rec, Sender == RecEnableAction ? 'E' : 'D');
    if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
        return;
    TFrameRec info {};
    ReadObject(&info, 1);
    if (ExecuteCommand(info) == TCommandEngine::Cancelled || stopped(self))
        return;
    RecEnableAction->setEnabled(true);
    RecDisableAction->setEnabled(true);
}

void TVt52Form::EditLogObjActionExecute()
{
    EditLogObjAction->setEnabled(false);
    QPointer<TVt52Form> self(this);
    auto done = [&] {
        if (self && !m_closing)
            EditLogObjAction->setEnabled(true);
    };
    if (!DeviceObjects.contains(RecorderOptionsSlot))
        return done();
    TLoggerObjects objects;
    std::memcpy(objects.data(), DeviceObjects[RecorderOptionsSlot].Data + RecOptFirstObjectByte,
        objects.size());
    QString line = LoggerObjectLine(objects);
    if (EditLoggerObjects(line) != 1 || stopped(self))
        return done();
    objects = ParseLoggerObjectLine(line);
    if (!DeviceObjects.contains(RecorderOptionsSlot))
        return done();
    std::memcpy(DeviceObjects[RecorderOptionsSlot].Data + RecOptFirstObjectByte, objects.data(),
        objects.size());
    // The dialog waited: another command may have started meanwhile.
    runWhenIdle([this] {
        QPointer<TVt52Form> self(this);
        SetRecOptAction->setEnabled(true);
        SetRecOptActionExecute();
        if (stopped(self))
            return;
        SetRecOptAction->setEnabled(false);
        EditLogObjAction->setEnabled(true);
    });
}

namespace {

// The read-out's messages outlast a device window that closes during the read-out: they belong
// to the program's window, and to the device window (if still there) only without one.
QWidget *readOutMessageOwner(QWidget *window)
{
    MdiHost *host = programHost();
    return host ? host->hostWindow() : window;
}

// The program's window has closed: the whole program ends, as its user asked.
bool programEnding()
{
    MdiHost *host = programHost();
    return host && !host->hostWindow()->isVisible();
}

} // namespace

void TVt52Form::showInformation(const QString &text)
{
    deviceMessageBox(readOutMessageOwner(this), MessageKind::Information, text);
}

void TVt52Form::GetRecDataActionExecute()
{
    if (!DeviceObjects.contains(RecorderOptionsSlot) || !DeviceObjects.contains(0))
        return;
    QPointer<TVt52Form> self(this);
    GetRecDataAction->setEnabled(false);
    KeyOffAction->setEnabled(false);
    ActionEdLocation->setEnabled(false);
    ActionEdUser->setEnabled(false);
    const bool logObjectsEnabled = EditLogObjAction->isEnabled();
    EditLogObjAction->setEnabled(false);

    const quint8 *options = DeviceObjects[RecorderOptionsSlot].Data;
    const int announced = options[RecOptBlockCountByte] | options[RecOptBlockCountByte + 1] << 8;
    DlData.clear();
    setProgress(QStringLiteral("Read Vt31 Datalogger."), announced);
    setToolTip(QStringLiteral("Read Vt31 Recorder Data!"));
    DlData.resize(announced);
    DlEnd = false;
    m_engine->resetDroppedBlocks();

    const TDlReadOutcome outcome = ReadDlBlocks(
        DlEnd,
        [this, &self](TFrameRec &request) {
            const int result = ExecuteCommand(request);
            return stopped(self) ? TCommandEngine::Cancelled : result;
        },
        [this] { gaugeStep(); });

    auto finish = [&] {
        EditLogObjAction->setEnabled(logObjectsEnabled);
        for (QAction *a : { KeyOffAction, ActionEdLocation, ActionEdUser, GetRecDataAction })
            a->setEnabled(true);
        ProgressPanel->hide();
        setToolTip(QString());
    };
    if (outcome == TDlReadOutcome::Abandoned) {
        // The window is closing (it has said why, or the user closed it): nothing was written.
        // A user who ends the program learns nothing from a box that would only hold the end.
        if (!programEnding())
            deviceMessageBox(
                readOutMessageOwner(self.data()), MessageKind::Information, DlAbandonedText());
        return;
    }
    if (DlMemoryEmpty(DlData)) {
        showInformation(QString::fromLatin1(SDlEmpty));
        if (self)
            finish();
        return;
    }

    QByteArray user;
    const int userItem = DeviceObjects[0].Data[UserCodeByte] - 200;
    if (userItem >= 0 && userItem < DvUserComBo->count())
        user = toCp1252(DvUserComBo->itemText(userItem));
    TDlFileResult file = WriteDlFile(
        MakeDlToFileParams(DeviceObjects[0], user, SensorObjects, LimitSets), DlData);

    // Everything the user should know about the file before it opens. The window may go while
    // a message waits (the program quits): nothing of it is touched after a message then.
    const int dropped = m_engine->droppedBlocks();
    if (outcome == TDlReadOutcome::Incomplete) {
        showInformation(DlIncompleteText());
        if (!self)
            return;
    }
    if (dropped > 0) {
        showInformation(DlDroppedText(dropped));
        if (!self)
            return;
    }
    // A read-out that cannot be saved (a full disk, a folder that cannot be made) is said so,
    // and the blocks read stay here to be saved again once there is room.
    while (!file.Error.isEmpty()) {
        const bool again = messages::askYesNo(readOutMessageOwner(self.data()),
            MessageKind::Error, messages::errorCaption(), file.Error + DlSaveAgainText(),
            MessageAnswer::Yes);
        if (!self)
            return;
        if (!again) {
            finish();
            return;
        }
        file = WriteDlFile(
            MakeDlToFileParams(DeviceObjects[0], user, SensorObjects, LimitSets), DlData);
    }
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->showMinimized();
    else
        showMinimized();
    if (MdiHost *host = programHost())
        host->OpenDataFile(file.Path);
    if (self)
        finish();
}
