// Tools: the gas-table texts (gas, unit and language names, the built-in channel kinds), the
// file-exists test, and the shared text routines of the data model: Windows-1252 decoding and
// encoding of the 8-bit texts, number texts and date-time texts in the user's regional formats.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Channel kinds whose names are built in rather than taken from the gas table.
constexpr quint16 KindEvent = 1020, KindSignal = 1021, KindTime = 1022, KindPlace = 1023;

// The gas or kind name; 0 gives the empty text. Language 0 is German, any other English.
QString GetGasName(quint16 Lang, quint16 GasNo, bool WithDate);
QString GetUnitName(quint16 Lang, quint16 UnitNo);
QString GetLanguageName(quint16 Lang);
// Appends the unit texts of the language to Items (not cleared), leaving out reserved entries
// whose text is only their own index.
void FillUnitList(quint16 Lang, QStringList &Items);
// The unit numbers behind the entries of FillUnitList, in the same order, so that a list
// position can be turned into a unit number and back.
QList<int> FillUnitNumbers(quint16 Lang);
// True when a file (not a folder) of that name exists.
bool FileExistsCheck(const QString &Name);

// 8-bit text -> display text. Every byte maps to one character; the five bytes Windows-1252
// leaves undefined map to the C1 controls of the same value, so every text round-trips.
QString fromCp1252(QByteArrayView bytes);
// Typed text -> 8-bit bytes; a character without a Windows-1252 byte becomes '?'.
QByteArray toCp1252(QStringView text);

// The fixed-point number text of sensor values, limits and value cells: the value rounded to
// 11 significant digits, then to the decimals (halves to the even digit each time), further
// digits as zeros, the decimals padded with zeros, the locale's decimal separator, no group
// separator, scientific notation when more than 11 digits stand before the point.
// All number and date-time texts use the default QLocale (QLocale()), which is the system
// locale unless the program sets another default.
QString fixedText(double value, int decimals);
// General number text: up to 15 significant digits, no trailing zeros, the locale's decimal
// separator; scientific notation only for more than 15 integer digits or below 0.0001.
QString generalText(double value);
// Date-time values: days since 1899-12-30, naive local time. Short date; long time without a
// time-zone field; date, blank, time. A value outside the years 1 to 9999 gives the empty text.
QString dateText(double dt);
QString timeText(double dt);
QString dateTimeText(double dt);

// The pieces below are reached through the routines above; they are declared here so that the
// rules can be checked on texts of our own choosing.
namespace toolsdetail {
// Integer reading of the platform's text-to-integer conversion: leading blanks, an optional
// sign, decimal digits or "$" and hexadecimal digits, and nothing after them; 32-bit range.
bool readInteger(QByteArrayView text, qint32 &value);
// The unit-list rule applied to the unit texts of indices 0, 1, 2, ...
void appendUnitTexts(const QList<QByteArray> &texts, QStringList &Items);
// The indices of the texts that rule keeps.
QList<int> unitTextNumbers(const QList<QByteArray> &texts);
} // namespace toolsdetail
