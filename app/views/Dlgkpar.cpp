/*
 * Edits the display parameters of a list of curves, one curve at a time, directly in the global
 * CurveParams. Rows of the list box and entries are matched by index, so setCurves has to fill
 * both before anything can be edited. Selecting a row loads its entry into the controls, and a
 * change in a control is written back at once to the entry of the current row. Edits are therefore
 * in CurveParams before OK is pressed. OK only checks the manual limits of the curves and either
 * closes the dialog or returns to the first curve that fails.
 */
#include "Dlgkpar.h"

#include "ButtonRow.h"
#include "ColorGrid.h"
#include "Graph.h"
#include "Messages.h"
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

QList<TLinedat> CurveParams;
TLinePropertiesDlg *LinePropertiesDlg = nullptr;

// Writes value only on success, so a caller's variable keeps its old content when the text is
// refused. Empty text is refused, blanks around the number are not.
bool readLimitText(const QString &text, double &value)
{
    QLocale locale;
    // Without this option an English locale would read "1,000" as 1000; with it the text is
    // refused.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = locale.toDouble(text.trimmed(), &ok);
    // The finite check is separate because a text such as "inf" can parse successfully and would
    // give the axis no usable end.
    if (!ok || !std::isfinite(number))
        return false;
    value = number;
    return true;
}

bool limitsAcceptable(const TLinedat &entry)
{
    if (entry.ScaleMode != 2)
        return true;
    double low = 0;
    double high = 0;
    // The numbers are compared, not the texts: "5" and "5.0" count as equal and are refused. Their
    // order does not matter, so 10 as minimum and 0 as maximum pass.
    return readLimitText(entry.ScaleMin, low) && readLimitText(entry.ScaleMax, high) && low != high;
}

namespace {

constexpr int IconSize = 20;

// The picture of a symbol button, drawn by the graph's own symbol routine so that button and
// curve always agree. The disabled button shows the same shape in grey.
QPixmap symbolPixmap(int symbol, bool enabled)
{
    // This format holds plain, not premultiplied, colour values, which is what the qRgba values
    // written below are.
    QImage image(IconSize, IconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must have ended before the image is read,
        // changed and converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 0));
        // With an icon size of 20 the centre is at 10, 10 and the last argument is 6, which leaves
        // a margin around the symbol.
        DrawGraphSymbol(painter, symbol, QPoint(IconSize / 2, IconSize / 2), IconSize * 3 / 10);
    }
    if (!enabled) {
        // Only the colour is replaced. Keeping each pixel's alpha preserves the smoothed edges,
        // and fully transparent pixels stay as they are.
        const QColor grey(Qt::gray);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const int alpha = qAlpha(image.pixel(x, y)))
                    image.setPixel(x, y, qRgba(grey.red(), grey.green(), grey.blue(), alpha));
    }
    return QPixmap::fromImage(image);
}

QIcon symbolIcon(int symbol)
{
    QIcon icon;
    icon.addPixmap(symbolPixmap(symbol, true), QIcon::Normal);
    icon.addPixmap(symbolPixmap(symbol, false), QIcon::Disabled);
    return icon;
}

} // namespace

// The signals are connected before the first buttons are checked at the end, so those checks
// already run the handlers. The curve list is still empty then, entry() gives null, and nothing is
// written to CurveParams.
TLinePropertiesDlg::TLinePropertiesDlg(QWidget *parent)
    : TModalDialog(parent)
{
    setObjectName(QStringLiteral("LinePropertiesDlg"));
    setWindowTitle(QStringLiteral("Line properties"));
    setFixedSize(532, 312);

    KurvListBox = new QListWidget(this);
    KurvListBox->setObjectName(QStringLiteral("KurvListBox"));
    KurvListBox->setSelectionMode(QAbstractItemView::SingleSelection);

    ColorGrid1 = new ColorGrid(this);
    ColorGrid1->setObjectName(QStringLiteral("ColorGrid1"));
    auto *colorLabel = new QLabel(QStringLiteral("&Color"), this);
    colorLabel->setBuddy(ColorGrid1);

    // The captions stand in the order of the LineTyp numbers 0, 1 and 2, which are also used as
    // the button ids.
    LineTypGrp = radioGroup(this, QStringLiteral("&Linetyp"),
        { QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot") },
        m_lineTypButtons);
    LineTypGrp->setObjectName(QStringLiteral("LineTypGrp"));

    fLineWidth = new QSpinBox(this);
    fLineWidth->setObjectName(QStringLiteral("fLineWidth"));
    fLineWidth->setRange(0, 255);
    auto *widthLabel = new QLabel(QStringLiteral("Line&width:"), this);
    widthLabel->setBuddy(fLineWidth);

    Symboltyp = new QGroupBox(QStringLiteral("&Symboltyp"), this);
    Symboltyp->setObjectName(QStringLiteral("Symboltyp"));
    auto *symbolLayout = new QGridLayout(Symboltyp);
    m_symbolButtons = new QButtonGroup(Symboltyp);
    m_symbolButtons->setExclusive(true);
    for (int i = 0; i < SymbolCount; ++i) {
        auto *button = new QToolButton(Symboltyp);
        button->setObjectName(QStringLiteral("Sym%1Btn").arg(i + 1));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setIcon(symbolIcon(i + 1));
        button->setIconSize(QSize(IconSize, IconSize));
        button->setMinimumSize(32, 28);
        // The ids are the symbol numbers 1 to 6, one more than the index in SymBtn. Index 4, for
        // example, is symbol 5, in the second row and second column.
        m_symbolButtons->addButton(button, i + 1);
        symbolLayout->addWidget(button, i / 3, i % 3);
        SymBtn[i] = button;
        // The clicked signal comes from the user only, not from setChecked, so SymBtnClick can
        // check the button itself without being called again.
        connect(button, &QToolButton::clicked, this, [this, i] { SymBtnClick(i + 1); });
    }

    ScalGrp = radioGroup(this, QStringLiteral("&Y-Scaling"),
        { QStringLiteral("Autoscale min"), QStringLiteral("Autoscale max"),
            QStringLiteral("Manuel") },
        m_scaleButtons);
    ScalGrp->setObjectName(QStringLiteral("ScalGrp"));

    fScaleMin = new QLineEdit(this);
    fScaleMin->setObjectName(QStringLiteral("fScaleMin"));
    m_scaleMinLabel = new QLabel(QStringLiteral("Y-Mi&n:"), this);
    m_scaleMinLabel->setBuddy(fScaleMin);
    fScaleMax = new QLineEdit(this);
    fScaleMax->setObjectName(QStringLiteral("fScaleMax"));
    m_scaleMaxLabel = new QLabel(QStringLiteral("Y-Ma&x:"), this);
    m_scaleMaxLabel->setBuddy(fScaleMax);

    const TButtonRow buttons = okCancelRow(this,
        {
            .ok = QStringLiteral("&OK"),
            .cancel = QStringLiteral("&Cancel"),
            .onOk = [this] { OKBtnClick(); },
        });
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;

    // Three columns: the curves; colour, style and width; symbol and scaling.
    auto *middle = new QVBoxLayout;
    middle->addWidget(colorLabel);
    middle->addWidget(ColorGrid1, 1);
    middle->addWidget(LineTypGrp);
    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(widthLabel);
    widthRow->addWidget(fLineWidth);
    middle->addLayout(widthRow);

    auto *limits = new QGridLayout;
    limits->addWidget(m_scaleMinLabel, 0, 0);
    limits->addWidget(fScaleMin, 0, 1);
    limits->addWidget(m_scaleMaxLabel, 1, 0);
    limits->addWidget(fScaleMax, 1, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(Symboltyp);
    right->addWidget(ScalGrp);
    right->addLayout(limits);
    right->addStretch(1);
    right->addLayout(buttons.layout);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(KurvListBox, 4);
    layout->addLayout(middle, 3);
    layout->addLayout(right, 4);

    connect(KurvListBox, &QListWidget::currentRowChanged, this, [this] { KurvListBoxClick(); });
    connect(ColorGrid1, &ColorGrid::changed, this, [this] { ColorGrid1Change(); });
    // A change of choice toggles two buttons, the old one off and the new one on; only the second
    // is handled, when the new id can be read.
    connect(m_lineTypButtons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            LineTypGrpClick();
    });
    connect(fLineWidth, &QSpinBox::valueChanged, this, [this] { fLineWidthChange(); });
    connect(m_scaleButtons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            ScalGrpClick();
    });
    connect(fScaleMin, &QLineEdit::textChanged, this, [this] { fScaleMinChange(); });
    connect(fScaleMax, &QLineEdit::textChanged, this, [this] { fScaleMaxChange(); });

    m_lineTypButtons->button(0)->setChecked(true);
    m_scaleButtons->button(0)->setChecked(true);
    SymBtn[0]->setChecked(true);
    updateLimitFields();
}

// The entries are made to match the names: with three names and two params the third curve gets a
// default entry, and surplus params are dropped.
void TLinePropertiesDlg::setCurves(const QStringList &names, const QList<TLinedat> &params)
{
    CurveParams = params;
    CurveParams.resize(names.size());
    {
        // Rebuilding the list would otherwise run the row handler on half-filled contents. The
        // curve is loaded once, by the call after this block, which also covers an empty list.
        const QSignalBlocker blocker(KurvListBox);
        KurvListBox->clear();
        KurvListBox->addItems(names);
        KurvListBox->setCurrentRow(names.isEmpty() ? -1 : 0);
    }
    KurvListBoxClick();
}

QStringList TLinePropertiesDlg::curveNames() const
{
    QStringList names;
    for (int i = 0; i < KurvListBox->count(); ++i)
        names.append(KurvListBox->item(i)->text());
    return names;
}

int TLinePropertiesDlg::currentCurve() const
{
    return KurvListBox->currentRow();
}

// Signals are not blocked here, so a change of row loads the curve as a click would. Choosing the
// current row again does nothing.
void TLinePropertiesDlg::selectCurve(int index)
{
    KurvListBox->setCurrentRow(index);
}

// Gives null when no row is current, which each handler has to test. The pointer goes straight
// into CurveParams and must not be kept across a change of that list.
TLinedat *TLinePropertiesDlg::entry()
{
    const int row = KurvListBox->currentRow();
    if (row < 0 || row >= CurveParams.size())
        return nullptr;
    return &CurveParams[row];
}

// ---- Accessors ----------------------------------------------------------------------------

void TLinePropertiesDlg::SetColor(int Value)
{
    // Keeps the low four bits, so the index is within 0 to 15: 17 becomes 1 and -1 becomes 15.
    ColorGrid1->setSelectedIndex(Value & 15);
}

int TLinePropertiesDlg::GetColor() const
{
    return ColorGrid1->selectedIndex();
}

void TLinePropertiesDlg::SetLineTyp(int Value)
{
    // An unknown style becomes solid; button() would return null for an id that does not exist.
    if (Value < 0 || Value > 2)
        Value = 0;
    m_lineTypButtons->button(Value)->setChecked(true);
}

int TLinePropertiesDlg::GetLineTyp() const
{
    return m_lineTypButtons->checkedId();
}

void TLinePropertiesDlg::SetLineWidth(int Value)
{
    // Wraps into the range of the spin box instead of stopping at its end: 300 becomes 44.
    fLineWidth->setValue(Value & 255);
}

int TLinePropertiesDlg::GetLineWidth() const
{
    return fLineWidth->value();
}

void TLinePropertiesDlg::SetScaleMode(int Value)
{
    // A mode the dialog does not offer (only a damaged or foreign file holds one) checks no
    // item, so that it stays the curve's mode until the user picks one.
    setRadioIndex(m_scaleButtons, Value);
}

int TLinePropertiesDlg::GetScaleMode() const
{
    return m_scaleButtons->checkedId();
}

void TLinePropertiesDlg::SetSymbolTyp(int Value)
{
    // The handler is called directly because checking a button in code sends no click. The bounds
    // protect its array index: 0 becomes 1, and 9 becomes 6.
    SymBtnClick(qBound(1, Value, SymbolCount));
}

int TLinePropertiesDlg::GetSymbolTyp() const
{
    return m_symbolButtons->checkedId();
}

void TLinePropertiesDlg::SetScaleMin(const QString &Value)
{
    fScaleMin->setText(Value);
}

QString TLinePropertiesDlg::GetScaleMin() const
{
    return fScaleMin->text();
}

void TLinePropertiesDlg::SetScaleMax(const QString &Value)
{
    fScaleMax->setText(Value);
}

QString TLinePropertiesDlg::GetScaleMax() const
{
    return fScaleMax->text();
}

void TLinePropertiesDlg::SetCaptionCurve(const QString &Name)
{
    QString caption = windowTitle();
    const qsizetype open = caption.indexOf(QLatin1String(" ("));
    const qsizetype close = caption.indexOf(QLatin1Char(')'));
    // In "Line properties (A)" the suffix opens at 15 and closes at 18, so four characters go. The
    // first call finds no suffix and removes nothing.
    if (open >= 0 && close > open)
        caption.remove(open, close - open + 1);
    setWindowTitle(caption + QLatin1String(" (") + Name + QLatin1Char(')'));
}

// ---- Handlers -----------------------------------------------------------------------------

void TLinePropertiesDlg::KurvListBoxClick()
{
    TLinedat *current = entry();
    if (!current) {
        updateLimitFields();
        return;
    }
    // A copy is loaded because the setters run handlers that write into the same entry while its
    // values, the limit texts among them, are still being passed on.
    const TLinedat loaded = *current;
    SetColor(loaded.Color);
    SetLineTyp(loaded.LineTyp);
    SetLineWidth(loaded.LineWidth);
    SetScaleMode(loaded.ScaleMode);
    SetSymbolTyp(loaded.SymbolTyp);
    SetScaleMin(loaded.ScaleMin);
    SetScaleMax(loaded.ScaleMax);
    // A control that already showed the clamped value sent no change; the entry still takes
    // what the controls show, so it always leaves here within their ranges.
    current = entry();
    if (current) {
        // Example: a LineTyp of 5 selects button 0. If that was already checked, no signal comes
        // and the entry would keep 5; this step stores 0.
        current->Color = GetColor();
        current->LineTyp = GetLineTyp();
        current->LineWidth = GetLineWidth();
        if (GetScaleMode() >= 0)
            current->ScaleMode = GetScaleMode();
        current->SymbolTyp = GetSymbolTyp();
        current->ScaleMin = GetScaleMin();
        current->ScaleMax = GetScaleMax();
    }
    // Needed even after SetScaleMode: a mode that is already checked, or one that checks no item,
    // does not reach ScalGrpClick, and the fields could keep the previous curve's state.
    updateLimitFields();
    if (const QListWidgetItem *item = KurvListBox->currentItem())
        SetCaptionCurve(item->text());
}

void TLinePropertiesDlg::ColorGrid1Change()
{
    if (TLinedat *current = entry())
        current->Color = GetColor();
}

void TLinePropertiesDlg::LineTypGrpClick()
{
    if (TLinedat *current = entry())
        current->LineTyp = GetLineTyp();
}

void TLinePropertiesDlg::fLineWidthChange()
{
    if (TLinedat *current = entry())
        current->LineWidth = GetLineWidth();
}

// Symbol must be 1 to SymbolCount, since it indexes the array unchecked. After a user's click the
// button is already checked; the call matters when SetSymbolTyp comes this way.
void TLinePropertiesDlg::SymBtnClick(int Symbol)
{
    SymBtn[Symbol - 1]->setChecked(true);
    if (TLinedat *current = entry())
        current->SymbolTyp = Symbol;
}

void TLinePropertiesDlg::ScalGrpClick()
{
    updateLimitFields();
    if (TLinedat *current = entry())
        current->ScaleMode = GetScaleMode();
}

void TLinePropertiesDlg::fScaleMinChange()
{
    if (TLinedat *current = entry())
        current->ScaleMin = GetScaleMin();
}

void TLinePropertiesDlg::fScaleMaxChange()
{
    if (TLinedat *current = entry())
        current->ScaleMax = GetScaleMax();
}

// No checked mode (-1) counts as not manual. Disabling leaves the texts in place, so they are
// there again when the user returns to manual scaling.
void TLinePropertiesDlg::updateLimitFields()
{
    const bool manual = GetScaleMode() == 2;
    m_scaleMinLabel->setEnabled(manual);
    m_scaleMaxLabel->setEnabled(manual);
    fScaleMin->setEnabled(manual);
    fScaleMax->setEnabled(manual);
}

void TLinePropertiesDlg::OKBtnClick()
{
    // Manual limits the graph could not use would be dropped there without a word; the user
    // is sent back to the curve instead.
    for (int k = 0; k < CurveParams.size() && k < KurvListBox->count(); ++k) {
        if (!limitsAcceptable(CurveParams[k])) {
            // Selecting the row comes first: it loads the failing curve, whose manual mode enables
            // the field that then takes the focus, and puts its name in the title used for the
            // warning.
            KurvListBox->setCurrentRow(k);
            fScaleMin->setFocus();
            messages::warning(this, windowTitle(), QString::fromLatin1(SLimitsNotValid));
            return;
        }
    }
    done(mrOk);
}

void TLinePropertiesDlg::showEvent(QShowEvent *event)
{
    TModalDialog::showEvent(event);
    // Set at each showing, since an earlier use may have left the focus in another control, such
    // as the limit field after a refused OK.
    OKBtn->setFocus();
}
