// The small platform layers: port names, the links we hand to the desktop, the busy cursor.
#include "Hourglass.h"
#include "SerialPorts.h"
#include "ShellFolders.h"
#include "ShellOpen.h"

#include "TestMain.h"

#include <QCursor>
#include <QGuiApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The number after COM counts from one and the device from zero, so COM12 becomes ttyS11. Upper
// and lower case are alike. A text without a plain number of at least one comes back unchanged:
// COM0 has no device before ttyS0, and a sign, as in COM-1 or COM+2, does not count as a number.
TEST(PortNames, ComNamesMapToSerialDevicesOtherTextsAreDevicePaths)
{
    const struct
    {
        const char *setting;
        const char *device;
    } cases[] = {
        { "COM1", "/dev/ttyS0" },
        { "COM4", "/dev/ttyS3" },
        { "com2", "/dev/ttyS1" },
        { "COM12", "/dev/ttyS11" },
        { "com12", "/dev/ttyS11" },
        { "/dev/ttyUSB0", "/dev/ttyUSB0" },
        { "/dev/pts/7", "/dev/pts/7" },
        { "COM0", "COM0" },
        { "COM", "COM" },
        { "COMx", "COMx" },
        { "COM-1", "COM-1" },
        { "COM+2", "COM+2" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(portDevicePath(QString::fromLatin1(c.setting)), QString::fromLatin1(c.device))
            << c.setting;
}

TEST(ShellLinks, OnlyWebAndMailLinksArePassedOn)
{
    const struct
    {
        const char *link;
        bool passed;
    } cases[] = {
        { "https://www.example.com/en/", true },
        { "http://www.example.com", true },
        { "MailTo:support@example.com?Subject=Interface Software KestrovaII Ver: 4.1.3.54", true },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "mailto:", false },
        { "", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(shellLinkUrl(QString::fromLatin1(c.link)).isValid(), c.passed) << c.link;
    // Blanks of the mail subject travel encoded, not cut.
    EXPECT_TRUE(shellLinkUrl(QStringLiteral("mailto:a@example.com?Subject=A B"))
                    .toEncoded()
                    .endsWith("Subject=A%20B"));
}

TEST(Hourglass, BusyCursorEndsWithTheGuardAlsoOnAnException)
{
    // Qt keeps override cursors on a stack. Starting from an empty one lets the last check show
    // that both guards took off what they put on.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        THourglass outer;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // The inner guard ends first and takes away its own entry, so the outer one still
            // shows the busy cursor.
            THourglass inner;
        }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        // Unwinding destroys the outer guard before the handler is entered, so the cursor is back
        // without any call by hand.
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ShellFolders, DocumentsLieInTheUsersHome)
{
    EXPECT_TRUE(personalFolder().startsWith(testenv::homeDir())) << qPrintable(personalFolder());
    EXPECT_FALSE(programFolder().isEmpty());
}

} // namespace
