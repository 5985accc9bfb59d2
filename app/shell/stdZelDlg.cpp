#include "stdZelDlg.h"

#include "ButtonRow.h"
#include "FileVer.h"
#include "Settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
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

void TstdZelDlg::centreOnScreen()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's frame is known only once it has framed the dialog: until then the
    // owner's frame stands for it (when that is known), and the dialog is centred again as soon
    // as its own frame shows.
    QSize frame = frameGeometry().size();
    m_centreWithFrame = frame == size();
    if (m_centreWithFrame && owner)
        frame += owner->frameGeometry().size() - owner->geometry().size();
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frame, screen->availableGeometry())
             .topLeft());
}

void TstdZelDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreWithItsFrame();
}

void TstdZelDlg::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    centreWithItsFrame();
}

void TstdZelDlg::centreWithItsFrame()
{
    if (m_centreWithFrame && isVisible() && frameGeometry().size() != size())
        centreOnScreen();
}

void TstdZelDlg::FormCreate()
{
    Logo1->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    if (FileVer)
        fAppname->setText(FileVer->CompanyName + QLatin1Char(' ') + FileVer->FileDescription);
}

void TstdZelDlg::fNoRegClick()
{
    // At once, whatever button closes the dialog: the main window stores it when it closes.
    NoReg = fNoReg->isChecked();
}
