/*
 * Lets the user edit the decimals, unit, factor and offset of a column and tells the caller by its
 * result code what to do with them. The caller fills the unit list first, then sets the values,
 * runs the dialog and reads the values back; the widgets themselves are the only storage in
 * between. A character filter and an event filter limit what can be typed into the factor and
 * offset, but neither checks that the text is a number. The reciprocal button is the one place
 * here that parses the factor.
 */
#include "ScaleDlg.h"

#include "ButtonRow.h"
#include "FieldFilter.h"
#include "Tools.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

TScaleDlg *ScaleDlg = nullptr;

std::optional<QChar> filterScaleChar(QChar typed)
{
    // Upper-casing first lets 'e' pass as 'E'. Comma and point both pass whatever the locale, and
    // the position is not looked at, so "1E+-" gets through.
    const QChar c = typed.toUpper();
    if (c == QLatin1Char('+') || c == QLatin1Char(',') || c == QLatin1Char('-')
        || c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || c == QLatin1Char('E'))
        return c;
    return std::nullopt;
}

std::optional<QString> reciprocalText(const QString &factor)
{
    QLocale locale;
    // Without this, a locale that groups digits with a point would read "1.000" as one thousand;
    // now such a text fails to parse and the factor stays as it is.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(factor.trimmed(), &ok);
    if (!ok || value == 0 || !std::isfinite(value))
        return std::nullopt;
    const double reciprocal = 1.0 / value;
    // A tiny factor can overflow here: 1E-310 is a valid double, but its reciprocal is beyond the
    // range of double.
    if (!std::isfinite(reciprocal))
        return std::nullopt;
    return generalText(reciprocal);
}

TScaleDlg::TScaleDlg(QWidget *parent)
    : TModalDialog(parent)
{
    setObjectName(QStringLiteral("ScaleDlg"));
    setWindowTitle(QStringLiteral("Column Scale"));

    auto *grid = new QGridLayout;
    // The row number is read once before adding, because rowCount() grows with the first widget
    // and would put the field one row below its label.
    auto addRow = [&](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };

    EAliasName = new QLineEdit(this);
    EAliasName->setObjectName(QStringLiteral("EAliasName"));
    // The limit also cuts text set by the program: a longer Alias given to setValues comes back
    // from values() with 15 characters.
    EAliasName->setMaxLength(15);
    EAliasName->setReadOnly(true);
    EAliasName->setEnabled(false);
    addRow(QStringLiteral("&Aliasname:"), EAliasName);

    EDzp = new QSpinBox(this);
    EDzp->setObjectName(QStringLiteral("EDzp"));
    EDzp->setRange(0, 9);
    EDzp->setToolTip(QStringLiteral("Number of Decimals"));
    addRow(QStringLiteral("&Decimals:"), EDzp);

    EinheitBox = new QComboBox(this);
    EinheitBox->setObjectName(QStringLiteral("EinheitBox"));
    EinheitBox->setToolTip(QStringLiteral("Select Range"));
    addRow(QStringLiteral("&Range"), EinheitBox);

    EFaktor = new QLineEdit(this);
    EFaktor->setObjectName(QStringLiteral("EFaktor"));
    EFaktor->setToolTip(QStringLiteral("Multiplyer"));
    Button1 = new QPushButton(QStringLiteral("1/x"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Push buttons in a QDialog are auto-default; without this, Enter could press 1/x instead of
    // OK.
    Button1->setAutoDefault(false);
    auto *factorRow = new QWidget(this);
    auto *factorLayout = new QHBoxLayout(factorRow);
    factorLayout->setContentsMargins(0, 0, 0, 0);
    factorLayout->addWidget(EFaktor, 1);
    factorLayout->addWidget(Button1);
    // Built without addRow, since the label's buddy must be the edit field and not the container
    // that holds it together with the button.
    auto *factorLabel = new QLabel(QStringLiteral("&Multiplyer:"), this);
    factorLabel->setBuddy(EFaktor);
    const int factorAt = grid->rowCount();
    grid->addWidget(factorLabel, factorAt, 0);
    grid->addWidget(factorRow, factorAt, 1);

    EOffset = new QLineEdit(this);
    EOffset->setObjectName(QStringLiteral("EOffset"));
    EOffset->setToolTip(QStringLiteral("Offset"));
    addRow(QStringLiteral("&Offset:"), EOffset);

    const TButtonRow buttons
        = okCancelRow(this, { .ok = QStringLiteral("&OK"), .cancel = QStringLiteral("&Cancel") });
    OKBtn = buttons.OK;
    OKBtn->setToolTip(QStringLiteral("Close Window with new parameter"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setToolTip(QStringLiteral("Close window with old parameter"));
    Default = new QPushButton(QStringLiteral("Ori&ginal"), this);
    Default->setObjectName(QStringLiteral("Default"));
    Default->setToolTip(QStringLiteral("Set Original parameter"));
    buttons.layout->addWidget(Default);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);

    // A refused character becomes the null QChar, as the filter has to return a plain QChar.
    const auto scaleFilter = [](QChar typed) { return filterScaleChar(typed).value_or(QChar()); };
    for (QLineEdit *edit : { EFaktor, EOffset }) {
        setCharFilter(edit, scaleFilter, 15);
        edit->installEventFilter(this);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // The fields keep their texts; the caller has to recognise mrNo and restore the column's own
    // values itself.
    connect(Default, &QPushButton::clicked, this, [this] { done(mrNo); });
}

void TScaleDlg::setUnitList(const QStringList &Units)
{
    // Call this before setValues: clearing drops the current choice, and setValues checks its
    // index against the entries present at that moment.
    EinheitBox->clear();
    EinheitBox->addItems(Units);
}

void TScaleDlg::setValues(const TScaleValues &Values)
{
    EAliasName->setText(Values.Alias);
    EDzp->setValue(Values.Decimals);
    // An index outside the list selects nothing, and values() then reports -1: with three units, 3
    // is already outside.
    EinheitBox->setCurrentIndex(
        Values.UnitIndex >= 0 && Values.UnitIndex < EinheitBox->count() ? Values.UnitIndex : -1);
    EFaktor->setText(Values.Factor);
    EOffset->setText(Values.Offset);
}

TScaleValues TScaleDlg::values() const
{
    // Factor and Offset are handed back as typed, possibly empty or not a number, so the caller
    // must parse them with a check.
    return TScaleValues { EAliasName->text(), EDzp->value(), EinheitBox->currentIndex(),
        EFaktor->text(), EOffset->text() };
}

void TScaleDlg::Button1Click()
{
    // An unusable factor is left untouched. Otherwise 4 becomes 0.25, and a second click leads
    // back to 4.
    if (const std::optional<QString> text = reciprocalText(EFaktor->text()))
        EFaktor->setText(*text);
}

// Sees the two fields' events because the constructor installed the dialog as their filter;
// returning true keeps the key from the field. Modifiers are not compared, so Ctrl+Backspace is
// refused too.
bool TScaleDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Decided by the key, not by the character it carries (Delete carries one under X11):
    // Backspace is the one editing key the two fields refuse. What the other keys, a paste or
    // a drop put in goes through the fields' filter.
    if (event->type() == QEvent::KeyPress && (watched == EFaktor || watched == EOffset)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace)
        return true;
    return TModalDialog::eventFilter(watched, event);
}
