// The program as the desktop meets it: a second start with --dde-open hands its file to the
// running program, and without one it becomes the program and opens the file itself; a signal
// of the system ends it as its Exit does.
#include "DdeServer.h"
#include "ProgramProcess.h"
#include "Registry.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testenv::lockedByAnotherProcess;
using testenv::programAnswers;
using testenv::ProgramProcess;
using testenv::writeDataFile;

// Runs a client start to its end; its exit code.
int runClient(const QString &file, const QString &folder = QString())
{
    testenv::prepareQuietStart();
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.setWorkingDirectory(folder);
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

    testenv::prepareQuietStart();
    ProgramProcess running({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return programAnswers(socket); }, 30000));
    EXPECT_EQ(runClient(first), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(first); }, 30000));
    EXPECT_EQ(runClient(second), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(second); }, 30000));
    EXPECT_EQ(running.process().state(), QProcess::Running);
}

TEST(Program, FileNamedLikeAnOptionIsHandedOver)
{
    QTemporaryDir dir;
    const QString socket
        = DdeServer::socketPathFor(QStringLiteral("KestrovaII"), QStringLiteral("System"));
    testenv::prepareQuietStart();
    ProgramProcess running({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return programAnswers(socket); }, 30000));
    // Named as options Qt reads from a command line, and given without a folder.
    for (const QString &name : { QStringLiteral("-style=odd.gdf"),
             QStringLiteral("--style=odd.gdf"), QStringLiteral("-stylesheet=odd.gdf") }) {
        const QString file = writeDataFile(dir.filePath(name));
        EXPECT_EQ(runClient(name, dir.path()), 0) << qPrintable(name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(file); }, 30000))
            << qPrintable(name);
    }
}

TEST(Program, ClientWithoutARunningProgramBecomesTheProgram)
{
    QTemporaryDir dir;
    const QString first = writeDataFile(dir.filePath(QStringLiteral("a.gdf")));
    const QString second = writeDataFile(dir.filePath(QStringLiteral("b.gdf")));

    testenv::prepareQuietStart();
    ProgramProcess started({ QStringLiteral("--dde-open"), first });
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(first); }, 30000));
    EXPECT_EQ(started.process().state(), QProcess::Running);
    EXPECT_EQ(runClient(second), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(second); }, 30000));
}

// What the end writes of the main window: its place and size.
const QStringList PlacementNames = { QStringLiteral("PosX"), QStringLiteral("PosY"),
    QStringLiteral("SizeWidth"), QStringLiteral("SizeHeight") };

QStringList storedPlacementNames()
{
    TRegistry reg(TRegRoot::CurrentUser);
    QStringList found;
    if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Zel\\KestrovaII"))) {
        for (const QString &name : PlacementNames) {
            if (reg.ValueExists(name))
                found.append(name);
        }
    }
    return found;
}

// SIGTERM (a shutdown, a kill), SIGHUP (a logout without a session manager) and SIGINT end the
// program as Exit does: the placement is written and no temporary file stays. The read-out it
// shows asks nobody whether to keep it: it stays on disk, the user's data.
TEST(Program, ASignalEndsItAsExitDoes)
{
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        QTemporaryDir tmp;
        testenv::prepareQuietStart();
        {
            TRegistry reg(TRegRoot::CurrentUser);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Zel\\KestrovaII"), false));
            for (const QString &name : PlacementNames)
                reg.DeleteValue(name);
        }
        const QString readOut = writeDataFile(tmp.filePath(QStringLiteral("Vt31AB12CD.TMP")));
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        ProgramProcess running({ readOut });
        qputenv("TMPDIR", oldTmp);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnotherProcess(readOut); }, 30000));

        ::kill(pid_t(running.process().processId()), signal);
        ASSERT_TRUE(running.process().waitForFinished(30000));
        EXPECT_EQ(running.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.process().exitCode(), 0);
        EXPECT_EQ(storedPlacementNames(), PlacementNames);
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList { QFileInfo(readOut).fileName() });
    }
}

} // namespace
