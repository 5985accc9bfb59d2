// TableText: fast forms of the cell texts, each equal to the shared routine it stands for.
#include "TableText.h"

#include "Tools.h"
#include "ZelToolHead.h"

#include <QLocale>

#include <cmath>
#include <cstring>

namespace tabletext {

namespace {

    constexpr double Pow10[16]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };

    // Below this the scaled value has at most 11 digits, so fixedText rounds at the decimals.
    constexpr double FastLimit = 9.0e10;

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

char *writeFixedFast(char *out, double value, int decimals, const QByteArray &point)
{
    if (decimals < 0 || decimals > 15 || !std::isfinite(value))
        return nullptr;
    // One rounded multiplication: s is within s * 2^-53 of the exact scaled value, and the
    // fraction below is exact. Away from .5 by more than that error, rounding s to the nearest
    // integer gives the same digits as rounding the exact value, which fixedText does.
    const double s = std::fabs(value) * Pow10[decimals];
    if (!(s < FastLimit))
        return nullptr;
    const double whole = std::floor(s);
    const double fraction = s - whole;
    if (std::fabs(fraction - 0.5) <= s * 0x1p-52)
        return nullptr;
    const quint64 n = quint64(whole) + (fraction > 0.5 ? 1 : 0);

    // fixedText shows no minus sign on a value that rounds to zero.
    if (n != 0 && std::signbit(value))
        *out++ = '-';
    // All digits at once, at least one before the point.
    char tmp[FixedFastRoom];
    char *const tmpEnd = tmp + sizeof tmp;
    const char *first = digitsBackward(tmpEnd, n, decimals + 1);
    const auto integerDigits = size_t(tmpEnd - first - decimals);
    std::memcpy(out, first, integerDigits);
    out += integerDigits;
    if (decimals > 0) {
        std::memcpy(out, point.constData(), size_t(point.size()));
        out += point.size();
        std::memcpy(out, first + integerDigits, size_t(decimals));
        out += decimals;
    }
    return out;
}

void appendFixed(QByteArray &out, double value, int decimals, const QByteArray &point)
{
    char buf[FixedFastRoom * 2];
    if (point.size() <= FixedFastRoom) {
        if (char *end = writeFixedFast(buf, value, decimals, point)) {
            out.append(buf, end - buf);
            return;
        }
    }
    out += toCp1252(fixedText(value, decimals));
}

const QByteArray &TimeTexts::date(qint32 seconds)
{
    qint64 day;
    int secondOfDay;
    splitSeconds(seconds, day, secondOfDay);
    if (m_lastDate && day == m_lastDay)
        return *m_lastDate;
    auto it = m_dates.find(day);
    if (it == m_dates.end())
        it = m_dates.insert(day, toCp1252(dateText(SekToDateTime(seconds))));
    m_lastDay = day;
    m_lastDate = &it.value();
    return *m_lastDate;
}

const QByteArray &TimeTexts::time(qint32 seconds)
{
    qint64 day;
    int secondOfDay;
    splitSeconds(seconds, day, secondOfDay);
    if (m_times.empty())
        m_times.resize(86400);
    QByteArray &text = m_times[size_t(secondOfDay)];
    if (text.isNull())
        text = toCp1252(timeText(SekToDateTime(seconds)));
    return text;
}

} // namespace tabletext
