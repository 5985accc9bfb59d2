#include "StartScreen.h"

#include "FileVer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TStartScreen::TStartScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("StartScreen"));
    setFixedSize(552, 120);

    PicDevice = new QLabel(this);
    PicDevice->setObjectName(QStringLiteral("PicDevice"));
    PicDevice->setFixedSize(110, 120);
    PicDevice->setScaledContents(true);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QFont font(QStringLiteral("Courier New"));
    font.setBold(true);
    font.setPixelSize(19);
    panel->setFont(font);

    auto makeLabel = [panel](const char *name, int width) {
        auto *label = new QLabel(panel);
        label->setObjectName(QLatin1String(name));
        label->setFixedWidth(width);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    ApplicationName = makeLabel("ApplicationName", 372);
    ApplicationName->setFixedHeight(27);
    Copyright = makeLabel("Copyright", 372);
    Copyright->setFixedHeight(27);
    FileVersion = makeLabel("FileVersion", 376);

    auto *column = new QVBoxLayout(panel);
    column->addWidget(ApplicationName, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(Copyright, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(FileVersion, 0, Qt::AlignHCenter | Qt::AlignBottom);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(PicDevice);
    row->addWidget(panel, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TStartScreen::Timer1Timer);

    FormCreate();
    Timer1->start();

    // Centres by subtracting half the window from the middle of the usable screen area. With 1920
    // x 1040 at the origin that is (959, 519) - (275, 59), so the window lands at (684, 460).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TStartScreen::FormCreate()
{
    // The program's identity is read once, here, before any other window exists.
    if (!::FileVer)
        ::FileVer = new TFileVer(QCoreApplication::applicationFilePath());
    const QPixmap logo(QStringLiteral(":/images/logo.png"));
    // Without the image the label stays empty but keeps its fixed space.
    if (!logo.isNull())
        PicDevice->setPixmap(logo);
    ApplicationName->setText(::FileVer->FileDescription + u' ' + ::FileVer->OriginalFilename);
    Copyright->setText(::FileVer->LegalCopyright);
    FileVersion->setText(::FileVer->versionText());
    fitText(Copyright);
}

void TStartScreen::fitText(QLabel *label)
{
    // The label keeps its place; a longer text gets a smaller font instead of being cut.
    QFont font = label->font();
    // A font sized in points reports -1 pixels, which would end the loop below at once, so the
    // real pixel size is filled in first.
    if (font.pixelSize() <= 0)
        font.setPixelSize(QFontInfo(font).pixelSize());
    const int room = label->width() - 2 * label->margin();
    // Shrinks one pixel at a time and stops at 8, even if the text is still too wide then.
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(label->text()) > room)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

void TStartScreen::Timer1Timer()
{
    Timer1->stop();
    close();
}

void TStartScreen::closeEvent(QCloseEvent *event)
{
    // Qt tests this attribute after the event was accepted, so setting it this late still works.
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}
