/*
 * Builds the dialog, fills it with the program's version data and opens a web page or a mail draft
 * on request. The constructor creates the widgets and then calls FormCreate, which reads the
 * global FileVer and picks the link targets from the system locale. Both link buttons end in
 * OpenLink, which hands the link to shellOpenLink and warns the user on failure.
 */
#include "AboutBox.h"

#include "BuildSettings.h"
#include "FileVer.h"
#include "Messages.h"
#include "ProgramImages.h"
#include "ShellOpen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox *AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(491, 170);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setFixedHeight(121);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(16);
    panel->setFont(font);

    PicDevice = new QLabel(panel);
    PicDevice->setObjectName(QStringLiteral("PicDevice"));
    PicDevice->setFixedSize(110, 120);
    PicDevice->setScaledContents(true);
    ProductName = new QLabel(panel);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    Version = new QLabel(panel);
    Version->setObjectName(QStringLiteral("Version"));
    Copyright = new QLabel(panel);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    Copyright->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(ProductName);
    texts->addWidget(Version);
    texts->addWidget(Copyright);
    auto *panelRow = new QHBoxLayout(panel);
    panelRow->setContentsMargins(0, 0, 4, 0);
    panelRow->addWidget(PicDevice);
    panelRow->addLayout(texts, 1);

    IEBtn = new QPushButton(QStringLiteral("Internet"), this);
    IEBtn->setObjectName(QStringLiteral("IEBtn"));
    // Runs before the first ":/images/" path is used, here and in FormCreate.
    initProgramResources();
    IEBtn->setIcon(QIcon(QStringLiteral(":/images/internet.png")));
    // Buttons in a QDialog are auto-default, so one with the focus would take Enter. Turning this
    // off on both link buttons leaves Enter to OK.
    IEBtn->setAutoDefault(false);
    MailBtn = new QPushButton(QStringLiteral("Mail"), this);
    MailBtn->setObjectName(QStringLiteral("MailBtn"));
    MailBtn->setIcon(QIcon(QStringLiteral(":/images/mail.png")));
    MailBtn->setAutoDefault(false);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(IEBtn);
    buttons->addWidget(MailBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 8, 8);
    column->addWidget(panel);
    column->addLayout(buttons);

    connect(IEBtn, &QPushButton::clicked, this, &TAboutBox::IEBtnClick);
    connect(MailBtn, &QPushButton::clicked, this, &TAboutBox::MailBtnClick);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Must come last, as it writes to the labels made above.
    FormCreate();
}

void TAboutBox::FormCreate()
{
    const QPixmap logo(QStringLiteral(":/images/logo.png"));
    if (!logo.isNull())
        PicDevice->setPixmap(logo);
    // Without version data the three labels stay empty, and the targets below are still set.
    if (::FileVer) {
        ProductName->setText(::FileVer->ProductName);
        Version->setText(::FileVer->versionText());
        Copyright->setText(::FileVer->LegalCopyright);
    }
    switch (endpointPairFor(windowsLocaleId(QLocale::system()))) {
    case 1:
        WebTarget = QString::fromUtf8(kWebTarget1);
        MailTarget = QStringLiteral("MailTo:") + QString::fromUtf8(kMailAddress1);
        break;
    case 2:
        WebTarget = QString::fromUtf8(kWebTarget2);
        MailTarget = QStringLiteral("MailTo:") + QString::fromUtf8(kMailAddress2);
        break;
    default:
        WebTarget = QString::fromUtf8(kWebTarget3);
        MailTarget = QStringLiteral("MailTo:") + QString::fromUtf8(kMailAddress3);
        break;
    }
}

// Picks one of three target pairs: 1033 gives 1, 2055 and 4108 give 2. Everything else gives 3,
// including 2064 and the 0 of a locale missing from the table.
int TAboutBox::endpointPairFor(int localeId)
{
    if (localeId == 1033)
        return 1;
    if (localeId == 2055 || localeId == 4108)
        return 2;
    return 3;
}

// Language and territory must both match an entry. German in Switzerland gives 2055, while English
// in Canada is not listed and gives 0.
int TAboutBox::windowsLocaleId(const QLocale &locale)
{
    struct Entry
    {
        QLocale::Language language;
        QLocale::Territory territory;
        int id;
    };
    static const Entry table[] = {
        { QLocale::English, QLocale::UnitedStates, 1033 },
        { QLocale::English, QLocale::UnitedKingdom, 2057 },
        { QLocale::German, QLocale::Germany, 1031 },
        { QLocale::German, QLocale::Switzerland, 2055 },
        { QLocale::German, QLocale::Austria, 3079 },
        { QLocale::French, QLocale::France, 1036 },
        { QLocale::French, QLocale::Switzerland, 4108 },
        { QLocale::Italian, QLocale::Switzerland, 2064 },
    };
    for (const Entry &e : table) {
        if (e.language == locale.language() && e.territory == locale.territory())
            return e.id;
    }
    return 0;
}

QString TAboutBox::mailLink() const
{
    const QString description = ::FileVer ? ::FileVer->FileDescription : QString();
    const QString name = ::FileVer ? ::FileVer->OriginalFilename : QString();
    const QString version = ::FileVer ? ::FileVer->FileVersion : QString();
    return MailTarget + QStringLiteral("?Subject=") + description + u' ' + name
        + QStringLiteral(" Ver: ") + version;
}

// Plain Escape presses the Internet button and leaves the dialog open, where QDialog would close
// it. Escape with a modifier, and all other keys, go to QDialog.
void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        IEBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::IEBtnClick()
{
    OpenLink(WebTarget);
}

void TAboutBox::MailBtnClick()
{
    OpenLink(mailLink());
}

// A refused link and a desktop that could not open it look the same here, so both give this
// warning.
bool TAboutBox::OpenLink(const QString &link)
{
    if (shellOpenLink(link))
        return true;
    messages::warning(this, QStringLiteral("About"),
        QStringLiteral("No program on this computer could open\n%1").arg(link));
    return false;
}
