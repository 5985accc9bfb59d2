// The simulated instrument over the native line: what is written is read back, defaults come
// back on reset, the datalogger is read out block by block, and the faults it can play.
#include "DriverTestSupport.h"

#include <gtest/gtest.h>

using namespace drivertest;
using vt31sim::SimInstrument;
using vt31sim::SimOptions;

namespace {

// The receive state after a complete, valid answer. When the instrument does not answer, send
// returns 0 instead.
constexpr int GoodState = 0x20;

// Writes a changed copy of a decoded reply back, the way the device window does.
int writeBack(Line &line, const TFrameRec &reply, const std::function<void(uint8_t *)> &change)
{
    // Works on a copy, because the reply passed in may be line.ctx.Reply itself, which the next
    // exchange overwrites. The change goes in before WriteObj makes the record a write request.
    TFrameRec rec = reply;
    change(rec.Data);
    WriteObj(&rec);
    return line.send(rec);
}

} // namespace

TEST(SimInstrument, KeepsWhatIsWrittenAndReadsItBack)
{
    Line line;
    const QByteArray info = line.read(1);
    ASSERT_EQ(info.size(), vt31sim::DeviceInfoLength);
    // Copied at once, since each further exchange replaces the context's reply.
    const TFrameRec infoReply = line.ctx.Reply;
    ASSERT_EQ(writeBack(line, infoReply,
                  [](uint8_t *d) {
                      d[11] = 0x44; // service date
                      // The 13 bytes are the 12 characters of the name and the zero that ends it.
                      std::memcpy(d + 16, "NEW LICENSEE\0", 13);
                      d[32] = 7;
                      d[33] = 203;
                      d[0] = 'X'; // the identity is the instrument's own
                  }),
        GoodState);
    // A write is acknowledged with mode 5.
    EXPECT_EQ(line.ctx.Reply.Mode, 5);
    const QByteArray info2 = line.read(1);
    EXPECT_EQ(info2[11], 0x44);
    EXPECT_EQ(info2.mid(16, 13), QByteArray("NEW LICENSEE\0", 13));
    EXPECT_EQ(info2[32], 7);
    // 203 does not fit a signed char and would compare as -53 where char is signed, hence the
    // cast. The 7 above needs none.
    EXPECT_EQ(quint8(info2[33]), 203);
    // Bytes 0 to 10 come back as first read, so the 'X' written to byte 0 was ignored while byte
    // 11 just behind them was taken.
    EXPECT_EQ(info2.left(11), info.left(11));

    line.read(4);
    ASSERT_EQ(writeBack(line, line.ctx.Reply,
                  [](uint8_t *d) {
                      d[68] = 2;
                      d[71] = 12;
                  }),
        GoodState);
    const QByteArray setUp = line.read(4);
    EXPECT_EQ(setUp[68], 2);
    EXPECT_EQ(setUp[71], 12);

    // Object 5 is read with the set's index as its one data byte. The set that comes back begins
    // with the same index, so it can be changed and written back as it is.
    QByteArray set = line.read(5, QByteArray(1, char(3)));
    ASSERT_EQ(set.size(), vt31sim::LimitSetLength);
    set[5] = 0x21;
    set[6] = 0x00;
    TFrameRec w = callerRecord(5, set);
    WriteObj(&w);
    ASSERT_EQ(line.send(w), GoodState);
    EXPECT_EQ(line.read(5, QByteArray(1, char(3))), set);

    // An entry is its number and 16 bytes of text: 15 characters, padded with spaces, and a zero.
    // Number 205 is the 0xcd asked for below.
    QByteArray entry(1, char(205));
    entry += QByteArray("NEW NAME       ") + '\0';
    w = callerRecord(6, entry);
    WriteObj(&w);
    ASSERT_EQ(line.send(w), GoodState);
    EXPECT_EQ(line.read(6, QByteArray::fromHex("cd")), entry);

    QByteArray options = line.read(20);
    options[0] = 0x12;
    options[1] = 0x7D; // 125 s
    options[3] = 2;
    options[15] = 99; // the block count is the instrument's
    TFrameRec o {};
    std::memcpy(o.Data, options.constData(), 18);
    // The recorder options have their own request builder, which works on the 18 bytes placed in
    // the record, not on a record from callerRecord.
    SetObj20(&o);
    ASSERT_EQ(line.send(o), GoodState);
    const QByteArray options2 = line.read(20);
    EXPECT_EQ(options2.left(15), options.left(15));
    // From byte 15 on, the instrument's own values must stand, so the 99 is dropped. A default
    // instrument can serve as the reference because the line was also made with default options.
    EXPECT_EQ(options2.mid(15), SimInstrument().recorderOptions().mid(15));
}

TEST(SimInstrument, ResetsObjectsToDefaultsOnAnEmptyWrite)
{
    // Never written to, this one supplies the defaults that the instrument on the line has to
    // return to.
    const SimInstrument fresh;
    Line line;
    // Change every object that can be reset, then reset it.
    const QByteArray setUp(vt31sim::SetUpLength, 'x');
    QByteArray set = fresh.limitSet(0);
    set[5] = 1;
    QByteArray entry(1, char(0));
    entry += QByteArray(16, 'Q');
    for (const auto &[obj, data] :
        { std::pair<int, QByteArray>(4, setUp), { 5, set }, { 6, entry } }) {
        TFrameRec rec = callerRecord(quint8(obj), data);
        WriteObj(&rec);
        ASSERT_EQ(line.send(rec), GoodState) << obj;
    }
    // Shows that the set-up really changed. Without this the comparisons at the end could pass
    // even if neither the write nor the reset did anything.
    ASSERT_NE(line.read(4), fresh.setUp());
    for (int obj : { 4, 5, 6 }) {
        // A write without data is the reset. Objects 5 and 6 get no index with it, yet their entry
        // 0 must be back at its default.
        TFrameRec rec = callerRecord(quint8(obj), {});
        WriteObj(&rec);
        ASSERT_EQ(line.send(rec), GoodState) << obj;
        EXPECT_EQ(line.ctx.Reply.Mode, 5);
    }
    EXPECT_EQ(line.read(4), fresh.setUp());
    EXPECT_EQ(line.read(5, QByteArray(1, char(0))), fresh.limitSet(0));
    EXPECT_EQ(line.read(6, QByteArray(1, char(0))), fresh.listEntry(0));
}

TEST(SimInstrument, AnswersEveryObjectOfTheLogin)
{
    // The versions on either side of the layout changes, so both sensor record lengths are met at
    // their limits.
    for (quint16 firmware : { 208, 209, 213, 214 }) {
        SCOPED_TRACE(firmware);
        SimOptions options;
        options.firmware = firmware;
        options.sensors = 3;
        Line line(options);
        const bool shortRecords = firmware >= 209 && firmware <= 213;
        // The version has its low byte at 5 and its high byte at 6: 214 is 0xD6 followed by 0.
        EXPECT_EQ(quint8(line.read(1)[5]) | (quint8(line.read(1)[6]) << 8), firmware);
        EXPECT_EQ(line.read(3).size(), 4);
        EXPECT_EQ(line.read(4).size(), vt31sim::SetUpLength);
        EXPECT_EQ(line.read(20).size(), vt31sim::RecorderOptionsLength);
        EXPECT_EQ(line.read(30).size(), vt31sim::OnlineLength);
        // Slots 3 to 7 have no sensor and must still answer, with no data but a good state. A
        // reader can so tell an empty slot from a line that is silent.
        for (int ch = 0; ch < 8; ++ch) {
            const int expected
                = ch < 3 ? (shortRecords ? vt31sim::SensorLengthB : vt31sim::SensorLengthA) : 0;
            EXPECT_EQ(line.read(quint8(10 + ch)).size(), expected) << ch;
            EXPECT_EQ(line.ctx.Reply.State, GoodState);
        }
        for (int k = 0; k < vt31sim::LimitSetCount; ++k)
            EXPECT_EQ(line.read(5, QByteArray(1, char(k)))[0], k);
        // The ten users, then the locations ten at a time.
        const QByteArray users = line.read(6, QByteArray::fromHex("c8c9cacbcccdcecfd0d1"));
        // One request names ten entries, 200 to 209, and the answer joins them in that order. The
        // last begins at 9 * 17 = 153 with its own number.
        ASSERT_EQ(users.size(), 10 * vt31sim::ListEntryLength);
        EXPECT_EQ(quint8(users[9 * 17]), 209);
    }
}

TEST(SimInstrument, PlaysKeysAndRecorderCommands)
{
    Line line;
    TFrameRec rec {};
    WriteObjKey(&rec, 1, 1);
    ASSERT_EQ(line.send(rec), GoodState);
    WriteObjKey(&rec, 4, 2);
    ASSERT_EQ(line.send(rec), GoodState);
    // Both presses are kept in the order sent, each with its key and kind of press.
    ASSERT_EQ(line.sim.keyPresses().size(), 2);
    EXPECT_EQ(line.sim.keyPresses()[1].key, 4);
    EXPECT_EQ(line.sim.keyPresses()[1].press, 2);

    // Recording is switched off first, so that the 'E' below has a visible effect whatever the
    // starting state.
    WriteObj21(&rec, 'D');
    ASSERT_EQ(line.send(rec), GoodState);
    EXPECT_FALSE(line.sim.recording());
    WriteObj21(&rec, 'E');
    ASSERT_EQ(line.send(rec), GoodState);
    EXPECT_TRUE(line.sim.recording());

    // There must be something logged beforehand, or the zero after 'C' would prove nothing.
    ASSERT_GT(quint8(line.read(20)[15]), 0);
    WriteObj21(&rec, 'C');
    ASSERT_EQ(line.send(rec), GoodState);
    EXPECT_EQ(line.read(20)[15], 0);
    ReadObj21(&rec, 'S');
    ASSERT_EQ(line.send(rec), GoodState);
    // With the log cleared, a start request gets a valid answer without data. The same empty
    // answer ends a normal read-out, so an empty log needs no special case in the reader.
    EXPECT_EQ(replyDlc(line.ctx.Reply), 0);
}

TEST(SimInstrument, GivesItsDataloggerBlockByBlock)
{
    SimOptions options;
    options.logger.sessions = 4;
    options.logger.length = 60;
    Line line(options);
    const QList<QByteArray> blocks = line.sim.recorderBlocks();
    ASSERT_GT(blocks.size(), 3);
    // The block count in the options, low byte first, tells a reader beforehand how many blocks
    // will come.
    const QByteArray announced = line.read(20);
    EXPECT_EQ(quint8(announced[15]) | (quint8(announced[16]) << 8), blocks.size());

    TFrameRec rec {};
    ReadObj21(&rec, 'S');
    QList<QByteArray> got;
    // The bound keeps the test from running forever if the empty closing answer never comes.
    for (int guard = 0; guard < 1000; ++guard) {
        ASSERT_EQ(line.send(rec), GoodState);
        if (replyDlc(line.ctx.Reply) == 0)
            break;
        got.append(replyData(line.ctx.Reply));
        // Blocks carry their number in the first two bytes, counted from 1, so it equals the
        // list's size right after the append.
        EXPECT_EQ(quint8(got.last()[0]) | (quint8(got.last()[1]) << 8), got.size());
        // 'S' asks for the first block and 'N' for the one after it, so the next request is built
        // only once the current block has been checked.
        ReadObj21(&rec, 'N');
    }
    EXPECT_EQ(got, blocks);
}

TEST(SimInstrument, StaysSilentOnWhatItDoesNotUnderstand)
{
    Line line;
    TFrameRec rec {};
    ReadObject(&rec, 99);
    EXPECT_EQ(line.send(rec), 0);
    EXPECT_TRUE(line.lastAnswer.isEmpty());

    // Valid sets run from 0 to 33, so 34 is the first index past the end.
    rec = callerRecord(5, QByteArray(1, char(34))); // no such limit set
    ReadObjDat(&rec);
    EXPECT_EQ(line.send(rec), 0);

    // The data must be of the wrong length but not empty, because an empty write to object 4 is a
    // reset and gets an answer.
    rec = callerRecord(4, QByteArray(10, 'x')); // wrong length
    WriteObj(&rec);
    EXPECT_EQ(line.send(rec), 0);

    ReadObject(&rec, 1);
    QByteArray damaged = nativeRequest(rec);
    // Flipping the lowest bit of the last byte spoils an otherwise well-formed request. It goes
    // straight to the instrument because send would build a correct one from the record.
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
    EXPECT_TRUE(line.sim.feed(damaged).isEmpty());
}

TEST(SimInstrument, FindsARequestAfterGarbageAndAnswersSplitInput)
{
    Line line;
    TFrameRec rec {};
    ReadObject(&rec, 3);
    const QByteArray request = nativeRequest(rec);
    // The noise comes first and the request breaks off after three bytes. The instrument has to
    // skip the one and keep the other until the next feed completes it.
    QByteArray answer = line.sim.feed(QByteArray::fromHex("a5a55a5100") + request.left(3));
    EXPECT_TRUE(answer.isEmpty());
    answer = line.sim.feed(request.mid(3));
    // This exchange bypasses send, so the answer is decoded in a context of its own.
    TRxContext ctx {};
    feedBytes(ctx, answer);
    EXPECT_EQ(ctx.Reply.State, GoodState);
    EXPECT_EQ(ctx.Reply.Obj, 3);
}

TEST(SimInstrument, SendsABadNativeChecksumWhenAsked)
{
    SimOptions options;
    options.badNativeChecksum = true;
    Line line(options);
    TFrameRec rec {};
    ReadObject(&rec, 1);
    const int state = line.send(rec);
    EXPECT_GE(state, 0x11);
    // Bits 0x10 and 0x01 must both be set, whatever other bits are. The good state 0x20 would give
    // 0 here.
    EXPECT_EQ(state & 0x11, 0x11);
}

TEST(SimInstrument, StaysOffAfterTheOffKeyWhenAsked)
{
    SimOptions options;
    options.stayOffAfterKeyOff = true;
    Line line(options);
    TFrameRec rec {};
    // The key press itself is still acknowledged, and the silence starts with the next request.
    // Without the option the same press leaves the instrument answering, as the recorder commands
    // in PlaysKeysAndRecorderCommands rely on.
    WriteObjKey(&rec, 4, 2);
    ASSERT_EQ(line.send(rec), GoodState);
    EXPECT_TRUE(line.sim.switchedOff());
    ReadObject(&rec, 1);
    EXPECT_EQ(line.send(rec), 0);
}
