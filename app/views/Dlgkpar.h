// The line-properties dialog: colour, line style and width, symbol and Y scaling of each
// active curve, edited curve by curve on the entries of CurveParams.
#pragma once

#include "ModalResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class ColorGrid;
class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

// One curve's display parameters as the graph hands them out and takes them back.
struct TLinedat
{
    int32_t Color = 0; // 0..15, index into Palette16
    int32_t LineTyp = 0; // 0 solid, 1 dash, 2 dot
    int32_t ScaleMode = 0; // 0 "Autoscale min", 1 "Autoscale max", 2 "Manuel"
    int32_t SymbolTyp = 0; // 1..6 (0: none chosen yet)
    int32_t LineWidth = 0; // 0..255 logical units
    QString ScaleMin;
    QString ScaleMax;

    bool operator==(const TLinedat &) const = default;
};

// One entry per line of the dialog's curve list, in the same order.
extern QList<TLinedat> CurveParams;

// A Y-limit text read as a number (the locale's decimal separator, no group separators,
// finite values only).
bool readLimitText(const QString &text, double &value);
// Manual scaling needs two limits that are numbers and differ; the autoscale modes take any
// texts, since they do not use them.
bool limitsAcceptable(const TLinedat &entry);

inline constexpr char SLimitsNotValid[] = "Y-Min and Y-Max must be two different numbers.";

class TLinePropertiesDlg : public TModalDialog
{
    Q_OBJECT
public:
    static constexpr int SymbolCount = 6;

    explicit TLinePropertiesDlg(QWidget *parent = nullptr);

    // The caller's side in one step: the curve names become the list, params become
    // CurveParams, line 0 is selected and loaded.
    void setCurves(const QStringList &names, const QList<TLinedat> &params);
    // CurveParams after the dialog closed with OK.
    QList<TLinedat> curves() const { return CurveParams; }
    QStringList curveNames() const;
    int currentCurve() const;
    void selectCurve(int index);

    // Each moves one value between a control and the caller; a setter runs the handler of
    // its control, which stores the (clamped) value in the selected entry. A scale mode the
    // dialog does not offer checks no item and stays in the entry; GetScaleMode then gives -1.
    void SetColor(int Value);
    int GetColor() const;
    void SetLineTyp(int Value);
    int GetLineTyp() const;
    void SetLineWidth(int Value);
    int GetLineWidth() const;
    void SetScaleMode(int Value);
    int GetScaleMode() const;
    void SetSymbolTyp(int Value);
    int GetSymbolTyp() const;
    void SetScaleMin(const QString &Value);
    QString GetScaleMin() const;
    void SetScaleMax(const QString &Value);
    QString GetScaleMax() const;
    // The caption keeps one " (curve name)" suffix: the old one goes, the new one comes.
    void SetCaptionCurve(const QString &Name);

    void KurvListBoxClick();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TLinedat *entry();
    void ColorGrid1Change();
    void LineTypGrpClick();
    void fLineWidthChange();
    void SymBtnClick(int Symbol);
    void ScalGrpClick();
    void fScaleMinChange();
    void fScaleMaxChange();
    void updateLimitFields();

    QListWidget *KurvListBox = nullptr;
    ColorGrid *ColorGrid1 = nullptr;
    QGroupBox *LineTypGrp = nullptr;
    QButtonGroup *m_lineTypButtons = nullptr;
    QSpinBox *fLineWidth = nullptr;
    QGroupBox *Symboltyp = nullptr;
    QButtonGroup *m_symbolButtons = nullptr;
    QToolButton *SymBtn[SymbolCount] = {};
    QGroupBox *ScalGrp = nullptr;
    QButtonGroup *m_scaleButtons = nullptr;
    QLabel *m_scaleMinLabel = nullptr;
    QLabel *m_scaleMaxLabel = nullptr;
    QLineEdit *fScaleMin = nullptr;
    QLineEdit *fScaleMax = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

extern TLinePropertiesDlg *LinePropertiesDlg;
