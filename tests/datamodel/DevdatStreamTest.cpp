/*
 * Checks the byte format of the data files in memory, from single tagged values over records to
 * whole devices. written() collects what a callback sends through a ValueWriter and saved() what a
 * device writes, while loaded() reads bytes into a fresh device and loadError() turns the outcome
 * into one string, a result code or an error message. everyKindOfValue() builds a device whose
 * bytes must survive a load and save unchanged. The later tests feed false counts, equal keys, cut
 * files and flipped bits, which must end in a clean load or one of the reader's own errors.
 */
#include "DevdatStream.h"
#include "DataFileGen.h"
#include "Devdat.h"
#include "Tools.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

QByteArray written(const std::function<void(ValueWriter &)> &write)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ValueWriter w(buffer);
    write(w);
    w.flush();
    return buffer.data();
}

QByteArray saved(TDevice &device)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    device.SaveToStream(buffer);
    return buffer.data();
}

// Loads the bytes into a fresh device; rethrows the reader's error.
std::unique_ptr<TDevice> loaded(const QByteArray &bytes, quint16 *result = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    auto device = std::make_unique<TDevice>();
    const quint16 r = device->LoadFromStream(buffer);
    if (result)
        *result = r;
    return device;
}

// Folds both ways a load can end into one string, so a table of cases can expect a returned code
// ("result 1") or an exception's message in the same column.
QString loadError(const QByteArray &bytes)
{
    try {
        quint16 result = 0;
        loaded(bytes, &result);
        return QStringLiteral("result %1").arg(result);
    } catch (const EDevdatError &e) {
        return e.message();
    }
}

QByteArray header()
{
    return QByteArray(DataFileHeader, DataFileHeaderSize);
}

// Tags 02h, 03h and 04h stand for signed integers of one, two and four bytes, low byte first. 127
// still fits one byte, 128 does not and becomes 03 80 00; 9C40h is 40000, above 32767, and so
// takes four bytes although its field has 16 bits.
TEST(DevdatStream, IntegersTakeTheSmallestTag)
{
    struct Case
    {
        qint32 value;
        QByteArray bytes;
    } cases[] = {
        { 0, QByteArray::fromHex("0200") },
        { 127, QByteArray::fromHex("027f") },
        { -128, QByteArray::fromHex("0280") },
        { 128, QByteArray::fromHex("038000") },
        { -129, QByteArray::fromHex("037fff") },
        { 32767, QByteArray::fromHex("03ff7f") },
        { -32768, QByteArray::fromHex("030080") },
        { 32768, QByteArray::fromHex("0400800000") },
        { -32769, QByteArray::fromHex("04ff7fffff") },
        { 0x9C40, QByteArray::fromHex("04409c0000") }, // a 16-bit field of 9C40h
        { std::numeric_limits<qint32>::min(), QByteArray::fromHex("0400000080") },
    };
    for (const Case &c : cases) {
        const QByteArray bytes = written([&](ValueWriter &w) { w.writeInteger(c.value); });
        EXPECT_EQ(bytes.toHex(), c.bytes.toHex()) << c.value;
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        ValueReader r(buffer);
        EXPECT_EQ(r.readInteger(), c.value);
    }
}

TEST(DevdatStream, TextsBoolsAndFloats)
{
    const QByteArray t255(255, '\xe4');
    const QByteArray t256(256, 'x');
    // Up to 255 bytes the length takes one byte after tag 06h; 256 needs tag 0Ch with a four-byte
    // length, low byte first: 00 01 00 00.
    EXPECT_EQ(written([&](ValueWriter &w) { w.writeText(t255); }).left(2).toHex(), "06ff");
    EXPECT_EQ(written([&](ValueWriter &w) { w.writeText(t256); }).left(5).toHex(), "0c00010000");
    EXPECT_EQ(written([](ValueWriter &w) {
        w.writeBool(false);
        w.writeBool(true);
    }).toHex(),
        "0809");
    EXPECT_EQ(written([](ValueWriter &w) { w.writeFloat(1.0); }).toHex(), "050000000000000080ff3f");

    // A float field also takes an integer; a Boolean is true only for 09h.
    QByteArray bytes = QByteArray::fromHex("0305010a0700");
    // The reader has to leave off exactly at the end of each value: after the long text come 03 05
    // 01, the integer 0105h or 261, then two bytes read as Booleans, then a byte that fits
    // nothing.
    bytes.insert(0, written([&](ValueWriter &w) { w.writeText(t256); }));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ValueReader r(buffer);
    EXPECT_EQ(r.readText(), t256);
    EXPECT_EQ(r.readFloat(), 261.0);
    EXPECT_FALSE(r.readBool()); // 0Ah
    EXPECT_FALSE(r.readBool()); // 07h
    EXPECT_THROW(r.readInteger(), EDevdatError); // tag 00h is no integer
}

TEST(DevdatStream, WrongTagsAndShortData)
{
    struct Case
    {
        const char *hex;
        int what; // 0 integer, 1 float, 2 text
        EDevdatError::Kind kind;
    } cases[] = {
        { "06", 0, EDevdatError::InvalidProperty }, { "0500", 0, EDevdatError::InvalidProperty },
        { "09", 1, EDevdatError::InvalidProperty }, { "02", 2, EDevdatError::InvalidProperty },
        { "", 0, EDevdatError::ReadError }, { "04010203", 0, EDevdatError::ReadError },
        { "05000000", 1, EDevdatError::ReadError }, { "0604414243", 2, EDevdatError::ReadError },
        { "0cffffff7f41", 2, EDevdatError::ReadError }, // 2^31 - 1 bytes claimed
        { "0cfeffffff", 2, EDevdatError::ReadError }, // a negative length
    };
    // A tag that does not suit the requested type gives InvalidProperty, a suitable one with too
    // few bytes behind it ReadError: 04h needs four bytes and finds three, and the text of 06 04
    // claims four characters and has three. An integer tag will do for a float, but 05h will not
    // do for an integer.
    for (const Case &c : cases) {
        QByteArray bytes = QByteArray::fromHex(c.hex);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ValueReader r(buffer);
        try {
            if (c.what == 0)
                r.readInteger();
            else if (c.what == 1)
                r.readFloat();
            else
                r.readText();
            ADD_FAILURE() << c.hex;
        } catch (const EDevdatError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.hex;
        }
    }
}

QByteArray extended(double value)
{
    unsigned char out[10];
    doubleToExtended(value, out);
    return QByteArray(reinterpret_cast<const char *>(out), 10);
}

TEST(DevdatStream, ExtendedFloatsConvertExactly)
{
    // Eight bytes of significand, low byte first and with its leading 1 stored, are followed by
    // the sign and the exponent biased by 16383: 1.0 has exponent 3FFFh, and -2.0 has 4000h plus
    // the sign bit, which makes C000h.
    EXPECT_EQ(extended(1.0).toHex(), "0000000000000080ff3f");
    EXPECT_EQ(extended(-2.0).toHex(), "000000000000008000c0");
    EXPECT_EQ(extended(0.0).toHex(), "00000000000000000000");
    EXPECT_EQ(extended(-0.0).toHex(), "00000000000000000080");
    EXPECT_EQ(extended(std::numeric_limits<double>::infinity()).toHex(), "0000000000000080ff7f");

    std::mt19937_64 random(7);
    std::vector<double> values = { 1.0, 0.1, -123.456, std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::infinity(),
        std::bit_cast<double>(quint64(0x000FFFFFFFFFFFFF)) };
    for (int i = 0; i < 20000; ++i)
        values.push_back(std::bit_cast<double>(random()));
    for (double v : values) {
        const QByteArray x = extended(v);
        const double back = extendedToDouble(reinterpret_cast<const unsigned char *>(x.data()));
        // The bits are compared because a NaN is unequal to itself, and -0 equals 0 although the
        // sign would be lost.
        EXPECT_EQ(std::bit_cast<quint64>(back), std::bit_cast<quint64>(v)) << v;
#if defined(__x86_64__) || defined(__i386__)
        // The machine's own 80-bit long double agrees both ways.
        long double ld = v;
        // The processor may alter a NaN as it converts it, so those bytes are left out.
        if (!std::isnan(v)) {
            EXPECT_EQ(std::memcmp(&ld, x.data(), 10), 0) << v;
        }
#endif
    }
}

TEST(DevdatStream, ExtendedFloatsRoundToNearestEven)
{
#if defined(__x86_64__) || defined(__i386__)
    std::mt19937_64 random(11);
    for (int i = 0; i < 50000; ++i) {
        unsigned char raw[10];
        // The format stores the leading bit of the significand; setting it keeps the numbers
        // normalised, since the processor treats a non-zero exponent without it as invalid.
        const quint64 significand = random() | (quint64(1) << 63);
        // Exponents around the double range, its subnormals and beyond.
        const int exponents[] = { 16383, 16383 - 1022, 16383 - 1074, 16383 - 1080, 16383 + 1023,
            16383 + 1024, 0, 1, 16383 - 16000, static_cast<int>(random() % 0x7FFF) };
        // The ten exponents are taken in turn. -1022 is the lowest of a normal double, -1074 that
        // of the smallest subnormal, -1080 lies below both, and 1024 is just past the largest. The
        // last entry stops at 7FFEh, short of infinities and NaNs.
        const int e = exponents[i % 10];
        const quint16 se = static_cast<quint16>(e | ((random() & 1) << 15));
        std::memcpy(raw, &significand, 8);
        std::memcpy(raw + 8, &se, 2);
        long double ld;
        std::memcpy(&ld, raw, 10);
        const double want = static_cast<double>(ld);
        const double got = extendedToDouble(raw);
        ASSERT_EQ(std::bit_cast<quint64>(got), std::bit_cast<quint64>(want)) << i;
    }
#endif
    // Ties: 1 + 2^-53 is halfway between 1 and its successor: to the even 1.
    unsigned char raw[10] = { 0x00, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F };
    // A double keeps 53 of the 64 significand bits and drops 11. 04h in the second byte sets bit
    // 10, the highest dropped one, which is exactly half a unit of the last kept bit.
    EXPECT_EQ(extendedToDouble(raw), 1.0);
    raw[1] = 0x0C; // 1 + 3 * 2^-53: halfway, rounds up to the even 1 + 2^-51
    EXPECT_EQ(extendedToDouble(raw), 1.0 + std::ldexp(1.0, -51));
    // NaNs stay NaNs; a value past the double range is infinite.
    unsigned char nan[10] = { 1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F };
    // The only bit that tells this NaN from infinity is the lowest one, which is among the dropped
    // bits; cutting it off without a check would yield infinity.
    EXPECT_TRUE(std::isnan(extendedToDouble(nan)));
    unsigned char big[10] = { 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F - 1 };
    EXPECT_TRUE(std::isinf(extendedToDouble(big)));
}

TEST(DevdatStream, HeaderCheck)
{
    const QByteArray good = header();
    // Comparison ends at the first 1Ah of the file, so five matching characters before it are
    // enough and the filling after it does not count.
    QByteArray shortEnd = good.left(5) + QByteArray(1, '\x1a') + QByteArray(75, 'q');
    QByteArray otherVersion = good;
    otherVersion.replace(37, 4, "3.51");
    QByteArray firstByte = good;
    firstByte[0] = 'z';
    QByteArray afterEof = good;
    afterEof[50] = 'x'; // beyond the 1Ah: not compared
    struct Case
    {
        QByteArray bytes;
        bool pass;
    } cases[] = { { good, true }, { shortEnd, true }, { afterEof, true }, { otherVersion, false },
        { firstByte, false } };
    for (const Case &c : cases) {
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ValueReader r(buffer);
        EXPECT_EQ(CheckFileHeader(r), c.pass) << c.bytes.left(45).constData();
    }
    // The added zeros make sure that the version causes the refusal and not a short file.
    EXPECT_EQ(loadError(otherVersion + QByteArray(100, 0)), QStringLiteral("result 1"));
    EXPECT_EQ(loadError(good), QStringLiteral("Stream read error"));
    EXPECT_EQ(loadError(good.left(80)), QStringLiteral("Stream read error"));
    EXPECT_EQ(loadError(QByteArray()), QStringLiteral("Stream read error"));
}

// A device with a value of every type and status, texts at the tag boundary and every high
// byte, the info text, limits and the sensor-data block, one channel with a manual axis.
std::unique_ptr<TDevice> everyKindOfValue()
{
    auto d = std::make_unique<TDevice>();
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(static_cast<char>(b));
    d->DeviceId = QByteArrayView("\x80\x81\xff id");
    d->User = QByteArray(256, 'u');
    d->Serial = -5;
    d->Version = 0xFFFF;
    // Bit 15 makes the info text part of the file; without it Info would not be stored.
    d->LanguageWord = 0x8001;
    d->Info = high;
    d->SpareFlag = true;

    auto sensor = std::make_unique<TSensor>();
    sensor->Number = 70000;
    sensor->Model = QByteArrayView("Vt73");
    sensor->Slot = 65535;
    sensor->Flags = 0x05; // alarm 1 and alarm 3 only
    sensor->Alarm1 = 1.5;
    sensor->Alarm3 = -2.5;
    d->AddSensor(std::move(sensor));
    auto sensor2 = std::make_unique<TSensor>();
    sensor2->Number = 1;
    sensor2->Flags = 0xFFFF; // every block, and unknown bits kept
    sensor2->Twa = std::numeric_limits<double>::quiet_NaN();
    sensor2->ProductionDate = 738000.25;
    sensor2->CalValue = std::numeric_limits<double>::denorm_min();
    d->AddSensor(std::move(sensor2));

    auto time = std::make_unique<TDLSpHead>(TDLSpHead::MakeKey(0, KindTime, 0, 0, 0));
    auto values = std::make_unique<TDLSpHead>(TDLSpHead::MakeKey(1, 3, 2, 1, 0));
    values->ScaleMode = 2;
    values->SetAxisRange(-1e300, 1e-300);
    values->SetAlias(QByteArray("\xe4\xf6\xfc"));
    values->SpareInt = -1;
    values->Width = 123456;
    auto place = std::make_unique<TDLSpHead>(TDLSpHead::MakeKey(1, KindPlace, 0, 0, 0));
    for (int s = 0; s < 2; ++s) {
        auto session = std::make_unique<TDlSession>();
        session->Start = -100 + 1000 * s; // a negative start too
        session->SessionNo = s == 0 ? 0xBEEF : 2;
        session->SpareText = QByteArrayView("spare\xa0");
        session->SpareCode = QByteArrayView("\xff\xfe");
        session->SpareWord = 0xABCD;
        session->Place = QByteArrayView(high.left(15));
        session->SetSelected(s == 1);
        // Copied now because the next line gives the session away, while the names below still
        // need its number.
        const qint32 number = session->SessionNo;
        d->AddSession(std::move(session));

        auto timeData = std::make_unique<TSessionDat>();
        // The session number as hex text ties a channel's data to its session; FindSession(0xBEEF)
        // relies on it later.
        timeData->Name = HexKey4(number);
        auto valueData = std::make_unique<TSessionDat>();
        valueData->Name = HexKey4(number);
        valueData->SpareInt = 99999;
        auto placeData = std::make_unique<TSessionDat>();
        placeData->Name = HexKey4(number);
        const quint16 types[] = { 0, 1, 2, 3, 4, 0xFFFF };
        const quint16 statuses[] = { 0, 1, 2, 4, 8, 0xFFFF, 0x8000, 0x10 };
        // 24 rows are the common multiple of six types and eight statuses, so each type meets four
        // different statuses.
        for (int i = 0; i < 24; ++i) {
            const qint32 t = -100 + 1000 * s + i;
            TDLValue tv;
            tv.SetTime(t);
            tv.SetInteger(t);
            timeData->Values.Add(tv);
            if (types[i % 6] == 2) {
                // Texts go in through AddText with time and status, and Add is skipped for them
                // below, so each row still gets one value. Rows 2 and 14 get 255 bytes, the most
                // for the short tag; rows 8 and 20 get 256 + 128 = 384 and take the long one.
                valueData->Values.AddText(t, statuses[i % 8],
                    i % 4 == 2 ? QByteArray(255, '\xe9') : QByteArray(256, '\x80') + high);
            }
            TDLValue v;
            v.SetTime(t);
            v.SetStatus(statuses[i % 8]);
            switch (types[i % 6]) {
            case 1:
                // Row 1 holds -0; rows 7, 13 and 19 hold 2^-220, 2^20 and 2^260.
                v.SetFloat(i == 1 ? -0.0 : std::ldexp(1.0, i * 40 - 500));
                break;
            case 2:
                break;
            case 3:
                v.SetInteger(i * 1000003 - 7);
                break;
            default:
                v.SetNoValue(types[i % 6]);
            }
            if (types[i % 6] != 2)
                valueData->Values.Add(v);
            placeData->Values.AddText(t, 0, i % 2 ? QByteArray() : high);
        }
        time->AddSession(std::move(timeData));
        values->AddSession(std::move(valueData));
        place->AddSession(std::move(placeData));
    }
    d->AddChannel(std::move(time));
    d->AddChannel(std::move(values));
    d->AddChannel(std::move(place));
    d->CountRows();
    return d;
}

TEST(DevdatStream, LoadSaveLoadKeepsEveryByte)
{
    std::vector<QByteArray> files;
    files.push_back(saved(*everyKindOfValue()));
    DataFileShape shape;
    files.push_back(saved(*makeDevice(shape)));
    shape.sessions = 3;
    shape.rows = 50;
    shape.valueChannels = 5;
    shape.valueTypes = { 1, 2, 3 };
    shape.event = shape.signal = shape.place = shape.statuses = shape.aliases = true;
    shape.scaling = shape.limits = shape.sensorData = true;
    shape.sensors = 8;
    shape.sparsePercent = 30;
    shape.timeColumn = false;
    shape.language = 0;
    shape.info = "info \xb0";
    files.push_back(saved(*makeDevice(shape)));
    // Value lists of several MB, which live in memory of their own (grown there when built).
    DataFileShape large;
    large.sessions = 1;
    large.rows = 300000;
    large.valueChannels = 1;
    large.statuses = true;
    files.push_back(saved(*makeDevice(large)));

    for (const QByteArray &file : files) {
        auto device = loaded(file);
        EXPECT_FALSE(device->Modified);
        const QByteArray again = saved(*device);
        EXPECT_EQ(again.size(), file.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both arrays, up to several MB,
        // on a mismatch.
        EXPECT_TRUE(again == file);
    }

    // What was stored is what is read.
    auto d = loaded(files[0]);
    EXPECT_EQ(d->GetDeviceId(), QByteArray("\x80\x81\xff id"));
    EXPECT_EQ(d->GetInfoText().size(), 128);
    ASSERT_EQ(d->Sensors().Count(), 2);
    const TSensor *s = d->Sensors().Object(1);
    EXPECT_EQ(s->Number, 70000);
    EXPECT_EQ(s->Slot, 65535);
    EXPECT_EQ(s->Alarm3, -2.5);
    EXPECT_EQ(d->Sensors().Object(0)->Flags, 0xFFFF);
    ASSERT_EQ(d->Channels().Count(), 3);
    const TDLSpHead *ch = d->Channels()[1];
    EXPECT_EQ(ch->AxisMin, -1e300);
    EXPECT_EQ(ch->GetAlias(), QByteArray("\xe4\xf6\xfc"));
    const TValueList &vals = ch->FindSession(0xBEEF)->Values;
    ASSERT_EQ(vals.Count(), 24);
    // Indexes are the row numbers of everyKindOfValue(): row 5 has type FFFFh and status FFFFh,
    // row 3 the integer 3000002.
    EXPECT_EQ(vals[2].GetText(), QByteArray(255, '\xe9'));
    EXPECT_EQ(vals[8].GetText().size(), 256 + 128);
    EXPECT_EQ(vals[5].GetValueType(), 0xFFFF);
    EXPECT_EQ(vals[5].GetStatus(), 0xFFFF);
    EXPECT_EQ(vals[3].GetInteger(), 3 * 1000003 - 7);
    EXPECT_TRUE(std::signbit(vals[1].GetFloat()));
    // Sessions stand in the order of their key texts: a negative start sorts last.
    EXPECT_EQ(d->Session(0)->Start, 900);
    EXPECT_EQ(d->Session(1)->Start, -100);
    EXPECT_EQ(d->Session(1)->SpareWord, 0xABCD);
    EXPECT_EQ(d->Session(1)->SpareCode.bytes(), QByteArray("\xff\xfe"));
}

TEST(DevdatStream, RecordLayouts)
{
    // Flags 05h store Alarm1 and Alarm3 only, in that order; no sensor-data block.
    TSensor s;
    s.Flags = 0x05;
    s.Alarm1 = 1.0;
    s.Alarm2 = 2.0;
    s.Alarm3 = -2.0;
    s.TypeCode = 77;
    const QByteArray sensorBytes = written([&](ValueWriter &w) { s.WriteData(w); });
    // 02 05 is the Flags value, followed directly by 1.0 and -2.0. Alarm2 and TypeCode are set
    // too, so storing either of them at this point would break the match.
    EXPECT_TRUE(sensorBytes.endsWith(QByteArray::fromHex("0205"
                                                         "050000000000000080ff3f"
                                                         "05000000000000008000c0")));

    // A value of type 0 or 4 stores its time, type and status only.
    TDLValue v;
    v.SetTime(0x01020304);
    v.SetNoValue(4);
    v.SetStatus(0x100);
    // The time comes first without a tag, four bytes low byte first: 04 03 02 01. Type and status
    // are tagged integers, 02 04 and 03 00 01.
    EXPECT_EQ(written([&](ValueWriter &w) { v.WriteData(w); }).toHex(), "040302010204030001");

    // The info text follows the sessions only with bit 15; without it the file ends there.
    TDevice d;
    d.Info = "x";
    const QByteArray without = saved(d);
    EXPECT_TRUE(without.endsWith(QByteArray::fromHex("0200")));
    d.LanguageWord = 0x8000;
    const QByteArray with = saved(d);
    // From the left: the language word 8000h, which needs four bytes, SpareFlag, no sensors, no
    // channels with the list's flag, no sessions, and the one-byte text x.
    EXPECT_TRUE(with.endsWith(QByteArray::fromHex("04008000000802000200080200060178")));
}

// A header and device record up to a list count, then nothing more: the claimed count must
// fail as a short file, not as an allocation.
TEST(DevdatStream, HugeCountsFailWithoutAllocating)
{
    // 134217728 is within what a list accepts as its capacity, unlike -1 and 2147483647 below, so
    // such a load gets as far as reading the entries.
    const qint32 huge = 1 << 27;
    // Writes the header and the device record; the sensor count comes last, so whatever follows is
    // read as sensors or, with none, as the channel list.
    auto prefix = [](int sensors) {
        return written([&](ValueWriter &w) {
            w.writeRaw(DataFileHeader, DataFileHeaderSize);
            w.writeText("id");
            w.writeText("user");
            for (qint32 v : { 1, 2, 3 })
                w.writeInteger(v);
            w.writeBool(false);
            w.writeInteger(sensors);
        });
    };
    auto channelHead = [](qint32 sessions) {
        return written([&](ValueWriter &w) {
            w.writeInteger(1);
            w.writeBool(false);
            for (qint32 v : { 0x0FF80000, 0, 0, 0, 0 })
                w.writeInteger(v);
            w.writeFloat(1);
            w.writeFloat(0);
            for (qint32 v : { 0, 0, 0, 0 })
                w.writeInteger(v);
            w.writeText("");
            for (qint32 v : { 0, 0, 0 })
                w.writeInteger(v);
            w.writeBool(false);
            w.writeInteger(sessions);
        });
    };
    const QByteArray channels = written([&](ValueWriter &w) {
        w.writeInteger(huge);
        w.writeBool(false);
    });
    const QByteArray values = written([&](ValueWriter &w) {
        w.writeText("0001");
        w.writeInteger(0);
        w.writeInteger(huge);
        w.writeBool(false);
        // One complete value: time 1 in four bytes, type 1, status 0, and eight bytes of the
        // double 1.0. The reader gets through it and runs dry at the second of the 134217728
        // claimed.
        w.writeRaw("\1\0\0\0\2\1\2\0\0\0\0\0\0\0\xf0\x3f", 16);
    });
    struct Case
    {
        QByteArray bytes;
        QString error;
    } cases[] = {
        { prefix(huge), "Stream read error" },
        { prefix(0) + channels, "Stream read error" },
        { prefix(0) + channelHead(huge), "Stream read error" },
        { prefix(0) + channelHead(1) + values, "Stream read error" },
        { prefix(0) + written([](ValueWriter &w) { w.writeInteger(-1); }),
            "List capacity out of bounds (-1)" },
        { prefix(0) + written([](ValueWriter &w) { w.writeInteger(0x7FFFFFFF); }),
            "List capacity out of bounds (2147483647)" },
        // Counts below 1 of sensors and sessions mean none.
        { prefix(-5) + written([](ValueWriter &w) {
             w.writeInteger(0);
             w.writeBool(false);
             w.writeInteger(-3);
         }),
            "result 0" },
    };
    for (const Case &c : cases) {
        ASSERT_LT(c.bytes.size(), 300);
        EXPECT_EQ(loadError(c.bytes), c.error);
    }
}

TEST(DevdatStream, EqualKeysStopTheLoad)
{
    auto d = std::make_unique<TDevice>();
    for (int i = 0; i < 2; ++i) {
        auto s = std::make_unique<TDlSession>();
        s->Start = 10 * i;
        d->AddSession(std::move(s));
    }
    QByteArray bytes = saved(*d);
    // Make the second session start where the first does (its Start is the 3rd integer).
    const QByteArray first = QByteArray::fromHex("020a"); // Start 10 of the second session
    // The last match is taken, as the sessions stand near the end of the file and the same two
    // bytes may occur earlier.
    const qsizetype at = bytes.lastIndexOf(first);
    ASSERT_GT(at, 0);
    // Start becomes 0 like that of the first session, which makes the two keys equal.
    bytes[at + 1] = 0;
    EXPECT_EQ(loadError(bytes), QStringLiteral("String list does not allow duplicates"));
}

} // namespace

namespace {

// Loads damaged bytes: either a clean result or one of the reader's errors. Whatever loads
// must save and load again to the same bytes.
void loadDamaged(const QByteArray &bytes, const std::string &what)
{
    try {
        quint16 result = 0;
        auto device = loaded(bytes, &result);
        ASSERT_TRUE(result == TDevice::OpenOk || result == TDevice::OpenBadHeader) << what;
        // The rows are counted and the first one is located only to see that what was loaded can
        // be walked; the values are not checked.
        device->CountRows();
        int session = 0;
        qint32 local = 0;
        device->LocateRow(0, session, local);
        if (result == TDevice::OpenOk) {
            // The first save is compared with a second one and not with the damaged input, which
            // may spell a value differently: a Boolean byte 0Ah reads as false and is written back
            // as 08h.
            const QByteArray once = saved(*device);
            ASSERT_TRUE(saved(*loaded(once)) == once) << what;
        }
    } catch (const EDevdatError &e) {
        const auto kind = e.kind();
        ASSERT_TRUE(kind == EDevdatError::ReadError || kind == EDevdatError::InvalidProperty
            || kind == EDevdatError::ListCapacity || kind == EDevdatError::Duplicates)
            << what << ": " << e.what();
    }
}

TEST(DevdatStream, DamagedFilesFailCleanly)
{
    DataFileShape shape;
    shape.sessions = 2;
    shape.rows = 3;
    shape.valueChannels = 3;
    shape.valueTypes = { 1, 2, 3 };
    shape.event = shape.signal = shape.place = shape.statuses = true;
    shape.aliases = shape.scaling = shape.limits = shape.sensorData = true;
    shape.sensors = 2;
    shape.info = "info";
    const QByteArray file = saved(*makeDevice(shape));
    // One load is made per byte cut off, so the size bounds the running time.
    ASSERT_LT(file.size(), 4000);

    for (qsizetype cut = 0; cut < file.size(); ++cut)
        loadDamaged(file.left(cut), "prefix " + std::to_string(cut));
    // At most 256 * 8 = 2048 loads, each with a single bit changed; the label names byte and bit.
    for (qsizetype at = 0; at < qMin<qsizetype>(256, file.size()); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = file;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            loadDamaged(flipped, "flip " + std::to_string(at) + "." + std::to_string(bit));
        }
    }
}

} // namespace
