// The program as the desktop meets it: a second start with --dde-open hands its file to the
// running program, and without one it becomes the program and opens the file itself.
#include "DdeServer.h"
#include "ProgramProcess.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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

} // namespace
