/*
 * Builds a small box with a logo, a bold name line and an info line, which its owner fills through
 * setters. The labels themselves hold the texts, so the getters read them back from there. The
 * Cancel button stays hidden until setCancelable shows it, and a click just sets a flag for the
 * owner to poll. A close that comes from the window system is ignored, while one made by the
 * program goes through.
 */
#include "InfoDlg.h"

#include "ProgramImages.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TInfoDlg *InfoDlg = nullptr;

// CustomizeWindowHint with just the title hint gives a title bar without a close button.
TInfoDlg::TInfoDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("InfoDlg"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(false);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::StyledPanel);
    bevel->setFrameShadow(QFrame::Sunken);
    Logo1 = new QLabel(bevel);
    Logo1->setObjectName(QStringLiteral("Logo1"));
    Logo1->setFixedSize(55, 60);
    Logo1->setScaledContents(true);
    FAppName = new QLabel(bevel);
    FAppName->setObjectName(QStringLiteral("FAppName"));
    QFont bold = FAppName->font();
    bold.setBold(true);
    FAppName->setFont(bold);
    FInfo = new QLabel(bevel);
    FInfo->setObjectName(QStringLiteral("FInfo"));
    FInfo->setMinimumWidth(240);

    auto *texts = new QVBoxLayout;
    texts->addWidget(FAppName);
    texts->addWidget(FInfo);
    texts->addStretch(1);
    auto *inner = new QHBoxLayout(bevel);
    inner->addWidget(Logo1, 0, Qt::AlignTop);
    inner->addLayout(texts, 1);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // A push button in a dialog is otherwise an auto default button, which the Enter key could
    // press.
    CancelBtn->setAutoDefault(false);
    CancelBtn->hide();
    connect(CancelBtn, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bevel);
    layout->addWidget(CancelBtn, 0, Qt::AlignRight);

    FormCreate();
}

void TInfoDlg::FormCreate()
{
    initProgramResources();
    Logo1->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
}

void TInfoDlg::setAppName(const QString &Text)
{
    FAppName->setText(Text);
}

QString TInfoDlg::appName() const
{
    return FAppName->text();
}

// The signal goes out on each call, even when the text is unchanged.
void TInfoDlg::setInfo(const QString &Text)
{
    FInfo->setText(Text);
    emit infoChanged(Text);
}

QString TInfoDlg::info() const
{
    return FInfo->text();
}

// Clears an earlier press as well, so a call in the middle of a run forgets a Cancel already
// given.
void TInfoDlg::setCancelable(bool On)
{
    m_cancelled = false;
    CancelBtn->setVisible(On);
}

void TInfoDlg::closeEvent(QCloseEvent *event)
{
    // Only the printing code ends the box; a close from the window system is refused.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
