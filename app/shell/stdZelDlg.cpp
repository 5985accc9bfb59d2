/*
 * Asks whether the data-file types shall be registered and offers a box that switches the check
 * off. The buttons only give the dialog's answer; the box works apart from them, writing NoReg on
 * each toggle, so Cancel does not take it back. FormCreate runs at the end of the constructor
 * because it fills labels that must exist by then.
 */
#include "stdZelDlg.h"

#include "ButtonRow.h"
#include "FileVer.h"
#include "ScreenCentre.h"
#include "Settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TstdZelDlg *stdZelDlg = nullptr;

TstdZelDlg::TstdZelDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("stdZelDlg"));
    setWindowTitle(QStringLiteral("Registery Dialog"));
    setFixedSize(317, 214);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setFixedSize(300, 161);
    Logo1 = new QLabel(Bevel1);
    Logo1->setObjectName(QStringLiteral("Logo1"));
    Logo1->setFixedSize(67, 73);
    Logo1->setScaledContents(true);
    fAppname = new QLabel(Bevel1);
    fAppname->setObjectName(QStringLiteral("fAppname"));
    fAppname->setTextFormat(Qt::PlainText);
    fAppname->setWordWrap(true);
    fInfo = new QLabel(QStringLiteral("Register Datafiles ?"), Bevel1);
    fInfo->setObjectName(QStringLiteral("fInfo"));
    fNoReg = new QCheckBox(QStringLiteral("No Registery Check"), Bevel1);
    fNoReg->setObjectName(QStringLiteral("fNoReg"));
    // Right-to-left layout puts the box to the right of its caption.
    fNoReg->setLayoutDirection(Qt::RightToLeft);

    const TButtonRow buttons
        = okCancelRow(this, { .cancel = QStringLiteral("&Cancel"), .enterIsOk = true });
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;

    auto *top = new QHBoxLayout;
    top->addWidget(Logo1, 0, Qt::AlignTop);
    top->addWidget(fAppname, 1, Qt::AlignTop);
    auto *inner = new QVBoxLayout(Bevel1);
    inner->addLayout(top);
    inner->addWidget(fInfo);
    inner->addStretch(1);
    inner->addWidget(fNoReg, 0, Qt::AlignLeft);
    auto *column = new QVBoxLayout(this);
    column->addWidget(Bevel1, 0, Qt::AlignHCenter);
    column->addLayout(buttons.layout);

    connect(fNoReg, &QCheckBox::toggled, this, &TstdZelDlg::fNoRegClick);
    OKBtn->setFocus();

    FormCreate();
}

// The leading :: picks the free function; without it the name would mean this member, which takes
// no argument, and the call would not compile.
void TstdZelDlg::centreOnScreen()
{
    ::centreOnScreen(this);
}

void TstdZelDlg::FormCreate()
{
    Logo1->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    // FileVer may still be null when the dialog is built; the name label then stays empty.
    if (FileVer)
        fAppname->setText(FileVer->CompanyName + QLatin1Char(' ') + FileVer->FileDescription);
}

void TstdZelDlg::fNoRegClick()
{
    // At once, whatever button closes the dialog: the main window stores it when it closes.
    NoReg = fNoReg->isChecked();
}
