// The SetUp page with "Set and Off", the start-up defaults, and the Keys page with the
// instrument's five keys.
#include "Vt31.h"

#include "FieldFilter.h"
#include "RadioGroup.h"
#include "Tools.h"
#include "Vt31Records.h"
#include "Vt31linkHead.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

// The controls of the SetUp and Keys pages that only this file uses.
class TSetUpPage : public QObject
{
public:
    // Holds pointers only. The form owns this object, while the controls have SheetSetUp or a box
    // on it as parent, so nothing is deleted here.
    explicit TSetUpPage(QObject *parent)
        : QObject(parent)
    {
    }

    // All of these are null until createSetUpPage fills them. ShowSetUp, LanguageClick and
    // ActionStartUp2Execute use them without a test, so the page must be built before any of those
    // runs.
    QLineEdit *DVserialno1 = nullptr;
    QLineEdit *DVUref = nullptr;
    QGroupBox *LanguageBox = nullptr;
    QButtonGroup *Language = nullptr;
    QGroupBox *CountryBox = nullptr;
    QButtonGroup *Country = nullptr;
    QButtonGroup *Pumpe = nullptr;
    QLineEdit *PumpLim = nullptr;
    QPushButton *SetAndOffButton = nullptr;
};

namespace {

// A radio group: one exclusive button per item, or none checked.
QButtonGroup *radioGroup(QGroupBox *box, const QStringList &items, const char *name)
{
    auto *group = new QButtonGroup(box);
    group->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(0);
    // The position in the list becomes the button's id. The ids are what checkedId returns and
    // what goes into the set-up record, so reordering the items changes the stored value.
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], box);
        button->setObjectName(QLatin1String(name) + QString::number(i));
        group->addButton(button, i);
        layout->addWidget(button);
    }
    return group;
}

// A push button that shows and follows an action.
void bindButton(QPushButton *button, QAction *action)
{
    // Copies text, enabled state and tool tip from the action. QAction falls back to its text when
    // it has no tool tip of its own, so a tip equal to the text is left blank instead of repeating
    // the caption.
    auto follow = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
        button->setToolTip(action->toolTip() == action->text() ? QString() : action->toolTip());
    };
    follow();
    // The button is the context object, so the connection ends with it and the lambda cannot run
    // on a deleted button.
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

// Mouse moves over the key pages tell the window whether Shift is held.
class ShiftWatcher : public QObject
{
public:
    ShiftWatcher(QObject *parent, std::function<void(Qt::KeyboardModifiers)> moved)
        : QObject(parent)
        , m_moved(std::move(moved))
    {
    }

protected:
    // Only looks on: it returns false each time, so the watched widgets still get their events.
    // The cast is valid because the type is tested first.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseMove)
            m_moved(static_cast<QMouseEvent *>(e)->modifiers());
        return false;
    }

private:
    std::function<void(Qt::KeyboardModifiers)> m_moved;
};

} // namespace

// Builds the page in SheetSetUp. SheetSetUp and ActionStartUp must exist before the call, since
// they are used here but not created.
void TVt52Form::createSetUpPage()
{
    auto *p = new TSetUpPage(this);
    m_setUpPage = p;

    ActionStartUp2 = new QAction(QStringLiteral("Set and Off"), this);
    ActionStartUp2->setObjectName(QStringLiteral("ActionStartUp2"));
    ActionStartUp2->setEnabled(false);
    connect(ActionStartUp2, &QAction::triggered, this, [this] {
        // Switched off at once, because runWhenIdle may start the work later and a second click in
        // between would queue it twice.
        ActionStartUp2->setEnabled(false);
        runWhenIdle([this] { ActionStartUp2Execute(); });
    });
    ActionStartUp->setText(QStringLiteral("Vt31 Start Up"));
    ActionStartUp->setToolTip(QStringLiteral("Set Dfault Parameter "));
    connect(ActionStartUp, &QAction::triggered, this, [this] { ActionStartUpExecute(); });

    // Takes the pointer by reference, so one call both fills the member and returns the new field
    // for the filter to be installed on.
    auto line = [this](QLineEdit *&slot, const char *name) {
        slot = new QLineEdit(SheetSetUp);
        slot->setObjectName(QLatin1String(name));
        return slot;
    };
    installSerialKeyFilter(line(p->DVserialno1, "DVserialno1"), 8);
    installSerialKeyFilter(line(p->DVUref, "DVUref"), 4);
    // The limit of 15 agrees with the 15 bytes of licence text that ActionStartUp2Execute keeps.
    installUserKeyFilter(line(DvLicence1, "DvLicence1"), 15);
    installUserKeyFilter(line(DvUser, "DvUser"), 15);
    installUserKeyFilter(line(DvLocation, "DvLocation"), 15);
    line(p->PumpLim, "PumpLim")->setMaxLength(6);

    CheckBoxVib = new QCheckBox(QStringLiteral("Vibrator"), SheetSetUp);
    CheckBoxVib->setObjectName(QStringLiteral("CheckBoxVib"));

    p->LanguageBox = new QGroupBox(QStringLiteral("Language"), SheetSetUp);
    // Id 0 is German and id 1 English. LanguageClick relies on this order, and so does the low
    // part of record byte 6.
    p->Language = radioGroup(
        p->LanguageBox, { QStringLiteral("deutsch"), QStringLiteral("english") }, "Language");
    p->CountryBox = new QGroupBox(QStringLiteral("Date Form"), SheetSetUp);
    p->CountryBox->setObjectName(QStringLiteral("CountryBox"));
    p->Country
        = radioGroup(p->CountryBox, { QStringLiteral("UK"), QStringLiteral("US") }, "Country");
    // German has one date form: the box hides, and the page stays as it is around its place.
    keepPlaceWhenHidden(p->CountryBox);
    auto *pumpBox = new QGroupBox(QStringLiteral("Pumpe"), SheetSetUp);
    // The ids 0 to 2 are written as they are to record byte 68.
    p->Pumpe = radioGroup(pumpBox,
        { QStringLiteral("No"), QStringLiteral("Q71/V3"), QStringLiteral("Q71/V2") }, "Pumpe");
    // idClicked comes only from a click, not from a button checked in code. ShowSetUp therefore
    // calls LanguageClick itself after setting the language.
    connect(p->Language, &QButtonGroup::idClicked, this, [this] { LanguageClick(); });

    p->SetAndOffButton = new QPushButton(SheetSetUp);
    p->SetAndOffButton->setObjectName(QStringLiteral("SetAndOffButton"));
    bindButton(p->SetAndOffButton, ActionStartUp2);

    auto *grid = new QGridLayout(SheetSetUp);
    grid->setContentsMargins(6, 6, 6, 6);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Cass.&Serial No."), p->DVserialno1);
    fields->addRow(QStringLiteral("&Ref (mV)"), p->DVUref);
    fields->addRow(QStringLiteral("&Licensee:"), DvLicence1);
    fields->addRow(QStringLiteral("&User:"), DvUser);
    fields->addRow(QStringLiteral("L&ocation:"), DvLocation);
    grid->addLayout(fields, 0, 0, 3, 1);
    grid->addWidget(p->LanguageBox, 0, 1);
    grid->addWidget(p->CountryBox, 1, 1);
    grid->addWidget(CheckBoxVib, 2, 1);
    grid->addWidget(pumpBox, 0, 2, 2, 1);
    auto *limit = new QFormLayout;
    limit->addRow(QStringLiteral("Limit P."), p->PumpLim);
    grid->addLayout(limit, 2, 2);
    grid->addWidget(p->SetAndOffButton, 3, 2);
    // The empty row 4 takes the spare height, so the controls stay together at the top.
    grid->setRowStretch(4, 1);
}

// Creates four of the five key actions. KeyOffAction must exist already and only gets a tool tip
// and a handler, so the menu entry and the button on this page take the same path.
void TVt52Form::createKeyPage()
{
    auto key = [this](QAction *&slot, const char *name, const QString &caption) {
        slot = new QAction(caption, this);
        slot->setObjectName(QLatin1String(name));
        slot->setEnabled(false);
        // slot is a reference, but capturing it by value copies the pointer, so each handler keeps
        // its own action after this method has returned.
        connect(slot, &QAction::triggered, this, [this, slot] {
            // All five go off before the command is queued, so a second key cannot be pressed
            // while the first one waits.
            for (QAction *a :
                { KeyLAction, KeyMAction, KeyRAction, KeyOffAction, KeyAutoCallAction })
                a->setEnabled(false);
            runWhenIdle([this, slot] { KeyLActionExecute(slot); });
        });
    };
    key(KeyLAction, "KeyLAction", QStringLiteral("MODE"));
    key(KeyMAction, "KeyMAction", QStringLiteral("Zel"));
    key(KeyRAction, "KeyRAction", QStringLiteral("ZOOM"));
    key(KeyAutoCallAction, "KeyAutoCallAction", QStringLiteral("Autocal"));
    // The Switch OFF action already exists for the Device menu.
    KeyOffAction->setToolTip(QStringLiteral("Off"));
    connect(KeyOffAction, &QAction::triggered, this, [this] {
        for (QAction *a : { KeyLAction, KeyMAction, KeyRAction, KeyOffAction, KeyAutoCallAction })
            a->setEnabled(false);
        runWhenIdle([this] { KeyLActionExecute(KeyOffAction); });
    });

    auto *layout = new QVBoxLayout(KeySheet);
    const std::pair<const char *, QAction *> buttons[]
        = { { "KeyMode", KeyLAction }, { "KeyZEL", KeyMAction }, { "KEYZOOM", KeyRAction },
              { "KEYOFF", KeyOffAction }, { "Button3", KeyAutoCallAction } };
    auto *watcher
        = new ShiftWatcher(this, [this](Qt::KeyboardModifiers m) { KeySheetMouseMove(m); });
    for (const auto &[name, action] : buttons) {
        auto *button = new QPushButton(KeySheet);
        button->setObjectName(QLatin1String(name));
        button->setMinimumWidth(120);
        bindButton(button, action);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        // Without tracking, Qt sends mouse moves only while a button is held down, and the
        // captions would not follow Shift.
        button->setMouseTracking(true);
        button->installEventFilter(watcher);
    }
    layout->addStretch(1);
    // The window and both panels are watched too, so the Shift state is also picked up between the
    // buttons.
    for (QWidget *w : { static_cast<QWidget *>(this), KeyPanel, KeySheet }) {
        w->setMouseTracking(true);
        w->installEventFilter(watcher);
    }
}

// Makes the keys usable, but only after login and not while the window is closing. Until then they
// stay disabled, as createKeyPage left them.
void TVt52Form::KeySheetEntered()
{
    if (!m_loggedIn || m_closing)
        return;
    for (QAction *a : { KeyLAction, KeyMAction, KeyRAction, KeyOffAction, KeyAutoCallAction })
        a->setEnabled(true);
}

// Switches the first three keys between short and long. The new texts reach the buttons through
// QAction::changed and bindButton. OFF and Autocal keep their captions because their press length
// does not depend on Shift.
void TVt52Form::KeySheetMouseMove(Qt::KeyboardModifiers Shift)
{
    const bool longPress = Shift & Qt::ShiftModifier;
    KeySheet->setToolTip(longPress ? QStringLiteral("long time") : QStringLiteral("short time"));
    // KeyLActionExecute reads this value when it builds the command: 1 is short, 2 is long.
    m_keyPressTag = longPress ? 2 : 1;
    KeyLAction->setText(longPress ? QStringLiteral("MODE (Long)") : QStringLiteral("MODE"));
    KeyMAction->setText(longPress ? QStringLiteral("Zel (Long)") : QStringLiteral("Zel"));
    KeyRAction->setText(longPress ? QStringLiteral("ZOOM (Long)") : QStringLiteral("ZOOM"));
}

// Sends one key press and waits for its outcome. The handlers on the Keys page queue it with
// runWhenIdle, while both start-up methods call it directly to switch off.
void TVt52Form::KeyLActionExecute(QAction *Sender)
{
    const QList<QAction *> keys { KeyLAction, KeyMAction, KeyRAction, KeyOffAction,
        KeyAutoCallAction };
    for (QAction *a : keys)
        a->setEnabled(false);
    // The key code is the place in the list plus one: MODE 1, Zel 2, ZOOM 3, OFF 4, Autocal 5. An
    // action that is not in the list gives -1 + 1 = 0, and nothing is sent. The order of the list
    // is therefore part of the command.
    const quint8 key = quint8(keys.indexOf(Sender) + 1);
    if (key == 0)
        return;
    quint8 press = 2; // OFF and Autocal are always long
    // Zel with Shift held gives key 2 and press 2, without Shift key 2 and press 1.
    if (key <= 3)
        press = m_keyPressTag == 2 ? 2 : 1;

    TFrameRec rec {};
    WriteObjKey(&rec, key, press);
    // The window can be deleted while ExecuteCommand runs. The QPointer is null then, and no
    // member may be touched after that.
    QPointer<TVt52Form> self(this);
    ExecuteCommand(rec);
    if (!self)
        return;
    if (key == 4) {
        // Off is off: the window goes, whatever the instrument answered.
        if (!m_closing)
            closeWindow();
        return;
    }
    if (m_closing)
        return;
    for (QAction *a : keys)
        a->setEnabled(true);
}

// Fills the page from the kept object 1 and does nothing when that object is not there.
void TVt52Form::ShowSetUp()
{
    if (!DeviceObjects.contains(1))
        return;
    TSetUpPage *p = m_setUpPage;
    const SetUpView v = showSetUp(DeviceObjects[1].Data);
    setField(p->DVUref, v.reference);
    setRadioIndex(p->Language, v.language);
    LanguageClick();
    // Set after LanguageClick, which puts the country to 0 for German. In the other order the
    // record's country would be lost.
    setRadioIndex(p->Country, v.country);
    CheckBoxVib->setChecked(v.vibrator);
    setRadioIndex(p->Pumpe, v.pump);
    setField(p->PumpLim, v.pumpLimit);
    setField(p->DVserialno1, v.serial);
}

// German forces the country to 0 and hides the box. English, or no language checked, shows it.
void TVt52Form::LanguageClick()
{
    TSetUpPage *p = m_setUpPage;
    if (p->Language->checkedId() == 0) {
        setRadioIndex(p->Country, 0);
        p->CountryBox->hide();
    } else {
        p->CountryBox->show();
    }
}

// Checks the fields, writes them into the kept set-up record, sends that record and then the two
// names, and finally switches the instrument off. A cancelled command or a stopped window ends the
// sequence at that point.
void TVt52Form::ActionStartUp2Execute()
{
    TSetUpPage *p = m_setUpPage;
    ActionStartUp2->setEnabled(false);
    if (!DeviceObjects.contains(1) || m_closing)
        return;
    // The button was disabled on entry, so it is enabled again here for another try, with the
    // wrong text selected for retyping.
    auto refuse = [&](QLineEdit *field, const QString &text) {
        showMessage(text);
        ActionStartUp2->setEnabled(true);
        field->setFocus();
        field->selectAll();
    };
    // Every field is checked before anything changes: a refused one leaves the kept record,
    // and so the instrument, as they were.
    const std::optional<qint32> serial = parseInteger(p->DVserialno1->text());
    if (!serial) {
        refuse(p->DVserialno1, notAnIntegerText(p->DVserialno1->text()));
        return;
    }
    const std::optional<qint32> reference = parseInteger(p->DVUref->text());
    if (!reference) {
        refuse(p->DVUref, notAnIntegerText(p->DVUref->text()));
        return;
    }
    const std::optional<qint16> pumpLimit = parsePumpLimit(p->PumpLim->text());
    if (!pumpLimit) {
        refuse(p->PumpLim, QStringLiteral("Wrong Pump Limit"));
        return;
    }

    // Works on a copy of the record, so the bytes not set below keep their present values.
    TFrameRec setUp = DeviceObjects[1];
    quint8 *d = setUp.Data;
    // Four bytes, lowest first: serial 12345678 is 0x00BC614E and is stored as 4E 61 BC 00.
    for (int i = 0; i < 4; ++i)
        d[2 + i] = quint8(quint32(*serial) >> (8 * i));
    const qint32 ref = *reference - SetUpRefOffset;
    // A difference of zero or less leaves the stored reference as it is. Otherwise the low byte
    // comes first: 500 becomes F4 01.
    if (ref > 0) {
        d[8] = quint8(ref & 0xFF);
        d[9] = quint8((ref >> 8) & 0xFF);
    }
    // checkedId is -1 when nothing is checked, which would spoil the sum below, so both groups
    // fall back to 0 first.
    if (p->Country->checkedId() < 0)
        setRadioIndex(p->Country, 0);
    if (p->Language->checkedId() < 0)
        setRadioIndex(p->Language, 0);
    // Country in the upper half of the byte, language in the lower: US and English give 1 * 16 + 1
    // = 17.
    d[6] = quint8(p->Country->checkedId() * 16 + p->Language->checkedId());
    // Cut after the conversion, so the limit counts bytes. The 16 bytes are cleared first, which
    // removes a longer old text and leaves at least one zero behind 15 characters.
    const QByteArray licence = toCp1252(DvLicence1->text()).left(15);
    std::memset(d + 79, 0, 16);
    std::memcpy(d + 79, licence.constData(), size_t(licence.size()));
    if (p->Pumpe->checkedId() >= 0)
        d[68] = quint8(p->Pumpe->checkedId());
    // Only the top bit is the vibrator; the other seven are kept. 0x05 becomes 0x85 when the box
    // is checked.
    d[64] = quint8((d[64] & 0x7F) | (CheckBoxVib->isChecked() ? 0x80 : 0));
    d[71] = quint8(quint16(*pumpLimit) & 0xFF);
    d[72] = quint8(quint16(*pumpLimit) >> 8);
    DeviceObjects[1] = setUp;

    QPointer<TVt52Form> self(this);
    // WriteObj gets its own copy, so the record kept in DeviceObjects is not touched by the
    // sending.
    TFrameRec rec = setUp;
    WriteObj(&rec);
    if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
        return;

    // The names of location 0 and user 200.
    TFrameRec names {};
    names.Obj = 6;
    // Both entries travel in one frame, and its length byte is their joined size.
    const QByteArray entries
        = listEntryBytes(0, DvLocation->text()) + listEntryBytes(200, DvUser->text());
    names.ModeDlc[0] = quint8(entries.size());
    std::memcpy(names.Data, entries.constData(), size_t(entries.size()));
    WriteObj(&names);
    if (ExecuteCommand(names) == TCommandEngine::Cancelled || stopped(self))
        return;

    Busy = false;
    PageControl1->setTabVisible(PageControl1->indexOf(SheetSetUp), false);
    KeyOffAction->setEnabled(true);
    // Called directly, without runWhenIdle. Key 4 closes the window, so nothing may use the form
    // after this line.
    KeyLActionExecute(KeyOffAction);
}

// Resets the instrument: sets its clock, writes objects 4, 5 and 6 without data, then switches it
// off. It does not start during a login, while closing or while another command runs.
void TVt52Form::ActionStartUpExecute()
{
    if (m_loginRunning || m_closing || commandRunning())
        return;
    PageControl1->setTabVisible(PageControl1->indexOf(SheetSetUp), true);
    for (QAction *a : { GetRecDataAction, ActionEdUser, ActionEdLocation, RecEnableAction,
             RecDisableAction, EditLogObjAction, KeyOffAction })
        a->setEnabled(false);
    PageControl1->setCurrentWidget(SheetSetUp);
    DeviceObjects.resize(4);
    if (!openConnection())
        return;

    QPointer<TVt52Form> self(this);
    // Kept so that the doubled value applies to this sequence only. It is put back right after
    // run, whether that succeeded or not.
    const qint32 timeout = ReplyTimeoutTicks;
    // Resetting the objects takes the instrument longer than an ordinary reply.
    ReplyTimeoutTicks = 2 * timeout;
    // Set only after the connection is open, so a failed opening leaves no flag behind. While it
    // is set, another start returns at the top of this method.
    m_loginRunning = true;
    Busy = true;
    const QString text = QStringLiteral("Write Default Parameter to Vt31");
    setToolTip(text);
    // Four steps: one for the time and one for each of the three objects.
    setProgress(text, 4);

    auto run = [&]() -> bool {
        TFrameRec rec {};
        ::SetTime(&rec);
        if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
            return false;
        gaugeStep();
        for (quint8 obj : { quint8(4), quint8(5), quint8(6) }) {
            // A fresh zeroed frame each time, so nothing from the time command or the object
            // before goes along.
            rec = TFrameRec {};
            rec.Obj = obj; // no data: back to the instrument's defaults
            WriteObj(&rec);
            if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
                return false;
            gaugeStep();
        }
        ActionStartUp2->setEnabled(true);
        return true;
    };
    const bool done = run();
    ReplyTimeoutTicks = timeout;
    // After this check the members may be used again; before it the window may already be gone.
    if (!self)
        return;
    m_loginRunning = false;
    Busy = false;
    PageControl1->setTabVisible(PageControl1->indexOf(SheetSetUp), false);
    setToolTip(QString());
    ProgressPanel->hide();
    if (!done || m_closing)
        return;
    KeyOffAction->setEnabled(true);
    KeyLActionExecute(KeyOffAction);
}
