// Test program entry: a private HOME, configuration and runtime folder for every run, a
// QApplication for the tests that need one, then GoogleTest.
#include "TestMain.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
QString g_home;
}

namespace testenv {

QString homeDir()
{
    return g_home;
}

QString dataFile(const QString &name)
{
    return QStringLiteral(KESTROVA_TEST_DATA "/") + name;
}

QString binFile(const QString &name)
{
    return QStringLiteral(KESTROVA_BIN_DIR "/") + name;
}

} // namespace testenv

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kestrova-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    g_home = home.path();
    const QByteArray root = QFile::encodeName(home.path());
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").constData(), 1);
    // The machine's settings go to the first configuration folder: a private one, so that no
    // test writes the machine's own (the tests run as root). The rest stay for the tools.
    setenv("XDG_CONFIG_DIRS", (root + "/etc-xdg:/etc/xdg").constData(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
