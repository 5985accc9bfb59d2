// Feeds bytes to the device window's record decoders and entry checks (Vt31Records.h). The
// first byte picks the part and the regional format; the rest is the record, zero-padded to the
// size the window hands in (a sensor record 68 bytes, a limit set 19, the set-up object 96,
// the online values 88), or the text the user typed. Checked on the way:
// - every number text the window shows reads back as the value it shows: typed back in
//   unchanged it is accepted and gives the record's value again (limits and sensor values
//   whose exponent asks for more decimals than the texts show are left out: they are shown
//   rounded);
// - a typed limit that is accepted lies in the field's range, is stored in its own two bytes
//   only and reads back as typed; an accepted pump limit or integer reads back from its text;
// - a list entry is 17 bytes: code, 15 name bytes, a zero byte;
// - the online lines are those of the entries the reply covers whole and does not mark empty,
//   with their alarm and state texts, the time on the first line only.
#include "FuzzApp.h"
#include "Settings.h"
#include "Tools.h"
#include "Vt31Records.h"
#include "ZelToolHead.h"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "records fuzz: %s\n", what);
        std::abort();
    }
}

// Regional formats with other separators, signs and digits than the C locale's.
const QLocale &localeAt(int index)
{
    static const std::array<QLocale, 9> locales = {
        QLocale::c(),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::German, QLocale::Switzerland),
        QLocale(QLocale::Arabic, QLocale::Egypt),
        QLocale(QLocale::Persian, QLocale::Iran),
        QLocale(QLocale::NorwegianBokmal, QLocale::Norway),
    };
    return locales[size_t(index) % locales.size()];
}

class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    quint8 byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    quint16 word()
    {
        const quint8 lo = byte();
        return quint16(lo | byte() << 8);
    }
    // The next n bytes, zero where the input ends.
    template <size_t N>
    void fill(std::array<quint8, N> &record)
    {
        record.fill(0);
        const size_t take = std::min(N, m_size - m_at);
        std::memcpy(record.data(), m_data + m_at, take);
        m_at += take;
    }
    QString text()
    {
        const QString t = QString::fromUtf8(
            reinterpret_cast<const char *>(m_data + m_at), qsizetype(m_size - m_at));
        m_at = m_size;
        return t;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

qint16 s16(const quint8 *p)
{
    return qint16(quint16(p[0] | p[1] << 8));
}

qint32 s32(const quint8 *p)
{
    return qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
}

// The fixed-point texts show at most this many decimals: a smaller exponent is shown rounded.
constexpr int ShownDecimals = 18;

// An instrument value shown with the exponent's decimals reads back as its mantissa.
void checkDecimal(qint32 mantissa, qint8 exponent, int width)
{
    const QString text = decimalText(mantissa, exponent, width);
    check(text.size() >= width, "decimal text narrower than its field");
    if (exponent < -ShownDecimals)
        return;
    const LimitEntry e = checkLimitEntry(text, exponent, 32767, LimitField::Al1);
    check(e.check == LimitCheck::Accepted && e.mantissa == mantissa,
        "decimal text does not read back as its mantissa");
}

void checkPadded(qint64 value, int width)
{
    const QString text = paddedNumber(value, width);
    check(text.size() >= width, "number narrower than its field");
    check(parseInteger(text) == value, "padded number does not read back");
}

void checkMillivolts(qint16 hundredths)
{
    const QString text = millivoltText(hundredths);
    check(text.size() >= 7, "millivolts narrower than their field");
    const std::optional<long double> v = parseLocaleNumber(text);
    check(v && std::nearbyint(*v * 100) == hundredths, "millivolts do not read back");
}

void sensorRecord(Input &in)
{
    const quint16 firmware = in.word();
    const int channel = in.byte() % 10;
    const quint16 language = in.byte() & 0x0F;
    std::array<quint8, 68> record;
    in.fill(record);
    const SensorInfo s = decodeSensor(record.data(), firmware);
    check((s.layout == SensorLayout::B) == (firmware >= 209 && firmware <= 213),
        "layout not by the firmware");

    const QString number = sensorNumberText(s.number);
    check(number.size() >= 6 && number[number.size() - 3] == QLatin1Char('-'),
        "sensor number without its dash");
    check(parseInteger(QString(number).remove(QLatin1Char('-'))) == s.number,
        "sensor number text does not read back");
    check(sensorListText(channel, s.kindByte, s.number).endsWith(number),
        "list text without the sensor number");

    dateText(SekToDateTime(s.prodDate));
    checkPadded(s.serial, 6);
    checkPadded(s.warmUp * 5, 6);
    checkPadded(s.tMin, 4);
    checkPadded(s.tMax, 4);
    checkPadded(s.voltage, 6);
    GetUnitName(language, s.unit);
    GetGasName(language, s.gas, false);
    checkDecimal(s.rangeMin, s.exponent, 6);
    checkDecimal(s.rangeMax, s.exponent, 10);
    checkDecimal(s.resolution, s.exponent, 5);
    checkMillivolts(s.zeroNominal);
    checkMillivolts(s.calNominal);
    if (s.layout == SensorLayout::A) {
        check(!dayCountDateText(s.zeroDays).isEmpty(), "no date for a day count");
        check(!dayCountDateText(s.calDays).isEmpty(), "no date for a day count");
        checkMillivolts(s.zeroMeasured);
        checkMillivolts(s.calMeasured);
    }
}

constexpr LimitField LimitFields[] = { LimitField::AutoCalGas, LimitField::Al1, LimitField::Al2,
    LimitField::Al3, LimitField::Stel, LimitField::Twa };

qint32 lowestOf(LimitField field)
{
    return field == LimitField::AutoCalGas ? 0 : -32768;
}

// A field's text, entered again unchanged, gives its mantissa back when that is in range.
void checkShownLimit(const quint8 *set, LimitField field, qint16 rangeMax)
{
    const qint32 m = limitMantissa(set, field);
    const QString text = limitText(set, field);
    check(text.size() >= limitFieldWidth(field), "limit narrower than its field");
    const qint8 exponent = qint8(set[3]);
    if (exponent < -ShownDecimals || m < lowestOf(field) || m > rangeMax)
        return;
    const LimitEntry e = checkLimitEntry(text, exponent, rangeMax, field);
    check(e.check == LimitCheck::Accepted && e.mantissa == m, "shown limit does not read back");
}

void limitSet(Input &in)
{
    std::array<quint8, LimitSetSize> set;
    const qint16 rangeMax = qint16(in.word());
    const LimitField field = LimitFields[in.byte() % std::size(LimitFields)];
    const quint16 stored = in.word();
    in.fill(set);
    const QString typed = in.text();

    for (LimitField f : LimitFields) {
        const qint32 m = limitMantissa(set.data(), f);
        check(m >= lowestOf(f) && m <= lowestOf(f) + 65535, "mantissa outside its field");
        checkShownLimit(set.data(), f, rangeMax);
    }

    // A value of the field's range is stored in the field's two bytes and reads back.
    const qint32 value = field == LimitField::AutoCalGas ? qint32(stored) : qint32(qint16(stored));
    std::array<quint8, LimitSetSize> copy = set;
    setLimitMantissa(copy.data(), field, value);
    check(limitMantissa(copy.data(), field) == value, "stored mantissa does not read back");
    for (int i = 0; i < LimitSetSize; ++i) {
        check(i == int(field) || i == int(field) + 1 || copy[size_t(i)] == set[size_t(i)],
            "storing a field changed another byte");
    }

    const qint8 exponent = qint8(set[3]);
    const LimitEntry e = checkLimitEntry(typed, exponent, rangeMax, field);
    check((e.check == LimitCheck::NotANumber) == !parseLocaleNumber(typed),
        "entry refused as no number although it reads as one");
    if (e.check != LimitCheck::Accepted)
        return;
    check(e.mantissa >= lowestOf(field) && e.mantissa <= rangeMax, "accepted limit out of range");
    copy = set;
    setLimitMantissa(copy.data(), field, e.mantissa);
    check(limitMantissa(copy.data(), field) == e.mantissa, "accepted limit does not read back");
    checkShownLimit(copy.data(), field, rangeMax);
}

void setUp(Input &in)
{
    std::array<quint8, 96> d;
    in.fill(d);
    const SetUpView v = showSetUp(d.data());
    check(v.language >= -1 && v.language <= 1 && v.country >= -1 && v.country <= 1 && v.pump >= -1
            && v.pump <= 2,
        "set-up item out of its choices");
    // What the page shows is what it writes back when the user changes nothing.
    check(v.serial.size() >= 8, "serial number narrower than its field");
    check(parseInteger(v.serial) == s32(d.data() + 2), "serial number does not read back");
    check(parseInteger(v.reference) == s16(d.data() + 8) + SetUpRefOffset,
        "reference voltage does not read back");
    // -3276.8 (0x8000) is shown but refused as an entry: outside the limits the page takes.
    const qint16 pumpLimit = s16(d.data() + 71);
    const std::optional<qint16> pumpBack
        = pumpLimit == INT16_MIN ? std::nullopt : std::optional<qint16>(pumpLimit);
    check(parsePumpLimit(v.pumpLimit) == pumpBack, "pump limit does not read back");
}

void online(Input &in)
{
    const int valid = in.word();
    const quint16 language = in.byte() & 0x0F;
    std::array<quint8, 88> data;
    in.fill(data);
    const OnlineReading r = onlineLines(data.data(), valid, language);

    QList<quint16> shown;
    for (int k = 0; k < 12; ++k) {
        const int at = 4 + 7 * k;
        if (at + 7 > valid)
            break;
        const quint16 status = quint16(data[size_t(at + 3)] | data[size_t(at + 4)] << 8);
        if (!(status & 0x8000))
            shown << status;
    }
    check(r.lines.size() == shown.size(), "online lines not those of the shown entries");
    bool makerKey = false;
    for (qsizetype i = 0; i < r.lines.size(); ++i) {
        const QStringList parts = splitOnlineLine(r.lines[i], 5);
        check(parts.join(QLatin1Char('|')) == r.lines[i], "online line not of five parts");
        check(i == 0 ? parts[0] == timeText(SekToDateTime(s32(data.data()))) : parts[0].isEmpty(),
            "time not on the first line only");
        check(parts[3] == AlarmFlagText(shown[i]) && parts[4] == StatusFlagText(shown[i]),
            "online flags differ from the entry's");
        const int style = onlineStyle(parts[3], parts[4]);
        check(style >= 0 && style <= 4, "online style out of range");
        makerKey = makerKey || (shown[i] & 0x0006);
    }
    check(r.makerKey == makerKey, "maker key not by the shown alarms");
}

void entries(Input &in)
{
    const quint8 code = in.byte();
    const int parts = in.byte() % 8;
    const int style = qint8(in.byte());
    const QString text = in.text();

    const std::optional<long double> number = parseLocaleNumber(text);
    check(!number || std::isfinite(*number), "a number that is not finite");
    check(parseLocaleNumber(QLatin1Char(' ') + text + QLatin1Char(' ')) == number,
        "blanks around a number change it");

    const std::optional<qint16> pump = parsePumpLimit(text);
    check(!pump || number, "pump limit without a number");
    if (pump)
        check(parsePumpLimit(fixedText(*pump / 10.0, 1)) == pump, "pump limit does not read back");

    const std::optional<qint32> integer = parseInteger(text);
    if (integer) {
        check(parseInteger(QString::number(*integer)) == integer, "integer does not read back");
        check(parseInteger(paddedNumber(*integer, 8)) == integer, "integer does not read back");
    }
    invalidValueText(text);
    notAnIntegerText(text);

    const QByteArray entry = listEntryBytes(code, text);
    QByteArray name = toCp1252(text).left(15);
    name.append(QByteArray(15 - name.size(), ' '));
    check(entry.size() == 17 && quint8(entry[0]) == code && entry.mid(1, 15) == name
            && entry[16] == '\0',
        "list entry not code, 15 name bytes and a zero byte");

    const QStringList split = splitOnlineLine(text, parts);
    check(split.size() == parts, "line not cut into its parts");
    const int lineStyle = onlineStyle(split.value(3), split.value(4));
    check(lineStyle >= 0 && lineStyle <= 4, "online style out of range");

    QFont font;
    QColor color;
    SetFontForStyle(font, color, style);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    keepApplication<QGuiApplication>("records_fuzzer");
    resetSettingsToDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const quint8 first = in.byte();
    QLocale::setDefault(localeAt(first / 5));
    switch (first % 5) {
    case 0:
        sensorRecord(in);
        break;
    case 1:
        limitSet(in);
        break;
    case 2:
        setUp(in);
        break;
    case 3:
        online(in);
        break;
    default:
        entries(in);
        break;
    }
    return 0;
}
