// TableText: the number and time texts of the table cells as 8-bit bytes, built fast enough
// for an export of millions of cells. Every text is the one of the shared routines in Tools
// (fixedText, dateText, timeText); the shortcuts here only avoid repeating their work.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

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
// exact value rounded once in integer arithmetic (ties to the even digit), with no locale
// look-up and no allocation. `point` is the locale's decimal separator (decimalPoint()).
char *writeFixed(char *out, double value, int decimals, QByteArrayView point);

// Appends the same bytes.
void appendFixed(QByteArray &out, double value, int decimals, QByteArrayView point);

// The texts of the time column for instrument seconds: the date part and the time part of
// dateTimeText(SekToDateTime(seconds)), remembered per day and per second of the day so that
// each is formatted once. Build one per export: it keeps the locale's texts of its first use.
class TimeTexts
{
public:
    // The caller puts the blank between them, as dateTimeText does.
    const QByteArray &date(qint32 seconds);
    const QByteArray &time(qint32 seconds);

private:
    qint64 m_lastDay = 0;
    const QByteArray *m_lastDate = nullptr;
    QHash<qint64, QByteArray> m_dates;
    std::vector<QByteArray> m_times; // by second of the day; null until formatted
};

} // namespace tabletext
