// The datalogger without its window: the logger-object line and file, the interval fields,
// the filing of read-out blocks and the read-out handed to the driver.
#include "Datalogger.h"
#include "ListsTestSupport.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <functional>

using namespace liststest;

namespace {

// Puts the given numbers in the first slots and leaves 255, the value of an unused slot, in the
// rest. The list must not be longer than the array.
TLoggerObjects objects(std::initializer_list<int> first)
{
    TLoggerObjects o;
    o.fill(255);
    int i = 0;
    for (int v : first)
        o[size_t(i++)] = quint8(v);
    return o;
}

// A block reply as the driver decodes it: number in data bytes 0-1, then some payload.
TFrameRec blockReply(int number, int dlc = 10)
{
    TFrameRec rec {};
    rec.Obj = 21;
    rec.Mode = 4;
    rec.ModeDlc[0] = quint8(dlc);
    // Low byte first: block 258 would be stored as 2, 1.
    rec.Data[0] = quint8(number & 0xFF);
    rec.Data[1] = quint8(number >> 8);
    // Follows the block number, so a test can tell which block ended up in a slot; block 3 carries
    // 0xA3.
    rec.Data[2] = quint8(0xA0 + number);
    return rec;
}

// Same object and mode as a block reply, but with a data length of zero, which is what marks the
// end of the read-out.
TFrameRec endReply()
{
    TFrameRec rec {};
    rec.Obj = 21;
    rec.Mode = 4;
    return rec;
}

} // namespace

TEST(LoggerObjectLine, ParsesEveryKindOfToken)
{
    struct Case
    {
        const char *text;
        TLoggerObjects expected;
    };
    const QString thirteen = QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,");
    // Numbers are reduced to one byte: 300 - 256 = 44, 1234 - 4 * 256 = 210, and 256 becomes 0.
    // Empty or invalid tokens give 255, as does -1. Blanks and a plus sign are accepted before a
    // number, but a blank after it makes the token invalid. A thirteenth number is ignored, and a
    // comma at the end adds no further object.
    const Case cases[] = {
        { "1,2,3", objects({ 1, 2, 3 }) },
        { "1,,3", objects({ 1, 255, 3 }) },
        { "300", objects({ 44 }) },
        { "-1", objects({ 255 }) },
        { "12345", objects({ 210 }) }, // cut to 1234
        { "1,2,3,4,5,6,7,8,9,10,11,12,13,", objects({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }) },
        { "  7,+8,256,", objects({ 7, 8, 0 }) },
        { "7 ,x,1.5,,", objects({ 255, 255, 255, 255 }) },
        { "", objects({}) },
        { ",", objects({ 255 }) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLoggerObjectLine(QString::fromLatin1(c.text)), c.expected);
    }
    // Text past 255 characters is not read: the number standing there is lost.
    const QString longLine = QString(254, QLatin1Char(' ')) + QStringLiteral("1,2");
    // The 1 is the 255th character and the 2 the 257th; neither yields an object number.
    EXPECT_EQ(ParseLoggerObjectLine(longLine)[0], 255);
    EXPECT_EQ(ParseLoggerObjectLine(longLine)[1], 255);
    // A character outside Latin-1 makes its token invalid, nothing more.
    EXPECT_EQ(ParseLoggerObjectLine(QStringLiteral("1,\u20ac,3")), objects({ 1, 255, 3 }));
}

TEST(LoggerObjectLine, WritesEachObjectWithItsCommaAndReadsBackTheSame)
{
    const TLoggerObjects o = objects({ 1, 2 });
    const QString line = LoggerObjectLine(o);
    // All twelve slots are written, the unused ones as 255, so the line always has the same number
    // of entries.
    EXPECT_EQ(line, QStringLiteral("1,2,255,255,255,255,255,255,255,255,255,255,"));
    EXPECT_EQ(ParseLoggerObjectLine(line), o);
    // Covers one, two and three digits and both ends of the byte range, with every slot given.
    const TLoggerObjects all = objects({ 0, 9, 10, 99, 100, 254, 255, 17, 3, 4, 5, 6 });
    EXPECT_EQ(ParseLoggerObjectLine(LoggerObjectLine(all)), all);
}

TEST(LoggerObjectFile, SavesTheLineWithCrLfAndOpensItsFirstLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("objects.txt"));
    QString error;
    ASSERT_TRUE(WriteLoggerObjectFile(path, QStringLiteral("1,2,3,"), error));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Opened without text mode, so the line end is compared byte for byte.
    EXPECT_EQ(file.readAll(), QByteArray("1,2,3,\r\n"));
    file.close();

    QFile more(path);
    ASSERT_TRUE(more.open(QIODevice::Append));
    // A second line the reader has to ignore; the line it returns also comes without its CR LF.
    more.write("9,9,9,\r\n");
    more.close();
    QString line;
    ASSERT_TRUE(ReadLoggerObjectFile(path, line, error));
    EXPECT_EQ(line, QStringLiteral("1,2,3,"));

    // Saving over an existing file replaces it.
    ASSERT_TRUE(WriteLoggerObjectFile(path, QStringLiteral("4,"), error));
    ASSERT_TRUE(ReadLoggerObjectFile(path, line, error));
    EXPECT_EQ(line, QStringLiteral("4,"));
}

TEST(LoggerObjectFile, FailuresNameTheFileAndChangeNothing)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.txt"));
    // A value of its own, to show that a failed read leaves the caller's line alone.
    QString line = QStringLiteral("kept");
    QString error;
    EXPECT_FALSE(ReadLoggerObjectFile(missing, line, error));
    EXPECT_EQ(line, QStringLiteral("kept"));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();

    // The parent folders do not exist, and the writer must not create them: the folder is still
    // empty at the end.
    const QString noFolder = dir.filePath(QStringLiteral("no/such/folder.txt"));
    error.clear();
    EXPECT_FALSE(WriteLoggerObjectFile(noFolder, QStringLiteral("1,"), error));
    EXPECT_TRUE(error.contains(noFolder)) << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

TEST(RecInterval, SplitsIntoTheClampedFields)
{
    struct Case
    {
        int seconds, minutes, rest;
    };
    // The interval is limited as a whole to 0 to 3659 seconds before it is split. 4000 would be 66
    // min 40 s and gives 60 and 59; limiting only the minutes would have left 40 seconds.
    for (const Case &c : { Case { 125, 2, 5 }, Case { 3659, 60, 59 }, Case { 4000, 60, 59 },
             Case { 0, 0, 0 }, Case { 59, 0, 59 }, Case { 3600, 60, 0 }, Case { -5, 0, 0 } }) {
        SCOPED_TRACE(c.seconds);
        const TRecInterval i = SplitRecInterval(c.seconds);
        EXPECT_EQ(i.Minutes, c.minutes);
        EXPECT_EQ(i.Seconds, c.rest);
    }
}

TEST(DlReadOutStore, FilesBlocksByNumberAndDropsWhatHasNoSlot)
{
    struct Case
    {
        const char *name;
        int announced;
        QList<int> blocks; // block numbers, in the order they arrive; the end reply follows
        int length; // slots afterwards
        QList<int> filled; // slots that hold a block
        int dropped;
        bool empty;
    };
    // Block n belongs in slot n - 1. A block just past the end adds one slot, so with three slots
    // block 4 still fits. One further on is dropped: with two slots, block 4 would leave a hole at
    // slot 2. Block 0 has no slot, and a repeated block uses its slot again without counting as
    // dropped.
    const Case cases[] = {
        { "as announced", 3, { 1, 2, 3 }, 3, { 0, 1, 2 }, 0, false },
        { "fewer", 3, { 1, 2 }, 3, { 0, 1 }, 0, false },
        { "more", 3, { 1, 2, 3, 4, 5 }, 5, { 0, 1, 2, 3, 4 }, 0, false },
        { "none of one", 1, {}, 1, {}, 0, true },
        { "none of none", 0, {}, 0, {}, 0, true },
        { "none of three", 3, {}, 3, {}, 0, true },
        { "block zero", 2, { 0, 1, 2 }, 2, { 0, 1 }, 1, false },
        { "gap past the end", 2, { 1, 4, 2 }, 2, { 0, 1 }, 1, false },
        { "twice", 2, { 1, 1, 2 }, 2, { 0, 1 }, 0, false },
        { "only dropped", 0, { 0, 7 }, 0, {}, 2, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFrameArray data;
        data.resize(c.announced);
        bool end = false;
        int dropped = 0;
        for (int n : c.blocks) {
            const TDlFiled filed = FileDlBlock(data, end, blockReply(n));
            dropped += filed == TDlFiled::NoSlot;
        }
        EXPECT_FALSE(end);
        // The end reply sets the flag and files nothing, so the array keeps the length it had.
        EXPECT_EQ(FileDlBlock(data, end, endReply()), TDlFiled::End);
        EXPECT_TRUE(end);
        // Has to stop the test on a mismatch, since the loop below indexes by the expected length.
        ASSERT_EQ(data.size(), c.length);
        for (int i = 0; i < c.length; ++i) {
            const TFrameRec &slot = data[i];
            if (c.filled.contains(i)) {
                EXPECT_EQ(recordDlc(slot), 10) << "slot " << i;
                EXPECT_EQ(slot.Data[0], i + 1);
                EXPECT_EQ(slot.Data[2], 0xA0 + i + 1);
            } else {
                // Compares the raw bytes of the record, so a slot without a block must be zero
                // throughout, not only in its length.
                EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&slot), 301),
                    QByteArray(301, '\0'))
                    << "slot " << i;
            }
        }
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(DlMemoryEmpty(data), c.empty);
    }
    // A reply too short to carry a block number has no slot either.
    TFrameArray data;
    data.resize(1);
    bool end = false;
    // The number needs two data bytes. With a length of 1 the second does not count, although the
    // array holds a value there.
    EXPECT_EQ(FileDlBlock(data, end, blockReply(1, 1)), TDlFiled::NoSlot);
}

TEST(DlReadOutRead, EndsWithTheEmptyReplyTheFirstAbandonedCommandOrTheBlockLimit)
{
    // The line: replies for the blocks 1..n, then the end.
    auto run = [](int blocks, int abandonAt, int &commands, TFrameArray &data) {
        // Shared between the two sides: filing the end reply in the callback sets it, and
        // ReadDlBlocks stops on it.
        bool end = false;
        int next = 0;
        commands = 0;
        int advanced = 0;
        const auto outcome = ReadDlBlocks(
            end,
            [&](TFrameRec &request) {
                ++commands;
                EXPECT_EQ(request.Obj, 21);
                // The first request carries 'S' to start the read-out, and each later one 'N' for
                // the next block.
                EXPECT_EQ(request.Data[0], commands == 1 ? 'S' : 'N');
                // 255 reports the command as abandoned. Nothing is filed for it, and the read-out
                // must not ask again.
                if (commands == abandonAt)
                    return 255;
                FileDlBlock(data, end, next < blocks ? blockReply(++next) : endReply());
                return 0x20;
            },
            [&] { ++advanced; });
        // The progress callback runs after each command that leads to another, so not after the
        // last: four commands give three calls, and abandoning the first gives none.
        EXPECT_EQ(advanced, commands - 1);
        return outcome;
    };
    int commands = 0;
    TFrameArray data;
    data.resize(3);
    EXPECT_EQ(run(3, 0, commands, data), TDlReadOutcome::Complete);
    // Three blocks and the end reply.
    EXPECT_EQ(commands, 4);
    EXPECT_EQ(data.size(), 3);
    EXPECT_EQ(run(3, 2, commands, data), TDlReadOutcome::Abandoned);
    EXPECT_EQ(commands, 2);
    EXPECT_EQ(run(3, 1, commands, data), TDlReadOutcome::Abandoned);
    EXPECT_EQ(commands, 1);

    // An instrument that never sends the end reply.
    bool end = false;
    int asked = 0;
    EXPECT_EQ(ReadDlBlocks(end,
                  [&](TFrameRec &) {
                      // The same block each time: the array does not grow and the flag is never
                      // set, so only the block limit can stop the loop.
                      FileDlBlock(data, end, blockReply(1));
                      // Counts the request, then returns the same good state as above.
                      return ++asked, 0x20;
                  }),
        TDlReadOutcome::Incomplete);
    EXPECT_EQ(asked, DlMaxBlocks);
}

// The whole read-out against the simulated instrument, through the driver.
class DlReadOutFile : public testing::Test
{
protected:
    // Reads what the read-out needs from the line and the blocks, as the device window does.
    TDlFileResult readOut(SimLine &line, TFrameArray &store, const QByteArray &user)
    {
        m_deviceInfo = line.reply(1);
        const TFrameRec options = line.reply(20);
        m_sensors.resize(8);
        // The eight channels are read from objects 10 to 17.
        for (int ch = 0; ch < 8; ++ch)
            m_sensors[ch] = line.reply(quint8(10 + ch));
        m_limits.resize(34);
        // The limits share object 5; the single data byte selects the record, 0 to 33.
        for (int k = 0; k < 34; ++k)
            m_limits[k] = line.reply(5, QByteArray(1, char(k)));
        // Cleared first because resize alone would keep the blocks of an earlier read-out, which
        // could then pass for new ones.
        store.clear();
        // The instrument announces its block count low byte first: bytes 2 and 1 mean 258.
        store.resize(options.Data[RecOptBlockCountByte] | options.Data[RecOptBlockCountByte + 1] << 8);
        bool end = false;
        const auto outcome = ReadDlBlocks(end, [&](TFrameRec &request) {
            // A failed exchange becomes the 255 that makes ReadDlBlocks give up, so an old reply
            // is never filed as a new block.
            if (!rxStateGood(quint8(line.send(request))))
                return 255;
            // Replies of other objects are passed over; a block without a slot is only counted,
            // and the read-out goes on.
            if (line.ctx.Reply.Obj == 21 && FileDlBlock(store, end, line.ctx.Reply) == TDlFiled::NoSlot)
                ++m_dropped;
            return int(line.ctx.Reply.State);
        });
        EXPECT_EQ(outcome, TDlReadOutcome::Complete);
        m_user = user;
        return WriteDlFile(MakeDlToFileParams(m_deviceInfo, m_user, m_sensors, m_limits), store);
    }

    QStringList folderEntries() const
    {
        return QDir(m_folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    ReadOutFolder m_tmp;
    const QString &m_folder = m_tmp.path;
    TFrameRec m_deviceInfo {};
    TFrameArray m_sensors;
    TFrameArray m_limits;
    QByteArray m_user;
    // Adds up over the read-outs of one test, since readOut does not reset it.
    int m_dropped = 0;
};

TEST_F(DlReadOutFile, OpensHoldingEveryValueTheInstrumentLogged)
{
    for (int sessions : { 1, 3 }) {
        vt31sim::SimOptions options;
        options.logger.sessions = sessions;
        options.logger.channels = 3;
        options.logger.length = 60;
        SimLine line(options);
        TFrameArray store;
        const TDlFileResult result = readOut(line, store, "USER 3");
        ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        // The store was sized from the announced count, so equal sizes mean that the announcement
        // matched what the instrument holds.
        EXPECT_EQ(store.size(), line.sim.recorderBlocks().size());
        EXPECT_FALSE(DlMemoryEmpty(store));
        EXPECT_EQ(m_dropped, 0);
        // In the user's own data, where a reboot does not take it; nothing went to the
        // temporary folder, and only the finished file stands in its folder.
        EXPECT_TRUE(result.Path.startsWith(m_folder + QLatin1Char('/')));
        EXPECT_TRUE(result.Path.endsWith(QStringLiteral(".TMP")));
        // Expects exactly one entry, which relies on the previous pass having removed its file.
        EXPECT_EQ(folderEntries(), QStringList { QFileInfo(result.Path).fileName() });
        EXPECT_TRUE(m_tmp.temporaryEntries().isEmpty());
        expectFileHoldsLog(result.Path, line.sim);
        TDevice device;
        ASSERT_EQ(device.OpenFile(result.Path, true), TDevice::OpenOk);
        EXPECT_EQ(device.GetUser(), "USER 3");
        EXPECT_EQ(device.Serial, options.serial);
        device.CloseFile();
        // Leaves the folder empty for the next pass; the device has to be closed before this.
        QFile::remove(result.Path);
    }
}

TEST_F(DlReadOutFile, EveryReadOutGetsAFreshName)
{
    SimLine line;
    TFrameArray store;
    const TDlFileResult first = readOut(line, store, "A");
    const TDlFileResult second = readOut(line, store, "B");
    ASSERT_FALSE(first.Path.isEmpty());
    ASSERT_FALSE(second.Path.isEmpty());
    EXPECT_NE(first.Path, second.Path);
    // Both files are still there, so the second read-out did not replace the first.
    EXPECT_EQ(folderEntries().size(), 2);
}

// A read-out that cannot be written says where and why, and leaves no part of itself.
TEST_F(DlReadOutFile, AFileThatCannotBeWrittenNamesTheFolderAndTheReasonAndLeavesNothing)
{
    // Two levels above the target folder: for /d/a/b this is /d. The first case puts a plain file
    // at the level between, so the target folder cannot be created.
    const QString dataFolder = QFileInfo(QFileInfo(m_folder).path()).path();
    struct Case
    {
        const char *name;
        std::function<std::function<void()>()> arrange; // returns what undoes it
        QString reason;
    };
    const Case cases[] = {
        // A "folder" that is a file: nothing can be created in it, not even by root.
        { "folder is a file",
            [&] {
                QDir().mkpath(dataFolder);
                QFile plain(dataFolder + QStringLiteral("/KestrovaII"));
                EXPECT_TRUE(plain.open(QIODevice::WriteOnly));
                // The name is copied into the undo function because the QFile is gone, and thereby
                // closed, once arrange returns.
                return [name = plain.fileName()] { QFile::remove(name); };
            },
            qt_error_string(ENOTDIR) },
        // The disk fills up while the file is written (a file size limit stands in for it).
        { "write fails midway",
            [] {
                rlimit old {};
                ::getrlimit(RLIMIT_FSIZE, &old);
                rlimit small = old;
                // Only the soft limit is lowered; the hard limit stays as it was, so the old value
                // can be set again without special rights.
                small.rlim_cur = 512;
                // By default this signal ends the process when a write passes the limit. Ignored,
                // it lets the write fail with EFBIG, which is the reason the test looks for.
                const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
                ::setrlimit(RLIMIT_FSIZE, &small);
                // Limit and signal handling apply to the whole process and would otherwise affect
                // the tests that follow.
                return [old, oldSignal] {
                    ::setrlimit(RLIMIT_FSIZE, &old);
                    std::signal(SIGXFSZ, oldSignal);
                };
            },
            qt_error_string(EFBIG) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimLine line;
        TFrameArray store;
        const auto undo = c.arrange();
        const TDlFileResult result = readOut(line, store, "A");
        undo();
        EXPECT_TRUE(result.Path.isEmpty());
        EXPECT_TRUE(result.Error.contains(QDir::toNativeSeparators(m_folder)))
            << result.Error.toStdString();
        EXPECT_TRUE(result.Error.contains(c.reason)) << result.Error.toStdString();
        // In the second case writing had already begun when it failed, so the partly written file
        // must have been removed again.
        EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(' ').toStdString();
        EXPECT_TRUE(m_tmp.temporaryEntries().isEmpty());
    }
}
