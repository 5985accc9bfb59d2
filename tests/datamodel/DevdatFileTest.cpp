/*
 * Tests how TDevice treats files on disk: holding an opened file against others, falling back to
 * reading, replacing the file on a save, and surviving saves that fail or are killed. Most tests
 * build a data file with makeFile, work on it through TDevice and compare raw bytes with
 * fileBytes. Whether the file is held is asked of a second process through openFromOtherProcess,
 * which yields the printed OpenFile result ("0" opened, "1" wrong header, "1000" refused) or a
 * read error's message.
 */
#include "DataFileGen.h"
#include "Devdat.h"
#include "DevdatStream.h"
#include "FileModes.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every test gets a folder of its own, so that no test sees another's files in any order.
class DevdatFile : public ::testing::Test
{
protected:
    QTemporaryDir m_dir { testenv::homeDir() + QStringLiteral("/files-XXXXXX") };
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString makeFile(const QString &name, const DataFileShape &shape = {}) const;
    // Names in the folder other than the given ones.
    QStringList otherFiles(const QStringList &known) const
    {
        // Hidden entries are listed as well, so a temporary file that a save leaves under a dotted
        // name is still noticed.
        QStringList names = QDir(m_dir.path())
                                .entryList(QDir::Files | QDir::Hidden | QDir::System
                                    | QDir::NoDotAndDotDot);
        for (const QString &name : known)
            names.removeAll(name);
        return names;
    }
};

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike; comparing with known non-empty bytes still tells them from an intact file.
QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion leaves only this helper, so the calling test goes on after a failure. An existing
// file is truncated and rewritten in place, not replaced by a new one.
void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString DevdatFile::makeFile(const QString &name, const DataFileShape &shape) const
{
    const QString file = path(name);
    // The device is a temporary that ends with this statement, and its hold on the new file ends
    // with it; otherwise the tests could not open the file afterwards.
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

TEST_F(DevdatFile, OpenHoldsTheFileExclusively)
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
        // The refusal has to come before any truncation: opening the target for writing with
        // truncation first would wipe the data that the first device still holds.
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

// Stands in for open() and refuses each mode that can write. O_RDONLY is zero and cannot be tested
// as a bit, so the access mode is masked out and compared.
int failReadWrite(const char *name, int flags)
{
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    return ::open(name, flags);
}

TEST_F(DevdatFile, FallsBackToReadOnly)
{
    const QString file = makeFile(QStringLiteral("readonly.gdf"));
    const DataFileOpenFunction previous = setDataFileOpenFunction(failReadWrite);
    TDevice device;
    const quint16 result = device.OpenFile(file, false);
    // The hook is shared by the whole process, so it goes back before the first assertion: a
    // failed ASSERT leaves the test at once and would keep the hook in place for later tests.
    setDataFileOpenFunction(previous);
    ASSERT_EQ(result, TDevice::OpenOk);
    EXPECT_TRUE(device.ReadOnly);
    EXPECT_EQ(device.GetSessionCount(), 2);
    EXPECT_EQ(openFromOtherProcess(file), QStringLiteral("1000")); // still held
    const QByteArray before = fileBytes(file);
    EXPECT_THROW(device.Save(), EDevdatError);
    EXPECT_EQ(fileBytes(file), before);

    // Without the hook a real permission denial does the same, also for root, held to the
    // permission bits for it.
    device.CloseFile();
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    const testenv::BoundByPermissions bound;
    if (!bound.whyNot().empty())
        GTEST_SKIP() << bound.whyNot();
    TDevice plain;
    EXPECT_EQ(plain.OpenFile(file, false), TDevice::OpenOk);
    EXPECT_TRUE(plain.ReadOnly);
}

TEST_F(DevdatFile, WhatCannotBeOpenedOrRead)
{
    TDevice device;
    EXPECT_EQ(device.OpenFile(path(QStringLiteral("missing.gdf")), false), TDevice::OpenFailed);
    EXPECT_EQ(device.OpenFile(testenv::homeDir(), false), TDevice::OpenFailed);
    const QString fifo = path(QStringLiteral("pipe.gdf"));
    // Opening a pipe for reading normally blocks until some process opens it for writing, and none
    // does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(device.OpenFile(fifo, false), TDevice::OpenFailed); // and does not hang

    const QString text = path(QStringLiteral("text.gdf"));
    // 103 bytes in all, enough for the open to fail on the header's content and not on a short
    // read.
    writeBytes(
        text, QByteArray("Zel Windows Interface data file Ver: 3.49\r\n") + QByteArray(60, 0));
    EXPECT_EQ(device.OpenFile(text, false), TDevice::OpenBadHeader);
    EXPECT_EQ(device.Stream(), nullptr);
    EXPECT_EQ(openFromOtherProcess(text), QStringLiteral("1")); // closed again

    // A damaged file: the error reaches the caller, the device is empty and the file free.
    const QString good = makeFile(QStringLiteral("cut.gdf"));
    // The argument is read before the file is truncated. 200 bytes reach past the header, so the
    // open passes the header check and runs out of data in the records, which throws instead of
    // returning a code.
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

TEST_F(DevdatFile, SaveReplacesTheFileWholeAndKeepsItHeld)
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
    device.Save(); // and again: the device still knows its file
    // Exactly the new body: the two axis floats (22 bytes) are gone and nothing old is left.
    QBuffer body;
    body.open(QIODevice::ReadWrite);
    device.SaveToStream(body);
    // A stored float takes 11 bytes, one tag and ten of extended precision, so two of them make
    // 22. The mode itself stays a two-byte integer, 0 as well as 2, and changes nothing in the
    // size.
    EXPECT_EQ(body.data().size(), original.size() - 22);
    EXPECT_EQ(fileBytes(file), body.data());
    EXPECT_EQ(openFromOtherProcess(file), QStringLiteral("1000")); // the new file is held
    EXPECT_EQ(otherFiles({ QStringLiteral("inplace.gdf") }), QStringList());
    device.CloseFile();
    TDevice reread;
    ASSERT_EQ(reread.OpenFile(file, false), TDevice::OpenOk);
    // The manual channel is looked up by its key: it is at index 1 if the keys match there, else
    // taken to be at index 2.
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
    ASSERT_NE(reread.Stream(), nullptr);

    // A folder that does not exist: the device keeps its file and the file its lock.
    try {
        reread.SaveToFile(path(QStringLiteral("no/such/dir.gdf")));
        ADD_FAILURE();
    } catch (const EDevdatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot create file %1").arg(path(QStringLiteral("no/such/dir.gdf"))));
    }
    EXPECT_NE(reread.Stream(), nullptr);
    EXPECT_EQ(openFromOtherProcess(copy), QStringLiteral("1000"));
    reread.Save(); // still goes to the copy
    EXPECT_EQ(fileBytes(copy), body.data());
    reread.CloseFile();
    reread.Save(); // no file: nothing happens
}

TEST_F(DevdatFile, ALinkStaysALinkAndPermissionsStay)
{
    const QString real = makeFile(QStringLiteral("real.gdf"));
    ASSERT_TRUE(QFile::setPermissions(real,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QString link = path(QStringLiteral("link.gdf"));
    ASSERT_EQ(::symlink("real.gdf", QFile::encodeName(link).constData()), 0);

    TDevice device;
    ASSERT_EQ(device.OpenFile(link, false), TDevice::OpenOk);
    device.User = "changed";
    // Renaming a new file onto the given path would turn the link into a plain file, so the save
    // has to reach the link's target; and a new file has to be given the old one's permissions.
    device.Save();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    device.CloseFile();
    TDevice reread;
    ASSERT_EQ(reread.OpenFile(real, false), TDevice::OpenOk);
    EXPECT_EQ(reread.User, QByteArray("changed"));
    EXPECT_EQ(otherFiles({ QStringLiteral("real.gdf"), QStringLiteral("link.gdf") }),
        QStringList());
}

// A full disk stops the new file at some size; the file size limit does the same to one
// process (0: no byte can be written, as on /dev/full).
class FileSizeLimit
{
public:
    // The limit and the ignored signal hold for the whole process and are inherited by programs it
    // starts, so an object should live no longer than the one save it is meant for.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        // Only the soft limit drops. The hard limit stays, so a process without privileges can
        // raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted first; with the signal's old action back too early, a write in between
    // could still end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    struct rlimit m_old {};
    void (*m_signal)(int) = nullptr;
};

TEST_F(DevdatFile, AFailedSaveLeavesTheOldFileAndTheDevice)
{
    DataFileShape shape;
    shape.rows = 20000; // several MB: the limit falls in the middle of the body
    const QString file = makeFile(QStringLiteral("kept.gdf"), shape);
    const QByteArray before = fileBytes(file);
    const QString other = path(QStringLiteral("other.gdf"));

    for (const rlim_t room : { rlim_t(0), rlim_t(before.size() / 2) }) {
        SCOPED_TRACE(room);
        TDevice device;
        ASSERT_EQ(device.OpenFile(file, false), TDevice::OpenOk);
        device.User = "never written";
        device.Modified = true;
        const QString targets[] = { file, other };
        for (const QString &target : targets) {
            // Held by pointer so that it can end before the checks, which start a process of their
            // own and may print to a redirected output.
            auto limit = std::make_unique<FileSizeLimit>(room);
            try {
                if (target == file)
                    device.Save();
                else
                    device.SaveToFile(target);
                ADD_FAILURE() << "saved to " << qPrintable(target);
            } catch (const EDevdatError &e) {
                EXPECT_EQ(e.message(), QStringLiteral("Cannot write file %1").arg(target));
            }
            limit.reset();

            EXPECT_EQ(fileBytes(file), before);
            EXPECT_FALSE(QFile::exists(other));
            EXPECT_EQ(otherFiles({ QStringLiteral("kept.gdf") }), QStringList());
            EXPECT_TRUE(device.Modified);
            EXPECT_EQ(device.User, QByteArray("never written"));
            EXPECT_EQ(device.GetSessionCount(), 2);
            EXPECT_EQ(openFromOtherProcess(file), QStringLiteral("1000")); // still held
        }
        device.Save(); // and the next save works
        EXPECT_NE(fileBytes(file), before);
        device.CloseFile();
        writeBytes(file, before);
    }
}

TEST_F(DevdatFile, AKilledSaveLeavesTheOldFileOrTheNewOne)
{
    DataFileShape shape;
    shape.rows = 40000;
    const QString file = makeFile(QStringLiteral("killed.gdf"), shape);
    const QByteArray without = fileBytes(file);
    QByteArray with;
    {
        auto device = makeDevice(shape);
        // These two changes and the size and letter of the text must match what the helper's
        // toggle does, for its saves alternate between exactly these two contents. The text is
        // stored only with bit 15 of LanguageWord set.
        device->LanguageWord ^= 0x8000;
        device->Info = QByteArray(512 * 1024, 'i');
        QBuffer buffer(&with);
        buffer.open(QIODevice::WriteOnly);
        device->SaveToStream(buffer);
    }
    int newOnes = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        QProcess saver;
        // The run number seeds the delay before the kill. A run may leave either content, and the
        // next one simply toggles on from there.
        saver.start(testenv::binFile(QStringLiteral("devdat_open_helper")),
            { QStringLiteral("--saves"), file, QString::number(run) });
        ASSERT_TRUE(saver.waitForFinished(60000));
        // SIGKILL shows up as a crash exit. A helper that could not open the file or failed to
        // save returns a code of its own and fails here.
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit)
            << saver.exitCode() << saver.readAllStandardOutput().constData();
        const QByteArray now = fileBytes(file);
        EXPECT_TRUE(now == without || now == with) << now.size();
        newOnes += now == with;
        TDevice device;
        // The killed process must not leave a lock behind. The device goes out of scope with the
        // round, so the next helper can open the file.
        EXPECT_EQ(device.OpenFile(file, false), TDevice::OpenOk);
    }
    std::printf("%d of 20 killed saves left the new file\n", newOnes);
}

TEST_F(DevdatFile, MkdatafileWritesValidFiles)
{
    // The tool's exit code; what it wrote to stderr goes to said.
    QByteArray said;
    auto run = [&said](const QStringList &arguments) {
        QProcess tool;
        tool.start(testenv::binFile(QStringLiteral("mkdatafile")), arguments);
        if (!tool.waitForFinished(30000)) {
            ADD_FAILURE() << "mkdatafile did not finish";
            return -1;
        }
        said = tool.readAllStandardError();
        return tool.exitCode();
    };
    const QString file = path(QStringLiteral("tool.gdf"));
    ASSERT_EQ(run({ QStringLiteral("--sessions"), QStringLiteral("3"), QStringLiteral("--rows"),
            QStringLiteral("20"), QStringLiteral("--channels"), QStringLiteral("4"),
            QStringLiteral("--types"), QStringLiteral("1,3,2"), QStringLiteral("--event"),
            QStringLiteral("--signal"), QStringLiteral("--place"), QStringLiteral("--statuses"),
            QStringLiteral("--sensors"), QStringLiteral("3"), QStringLiteral("--limits"),
            QStringLiteral("--sensor-data"), QStringLiteral("--seed"), QStringLiteral("9"), file }),
        0)
        << said.constData();
    const QByteArray bytes = fileBytes(file);
    TDevice device;
    ASSERT_EQ(device.OpenFile(file, false), TDevice::OpenOk);
    EXPECT_EQ(device.GetSessionCount(), 3);
    EXPECT_EQ(device.Channels().Count(), 1 + 4 + 3);
    EXPECT_EQ(device.Sensors().Count(), 3);
    // Each session has a head row besides its 20 data rows, so three sessions give 63.
    EXPECT_EQ(device.CountRows(), 3 * 21);
    device.Save();
    EXPECT_EQ(fileBytes(file), bytes);

    // Chosen numbers, the awkward ones too, come back as they were given.
    const QString chosenFile = path(QStringLiteral("numbers.gdf"));
    ASSERT_EQ(run({ QStringLiteral("--sessions"), QStringLiteral("1"), QStringLiteral("--rows"),
            QStringLiteral("5"), QStringLiteral("--channels"), QStringLiteral("1"),
            QStringLiteral("--index"), QStringLiteral("--decimals"), QStringLiteral("0"),
            QStringLiteral("--numbers"), QStringLiteral("-0,2.5,nan,-inf"), chosenFile }),
        0)
        << said.constData();
    TDevice chosen;
    ASSERT_EQ(chosen.OpenFile(chosenFile, false), TDevice::OpenOk);
    ASSERT_EQ(chosen.CountRows(), 6);
    QByteArrayList cells;
    // Row 0 is the session's head row. The four given numbers repeat, so the fifth value is -0
    // again; without decimals -0 shows as 0 and 2.5 goes to the even 2.
    for (int row = 1; row < 6; ++row) {
        int level = 0;
        char align = 0;
        QByteArray text;
        chosen.GetCell(1, row, level, align, text);
        cells << text;
    }
    EXPECT_EQ(cells, QByteArrayList({ "0", "2", "NAN", "-INF", "0" }));

    // A word for a count, a list with a bad entry and a number of decimals out of range must each
    // be refused by a non-zero exit code.
    for (const char *wrong : { "--rows=many", "--numbers=1,x", "--decimals=31" })
        EXPECT_NE(run({ QString::fromLatin1(wrong), path(QStringLiteral("bad.gdf")) }), 0) << wrong;
}

} // namespace
