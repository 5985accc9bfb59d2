// The program as the desktop meets it: a second start with --dde-open hands its file to the
// running program, and without one it becomes the program and opens the file itself.
#include "DdeServer.h"
#include "Devdat.h"
#include "Registry.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The running program answers on its socket. The socket file alone says nothing: a program
// that was killed leaves its file behind.
bool programAnswers(const QString &socket)
{
    QLocalSocket probe;
    probe.connectToServer(socket);
    return probe.waitForConnected(1000);
}

// A data window holds its file locked; seeing the lock from here shows the file was opened.
bool lockedByAnotherProcess(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

QString writeDataFile(const QString &name)
{
    TDevice device;
    device.DeviceId = QByteArrayView("KII");
    device.SaveToFile(name);
    return name;
}

// The started program asks nothing about the desktop's file types.
void switchRegistrationCheckOff()
{
    TRegistry reg(TRegRoot::CurrentUser);
    if (reg.OpenKey(QStringLiteral("Software\\Zel\\KestrovaII"), true)) {
        reg.WriteBool(QStringLiteral("NoReg"), true);
        reg.CloseKey();
    }
}

class Program
{
public:
    explicit Program(const QStringList &arguments)
    {
        switchRegistrationCheckOff();
        // The data and online folders exist, so that the start-up asks nothing.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
            + QStringLiteral("/KestrovaII/online"));
        m_process.setProgram(testenv::binFile(QStringLiteral("KestrovaII")));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// Runs a client start to its end; its exit code.
int runClient(const QString &file)
{
    switchRegistrationCheckOff();
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/KestrovaII/online"));
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(
        testenv::binFile(QStringLiteral("KestrovaII")), { QStringLiteral("--dde-open"), file });
    if (!client.waitForFinished(30000)) {
        client.kill();
        client.waitForFinished();
        return -1;
    }
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

TEST(Program, SecondStartHandsTheFileToTheFirst)
{
    QTemporaryDir dir;
    const QString socket
        = DdeServer::socketPathFor(QStringLiteral("KestrovaII"), QStringLiteral("System"));
    const QString first = writeDataFile(dir.filePath(QStringLiteral("First Run.GDF")));
    const QString second = writeDataFile(dir.filePath(QStringLiteral("second.gdf")));

    Program running({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return programAnswers(socket); }, 30000));
    EXPECT_EQ(runClient(first), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(first); }, 30000));
    EXPECT_EQ(runClient(second), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(second); }, 30000));
    EXPECT_EQ(running.process().state(), QProcess::Running);
}

TEST(Program, ClientWithoutARunningProgramBecomesTheProgram)
{
    QTemporaryDir dir;
    const QString first = writeDataFile(dir.filePath(QStringLiteral("a.gdf")));
    const QString second = writeDataFile(dir.filePath(QStringLiteral("b.gdf")));

    Program started({ QStringLiteral("--dde-open"), first });
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(first); }, 30000));
    EXPECT_EQ(started.process().state(), QProcess::Running);
    EXPECT_EQ(runClient(second), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(second); }, 30000));
}

} // namespace
