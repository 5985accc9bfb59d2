// The User page: the instrument's user and location lists, the current choice of each, and
// the list editor that writes changed names back entry by entry.
#include "Vt31.h"

#include "Tools.h"
#include "Vt31linkHead.h"
#include "Vt52EditList.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace {

constexpr int LocationBase = 0;
constexpr int LocationCount = 100;
constexpr int UserBase = 200;
constexpr int UserCount = 10;
constexpr int EntrySize = 17;
constexpr int NameLength = 15;

// Current location and user in the object 1 data.
constexpr int CurrentLocationByte = 32;
constexpr int CurrentUserByte = 33;

QPushButton *actionButton(QAction *action, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setToolTip(action->toolTip());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    button->setEnabled(action->isEnabled());
    return button;
}

// A name as the instrument holds it: the characters up to the first zero byte of the 16.
QString entryName(const quint8 *entry)
{
    const char *name = reinterpret_cast<const char *>(entry + 1);
    return fromCp1252(QByteArrayView(name, qsizetype(strnlen(name, NameLength + 1))));
}

// A name padded to its full length, so that a name the instrument holds without the padding
// counts as unchanged.
QString paddedName(const QString &name)
{
    return name.leftJustified(NameLength, QLatin1Char(' '));
}

} // namespace

void TVt52Form::createUserPage()
{
    DvUserComBo = new QComboBox(UserSheet);
    DvUserComBo->setObjectName(QStringLiteral("DvUserComBo"));
    DvUserComBo->setToolTip(QStringLiteral("Selected User from User list"));
    DvLocationCombo = new QComboBox(UserSheet);
    DvLocationCombo->setObjectName(QStringLiteral("DvLocationCombo"));
    DvLocationCombo->setToolTip(QStringLiteral("Selected Location from location list."));
    DvLocationCombo->setMaxVisibleItems(20);

    SetPidLocAction->setToolTip(QStringLiteral(" Selections write to Device."));
    ActionEdUser->setToolTip(QStringLiteral("Edit User List"));
    ActionEdLocation->setToolTip(QStringLiteral("Edit Location list."));
    auto *set = actionButton(SetPidLocAction, QStringLiteral("SET"), UserSheet);
    set->setObjectName(QStringLiteral("SetPidLocButton"));
    auto *editUsers = actionButton(ActionEdUser, ActionEdUser->text(), UserSheet);
    auto *editLocations = actionButton(ActionEdLocation, ActionEdLocation->text(), UserSheet);

    auto *form = new QFormLayout(UserSheet);
    form->addRow(QStringLiteral("&User:"), DvUserComBo);
    form->addRow(QStringLiteral("&Location::"), DvLocationCombo);
    form->addRow(QString(), set);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(editUsers);
    buttons->addWidget(editLocations);
    buttons->addStretch(1);
    form->addRow(QString(), buttons);

    // The user's own choices only: filling the lists selects without these signals.
    connect(DvUserComBo, &QComboBox::activated, this, [this] { DvLocationComboChange(); });
    connect(DvLocationCombo, &QComboBox::activated, this, [this] { DvLocationComboChange(); });
    connect(SetPidLocAction, &QAction::triggered, this, [this] {
        SetPidLocAction->setEnabled(false);
        runWhenIdle([this] { SetPidLocActionExecute(); });
    });
    for (QAction *edit : { ActionEdUser, ActionEdLocation }) {
        connect(edit, &QAction::triggered, this, [this, edit] {
            ActionEdUser->setEnabled(false);
            ActionEdLocation->setEnabled(false);
            runWhenIdle([this, edit] { ActionEdLocationExecute(edit); });
        });
    }
}

// Reads the user list (codes 200 to 209) and the location list (codes 0 to 99, ten at a time).
int TVt52Form::GetLocPidActionExecute()
{
    GetLocPidAction->setEnabled(false);
    QPointer<TVt52Form> self(this);
    auto read = [&](int firstCode) {
        TFrameRec rec {};
        rec.Obj = 6;
        rec.ModeDlc[0] = 10;
        for (int i = 0; i < 10; ++i)
            rec.Data[i] = quint8(firstCode + i);
        ReadObjDat(&rec);
        return ExecuteCommand(rec);
    };
    if (read(UserBase) == TCommandEngine::Cancelled || stopped(self))
        return TCommandEngine::Cancelled;
    gaugeStep();
    for (int i = 0; i < 10; ++i) {
        if (read(10 * i) == TCommandEngine::Cancelled || stopped(self))
            return TCommandEngine::Cancelled;
        gaugeStep();
    }
    GetLocPidAction->setEnabled(true);
    return 0;
}

// Each entry goes to the item of its code (item = code - base): an entry the instrument
// leaves out keeps an empty item in its place, so that every item still stands for its code.
void TVt52Form::ShowListEntries(const TFrameRec &reply)
{
    const quint8 *current = DeviceObjects.contains(0) ? DeviceObjects[0].Data : nullptr;
    const int count = recordDlc(reply) / EntrySize;
    for (int i = 0; i < count; ++i) {
        const quint8 *entry = reply.Data + i * EntrySize;
        const int code = entry[0];
        QComboBox *list = nullptr;
        int base = 0;
        int currentCode = -1;
        if (code >= LocationBase && code < LocationBase + LocationCount) {
            list = DvLocationCombo;
            base = LocationBase;
            currentCode = current ? current[CurrentLocationByte] : -1;
        } else if (code >= UserBase && code < UserBase + UserCount) {
            list = DvUserComBo;
            base = UserBase;
            currentCode = current ? current[CurrentUserByte] : -1;
        } else {
            continue;
        }
        const int item = code - base;
        while (list->count() <= item)
            list->addItem(QString());
        list->setItemText(item, entryName(entry));
        if (code == currentCode)
            list->setCurrentIndex(item);
        showSetUpName(code, entryName(entry));
    }
    SetPidLocAction->setEnabled(false);
}

// The set-up page edits the names of location 0 and user 200; it shows what the instrument
// holds now, so that a later write from there does not undo a rename made here.
void TVt52Form::showSetUpName(int code, const QString &name)
{
    QLineEdit *field = code == LocationBase ? DvLocation : code == UserBase ? DvUser : nullptr;
    if (field)
        field->setText(name.trimmed());
}

void TVt52Form::DvLocationComboChange()
{
    SetPidLocAction->setEnabled(true);
}

void TVt52Form::SetPidLocActionExecute()
{
    SetPidLocAction->setEnabled(false);
    if (!DeviceObjects.contains(0))
        return;
    TFrameRec rec = DeviceObjects[0];
    // A list without a choice keeps what the instrument holds.
    if (DvLocationCombo->currentIndex() >= 0)
        rec.Data[CurrentLocationByte] = quint8(DvLocationCombo->currentIndex() + LocationBase);
    if (DvUserComBo->currentIndex() >= 0)
        rec.Data[CurrentUserByte] = quint8(DvUserComBo->currentIndex() + UserBase);
    WriteObj(&rec);
    QPointer<TVt52Form> self(this);
    if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
        return;
    TFrameRec read {};
    ReadObject(&read, 1);
    if (ExecuteCommand(read) == TCommandEngine::Cancelled || stopped(self))
        return;
    SetPidLocAction->setEnabled(false);
}

void TVt52Form::ActionEdLocationExecute(QAction *Sender)
{
    ActionEdUser->setEnabled(false);
    ActionEdLocation->setEnabled(false);
    QPointer<TVt52Form> self(this);
    const bool users = Sender == ActionEdUser;
    QComboBox *combo = users ? DvUserComBo : DvLocationCombo;
    const int base = users ? UserBase : LocationBase;

    auto run = [&] {
        QStringList list;
        list.reserve(150);
        for (int i = 0; i < combo->count(); ++i)
            list.append(combo->itemText(i));
        if (EditDeviceList(list, base, NameLength, combo->currentIndex()) != 1 || stopped(self))
            return;
        for (int i = 0; i < combo->count() && i < list.size(); ++i) {
            if (paddedName(combo->itemText(i)) == list[i])
                continue;
            TFrameRec rec {};
            rec.Obj = 6;
            rec.ModeDlc[0] = EntrySize;
            rec.Data[0] = quint8(i + base);
            const QByteArray name = toCp1252(list[i]).left(NameLength).leftJustified(NameLength, ' ');
            std::memcpy(rec.Data + 1, name.constData(), NameLength);
            rec.Data[1 + NameLength] = 0;
            WriteObj(&rec);
            if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
                return;
            // What is written stands in the list at once, also when a later write fails.
            combo->setItemText(i, list[i]);
            showSetUpName(i + base, list[i]);
        }
        if (DeviceObjects.contains(0)) {
            const int code = DeviceObjects[0].Data[users ? CurrentUserByte : CurrentLocationByte];
            if (code - base >= 0 && code - base < combo->count())
                combo->setCurrentIndex(code - base);
        }
    };
    run();
    if (!self)
        return;
    ActionEdUser->setEnabled(!m_closing);
    ActionEdLocation->setEnabled(!m_closing);
}
