// The Sensor page: the sensor records and the alarm limit sets, and the editing of the limits
// of one sensor.
#include "Vt31.h"

#include "FieldFilter.h"
#include "Tools.h"
#include "Vt31Records.h"
#include "Vt31linkHead.h"
#include "ZelToolHead.h"

#include <QAction>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <array>
#include <cstring>

// The controls of the Sensor page.
class TSensorPage : public QObject
{
public:
    explicit TSensorPage(QObject *parent)
        : QObject(parent)
    {
    }

    // These pointers are null until createSensorPage sets them. The widgets belong to the sheet
    // they are created on, not to this object.
    QListWidget *ListBox1 = nullptr;
    QLabel *LabelPdDate = nullptr;
    QLineEdit *EditEC0PdDate = nullptr;
    QLineEdit *EditEc0Sn = nullptr;
    QLineEdit *EditEC0MK = nullptr;
    QLineEdit *EditEc0TWup = nullptr;
    QLineEdit *EditEC0tmin = nullptr;
    QLineEdit *EditEC0TMax = nullptr;
    QLineEdit *EditEC0GAS = nullptr;
    QLineEdit *EditEC0mbb = nullptr;
    QLineEdit *EditEC0MBE = nullptr;
    QLineEdit *EditEC0Res = nullptr;
    // Unit of the resolution, shown beside its field.
    QLabel *StaticEc0Resge = nullptr;
    QLineEdit *EditEC0ZpNom = nullptr;
    QLineEdit *EditEc0CalNom = nullptr;
    QLineEdit *EditEc0Power = nullptr;
    QLabel *LabelAct = nullptr;
    QLineEdit *EditEC0ZPAkt = nullptr;
    QLineEdit *EditEc0Calakt = nullptr;
    QLabel *LabelDateZp = nullptr;
    QLineEdit *EditEc0DateZp = nullptr;
    QLabel *LabelDateCal = nullptr;
    QLineEdit *EditEC0DateCal = nullptr;

    QLineEdit *EditEc0AcalGas = nullptr;
    // Shows the unit and gas of the limit set, which are stored apart from those in the sensor
    // record; the label below repeats the same text next to the alarm limits.
    QLabel *StaticEC0Gas = nullptr;
    QLabel *StaticEC0GasAL = nullptr;
    QLineEdit *EditEc0Al1Val = nullptr;
    QLineEdit *EditEC0Al2Val = nullptr;
    QLineEdit *EditEC0AL3Val = nullptr;
    QLineEdit *EditEc0AlStelVal = nullptr;
    QLineEdit *EditEc0AlTWAVal = nullptr;
    // Enabled only while CurrentLimits may hold an accepted entry that has not been written.
    QPushButton *Button8 = nullptr;

    // The limit edits with the field each one edits.
    std::array<std::pair<QLineEdit *, LimitField>, 6> limitEdits() const
    {
        // The one place that ties each edit to its field. The array copies the pointers at the
        // time of the call, so it must not be called before the edits exist.
        return { { { EditEc0AcalGas, LimitField::AutoCalGas }, { EditEc0Al1Val, LimitField::Al1 },
            { EditEC0Al2Val, LimitField::Al2 }, { EditEC0AL3Val, LimitField::Al3 },
            { EditEc0AlStelVal, LimitField::Stel }, { EditEc0AlTWAVal, LimitField::Twa } } };
    }
    LimitField fieldOf(const QLineEdit *edit) const
    {
        for (const auto &[e, f] : limitEdits()) {
            if (e == edit)
                return f;
        }
        // Reached only for an edit outside the list. The exit filter is installed from that same
        // list, so its edits always find their own field.
        return LimitField::Al1;
    }

    // Leaving a limit edit checks it, unless focus only went to another window (a message
    // box) or the page itself is putting focus back after a refused value.
    bool refocusing = false;
};

namespace {

// Runs the check of a limit edit whenever focus leaves it, changed or not.
class LimitExitFilter : public QObject
{
public:
    LimitExitFilter(QObject *parent, std::function<void(QLineEdit *)> exit)
        : QObject(parent)
        , m_exit(std::move(exit))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Focus lost to another window or to a popup is left out. A message box would otherwise
        // trigger the check again, and opening the edit's context menu would check a half-typed
        // value.
        if (e->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(e)->reason();
            auto *edit = qobject_cast<QLineEdit *>(watched);
            // Checked before the control that takes the focus acts on it: a click on "Set
            // Limits" writes the value just left.
            if (edit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_exit(edit);
        }
        // The event is only observed. Returning true would keep the edit from handling its own
        // loss of focus.
        return false;
    }

private:
    std::function<void(QLineEdit *)> m_exit;
};

quint16 firmwareVersion()
{
    // Without object 0 the version is 0, which sensorLayoutFor maps to the long layout A.
    if (!DeviceObjects.contains(0))
        return 0;
    const quint8 *d = DeviceObjects[0].Data;
    // The version is stored low byte first: bytes D1 00 give 209, the first version with the short
    // layout.
    return quint16(d[5] | d[6] << 8);
}

quint16 deviceLanguage()
{
    // Only the low four bits are the language; the rest of the byte is masked off. Language 0 is
    // used until object 0 is there.
    return DeviceObjects.contains(0) ? quint16(DeviceObjects[0].Data[15] & 0x0F) : 0;
}

QString gasText(quint8 unit, quint8 gas)
{
    const quint16 lang = deviceLanguage();
    return GetUnitName(lang, unit) + QLatin1Char(' ') + GetGasName(lang, gas, false);
}

// The stored limit set of a channel, when the instrument sent one whole.
const TFrameRec *storedLimitSet(int channel)
{
    if (!LimitSets.contains(channel))
        return nullptr;
    const TFrameRec &set = LimitSets[channel];
    // A reply that is too short, or whose first byte names another channel, counts as no set.
    // Callers can therefore read all 19 bytes without testing the length again.
    if (recordDlc(set) < LimitSetSize || set.Data[0] != channel)
        return nullptr;
    return &set;
}

} // namespace

void setField(QLineEdit *edit, const QString &text)
{
    // QLineEdit cuts text set from code to its maximum length too, so the maximum has to grow
    // first. It is not reduced again afterwards.
    if (edit->maxLength() < text.size())
        edit->setMaxLength(int(text.size()));
    edit->setText(text);
}

void TVt52Form::createSensorPage()
{
    // The other methods of the page use m_sensorPage without a null test, so this must have run
    // before any of them.
    auto *p = new TSensorPage(this);
    m_sensorPage = p;
    // Many fields on a small page: a smaller font, as the instrument's own data sheet has.
    QFont small = SheetEC0->font();
    // The size is relative to the sheet's current font, so a second call would shrink it again.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    SheetEC0->setFont(small);
    auto *row = new QHBoxLayout(SheetEC0);
    row->setContentsMargins(4, 4, 4, 4);

    p->ListBox1 = new QListWidget(SheetEC0);
    p->ListBox1->setObjectName(QStringLiteral("ListBox1"));
    p->ListBox1->setFont(QFont(QStringLiteral("Courier New"), 9));
    p->ListBox1->setToolTip(QStringLiteral("Select a Channel"));
    p->ListBox1->setFixedWidth(112);
    p->ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(p->ListBox1);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    row->addLayout(grid, 1);

    // Stores the new widget in the page member passed by reference and also returns it, so one
    // expression can create a field and place it. Fields start read-only; the limit helper below
    // lifts that for the six limits.
    auto edit = [this](QLineEdit *&slot, const char *name) {
        slot = new QLineEdit(SheetEC0);
        slot->setObjectName(QLatin1String(name));
        slot->setReadOnly(true);
        // The texts are padded on the left: a narrow field shows their significant end.
        slot->setAlignment(Qt::AlignRight);
        return slot;
    };
    auto label = [this](const QString &text) { return new QLabel(text, SheetEC0); };

    // Two label and field pairs a row.
    int r = 0;
    // The row is captured by reference, so each ++r moves the following pairs down. Column 0 or 2
    // holds the caption and the next one the field; a null caption leaves its cell empty.
    auto pair = [&](int column, QLabel *caption, QWidget *field) {
        if (caption)
            grid->addWidget(caption, r, column);
        grid->addWidget(field, r, column + 1);
    };
    p->LabelPdDate = label(QStringLiteral("PD. Date:"));
    pair(0, p->LabelPdDate, edit(p->EditEC0PdDate, "EditEC0PdDate"));
    pair(2, label(QStringLiteral("SN:")), edit(p->EditEc0Sn, "EditEc0Sn"));
    ++r;
    pair(0, label(QStringLiteral("MK:")), edit(p->EditEC0MK, "EditEC0MK"));
    pair(2, label(QStringLiteral("Warm-up time (sec):")), edit(p->EditEc0TWup, "EditEc0TWup"));
    ++r;
    pair(0, label(QStringLiteral("T.min(°C):")), edit(p->EditEC0tmin, "EditEC0tmin"));
    pair(2, label(QStringLiteral("T.max(°C):")), edit(p->EditEC0TMax, "EditEC0TMax"));
    ++r;
    // The unit and gas name can be long, so this field spans all four columns.
    grid->addWidget(edit(p->EditEC0GAS, "EditEC0GAS"), r, 0, 1, 4);
    p->EditEC0GAS->setAlignment(Qt::AlignLeft);
    ++r;
    pair(0, label(QStringLiteral("Scale:")), edit(p->EditEC0mbb, "EditEC0mbb"));
    pair(2, label(QStringLiteral("to")), edit(p->EditEC0MBE, "EditEC0MBE"));
    ++r;
    // The resolution and its unit share one grid cell through a nested layout, which keeps the
    // two-pairs-a-row pattern.
    auto *res = new QHBoxLayout;
    res->addWidget(edit(p->EditEC0Res, "EditEC0Res"), 1);
    p->StaticEc0Resge = label(QString());
    p->StaticEc0Resge->setObjectName(QStringLiteral("StaticEc0Resge"));
    res->addWidget(p->StaticEc0Resge, 1);
    grid->addWidget(label(QStringLiteral("Res.:")), r, 0);
    grid->addLayout(res, r, 1);
    pair(2, label(QStringLiteral("Voltage (mV)")), edit(p->EditEc0Power, "EditEc0Power"));
    ++r;
    pair(0, label(QStringLiteral("Nom.(mV):")), edit(p->EditEC0ZpNom, "EditEC0ZpNom"));
    pair(2, nullptr, edit(p->EditEc0CalNom, "EditEc0CalNom"));
    ++r;
    p->LabelAct = label(QStringLiteral("Act.(mV):"));
    pair(0, p->LabelAct, edit(p->EditEC0ZPAkt, "EditEC0ZPAkt"));
    pair(2, nullptr, edit(p->EditEc0Calakt, "EditEc0Calakt"));
    ++r;
    p->LabelDateZp = label(QStringLiteral("Zp.:"));
    pair(0, p->LabelDateZp, edit(p->EditEc0DateZp, "EditEc0DateZp"));
    p->LabelDateCal = label(QStringLiteral("Cal.:"));
    pair(2, p->LabelDateCal, edit(p->EditEC0DateCal, "EditEC0DateCal"));
    ++r;

    // The limits of the selected sensor: the only fields the user edits. Their values are
    // padded to the width of the field, and the user still types that many characters.
    auto limit = [&](QLineEdit *&slot, const char *name, LimitField field) {
        // Creating the field through edit makes it read-only, so this has to come after that call.
        edit(slot, name)->setReadOnly(false);
        setPaddedField(slot, limitFieldWidth(field));
        return slot;
    };
    pair(0, label(QStringLiteral("Gas conzentration:")),
        limit(p->EditEc0AcalGas, "EditEc0AcalGas", LimitField::AutoCalGas));
    p->EditEc0AcalGas->setToolTip(QStringLiteral("Auto-Cal gas concentration"));
    p->StaticEC0Gas = label(QString());
    p->StaticEC0Gas->setObjectName(QStringLiteral("StaticEC0Gas"));
    grid->addWidget(p->StaticEC0Gas, r, 2, 1, 2);
    ++r;
    pair(
        0, label(QStringLiteral("AL1")), limit(p->EditEc0Al1Val, "EditEc0Al1Val", LimitField::Al1));
    pair(
        2, label(QStringLiteral("AL2")), limit(p->EditEC0Al2Val, "EditEC0Al2Val", LimitField::Al2));
    ++r;
    pair(
        0, label(QStringLiteral("AL3")), limit(p->EditEC0AL3Val, "EditEC0AL3Val", LimitField::Al3));
    p->StaticEC0GasAL = label(QString());
    p->StaticEC0GasAL->setObjectName(QStringLiteral("StaticEC0GasAL"));
    grid->addWidget(p->StaticEC0GasAL, r, 2, 1, 2);
    ++r;
    pair(0, label(QStringLiteral("STEL")),
        limit(p->EditEc0AlStelVal, "EditEc0AlStelVal", LimitField::Stel));
    pair(2, label(QStringLiteral("TWA")),
        limit(p->EditEc0AlTWAVal, "EditEc0AlTWAVal", LimitField::Twa));
    ++r;
    p->Button8 = new QPushButton(QStringLiteral("Set Limits"), SheetEC0);
    p->Button8->setObjectName(QStringLiteral("Button8"));
    // Nothing can be written until EditEc0Al1ValExit has accepted a value.
    p->Button8->setEnabled(false);
    grid->addWidget(p->Button8, r, 2, 1, 2);
    // The empty row below the last one takes up spare height, so the fields stay together at the
    // top. The two field columns share spare width equally.
    grid->setRowStretch(r + 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // What a sensor does not have hides; the rest of the page stays where it is.
    for (QWidget *w : std::initializer_list<QWidget *> { p->LabelPdDate, p->EditEC0PdDate,
             p->LabelAct, p->EditEC0ZPAkt, p->EditEc0Calakt, p->LabelDateZp, p->EditEc0DateZp,
             p->LabelDateCal, p->EditEC0DateCal })
        keepPlaceWhenHidden(w);
    // An unused threshold is hidden, and without this its neighbours would shift whenever another
    // sensor is selected.
    for (const auto &[e, f] : p->limitEdits())
        keepPlaceWhenHidden(e);

    // One filter object serves all six edits and passes on the one that lost focus. It is a child
    // of the page object and is deleted with it.
    auto *exitFilter = new LimitExitFilter(p, [this](QLineEdit *e) { EditEc0Al1ValExit(e); });
    for (const auto &[e, f] : p->limitEdits())
        e->installEventFilter(exitFilter);

    // This signal covers moves by keyboard or from code, but it is not sent for a click on the row
    // that is already current. The second connection covers that click, which therefore also
    // reloads the stored limits and drops unwritten changes.
    connect(p->ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(p->ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(p->Button8, &QPushButton::clicked, this, [this] {
        // Disabled at once, not when the queued work starts, so that a second click cannot queue a
        // second write.
        m_sensorPage->Button8->setEnabled(false);
        runWhenIdle([this] { Button8Click(); });
    });
}

int TVt52Form::ActionGetSenInfExecute()
{
    ActionGetSenInf->setEnabled(false);
    // Emptied before the requests because AddSensorListEntry only appends and would otherwise
    // leave the old rows beside the new ones.
    m_sensorPage->ListBox1->clear();
    // The form can be destroyed while a command runs. The pointer then becomes null, so it is
    // tested after each command, before any member is used again.
    QPointer<TVt52Form> self(this);
    // Object 10 is channel 0 and object 17 is channel 7; ShowSensorDetails subtracts the same 10
    // to get back to the channel.
    for (int obj = 10; obj <= 17; ++obj) {
        TFrameRec rec {};
        ReadObject(&rec, obj);
        if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
            return TCommandEngine::Cancelled;
        gaugeStep();
    }
    ActionGetSenInf->setEnabled(true);
    return 0;
}

int TVt52Form::ActionGetAlarmInfExecute()
{
    ActionGetAlarmInf->setEnabled(false);
    QPointer<TVt52Form> self(this);
    // A reply may grow the store; the sets asked for are those it had at the start.
    const int count = LimitSets.size();
    for (int k = 0; k < count; ++k) {
        // A fresh zeroed record for each request, so nothing from the previous exchange is sent
        // along.
        TFrameRec rec {};
        rec.Obj = 5;
        // The request carries a single data byte, the number of the set wanted. Replies bring that
        // number back in their own first byte, which storedLimitSet compares.
        rec.ModeDlc[0] = 1;
        rec.Data[0] = quint8(k);
        ReadObjDat(&rec);
        if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
            return TCommandEngine::Cancelled;
        gaugeStep();
    }
    ActionGetAlarmInf->setEnabled(true);
    return 0;
}

void TVt52Form::AddSensorListEntry(int Index)
{
    // Index is the channel, used as the key of the stored record.
    if (!SensorObjects.contains(Index))
        return;
    const TFrameRec &rec = SensorObjects[Index];
    // A channel without a sensor answers without data.
    if (recordDlc(rec) == 0)
        return;
    const SensorInfo s = decodeSensor(rec.Data, firmwareVersion());
    auto *item = new QListWidgetItem(sensorListText(Index, s.kindByte, s.number));
    // The row cannot stand for the channel because channels without a sensor get no row. With
    // sensors on channels 0 and 3 only, row 1 is channel 3.
    item->setData(Qt::UserRole, Index);
    m_sensorPage->ListBox1->addItem(item);
}

void TVt52Form::ShowSensorDetails(const TFrameRec *Rec)
{
    // A null record leaves the page as it was.
    if (!Rec)
        return;
    TSensorPage *p = m_sensorPage;
    const SensorInfo s = decodeSensor(Rec->Data, firmwareVersion());
    // Decides below which fields are filled and which are shown.
    const bool full = s.layout == SensorLayout::A;

    setField(p->EditEC0PdDate, dateText(SekToDateTime(s.prodDate)));
    setField(p->EditEc0Sn, paddedNumber(s.serial, 6));
    setField(p->EditEC0MK, sensorNumberText(s.number));
    // The record counts in steps of 5 s: a stored 60 shows as 300.
    setField(p->EditEc0TWup, paddedNumber(s.warmUp * 5, 6));
    setField(p->EditEC0tmin, paddedNumber(s.tMin, 4));
    setField(p->EditEC0TMax, paddedNumber(s.tMax, 4));
    setField(p->EditEC0GAS, gasText(s.unit, s.gas));
    p->StaticEc0Resge->setText(GetUnitName(deviceLanguage(), s.unit));
    // Range minimum, range maximum and resolution share the sensor's exponent. With exponent -1, a
    // rangeMax of 1000 shows as 100.0.
    setField(p->EditEC0mbb, decimalText(s.rangeMin, s.exponent, 6));
    setField(p->EditEC0MBE, decimalText(s.rangeMax, s.exponent, 10));
    setField(p->EditEC0Res, decimalText(s.resolution, s.exponent, 5));
    setField(p->EditEC0ZpNom, millivoltText(s.zeroNominal));
    setField(p->EditEc0CalNom, millivoltText(s.calNominal));
    setField(p->EditEc0Power, paddedNumber(s.voltage, 6));
    // In the short layout the day count reads 0, which would format as a plausible but false date,
    // so the text is left empty.
    setField(p->EditEc0DateZp, full ? dayCountDateText(s.zeroDays) : QString());
    setField(p->EditEC0DateCal, full ? dayCountDateText(s.calDays) : QString());
    setField(p->EditEC0ZPAkt, full ? millivoltText(s.zeroMeasured) : QString());
    setField(p->EditEc0Calakt, full ? millivoltText(s.calMeasured) : QString());

    // The short record has no production date, calibration dates or measured values.
    const bool prodDate = full && ShowProdDate;
    // The production date needs both the long record and the ShowProdDate setting, so it is
    // handled apart from the other fields of the long record.
    p->LabelPdDate->setVisible(prodDate);
    p->EditEC0PdDate->setVisible(prodDate);
    for (QWidget *w :
        std::initializer_list<QWidget *> { p->LabelAct, p->EditEC0ZPAkt, p->EditEc0Calakt,
            p->LabelDateZp, p->EditEc0DateZp, p->LabelDateCal, p->EditEC0DateCal })
        w->setVisible(full);

    // The stored set, not the one being edited.
    const TFrameRec *set = storedLimitSet(Rec->Obj - 10);
    for (const auto &[e, f] : p->limitEdits()) {
        if (!set) {
            // Without a set the text is cleared as well as hidden, so that no limit of the sensor
            // shown before remains in the field.
            e->clear();
            e->hide();
            continue;
        }
        // The concentration is exempt because it is unsigned, and 32767 is an ordinary value
        // there, not the mark of an unused threshold.
        const bool unused
            = f != LimitField::AutoCalGas && limitMantissa(set->Data, f) == LimitUnused;
        if (unused) {
            e->hide();
            continue;
        }
        setField(e, limitText(set->Data, f));
        // Needed because the field may have been hidden for the sensor shown before.
        e->show();
    }
    // Byte 2 of the set is the unit and byte 1 the gas, the reverse of the argument order.
    const QString gas = set ? gasText(set->Data[2], set->Data[1]) : QString();
    p->StaticEC0Gas->setText(gas);
    p->StaticEC0GasAL->setText(gas);
}

void TVt52Form::ListBox1Click()
{
    TSensorPage *p = m_sensorPage;
    QListWidgetItem *item = p->ListBox1->currentItem();
    // A list can have a current row that is not selected; it does not count as a choice.
    if (!item || !item->isSelected())
        return;
    const int channel = item->data(Qt::UserRole).toInt();
    if (!SensorObjects.contains(channel))
        return;
    // Fills the fields from the stored set, and the copy below puts the same set into
    // CurrentLimits. The two steps belong together: edits change CurrentLimits only, so running
    // this method again discards whatever has not been written.
    ShowSensorDetails(&SensorObjects[channel]);
    if (const TFrameRec *set = storedLimitSet(channel))
        std::memcpy(CurrentLimits, set->Data, LimitSetSize);
    else
        std::memset(CurrentLimits, 0, LimitSetSize);
    // The working copy now equals the stored set, so there is nothing to write.
    p->Button8->setEnabled(false);
}

void TVt52Form::SensorSheetEntered()
{
    TSensorPage *p = m_sensorPage;
    // The list may already have a current row without a selection: it takes one when it gets
    // the focus, as it does when the page left behind had it.
    if (p->ListBox1->count() > 0 && p->ListBox1->selectedItems().isEmpty()) {
        // setCurrentRow would run ListBox1Click through its signal, and the call below does that
        // anyway.
        const QSignalBlocker block(p->ListBox1);
        p->ListBox1->setCurrentRow(0);
    }
    // Called even when the selection did not change, so entering the page always starts from the
    // stored limits.
    ListBox1Click();
    p->ListBox1->setFocus();
}

void TVt52Form::EditEc0Al1ValExit(QLineEdit *edit)
{
    TSensorPage *p = m_sensorPage;
    // The refocusing test stops the recursion that the focus changes further down would cause. A
    // hidden edit is skipped because it belongs to an unused threshold or to a sensor without a
    // set.
    if (p->refocusing || m_closing || !edit->isVisible())
        return;
    QListWidgetItem *item = p->ListBox1->currentItem();
    if (!item || !item->isSelected())
        return;
    const int channel = item->data(Qt::UserRole).toInt();
    // Both records are needed: the sensor gives the upper limit, and the stored set is what a
    // refused entry falls back to.
    if (!SensorObjects.contains(channel) || !storedLimitSet(channel))
        return;

    const LimitField field = p->fieldOf(edit);
    const SensorInfo sensor = decodeSensor(SensorObjects[channel].Data, firmwareVersion());
    // Copied now, because ListBox1Click below overwrites the edit and the message still has to
    // quote what was typed.
    const QString typed = edit->text();
    const LimitEntry entry
        = checkLimitEntry(typed, qint8(CurrentLimits[3]), sensor.rangeMax, field);
    if (entry.check != LimitCheck::Accepted) {
        // Every change not yet written goes: the page shows the stored set again.
        p->refocusing = true;
        p->Button8->setEnabled(false);
        // Reloads all six fields and CurrentLimits, so limits accepted earlier but not yet written
        // are lost along with the refused one.
        ListBox1Click();
        edit->selectAll();
        edit->setFocus(Qt::OtherFocusReason);
        p->refocusing = false;
        // Not from inside the focus change that is still under way.
        const QString text
            = entry.check == LimitCheck::NotANumber ? invalidValueText(typed) : limitRangeText();
        // The zero timer runs once control is back in the event loop. With the form as its
        // context, it does not fire if the form is gone by then.
        QTimer::singleShot(0, this, [this, text] {
            if (!m_closing)
                showMessage(text);
        });
        return;
    }
    // Changes the working copy only; LimitSets keeps the old value until Button8Click has written
    // the set.
    setLimitMantissa(CurrentLimits, field, entry.mantissa);
    // Shows the value as it will be stored, not as typed: with exponent -1, an entry of 7.26
    // becomes mantissa 73 and shows as 7.3.
    setField(edit, limitText(CurrentLimits, field));
    p->Button8->setEnabled(true);
}

void TVt52Form::Button8Click()
{
    TSensorPage *p = m_sensorPage;
    // The set is sent whole, so one write covers every limit changed so far.
    p->Button8->setEnabled(false);
    QListWidgetItem *item = p->ListBox1->currentItem();
    if (!item || !item->isSelected())
        return;
    const int channel = item->data(Qt::UserRole).toInt();
    // This runs some time after the click, when the selection may have changed. Comparing the
    // channel byte keeps the limits of one sensor from being written under another.
    if (!storedLimitSet(channel) || CurrentLimits[0] != channel)
        return;

    TFrameRec rec {};
    rec.Obj = 5;
    // The length has to match the bytes copied below: all 19, including the channel, gas, unit and
    // exponent that were loaded with the set and not edited.
    rec.ModeDlc[0] = LimitSetSize;
    std::memcpy(rec.Data, CurrentLimits, LimitSetSize);
    WriteObj(&rec);
    QPointer<TVt52Form> self(this);
    if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self)) {
        // If the form still exists and is not closing, the page goes back to the stored set, since
        // the new one was not confirmed. The pointer is tested first because m_closing is a member
        // of the form.
        if (self && !m_closing)
            ListBox1Click();
        return;
    }
    // The instrument took the set: it is kept as written, without reading it back.
    std::memcpy(LimitSets[channel].Data, CurrentLimits, LimitSetSize);
    // Redraws from the store just updated. CurrentLimits already holds the same bytes, so it needs
    // no reload.
    if (SensorObjects.contains(channel))
        ShowSensorDetails(&SensorObjects[channel]);
}
