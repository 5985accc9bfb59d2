// The RS-485 bus frame of the docking station: building requests and checking replies.
// Pure functions on bytes, shared by the bus module, the command engine and the simulator.
//
//   offset 0      station address
//          1      48h (bit 7 set in a reply: exception reply)
//          2      25h (in an exception reply: the exception code; 4 = the instrument is silent)
//          3      object number
//          4, 5   mode (top 3 bits) and Dlc (low 13 bits), high byte first
//          6      Dlc data bytes
//          6+Dlc  CRC-16/MODBUS over everything before it, low byte first
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// The bus frame starts at this byte of a TFrameRec, so a reply record holds 301 - 3 bytes.
constexpr int BusFrameOffset = 3;
constexpr int BusRxCapacity = 298;
constexpr int BusFrameOverhead = 8; // six header bytes and the CRC
constexpr quint8 BusFunction = 0x48;
constexpr quint8 BusSubFunction = 0x25;
constexpr quint8 BusExceptionFlag = 0x80;
constexpr quint8 BusExceptionNoReply = 4;

// What a bus transaction makes of the reply bytes it collected: their count when the CRC over
// all of them (its own included) is right, 0 for fewer than 4 bytes, -1 for a wrong CRC.
int busReplyResult(const quint8 *reply, int count);

// Appends the CRC over the whole of frame, low byte first.
void appendBusCrc(QByteArray &frame);

// A complete frame with CRC. modeDlc carries the mode in its top 3 bits; its low 13 bits are
// replaced by the length of data.
QByteArray buildBusFrame(quint8 address, quint8 obj, int mode, QByteArrayView data);

// The poll that follows a request whose data were requestData: object 0, mode/length 0, the
// request's data bytes unchanged, so a poll is as long as its request.
QByteArray buildBusPoll(quint8 address, QByteArrayView requestData);

// An exception reply: address, 48h with bit 7, code, CRC.
QByteArray buildBusException(quint8 address, quint8 code);

struct BusReply
{
    enum Kind {
        TooShort, // fewer than 4 bytes: no reply
        BadCrc,
        Exception, // bit 7 in byte 1; exceptionCode holds byte 2
        Answer, // an instrument reply whose length field agrees with the frame
        BadLength, // CRC right, but the length field disagrees with the frame or exceeds a record
    };
    Kind kind = TooShort;
    quint8 address = 0;
    quint8 exceptionCode = 0;
    quint8 obj = 0;
    int mode = 0;
    int dlc = 0; // Answer: the data are reply[6 .. 6 + dlc - 1]

    bool isNoReplyException() const
    {
        return kind == Exception && exceptionCode == BusExceptionNoReply;
    }
};

BusReply decodeBusReply(const quint8 *reply, int count);
