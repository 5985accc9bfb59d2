// The column scale dialog: unit, decimals, factor and offset of a scaled column. It closes
// with OK (take the new scaling), Cancel (change nothing) or "Ori&ginal" (mrNo: back to the
// column's own values).
#pragma once

#include "ModalResult.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// What the dialog shows and hands back.
struct TScaleValues
{
    QString Alias;
    int Decimals = 0; // 0..9
    int UnitIndex = -1; // position in the unit list, -1 none
    QString Factor;
    QString Offset;

    bool operator==(const TScaleValues &) const = default;
};

// The factor and offset fields take only signs, separators, digits and the exponent letter,
// upper-cased, whether typed, pasted or dropped; nullopt drops the character. Backspace does
// nothing in them; Delete and the other editing keys edit as usual.
std::optional<QChar> filterScaleChar(QChar typed);
// The reciprocal of a factor text in general number format, or nullopt when the text is not a
// number or is zero.
std::optional<QString> reciprocalText(const QString &factor);

class TScaleDlg : public TModalDialog
{
    Q_OBJECT
public:
    explicit TScaleDlg(QWidget *parent = nullptr);

    // The unit texts of the device's language; the list keeps no previous entries.
    void setUnitList(const QStringList &Units);
    void setValues(const TScaleValues &Values);
    TScaleValues values() const;

    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *EAliasName = nullptr;
    QSpinBox *EDzp = nullptr;
    QComboBox *EinheitBox = nullptr;
    QLineEdit *EFaktor = nullptr;
    QLineEdit *EOffset = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *Default = nullptr;
};

extern TScaleDlg *ScaleDlg;
