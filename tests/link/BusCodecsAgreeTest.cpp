// The program's bus frame codec and the simulator's own, written apart from the same protocol
// description, must agree byte for byte: every serial test trusts the simulator's side.
#include "BusFrame.h"
#include "Chksum.h"
#include "SimBusFrame.h"
#include "SimStation.h"

#include <gtest/gtest.h>

namespace {

// QByteArray hands out char pointers, while the program's decoder takes quint8. The result points
// into a, so a must outlive its use.
const quint8 *bytes(const QByteArray &a)
{
    return reinterpret_cast<const quint8 *>(a.constData());
}

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// Data ending in the CRC of the header and the bytes before it: the frame's own CRC is 0000.
QByteArray dataClosingTheCrc(quint8 address, quint8 obj, int mode, const QByteArray &head)
{
    // The two closing bytes count as data, so the length field must already include them when the
    // CRC is taken: head "abc" gives dlc 5.
    const int dlc = int(head.size()) + 2;
    QByteArray body = hex("004825");
    body[0] = char(address);
    body += char(obj);
    // Mode fills the top three bits and the length the low 13, high byte first. Mode 4 with dlc 5
    // is 0x8005 and goes out as 80 05.
    body += char((mode << 13 | dlc) >> 8);
    body += char(dlc & 0xFF);
    body += head;
    const quint16 crc = vt31sim::modbusCrc(body);
    // A CRC run over bytes followed by their own CRC, low byte first, ends at 0. With the two
    // bytes swapped, the cases below would lose their 0000.
    return head + char(crc & 0xFF) + char(crc >> 8);
}

} // namespace

TEST(BusCodecsAgree, PublishedAndWorkedExamples)
{
    // The check value of CRC-16/MODBUS, and the exchange of the simulator's description.
    EXPECT_EQ(vt31sim::modbusCrc("123456789"), 0x4B37);
    // No input leaves the register at its start value.
    EXPECT_EQ(vt31sim::modbusCrc({}), 0xFFFF);
    const QByteArray request = hex("014825012000A2C8");
    // Object 1 follows the 01 48 25 header, then mode 1 with length 0 as 0x2000.
    EXPECT_EQ(vt31sim::busFrame(1, 1, 1, {}), request);
    EXPECT_EQ(buildBusFrame(1, 1, 1, {}), request);
    const QByteArray poll = hex("014825000000EAC8");
    EXPECT_EQ(buildBusPoll(1, {}), poll);
    EXPECT_TRUE(vt31sim::busCrcRight(poll));
    EXPECT_TRUE(vt31sim::busHeader(poll).poll);
    // The second byte is 0x48 with its top bit set, C8, which marks an exception. With the code
    // and the CRC the frame is five bytes long.
    const struct
    {
        quint8 code;
        QByteArray wire;
    } exceptions[] = { { 5, hex("01C805B7C3") }, { 6, hex("01C806F7C2") } };
    for (const auto &e : exceptions) {
        EXPECT_EQ(vt31sim::busException(1, e.code), e.wire);
        EXPECT_EQ(buildBusException(1, e.code), e.wire);
    }
}

TEST(BusCodecsAgree, FramesChecksumsAndFields)
{
    QByteArray allValues;
    for (int i = 0; i < 256; ++i)
        allValues += char(i);
    const struct
    {
        const char *name;
        quint8 address, obj;
        int mode;
        QByteArray data;
    } cases[] = {
        { "no data", 1, 1, 1, {} },
        { "one byte", 17, 21, 1, "S" },
        { "highest address, object and mode bits", 255, 255, 7, hex("FF") },
        { "header and sync bytes inside the data go out as they are", 9, 5, 2,
            hex("0948250500A55A41FF00") },
        { "every byte value", 3, 30, 4, allValues },
        { "longest record", 250, 21, 4, QByteArray(290, char(0xFF)) },
        { "longest record of zeros", 1, 21, 4, QByteArray(290, '\0') },
        { "CRC of 0000", 7, 4, 4, dataClosingTheCrc(7, 4, 4, "abc") },
        { "two data bytes that close the CRC to 0000", 2, 0x7E, 5,
            dataClosingTheCrc(2, 0x7E, 5, {}) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray sim = vt31sim::busFrame(c.address, c.obj, c.mode, c.data);
        const QByteArray program = buildBusFrame(c.address, c.obj, c.mode, c.data);
        // A mismatch ends the test here, since the checks below read one side's frame with the
        // other side's code.
        ASSERT_EQ(sim.toHex(' '), program.toHex(' '));
        ASSERT_EQ(sim.size(), c.data.size() + BusFrameOverhead);
        const QByteArrayView body = QByteArrayView(sim).chopped(2);
        // body is a view into sim without its last two bytes, so both checksum routines run over
        // just what the frame's CRC covers.
        EXPECT_EQ(vt31sim::modbusCrc(body), BlockChecksum(body.data(), qint32(body.size())));

        // Each side reads the other's frame: the program as a reply, the station as a request.
        const BusReply reply = decodeBusReply(bytes(sim), int(sim.size()));
        EXPECT_EQ(reply.kind, BusReply::Answer);
        EXPECT_EQ(reply.obj, c.obj);
        EXPECT_EQ(reply.mode, c.mode);
        EXPECT_EQ(reply.dlc, c.data.size());
        EXPECT_TRUE(vt31sim::busCrcRight(program));
        const vt31sim::BusHeader header = vt31sim::busHeader(program);
        EXPECT_EQ(header.address, c.address);
        EXPECT_EQ(header.obj, c.obj);
        EXPECT_EQ(header.mode, c.mode);
        EXPECT_EQ(header.dlc, c.data.size());
        EXPECT_FALSE(header.poll);
        const QByteArray poll = buildBusPoll(c.address, c.data);
        vt31sim::BusRequestReader reader;
        // Both frames arrive in one block, so the reader must find the border itself. The poll
        // says length 0 but carries the request's data, so its end does not follow from its own
        // header.
        const QList<QByteArray> frames = reader.feed(program + poll);
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(frames[0], program);
        EXPECT_EQ(frames[1], poll);
        EXPECT_TRUE(vt31sim::busHeader(poll).poll);

        // A bit that flips anywhere is seen by both.
        for (qsizetype at : { qsizetype(0), qsizetype(5), sim.size() - 2, sim.size() - 1 }) {
            QByteArray damaged = sim;
            damaged[at] = char(damaged[at] ^ 0x10);
            EXPECT_FALSE(vt31sim::busCrcRight(damaged)) << at;
            EXPECT_EQ(busReplyResult(bytes(damaged), int(damaged.size())), -1) << at;
        }
    }

    // One byte more than a record holds: built alike, and a frame to neither reader.
    const QByteArray tooLong(291, 'x');
    const QByteArray sim = vt31sim::busFrame(1, 21, 4, tooLong);
    ASSERT_EQ(sim, buildBusFrame(1, 21, 4, tooLong));
    // The CRC is right on these 299 bytes, so it is the length of 291 that makes the frame
    // unacceptable.
    EXPECT_EQ(decodeBusReply(bytes(sim), int(sim.size())).kind, BusReply::BadLength);
    vt31sim::BusRequestReader reader;
    EXPECT_TRUE(reader.feed(sim).isEmpty());
}

TEST(BusCodecsAgree, ExceptionReplies)
{
    for (const quint8 address : { 0, 1, 250, 255 }) {
        // 0xFF is a code outside the three named ones. The cast gives it the type of the others,
        // which a braced loop list needs.
        for (const quint8 code : { vt31sim::StationNoReply, vt31sim::StationAccepted,
                 vt31sim::StationBusy, quint8(0xFF) }) {
            const QByteArray sim = vt31sim::busException(address, code);
            EXPECT_EQ(sim, buildBusException(address, code)) << int(address) << ' ' << int(code);
            const BusReply reply = decodeBusReply(bytes(sim), int(sim.size()));
            EXPECT_EQ(reply.kind, BusReply::Exception);
            EXPECT_EQ(reply.address, address);
            EXPECT_EQ(reply.exceptionCode, code);
            EXPECT_EQ(reply.isNoReplyException(), code == vt31sim::StationNoReply);
        }
    }
}
