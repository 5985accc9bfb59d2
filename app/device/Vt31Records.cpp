#include "Vt31Records.h"

#include "Settings.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace {

quint16 u16(const quint8 *p)
{
    return quint16(p[0] | p[1] << 8);
}

qint16 s16(const quint8 *p)
{
    return qint16(u16(p));
}

qint32 s32(const quint8 *p)
{
    return qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
}

// Instrument second 0 as a date-time value.
constexpr double InstrumentEpoch = 29221.0;

} // namespace

// ---- Sensor records ------------------------------------------------------------------------

SensorLayout sensorLayoutFor(quint16 firmware)
{
    return firmware >= 209 && firmware <= 213 ? SensorLayout::B : SensorLayout::A;
}

namespace {

// Where the fields of a sensor record lie in its data part, by layout; -1 for a field the
// layout does not have (it reads 0).
struct SensorOffsets
{
    int prodDate, serial, number, warmUp, kindByte, tMin, tMax, gas, unit, rangeMin, rangeMax,
        resolution, exponent, zeroNominal, calNominal, voltage, zeroDays, calDays, zeroMeasured,
        calMeasured;
};

constexpr SensorOffsets LayoutA { 1, 5, 7, 11, 12, 13, 14, 25, 26, 27, 29, 33, 34, 38, 42, 46, 48,
    54, 60, 66 };
constexpr SensorOffsets LayoutB { -1, 0, 2, 6, 7, 8, 9, 17, 18, 19, 21, 25, 26, 30, 34, 38, -1, -1,
    -1, -1 };

// The little-endian field of the field's own size at that offset.
template <class T>
void readField(const quint8 *d, int offset, T &field)
{
    if (offset < 0)
        return;
    using Bits = std::make_unsigned_t<T>;
    Bits bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits |= Bits(Bits(d[size_t(offset) + i]) << (8 * i));
    field = T(bits);
}

} // namespace

SensorInfo decodeSensor(const quint8 *d, quint16 firmware)
{
    SensorInfo s;
    s.layout = sensorLayoutFor(firmware);
    const SensorOffsets &at = s.layout == SensorLayout::A ? LayoutA : LayoutB;
    readField(d, at.prodDate, s.prodDate);
    readField(d, at.serial, s.serial);
    readField(d, at.number, s.number);
    readField(d, at.warmUp, s.warmUp);
    readField(d, at.kindByte, s.kindByte);
    readField(d, at.tMin, s.tMin);
    readField(d, at.tMax, s.tMax);
    readField(d, at.gas, s.gas);
    readField(d, at.unit, s.unit);
    readField(d, at.rangeMin, s.rangeMin);
    readField(d, at.rangeMax, s.rangeMax);
    readField(d, at.resolution, s.resolution);
    readField(d, at.exponent, s.exponent);
    readField(d, at.zeroNominal, s.zeroNominal);
    readField(d, at.calNominal, s.calNominal);
    readField(d, at.voltage, s.voltage);
    readField(d, at.zeroDays, s.zeroDays);
    readField(d, at.calDays, s.calDays);
    readField(d, at.zeroMeasured, s.zeroMeasured);
    readField(d, at.calMeasured, s.calMeasured);
    return s;
}

QString sensorNumberText(quint16 number)
{
    QString text = QString::number(number).rightJustified(5, QLatin1Char('0'));
    text.insert(text.size() - 2, QLatin1Char('-'));
    return text;
}

QString sensorListText(int channel, quint8 kindByte, quint16 number)
{
    const int kind = kindByte >> 3;
    const QString n = sensorNumberText(number);
    if (kind >= 2 && kind <= 5)
        return QStringLiteral("EC") + QString::number(channel % 10) + QLatin1Char(' ') + n;
    const char *prefix = "ND  ";
    if (kind == 8)
        prefix = "CC  ";
    else if (kind == 9)
        prefix = "CC-TC ";
    else if (kind == 10)
        prefix = "TC  ";
    else if (kind >= 13 && kind <= 15)
        prefix = "CS  ";
    else if (kind >= 18 && kind <= 20)
        prefix = "IR  ";
    else if (kind >= 21 && kind <= 22)
        prefix = "CI  ";
    else if (kind >= 23 && kind <= 24)
        prefix = "ZD  ";
    else if (kind >= 25 && kind <= 26)
        prefix = "PID ";
    return QLatin1String(prefix) + n;
}

QString decimalText(qint32 mantissa, qint8 exponent, int width)
{
    return fixedText(GetRealVal(mantissa, exponent), GetDZP(exponent))
        .rightJustified(width, QLatin1Char(' '));
}

QString paddedNumber(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char(' '));
}

QString millivoltText(qint16 hundredths)
{
    return fixedText(hundredths / 100.0, 2).rightJustified(7, QLatin1Char(' '));
}

QString dayCountDateText(quint16 days)
{
    // Counted as days: the seconds of a late day count do not fit 32 bits.
    return dateText(InstrumentEpoch + days);
}

// ---- Alarm limit sets ----------------------------------------------------------------------

qint32 limitMantissa(const quint8 *set, LimitField field)
{
    const quint8 *p = set + int(field);
    return field == LimitField::AutoCalGas ? qint32(u16(p)) : qint32(s16(p));
}

void setLimitMantissa(quint8 *set, LimitField field, qint32 mantissa)
{
    quint8 *p = set + int(field);
    p[0] = quint8(mantissa & 0xFF);
    p[1] = quint8((mantissa >> 8) & 0xFF);
}

QString limitText(const quint8 *set, LimitField field)
{
    return decimalText(limitMantissa(set, field), qint8(set[3]), limitFieldWidth(field));
}

std::optional<long double> parseLocaleNumber(const QString &text)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return static_cast<long double>(value);
}

LimitEntry checkLimitEntry(const QString &text, qint8 exponent, qint16 rangeMax, LimitField field)
{
    const std::optional<long double> number = parseLocaleNumber(text);
    if (!number)
        return { LimitCheck::NotANumber, 0 };
    long double scaled = *number;
    for (int e = exponent; e < 0; ++e)
        scaled *= 10;
    for (int e = exponent; e > 0; --e)
        scaled /= 10;
    // Halves to even: the rounding mode of the floating-point environment.
    const long double mantissa = std::nearbyint(scaled);
    // The concentration is unsigned: a negative one would come back as a large number.
    const long double lowest = field == LimitField::AutoCalGas ? 0.0L : -32768.0L;
    if (!std::isfinite(mantissa) || mantissa < lowest || mantissa > rangeMax)
        return { LimitCheck::OutOfRange, 0 };
    return { LimitCheck::Accepted, qint32(mantissa) };
}

QString invalidValueText(const QString &text)
{
    return QStringLiteral("Invalid Value<") + text + QLatin1Char('>');
}

QString limitRangeText()
{
    return QStringLiteral("Invalid! Value is to high or to low");
}

// ---- Set-up --------------------------------------------------------------------------------

QString serialNumberText(qint32 serial)
{
    // The sign stands before the padding zeros, so that the text reads back as the number.
    QString text = QString::number(std::abs(qint64(serial))).rightJustified(8, QLatin1Char('0'));
    if (serial < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

SetUpView showSetUp(const quint8 *d)
{
    SetUpView v;
    v.serial = serialNumberText(s32(d + 2));
    const int language = d[6] & 0x0F;
    const int country = d[6] >> 4;
    v.language = language <= 1 ? language : -1;
    v.country = country <= 1 ? country : -1;
    v.vibrator = d[64] & 0x80;
    v.pump = d[68] <= 2 ? d[68] : -1;
    v.reference = QString::number(s16(d + 8) + SetUpRefOffset);
    v.pumpLimit = fixedText(s16(d + 71) / 10.0, 1);
    return v;
}

std::optional<qint16> parsePumpLimit(const QString &text)
{
    const std::optional<long double> number = parseLocaleNumber(text);
    if (!number)
        return std::nullopt;
    const long double tenths = std::nearbyint(*number * 10);
    if (!(std::fabs(tenths) <= 32767.0L))
        return std::nullopt;
    return qint16(tenths);
}

std::optional<qint32> parseInteger(const QString &text)
{
    qint32 value = 0;
    if (!toolsdetail::readInteger(text.toLatin1(), value))
        return std::nullopt;
    return value;
}

QString notAnIntegerText(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QByteArray listEntryBytes(quint8 code, const QString &name)
{
    QByteArray entry(1, char(code));
    QByteArray text = toCp1252(name).left(15);
    text.append(QByteArray(15 - text.size(), ' '));
    entry.append(text);
    entry.append('\0');
    return entry;
}

// ---- Online values -------------------------------------------------------------------------

namespace {

struct FlagText
{
    quint16 mask;
    const char *text;
};

constexpr FlagText AlarmFlags[] = {
    { 0x0001, "AL1 " },
    { 0x0002, "AL2 " },
    { 0x0004, "AL3 " },
    { 0x0008, "STEL " },
    { 0x0010, "TWA " },
};

constexpr FlagText StatusFlags[] = {
    { 0x0020, "UDR " },
    { 0x0040, "OVR " },
    { 0x0100, "AD-UDR " },
    { 0x0200, "AD-OVR " },
    { 0x0400, "TMP " },
    { 0x0800, "PWR " },
    { 0x1000, "WUP " },
};

template <size_t N>
QString flagText(quint16 flags, const FlagText (&table)[N])
{
    QString s;
    for (const FlagText &f : table) {
        if (flags & f.mask)
            s += QLatin1String(f.text);
    }
    return s;
}

constexpr int OnlineEntries = 12;
constexpr int OnlineEntrySize = 7;
constexpr quint16 EntryEmpty = 0x8000;

} // namespace

QString AlarmFlagText(quint16 Flags)
{
    return flagText(Flags, AlarmFlags);
}

QString StatusFlagText(quint16 Flags)
{
    return flagText(Flags, StatusFlags);
}

OnlineReading onlineLines(const quint8 *data, int valid, quint16 language)
{
    OnlineReading r;
    for (int k = 0; k < OnlineEntries; ++k) {
        const int at = 4 + OnlineEntrySize * k;
        if (at + OnlineEntrySize > valid)
            break;
        const quint8 *e = data + at;
        const quint16 status = u16(e + 3);
        if (status & EntryEmpty)
            continue;
        QStringList parts;
        parts << (r.lines.isEmpty() ? timeText(SekToDateTime(s32(data))) : QString());
        parts << generalText(GetRealVal(s16(e + 5), qint8(e[2])));
        parts << GetUnitName(language, e[1]) + QLatin1Char(' ') + GetGasName(language, e[0], false);
        parts << AlarmFlagText(status);
        parts << StatusFlagText(status);
        r.lines << parts.join(QLatin1Char('|'));
        if (status & 0x0006)
            r.makerKey = true;
    }
    return r;
}

int onlineStyle(const QString &alarms, const QString &states)
{
    int style = 0;
    if (alarms.contains(QLatin1String("AL1")))
        style = 2;
    if (alarms.contains(QLatin1String("AL2")))
        style = 3;
    if (alarms.contains(QLatin1String("AL3")))
        style = 4;
    if (states.contains(QLatin1String("WUP")))
        style = 1;
    return style;
}

QStringList splitOnlineLine(const QString &line, int parts)
{
    QStringList split = line.split(QLatin1Char('|'));
    while (split.size() < parts)
        split << QString();
    return split.mid(0, parts);
}

void SetFontForStyle(QFont &Font, QColor &Color, int StyleIndex)
{
    const TTextStyle &style = TextStyles[size_t(std::clamp(StyleIndex, 0, kTextStyleCount - 1))];
    Font.setBold(style.Attr & 1);
    Font.setItalic(style.Attr & 2);
    Font.setUnderline(style.Attr & 4);
    Font.setStrikeOut(style.Attr & 8);
    Color = Palette16[size_t(std::clamp(style.Color, 0, 15))];
}
