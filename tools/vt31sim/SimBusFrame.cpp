/*
 * Builds and takes apart the bus frames of the docking station. busFrame and busException put the
 * bytes together and end with the same CRC step, busCrcRight checks that CRC, and busHeader splits
 * the header without checking anything, so length and CRC have to be looked at separately.
 */
#include "SimBusFrame.h"

namespace vt31sim {

namespace {

    void appendCrc(QByteArray &frame)
    {
        const quint16 crc = modbusCrc(frame);
        frame.append(static_cast<char>(crc & 0xFF));
        frame.append(static_cast<char>(crc >> 8));
    }

} // namespace

// The ASCII text "123456789" gives 4B37h, a handy test after a change.
quint16 modbusCrc(QByteArrayView bytes)
{
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = crc & 1;
            crc >>= 1;
            if (carry)
                crc ^= 0xA001;
        }
    }
    return crc;
}

bool busCrcRight(QByteArrayView frame)
{
    if (frame.size() < BusCrcSize)
        return false;
    const qsizetype body = frame.size() - BusCrcSize;
    const quint16 crc = modbusCrc(frame.first(body));
    return static_cast<quint8>(frame[body]) == (crc & 0xFF)
        && static_cast<quint8>(frame[body + 1]) == (crc >> 8);
}

QByteArray busFrame(quint8 address, quint8 obj, int mode, QByteArrayView data)
{
    // Cutting at 1FFFh keeps the length from running into the three mode bits above it.
    const qsizetype dlc = qMin<qsizetype>(data.size(), 0x1FFF);
    const unsigned modeDlc = (unsigned(mode) & 7u) << 13 | unsigned(dlc);
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(BusByte1));
    frame.append(static_cast<char>(BusByte2));
    frame.append(static_cast<char>(obj));
    frame.append(static_cast<char>(modeDlc >> 8));
    frame.append(static_cast<char>(modeDlc & 0xFF));
    frame.append(data.first(dlc));
    appendCrc(frame);
    return frame;
}

QByteArray busException(quint8 address, quint8 code)
{
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(BusByte1 | BusExceptionBit));
    frame.append(static_cast<char>(code));
    appendCrc(frame);
    return frame;
}

BusHeader busHeader(QByteArrayView frame)
{
    // Bytes are read as unsigned, since a signed char would spoil the shifts. With 61h 22h in
    // bytes 4 and 5 the mode is 3 and dlc is 122h, or 290.
    const auto byte = [&frame](int i) { return static_cast<quint8>(frame[i]); };
    BusHeader h;
    h.address = byte(0);
    h.obj = byte(3);
    h.mode = byte(4) >> 5;
    h.dlc = (byte(4) & 0x1F) << 8 | byte(5);
    h.poll = h.obj == 0 && byte(4) == 0 && byte(5) == 0;
    return h;
}

} // namespace vt31sim
