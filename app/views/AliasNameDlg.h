// The alias dialog: one row per value channel, its identifier and its alias, which is edited
// under the alias mask of the settings.
#pragma once

#include "ModalResult.h"

#include <QStringList>

class QPushButton;
class QTableWidget;
class AliasItemDelegate;

// An edit mask in the notation of the settings ("!>aaa;0;_" style: mask, literal-saving flag,
// blank character) as a QLineEdit input mask. An empty mask gives an empty input mask.
QString qtInputMask(const QString &editMask);

class TAliasNameDlg : public TModalDialog
{
    Q_OBJECT
public:
    explicit TAliasNameDlg(QWidget *parent = nullptr);

    // One grid row per channel below the title row: identifier and alias.
    void setChannels(const QStringList &Ids, const QStringList &Aliases);
    // The alias cells, one per channel, with what an open editor holds.
    QStringList aliases() const;
    int channelCount() const;
    // The rows of the grid, title row included.
    int RowCount() const;

    // The mask each alias cell is edited with.
    QString StringGrid1GetEditMask() const;

    void BitBtn1Click();
    void BitBtn3Click();

private:
    void FormCreate();
    void commitEditor() const;

    QTableWidget *StringGrid1 = nullptr;
    AliasItemDelegate *m_delegate = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
};

extern TAliasNameDlg *AliasNameDlg;
