// The driver's request builders and receive routines against the simulated instrument.
#include "DriverTestSupport.h"
#include "ReadOutFolder.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>

#include <QDateTime>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <memory>

using namespace drivertest;
using vt31sim::SimInstrument;

namespace {

// Final state of a reply whose checksum agreed. 20h & 11h is 0, so isChecksumError() cannot take
// it for a damaged one.
constexpr int GoodState = 0x20;

// Both bits of 11h must be set, whatever other bits go with them: 11h and 31h count as checksum
// errors, 10h and 20h do not. The first comparison keeps negative values out, since -1 has those
// bits set too.
bool isChecksumError(int state)
{
    return state >= 0x11 && (state & 0x11) == 0x11;
}

// The local time as days since 30 December 1899, with the time of day as the fraction: 18:00 adds
// 0.75. The clock is read once, so that date and time of day belong together even around midnight.
double localNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return double(QDate(1899, 12, 30).daysTo(now.date()))
        + now.time().msecsSinceStartOfDay() / 86400000.0;
}

// Repeatable test data: pattern(4, 1) is 11, 48, 85, 122. As 37 is odd, 256 successive bytes hold
// each byte value once, so longer patterns also contain the bytes that begin a frame.
QByteArray pattern(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 37 + seed * 11) & 0xFF);
    return data;
}

// Modbus CRC: start value FFFFh, lowest bit first, reflected polynomial A001h, no final inversion.
// The caller has to append it low byte first.
quint16 modbusCrc(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        // Without the cast a char above 7Fh could be sign-extended and spoil the high byte of the
        // CRC.
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

struct FrameCase
{
    quint8 obj;
    // Goes into the top three bits of the length word, so 7 is the largest value.
    quint8 mode;
    // Data bytes alone, without the seven header bytes and the two checksum bytes.
    int size;
};

// The edges are covered: no data, a single byte, the 290 bytes a record holds at most, the highest
// object number and the highest mode.
const FrameCase frameCases[] = {
    { 1, 4, 35 },
    { 6, 5, 0 },
    { 21, 4, 0 },
    { 30, 4, 88 },
    { 21, 4, 290 },
    { 255, 7, 1 },
};

} // namespace

TEST(NativeChecksum, IsCrc16CcittFalse)
{
    // 29B1h is the published check value of this CRC for the digits 1 to 9. A wrong start value,
    // bit order or final inversion would change it.
    EXPECT_EQ(SimInstrument::nativeChecksum("123456789", 9), 0x29B1);
    // Without data the start value comes back unchanged.
    EXPECT_EQ(SimInstrument::nativeChecksum("", 0), 0xFFFF);
}

// Feeding single bytes puts a call boundary at every position of the frame, so the receiver must
// carry its whole progress in the context from one call to the next.
TEST(CharsToBuffer, DecodesCompleteFramesAndStaysBelow11hBeforeTheLastByte)
{
    for (const FrameCase &c : frameCases) {
        SCOPED_TRACE(testing::Message() << "obj " << int(c.obj) << " size " << c.size);
        const QByteArray data = pattern(c.size, c.obj);
        const QByteArray frame = SimInstrument::encodeFrame(false, c.obj, c.mode, data);
        TRxContext ctx {};
        const double before = localNow();
        for (int i = 0; i < frame.size(); ++i) {
            feedBytes(ctx, frame.mid(i, 1));
            // The last byte is left out here, because it is the one that may lift the state to 11h
            // or above. A caller that polls for such a state would otherwise take up a half
            // received reply.
            if (i + 1 < frame.size()) {
                ASSERT_LT(ctx.Reply.State, 0x11) << "after byte " << i;
                ASSERT_GT(ctx.Reply.State, 0) << "after byte " << i;
            }
        }
        const double after = localNow();
        ASSERT_EQ(ctx.Reply.State, GoodState);
        EXPECT_EQ(ctx.Reply.Mode, c.mode);
        EXPECT_EQ(ctx.Reply.Obj, c.obj);
        EXPECT_EQ(replyDlc(ctx.Reply), c.size);
        EXPECT_EQ(replyData(ctx.Reply), data);
        // The frame starts at offset 2 of the record, behind two bytes that are not sent.
        // FillBuffer's tests below rely on the same offset.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&ctx.Reply) + 2, 4), frame.left(4));
        // The margin of 1e-6 days is about 0.09 s and absorbs rounding between the two ways of
        // reading the clock.
        EXPECT_GE(ctx.RxTime, before - 1e-6);
        EXPECT_LE(ctx.RxTime, after + 1e-6);
    }
}

TEST(CharsToBuffer, ReportsAChecksumErrorWithTheRawModeAndLength)
{
    const QByteArray good = SimInstrument::encodeFrame(false, 4, 4, pattern(96, 3));
    // Byte 7 is the first data byte, 50 lies in the middle of the data, and the last two positions
    // are the checksum itself. The header stays intact, so the receiver still knows the length and
    // runs to the end of the frame.
    for (int at : { 7, 50, int(good.size()) - 2, int(good.size()) - 1 }) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x01);
        TRxContext ctx {};
        feedBytes(ctx, bad);
        EXPECT_TRUE(isChecksumError(ctx.Reply.State)) << "byte " << at;
        // The length word is still as it was sent, high byte first: mode 4 and 96 bytes make
        // 8060h. After an error the mode and length have to be taken from this word.
        const int word = (ctx.Reply.ModeDlc[0] << 8) | ctx.Reply.ModeDlc[1];
        EXPECT_EQ(word >> 13, 4);
        EXPECT_EQ(word & 0x1FFF, 96);
    }
}

TEST(CharsToBuffer, FindsAFrameAfterGarbage)
{
    const QByteArray frame = SimInstrument::encodeFrame(false, 10, 4, pattern(68, 10));
    const QByteArray request = SimInstrument::encodeFrame(true, 10, 1, QByteArray());
    // Seven bytes are the header alone. Its length and check are replaced below.
    QByteArray tooLong = SimInstrument::encodeFrame(false, 10, 4, QByteArray()).left(7);
    tooLong[5] = char(0x81); // mode 4, Dlc 291: above what a record holds ...
    tooLong[6] = 0x23;
    // FFh ^ 41h ^ 0Ah ^ 81h ^ 23h is 16h. With the check in order, the length is the one reason
    // left to reject this header. The line has to follow the two length bytes it includes.
    tooLong[3] = char(0xFF ^ 0x41 ^ 10 ^ 0x81 ^ 0x23); // ... with a correct header check
    // The entries break off at different depths of the header. With the six-byte one, the first
    // byte of the real frame becomes the seventh byte of the false header, so the receiver must
    // look for a new start among the bytes it has already taken.
    const QByteArray garbage[] = {
        QByteArray::fromHex("00ff13a5"),
        QByteArray::fromHex("a5a5a5"),
        QByteArray::fromHex("a55a"),
        QByteArray::fromHex("a55a41"),
        QByteArray::fromHex("a55a41000102"), // a false header that swallows the real start
        QByteArray::fromHex("a55a41a5"),
        request, // an echo of the request is not an answer
        tooLong,
        pattern(500, 7),
    };
    for (const QByteArray &g : garbage) {
        SCOPED_TRACE(g.left(16).toHex().toStdString());
        TRxContext ctx {};
        feedBytes(ctx, g);
        // Garbage must not end in a final state: a finished context ignores further bytes, and the
        // frame fed next would be lost.
        ASSERT_LT(ctx.Reply.State, 0x11);
        // The context is not reset in between, so the receiver has to find its way back by itself.
        feedBytes(ctx, frame);
        ASSERT_EQ(ctx.Reply.State, GoodState);
        EXPECT_EQ(ctx.Reply.Obj, 10);
        EXPECT_EQ(replyData(ctx.Reply), pattern(68, 10));
    }
}

TEST(CharsToBuffer, KeepsAFinishedReplyUntilTheCallerResetsTheState)
{
    const QByteArray first = SimInstrument::encodeFrame(false, 3, 4, pattern(4, 1));
    const QByteArray second = SimInstrument::encodeFrame(false, 30, 4, pattern(88, 2));
    TRxContext ctx {};
    // Both frames arrive in one call. Reception has to stop at the end of the first, or the second
    // would overwrite a reply the caller has not read yet.
    feedBytes(ctx, first + second);
    ASSERT_EQ(ctx.Reply.State, GoodState);
    EXPECT_EQ(ctx.Reply.Obj, 3);
    EXPECT_EQ(replyData(ctx.Reply), pattern(4, 1));

    resetContext(ctx);
    feedBytes(ctx, second);
    ASSERT_EQ(ctx.Reply.State, GoodState);
    EXPECT_EQ(ctx.Reply.Obj, 30);
}

TEST(CharsToBuffer, StaysInsideTheRecordWhateverStateTheCallerLeft)
{
    // The record sits alone on the heap, so the sanitizer build sees any stray access.
    const QByteArray bytes = QByteArray(400, char(0xA5)) + pattern(400, 9);
    // The 17 states, 10 counters and 3 length words are combined, 510 contexts in all. The
    // counters gather around 299, and the words stand for lengths of 0, 290 (the longest) and 8191
    // (all 13 bits set).
    for (int state = 0; state <= 0x10; ++state) {
        for (int counter : { -5, 0, 7, 296, 297, 298, 299, 300, 1000, INT_MAX }) {
            for (int word : { 0x0000, 0x0122, 0x1FFF }) {
                auto ctx = std::make_unique<TRxContext>();
                ctx->Reply.State = quint8(state);
                ctx->RecvCounter = counter;
                ctx->Reply.ModeDlc[0] = quint8(word >> 8);
                ctx->Reply.ModeDlc[1] = quint8(word);
                CharsToBuffer(ctx.get(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                    int32_t(bytes.size()));
                ASSERT_TRUE(ctx->Reply.State < 0x11 || ctx->Reply.State == GoodState
                    || isChecksumError(ctx->Reply.State));
                ASSERT_GE(ctx->RecvCounter, 0);
                // 299 is the longest native frame: 7 header bytes, 290 data bytes and 2 checksum
                // bytes.
                ASSERT_LE(ctx->RecvCounter, 299);
            }
        }
    }
    CharsToBuffer(nullptr, nullptr, 1); // harmless
}

TEST(RequestBuilders, ProduceWhatTheInstrumentParses)
{
    // One builder call and what the instrument must see of it. In the table requests of mode 1 are
    // answered with mode 4, those of modes 2 and 3 with mode 5.
    struct Case
    {
        const char *name;
        // A std::function, because some of the builders capture the local data blocks. These are
        // declared before the table and outlive it.
        std::function<void(TFrameRec &)> build;
        quint8 obj;
        quint8 mode;
        QByteArray data;
        quint8 replyMode;
    };
    const QByteArray limits = SimInstrument().limitSet(2);
    QByteArray options = SimInstrument().recorderOptions();
    options[0] = 0x11;
    const QByteArray codes = QByteArray::fromHex("c8c9cacbcccdcecfd0d1");
    const Case cases[] = {
        { "ReadObject", [](TFrameRec &r) { ReadObject(&r, 1); }, 1, 1, {}, 4 },
        { "ReadObjDat set",
            [](TFrameRec &r) {
                r = callerRecord(5, QByteArray(1, char(7)));
                ReadObjDat(&r);
            },
            5, 1, QByteArray(1, char(7)), 4 },
        { "ReadObjDat codes",
            [&](TFrameRec &r) {
                r = callerRecord(6, codes);
                ReadObjDat(&r);
            },
            6, 1, codes, 4 },
        { "WriteObj",
            [&](TFrameRec &r) {
                r = callerRecord(5, limits);
                WriteObj(&r);
            },
            5, 2, limits, 5 },
        { "WriteObj reset",
            [](TFrameRec &r) {
                r = callerRecord(6, {});
                WriteObj(&r);
            },
            6, 2, {}, 5 },
        { "SetObj20",
            [&](TFrameRec &r) {
                // SetObj20 gets nothing but the record, so its 18 bytes must lie in Data before
                // the call.
                std::memcpy(r.Data, options.constData(), 18);
                SetObj20(&r);
            },
            20, 2, options, 5 },
        { "WriteObj21", [](TFrameRec &r) { WriteObj21(&r, 'D'); }, 21, 3, "D", 5 },
        { "ReadObj21", [](TFrameRec &r) { ReadObj21(&r, 'S'); }, 21, 1, "S", 4 },
        { "WriteObjKey", [](TFrameRec &r) { WriteObjKey(&r, 3, 2); }, 40, 3,
            QByteArray::fromHex("0302"), 5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        TFrameRec rec {};
        // The filler shows up any field a builder forgets to set: State, for example, would stay
        // EEh instead of 0.
        std::memset(&rec, 0xEE, sizeof(rec));
        c.build(rec);
        EXPECT_EQ(rec.State, 0);
        EXPECT_EQ(requestDlc(rec), c.data.size());
        ASSERT_EQ(line.send(rec), GoodState);
        // Each case has a Line of its own, so exactly one request may have arrived.
        ASSERT_EQ(line.sim.requests().size(), 1);
        const vt31sim::SimRecord &seen = line.sim.requests().first();
        EXPECT_EQ(seen.obj, c.obj);
        EXPECT_EQ(seen.mode, c.mode);
        EXPECT_EQ(seen.data, c.data);
        EXPECT_EQ(line.ctx.Reply.Mode, c.replyMode);
        EXPECT_EQ(line.ctx.Reply.Obj, c.obj);
    }
}

TEST(RequestBuilders, SetTimeSendsThePcClock)
{
    Line line;
    TFrameRec rec {};
    SetTime(&rec);
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds of local time since 1 January 1980: 00:01:00 on 2 January 1980 would be 86400 + 60 =
    // 86460.
    const qint64 expected
        = QDate(1980, 1, 1).daysTo(now.date()) * 86400 + now.time().msecsSinceStartOfDay() / 1000;
    ASSERT_EQ(line.send(rec), GoodState);
    EXPECT_EQ(line.ctx.Reply.Mode, 5);
    EXPECT_EQ(line.sim.clockSets(), 1);
    // Builder and test read the clock one after the other, so the second may change in between.
    EXPECT_NEAR(double(line.sim.instrumentTime()), double(expected), 2.0);
}

TEST(RequestBuilders, CutAnOverlongLengthToWhatARecordHolds)
{
    TFrameRec rec = callerRecord(4, {});
    // In either byte order the low 13 bits give a length far above the limit, 7967 or 8191.
    rec.ModeDlc[0] = 0xFF;
    rec.ModeDlc[1] = 0x1F;
    WriteObj(&rec);
    EXPECT_EQ(requestDlc(rec), 290);
}

TEST(FillBuffer, TurnsABusReplyIntoANativeFrame)
{
    for (const FrameCase &c : frameCases) {
        SCOPED_TRACE(testing::Message() << "obj " << int(c.obj) << " size " << c.size);
        const QByteArray data = pattern(c.size, c.obj);
        // Mode 4 with 290 bytes gives 8122h, sent as 81h 22h.
        const int word = (c.mode << 13) | c.size;
        QByteArray bus;
        bus.append(char(1)).append(char(0x48)).append(char(0x25)).append(char(c.obj));
        bus.append(char(word >> 8)).append(char(word & 0xFF)).append(data);
        // Taken before the CRC's own two bytes are appended, as it covers only what precedes them.
        const quint16 crc = modbusCrc(bus);
        bus.append(char(crc & 0xFF)).append(char(crc >> 8));

        TFrameRec rec {};
        // The bus reply is one byte shorter at the front than a native frame. Placed at offset 3,
        // its object number, length and data already lie where the native frame has them, and both
        // end at the same byte.
        std::memcpy(reinterpret_cast<char *>(&rec) + 3, bus.constData(), size_t(bus.size()));
        FillBuffer(&rec);
        TRxContext ctx {};
        feedBytes(ctx, QByteArray(reinterpret_cast<const char *>(&rec) + 2, c.size + 9));
        ASSERT_EQ(ctx.Reply.State, GoodState);
        EXPECT_EQ(ctx.Reply.Mode, c.mode);
        EXPECT_EQ(ctx.Reply.Obj, c.obj);
        EXPECT_EQ(replyData(ctx.Reply), data);
    }
}

TEST(FillBuffer, ReportsALengthBeyondTheRecordAsDamaged)
{
    auto rec = std::make_unique<TFrameRec>();
    rec->Obj = 21;
    rec->ModeDlc[0] = 0x9F; // mode 4, Dlc 1FFFh
    rec->ModeDlc[1] = 0xFF;
    FillBuffer(rec.get());
    const int dlc = ((rec->ModeDlc[0] << 8) | rec->ModeDlc[1]) & 0x1FFF;
    // Has to hold before the record is read below: the length decides how many bytes are taken
    // from it, here 290 + 9 = 299 from offset 2 on.
    ASSERT_EQ(dlc, 290);
    TRxContext ctx {};
    feedBytes(ctx, QByteArray(reinterpret_cast<const char *>(rec.get()) + 2, dlc + 9));
    // The shortened frame must not pass as a good reply of 290 bytes.
    EXPECT_TRUE(isChecksumError(ctx.Reply.State));
}

// In the user's own data, which outlives a reboot; the folder is made when it is missing and
// nothing goes to the temporary folder.
TEST(DlToFile, WritesAReadOutFileIntoTheUsersData)
{
    const testenv::ReadOutFolder readOuts;
    const QString &folder = readOuts.path;
    Line line;
    ReadOut readOut(line);
    char name[300];
    // The filler makes writes visible: DlToFile may use the first 261 bytes, and the rest must
    // still hold 5Ch afterwards.
    std::memset(name, 0x5C, sizeof(name));
    DlToFile(&readOut.params, readOut.blocks.first(), name);
    const QByteArray path(name);
    ASSERT_FALSE(path.isEmpty());
    // At most 260 characters, which leaves one of the 261 bytes for the closing zero.
    ASSERT_LT(path.size(), 261);
    EXPECT_TRUE(path.endsWith(".TMP"));
    EXPECT_EQ(QFileInfo(QFile::decodeName(path)).absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(readOuts.temporaryEntries().isEmpty());
    QFile file(QFile::decodeName(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(81);
    // The length is given because the text contains a zero, at which the literal would otherwise
    // end after 43 bytes.
    EXPECT_EQ(head.left(45), QByteArray("Zel Windows Interface data file Ver: 3.50\r\n\0\x1a", 45));
    EXPECT_EQ(head.mid(45), QByteArray(36, '\0'));
    for (size_t i = 261; i < sizeof(name); ++i)
        ASSERT_EQ(name[i], 0x5C);

    // A second read-out gets a file of its own.
    char second[261] = {};
    DlToFile(&readOut.params, readOut.blocks.first(), second);
    EXPECT_NE(QByteArray(second), path);
}

TEST(DlToFile, LeavesTheNameEmptyWhenThePathWouldNotFit)
{
    // The two long folder names and their slashes take 232 characters before the home folder and
    // the file name are added.
    const testenv::ReadOutFolder readOuts(testenv::homeDir() + QStringLiteral("/")
        + QString(200, QLatin1Char('d')) + QStringLiteral("/") + QString(30, QLatin1Char('e')));
    const QString &folder = readOuts.path;
    Line line;
    ReadOut readOut(line);
    char name[300];
    std::memset(name, 0x5C, sizeof(name));
    // Cleared first, so that a value left by an earlier call cannot satisfy the check below.
    errno = 0;
    DlToFile(&readOut.params, readOut.blocks.first(), name);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(name[0], '\0');
    for (size_t i = 261; i < sizeof(name); ++i)
        ASSERT_EQ(name[i], 0x5C);
    // A refused name must not leave a file behind that the caller knows nothing of.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    DlToFile(nullptr, readOut.blocks.first(), name);
    EXPECT_EQ(name[0], '\0');
    DlToFile(&readOut.params, nullptr, name);
    EXPECT_EQ(name[0], '\0');
}
