// The value stream of the data files: one tag byte and a little-endian payload per value, after
// an 81-byte header. ValueReader and ValueWriter move the file in large blocks; every record's
// ReadData and WriteData (Devdat.h) go through them.
#pragma once

#include "DevdatError.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace valuetag {
constexpr quint8 False = 0x08, True = 0x09, Int8 = 0x02, Int16 = 0x03, Int32 = 0x04,
                 Extended = 0x05, String = 0x06, LString = 0x0C;
}

constexpr int DataFileHeaderSize = 81;
// "Zel Windows Interface data file Ver: 3.50", CR, LF, NUL, 1Ah, 36 zero bytes.
extern const char DataFileHeader[DataFileHeaderSize];

// The 10-byte extended form: significand with explicit integer bit, then sign and exponent.
// A double converts exactly; reading rounds to the nearest double, ties to even.
void doubleToExtended(double value, unsigned char out[10]);
double extendedToDouble(const unsigned char in[10]);

class ValueReader
{
public:
    // Reads from the device's current position.
    explicit ValueReader(QIODevice &device);

    qint32 readInteger();
    double readFloat();
    QByteArray readText();
    bool readBool();
    void readRaw(void *data, qsizetype size);
    quint8 readTag();
    // The bytes that are left to read; lists pre-size no further than these can fill.
    qint64 remaining() const;

    // Direct access to the buffered bytes for the hot loops: at least `size` bytes at the
    // returned pointer, or null when fewer are buffered (the caller then takes the slow path).
    const unsigned char *peek(qsizetype size)
    {
        if (m_end - m_pos < size && !fill(size))
            return nullptr;
        return m_buffer.get() + m_pos;
    }
    void skip(qsizetype size) { m_pos += size; }
    qsizetype buffered() const { return m_end - m_pos; }

    // Payload size of an integer tag; throws InvalidProperty for any other tag.
    static qsizetype integerSize(quint8 tag)
    {
        if (tag == valuetag::Int8)
            return 1;
        if (tag == valuetag::Int16)
            return 2;
        if (tag == valuetag::Int32)
            return 4;
        invalidTag();
    }
    // The integer after a tag already taken, from at least 4 readable bytes at p.
    static qint32 integerPayload(quint8 tag, const unsigned char *&p)
    {
        if (tag == valuetag::Int8)
            return static_cast<qint8>(*p++);
        qint32 value = 0;
        if (tag == valuetag::Int16) {
            qint16 v;
            std::memcpy(&v, p, 2);
            value = qFromLittleEndian(v);
            p += 2;
        } else if (tag == valuetag::Int32) {
            std::memcpy(&value, p, 4);
            value = qFromLittleEndian(value);
            p += 4;
        } else {
            invalidTag();
        }
        return value;
    }
    [[noreturn]] static void invalidTag();

private:
    // Makes `size` bytes available; false at the end of the data.
    bool fill(qsizetype size);
    void need(qsizetype size)
    {
        if (m_end - m_pos < size && !fill(size))
            throw EDevdatError(EDevdatError::ReadError);
    }

    QIODevice &m_device;
    std::unique_ptr<unsigned char[]> m_buffer;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    qint64 m_deviceLeft = 0; // bytes after the buffered ones, when the device knows its size
};

class ValueWriter
{
public:
    explicit ValueWriter(QIODevice &device);

    void writeInteger(qint32 value);
    void writeFloat(double value);
    void writeText(QByteArrayView text);
    void writeBool(bool value);
    void writeRaw(const void *data, qsizetype size);
    // Room for `size` bytes at the returned pointer; commit() what was used.
    unsigned char *reserve(qsizetype size)
    {
        if (m_size - m_pos < size)
            flushBuffer();
        return m_buffer.get() + m_pos;
    }
    void commit(qsizetype size) { m_pos += size; }
    // Writes out what is buffered; throws WriteError when the device takes less.
    void flush() { flushBuffer(); }

    // The bytes that fit before the buffer must be written out.
    qsizetype room() const { return m_size - m_pos; }

    static unsigned char *putInteger(unsigned char *p, qint32 value)
    {
        if (value >= -128 && value <= 127) {
            *p++ = valuetag::Int8;
            *p++ = static_cast<unsigned char>(static_cast<qint8>(value));
        } else if (value >= -32768 && value <= 32767) {
            *p++ = valuetag::Int16;
            qToLittleEndian<qint16>(static_cast<qint16>(value), p);
            p += 2;
        } else {
            *p++ = valuetag::Int32;
            qToLittleEndian<qint32>(value, p);
            p += 4;
        }
        return p;
    }

private:
    void flushBuffer();

    QIODevice &m_device;
    std::unique_ptr<unsigned char[]> m_buffer;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
};

// Reads the 81 header bytes and compares them with DataFileHeader up to the first 1Ah of
// either.
bool CheckFileHeader(ValueReader &Reader);

// Opening data files: the open() call behind TDevice::OpenFile. Tests replace it to make a
// read-write open fail; returns the previous function.
using DataFileOpenFunction = int (*)(const char *path, int flags);
DataFileOpenFunction setDataFileOpenFunction(DataFileOpenFunction function);
