// The docking station's own reading of the bus frame, written from the protocol description
// and sharing no code with the program's frame codec: the tests run the program against the
// simulator, and a framing mistake made on both ends alike would pass every one of them.
//
//   address, 48h, 25h, object, mode (top 3 bits) and Dlc (low 13 bits) high byte first,
//   Dlc data bytes, CRC-16/MODBUS over all bytes before it, low byte first.
//
// An exception reply: address, C8h (48h with bit 7), the code, CRC. The bytes go out as they
// are: the frame is found by its length, nothing is escaped.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace vt31sim {

constexpr quint8 BusByte1 = 0x48;
constexpr quint8 BusByte2 = 0x25;
constexpr quint8 BusExceptionBit = 0x80;
constexpr int BusHeaderSize = 6;
constexpr int BusCrcSize = 2;
// The most data an instrument record carries; a longer length field is not a frame.
constexpr int BusDataMax = 290;

// Exception codes of the station.
constexpr quint8 StationNoReply = 4; // the instrument did not answer, or nothing is pending
constexpr quint8 StationAccepted = 5; // request taken, poll for the answer
constexpr quint8 StationBusy = 6; // the answer is not ready yet

// CRC-16/MODBUS, bit by bit: reflected polynomial A001h, start FFFFh, no final XOR.
quint16 modbusCrc(QByteArrayView bytes);

// Whether the last two bytes of frame are the CRC of the bytes before them, low byte first.
bool busCrcRight(QByteArrayView frame);

// A frame with its CRC; data beyond what the 13-bit length field can say are left out.
QByteArray busFrame(quint8 address, quint8 obj, int mode, QByteArrayView data);

QByteArray busException(quint8 address, quint8 code);

// The fields of a frame's header (at least BusHeaderSize bytes).
struct BusHeader
{
    quint8 address = 0;
    quint8 obj = 0;
    int mode = 0;
    int dlc = 0;
    // A poll names neither object nor mode nor length; it carries its request's data.
    bool poll = false;
};

BusHeader busHeader(QByteArrayView frame);

} // namespace vt31sim
