// The value-stream reader and writer, the extended-float conversion and every record's
// ReadData and WriteData.
#include "DevdatStream.h"

#include "Devdat.h"

#include <QSet>
#include <QtEndian>

#include <bit>
#include <limits>

// Turns a device with its sensors, channels and sessions into a flat stream of bytes and back.
// Most fields go through a buffered reader or writer that puts a type tag before each value, while
// the times and numbers of value records are raw little-endian bytes. Loading checks the header
// and then runs TDevice::ReadData, which descends through channels and their sessions to the value
// lists; saving walks the same tree. Fields carry no names, so each ReadData and its WriteData
// must keep the same order and conditions. The writer holds bytes back until its buffer fills, so
// a save has to end with a flush.
const char DataFileHeader[DataFileHeaderSize]
    = "Zel Windows Interface data file Ver: 3.50\r\n\0\x1a";

namespace {

// Large blocks: a data file of a million values is read in a few dozen system calls.
constexpr qsizetype BlockSize = 64 * 1024;
// Writes go out in larger blocks: each write call costs the file system a round of work.
constexpr qsizetype WriteBlockSize = 1024 * 1024;

// The fewest bytes a record can take; a list pre-sizes for no more records than the rest of
// the file can hold at this size, so a false count cannot make it allocate.
constexpr qint64 MinValueRecord = 8; // time, type and status as one-byte integers
// Deliberately low: sixteen fields of at least two bytes and a one-byte bool make 33 bytes even
// for a channel without sessions. The figure only limits how much is reserved in advance, so a low
// one costs some memory and never turns a file away.
constexpr qint64 MinChannelRecord = 16;

// Works at any address and on any host byte order, which the callers need because fields follow
// each other in the buffer without alignment.
template <typename T>
T loadLE(const unsigned char *p)
{
    return qFromLittleEndian<T>(p);
}

} // namespace

// ---- 80-bit extended -------------------------------------------------------------------------

void doubleToExtended(double value, unsigned char out[10])
{
    // The double is taken apart into sign, 11-bit exponent and 52-bit fraction. Extended has a
    // 15-bit exponent with bias 16383 and stores the leading 1 of the significand that a double
    // only implies. Every double fits exactly, so nothing is rounded here. For 1.0 the exponent
    // 1023 becomes 16383 and the significand is 2^63, stored as seven zero bytes, 80h, FFh, 3Fh.
    const quint64 bits = std::bit_cast<quint64>(value);
    const quint16 sign = static_cast<quint16>((bits >> 63) << 15);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const quint64 fraction = bits & ((quint64(1) << 52) - 1);
    quint64 significand = 0;
    int biased = 0;
    // The fraction moves up by 11 bits, since 63 bits below the leading one have to hold what were
    // 52.
    if (exponent == 0x7FF) { // infinity or NaN, payload kept
        biased = 0x7FFF;
        significand = (quint64(1) << 63) | (fraction << 11);
    } else if (exponent == 0) {
        // A zero fraction skips this branch and leaves exponent and significand at 0, so zero
        // keeps just its sign and -0.0 survives.
        if (fraction != 0) { // subnormal double: normal in the wider exponent range
            const int shift = std::countl_zero(fraction);
            significand = fraction << shift;
            // A subnormal double is fraction * 2^-1074, and shifting its top bit up to bit 63
            // lowers the exponent by the same amount. For the smallest one, fraction 1, the shift
            // is 63 and the result 15309, which is 16383 - 1074.
            biased = 16383 - 1011 - shift;
        }
    } else {
        biased = exponent - 1023 + 16383;
        significand = (quint64(1) << 63) | (fraction << 11);
    }
    qToLittleEndian<quint64>(significand, out);
    // The sign shares the last two bytes with the exponent, as their top bit.
    qToLittleEndian<quint16>(static_cast<quint16>(sign | biased), out + 8);
}

// The way back can lose bits: 64 significant bits become 53, rounded to nearest with ties to even.
// Values too large become infinity, values too small become subnormal or zero, and the sign is
// kept in each case.
double extendedToDouble(const unsigned char in[10])
{
    const quint64 significand = loadLE<quint64>(in);
    const quint16 se = loadLE<quint16>(in + 8);
    const quint64 sign = quint64(se >> 15) << 63;
    const int biased = se & 0x7FFF;
    if (biased == 0x7FFF) {
        // Bit 63 is the explicit leading one and says nothing about infinity or NaN, so it is
        // masked off before the rest is tested.
        const quint64 fraction = significand & ~(quint64(1) << 63);
        if (fraction == 0)
            return std::bit_cast<double>(sign | (quint64(0x7FF) << 52));
        quint64 payload = fraction >> 11;
        if (payload == 0)
            payload = quint64(1) << 51; // a NaN stays a NaN
        return std::bit_cast<double>(sign | (quint64(0x7FF) << 52) | payload);
    }
    // Has to be caught before the normalising shift: countl_zero would give 64, and shifting a
    // 64-bit value by 64 is undefined.
    if (significand == 0)
        return std::bit_cast<double>(sign);
    // value = significand * 2^(e - 16383 - 63); extended denormals use e = 1.
    const int e = biased == 0 ? 1 : biased;
    const int lead = std::countl_zero(significand);
    const quint64 m = significand << lead; // top bit set
    const int E = e - 16383 - lead; // value = (m / 2^63) * 2^E
    if (E > 1023)
        return std::bit_cast<double>(sign | (quint64(0x7FF) << 52));
    // Shift that leaves the kept bits: 11 for a normal double, more below its range.
    int shift = 11;
    // Each power of two below the normal range costs one more bit. At E = -1023 the shift is 12;
    // at E = -1074 it is 63 and a single bit is left, the smallest subnormal.
    if (E < -1022)
        shift += -1022 - E;
    quint64 kept = 0;
    bool roundUp = false;
    if (shift < 64) {
        kept = m >> shift;
        // The dropped bits are compared with half of the last kept bit. On an exact tie the value
        // rounds up only if the kept number is odd, so the result ends up even.
        const quint64 rest = m & ((quint64(1) << shift) - 1);
        const quint64 half = quint64(1) << (shift - 1);
        roundUp = rest > half || (rest == half && (kept & 1));
    } else if (shift == 64) {
        // Here E is -1075 and the value lies between half of the smallest subnormal and the whole
        // of it. For any larger shift it is below half, and kept stays 0 without rounding.
        roundUp = m > (quint64(1) << 63); // exactly half rounds to the even zero
    }
    if (roundUp)
        ++kept;
    if (E < -1022) // subnormal: kept is the whole bit pattern (2^52 becomes the least normal)
        return std::bit_cast<double>(sign | kept);
    int exponent = E + 1023;
    // Happens when all 53 kept bits were ones: kept is then exactly 2^53, and halving it while
    // raising the exponent keeps the value the same.
    if (kept >> 53) { // rounding carried into a new bit
        kept >>= 1;
        ++exponent;
    }
    // The check comes after rounding because the carry above can lift the largest exponent, 1023,
    // out of the range of a double.
    if (exponent >= 0x7FF)
        return std::bit_cast<double>(sign | (quint64(0x7FF) << 52));
    // The mask removes the leading one again, as a double only implies it.
    return std::bit_cast<double>(
        sign | (quint64(exponent) << 52) | (kept & ((quint64(1) << 52) - 1)));
}

// ---- Reader ----------------------------------------------------------------------------------

ValueReader::ValueReader(QIODevice &device)
    : m_device(device)
{
    // A sequential device cannot tell its size, so the rest counts as practically endless. Half
    // the maximum leaves room for the additions made here and in remaining() without overflow.
    m_deviceLeft = device.isSequential() ? std::numeric_limits<qint64>::max() / 2
                                         : qMax<qint64>(0, device.size() - device.pos());
    // A small file gets a small buffer (never below the largest record prefix).
    m_size = static_cast<qsizetype>(qBound<qint64>(4096, m_deviceLeft + 64, BlockSize));
    m_buffer.reset(new unsigned char[static_cast<size_t>(m_size)]);
}

// Makes at least size unread bytes available in one piece, or returns false if the device ends
// first. Unread bytes move to the front of the buffer, so pointers into it taken before the call
// are no longer valid. size must not exceed the buffer's size: the free space would run out, the
// read would return nothing, and that looks like the end of the data.
bool ValueReader::fill(qsizetype size)
{
    if (m_pos > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, static_cast<size_t>(m_end - m_pos));
        m_end -= m_pos;
        m_pos = 0;
    }
    while (m_end < size) {
        // Asks for all the free space and not just the missing bytes, which is what keeps the
        // number of system calls low.
        const qint64 got
            = m_device.read(reinterpret_cast<char *>(m_buffer.get() + m_end), m_size - m_end);
        if (got <= 0) {
            // Whatever size the device claimed at the start, nothing more comes, so remaining()
            // now counts buffered bytes alone.
            m_deviceLeft = 0;
            return false;
        }
        m_end += got;
        m_deviceLeft = qMax<qint64>(0, m_deviceLeft - got);
    }
    return true;
}

// Unread bytes in the buffer plus those expected from the device. It is the yardstick against
// which counts and lengths from the file are held before memory is allocated for them.
qint64 ValueReader::remaining() const
{
    return (m_end - m_pos) + m_deviceLeft;
}

quint8 ValueReader::readTag()
{
    need(1);
    return m_buffer[m_pos++];
}

void ValueReader::invalidTag()
{
    throw EDevdatError(EDevdatError::InvalidProperty);
}

qint32 ValueReader::readInteger()
{
    const quint8 tag = readTag();
    // The tag decides how many bytes follow. They must be buffered before the pointer is taken,
    // because refilling moves the buffer's contents; integerPayload then moves p past what it
    // used.
    need(integerSize(tag));
    const unsigned char *p = m_buffer.get() + m_pos;
    const qint32 value = integerPayload(tag, p);
    m_pos = p - m_buffer.get();
    return value;
}

double ValueReader::readFloat()
{
    const quint8 tag = readTag();
    if (tag != valuetag::Extended) {
        // Stepping back is possible because nothing has refilled the buffer since readTag advanced
        // the position. A whole number stored with an integer tag is therefore accepted wherever a
        // float is expected.
        --m_pos; // take the tag back and read it as an integer
        return readInteger();
    }
    need(10);
    const double value = extendedToDouble(m_buffer.get() + m_pos);
    m_pos += 10;
    return value;
}

QByteArray ValueReader::readText()
{
    const quint8 tag = readTag();
    qint64 length = 0;
    if (tag == valuetag::String) {
        need(1);
        // The short form has one unsigned length byte, 0 to 255; the long form below has a signed
        // four-byte length, which can therefore come out negative.
        length = m_buffer[m_pos++];
    } else if (tag == valuetag::LString) {
        need(4);
        length = loadLE<qint32>(m_buffer.get() + m_pos);
        m_pos += 4;
    } else {
        throw EDevdatError(EDevdatError::InvalidProperty);
    }
    // Checked before the allocation, so a wrong length ends in a read error and not in a request
    // for up to 2 GB.
    if (length < 0 || length > remaining())
        throw EDevdatError(EDevdatError::ReadError);
    QByteArray text(static_cast<qsizetype>(length), Qt::Uninitialized);
    readRaw(text.data(), text.size());
    return text;
}

// Any tag other than True reads as false; unlike readText, this raises no error for a tag of
// another kind.
bool ValueReader::readBool()
{
    return readTag() == valuetag::True;
}

// Takes bytes from the buffer first and gets the rest in one of two ways: up to half a buffer
// through a refill, more than that directly from the device. With a 64 KB buffer holding 100
// unread bytes, a text of 50000 takes those 100 and reads the other 49900 directly.
void ValueReader::readRaw(void *data, qsizetype size)
{
    if (size <= 0)
        return;
    auto *out = static_cast<char *>(data);
    const qsizetype buffered = qMin(size, m_end - m_pos);
    std::memcpy(out, m_buffer.get() + m_pos, static_cast<size_t>(buffered));
    m_pos += buffered;
    out += buffered;
    size -= buffered;
    if (size == 0)
        return;
    if (size <= m_size / 2) {
        need(size);
        std::memcpy(out, m_buffer.get() + m_pos, static_cast<size_t>(size));
        m_pos += size;
        return;
    }
    // The buffer is empty at this point, so the device stands exactly at the next byte wanted. A
    // device may return less than asked for, hence the loop.
    while (size > 0) { // a long text goes straight into its place
        const qint64 got = m_device.read(out, size);
        if (got <= 0)
            throw EDevdatError(EDevdatError::ReadError);
        out += got;
        size -= got;
        m_deviceLeft = qMax<qint64>(0, m_deviceLeft - got);
    }
}

// ---- Writer ----------------------------------------------------------------------------------

ValueWriter::ValueWriter(QIODevice &device)
    : m_device(device)
    , m_buffer(new unsigned char[WriteBlockSize])
    , m_size(WriteBlockSize)
{
}

// The position is reset before the write, so a block whose write fails is not sent a second time
// by a later flush.
void ValueWriter::flushBuffer()
{
    if (m_pos == 0)
        return;
    const qsizetype size = m_pos;
    m_pos = 0;
    if (m_device.write(reinterpret_cast<const char *>(m_buffer.get()), size) != size)
        throw EDevdatError(EDevdatError::WriteError);
}

void ValueWriter::writeInteger(qint32 value)
{
    // Five bytes cover the tag and the widest payload; commit then counts only those that
    // putInteger used.
    unsigned char *p = reserve(5);
    commit(putInteger(p, value) - p);
}

void ValueWriter::writeFloat(double value)
{
    unsigned char *p = reserve(11);
    p[0] = valuetag::Extended;
    doubleToExtended(value, p + 1);
    commit(11);
}

void ValueWriter::writeText(QByteArrayView text)
{
    // A text of 255 bytes still takes the two-byte prefix, one of 256 the five-byte prefix. A
    // length of 300 is stored after its tag as 2Ch 01h 00h 00h.
    if (text.size() <= 255) {
        unsigned char *p = reserve(2);
        p[0] = valuetag::String;
        p[1] = static_cast<unsigned char>(text.size());
        commit(2);
    } else {
        if (text.size() > std::numeric_limits<qint32>::max())
            throw EDevdatError(EDevdatError::WriteError);
        unsigned char *p = reserve(5);
        p[0] = valuetag::LString;
        qToLittleEndian<qint32>(static_cast<qint32>(text.size()), p + 1);
        commit(5);
    }
    writeRaw(text.data(), text.size());
}

void ValueWriter::writeBool(bool value)
{
    unsigned char *p = reserve(1);
    p[0] = value ? valuetag::True : valuetag::False;
    commit(1);
}

void ValueWriter::writeRaw(const void *data, qsizetype size)
{
    if (size <= 0)
        return;
    if (size <= m_size - m_pos) {
        std::memcpy(m_buffer.get() + m_pos, data, static_cast<size_t>(size));
        m_pos += size;
        return;
    }
    // Earlier bytes must reach the device first, or a large block written directly below would
    // overtake them. Blocks smaller than the buffer then start it afresh.
    flushBuffer();
    if (size < m_size) {
        std::memcpy(m_buffer.get(), data, static_cast<size_t>(size));
        m_pos = size;
        return;
    }
    if (m_device.write(static_cast<const char *>(data), size) != size)
        throw EDevdatError(EDevdatError::WriteError);
}

// Compares byte by byte and stops before the first 1Ah in either header, so bytes from that marker
// on do not count. The full header length is consumed in any case, which leaves the reader at the
// first field of the device.
bool CheckFileHeader(ValueReader &Reader)
{
    unsigned char file[DataFileHeaderSize];
    Reader.readRaw(file, DataFileHeaderSize);
    const auto *header = reinterpret_cast<const unsigned char *>(DataFileHeader);
    int i = 0;
    bool equal = file[0] == header[0];
    while (equal && i + 1 < DataFileHeaderSize && header[i + 1] != 0x1A && file[i + 1] != 0x1A) {
        ++i;
        equal = file[i] == header[i];
    }
    return equal;
}

// ---- Records ---------------------------------------------------------------------------------

void TValueList::ReadData(ValueReader &Reader)
{
    const qint32 count = Reader.readInteger();
    // The count comes from the file, so it is checked before anything is reserved or read on the
    // strength of it.
    CheckCapacity(count);
    Duplicates = Reader.readBool();
    m_values.clear();
    m_texts.clear();
    m_values.reserve(qMin<qint64>(count, Reader.remaining() / MinValueRecord));
    // Largest numeric record: time, two 4-byte integers with their tags, an 8-byte payload.
    constexpr qsizetype MaxNumeric = 4 + 5 + 5 + 8;
    qint32 n = 0;
    while (n < count) {
        const unsigned char *start = Reader.peek(MaxNumeric);
        if (!start) { // the last few bytes of the file
            readValue(Reader);
            ++n;
            continue;
        }
        // Hot loop over the records that are wholly buffered, written straight into place.
        const unsigned char *p = start;
        // The last position at which a record of the greatest size, 22 bytes, still lies wholly in
        // the buffer. Records starting at or before it need no further bounds checks.
        const unsigned char *last = start + Reader.buffered() - MaxNumeric;
        // The most records that can start up to last if each took only 8 bytes. With 65536 bytes
        // buffered, last - p is 65514 and the batch 8190. Room for all of them is reserved first,
        // because the loop writes through a bare pointer that a reallocation would leave dangling.
        const qint32 batch
            = static_cast<qint32>(qMin<qint64>(count - n, (last - p) / MinValueRecord + 1));
        m_values.reserve(m_values.size() + batch);
        TDLValue *out = m_values.data() + m_values.size();
        TDLValue *const first = out;
        const qint32 stop = n + batch;
        bool text = false;
        while (n < stop && p <= last) {
            // The common records: one-byte type and status, then a float or an integer.
            if (p[4] == valuetag::Int8 && p[6] == valuetag::Int8) {
                // After the four bytes of time come tag, type, tag, status, so the payload starts
                // at byte 8. The status byte is widened as a signed number, as a one-byte integer
                // is: FEh becomes FFFEh.
                const quint8 type = p[5];
                if (type == ValueFloat) {
                    new (out++) TDLValue(loadLE<qint32>(p), ValueFloat,
                        static_cast<quint16>(static_cast<qint8>(p[7])), loadLE<quint64>(p + 8));
                    p += 16;
                    ++n;
                    continue;
                }
                if (type == ValueInteger) {
                    new (out++) TDLValue(loadLE<qint32>(p), ValueInteger,
                        static_cast<quint16>(static_cast<qint8>(p[7])), loadLE<quint32>(p + 8));
                    p += 12;
                    ++n;
                    continue;
                }
            }
            // The general form: type or status may be wider integers, so q has to find its way
            // from field to field. Types other than float and integer have no number after the
            // status.
            const unsigned char *q = p + 4;
            const quint8 typeTag = *q++;
            const auto type = static_cast<quint16>(ValueReader::integerPayload(typeTag, q));
            const quint8 statusTag = *q++;
            const auto status = static_cast<quint16>(ValueReader::integerPayload(statusTag, q));
            quint64 payload = 0;
            if (type == ValueFloat) {
                payload = loadLE<quint64>(q);
                q += 8;
            } else if (type == ValueInteger) {
                payload = loadLE<quint32>(q);
                q += 4;
            }
            new (out++) TDLValue(loadLE<qint32>(p), type, status, payload);
            p = q;
            ++n;
            if (type == ValueText) {
                text = true;
                break;
            }
        }
        // The vector learns here how many records were really placed, usually fewer than the
        // batch. Size and reader position must both be settled before a text is read: back() has
        // to be the text's own record, and reading may refill the buffer that p and start point
        // into.
        m_values.setSize(m_values.size() + (out - first));
        Reader.skip(p - start);
        if (text) // texts have any length: read them outside the buffered window
            m_values.back().m_payload.TextValue = keepText(Reader.readText());
    }
}

// Reads one record with checked reads, for the end of the data where 22 bytes can no longer be
// looked at together. It must accept the same layout as the loop in TValueList::ReadData.
void TValueList::readValue(ValueReader &Reader)
{
    // The time has no tag, unlike type and status.
    unsigned char time[4];
    Reader.readRaw(time, 4);
    const auto type = static_cast<quint16>(Reader.readInteger());
    const auto status = static_cast<quint16>(Reader.readInteger());
    quint64 payload = 0;
    if (type == ValueFloat) {
        unsigned char raw[8];
        Reader.readRaw(raw, 8);
        payload = loadLE<quint64>(raw);
    } else if (type == ValueInteger) {
        unsigned char raw[4];
        Reader.readRaw(raw, 4);
        payload = loadLE<quint32>(raw);
    }
    m_values.push_back(TDLValue(loadLE<qint32>(time), type, status, payload));
    if (type == ValueText)
        m_values.back().m_payload.TextValue = keepText(Reader.readText());
}

void TDLValue::WriteData(ValueWriter &Writer) const
{
    unsigned char *start = Writer.reserve(22);
    unsigned char *p = start;
    qToLittleEndian<qint32>(Time, p);
    p = ValueWriter::putInteger(p + 4, ValueType);
    p = ValueWriter::putInteger(p, Status);
    if (ValueType == ValueFloat) {
        qToLittleEndian<double>(m_payload.FloatValue, p);
        p += 8;
    } else if (ValueType == ValueInteger) {
        qToLittleEndian<qint32>(m_payload.IntValue, p);
        p += 4;
    }
    // The numeric part is committed before writeText, which reserves space of its own and may
    // flush the buffer.
    Writer.commit(p - start);
    if (ValueType == ValueText)
        Writer.writeText(GetText());
}

// Produces the same bytes as calling TDLValue::WriteData for each value, but checks for room once
// per batch. An empty list is just its count and the duplicates flag.
void TValueList::WriteData(ValueWriter &Writer) const
{
    Writer.writeInteger(Count());
    Writer.writeBool(Duplicates);
    constexpr qsizetype MaxNumeric = 4 + 5 + 5 + 8;
    const TDLValue *value = m_values.begin();
    const TDLValue *const end = m_values.end();
    while (value != end) {
        // Counts with the greatest record size, so the loop below cannot run past the buffer. An
        // empty 1 MB buffer takes 47662 records per batch.
        qsizetype fit = Writer.room() / MaxNumeric;
        if (fit == 0) {
            Writer.flush();
            fit = Writer.room() / MaxNumeric;
        }
        // As many records as surely fit, encoded straight into the buffer.
        unsigned char *const start = Writer.reserve(MaxNumeric);
        unsigned char *p = start;
        const TDLValue *const stop = value + qMin<qsizetype>(fit, end - value);
        bool text = false;
        for (; value != stop; ++value) {
            // The common records: a float or an integer with a status below 80h.
            if (value->Status < 0x80
                && (value->ValueType == ValueFloat || value->ValueType == ValueInteger)) {
                // Packs the first eight bytes of a record into one number: time in bytes 0 to 3,
                // then tag, type, tag and status. It is the layout that the fast path of ReadData
                // tests for. A status of 80h or more does not fit a signed byte and takes the
                // general path.
                const quint64 head = quint64(quint32(value->Time)) | quint64(valuetag::Int8) << 32
                    | quint64(value->ValueType) << 40 | quint64(valuetag::Int8) << 48
                    | quint64(value->Status) << 56;
                qToLittleEndian<quint64>(head, p);
                if (value->ValueType == ValueFloat) {
                    qToLittleEndian<quint64>(value->m_payload.Bits, p + 8);
                    p += 16;
                } else {
                    qToLittleEndian<qint32>(value->m_payload.IntValue, p + 8);
                    p += 12;
                }
                continue;
            }
            qToLittleEndian<qint32>(value->Time, p);
            p = ValueWriter::putInteger(p + 4, value->ValueType);
            p = ValueWriter::putInteger(p, value->Status);
            if (value->ValueType == ValueFloat) {
                qToLittleEndian<quint64>(value->m_payload.Bits, p);
                p += 8;
            } else if (value->ValueType == ValueInteger) {
                qToLittleEndian<qint32>(value->m_payload.IntValue, p);
                p += 4;
            } else if (value->ValueType == ValueText) {
                text = true;
                // Leaves value on the text record, whose time, type and status are already
                // encoded. The text has to follow them directly, and only then does value move on.
                break;
            }
        }
        Writer.commit(p - start);
        if (text) { // a text of any length goes through the writer's own checks
            Writer.writeText(value->GetText());
            ++value;
        }
    }
}

void TSessionDat::ReadData(ValueReader &Reader)
{
    Name = Reader.readText();
    SpareInt = Reader.readInteger();
    Values.ReadData(Reader);
}

void TSessionDat::WriteData(ValueWriter &Writer) const
{
    Writer.writeText(Name.bytes());
    Writer.writeInteger(SpareInt);
    Values.WriteData(Writer);
}

void TDLSpHead::ReadData(ValueReader &Reader)
{
    Key = Reader.readInteger();
    Position = Reader.readInteger();
    SetFlags(static_cast<quint16>(Reader.readInteger()));
    Language = static_cast<quint16>(Reader.readInteger());
    ScaleUnit = Reader.readInteger();
    ScaleFactor = Reader.readFloat();
    ScaleOffset = Reader.readFloat();
    ScaleDecimals = Reader.readInteger();
    SpareInt = Reader.readInteger();
    Decimals = Reader.readInteger();
    Width = Reader.readInteger();
    // Longer names are cut to 15 bytes, though the whole text has been consumed and the next field
    // is read from the right place.
    Alias = Reader.readText().left(15);
    ColorWidth = Reader.readInteger();
    StyleSymbol = Reader.readInteger();
    ScaleMode = Reader.readInteger();
    Active = Reader.readBool();
    // The count of sessions stands before the optional axis limits, though the sessions themselves
    // come after them.
    const qint32 count = Reader.readInteger();
    if (ScaleMode == 2) {
        AxisMin = Reader.readFloat();
        AxisMax = Reader.readFloat();
    } else {
        // A channel object that is read into again must not keep limits from its earlier contents.
        AxisMin = 0.0;
        AxisMax = 0.0;
    }
    m_sessions.Clear();
    SortedTextList<TSessionDat>::Entries entries;
    for (qint32 n = 0; n < count; ++n) {
        auto session = std::make_unique<TSessionDat>();
        session->ReadData(Reader);
        // The name is copied while session still owns the record; after the move the pointer is
        // null.
        QByteArray name = session->Name.bytes();
        entries.emplace_back(std::move(name), std::move(session));
    }
    m_sessions.AddAll(std::move(entries));
}

void TDLSpHead::WriteData(ValueWriter &Writer) const
{
    Writer.writeInteger(Key);
    Writer.writeInteger(Position);
    Writer.writeInteger(Flags);
    Writer.writeInteger(Language);
    Writer.writeInteger(ScaleUnit);
    Writer.writeFloat(ScaleFactor);
    Writer.writeFloat(ScaleOffset);
    Writer.writeInteger(ScaleDecimals);
    Writer.writeInteger(SpareInt);
    Writer.writeInteger(Decimals);
    Writer.writeInteger(Width);
    Writer.writeText(Alias);
    Writer.writeInteger(ColorWidth);
    Writer.writeInteger(StyleSymbol);
    Writer.writeInteger(ScaleMode);
    Writer.writeBool(Active);
    Writer.writeInteger(m_sessions.Count());
    // Must be the same condition as in ReadData, or every field after it would be read from the
    // wrong place.
    if (ScaleMode == 2) {
        Writer.writeFloat(AxisMin);
        Writer.writeFloat(AxisMax);
    }
    for (int i = 0; i < m_sessions.Count(); ++i)
        m_sessions.Object(i)->WriteData(Writer);
}

void TSpHeadList::ReadData(ValueReader &Reader)
{
    const qint32 count = Reader.readInteger();
    CheckCapacity(count);
    Duplicates = Reader.readBool();
    Clear();
    // Limited by what the rest of the file could hold: with 1600 bytes left, room for at most 100
    // channels is reserved, whatever the count says.
    m_items.reserve(
        static_cast<size_t>(qMin<qint64>(count, Reader.remaining() / MinChannelRecord)));
    for (qint32 n = 0; n < count; ++n) {
        auto channel = std::make_unique<TDLSpHead>();
        channel->ReadData(Reader);
        m_items.push_back(std::move(channel));
    }
}

void TSpHeadList::WriteData(ValueWriter &Writer) const
{
    Writer.writeInteger(Count());
    Writer.writeBool(Duplicates);
    for (const auto &channel : m_items)
        channel->WriteData(Writer);
}

void TDlSession::ReadData(ValueReader &Reader)
{
    SpareText = Reader.readText();
    Place = Reader.readText();
    Start = Reader.readInteger();
    Stop = Reader.readInteger();
    SpareInt = Reader.readInteger();
    SpareWord = static_cast<quint16>(Reader.readInteger());
    SessionNo = Reader.readInteger();
    Selected = Reader.readBool();
    RowCount = Reader.readInteger();
    SpareCode = Reader.readText();
}

void TDlSession::WriteData(ValueWriter &Writer) const
{
    Writer.writeText(SpareText.bytes());
    Writer.writeText(Place.bytes());
    Writer.writeInteger(Start);
    Writer.writeInteger(Stop);
    Writer.writeInteger(SpareInt);
    Writer.writeInteger(SpareWord);
    Writer.writeInteger(SessionNo);
    Writer.writeBool(Selected);
    Writer.writeInteger(RowCount);
    Writer.writeText(SpareCode.bytes());
}

void TSensor::ReadData(ValueReader &Reader)
{
    Number = Reader.readInteger();
    Model = Reader.readText();
    Slot = static_cast<quint16>(Reader.readInteger());
    GasNo = static_cast<quint16>(Reader.readInteger());
    UnitNo = static_cast<quint16>(Reader.readInteger());
    Language = static_cast<quint16>(Reader.readInteger());
    Resolution = Reader.readInteger();
    Decimals = static_cast<quint16>(Reader.readInteger());
    RangeFrom = Reader.readFloat();
    RangeTo = Reader.readFloat();
    // The flags decide which of the following fields are in the file, so they come first. A field
    // whose bit is clear keeps the value the object already had.
    Flags = static_cast<quint16>(Reader.readInteger());
    if (Flags & FlagAlarm1)
        Alarm1 = Reader.readFloat();
    if (Flags & FlagAlarm2)
        Alarm2 = Reader.readFloat();
    if (Flags & FlagAlarm3)
        Alarm3 = Reader.readFloat();
    if (Flags & FlagStel)
        Stel = Reader.readFloat();
    if (Flags & FlagTwa)
        Twa = Reader.readFloat();
    if (Flags & FlagSensorData) {
        TypeCode = static_cast<quint16>(Reader.readInteger());
        SerialNo = static_cast<quint16>(Reader.readInteger());
        ProductionDate = Reader.readFloat();
        CalibrationDate = Reader.readFloat();
        CalReference = Reader.readFloat();
        CalValue = Reader.readFloat();
    }
}

void TSensor::WriteData(ValueWriter &Writer) const
{
    Writer.writeInteger(Number);
    Writer.writeText(Model.bytes());
    Writer.writeInteger(Slot);
    Writer.writeInteger(GasNo);
    Writer.writeInteger(UnitNo);
    Writer.writeInteger(Language);
    Writer.writeInteger(Resolution);
    Writer.writeInteger(Decimals);
    Writer.writeFloat(RangeFrom);
    Writer.writeFloat(RangeTo);
    // Values whose flag is not set are left out, so a limit given to a sensor without its flag is
    // lost on saving.
    Writer.writeInteger(Flags);
    if (Flags & FlagAlarm1)
        Writer.writeFloat(Alarm1);
    if (Flags & FlagAlarm2)
        Writer.writeFloat(Alarm2);
    if (Flags & FlagAlarm3)
        Writer.writeFloat(Alarm3);
    if (Flags & FlagStel)
        Writer.writeFloat(Stel);
    if (Flags & FlagTwa)
        Writer.writeFloat(Twa);
    if (Flags & FlagSensorData) {
        Writer.writeInteger(TypeCode);
        Writer.writeInteger(SerialNo);
        Writer.writeFloat(ProductionDate);
        Writer.writeFloat(CalibrationDate);
        Writer.writeFloat(CalReference);
        Writer.writeFloat(CalValue);
    }
}

// Expects a device whose lists are empty: only Info is cleared here, and LoadFromStream calls
// Clear() beforehand. If reading fails midway, the device is left partly filled and the caller has
// to clear it again.
void TDevice::ReadData(ValueReader &Reader)
{
    Info.clear();
    DeviceId = Reader.readText();
    User = Reader.readText();
    Serial = Reader.readInteger();
    Version = static_cast<quint16>(Reader.readInteger());
    LanguageWord = static_cast<quint16>(Reader.readInteger());
    SpareFlag = Reader.readBool();

    // Equal keys are found as they are read, so the error comes where the file has it.
    QSet<QByteArray> keys;
    qint32 count = Reader.readInteger();
    SortedTextList<TSensor>::Entries sensors;
    for (qint32 n = 0; n < count; ++n) {
        auto sensor = std::make_unique<TSensor>();
        sensor->ReadData(Reader);
        QByteArray key = sensor->GetKey();
        // Keys that differ only in case count as equal, so "ab1" after "AB1" is refused as a
        // duplicate.
        const QByteArray folded = key.toUpper();
        if (keys.contains(folded))
            throw EDevdatError(EDevdatError::Duplicates);
        keys.insert(folded);
        sensors.emplace_back(std::move(key), std::move(sensor));
    }
    m_sensors.AddAll(std::move(sensors));

    m_channels.ReadData(Reader);

    // Sensors and sessions have separate key spaces; a session may have the same key as a sensor.
    keys.clear();
    count = Reader.readInteger();
    SortedTextList<TDlSession>::Entries sessions;
    for (qint32 n = 0; n < count; ++n) {
        auto session = std::make_unique<TDlSession>();
        session->ReadData(Reader);
        session->m_owner = this;
        QByteArray key = session->GetKey();
        const QByteArray folded = key.toUpper();
        if (keys.contains(folded))
            throw EDevdatError(EDevdatError::Duplicates);
        keys.insert(folded);
        sessions.emplace_back(std::move(key), std::move(session));
    }
    m_sessions.AddAll(std::move(sessions));
    // The set of sessions has changed, so row positions worked out from the earlier one no longer
    // apply.
    rowIndexChanged();

    // The top bit of LanguageWord tells whether an info text ends the file. Without it Info stays
    // empty, as cleared at the start.
    if (LanguageWord & 0x8000)
        Info = Reader.readText();
}

void TDevice::WriteData(ValueWriter &Writer) const
{
    Writer.writeText(DeviceId.bytes());
    Writer.writeText(User);
    Writer.writeInteger(Serial);
    Writer.writeInteger(Version);
    Writer.writeInteger(LanguageWord);
    Writer.writeBool(SpareFlag);
    Writer.writeInteger(m_sensors.Count());
    for (int i = 0; i < m_sensors.Count(); ++i)
        m_sensors.Object(i)->WriteData(Writer);
    m_channels.WriteData(Writer);
    Writer.writeInteger(m_sessions.Count());
    for (int i = 0; i < m_sessions.Count(); ++i)
        m_sessions.Object(i)->WriteData(Writer);
    // The text is written only if the bit is set, so code that fills Info must set the bit too for
    // the text to be kept in the file.
    if (LanguageWord & 0x8000)
        Writer.writeText(Info);
}
