#include "Chksum.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The textbook bit-by-bit form of the same CRC, to hold the tables against.
quint16 crcBitwise(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

} // namespace

TEST(BlockChecksum, PublishedVectors)
{
    struct Case
    {
        QByteArray bytes;
        int len;
        quint16 crc;
    };
    const Case cases[] = {
        { "123456789", 9, 0x4B37 }, // the published check value
        { "", 0, 0xFFFF },
        { "abc", 0, 0xFFFF },
        { "abc", -5, 0xFFFF },
        { QByteArray::fromHex("01030000000A"), 6, 0xCDC5 }, // goes out as C5 CD
        { QByteArray::fromHex("00"), 1, 0x40BF },
        { QByteArray::fromHex("FF"), 1, 0x00FF },
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlockChecksum(c.bytes.constData(), c.len), c.crc) << c.bytes.toHex().constData();
    EXPECT_EQ(BlockChecksum(nullptr, 4), 0xFFFF);
}

TEST(BlockChecksum, FrameFollowedByItsCrcGivesZero)
{
    // A 6-byte request goes out as 8 bytes, CRC low byte first.
    QByteArray frame = QByteArray::fromHex("014825010000");
    const quint16 crc = BlockChecksum(frame.constData(), 6);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    EXPECT_EQ(BlockChecksum(frame.constData(), 8), 0);
    // The other byte order does not close the frame.
    std::swap(frame[6], frame[7]);
    if (frame[6] != frame[7]) {
        EXPECT_NE(BlockChecksum(frame.constData(), 8), 0);
    }
}

TEST(BlockChecksum, TablesAgreeWithBitwiseForm)
{
    QRandomGenerator rng(20261217);
    for (int n = 0; n < 300; ++n) {
        QByteArray bytes(n, '\0');
        for (char &c : bytes)
            c = static_cast<char>(rng.bounded(256));
        ASSERT_EQ(BlockChecksum(bytes.constData(), n), crcBitwise(bytes)) << "length " << n;
    }
}
