/*
 * Checks the bus frame builders, the reply decoder and the readers of record fields against fixed
 * bytes, without a port or a station. Frames are built by the program or laid out by hand and
 * closed with appendBusCrc, then read in two ways. busReplyResult gives the byte count, 0 for too
 * few bytes or -1 for a wrong CRC, while decodeBusReply also judges the length and names the kind.
 * A frame with a right CRC and a wrong length therefore has a positive result but the kind
 * BadLength. The last test reads mode, length and receive state straight from a record.
 */
#include "BusFrame.h"
#include "Chksum.h"
#include "FrameRec.h"

#include <gtest/gtest.h>

namespace {

const quint8 *bytes(const QByteArray &a)
{
    return reinterpret_cast<const quint8 *>(a.constData());
}

} // namespace

TEST(BusFrame, RequestLayout)
{
    const QByteArray f = buildBusFrame(7, 20, 2, QByteArray("\x01\x02\x03", 3));
    ASSERT_EQ(f.size(), 3 + BusFrameOverhead);
    EXPECT_EQ(f.left(9).toHex(), QByteArray("074825144003010203")); // mode 2, Dlc 3, high first
    // The CRC covers the six header bytes and the three data bytes, that is, everything before it.
    const quint16 crc = BlockChecksum(f.constData(), 9);
    EXPECT_EQ(quint8(f[9]), crc & 0xFF);
    EXPECT_EQ(quint8(f[10]), crc >> 8);

    // A poll is object 0, mode/length 0, and carries the request's data: as long as it.
    const QByteArray poll = buildBusPoll(7, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(poll.size(), f.size());
    EXPECT_EQ(poll.left(9).toHex(), QByteArray("074825000000010203"));
    // The length field says 0 while three data bytes follow, yet the full size comes back: this
    // function does not compare the two.
    EXPECT_EQ(busReplyResult(bytes(poll), int(poll.size())), poll.size());
}

TEST(BusFrame, DecodeReplies)
{
    struct Case
    {
        const char *name;
        QByteArray reply;
        int result;
        BusReply::Kind kind;
    };
    QByteArray badCrc = buildBusFrame(1, 4, 4, QByteArray(10, 'x'));
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 1);
    // 80 05 is mode 4 with length 5. The right CRC appended below lets the frame get as far as the
    // length check.
    QByteArray lengthLies = QByteArray::fromHex("0148250180050102"); // says 5, carries 2
    appendBusCrc(lengthLies);
    // The field and the real size agree at 300 (0x012C) and the CRC is right, so the record's
    // limit is the one thing left to break.
    QByteArray tooLong(6, '\0');
    tooLong[1] = char(BusFunction);
    tooLong[4] = char(0x01); // Dlc 300 does not fit a record
    tooLong[5] = char(0x2C);
    tooLong.append(300, 'd');
    appendBusCrc(tooLong);
    QByteArray fourBytes = QByteArray::fromHex("0148");
    appendBusCrc(fourBytes);

    // A good answer's result is its data plus 8 bytes: 10 gives 18, and the full record of 290
    // gives 298.
    const Case cases[] = {
        { "empty", QByteArray(), 0, BusReply::TooShort },
        { "three bytes", QByteArray::fromHex("014825"), 0, BusReply::TooShort },
        { "bad crc", badCrc, -1, BusReply::BadCrc },
        { "no reply", buildBusException(1, 4), 5, BusReply::Exception },
        { "busy", buildBusException(1, 6), 5, BusReply::Exception },
        { "answer", buildBusFrame(1, 4, 4, QByteArray(10, 'x')), 18, BusReply::Answer },
        { "full record", buildBusFrame(1, 21, 4, QByteArray(290, 'x')), 298, BusReply::Answer },
        { "empty answer", buildBusFrame(1, 21, 4, QByteArray()), 8, BusReply::Answer },
        { "length lies", lengthLies, 10, BusReply::BadLength },
        { "longer than a record", tooLong, 308, BusReply::BadLength },
        { "four bytes, crc right", fourBytes, 4, BusReply::BadLength },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.reply.size());
        EXPECT_EQ(busReplyResult(bytes(c.reply), n), c.result);
        const BusReply r = decodeBusReply(bytes(c.reply), n);
        EXPECT_EQ(r.kind, c.kind);
    }

    const BusReply silent = decodeBusReply(bytes(buildBusException(3, 4)), 5);
    EXPECT_TRUE(silent.isNoReplyException());
    EXPECT_EQ(silent.address, 3);
    EXPECT_FALSE(decodeBusReply(bytes(buildBusException(3, 6)), 5).isNoReplyException());

    const QByteArray answer = buildBusFrame(1, 30, 4, QByteArray("abc"));
    const BusReply a = decodeBusReply(bytes(answer), int(answer.size()));
    EXPECT_EQ(a.obj, 30);
    EXPECT_EQ(a.mode, 4);
    EXPECT_EQ(a.dlc, 3);
}

TEST(FrameRec, RequestFieldsReadHighByteFirst)
{
    TFrameRec rec {};
    // 0x41 is 010 00001 in bits: the top three give mode 2, the low five are the high part of the
    // length, 0x01 before 0x03.
    rec.ModeDlc[0] = 0x41; // mode 2, Dlc 0x0103
    rec.ModeDlc[1] = 0x03;
    EXPECT_EQ(requestMode(rec), 2);
    EXPECT_EQ(requestDlc(rec), 0x103);
    // The same two bytes read low byte first and with no mode taken off, so the two length readers
    // cannot stand in for each other.
    EXPECT_EQ(recordDlc(rec), 0x0341);

    struct StateCase
    {
        quint8 state;
        bool good, checksumError, receiving;
    };
    // No state belongs to two classes, and 0x00, 0x42 and 0xFF belong to none, so "not good" does
    // not mean a checksum error.
    const StateCase states[] = {
        { 0x00, false, false, false },
        { 0x01, false, false, true },
        { 0x10, false, false, true },
        { 0x11, false, true, false },
        { 0x12, true, false, false },
        { 0x31, false, true, false },
        { 0x42, false, false, false },
        { 0x20, true, false, false },
        { 0xFF, false, false, false },
    };
    for (const StateCase &s : states) {
        EXPECT_EQ(rxStateGood(s.state), s.good) << int(s.state);
        EXPECT_EQ(rxStateChecksumError(s.state), s.checksumError) << int(s.state);
        EXPECT_EQ(rxStateReceiving(s.state), s.receiving) << int(s.state);
    }
}
