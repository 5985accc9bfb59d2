// TableText: the number and time texts of the table cells as 8-bit bytes, built fast enough
// for an export of millions of cells. Every text is the one of the shared routines in Tools
// (fixedText, dateText, timeText); the shortcuts here only avoid repeating their work.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

class TDevice;
class TDLSpHead;
class TDLValue;

namespace tabletext {

// The text style of a value cell: 1 + the highest of the status bits 0 to 3, 0 for none.
int statusLevel(int Status);
// A text value as the table shows it: without leading and trailing blanks and control bytes.
QByteArrayView trimmedText(const QByteArray &text);
// The signal or event words of an integer value; nothing for other kinds.
void appendWordsText(QByteArray &out, int kind, qint32 value, int deviceLanguage);
// The text of a value cell of the channel (column 1 and up).
void appendValueText(QByteArray &out, const TDevice &device, const TDLSpHead &channel,
    const TDLValue &value, const QByteArray &point);

// The locale's decimal separator as Windows-1252 bytes.
QByteArray decimalPoint();

// Room that writeFixed needs besides the decimal separator.
constexpr int FixedRoom = 48;

// Writes the bytes of fixedText(value, decimals) for every value and returns their end: the
// exact value rounded in integer arithmetic (to 11 significant digits, then to the decimals,
// ties to the even digit), with no locale look-up and no allocation. `point` is the locale's
// decimal separator (decimalPoint()).
char *writeFixed(char *out, double value, int decimals, QByteArrayView point);

// Appends the same bytes.
void appendFixed(QByteArray &out, double value, int decimals, QByteArrayView point);

namespace detail {

    // The four digits of 0 to 9999 as text, the first digit in the lowest byte.
    constexpr std::array<quint32, 10000> makeDigits4()
    {
        std::array<quint32, 10000> table {};
        for (quint32 n = 0; n < 10000; ++n) {
            table[n] = (quint32('0' + n / 1000)) | (quint32('0' + n / 100 % 10) << 8)
                | (quint32('0' + n / 10 % 10) << 16) | (quint32('0' + n % 10) << 24);
        }
        return table;
    }
    inline constexpr std::array<quint32, 10000> Digits4 = makeDigits4();

    // The digits of x < 10^8 with the last Decimals of them after the point, at least one
    // before it. Eight bytes are stored at a time: what lies beyond the text gets written over.
    template <int Decimals>
    [[gnu::always_inline]] inline char *putFixedDigits(char *out, quint32 x, char point)
    {
        const quint32 high = x / 10000;
        const quint64 text
            = quint64(Digits4[high]) | (quint64(Digits4[x - high * 10000]) << 32);
        const int digits = 8 - std::countr_zero(text - 0x3030303030303030ull) / 8; // 0 for 0
        const int shown = std::max(digits, Decimals + 1);
        const quint64 integer = text >> (8 * (8 - shown));
        std::memcpy(out, &integer, 8);
        out += shown - Decimals;
        if constexpr (Decimals > 0) {
            *out = point;
            const quint64 fraction = text >> (8 * (8 - Decimals));
            std::memcpy(out + 1, &fraction, 8);
            out += Decimals + 1;
        }
        return out;
    }

    // writeFixed with a one-byte separator, kept out of line.
    char *writeFixedOther(char *out, double value, int decimals, char point);

    // writeFixed for the common reading: up to 4 decimals, a one-byte separator, fewer than
    // 10^8 units of the last decimal; everything else goes to writeFixed itself.
    template <int Decimals>
    [[gnu::always_inline]] inline char *writeFixedAt(char *out, double value, char point)
    {
        static_assert(Decimals >= 0 && Decimals <= 4);
        const auto raw = std::bit_cast<quint64>(value);
        // |value| * 10^Decimals = m * 5^Decimals / 2^shift, m the significand with its
        // leading bit; zero and the denormals have the smallest exponent and round to 0.
        const int shift = 1075 - Decimals - int((raw >> 52) & 0x7FF);
        if (shift > 0) {
            quint64 rounded = 0;
            // From 64 places on, m * 5^4 < 2^63 is below one half: the value rounds to 0.
            if (shift < 64) {
                constexpr quint64 Pow5 = Decimals == 0 ? 1
                    : Decimals == 1                    ? 5
                    : Decimals == 2                    ? 25
                    : Decimals == 3                    ? 125
                                                       : 625;
                const quint64 m = (raw & ((quint64(1) << 52) - 1)) | (quint64(1) << 52);
                const quint64 scaled = m * Pow5; // below 2^63
                // Within 1/1024 of a half at the last decimal (the fraction's bits on top, a
                // half is 2^63), the first rounding (to 11 significant digits) may make the
                // value that half: writeFixed decides.
                const quint64 fraction = scaled << (64 - shift);
                constexpr quint64 Half = quint64(1) << 63;
                constexpr quint64 Near = quint64(1) << 54;
                if (fraction - (Half - Near) < 2 * Near && fraction != Half)
                    return writeFixedOther(out, value, Decimals, point);
                // Ties to the even digit: a tie carries only onto an odd digit.
                const quint64 odd = (scaled >> shift) & 1;
                rounded = (scaled + (quint64(1) << (shift - 1)) - 1 + odd) >> shift;
            }
            if (rounded < 100000000) {
                if ((raw >> 63) && rounded != 0)
                    *out++ = '-';
                return putFixedDigits<Decimals>(out, quint32(rounded), point);
            }
        }
        return writeFixedOther(out, value, Decimals, point);
    }

} // namespace detail

// The number texts of one column, writeFixed's bytes for its decimal count, with what can be
// decided once per column decided when it is made.
class FixedColumn
{
public:
    FixedColumn() = default;
    // `point` must stay while the column writes.
    FixedColumn(int decimals, QByteArrayView point);

    // Needs FixedRoom + point.size() bytes at `out`; returns the end of the text.
    char *write(char *out, double value) const
    {
        switch (m_plan) {
        case 0:
            return detail::writeFixedAt<0>(out, value, m_pointChar);
        case 1:
            return detail::writeFixedAt<1>(out, value, m_pointChar);
        case 2:
            return detail::writeFixedAt<2>(out, value, m_pointChar);
        case 3:
            return detail::writeFixedAt<3>(out, value, m_pointChar);
        case 4:
            return detail::writeFixedAt<4>(out, value, m_pointChar);
        default:
            return writeFixed(out, value, m_decimals, m_point);
        }
    }

private:
    int m_plan = -1; // the decimals of the fast forms, else -1
    int m_decimals = 0;
    QByteArrayView m_point;
    char m_pointChar = 0;
};

// The texts of the time column for instrument seconds: the date part and the time part of
// dateTimeText(SekToDateTime(seconds)), remembered per day and per second of the day so that
// each is formatted once. Build one per export: it keeps the locale's texts of its first use.
class TimeTexts
{
public:
    // The caller puts the blank between them, as dateTimeText does. A date stays valid while
    // the object lives, a time until the next call of time().
    QByteArrayView date(qint32 seconds);
    QByteArrayView time(qint32 seconds);

private:
    void makeTimes(qint32 seconds, int secondOfDay);
    void addTime(int secondOfDay, QByteArrayView text);

    qint64 m_lastDay = 0;
    QByteArrayView m_lastDate;
    bool m_hasLastDate = false;
    QHash<qint64, QByteArray> m_dates;
    // By second of the day: where its text lies in m_timeBytes, size -1 until formatted.
    struct TimeSlot
    {
        quint32 offset = 0;
        qint32 size = -1;
    };
    std::vector<TimeSlot> m_times;
    std::vector<char> m_timeBytes;
};

} // namespace tabletext
