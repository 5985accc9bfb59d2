// The curve selection dialog: which value columns the graph draws.
#pragma once

#include "ModalResult.h"

#include <QList>
#include <QStringList>

class QListWidget;
class QPushButton;

class TLineSelectDlg : public TModalDialog
{
    Q_OBJECT
public:
    explicit TLineSelectDlg(QWidget *parent = nullptr);

    // The graph's curve list: one name per value column and its flag, "T" drawn, "F" not.
    // The list takes several selections; a line is selected exactly when its flag is "T".
    void setCurveList(const QStringList &Names, const QStringList &Flags);
    // The selection as flags, one per line, in list order.
    QStringList curveFlags() const;
    int selectedCount() const;

    void ListBox1DblClick();

private:
    QListWidget *ListBox1 = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

extern TLineSelectDlg *LineSelectDlg;
