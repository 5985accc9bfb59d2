/*
 * Turns raw instrument records into values and display texts, and typed texts back into the
 * integers those records hold. Small little-endian readers feed decodeSensor, showSetUp and
 * onlineLines, and formatters such as decimalText make the numbers readable. In the other
 * direction scaledDecimal works on the typed decimal digits, and checkLimitEntry or parsePumpLimit
 * tests the result against its range. The functions keep no state between calls. Those that take a
 * bare byte pointer cannot check its length, so the caller has to supply a buffer that is large
 * enough.
 */
#include "Vt31Records.h"

#include "Settings.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

quint16 u16(const quint8 *p)
{
    return quint16(p[0] | p[1] << 8);
}

qint16 s16(const quint8 *p)
{
    // The cast reinterprets the 16 bits as two's complement: bytes FE FF give 65534 unsigned and
    // -2 here.
    return qint16(u16(p));
}

qint32 s32(const quint8 *p)
{
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more never
    // shifts into the sign of an int.
    return qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
}

// Instrument second 0 as a date-time value.
constexpr double InstrumentEpoch = 29221.0;

} // namespace

// ---- Sensor records ------------------------------------------------------------------------

SensorLayout sensorLayoutFor(quint16 firmware)
{
    // Both ends count as layout B. Any other version, including 0 for an unknown one, gets layout
    // A.
    return firmware >= 209 && firmware <= 213 ? SensorLayout::B : SensorLayout::A;
}

namespace {

// Where the fields of a sensor record lie in its data part, by layout; -1 for a field the
// layout does not have (it reads 0).
struct SensorOffsets
{
    // LayoutA and LayoutB are filled by position and all members are int, so a changed order here
    // would compile and silently read the wrong bytes.
    int prodDate, serial, number, warmUp, kindByte, tMin, tMax, gas, unit, rangeMin, rangeMax,
        resolution, exponent, zeroNominal, calNominal, voltage, zeroDays, calDays, zeroMeasured,
        calMeasured;
};

// The last field starts at 66 and takes two bytes, which is why decodeSensor needs 68 readable
// bytes for this layout.
constexpr SensorOffsets LayoutA { 1, 5, 7, 11, 12, 13, 14, 25, 26, 27, 29, 33, 34, 38, 42, 46, 48,
    54, 60, 66 };
// The -1 entries are the production date and the four calibration fields. The last field present
// is the voltage at 38, so this layout ends after 40 bytes.
constexpr SensorOffsets LayoutB { -1, 0, 2, 6, 7, 8, 9, 17, 18, 19, 21, 25, 26, 30, 34, 38, -1, -1,
    -1, -1 };

// The little-endian field of the field's own size at that offset.
template <class T>
void readField(const quint8 *d, int offset, T &field)
{
    // The field keeps the value it had, which is the 0 that SensorInfo starts with.
    if (offset < 0)
        return;
    using Bits = std::make_unsigned_t<T>;
    Bits bits = 0;
    // The field's type sets the number of bytes read, so changing a type in SensorInfo also
    // changes what is read from the record. Bytes 39 30 in a quint16 give 0x3039, which is 12345.
    for (size_t i = 0; i < sizeof(T); ++i)
        bits |= Bits(Bits(d[size_t(offset) + i]) << (8 * i));
    field = T(bits);
}

} // namespace

SensorInfo decodeSensor(const quint8 *d, quint16 firmware)
{
    SensorInfo s;
    s.layout = sensorLayoutFor(firmware);
    // The layout is also stored in the result, so that callers can tell a field that is absent
    // from one that really holds 0.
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
    // The largest quint16, 65535, has five digits, so the padded text is always five long and the
    // dash always falls before the last two.
    QString text = QString::number(number).rightJustified(5, QLatin1Char('0'));
    text.insert(text.size() - 2, QLatin1Char('-'));
    return text;
}

QString sensorListText(int channel, quint8 kindByte, quint16 number)
{
    // The low three bits of the byte do not affect the text. A kindByte of 40 gives kind 5, so
    // channel 3 with number 42 reads "EC3 000-42".
    const int kind = kindByte >> 3;
    const QString n = sensorNumberText(number);
    if (kind >= 2 && kind <= 5)
        return QStringLiteral("EC") + QString::number(channel % 10) + QLatin1Char(' ') + n;
    // Kinds that no branch below matches, such as 0, 7 or 12, keep this prefix.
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
    // Justifying only adds blanks; a text longer than the width is returned whole, so callers
    // cannot rely on the width as an upper limit.
    return fixedText(GetRealVal(mantissa, exponent), GetDZP(exponent))
        .rightJustified(width, QLatin1Char(' '));
}

QString paddedNumber(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char(' '));
}

QString millivoltText(qint16 hundredths)
{
    // The longest value, -327.68, has exactly seven characters, so the column width holds for
    // every input.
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
    // The enum value is itself the byte offset in the set, so renumbering LimitField would move
    // the reads and writes.
    const quint8 *p = set + int(field);
    // Bytes FF FF are 65535 as a concentration but -1 as a threshold.
    return field == LimitField::AutoCalGas ? qint32(u16(p)) : qint32(s16(p));
}

void setLimitMantissa(quint8 *set, LimitField field, qint32 mantissa)
{
    // Stores the low byte first, to match limitMantissa. Only 16 bits are kept, so the mantissa
    // must have been range checked before, as checkLimitEntry does.
    quint8 *p = set + int(field);
    p[0] = quint8(mantissa & 0xFF);
    p[1] = quint8((mantissa >> 8) & 0xFF);
}

QString limitText(const quint8 *set, LimitField field)
{
    // Byte 3 holds the one exponent that all six fields of the set share.
    return decimalText(limitMantissa(set, field), qint8(set[3]), limitFieldWidth(field));
}

std::optional<long double> parseLocaleNumber(const QString &text)
{
    QLocale locale;
    // Without this option a group separator typed by mistake for the decimal point could be
    // skipped and change the size of the number.
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // The finite test also refuses texts that the locale reads as infinity or not-a-number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return static_cast<long double>(value);
}

namespace {

// A decimal number as its significant digits (no leading zeros; empty for zero) times
// 10^Exponent.
struct DecimalDigits
{
    bool negative = false;
    std::string digits;
    qint64 exponent = 0;
};

// Reads a number in the C form: a sign, digits with at most one point among them, and an
// exponent ("e" or "E", a sign, digits).
std::optional<DecimalDigits> readDecimal(std::string_view text)
{
    // Traced for "-0.0250e3": the leading zeros are dropped but those after the point still count,
    // leaving digits "250" and exponent -4. The "e3" raises that to -1, so the result is -250 x
    // 10^-1, or -25.
    DecimalDigits d;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        d.negative = text[i++] == '-';
    bool anyDigit = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            // Zeros are stored only after a first significant digit, so the text "0.00" ends with
            // empty digits, which roundedDigits takes as zero.
            if (c != '0' || !d.digits.empty())
                d.digits.push_back(c);
            if (point)
                --d.exponent;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        // An exponent letter must be followed by something. "5e" and "5e+" are refused here, and
        // "5ex" by the check for leftover text below.
        if (i == text.size())
            return std::nullopt;
        // The cap is applied at every step, so even a very long exponent cannot overflow the
        // 64-bit arithmetic.
        qint64 e = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            e = std::min<qint64>(e * 10 + (text[i] - '0'), 1'000'000'000); // far beyond any use
        d.exponent += negative ? -e : e;
    }
    if (i != text.size())
        return std::nullopt;
    return d;
}

// The typed text in the C form, the regional digits, signs, point and exponent replaced.
std::string cNumberText(const QString &text, const QLocale &locale)
{
    // The ten digits of a script follow each other in Unicode, so the distance from its zero is
    // the digit's value. A zero that needs two UTF-16 units is not handled here.
    const QString zero = locale.zeroDigit();
    const std::pair<QString, char> symbols[]
        = { { locale.decimalPoint(), '.' }, { locale.negativeSign(), '-' },
              { locale.positiveSign(), '+' }, { locale.exponential(), 'e' } };
    std::string out;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (zero.size() == 1 && c.unicode() >= zero[0].unicode()
            && c.unicode() <= zero[0].unicode() + 9) {
            out.push_back(char('0' + (c.unicode() - zero[0].unicode())));
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto &[symbol, to] : symbols) {
            // Symbols are compared as whole strings because a regional sign or exponent may be
            // longer than one character.
            if (!symbol.isEmpty()
                && QStringView(text).mid(i).startsWith(symbol, Qt::CaseInsensitive)) {
                out.push_back(to);
                i += symbol.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            // Characters that match no symbol pass through if they are ASCII; others become '?',
            // which makes readDecimal refuse the text. A stray group separator is not detected
            // here, so the text must have passed parseLocaleNumber first.
            out.push_back(c.unicode() < 128 ? char(c.unicode()) : '?');
            ++i;
        }
    }
    return out;
}

// The digits rounded to a whole number, halves to even, as 64 bits at most.
qint64 roundedDigits(const DecimalDigits &d)
{
    // The negative side reaches one further, to 2^63, so the limit depends on the sign.
    constexpr quint64 most = quint64(std::numeric_limits<qint64>::max());
    const quint64 limit = d.negative ? most + 1 : most;
    const qint64 count = qint64(d.digits.size());
    if (count == 0)
        return 0;
    // Digits before the point; those after it only round.
    const qint64 whole = count + d.exponent;
    // The first digit is never zero, so 20 or more whole digits exceed 64 bits for certain.
    // Leaving here also keeps a huge typed exponent from driving the loop below.
    if (whole > 19)
        return d.negative ? std::numeric_limits<qint64>::min() : qint64(most);
    quint64 units = 0;
    bool beyond = false;
    for (qint64 k = 0; k < whole; ++k) {
        // Places beyond the stored digits are zeros: digits "12" with exponent 2 give 1200.
        const quint64 digit = k < count ? quint64(d.digits[size_t(k)] - '0') : 0;
        // Tests for overflow before multiplying, since units * 10 + digit could itself wrap.
        if (units > (limit - digit) / 10)
            beyond = true;
        else
            units = units * 10 + digit;
    }
    // A negative whole count means the value is below 0.1, so it rounds to 0 without looking at
    // any digit.
    if (!beyond && whole >= 0 && whole < count) {
        const char first = d.digits[size_t(whole)];
        const bool rest = d.digits.find_first_not_of('0', size_t(whole) + 1) != std::string::npos;
        // For 25.05 x 10 the digits "2505" have three whole places: units is 250, the next digit
        // is a lone 5 and 250 is even, so it stays 250. For 25.15 x 10 the units are 251, odd, and
        // go up to 252.
        if (first > '5' || (first == '5' && (rest || (units & 1)))) {
            if (units == limit)
                beyond = true;
            else
                ++units;
        }
    }
    if (beyond)
        return d.negative ? std::numeric_limits<qint64>::min() : qint64(most);
    // Negating while unsigned covers 2^63, whose positive value has no qint64 form.
    return d.negative ? qint64(0 - units) : qint64(units);
}

} // namespace

std::optional<qint64> scaledDecimal(const QString &text, int shift)
{
    // This decides whether the text is a number at all; its floating-point value is used only by
    // the fallback below.
    const std::optional<long double> number = parseLocaleNumber(text);
    if (!number)
        return std::nullopt;
    std::optional<DecimalDigits> d = readDecimal(cNumberText(text.trimmed(), QLocale()));
    if (!d) {
        // A form the regional format accepts that the digits above do not cover: the shortest
        // decimal that reads back as the same number.
        std::array<char, 64> shortest;
        const auto end
            = std::to_chars(shortest.data(), shortest.data() + shortest.size(), double(*number));
        d = readDecimal(std::string_view(shortest.data(), size_t(end.ptr - shortest.data())));
        if (!d)
            return std::nullopt;
    }
    // Scaling by a power of ten only moves the exponent, so no digit is lost before the single
    // rounding.
    d->exponent += shift;
    return roundedDigits(*d);
}

LimitEntry checkLimitEntry(const QString &text, qint8 exponent, qint16 rangeMax, LimitField field)
{
    // The mantissa of the set's exponent: the typed number divided by 10^exponent.
    const std::optional<qint64> mantissa = scaledDecimal(text, -int(exponent));
    if (!mantissa)
        return { LimitCheck::NotANumber, 0 };
    // The concentration is unsigned: a negative one would come back as a large number.
    const qint64 lowest = field == LimitField::AutoCalGas ? 0 : -32768;
    // With exponent -1 and a rangeMax of 1000, "99.5" becomes 995 and passes, while "120" becomes
    // 1200 and is refused.
    if (*mantissa < lowest || *mantissa > rangeMax)
        return { LimitCheck::OutOfRange, 0 };
    return { LimitCheck::Accepted, qint32(*mantissa) };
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
    // Reads up to byte 72, so the data must be at least 73 bytes long.
    SetUpView v;
    v.serial = serialNumberText(s32(d + 2));
    // One byte holds both choices: 0x10 is language 0 and country 1. Values above 1 become -1, so
    // that no item is picked for them.
    const int language = d[6] & 0x0F;
    const int country = d[6] >> 4;
    v.language = language <= 1 ? language : -1;
    v.country = country <= 1 ? country : -1;
    v.vibrator = d[64] & 0x80;
    v.pump = d[68] <= 2 ? d[68] : -1;
    v.reference = QString::number(s16(d + 8) + SetUpRefOffset);
    // The field holds tenths: 125 shows as 12.5.
    v.pumpLimit = fixedText(s16(d + 71) / 10.0, 1);
    return v;
}

std::optional<qint16> parsePumpLimit(const QString &text)
{
    const std::optional<qint64> tenths = scaledDecimal(text, 1);
    // The range is symmetrical, so -32768 is refused as well.
    if (!tenths || *tenths < -32767 || *tenths > 32767)
        return std::nullopt;
    return qint16(*tenths);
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
    // The name is converted before it is cut, so the 15 counts bytes of the record. That also
    // keeps the padding length below from going negative.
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
    // Each text ends in a blank, so flagText can simply join them: 0x0003 gives "AL1 AL2 ".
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
// Set in an entry's status word when the entry holds no reading.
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
        // With 18 valid bytes the entries at 4 and 11 are shown and the one at 18 is not. An entry
        // that passes also proves that the four time bytes in front arrived.
        if (at + OnlineEntrySize > valid)
            break;
        const quint8 *e = data + at;
        const quint16 status = u16(e + 3);
        if (status & EntryEmpty)
            continue;
        QStringList parts;
        // Only the first line shown carries the time. Later lines keep an empty part, so the other
        // parts stay at the same positions for splitOnlineLine.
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
    // The tests run in rising priority and the last match wins: AL1 with AL3 gives 4, but a
    // warm-up flag overrides every alarm.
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
    // Surplus parts are dropped, so the result has exactly the number asked for and can be indexed
    // without a check.
    return split.mid(0, parts);
}

void SetFontForStyle(QFont &Font, QColor &Color, int StyleIndex)
{
    // An index out of range takes the nearest style instead of reading past the table.
    const TTextStyle &style = TextStyles[size_t(std::clamp(StyleIndex, 0, kTextStyleCount - 1))];
    Font.setBold(style.Attr & 1);
    Font.setItalic(style.Attr & 2);
    Font.setUnderline(style.Attr & 4);
    Font.setStrikeOut(style.Attr & 8);
    Color = Palette16[size_t(std::clamp(style.Color, 0, 15))];
}
