// What the device window makes of the sensor records, the alarm limit sets, the set-up object
// and the online values, and how it checks what the user types into them: plain functions on
// the record bytes, so that every rule can be checked without a window or a line.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// ---- Sensor records (objects 10 to 17) ----------------------------------------------------

// Firmware 209 to 213 send the short record without production and calibration dates.
enum class SensorLayout { A, B };
SensorLayout sensorLayoutFor(quint16 firmware);

struct SensorInfo
{
    SensorLayout layout = SensorLayout::A;
    qint32 prodDate = 0; // instrument seconds (layout A only)
    quint16 serial = 0;
    quint16 number = 0;
    quint8 warmUp = 0; // units of 5 s
    quint8 kindByte = 0; // the kind is this shifted right by 3
    qint8 tMin = 0;
    qint8 tMax = 0;
    quint8 gas = 0;
    quint8 unit = 0;
    qint16 rangeMin = 0;
    qint16 rangeMax = 0;
    qint8 resolution = 0;
    qint8 exponent = 0; // of range minimum, range maximum and resolution
    qint16 zeroNominal = 0; // 0.01 mV
    qint16 calNominal = 0; // 0.01 mV
    quint16 voltage = 0; // mV
    quint16 zeroDays = 0; // layout A only: day count of the last zero balance
    quint16 calDays = 0; // layout A only: day count of the last calibration
    qint16 zeroMeasured = 0; // layout A only, 0.01 mV
    qint16 calMeasured = 0; // layout A only, 0.01 mV
};

// Data is the record's data part (at least 68 bytes readable; a short reply reads zeros).
SensorInfo decodeSensor(const quint8 *data, quint16 firmware);

// 12345 -> "123-45", 42 -> "000-42".
QString sensorNumberText(quint16 number);
// The sensor list's text for the sensor of a channel: kind prefix and sensor number.
QString sensorListText(int channel, quint8 kindByte, quint16 number);

// A decimal instrument value right-aligned in a field of the given width, with as many
// decimals as the exponent asks for.
QString decimalText(qint32 mantissa, qint8 exponent, int width);
// An integer right-aligned in a field of the given width.
QString paddedNumber(qint64 value, int width);
// Hundredths of a millivolt as millivolts with two decimals, width 7.
QString millivoltText(qint16 hundredths);
// A day count of the sensor's calibration dates as a short date.
QString dayCountDateText(quint16 days);

// ---- Alarm limit sets (object 5) -----------------------------------------------------------

constexpr int LimitSetSize = 19;
// A threshold that is not used.
constexpr qint16 LimitUnused = 32767;

// The six editable fields of a limit set, by the offset of their 16-bit mantissa.
enum class LimitField { AutoCalGas = 15, Al1 = 5, Al2 = 7, Al3 = 9, Stel = 11, Twa = 13 };
constexpr int limitFieldWidth(LimitField f)
{
    return f == LimitField::AutoCalGas ? 10 : 7;
}

// The field's value as the set holds it: the auto-calibration concentration unsigned, the
// thresholds signed.
qint32 limitMantissa(const quint8 *set, LimitField field);
void setLimitMantissa(quint8 *set, LimitField field, qint32 mantissa);
// The field formatted in the set's exponent and the field's width.
QString limitText(const quint8 *set, LimitField field);

// Reading a typed value: a number in the user's regional format (blanks around it allowed,
// no group separators, nothing that is not finite).
std::optional<long double> parseLocaleNumber(const QString &text);
// A typed number as the instrument's integer: the number parseLocaleNumber reads, times
// 10^Shift, rounded to a whole number, halves to even. It is scaled on the decimal digits
// typed, so that a typed half stays a half (25.05 x 10 is 250.5; in binary floating point it
// would be 250.50000000000003). A whole number beyond 64 bits comes out as the 64-bit end on
// its side; nothing when the text is not a number.
std::optional<qint64> scaledDecimal(const QString &text, int shift);

enum class LimitCheck { Accepted, NotANumber, OutOfRange };
struct LimitEntry
{
    LimitCheck check = LimitCheck::NotANumber;
    qint32 mantissa = 0;
};
// Scales a typed limit to a mantissa in the set's exponent (rounded, halves to even) and
// checks it against -32768 (0 for the auto-calibration concentration) up to the sensor's
// range maximum mantissa.
LimitEntry checkLimitEntry(const QString &text, qint8 exponent, qint16 rangeMax, LimitField field);

// The texts of a refused entry.
QString invalidValueText(const QString &text);
QString limitRangeText();

// ---- Set-up (object 4) ---------------------------------------------------------------------

constexpr int SetUpRefOffset = 54; // the reference voltage is kept as mV minus 54

struct SetUpView
{
    QString serial; // 8 digits (after the sign of a negative one)
    int language = -1; // -1: none of the items
    int country = -1;
    bool vibrator = false;
    int pump = -1;
    QString reference;
    QString pumpLimit; // one decimal
};
SetUpView showSetUp(const quint8 *data);
// The instrument's serial number as both pages show it: at least 8 digits, zero-padded, the
// sign of a negative one first; never cut.
QString serialNumberText(qint32 serial);

// The pump limit as tenths, or nothing when it is not a number or does not fit the field.
std::optional<qint16> parsePumpLimit(const QString &text);
// A whole number as the platform's text-to-integer conversion reads it; nothing when it is not.
std::optional<qint32> parseInteger(const QString &text);
QString notAnIntegerText(const QString &text);

// One 17-byte entry of the user or location list: code, name cut to 15 characters and padded
// with blanks, a zero byte.
QByteArray listEntryBytes(quint8 code, const QString &name);

// ---- Online values (object 30) -------------------------------------------------------------

QString AlarmFlagText(quint16 Flags); // bits 0 to 4
QString StatusFlagText(quint16 Flags); // bits 5, 6 and 8 to 12

struct OnlineReading
{
    QStringList lines; // time|value|gas|alarms|states
    bool makerKey = false; // a shown entry has AL2 or AL3
};
// The lines of one reading. Only the first `valid` bytes came from the instrument: an entry
// that they do not cover whole counts as empty.
OnlineReading onlineLines(const quint8 *data, int valid, quint16 language);

// The text style of a line's alarm and state parts: 0 normal, 1 fault, 2 to 4 alarm 1 to 3.
int onlineStyle(const QString &alarms, const QString &states);
// A line cut into the given number of parts; missing parts are empty.
QStringList splitOnlineLine(const QString &line, int parts);

// A text style of the settings on a font: exactly its attributes (bold, italic, underline,
// strikeout), and its colour from the sixteen colours.
void SetFontForStyle(QFont &Font, QColor &Color, int StyleIndex);
