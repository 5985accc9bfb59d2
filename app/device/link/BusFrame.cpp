/*
 * Builds the request, poll and exception frames of the docking station bus and sorts received
 * bytes into reply kinds. The builders fill a byte array front to back and finish with
 * appendBusCrc, which must come last because its CRC covers what is already there. Decoding starts
 * with busReplyResult, and reads the header fields only once length and CRC have passed.
 */
#include "BusFrame.h"

#include "Chksum.h"
#include "FrameRec.h"

int busReplyResult(const quint8 *reply, int count)
{
    if (!reply || count < 4)
        return 0;
    return BlockChecksum(reply, count) == 0 ? count : -1;
}

void appendBusCrc(QByteArray &frame)
{
    const quint16 crc = BlockChecksum(frame.constData(), static_cast<qint32>(frame.size()));
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
}

QByteArray buildBusFrame(quint8 address, quint8 obj, int mode, QByteArrayView data)
{
    const int dlc = static_cast<int>(data.size()) & 0x1FFF;
    // Mode 2 with 19 data bytes gives 4013h, sent as 40h 13h.
    const int modeDlc = (mode & 0x7) << 13 | dlc;
    QByteArray frame;
    frame.reserve(dlc + BusFrameOverhead);
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(BusFunction));
    frame.append(static_cast<char>(BusSubFunction));
    frame.append(static_cast<char>(obj));
    frame.append(static_cast<char>(modeDlc >> 8));
    frame.append(static_cast<char>(modeDlc & 0xFF));
    frame.append(data.data(), dlc);
    appendBusCrc(frame);
    return frame;
}

QByteArray buildBusPoll(quint8 address, QByteArrayView requestData)
{
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(BusFunction));
    frame.append(static_cast<char>(BusSubFunction));
    frame.append(3, '\0');
    frame.append(requestData.data(), requestData.size());
    appendBusCrc(frame);
    return frame;
}

QByteArray buildBusException(quint8 address, quint8 code)
{
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(BusFunction | BusExceptionFlag));
    frame.append(static_cast<char>(code));
    appendBusCrc(frame);
    return frame;
}

BusReply decodeBusReply(const quint8 *reply, int count)
{
    BusReply r;
    const int result = busReplyResult(reply, count);
    if (result == 0)
        return r;
    if (result < 0) {
        r.kind = BusReply::BadCrc;
        return r;
    }
    r.address = reply[0];
    // Must precede the length checks: an exception frame has only 5 bytes and would otherwise end
    // as BadLength.
    if (reply[1] & BusExceptionFlag) {
        r.kind = BusReply::Exception;
        r.exceptionCode = reply[2];
        return r;
    }
    // Set in advance for both early returns below. Under 8 bytes obj, mode and dlc stay 0, while a
    // length that disagrees still leaves them filled in.
    r.kind = BusReply::BadLength;
    if (count < BusFrameOverhead)
        return r;
    r.obj = reply[3];
    const int modeDlc = reply[4] << 8 | reply[5];
    r.mode = modeDlc >> 13;
    r.dlc = modeDlc & 0x1FFF;
    if (r.dlc > FrameDataMax || r.dlc + BusFrameOverhead != count)
        return r;
    r.kind = BusReply::Answer;
    return r;
}
