/*
 * Builds a titled column of radio buttons and selects among them by index, the button's id in its
 * group being its position in the list.
 */
#include "RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

QGroupBox *radioGroup(
    QWidget *parent, const QString &title, const QStringList &items, QButtonGroup *&Group)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    // The box owns the group, so Group dangles once the box is deleted.
    Group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], box);
        Group->addButton(button, i);
        layout->addWidget(button);
    }
    return box;
}

void setRadioIndex(QButtonGroup *Group, int Index)
{
    if (QAbstractButton *button = Group->button(Index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked unless told otherwise for the moment.
    if (QAbstractButton *checked = Group->checkedButton()) {
        // Exclusivity must be back on before returning, or several buttons could be checked
        // together.
        Group->setExclusive(false);
        checked->setChecked(false);
        Group->setExclusive(true);
    }
}
