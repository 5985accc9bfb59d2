// Block checksum of the instrument link: CRC-16/MODBUS.
#pragma once

#include <QtGlobal>

// CRC-16/MODBUS of Buf[0 .. Len - 1] (poly 8005h reflected, start FFFFh, no final XOR).
// A Len of 0 or less gives FFFFh. Over a frame followed by its own CRC, low byte first,
// the result is 0.
quint16 BlockChecksum(const void *Buf, qint32 Len);
