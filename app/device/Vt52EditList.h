// The list editor of the device window: the names of the instrument's user or location list
// in a two-column grid, one row per code.
#pragma once

#include <QChar>
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QTableWidget;
class QPushButton;

// The keyboard filter of the instrument's name fields: control characters pass; a to z and
// ä ö ü become upper case; then only blank ! % & + - . / 0-9 ? A-Z Ä Ö Ü are accepted.
// A rejected key gives a null character.
QChar FilterNameKey(QChar Key);

class TVt52EditListDlg : public QDialog
{
public:
    explicit TVt52EditListDlg(QWidget *parent = nullptr);

    // Shows the names in the grid, the first with code codeBase (0 locations, 200 users), the
    // entry `selected` current; a name holds no more than textLen characters.
    void setNames(const QStringList &names, int codeBase, int textLen, int selected);
    // The names as OK left them, each cut and padded to TextLen characters.
    QStringList names() const { return List; }

    // The name cell's filter, given to its editor: the names' keyboard filter for whatever
    // enters the cell, typed, pasted or dropped, and no more than TextLen characters.
    void Memo1KeyPress(QLineEdit *Editor) const;

    // Esc and the close box cancel, as the Cancel button does.
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FillListGrid();
    void BitBtn1Click();
    void FormActivate();

    // The widgets are the dialog's own: callers go through the names above, and each part a
    // user works has an object name, by which the tests find it.
    QTableWidget *StringGrid1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // "&Cancel"

    int TextLen = 15; // characters per name
    QStringList List; // the names being edited
    int CodeBase = 0; // code of the first entry: 0 locations, 200 users
    int SelectedRow = 0; // entry selected when the dialog opens
};

// The one list editor, created at program start (or on first use).
extern TVt52EditListDlg *Vt52EditListDlg;

// Shows the list editor for List; on OK List holds the edited names, each cut and padded to
// TextLen characters. Returns the modal result: 1 OK, 2 cancel.
int EditDeviceList(QStringList &List, int CodeBase, int TextLen, int Selected);
