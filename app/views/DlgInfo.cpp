#include "DlgInfo.h"

#include "ButtonRow.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

TDlgInfo *DlgInfo = nullptr;

namespace {

// Line numbers within a sensor's lines.
enum SensorLine {
    LineGas = 0,
    LineUnit = 1,
    LineFrom = 2,
    LineTo = 3,
    LineLim1 = 4,
    LineLim2 = 5,
    LineLim3 = 6,
    LineMkTyp = 7,
    LineMkSn = 8,
    LineMkEmp = 9,
    LineProdDate = 10,
    LineCalDate = 11,
    LineLimStel = 12,
    LineLimTwa = 13,
};

// The fields that disappear, with their labels, when the sensor lacks what they show.
constexpr SensorLine HidingLines[]
    = { LineLim1, LineLim2, LineLim3, LineLimStel, LineLimTwa, LineProdDate };

// Every month with every weekday, on two-digit days, in the locale's long form: among them the
// widest date a sensor can give.
QStringList longDateSamples()
{
    QStringList samples;
    const QLocale locale;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 22; day <= 28; ++day)
            samples.append(locale.toString(QDate(2000, month, day), QLocale::LongFormat));
    }
    return samples;
}

} // namespace

QLineEdit *TDlgInfo::addField(QWidget *page, QGridLayout *grid, const QString &caption,
    const char *name, QLabel **label, const char *labelName)
{
    auto *field = new QLineEdit(page);
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    auto *text = new QLabel(caption, page);
    if (labelName)
        text->setObjectName(QLatin1String(labelName));
    text->setBuddy(field);
    // A field hidden for a sensor leaves its place empty: the others stay where they are.
    for (QWidget *widget : { static_cast<QWidget *>(field), static_cast<QWidget *>(text) }) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
    const int row = grid->rowCount();
    grid->addWidget(text, row, 0);
    grid->addWidget(field, row, 1);
    if (label)
        *label = text;
    return field;
}

TDlgInfo::TDlgInfo(QWidget *parent)
    : TModalDialog(parent)
{
    setObjectName(QStringLiteral("DlgInfo"));
    setWindowTitle(QStringLiteral("Device Information"));

    TabbedNotebook1 = new QTabWidget(this);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));

    auto *device = new QWidget;
    auto *deviceGrid = new QGridLayout(device);
    const char *captions[] = { "Device ID:", "User:", "Serial No.", "Version:", "Language" };
    for (int i = 0; i < 5; ++i)
        Edit[i] = addField(device, deviceGrid, QString::fromLatin1(captions[i]),
            QStringLiteral("Edit%1").arg(i + 1).toLatin1().constData());
    deviceGrid->setRowStretch(deviceGrid->rowCount(), 1);
    TabbedNotebook1->addTab(device, QStringLiteral("&Device"));

    auto channelPage = [](QListWidget *&list, const char *listName, QGridLayout *&grid) {
        auto *page = new QWidget;
        list = new QListWidget(page);
        list->setObjectName(QLatin1String(listName));
        auto *label = new QLabel(QStringLiteral("&Channel:"), page);
        label->setBuddy(list);
        auto *left = new QVBoxLayout;
        left->addWidget(label);
        left->addWidget(list, 1);
        grid = new QGridLayout;
        auto *layout = new QHBoxLayout(page);
        layout->addLayout(left, 1);
        layout->addLayout(grid, 2);
        return page;
    };

    QGridLayout *ranges = nullptr;
    QWidget *rangePage = channelPage(ChnSelectBox1, "ChnSelectBox1", ranges);
    auto field = [&](QWidget *page, QGridLayout *grid, const char *caption, const char *name,
                     SensorLine line, const char *labelName = nullptr) {
        m_lineField[line] = addField(
            page, grid, QString::fromLatin1(caption), name, &m_lineLabel[line], labelName);
    };
    field(rangePage, ranges, "Gas:", "FeGas", LineGas);
    field(rangePage, ranges, "Gas Unit:", "FeMas", LineUnit);
    field(rangePage, ranges, "From:", "FeFrom", LineFrom);
    field(rangePage, ranges, "To:", "FeTo", LineTo);
    field(rangePage, ranges, "Alarm STEL", "FeLimStel", LineLimStel, "LaLimStel");
    field(rangePage, ranges, "Alarm TWA", "FeLimTwa", LineLimTwa, "LaLimTwa");
    field(rangePage, ranges, "Alarm 1", "FeLim1", LineLim1, "LaLim1");
    field(rangePage, ranges, "Alarm 2", "FeLim2", LineLim2, "LaLim2");
    field(rangePage, ranges, "Alarm 3", "FeLim3", LineLim3, "LaLim3");
    ranges->setRowStretch(ranges->rowCount(), 1);
    TabbedNotebook1->addTab(rangePage, QStringLiteral("&Measuring Ranges"));

    QGridLayout *sensors = nullptr;
    QWidget *sensorPage = channelPage(ChnSelectBox2, "ChnSelectBox2", sensors);
    field(sensorPage, sensors, "Mk:", "FeMkTyp", LineMkTyp);
    field(sensorPage, sensors, "Serial No.", "FeMKSn", LineMkSn);
    field(sensorPage, sensors, "CAL Diff:", "FeMkEmp", LineMkEmp);
    field(sensorPage, sensors, "Calbration Date:", "FeCalDate", LineCalDate, "LaCalDate");
    field(sensorPage, sensors, "Producing Date:", "FeProdDate", LineProdDate, "LaProdDate");
    sensors->setRowStretch(sensors->rowCount(), 1);
    TabbedNotebook1->addTab(sensorPage, QStringLiteral("&Sensors"));

    const TButtonRow buttons = okCancelRow(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabbedNotebook1, 1);
    layout->addLayout(buttons.layout);
    resize(420, 330);

    connect(ChnSelectBox1, &QListWidget::currentRowChanged, this, [this] { ChnSelectBox1Click(); });
    connect(ChnSelectBox2, &QListWidget::currentRowChanged, this, [this] { ChnSelectBox2Click(); });
}

void TDlgInfo::setDeviceTexts(const QStringList &Texts)
{
    for (int i = 0; i < 5; ++i) {
        const QString text = Texts.value(i).toUpper();
        fitText(Edit[i], { text });
        showText(Edit[i], text);
    }
}

QString TDlgInfo::deviceText(int Index) const
{
    return Index >= 0 && Index < 5 ? Edit[Index]->text() : QString();
}

void TDlgInfo::SetInfo(const QStringList &Names, const QStringList &Values)
{
    // The lists change first; their selection handlers must not read the previous lines.
    ValueLines.clear();
    ChnSelectBox1->clear();
    ChnSelectBox1->addItems(Names);
    ChnSelectBox2->clear();
    ChnSelectBox2->addItems(Names);
    ValueLines = Values;
    // Every field as wide as the longest text it will show, so that switching sensors moves
    // nothing; the dates as wide as any date can be, whatever the file.
    const QStringList dates = longDateSamples();
    for (int k = 0; k < LinesPerSensor; ++k) {
        QStringList texts = k == LineProdDate || k == LineCalDate ? dates : QStringList();
        for (qsizetype i = k; i < ValueLines.size(); i += LinesPerSensor)
            texts.append(ValueLines[i]);
        fitText(m_lineField[k], texts);
    }
}

void TDlgInfo::fitText(QLineEdit *field, const QStringList &texts)
{
    int widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, field->fontMetrics().horizontalAdvance(text));
    // The frame, the style's margins and the editor's own two pixels on each side of the text,
    // as QLineEdit::sizeHint counts them, with a pixel for the cursor.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QMargins margins = field->textMargins();
    const QSize contents(
        widest + 2 * 2 + 1 + margins.left() + margins.right(), field->fontMetrics().height());
    field->setMinimumWidth(
        field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, field).width());
}

void TDlgInfo::showText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    // the beginning in view should a text still be wider than its field
    field->setCursorPosition(0);
}

void TDlgInfo::ShowChannel(int Index)
{
    // A channel without its lines (or none chosen) shows nothing rather than what another
    // sensor or file left in the fields.
    const bool complete
        = Index >= 0 && ValueLines.size() >= (qsizetype(Index) + 1) * LinesPerSensor;
    const qsizetype base = complete ? qsizetype(Index) * LinesPerSensor : 0;
    for (int k = 0; k < LinesPerSensor; ++k)
        showText(m_lineField[k], complete ? ValueLines[base + k] : QString());
    for (SensorLine line : HidingLines) {
        const bool shown = m_lineField[line]->text() != QLatin1String(DisabledText);
        m_lineField[line]->setVisible(shown);
        m_lineLabel[line]->setVisible(shown);
    }
}

void TDlgInfo::setCurrentPage(int Page)
{
    TabbedNotebook1->setCurrentIndex(Page);
}

int TDlgInfo::currentPage() const
{
    return TabbedNotebook1->currentIndex();
}

void TDlgInfo::ChnSelectBox1Click()
{
    const int row = ChnSelectBox1->currentRow();
    ChnSelectBox2->setCurrentRow(row);
    ShowChannel(row);
}

void TDlgInfo::ChnSelectBox2Click()
{
    const int row = ChnSelectBox2->currentRow();
    ChnSelectBox1->setCurrentRow(row);
    ShowChannel(row);
}

void TDlgInfo::TabbedNotebook1Enter()
{
    ChnSelectBox1->setCurrentRow(0);
    ChnSelectBox2->setCurrentRow(0);
    ChnSelectBox1Click();
}

void TDlgInfo::showEvent(QShowEvent *event)
{
    TModalDialog::showEvent(event);
    // Opening the dialog enters its notebook: the first sensor is shown on both pages.
    TabbedNotebook1Enter();
}
