#include "Chksum.h"

#include <array>

namespace {

// The two byte tables of the table-driven Modbus CRC, built at compile time from the
// bitwise definition so that they cannot drift from it: hiTable gives the new high byte of
// the register, loTable the byte that is combined with the old high byte into the new low byte.
struct CrcTables
{
    std::array<quint8, 256> hi {};
    std::array<quint8, 256> lo {};
};

constexpr CrcTables makeTables()
{
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        t.hi[i] = static_cast<quint8>(crc >> 8);
        t.lo[i] = static_cast<quint8>(crc & 0xFFu);
    }
    return t;
}

constexpr CrcTables tables = makeTables();

static_assert(tables.hi[1] == 0xC0 && tables.lo[1] == 0xC1, "CRC table does not match Modbus");
static_assert(tables.hi[255] == 0x40 && tables.lo[255] == 0x40, "CRC table does not match Modbus");

} // namespace

quint16 BlockChecksum(const void *Buf, qint32 Len)
{
    quint16 value = 0xFFFF;
    if (!Buf || Len <= 0)
        return value;
    const auto *p = static_cast<const quint8 *>(Buf);
    for (qint32 n = 0; n < Len; ++n) {
        const quint8 i = static_cast<quint8>((value & 0xFF) ^ p[n]);
        value = static_cast<quint16>(tables.hi[i] * 256 + (tables.lo[i] ^ (value >> 8)));
    }
    return value;
}
