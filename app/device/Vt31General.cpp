// The General page (device information, next service date, licensee), the Time page (the
// instrument clock) and the keyboard filters of the edit fields.
#include "Vt31.h"

#include "FieldFilter.h"
#include "Tools.h"
#include "Vt31Records.h"
#include "Vt31linkHead.h"
#include "ZelToolHead.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// Day zero of the date values used here: a double whose whole part counts days from this date and
// whose fraction is the time of day. 1 January 1980 is day 29221.
const QDate DateTimeOrigin(1899, 12, 30);
// The days whose midnight the instrument's clock, signed 32-bit seconds from 1980, can hold: a
// later date would reach the instrument as one in 1911.
const QDate FirstInstrumentDay(1911, 12, 14);
// The largest signed 32-bit count, 2147483647 seconds, is 24855 days and a little over three
// hours, so midnight of this day still fits and that of the next does not.
const QDate LastInstrumentDay(2048, 1, 19);

// The characters of a fixed field up to its first zero byte.
QString fieldText(const quint8 *bytes, int size)
{
    // The size test comes first, so a field filled to its last byte needs no zero and nothing
    // beyond it is read.
    int n = 0;
    while (n < size && bytes[n] != 0)
        ++n;
    return fromCp1252(QByteArrayView(reinterpret_cast<const char *>(bytes), n));
}

qint32 readInt32(const quint8 *p)
{
    // Low byte first: 80 51 01 00 gives 86400, one day. Each byte is widened to unsigned before
    // the shift, so a top byte of 0x80 or more yields a negative count, a time before 1980.
    return qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
}

QDate dateOf(double dt)
{
    return DateTimeOrigin.addDays(qint64(std::floor(dt)));
}

} // namespace

void TVt52Form::installUserKeyFilter(QLineEdit *edit, int maxLength)
{
    setCharFilter(edit, &UserKeyFilter, maxLength);
}

void TVt52Form::installSerialKeyFilter(QLineEdit *edit, int maxLength)
{
    setCharFilter(edit, &SerialNoKeyFilter, maxLength);
}

// The page's sheet and the SetServiceDate action must exist before this runs, because the button
// takes its text and state from the action.
void TVt52Form::createGeneralPage()
{
    auto *form = new QFormLayout(GeneralSheet);
    DvId = new QLabel(GeneralSheet);
    DvId->setObjectName(QStringLiteral("DvId"));
    DvVersion = new QLabel(GeneralSheet);
    DvVersion->setObjectName(QStringLiteral("DvVersion"));
    DVSerialNo = new QLineEdit(GeneralSheet);
    DVSerialNo->setObjectName(QStringLiteral("DVSerialNo"));
    DVSerialNo->setReadOnly(true);
    installSerialKeyFilter(DVSerialNo, 8);
    DvNextService = new QDateEdit(GeneralSheet);
    DvNextService->setObjectName(QStringLiteral("DvNextService"));
    DvNextService->setCalendarPopup(true);
    DvNextService->setDateRange(FirstInstrumentDay, LastInstrumentDay);
    DvNextService->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    DvLicence = new QLineEdit(GeneralSheet);
    DvLicence->setObjectName(QStringLiteral("DvLicence"));
    // One character fewer than the 16-byte field in the device block, which leaves room for a
    // closing zero.
    installUserKeyFilter(DvLicence, 15);
    SetServiceButton = new QPushButton(SetServiceDate->text(), GeneralSheet);
    SetServiceButton->setObjectName(QStringLiteral("SetServiceButton"));
    connect(SetServiceButton, &QPushButton::clicked, SetServiceDate, &QAction::trigger);
    connect(SetServiceDate, &QAction::enabledChanged, SetServiceButton, &QWidget::setEnabled);
    // The signal reports only later changes, so the starting state is copied once by hand.
    SetServiceButton->setEnabled(SetServiceDate->isEnabled());

    form->addRow(QStringLiteral("Device:"), DvId);
    form->addRow(QStringLiteral("Version:"), DvVersion);
    form->addRow(QStringLiteral("Serial No.:"), DVSerialNo);
    auto *service = new QHBoxLayout;
    service->addWidget(DvNextService, 1);
    service->addWidget(SetServiceButton);
    form->addRow(QStringLiteral("Next Service:"), service);
    form->addRow(QStringLiteral("Licence:"), DvLicence);
}

void TVt52Form::createTimePage()
{
    auto *form = new QFormLayout(TimeDateSheet);
    DevTime = new QLabel(TimeDateSheet);
    DevTime->setObjectName(QStringLiteral("DevTime"));
    PcTime = new QLabel(TimeDateSheet);
    PcTime->setObjectName(QStringLiteral("PcTime"));
    SetTimeButton = new QPushButton(SetTimeAction->text(), TimeDateSheet);
    SetTimeButton->setObjectName(QStringLiteral("SetTimeButton"));
    connect(SetTimeButton, &QPushButton::clicked, SetTimeAction, &QAction::trigger);
    connect(SetTimeAction, &QAction::enabledChanged, SetTimeButton, &QWidget::setEnabled);
    SetTimeButton->setEnabled(SetTimeAction->isEnabled());
    form->addRow(QStringLiteral("Vt31:"), DevTime);
    form->addRow(QStringLiteral("PC:"), PcTime);
    form->addRow(QString(), SetTimeButton);
}

void TVt52Form::ShowDeviceInfo()
{
    // Until object 0 has been stored there is nothing to show, and the fields keep what they had.
    if (!DeviceObjects.contains(0))
        return;
    const quint8 *d = DeviceObjects[0].Data;

    DvId->setText(fieldText(d, 5));

    char version[16] = {};
    // Two bytes, low one first, give at most 65535: five digits, so the zeroed buffer keeps its
    // end mark after the copy.
    const QByteArray number = QByteArray::number(d[5] | d[6] << 8);
    std::memcpy(version, number.constData(), size_t(number.size()));
    StrSplitt(version, 2, '.');
    DvVersion->setText(QString::fromLatin1(version));

    setField(DVSerialNo, serialNumberText(readInt32(d + 7)));

    setWindowTitle(DvId->text() + QLatin1Char('/') + DVSerialNo->text());
    // The window may also stand without a frame, so the parent's class is tested before its title
    // is set.
    if (auto *sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
        sub->setWindowTitle(windowTitle());

    const QString licence = fieldText(d + 16, 16);
    DvLicence->setText(licence);
    if (DvLicence1)
        DvLicence1->setText(licence);
    DvNextService->setDate(dateOf(SekToDateTime(readInt32(d + 11))));

    PageControl1->setTabVisible(PageControl1->indexOf(RecorderSheet), true);
    if (CheckBoxVib && (d[34] & 0x80))
        CheckBoxVib->setChecked(true);
    SetPidLocAction->setEnabled(false);
}

void TVt52Form::ShowTime(const TFrameRec &reply, double rxTime)
{
    DevTime->setText(dateTimeText(SekToDateTime(readInt32(reply.Data))));
    PcTime->setText(dateTimeText(rxTime));
}

void TVt52Form::GetTimeActionExecute()
{
    GetTimeAction->setEnabled(false);
    TFrameRec rec {};
    ReadObject(&rec, 3);
    // The window can be destroyed while the command waits; the guarded pointer turns null then,
    // and no member may be touched before it is tested.
    QPointer<TVt52Form> self(this);
    ExecuteCommand(rec);
    if (self)
        GetTimeAction->setEnabled(true);
}

void TVt52Form::SetTimeActionExecute()
{
    SetTimeAction->setEnabled(false);
    QPointer<TVt52Form> self(this);
    TFrameRec rec {};
    ::SetTime(&rec);
    if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self)) {
        // The pointer is tested before m_closing, since that member is gone with the window.
        if (self && !m_closing)
            SetTimeAction->setEnabled(true);
        return;
    }
    // The clock is read back only while its page is in front, so that the labels show the new
    // time.
    if (PageControl1->currentWidget() == TimeDateSheet) {
        m_timerTag = 5;
        GetTimeActionExecute();
        // The read has a wait of its own, in which the window may close, so the test is repeated.
        if (stopped(self))
            return;
    }
    SetTimeAction->setEnabled(true);
}

void TVt52Form::SetServiceDateExecute()
{
    SetServiceDate->setEnabled(false);
    QPointer<TVt52Form> self(this);
    // Used on every way out; it does nothing once the window is closing or gone.
    auto enableAgain = [&] {
        if (self && !m_closing)
            SetServiceDate->setEnabled(true);
    };
    if (!DeviceObjects.contains(0)) {
        enableAgain();
        return;
    }
    // Works on a copy of the whole stored block, so the bytes not edited below go back as they
    // were read and a failed write leaves the store alone.
    TFrameRec rec = DeviceObjects[0];
    const double midnight = double(DateTimeOrigin.daysTo(DvNextService->date()));
    // Unsigned, so that the shifts below also split a date before 1980 correctly. A count of 86400
    // goes out as 80 51 01 00 in bytes 11 to 14.
    const quint32 sek = quint32(DateTimeToSek(midnight));
    for (int i = 0; i < 4; ++i)
        rec.Data[11 + i] = quint8(sek >> (8 * i));
    // Cut after the conversion, so the limit counts bytes, and the last of the 16 stays zero.
    const QByteArray licence = toCp1252(DvLicence->text()).left(15);
    // Cleared first, or the tail of a longer old name would remain behind a shorter new one.
    std::memset(rec.Data + 16, 0, 16);
    std::memcpy(rec.Data + 16, licence.constData(), size_t(licence.size()));
    WriteObj(&rec);
    if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self)) {
        enableAgain();
        return;
    }
    TFrameRec read {};
    ReadObject(&read, 1);
    ExecuteCommand(read);
    // The result of the read makes no difference here, as the helper checks the window itself.
    enableAgain();
}
