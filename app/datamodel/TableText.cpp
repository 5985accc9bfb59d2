// TableText: fast forms of the cell texts, each equal to the shared routine it stands for.
#include "TableText.h"

#include "Tools.h"
#include "ZelToolHead.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tabletext {

namespace {

    constexpr char DigitPairs[] = "00010203040506070809"
                                  "10111213141516171819"
                                  "20212223242526272829"
                                  "30313233343536373839"
                                  "40414243444546474849"
                                  "50515253545556575859"
                                  "60616263646566676869"
                                  "70717273747576777879"
                                  "80818283848586878889"
                                  "90919293949596979899";

    // Writes the decimal digits of n (at least minDigits of them, zero-padded) ending at `end`;
    // returns the first digit.
    char *digitsBackward(char *end, quint64 n, int minDigits)
    {
        char *p = end;
        while (n >= 100) {
            const unsigned pair = unsigned(n % 100) * 2;
            n /= 100;
            *--p = DigitPairs[pair + 1];
            *--p = DigitPairs[pair];
        }
        if (n >= 10) {
            *--p = DigitPairs[n * 2 + 1];
            *--p = DigitPairs[n * 2];
        } else {
            *--p = char('0' + n);
        }
        while (end - p < minDigits)
            *--p = '0';
        return p;
    }

    void splitSeconds(qint32 seconds, qint64 &day, int &secondOfDay)
    {
        day = seconds / 86400;
        if (seconds % 86400 < 0)
            --day;
        secondOfDay = int(qint64(seconds) - day * 86400);
    }

} // namespace

QByteArray decimalPoint()
{
    return toCp1252(QLocale().decimalPoint());
}

namespace {

    __extension__ typedef unsigned __int128 Wide;

    constexpr int MaxFixedDecimals = 18;
    constexpr int FixedDigits = 11;

    constexpr std::array<Wide, 39> makePow10()
    {
        std::array<Wide, 39> p {};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }
    constexpr std::array<Wide, 39> Pow10 = makePow10();

    constexpr std::array<quint64, MaxFixedDecimals + 1> makePow5()
    {
        std::array<quint64, MaxFixedDecimals + 1> p {};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 5;
        return p;
    }
    constexpr std::array<quint64, MaxFixedDecimals + 1> Pow5 = makePow5();

    int bitLength(Wide x)
    {
        const auto high = quint64(x >> 64);
        return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(quint64(x));
    }

    // Decimal digits of x (1 for 0).
    int digitCount(Wide x)
    {
        int n = 1;
        while (n < 39 && x >= Pow10[size_t(n)])
            ++n;
        return n;
    }

    // The digits of x, at least minDigits of them (zero-padded), ending at `end`.
    char *wideDigitsBackward(char *end, Wide x, int minDigits)
    {
        char *p = end;
        while (x > ~quint64(0)) {
            const auto low = quint64(x % 10000000000000000000ull);
            x /= 10000000000000000000ull;
            p = digitsBackward(p, low, 19);
        }
        p = digitsBackward(p, quint64(x), 1);
        while (end - p < minDigits)
            *--p = '0';
        return p;
    }

    char *put(char *out, const char *text, size_t size)
    {
        std::memcpy(out, text, size);
        return out + size;
    }

    // d.dddEx: the significant digits without trailing zeros, no '+' and no leading zeros in
    // the exponent.
    char *writeScientific(
        char *out, bool negative, const char *digits, int count, int exponent, QByteArrayView point)
    {
        while (count > 1 && digits[count - 1] == '0')
            --count;
        if (negative)
            *out++ = '-';
        *out++ = digits[0];
        if (count > 1) {
            out = put(out, point.data(), size_t(point.size()));
            out = put(out, digits + 1, size_t(count - 1));
        }
        *out++ = 'E';
        return std::to_chars(out, out + 8, exponent).ptr;
    }

    constexpr std::array<quint64, 20> makePow10Narrow()
    {
        std::array<quint64, 20> p {};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }
    constexpr std::array<quint64, 20> Pow10Narrow = makePow10Narrow();

    // Exactly `count` digits of x (x below 10^count), written backward ending at `end`.
    void fixedDigitsBackward(char *end, quint64 x, int count)
    {
        char *p = end;
        for (; count >= 2; count -= 2) {
            const auto pair = unsigned(x % 100) * 2;
            x /= 100;
            *--p = DigitPairs[pair + 1];
            *--p = DigitPairs[pair];
        }
        if (count)
            *--p = char('0' + x);
    }

    // Decimal digits of x (1 for 0).
    int narrowDigitCount(quint64 x)
    {
        if (x < 10)
            return 1;
        // From the bit length: log10(2) ~ 1233 / 4096; one comparison corrects it.
        const int bits = 64 - std::countl_zero(x | 1);
        const int guess = (bits * 1233) >> 12;
        return guess + (x >= Pow10Narrow[size_t(guess)] ? 1 : 0);
    }

    char *putPoint(char *out, QByteArrayView point)
    {
        if (point.size() == 1) {
            *out = point.front();
            return out + 1;
        }
        return put(out, point.data(), size_t(point.size()));
    }

    // x with its last Decimals digits after the point: the divisions by constants become
    // multiplications.
    template <int Decimals>
    char *writeNarrowAt(char *out, quint64 x, QByteArrayView point)
    {
        constexpr quint64 unit = Pow10Narrow[Decimals];
        const quint64 integer = x / unit;
        const int integerDigits = narrowDigitCount(integer);
        fixedDigitsBackward(out + integerDigits, integer, integerDigits);
        out += integerDigits;
        if constexpr (Decimals > 0) {
            out = putPoint(out, point);
            fixedDigitsBackward(out + Decimals, x - integer * unit, Decimals);
            out += Decimals;
        }
        return out;
    }

    // x with its last `decimals` digits after the point and at least one digit before it,
    // written straight into place.
    char *writeNarrow(char *out, bool negative, quint64 x, int decimals, QByteArrayView point)
    {
        if (negative)
            *out++ = '-';
        switch (decimals) {
        case 0:
            return writeNarrowAt<0>(out, x, point);
        case 1:
            return writeNarrowAt<1>(out, x, point);
        case 2:
            return writeNarrowAt<2>(out, x, point);
        case 3:
            return writeNarrowAt<3>(out, x, point);
        case 4:
            return writeNarrowAt<4>(out, x, point);
        default:
            break;
        }
        const quint64 unit = Pow10Narrow[size_t(decimals)];
        const quint64 integer = x / unit;
        const int integerDigits = narrowDigitCount(integer);
        fixedDigitsBackward(out + integerDigits, integer, integerDigits);
        out = putPoint(out + integerDigits, point);
        fixedDigitsBackward(out + decimals, x - integer * unit, decimals);
        return out + decimals;
    }

    // The digits of x with the last `decimals` of them after the point, at least one before.
    char *writeScaled(char *out, bool negative, Wide x, int decimals, QByteArrayView point)
    {
        if (x <= ~quint64(0) && decimals < 20)
            return writeNarrow(out, negative, quint64(x), decimals, point);
        char digits[48];
        char *const end = digits + sizeof digits;
        const char *first = x <= ~quint64(0) ? digitsBackward(end, quint64(x), decimals + 1)
                                               : wideDigitsBackward(end, x, decimals + 1);
        if (negative)
            *out++ = '-';
        const auto integerDigits = size_t(end - first - decimals);
        out = put(out, first, integerDigits);
        if (decimals > 0) {
            out = put(out, point.data(), size_t(point.size()));
            out = put(out, first + integerDigits, size_t(decimals));
        }
        return out;
    }

    // The first of the two roundings, to 11 significant digits, matters only where it makes a
    // value a half at the last decimal: whole + 1/2 +- dist / (2 * half) is within half an
    // 11th digit of whole + 1/2 (never exactly half a digit away: that is no binary fraction).
    // Such a value is that half and goes to the even neighbour.
    bool withinHalfADigit(quint64 whole, Wide dist, Wide half)
    {
        const int before = whole ? narrowDigitCount(whole) : 0; // digits before the point
        if (before >= FixedDigits)
            return false; // the 11th digit is the last decimal or above it
        const Wide scale = Pow10[size_t(FixedDigits - before)]; // below 2^37
        // dist < half: the product stays within 128 bits below 2^90
        return half < (Wide(1) << 90) ? dist * scale < half : dist <= (half - 1) / scale;
    }

} // namespace

char *writeFixed(char *out, double value, int decimals, QByteArrayView point)
{
    const auto raw = std::bit_cast<quint64>(value);
    const int rawExponent = int((raw >> 52) & 0x7FF);
    // The common reading: up to 4 decimals, a normal double below 2^53. Its scaled significand
    // m * 5^decimals stays below 2^63, so one 64-bit product and shift give the exact value.
    if (decimals >= 0 && decimals <= 4 && rawExponent > 0 && rawExponent < 1075) {
        const quint64 m = (raw & ((quint64(1) << 52) - 1)) | (quint64(1) << 52);
        const int shift = 1075 - rawExponent - decimals; // X = m * 5^decimals / 2^shift
        if (shift > 0 && shift < 64) {
            const quint64 scaled = m * quint64(Pow5[size_t(decimals)]);
            const quint64 whole = scaled >> shift;
            const quint64 remainder = scaled & ((quint64(1) << shift) - 1);
            const quint64 halfWay = quint64(1) << (shift - 1);
            quint64 rounded
                = whole + ((remainder > halfWay || (remainder == halfWay && (whole & 1))) ? 1 : 0);
            // 11 digits end a tenth of the last decimal away at the farthest
            const quint64 near = halfWay >> 3;
            if (remainder - halfWay + near <= 2 * near
                && withinHalfADigit(whole,
                    remainder > halfWay ? remainder - halfWay : halfWay - remainder, halfWay))
                rounded = whole + (whole & 1);
            if (rounded < Pow10Narrow[FixedDigits])
                return writeNarrow(out, (raw >> 63) && rounded != 0, rounded, decimals, point);
        }
    }
    if (!std::isfinite(value)) {
        if (std::isnan(value))
            return put(out, "NAN", 3);
        return value < 0 ? put(out, "-INF", 4) : put(out, "INF", 3);
    }
    decimals = std::clamp(decimals, 0, MaxFixedDecimals);
    const auto bits = std::bit_cast<quint64>(value);
    const bool negative = bits >> 63;
    const int biased = int((bits >> 52) & 0x7FF);
    const quint64 fraction = bits & ((quint64(1) << 52) - 1);
    const quint64 m = biased ? fraction | (quint64(1) << 52) : fraction;
    const int e = biased ? biased - 1075 : -1074; // |value| = m * 2^e

    // X = |value| * 10^decimals = whole + rest, exactly; `rest` compared with one half.
    Wide whole = 0;
    bool above = false; // the rest is more than one half
    bool half = false; // the rest is exactly one half
    bool inexact = false; // some fraction below the units (for the rounding at 11 digits)
    Wide dist = 0; // of the rest from one half, in units of 1 / (2 * halfWay)
    Wide halfWay = 0; // 0: the value has no fraction
    if (e >= 0) {
        const Wide scaled = Wide(m) * Pow10[size_t(decimals)];
        if (m != 0 && bitLength(scaled) + e > 127) {
            // Beyond 10^20: only the scientific form shows it; the 11 digits come from the
            // exact shortest-round-trip conversion of the standard library.
            char text[32];
            const auto res = std::to_chars(text, text + sizeof text, std::fabs(value),
                std::chars_format::scientific, FixedDigits - 1);
            char digits[FixedDigits];
            int count = 0;
            const char *p = text;
            for (; p < res.ptr && *p != 'e'; ++p) {
                if (*p != '.')
                    digits[count++] = *p;
            }
            int exponent = 0;
            std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
            return writeScientific(out, negative, digits, count, exponent, point);
        }
        whole = scaled << e;
    } else {
        const Wide scaled = Wide(m) * Pow5[size_t(decimals)]; // below 2^96
        const int shift = -e - decimals; // X = scaled / 2^shift
        if (shift <= 0) {
            whole = scaled << -shift;
        } else if (shift >= 100) {
            whole = 0; // below 2^-4, far below one half
            inexact = scaled != 0;
        } else {
            whole = scaled >> shift;
            const Wide remainder = scaled & ((Wide(1) << shift) - 1);
            halfWay = Wide(1) << (shift - 1);
            dist = remainder > halfWay ? remainder - halfWay : halfWay - remainder;
            above = remainder > halfWay;
            half = remainder == halfWay;
            inexact = remainder != 0;
        }
    }

    // Rounded at the decimals, ties to the even digit.
    Wide rounded = whole + ((above || (half && (whole & 1))) ? 1 : 0);
    if (halfWay != 0 && whole < Pow10[FixedDigits]
        && withinHalfADigit(quint64(whole), dist, halfWay))
        rounded = whole + (whole & 1);
    if (rounded < Pow10[FixedDigits])
        return writeScaled(out, negative && rounded != 0, rounded, decimals, point);

    // More than 11 digits: rounded once at the 11th significant digit instead, the places
    // after it shown as zeros, or in scientific form with more than 11 integer digits.
    const int wholeDigits = digitCount(whole);
    const int cut = wholeDigits - FixedDigits; // places below the 11th digit
    int exponent = wholeDigits - 1 - decimals;
    Wide significand = rounded;
    if (cut > 0) {
        const Wide unit = Pow10[size_t(cut)];
        const Wide q = whole / unit;
        const Wide r = whole % unit;
        const Wide halfUnit = unit / 2;
        const bool up = r > halfUnit || (r == halfUnit && (inexact || (q & 1)));
        significand = q + (up ? 1 : 0);
    }
    const Wide shown = significand * Pow10[size_t(cut > 0 ? cut : 0)];
    if (significand == Pow10[FixedDigits]) { // 99999999999.5 became 100000000000
        significand = Pow10[FixedDigits - 1];
        ++exponent;
    }
    if (exponent + 1 > FixedDigits) {
        char digits[FixedDigits];
        digitsBackward(digits + FixedDigits, quint64(significand), FixedDigits);
        return writeScientific(out, negative, digits, FixedDigits, exponent, point);
    }
    return writeScaled(out, negative, shown, decimals, point);
}

char *detail::writeFixedOther(char *out, double value, int decimals, char point)
{
    return writeFixed(out, value, decimals, QByteArrayView(&point, 1));
}

FixedColumn::FixedColumn(int decimals, QByteArrayView point)
    : m_plan(decimals >= 0 && decimals <= 4 && point.size() == 1
                  && std::endian::native == std::endian::little
              ? decimals
              : -1)
    , m_decimals(decimals)
    , m_point(point)
    , m_pointChar(point.isEmpty() ? 0 : point.front())
{
}

void appendFixed(QByteArray &out, double value, int decimals, QByteArrayView point)
{
    const qsizetype size = out.size();
    out.resize(size + FixedRoom + point.size());
    char *const end = writeFixed(out.data() + size, value, decimals, point);
    out.truncate(end - out.constData());
}

QByteArrayView TimeTexts::date(qint32 seconds)
{
    qint64 day;
    int secondOfDay;
    splitSeconds(seconds, day, secondOfDay);
    if (m_hasLastDate && day == m_lastDay)
        return m_lastDate;
    auto it = m_dates.find(day);
    if (it == m_dates.end())
        it = m_dates.insert(day, toCp1252(dateText(SekToDateTime(seconds))));
    // The bytes stay where they are when the table grows.
    m_lastDay = day;
    m_lastDate = it.value();
    m_hasLastDate = true;
    return m_lastDate;
}

QByteArrayView TimeTexts::time(qint32 seconds)
{
    qint64 day;
    int secondOfDay;
    splitSeconds(seconds, day, secondOfDay);
    if (m_times.empty())
        m_times.resize(86400);
    if (m_times[size_t(secondOfDay)].size < 0)
        makeTimes(seconds, secondOfDay);
    const TimeSlot &slot = m_times[size_t(secondOfDay)];
    return QByteArrayView(m_timeBytes.data() + slot.offset, slot.size);
}

void TimeTexts::addTime(int secondOfDay, QByteArrayView text)
{
    TimeSlot &slot = m_times[size_t(secondOfDay)];
    slot.offset = quint32(m_timeBytes.size());
    slot.size = qint32(text.size());
    m_timeBytes.insert(m_timeBytes.end(), text.begin(), text.end());
}

// The locale is asked for three seconds of the minute. Where they show the seconds as two
// digits at one place and are the same elsewhere, the other seconds of that minute are those
// texts with other digits there; otherwise (any other form) only this second is formatted.
void TimeTexts::makeTimes(qint32 seconds, int secondOfDay)
{
    const int second = secondOfDay % 60;
    const qint64 first = qint64(seconds) - second;
    const auto textAt = [](qint64 s) { return toCp1252(timeText(SekToDateTime(qint32(s)))); };
    if (first >= std::numeric_limits<qint32>::min()
        && first + 59 <= std::numeric_limits<qint32>::max()) {
        const QByteArray at0 = textAt(first);
        const QByteArray at37 = textAt(first + 37);
        const QByteArray at19 = textAt(first + 19);
        const auto mismatch = std::mismatch(at0.begin(), at0.end(), at37.begin(), at37.end());
        const qsizetype place = mismatch.first - at0.begin();
        const auto withDigits = [&](int s) {
            QByteArray text = at0;
            if (place + 2 <= text.size()) {
                text[place] = char('0' + s / 10);
                text[place + 1] = char('0' + s % 10);
            }
            return text;
        };
        if (at0.size() == at37.size() && place + 2 <= at0.size()
            && at0.mid(place, 2) == "00" && at37 == withDigits(37) && at19 == withDigits(19)) {
            const int firstOfDay = secondOfDay - second;
            for (int s = 0; s < 60; ++s) {
                if (m_times[size_t(firstOfDay + s)].size < 0)
                    addTime(firstOfDay + s, withDigits(s));
            }
            return;
        }
    }
    addTime(secondOfDay, toCp1252(timeText(SekToDateTime(seconds))));
}

} // namespace tabletext
