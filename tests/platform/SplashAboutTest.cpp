// The splash and the about box: the texts from the program's own block, the splash closing
// itself, and the links the about box hands to the desktop.
#include "AboutBox.h"
#include "BuildSettings.h"
#include "FileVer.h"
#include "StartScreen.h"

#include "Named.h"
#include "TestMain.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using testenv::named;

// Catches what would go to the desktop's browser or mail program.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    // Handlers are registered for the whole process, so this object must outlive every click that
    // opens a link. Schemes outside the list would still go to the desktop.
    LinkCatcher()
    {
        for (const char *scheme : { "http", "https", "mailto" })
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Uses the same list as the constructor, so no scheme stays bound to an object that is gone.
    ~LinkCatcher() override
    {
        for (const char *scheme : { "http", "https", "mailto" })
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // In the order of the clicks, which the test relies on when it looks at single entries.
    QList<QUrl> urls;

public slots:
    // Called by its name through Qt's meta-object, so it has to stay a slot named "open" that
    // takes one QUrl.
    void open(const QUrl &url) { urls << url; }
};

// FileVer is shared by the tests here: the first caller creates it and later ones reuse it. It has
// to be in place before a window is built, as the labels show its texts.
void useProgramsBlock()
{
    if (!FileVer)
        FileVer = new TFileVer(testenv::binFile(QStringLiteral("KestrovaII")));
    ASSERT_EQ(FileVer->OriginalFilename, u"KestrovaII");
}

TEST(StartScreen, ShowsTheProgramAndClosesItselfAfterTwoSeconds)
{
    useProgramsBlock();
    // On the heap because the splash deletes itself. The QPointer turns null then, which the last
    // check uses.
    QPointer<TStartScreen> splash = new TStartScreen;
    splash->show();
    EXPECT_EQ(splash->size(), QSize(552, 120));
    EXPECT_EQ(named<QLabel>(splash, "ApplicationName")->text(), u"Interface Software KestrovaII");
    EXPECT_EQ(named<QLabel>(splash, "FileVersion")->text(), u"Ver: 4.1 Rev: 3");
    EXPECT_EQ(named<QLabel>(splash, "Copyright")->text(), QString::fromUtf8(kLegalCopyright));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(named<QTimer>(splash, "Timer1")->interval(), 2000);
    EXPECT_TRUE(named<QTimer>(splash, "Timer1")->isActive());

    // The timer needs the event loop to fire, and the loop runs inside wait below, so the spy is
    // connected in time. The limit of ten seconds leaves a slow machine room beyond the two.
    QSignalSpy closed(splash.data(), &QObject::destroyed);
    EXPECT_TRUE(closed.wait(10000));
    EXPECT_TRUE(splash.isNull());
}

TEST(AboutBox, EndpointPairFollowsTheLocale)
{
    // 1033 gives pair 1, the two Swiss ids give pair 2 and the rest pair 3. A German or English
    // locale of another country is not enough, and a locale without an id of its own gives 0,
    // which also ends at pair 3.
    const struct
    {
        const char *locale;
        int id;
        int pair;
    } cases[] = {
        { "en_US", 1033, 1 },
        { "de_CH", 2055, 2 },
        { "fr_CH", 4108, 2 },
        { "de_DE", 1031, 3 },
        { "en_GB", 2057, 3 },
        { "ja_JP", 0, 3 },
    };
    for (const auto &c : cases) {
        const int id = TAboutBox::windowsLocaleId(QLocale(QLatin1String(c.locale)));
        EXPECT_EQ(id, c.id) << c.locale;
        EXPECT_EQ(TAboutBox::endpointPairFor(id), c.pair) << c.locale;
    }
}

TEST(AboutBox, ButtonsOpenTheWebPageAndASupportMail)
{
    useProgramsBlock();
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), u"About");
    EXPECT_EQ(named<QLabel>(&box, "ProductName")->text(), u"Interface Software Kestrova II");
    EXPECT_EQ(named<QLabel>(&box, "Version")->text(), u"Ver: 4.1 Rev: 3");
    EXPECT_TRUE(box.mailTarget().startsWith(QLatin1String("MailTo:")));
    // The subject carries all four parts of the version, where the label shows three of them as
    // "Ver: 4.1 Rev: 3". Its blanks are still plain in this text.
    EXPECT_EQ(box.mailLink(),
        box.mailTarget() + QStringLiteral("?Subject=Interface Software KestrovaII Ver: 4.1.3.54"));

    LinkCatcher links;
    // The buttons answer while the box is still hidden; it is shown afterwards for the key press.
    QTest::mouseClick(named<QPushButton>(&box, "IEBtn"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(&box, "MailBtn"), Qt::LeftButton);
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape); // the Internet button is the cancel button
    // Must stop the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(links.urls.size(), 3);
    EXPECT_EQ(links.urls[0], QUrl(box.webTarget()));
    // QUrl puts the scheme in small letters, so "MailTo:" arrives as "mailto".
    EXPECT_EQ(links.urls[1].scheme(), u"mailto");
    EXPECT_EQ(links.urls[1].query(QUrl::FullyDecoded),
        u"Subject=Interface Software KestrovaII Ver: 4.1.3.54");
    EXPECT_EQ(links.urls[2], links.urls[0]);
    // Escape opened the web page a third time round and did not close the box, as a cancel button
    // usually would.
    EXPECT_TRUE(box.isVisible());
}

} // namespace

#include "SplashAboutTest.moc"
