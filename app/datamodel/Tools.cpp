// Tools: gas-table texts, the file-exists test and the shared text routines of the data model.
#include "Tools.h"

#include "Velmo32Head.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// The gas table answers within these sizes; the program's buffers are its own.
constexpr int NameSize = 21;
constexpr int UnitListSize = 26;

QString bufferText(const char *buf, int size)
{
    return fromCp1252(QByteArrayView(buf, qstrnlen(buf, size)));
}

QByteArray unitBytes(quint16 Lang, quint16 Index, int size)
{
    std::array<char, UnitListSize> buf {};
    VelmoUnitText(Lang, Index, buf.data(), quint32(size));
    return QByteArray(buf.data(), qstrnlen(buf.data(), size));
}

} // namespace

QString GetGasName(quint16 Lang, quint16 GasNo, bool WithDate)
{
    const bool german = Lang == 0;
    switch (GasNo) {
    case 0:
        return QString();
    case KindEvent:
        return german ? QStringLiteral("Ereignis") : QStringLiteral("Event");
    case KindSignal:
        return QStringLiteral("Signal");
    case KindTime:
        if (WithDate)
            return german ? QStringLiteral("Datum Zeit") : QStringLiteral("Date Time");
        return german ? QStringLiteral("Zeit") : QStringLiteral("Time");
    case KindPlace:
        return german ? QStringLiteral("Ort") : QStringLiteral("Place");
    default:
        break;
    }
    std::array<char, NameSize> buf {};
    VelmoGasName(Lang, GasNo, buf.data(), NameSize);
    return bufferText(buf.data(), NameSize);
}

QString GetUnitName(quint16 Lang, quint16 UnitNo)
{
    return fromCp1252(unitBytes(Lang, UnitNo, NameSize));
}

QString GetLanguageName(quint16 Lang)
{
    std::array<char, NameSize> buf {};
    VelmoLanguageName(Lang, buf.data(), NameSize);
    return bufferText(buf.data(), NameSize);
}

void FillUnitList(quint16 Lang, QStringList &Items)
{
    const quint16 count = quint16(VelmoUnitCount() & 0xFFFF);
    QList<QByteArray> texts;
    texts.reserve(count);
    for (quint16 i = 0; i < count; ++i)
        texts.append(unitBytes(Lang, i, UnitListSize));
    toolsdetail::appendUnitTexts(texts, Items);
}

QList<int> FillUnitNumbers(quint16 Lang)
{
    const quint16 count = quint16(VelmoUnitCount() & 0xFFFF);
    QList<QByteArray> texts;
    texts.reserve(count);
    for (quint16 i = 0; i < count; ++i)
        texts.append(unitBytes(Lang, i, UnitListSize));
    return toolsdetail::unitTextNumbers(texts);
}

bool FileExistsCheck(const QString &Name)
{
    if (Name.isEmpty())
        return false;
    const QFileInfo info(Name);
    return info.exists() && !info.isDir();
}

namespace toolsdetail {

bool readInteger(QByteArrayView text, qint32 &value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool hex = i < n && text[i] == '$';
    if (hex)
        ++i;
    if (i == n)
        return false;
    // Decimal texts must stay within the signed range; hexadecimal ones may use all 32 bits
    // (FFFFFFFF reads as -1).
    const quint64 limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + quint64(digit);
        if (magnitude > limit)
            return false;
    }
    const quint32 bits = quint32(magnitude);
    value = qint32(negative ? 0u - bits : bits);
    return true;
}

void appendUnitTexts(const QList<QByteArray> &texts, QStringList &Items)
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        qint32 number = 0;
        if (readInteger(texts[i], number) && number == i)
            continue;
        Items.append(fromCp1252(texts[i]));
    }
}

QList<int> unitTextNumbers(const QList<QByteArray> &texts)
{
    QList<int> numbers;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        qint32 number = 0;
        if (readInteger(texts[i], number) && number == i)
            continue;
        numbers.append(int(i));
    }
    return numbers;
}

} // namespace toolsdetail

// ---------------------------------------------------------------------------------------------
// Windows-1252

namespace {

// 0x80 to 0x9F; the five bytes the code page leaves undefined keep their own value.
constexpr char16_t Cp1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

char cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i) {
        if (Cp1252High[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QString fromCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = QChar(u >= 0x80 && u < 0xA0 ? Cp1252High[u - 0x80] : char16_t(u));
    }
    return text;
}

QByteArray toCp1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A character outside the basic plane is one character, so one '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        bytes.append(cp1252Byte(c));
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {

constexpr int FixedPrecision = 11;
constexpr int GeneralPrecision = 15;
constexpr int MaxDecimals = 18;

// A double rounded to a number of significant digits: the digits (trailing zeros kept) and
// the decimal exponent of the first one.
struct Digits
{
    std::array<char, 24> digits {};
    int count = 0;
    int exponent = 0;
};

Digits significant(double magnitude, int precision)
{
    std::array<char, 48> buf {};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
        std::chars_format::scientific, precision - 1);
    Digits d;
    const char *p = buf.data();
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            d.digits[d.count++] = *p;
    }
    if (p < res.ptr) {
        ++p;
        if (*p == '+')
            ++p;
        std::from_chars(p, res.ptr, d.exponent);
    }
    return d;
}

// The locale's decimal separator, looked up again only when the default locale changes.
const QString &decimalSeparator()
{
    struct Cache
    {
        bool valid = false;
        QLocale locale;
        QString separator;
    };
    thread_local Cache cache;
    const QLocale current;
    if (!cache.valid || cache.locale != current) {
        cache.valid = true;
        cache.locale = current;
        cache.separator = current.decimalPoint();
    }
    return cache.separator;
}

// Number texts are built as ASCII with '.' and take the locale's separator at the end.
class NumberText
{
public:
    void add(char c) { m_text[m_size++] = c; }
    void add(const char *begin, const char *end)
    {
        while (begin < end)
            m_text[m_size++] = *begin++;
    }
    void addZeros(int count)
    {
        for (int i = 0; i < count; ++i)
            m_text[m_size++] = '0';
    }
    void addExponent(int exponent)
    {
        add('E');
        const auto res
            = std::to_chars(m_text.data() + m_size, m_text.data() + m_text.size(), exponent);
        m_size = int(res.ptr - m_text.data());
    }
    QString result() const
    {
        const QString &sep = decimalSeparator();
        if (sep.size() != 1) {
            QString text = QString::fromLatin1(m_text.data(), m_size);
            text.replace(QLatin1Char('.'), sep);
            return text;
        }
        const QChar point = sep.front();
        QString text(m_size, Qt::Uninitialized);
        QChar *out = text.data();
        for (int i = 0; i < m_size; ++i)
            out[i] = m_text[i] == '.' ? point : QChar(QLatin1Char(m_text[i]));
        return text;
    }

private:
    // a double's longest fixed text: sign, 309 integer digits, point, 18 decimals
    std::array<char, 360> m_text;
    int m_size = 0;
};

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// d.dddE-x: trailing zeros of the digits removed, no '+' and no leading zeros in the exponent.
QString scientificText(bool negative, const Digits &d)
{
    int count = d.count;
    while (count > 1 && d.digits[count - 1] == '0')
        --count;
    NumberText text;
    if (negative)
        text.add('-');
    text.add(d.digits[0]);
    if (count > 1) {
        text.add('.');
        text.add(d.digits.data() + 1, d.digits.data() + count);
    }
    text.addExponent(d.exponent);
    return text.result();
}

// The digits from the units (or the first digit) down to the place 10^-decimals; places after
// the significant digits show as zeros.
void addDigits(NumberText &text, const Digits &d, int decimals)
{
    // the digit of the place 10^position
    auto digitAt = [&d](int position) {
        const int index = d.exponent - position;
        return index >= 0 && index < d.count ? d.digits[size_t(index)] : '0';
    };
    for (int pos = std::max(d.exponent, 0); pos >= 0; --pos)
        text.add(digitAt(pos));
    if (decimals > 0) {
        text.add('.');
        for (int pos = -1; pos >= -decimals; --pos)
            text.add(digitAt(pos));
    }
}

// A value that lies this near a half at the last decimal may be made that half by the first
// rounding, to 11 significant digits, which reaches at most half an 11th digit: with x digits
// before the point that is 0.5 * 10^(x - 11) units of the last decimal. The bound is ten times
// that and far above the error of the product. From 11 digits before the point on, the 11th
// digit is the last decimal or above it, and one rounding is all there is.
bool nearHalf(double magnitude, int decimals)
{
    static constexpr std::array<double, MaxDecimals + 1> Scale = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5,
        1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18 };
    const double units = magnitude * Scale[size_t(decimals)];
    if (!(units < 1e10))
        return false;
    return std::fabs(units - std::floor(units) - 0.5) <= 1e-10 * std::max(units, 1.0);
}

// The value rounded to 11 significant digits, then to the decimals, halves to the even digit
// each time.
QString twoRoundings(double value, int decimals)
{
    // no sign on a text that shows zero
    const bool negative = std::signbit(value) && value != 0;
    const Digits d = significant(std::fabs(value), FixedPrecision);
    if (d.exponent + 1 > FixedPrecision)
        return scientificText(negative, d);
    NumberText text;
    // Those digits rounded to the decimals: a value a hair below a half at the last decimal is
    // that half now. The digits down to the place 10^-decimals are kept.
    const int kept = d.exponent + decimals + 1;
    if (kept < d.count) {
        quint64 units = 0; // of the last decimal
        for (int i = 0; i < kept; ++i)
            units = units * 10 + quint64(d.digits[size_t(i)] - '0');
        if (kept >= 0) {
            const char first = d.digits[size_t(kept)];
            bool rest = false;
            for (int i = kept + 1; i < d.count; ++i)
                rest = rest || d.digits[size_t(i)] != '0';
            if (first > '5' || (first == '5' && (rest || (units & 1))))
                ++units;
        }
        if (negative && units != 0)
            text.add('-');
        std::array<char, 24> digits;
        const int width = int(
            std::to_chars(digits.data(), digits.data() + digits.size(), units).ptr - digits.data());
        const int integerDigits = width - decimals;
        if (integerDigits > 0)
            text.add(digits.data(), digits.data() + integerDigits);
        else
            text.add('0');
        if (decimals > 0) {
            text.add('.');
            text.addZeros(-integerDigits);
            text.add(digits.data() + std::max(integerDigits, 0), digits.data() + width);
        }
        return text.result();
    }

    // The decimals show all 11 digits: the places after them show as zeros.
    if (negative)
        text.add('-');
    addDigits(text, d, decimals);
    return text.result();
}

} // namespace

QString fixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    decimals = std::clamp(decimals, 0, MaxDecimals);
    const double magnitude = std::fabs(value);
    // Near a half at the last decimal the first rounding, to 11 significant digits, decides.
    if (nearHalf(magnitude, decimals))
        return twoRoundings(value, decimals);
    const bool negative = std::signbit(value);

    // Elsewhere the value rounded to the decimals alone; when that keeps no more than 11
    // significant digits it is the whole answer.
    std::array<char, 340> fixed;
    const auto res = std::to_chars(
        fixed.data(), fixed.data() + fixed.size(), magnitude, std::chars_format::fixed, decimals);
    const char *const begin = fixed.data();
    const char *const end = res.ptr;
    const char *first = begin;
    while (first < end && (*first == '0' || *first == '.'))
        ++first;
    const long sigDigits = (end - first) - (std::find(first, end, '.') != end ? 1 : 0);

    NumberText text;
    if (sigDigits <= FixedPrecision) {
        // no sign on a text that shows zero
        if (negative && first < end)
            text.add('-');
        text.add(begin, end);
        return text.result();
    }

    // The 11 significant digits cut more than the decimals do: round there once, the places
    // up to the decimals show as zeros.
    const Digits d = significant(magnitude, FixedPrecision);
    if (d.exponent + 1 > FixedPrecision)
        return scientificText(negative, d);
    if (negative)
        text.add('-');
    addDigits(text, d, decimals);
    return text.result();
}

QString generalText(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return QStringLiteral("0");
    const bool negative = value < 0;
    const Digits d = significant(std::fabs(value), GeneralPrecision);
    if (d.exponent + 1 > GeneralPrecision || d.exponent < -4)
        return scientificText(negative, d);
    int count = d.count;
    while (count > 1 && d.digits[count - 1] == '0')
        --count;
    NumberText text;
    if (negative)
        text.add('-');
    if (d.exponent < 0) {
        text.add('0');
        text.add('.');
        text.addZeros(-d.exponent - 1);
        text.add(d.digits.data(), d.digits.data() + count);
        return text.result();
    }
    const int integerDigits = d.exponent + 1;
    text.add(d.digits.data(), d.digits.data() + std::min(count, integerDigits));
    text.addZeros(integerDigits - count);
    if (count > integerDigits) {
        text.add('.');
        text.add(d.digits.data() + integerDigits, d.digits.data() + count);
    }
    return text.result();
}

// ---------------------------------------------------------------------------------------------
// Date and time

namespace {

// 0001-01-01 and 9999-12-31 as days since 1899-12-30.
constexpr double FirstDay = -693594.0; // exclusive
constexpr double LastDay = 2958466.0; // exclusive
constexpr qint64 MsecsPerDay = 86400000;

// The day and the time of day of a date-time value. The fraction counts from the day's
// midnight also before 1899-12-30 (-1.25 is 1899-12-29 06:00).
bool splitDateTime(double dt, QDate &date, QTime &time)
{
    if (!std::isfinite(dt) || dt <= FirstDay || dt >= LastDay)
        return false;
    const double day = std::trunc(dt);
    qint64 msecs = std::llround(std::fabs(dt - day) * double(MsecsPerDay));
    qint64 dayNo = qint64(day);
    if (msecs >= MsecsPerDay) {
        msecs -= MsecsPerDay;
        ++dayNo;
    }
    date = QDate(1899, 12, 30).addDays(dayNo);
    time = QTime::fromMSecsSinceStartOfDay(int(msecs));
    return date.isValid() && date.year() <= 9999;
}

// The locale's long time format without its time-zone field: the naive values have none.
QString longTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    out.reserve(format.size());
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    out.replace(QLatin1String("()"), QString());
    out.replace(QLatin1String("[]"), QString());
    return out.simplified();
}

struct Formats
{
    bool valid = false;
    QLocale locale;
    QString date;
    QString time;
};

const Formats &formats()
{
    thread_local Formats cached;
    const QLocale current;
    if (!cached.valid || cached.locale != current) {
        cached.valid = true;
        cached.locale = current;
        cached.date = current.dateFormat(QLocale::ShortFormat);
        cached.time = longTimeFormat(current);
    }
    return cached;
}

} // namespace

QString dateText(double dt)
{
    QDate date;
    QTime time;
    return splitDateTime(dt, date, time) ? formats().locale.toString(date, formats().date)
                                         : QString();
}

QString timeText(double dt)
{
    QDate date;
    QTime time;
    return splitDateTime(dt, date, time) ? formats().locale.toString(time, formats().time)
                                         : QString();
}

QString dateTimeText(double dt)
{
    const QString date = dateText(dt);
    return date.isEmpty() ? date : date + QLatin1Char(' ') + timeText(dt);
}
