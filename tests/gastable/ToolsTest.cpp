// Windows-1252 texts, number texts and date-time texts of the data model, under a locale with
// a decimal point and one with a decimal comma.
#include "Tools.h"
#include "LocaleGuard.h"
#include "QtPrint.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The routines follow the default locale; each test sets the one it needs and restores the
// previous default afterwards.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

// The expected text under a decimal-comma locale: the same digits, ',' for '.'.
QString withComma(const char *text)
{
    QString s = QString::fromLatin1(text);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

} // namespace

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toCp1252(text), all);
    for (int b = 0; b < 256; ++b) {
        // no two bytes share a character
        EXPECT_EQ(text.indexOf(text[b]), b) << b;
    }
}

TEST(Cp1252, Characters)
{
    struct Case
    {
        unsigned char byte;
        char16_t character;
    };
    const Case cases[] = {
        { 0x00, 0x0000 },
        { 0x41, 0x0041 },
        { 0x7F, 0x007F },
        { 0x80, 0x20AC },
        { 0x81, 0x0081 },
        { 0x8A, 0x0160 },
        { 0x8D, 0x008D },
        { 0x8F, 0x008F },
        { 0x90, 0x0090 },
        { 0x96, 0x2013 },
        { 0x99, 0x2122 },
        { 0x9D, 0x009D },
        { 0x9F, 0x0178 },
        { 0xA0, 0x00A0 },
        { 0xB5, 0x00B5 },
        { 0xE4, 0x00E4 },
        { 0xFF, 0x00FF },
    };
    for (const Case &c : cases) {
        const char byte = char(c.byte);
        EXPECT_EQ(fromCp1252(QByteArrayView(&byte, 1)), QString(QChar(c.character))) << c.byte;
        EXPECT_EQ(toCp1252(QString(QChar(c.character))), QByteArray(1, byte)) << c.byte;
    }
    // No byte for these: the C1 controls Windows-1252 uses for other characters, letters of
    // other scripts, a character outside the basic plane (one '?', not two), a lone surrogate.
    EXPECT_EQ(toCp1252(QString(QChar(0x0080))), QByteArray("?"));
    EXPECT_EQ(toCp1252(QString(QChar(0x009F))), QByteArray("?"));
    EXPECT_EQ(toCp1252(QStringLiteral("a\u03A9b")), QByteArray("a?b"));
    EXPECT_EQ(toCp1252(QStringLiteral("x\U0001F600y")), QByteArray("x?y"));
    EXPECT_EQ(toCp1252(QString(QChar(0xD800)) + QLatin1Char('z')), QByteArray("?z"));
    EXPECT_EQ(toCp1252(QStringLiteral("Blausäure €5")),
        QByteArray("Blaus\xE4ure \x80"
                   "5"));
}

struct FixedCase
{
    double value;
    int decimals;
    const char *text;
};

const FixedCase FixedCases[] = {
    { 0.0, 2, "0.00" },
    { 0.0, 0, "0" },
    { 3.14159, 2, "3.14" },
    { -3.14159, 3, "-3.142" },
    { 1234567.891, 2, "1234567.89" },
    { 20.9, 1, "20.9" },
    { 5.0, 3, "5.000" },
    { 0.004, 2, "0.00" },
    { 0.006, 2, "0.01" },
    { 0.999, 2, "1.00" },
    { -0.001, 2, "0.00" }, // no sign on a text that shows zero
    { -0.0, 1, "0.0" },
    { 2.5, 0, "2" }, // an exact half goes to the even digit
    { 3.5, 0, "4" },
    { 12345678901.0, 2, "12345678901.00" },
    { 99999999999.4, 0, "99999999999" },
    { 1.23456789012345, 14, "1.23456789010000" }, // 11 digits, then zeros
    { 0.000123456789012345, 15, "0.000123456789010" },
    { 1234.56789012345, 10, "1234.5678901000" },
    { 9999999999.96, 1, "10000000000.0" },
    { 0.0449999999995, 2, "0.04" }, // 0.045000000000 at 11 digits, a half: even
    { -138.7695, 3, "-138.770" }, // -138.769499999... is -138.76950000 at 11 digits
    { 1.0, 25, "1.000000000000000000" }, // at most 18 decimals
    { 1.0, -3, "1" },
    { 99999999999.5, 0, "1E11" }, // rounds to 12 integer digits
    { 123456789012.0, 0, "1.2345678901E11" },
    { -1.5e15, 2, "-1.5E15" },
    { 1e20, 2, "1E20" },
    { 1.7976931348623157e308, 2, "1.7976931349E308" },
    { 1e-300, 3, "0.000" },
};

TEST(FixedText, DecimalPointLocale)
{
    testenv::LocaleGuard scope(English);
    for (const FixedCase &c : FixedCases)
        EXPECT_EQ(fixedText(c.value, c.decimals), QString::fromLatin1(c.text))
            << c.value << " " << c.decimals;
}

TEST(FixedText, DecimalCommaLocale)
{
    testenv::LocaleGuard scope(German);
    for (const FixedCase &c : FixedCases)
        EXPECT_EQ(fixedText(c.value, c.decimals), withComma(c.text))
            << c.value << " " << c.decimals;
}

TEST(FixedText, NotANumber)
{
    EXPECT_EQ(fixedText(std::numeric_limits<double>::quiet_NaN(), 2), QStringLiteral("NAN"));
    EXPECT_EQ(fixedText(std::numeric_limits<double>::infinity(), 2), QStringLiteral("INF"));
    EXPECT_EQ(fixedText(-std::numeric_limits<double>::infinity(), 0), QStringLiteral("-INF"));
    EXPECT_EQ(generalText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
}

struct GeneralCase
{
    double value;
    const char *text;
};

const GeneralCase GeneralCases[] = {
    { 0.0, "0" },
    { -0.0, "0" },
    { 1.0, "1" },
    { 100.0, "100" },
    { 1.5, "1.5" },
    { -0.1, "-0.1" },
    { 0.1 + 0.2, "0.3" },
    { 1.0 / 3.0, "0.333333333333333" },
    { 2.0 / 3.0, "0.666666666666667" },
    { 1234.5, "1234.5" },
    { 123456789012345.0, "123456789012345" },
    { 1234567890123456.0, "1.23456789012346E15" },
    { 1e15, "1E15" },
    { 0.0001, "0.0001" },
    { 0.00012, "0.00012" },
    { 0.00001, "1E-5" },
    { 1.5e-7, "1.5E-7" },
    { -2.5e20, "-2.5E20" },
    { 999999999999999.9, "1E15" },
};

TEST(GeneralText, BothLocales)
{
    {
        testenv::LocaleGuard scope(English);
        for (const GeneralCase &c : GeneralCases)
            EXPECT_EQ(generalText(c.value), QString::fromLatin1(c.text)) << c.value;
    }
    {
        testenv::LocaleGuard scope(German);
        for (const GeneralCase &c : GeneralCases)
            EXPECT_EQ(generalText(c.value), withComma(c.text)) << c.value;
    }
}

TEST(DateTimeText, RegionalFormats)
{
    struct Case
    {
        const QLocale &locale;
        double dt;
        const char *date;
        const char *time;
    };
    const Case cases[] = {
        { German, 29221.5, "01.01.80", "12:00:00" },
        { German, 29221.0 + 13.0 / 24 + 5.0 / 1440 + 9.0 / 86400, "01.01.80", "13:05:09" },
        { German, -1.25, "29.12.99", "06:00:00" }, // before day 0 the fraction is the time
        { German, 29221.999999999, "02.01.80", "00:00:00" }, // rounds into the next day
        { English, 29221.5, "1/1/80", "12:00:00 PM" },
        { English, 45000.75, "3/15/23", "6:00:00 PM" },
    };
    for (const Case &c : cases) {
        testenv::LocaleGuard scope(c.locale);
        const QString date = QString::fromUtf8(c.date);
        const QString time = QString::fromUtf8(c.time);
        EXPECT_EQ(dateText(c.dt), date) << c.dt;
        EXPECT_EQ(timeText(c.dt), time) << c.dt;
        EXPECT_EQ(dateTimeText(c.dt), date + QLatin1Char(' ') + time) << c.dt;
    }
}

TEST(DateTimeText, OutOfRangeGivesEmptyText)
{
    for (const double dt : { std::numeric_limits<double>::quiet_NaN(),
             std::numeric_limits<double>::infinity(), 1e18, -1e18, 2958466.0, -693594.0 }) {
        EXPECT_EQ(dateText(dt), QString()) << dt;
        EXPECT_EQ(timeText(dt), QString()) << dt;
        EXPECT_EQ(dateTimeText(dt), QString()) << dt;
    }
    EXPECT_FALSE(dateText(2958465.5).isEmpty());
    EXPECT_FALSE(dateText(-693593.5).isEmpty());
}
