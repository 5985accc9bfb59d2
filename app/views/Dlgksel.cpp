/*
 * Lets the user pick any number of curves from a list and exchanges the choice as "T" and "F"
 * flags. setCurveList fills the list and marks the rows, and curveFlags reads the selection back
 * in the same order. The selection lives only in the list widget.
 */
#include "Dlgksel.h"

#include "ButtonRow.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TLineSelectDlg *LineSelectDlg = nullptr;

TLineSelectDlg::TLineSelectDlg(QWidget *parent)
    : TModalDialog(parent)
{
    setObjectName(QStringLiteral("LineSelectDlg"));
    setWindowTitle(QStringLiteral("Select Line"));
    setFixedSize(230, 269);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::StyledPanel);
    bevel->setFrameShadow(QFrame::Sunken);
    ListBox1 = new QListWidget(bevel);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    auto *label = new QLabel(QStringLiteral("&Line"), bevel);
    label->setBuddy(ListBox1);
    auto *inner = new QVBoxLayout(bevel);
    inner->addWidget(label);
    inner->addWidget(ListBox1, 1);

    const TButtonRow buttons = okCancelRow(this, { .cancel = QStringLiteral("&Cancel") });
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bevel, 1);
    layout->addLayout(buttons.layout);

    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
}

void TLineSelectDlg::setCurveList(const QStringList &Names, const QStringList &Flags)
{
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->clear();
    ListBox1->addItems(Names);
    // value() gives an empty string past the end of Flags, so names without a flag stay
    // unselected.
    for (int i = 0; i < Names.size(); ++i)
        ListBox1->item(i)->setSelected(Flags.value(i) == QLatin1String("T"));
    // NoUpdate moves only the keyboard position; the plain call would change the selection just
    // restored from the flags.
    if (!Names.isEmpty())
        ListBox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

QStringList TLineSelectDlg::curveFlags() const
{
    QStringList flags;
    for (int i = 0; i < ListBox1->count(); ++i)
        flags.append(ListBox1->item(i)->isSelected() ? QStringLiteral("T") : QStringLiteral("F"));
    return flags;
}

int TLineSelectDlg::selectedCount() const
{
    int count = 0;
    for (int i = 0; i < ListBox1->count(); ++i)
        count += ListBox1->item(i)->isSelected() ? 1 : 0;
    return count;
}

void TLineSelectDlg::ListBox1DblClick()
{
    // Going through the button makes a double click take the same path as pressing OK.
    OKBtn->click();
}
