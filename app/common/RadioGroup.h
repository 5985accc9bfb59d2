#pragma once
// A titled column of radio buttons whose checked button's index is the value it stands for:
// the dialogs and the device window build theirs the same way.
#include <QString>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QWidget;

// The box holds one button per item, with ids 0, 1, …; Group receives the buttons' group.
QGroupBox *radioGroup(
    QWidget *parent, const QString &title, const QStringList &items, QButtonGroup *&Group);

// Checks the button of Index; for an index without a button none stays checked.
void setRadioIndex(QButtonGroup *Group, int Index);
