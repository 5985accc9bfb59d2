#include "DataFileGen.h"
#include "Devdat.h"
#include "DevdatStream.h"
#include "TestMain.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString path(const QString &name)
{
    return testenv::homeDir() + QLatin1Char('/') + name;
}

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString makeFile(const QString &name, const DataFileShape &shape = {})
{
    const QString file = path(name);
    makeDevice(shape)->SaveToFile(file);
    return file;
}

// What a second program gets when it opens the file.
QString openFromOtherProcess(const QString &file)
{
    QProcess helper;
    helper.start(testenv::binFile(QStringLiteral("devdat_open_helper")), { file });
    if (!helper.waitForFinished(30000))
        return QStringLiteral("helper did not finish");
    return QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed();
}

TEST(DevdatFile, OpenHoldsTheFileExclusively)
{
    const QString file = makeFile(QStringLiteral("held.gdf"));
    TDevice first;
    ASSERT_EQ(first.OpenFile(file, false), TDevice::OpenOk);
    EXPECT_FALSE(first.ReadOnly);
    ASSERT_NE(first.Stream(), nullptr);

    TDevice second;
    EXPECT_EQ(second.OpenFile(file, false), TDevice::OpenFailed);
    EXPECT_EQ(second.OpenFile(file, true), TDevice::OpenFailed);
    EXPECT_EQ(second.Stream(), nullptr);
    EXPECT_EQ(second.GetSessionCount(), 0);
    EXPECT_EQ(openFromOtherProcess(file), QStringLiteral("1000"));
    // SaveToFile onto a held file must not empty it.
    const QByteArray before = fileBytes(file);
    try {
        second.SaveToFile(file);
        ADD_FAILURE();
    } catch (const EDevdatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot create file %1").arg(file));
    }
    EXPECT_EQ(fileBytes(file), before);

    first.CloseFile();
    EXPECT_EQ(openFromOtherProcess(file), QStringLiteral("0"));
    EXPECT_EQ(second.OpenFile(file, false), TDevice::OpenOk);
}

int failReadWrite(const char *name, int flags)
{
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    return ::open(name, flags);
}

TEST(DevdatFile, FallsBackToReadOnly)
{
    const QString file = makeFile(QStringLiteral("readonly.gdf"));
    const DataFileOpenFunction previous = setDataFileOpenFunction(failReadWrite);
    TDevice device;
    const quint16 result = device.OpenFile(file, false);
    setDataFileOpenFunction(previous);
    ASSERT_EQ(result, TDevice::OpenOk);
    EXPECT_TRUE(device.ReadOnly);
    EXPECT_EQ(device.GetSessionCount(), 2);
    EXPECT_EQ(openFromOtherProcess(file), QStringLiteral("1000")); // still held
    const QByteArray before = fileBytes(file);
    EXPECT_THROW(device.Save(), EDevdatError);
    EXPECT_EQ(fileBytes(file), before);

    // Without the hook a real permission denial does the same when it can happen: not for
    // root, who may write anything.
    if (::geteuid() != 0) {
        device.CloseFile();
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        TDevice plain;
        EXPECT_EQ(plain.OpenFile(file, false), TDevice::OpenOk);
        EXPECT_TRUE(plain.ReadOnly);
    }
}

TEST(DevdatFile, WhatCannotBeOpenedOrRead)
{
    TDevice device;
    EXPECT_EQ(device.OpenFile(path(QStringLiteral("missing.gdf")), false), TDevice::OpenFailed);
    EXPECT_EQ(device.OpenFile(testenv::homeDir(), false), TDevice::OpenFailed);
    const QString fifo = path(QStringLiteral("pipe.gdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(device.OpenFile(fifo, false), TDevice::OpenFailed); // and does not hang

    const QString text = path(QStringLiteral("text.gdf"));
    writeBytes(
        text, QByteArray("Zel Windows Interface data file Ver: 3.49\r\n") + QByteArray(60, 0));
    EXPECT_EQ(device.OpenFile(text, false), TDevice::OpenBadHeader);
    EXPECT_EQ(device.Stream(), nullptr);
    EXPECT_EQ(openFromOtherProcess(text), QStringLiteral("1")); // closed again

    // A damaged file: the error reaches the caller, the device is empty and the file free.
    const QString good = makeFile(QStringLiteral("cut.gdf"));
    writeBytes(good, fileBytes(good).left(200));
    try {
        device.OpenFile(good, false);
        ADD_FAILURE();
    } catch (const EDevdatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Stream read error"));
    }
    EXPECT_EQ(device.Stream(), nullptr);
    EXPECT_EQ(device.Channels().Count(), 0);
    EXPECT_EQ(device.Sensors().Count(), 0);
    EXPECT_EQ(openFromOtherProcess(good), QStringLiteral("Stream read error"));
}

TEST(DevdatFile, SaveInPlaceAndUnderANewName)
{
    DataFileShape shape;
    shape.scaling = true; // the second value channel has a manual axis
    const QString file = makeFile(QStringLiteral("inplace.gdf"), shape);
    const QByteArray original = fileBytes(file);
    TDevice device;
    ASSERT_EQ(device.OpenFile(file, false), TDevice::OpenOk);
    TDLSpHead *manual = nullptr;
    for (int i = 0; i < device.Channels().Count(); ++i) {
        if (device.Channels()[i]->ScaleMode == 2)
            manual = device.Channels()[i];
    }
    ASSERT_NE(manual, nullptr);
    manual->ScaleMode = 0;
    device.Modified = true;
    device.Save();
    EXPECT_FALSE(device.Modified);
    const QByteArray rewritten = fileBytes(file);
    // Not shortened: the old last 22 bytes (the two axis floats' worth) remain.
    ASSERT_EQ(rewritten.size(), original.size());
    EXPECT_EQ(rewritten.right(22), original.right(22));
    QBuffer body;
    body.open(QIODevice::ReadWrite);
    device.SaveToStream(body);
    EXPECT_EQ(body.data().size(), original.size() - 22);
    EXPECT_TRUE(rewritten.startsWith(body.data()));
    device.CloseFile();
    TDevice reread;
    ASSERT_EQ(reread.OpenFile(file, false), TDevice::OpenOk);
    EXPECT_EQ(
        reread.Channels()[manual->GetKey() == reread.Channels()[1]->GetKey() ? 1 : 2]->ScaleMode,
        0);

    // Save As keeps the new file open and held; the old one is free.
    const QString copy = path(QStringLiteral("copy.gdf"));
    writeBytes(copy, QByteArray(100000, 'x')); // an existing file is replaced
    reread.SaveToFile(copy);
    EXPECT_EQ(fileBytes(copy), body.data());
    EXPECT_EQ(openFromOtherProcess(copy), QStringLiteral("1000"));
    EXPECT_EQ(openFromOtherProcess(file), QStringLiteral("0"));
    EXPECT_NE(reread.Stream(), nullptr);

    EXPECT_THROW(reread.SaveToFile(path(QStringLiteral("no/such/dir.gdf"))), EDevdatError);
    EXPECT_EQ(reread.Stream(), nullptr); // the old file was closed first
    reread.Save(); // no file: nothing happens
}

TEST(DevdatFile, MkdatafileWritesValidFiles)
{
    const QString file = path(QStringLiteral("tool.gdf"));
    QProcess tool;
    tool.start(testenv::binFile(QStringLiteral("mkdatafile")),
        { QStringLiteral("--sessions"), QStringLiteral("3"), QStringLiteral("--rows"),
            QStringLiteral("20"), QStringLiteral("--channels"), QStringLiteral("4"),
            QStringLiteral("--types"), QStringLiteral("1,3,2"), QStringLiteral("--event"),
            QStringLiteral("--signal"), QStringLiteral("--place"), QStringLiteral("--statuses"),
            QStringLiteral("--sensors"), QStringLiteral("3"), QStringLiteral("--limits"),
            QStringLiteral("--sensor-data"), QStringLiteral("--seed"), QStringLiteral("9"), file });
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    const QByteArray bytes = fileBytes(file);
    TDevice device;
    ASSERT_EQ(device.OpenFile(file, false), TDevice::OpenOk);
    EXPECT_EQ(device.GetSessionCount(), 3);
    EXPECT_EQ(device.Channels().Count(), 1 + 4 + 3);
    EXPECT_EQ(device.Sensors().Count(), 3);
    EXPECT_EQ(device.CountRows(), 3 * 21);
    device.Save();
    EXPECT_EQ(fileBytes(file), bytes);

    QProcess bad;
    bad.start(testenv::binFile(QStringLiteral("mkdatafile")),
        { QStringLiteral("--rows"), QStringLiteral("many"), file });
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_NE(bad.exitCode(), 0);
}

} // namespace
