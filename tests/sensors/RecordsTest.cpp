// The rules by which the device window reads and shows sensor records, limit sets, the set-up
// object and the online values, and checks what the user types into them.
#include "LocaleGuard.h"
#include "QtPrint.h"
#include "Settings.h"
#include "Tools.h"
#include "Vt31Records.h"
#include "ZelToolHead.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using testenv::LocaleGuard;

// Named apart from the tests because several of them pin this locale and the rows of TypedNumbers
// hold a reference to it. A decimal point and a comma between groups are what the expected texts
// assume.
const QLocale English(QLocale::English, QLocale::UnitedStates);

// Writes the low byte first whatever the host's byte order. Negative values go in as two's
// complement: -100 becomes 0x9C 0xFF. Values up to 65535 fit as well, so one helper fills both
// signed and unsigned fields.
void put16(quint8 *p, int v)
{
    p[0] = quint8(v & 0xFF);
    p[1] = quint8((v >> 8) & 0xFF);
}

// Layout B holds for 209 to 213 and A on both sides of it. The rows sit on the two edges, 208/209
// and 213/214, and at the ends of the 16-bit range, so a comparison off by one shows.
TEST(SensorRecords, LayoutFollowsTheFirmware)
{
    const struct
    {
        quint16 firmware;
        SensorLayout layout;
    } cases[] = { { 0, SensorLayout::A }, { 208, SensorLayout::A }, { 209, SensorLayout::B },
        { 212, SensorLayout::B }, { 213, SensorLayout::B }, { 214, SensorLayout::A },
        { 65535, SensorLayout::A } };
    for (const auto &c : cases)
        EXPECT_EQ(sensorLayoutFor(c.firmware), c.layout) << c.firmware;
}

TEST(SensorRecords, BothLayoutsAreReadAtTheirOwnOffsets)
{
    // Every field gets a value of its own, so that a field read at another's offset shows.
    quint8 a[300] = {};
    // The value needs all four bytes, so a read of just two of them gives a different number. It
    // is copied with memcpy because offset 1 is not aligned for a 32-bit store.
    const qint32 prod = 400'000'000;
    std::memcpy(a + 1, &prod, 4);
    put16(a + 5, 1017);
    put16(a + 7, 12345);
    a[11] = 12;
    a[12] = 16;
    a[13] = quint8(-20);
    // Stored as 0xEC. A decoder that took the byte as unsigned would return 236, so the negative
    // temperatures and exponents here also check the sign extension.
    a[14] = 50;
    a[25] = 3;
    a[26] = 2;
    put16(a + 27, -100);
    put16(a + 29, 10000);
    a[33] = 5;
    a[34] = quint8(-2);
    put16(a + 38, -151);
    put16(a + 42, 4510);
    put16(a + 46, 1200);
    put16(a + 48, 30000);
    // One more than the value at offset 48, so that the two day counts cannot be swapped
    // unnoticed.
    put16(a + 54, 30001);
    put16(a + 60, 148);
    put16(a + 66, 4410);
    const SensorInfo sa = decodeSensor(a, 214);
    EXPECT_EQ(sa.layout, SensorLayout::A);
    EXPECT_EQ(sa.prodDate, prod);
    EXPECT_EQ(sa.serial, 1017);
    EXPECT_EQ(sa.number, 12345);
    EXPECT_EQ(sa.warmUp, 12);
    EXPECT_EQ(sa.kindByte, 16);
    EXPECT_EQ(sa.tMin, -20);
    EXPECT_EQ(sa.tMax, 50);
    EXPECT_EQ(sa.gas, 3);
    EXPECT_EQ(sa.unit, 2);
    EXPECT_EQ(sa.rangeMin, -100);
    EXPECT_EQ(sa.rangeMax, 10000);
    EXPECT_EQ(sa.resolution, 5);
    EXPECT_EQ(sa.exponent, -2);
    EXPECT_EQ(sa.zeroNominal, -151);
    EXPECT_EQ(sa.calNominal, 4510);
    EXPECT_EQ(sa.voltage, 1200);
    EXPECT_EQ(sa.zeroDays, 30000);
    EXPECT_EQ(sa.calDays, 30001);
    EXPECT_EQ(sa.zeroMeasured, 148);
    EXPECT_EQ(sa.calMeasured, 4410);

    // The same fields lie closer to the start in layout B: serial to tMax are 5 bytes lower than
    // in A (warmUp 6 instead of 11), gas to voltage 8 bytes lower (gas 17 instead of 25). Firmware
    // 211 lies inside the B range, so decodeSensor has to pick these offsets from the firmware
    // number alone.
    quint8 b[300] = {};
    put16(b + 0, 1017);
    put16(b + 2, 42);
    b[6] = 12;
    b[7] = 72;
    b[8] = quint8(-5);
    b[9] = 40;
    b[17] = 4;
    b[18] = 3;
    put16(b + 19, 7);
    put16(b + 21, 250);
    b[25] = 1;
    b[26] = quint8(-1);
    put16(b + 30, 150);
    put16(b + 34, 4500);
    put16(b + 38, 1300);
    const SensorInfo sb = decodeSensor(b, 211);
    EXPECT_EQ(sb.layout, SensorLayout::B);
    EXPECT_EQ(sb.serial, 1017);
    EXPECT_EQ(sb.number, 42);
    EXPECT_EQ(sb.warmUp, 12);
    EXPECT_EQ(sb.kindByte, 72);
    EXPECT_EQ(sb.tMin, -5);
    EXPECT_EQ(sb.tMax, 40);
    EXPECT_EQ(sb.gas, 4);
    EXPECT_EQ(sb.unit, 3);
    EXPECT_EQ(sb.rangeMin, 7);
    EXPECT_EQ(sb.rangeMax, 250);
    EXPECT_EQ(sb.resolution, 1);
    EXPECT_EQ(sb.exponent, -1);
    EXPECT_EQ(sb.zeroNominal, 150);
    EXPECT_EQ(sb.calNominal, 4500);
    EXPECT_EQ(sb.voltage, 1300);
}

// The kind is the kind byte without its low three bits, so 72 is kind 9 and 104 is kind 13. Kinds
// with no name of their own give ND. The channel digit appears in the EC texts alone: the CC-TC
// row passes channel 1 and shows none. Short names are filled to three columns, which keeps the
// numbers aligned in the list.
TEST(SensorRecords, ListTextsByKindAndNumber)
{
    const struct
    {
        int channel;
        quint8 kindByte;
        quint16 number;
        const char *text;
    } cases[] = {
        { 0, 16, 12345, "EC0 123-45" },
        { 3, 16, 42, "EC3 000-42" },
        { 7, 47, 65535, "EC7 655-35" }, // kind 5; the low three bits do not count
        { 1, 72, 12345, "CC-TC 123-45" },
        { 0, 64, 1, "CC  000-01" },
        { 0, 80, 0, "TC  000-00" },
        { 0, 104, 100, "CS  001-00" },
        { 0, 120, 100, "CS  001-00" },
        { 0, 144, 100, "IR  001-00" },
        { 0, 160, 100, "IR  001-00" },
        { 0, 168, 100, "CI  001-00" },
        { 0, 176, 100, "CI  001-00" },
        { 0, 184, 100, "ZD  001-00" },
        { 0, 192, 100, "ZD  001-00" },
        { 0, 200, 100, "PID 001-00" },
        { 0, 208, 100, "PID 001-00" },
        { 0, 0, 100, "ND  001-00" },
        { 0, 8, 100, "ND  001-00" },
        { 0, 48, 100, "ND  001-00" },
        { 0, 56, 100, "ND  001-00" },
        { 0, 88, 100, "ND  001-00" },
        { 0, 96, 100, "ND  001-00" },
        { 0, 128, 100, "ND  001-00" },
        { 0, 136, 100, "ND  001-00" },
        { 0, 216, 100, "ND  001-00" },
        { 0, 255, 100, "ND  001-00" },
    };
    for (const auto &c : cases) {
        // The kind byte is cast for the failure message, since a quint8 would be streamed as a
        // character.
        EXPECT_EQ(sensorListText(c.channel, c.kindByte, c.number), QLatin1String(c.text))
            << int(c.kindByte);
    }
    // The number is written with five digits and a hyphen before the last two: 42 is 00042, hence
    // 000-42. The largest 16-bit number just fills the five digits.
    EXPECT_EQ(sensorNumberText(42), QStringLiteral("000-42"));
    EXPECT_EQ(sensorNumberText(65535), QStringLiteral("655-35"));
}

TEST(SensorRecords, FieldTexts)
{
    const LocaleGuard locale(English);
    // The value is mantissa times ten to the exponent, set to the right in the given width. A
    // negative exponent fixes the number of decimals, so 10000 with -2 keeps its zeros as 100.00,
    // and 0 with -1 is 0.0. A positive one appends zeros: 3 with 2 is 300.
    const struct
    {
        qint32 mantissa;
        qint8 exponent;
        int width;
        const char *text;
    } decimals[] = {
        { 10000, -2, 10, "    100.00" }, { 250, -1, 6, "  25.0" }, { 0, -1, 6, "   0.0" },
        { -5, -1, 7, "   -0.5" }, { 1, 0, 5, "    1" }, { 3, 2, 7, "    300" },
        { -32768, -3, 10, "   -32.768" },
        { 123456, 0, 3, "123456" }, // wider than its field: shown whole
    };
    for (const auto &c : decimals)
        EXPECT_EQ(decimalText(c.mantissa, c.exponent, c.width), QLatin1String(c.text));

    EXPECT_EQ(paddedNumber(12 * 5, 6), QStringLiteral("    60"));
    EXPECT_EQ(paddedNumber(-20, 4), QStringLiteral(" -20"));
    // The stored number is in hundredths of the unit shown, so 4510 reads 45.10. The text is seven
    // columns wide, the sign included.
    EXPECT_EQ(millivoltText(4510), QStringLiteral("  45.10"));
    EXPECT_EQ(millivoltText(-151), QStringLiteral("  -1.51"));

    // Day counts past the 32-bit seconds are dates all the same.
    const QDate late = QDate(1980, 1, 1).addDays(30000);
    // The count starts on 1 January 1980, while dateText takes days from 30 December 1899. 30000
    // days are 2,592,000,000 seconds, more than a signed 32-bit count can hold, so a conversion by
    // way of such seconds would give a wrong date.
    EXPECT_EQ(dayCountDateText(30000), dateText(double(QDate(1899, 12, 30).daysTo(late))));
    // 29221 is the number of days from 30 December 1899 to 1 January 1980, so a count of zero is
    // the first day itself and not an empty text.
    EXPECT_EQ(dayCountDateText(0), dateText(29221.0));
    // The largest 16-bit count is 5,662,224,000 seconds, which is beyond even an unsigned 32-bit
    // number.
    EXPECT_FALSE(dayCountDateText(65535).isEmpty());
}

// The typed number is divided by ten to the exponent, rounded, and only then compared with
// rangeMax, which is in the same scaled units. "12.34" with exponent -1 is 123.4, stored as 123;
// "25.1" becomes 251 and fails against 250. The lower end is -32768 for the signed fields and 0
// for AutoCalGas.
TEST(LimitSets, EntriesAreScaledRoundedAndRangeChecked)
{
    const LocaleGuard locale(English);
    const struct
    {
        const char *text;
        qint8 exponent;
        qint16 rangeMax;
        LimitField field;
        LimitCheck check;
        qint32 mantissa;
    } cases[] = {
        { "12.34", -1, 1000, LimitField::Al1, LimitCheck::Accepted, 123 },
        { "0.25", -1, 1000, LimitField::Al1, LimitCheck::Accepted, 2 }, // 2.5: halves to even
        { "   19.5 ", -1, 250, LimitField::Al3, LimitCheck::Accepted, 195 },
        { "25.0", -1, 250, LimitField::Stel, LimitCheck::Accepted, 250 },
        { "25.1", -1, 250, LimitField::Stel, LimitCheck::OutOfRange, 0 }, // 1 above the range
        { "125", 1, 100, LimitField::Twa, LimitCheck::Accepted, 12 }, // 12.5
        { "1e2", 0, 100, LimitField::Al1, LimitCheck::Accepted, 100 },
        { "-32768", 0, 100, LimitField::Al1, LimitCheck::Accepted, -32768 },
        { "-32769", 0, 100, LimitField::Al1, LimitCheck::OutOfRange, 0 },
        { "4294967296", 0, 32767, LimitField::Al1, LimitCheck::OutOfRange, 0 },
        { "1e300", -2, 32767, LimitField::Al1, LimitCheck::OutOfRange, 0 },
        { "0", 0, 100, LimitField::AutoCalGas, LimitCheck::Accepted, 0 },
        { "-1", 0, 100, LimitField::AutoCalGas, LimitCheck::OutOfRange, 0 },
        { "-1", 0, 100, LimitField::Al1, LimitCheck::Accepted, -1 },
        // Typed halves stay halves: 25.05 is 250.5, which the range maximum 25.0 takes.
        { "25.05", -1, 250, LimitField::Al1, LimitCheck::Accepted, 250 },
        { "-25.05", -1, 250, LimitField::Al2, LimitCheck::Accepted, -250 },
        { "0.15", -1, 250, LimitField::AutoCalGas, LimitCheck::Accepted, 2 },
        { "2.675", -2, 500, LimitField::Stel, LimitCheck::Accepted, 268 },
        { "", 0, 100, LimitField::Al1, LimitCheck::NotANumber, 0 },
        { "abc", 0, 100, LimitField::Al1, LimitCheck::NotANumber, 0 },
        { "12,5", -1, 1000, LimitField::Al1, LimitCheck::NotANumber, 0 },
        { "1,000", 0, 5000, LimitField::Al1, LimitCheck::NotANumber, 0 },
        { "inf", 0, 100, LimitField::Al1, LimitCheck::NotANumber, 0 },
        { "nan", 0, 100, LimitField::Al1, LimitCheck::NotANumber, 0 },
        { "-inf", 0, 100, LimitField::Al1, LimitCheck::NotANumber, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const LimitEntry e
            = checkLimitEntry(QLatin1String(c.text), c.exponent, c.rangeMax, c.field);
        EXPECT_EQ(e.check, c.check);
        // Refused rows carry 0 merely as a filler, so the mantissa is compared for accepted
        // entries alone.
        if (c.check == LimitCheck::Accepted) {
            EXPECT_EQ(e.mantissa, c.mantissa);
        }
    }

    // The regional decimal separator is the one typed.
    const LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    // The German guard is created while the English one is still alive, and the parser has to
    // follow the newer one. Locals are destroyed in reverse order, so the German guard also goes
    // first.
    const LimitEntry e = checkLimitEntry(QStringLiteral("12,34"), -1, 1000, LimitField::Al1);
    EXPECT_EQ(e.check, LimitCheck::Accepted);
    EXPECT_EQ(e.mantissa, 123);
    // The point is the group separator in German. It must be refused, not skipped, or 12.34 would
    // be taken as 1234.
    EXPECT_EQ(checkLimitEntry(QStringLiteral("12.34"), -1, 1000, LimitField::Al1).check,
        LimitCheck::NotANumber);
}

// A typed number scaled to the instrument's integer on its decimal digits, rounded halves to
// even, in the regional format of the user.
TEST(TypedNumbers, AreScaledOnTheirDecimalDigits)
{
    // Declared before the table because the rows refer to it and do not copy it.
    const QLocale german(QLocale::German, QLocale::Germany);
    // A number too large for 64 bits is pinned to the nearer end of the range and is not reported
    // as unreadable. The result for 9223372036854775808 is therefore the same as for the true
    // maximum, and a caller has to apply its own range check afterwards.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    const struct
    {
        const QLocale &locale;
        const char *text;
        // The power of ten to multiply by, so its sign is opposite to that of a record's exponent.
        // "25.05" with 1 is 250.5 and goes to the even 250; "125" with -1 is 12.5 and goes to 12;
        // "-0.051" with 1 is -0.51, past the half, and goes to -1.
        int shift;
        std::optional<qint64> scaled;
    } cases[] = {
        { English, "25.05", 1, 250 },
        { English, "1.25", 1, 12 },
        { English, "1.75", 1, 18 },
        { English, "0.15", 1, 2 },
        { English, "2.675", 2, 268 },
        { English, "1.015", 2, 102 },
        { English, "0.05", 1, 0 },
        { English, "-25.05", 1, -250 },
        { English, "-0.15", 1, -2 },
        { English, "-2.675", 2, -268 },
        { English, "-0.05", 1, 0 },
        { English, "-0.051", 1, -1 },
        { English, "2.5", 0, 2 },
        { English, "3.5", 0, 4 },
        { English, "0.004", 0, 0 },
        { English, "0.6", 0, 1 },
        { English, "125", -1, 12 },
        { English, "135", -1, 14 },
        { English, "0", 3, 0 },
        { English, "-0", 0, 0 },
        { English, "007.50", 0, 8 },
        { English, " 19.5 ", 1, 195 },
        { English, "1e2", 0, 100 },
        { English, "2.5E-1", 1, 2 },
        { English, "1.05e1", 0, 10 },
        // Digits beyond what a binary number keeps still count.
        { English, "0.2500000000000000001", 1, 3 },
        { English, "4294967296", 0, 4294967296 },
        { English, "9223372036854775807", 0, most },
        { English, "9223372036854775808", 0, most },
        { English, "-9223372036854775808", 0, least },
        { English, "-9223372036854775809", 0, least },
        { English, "1e300", 2, most },
        { English, "-1e300", 0, least },
        { English, "1e-300", 0, 0 },
        { English, "", 0, std::nullopt },
        { English, "abc", 0, std::nullopt },
        { English, "1,5", 1, std::nullopt },
        { English, "1.2.3", 1, std::nullopt },
        { English, "inf", 0, std::nullopt },
        { English, "nan", 0, std::nullopt },
        { german, "25,05", 1, 250 },
        { german, "-2,675", 2, -268 },
        { german, "0,15", 1, 2 },
        { german, " 1,25 ", 1, 12 },
        { german, "25.05", 1, std::nullopt },
        { german, "1.000", 0, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.locale.name().toStdString() << " \"" << c.text << "\" x 10^" << c.shift);
        // The guard lives for one pass of the loop, so each row is read in its own locale.
        const LocaleGuard locale(c.locale);
        // The comparison is between optionals: a text that rounds to 0, such as "1e-300", must
        // differ from one that is no number at all.
        EXPECT_EQ(scaledDecimal(QLatin1String(c.text), c.shift), c.scaled);
    }
}

TEST(LimitSets, FieldsAreReadAndShownInTheSetsExponent)
{
    const LocaleGuard locale(English);
    quint8 set[LimitSetSize] = {};
    // Byte 3 holds the one exponent that all fields of the set share; here it makes every mantissa
    // a count of tenths.
    set[3] = quint8(-1);
    setLimitMantissa(set, LimitField::Al1, 123);
    setLimitMantissa(set, LimitField::Al2, 2);
    setLimitMantissa(set, LimitField::Twa, -1);
    // The difference is -1, stored as 0xFF 0xFF. The same two bytes read as -1 in Twa and as 65535
    // in AutoCalGas, so the sign depends on the field and not on what was written.
    setLimitMantissa(set, LimitField::AutoCalGas, 65535 - 65536); // as a negative entry would
    EXPECT_EQ(limitText(set, LimitField::Al1), QStringLiteral("   12.3"));
    EXPECT_EQ(limitText(set, LimitField::Al2), QStringLiteral("    0.2"));
    EXPECT_EQ(limitText(set, LimitField::Twa), QStringLiteral("   -0.1"));
    // The concentration is unsigned.
    EXPECT_EQ(limitMantissa(set, LimitField::AutoCalGas), 65535);
    EXPECT_EQ(limitText(set, LimitField::AutoCalGas), QStringLiteral("    6553.5"));
    // The raw bytes pin the place and order of the fields: Al1 starts at byte 5 with its low byte
    // first, Twa at byte 13. Setter and getter alone could agree on a wrong offset.
    EXPECT_EQ(set[5], 123);
    EXPECT_EQ(set[6], 0);
    EXPECT_EQ(set[13], 0xFF);
    EXPECT_EQ(set[14], 0xFF);
    // These widths are the lengths of the texts above: "   12.3" takes 7 columns and "    6553.5"
    // takes 10.
    EXPECT_EQ(limitFieldWidth(LimitField::AutoCalGas), 10);
    EXPECT_EQ(limitFieldWidth(LimitField::Stel), 7);
    EXPECT_EQ(invalidValueText(QStringLiteral("x1")), QStringLiteral("Invalid Value<x1>"));
    EXPECT_EQ(limitRangeText(), QStringLiteral("Invalid! Value is to high or to low"));
}

TEST(SetUp, ObjectFourIsShown)
{
    const LocaleGuard locale(English);
    const struct
    {
        // The low four bits select the language and the high four the country: 0x10 is language 0,
        // country 1. Just 0 and 1 are known in either half; others, as in 0x22, give -1 for no
        // selection.
        quint8 byte6;
        int language;
        int country;
    } forms[] = { { 0x11, 1, 1 }, { 0x10, 0, 1 }, { 0x00, 0, 0 }, { 0x01, 1, 0 }, { 0x22, -1, -1 },
        { 0x2F, -1, -1 } };
    for (const auto &f : forms) {
        quint8 d[96] = {};
        d[6] = f.byte6;
        const SetUpView v = showSetUp(d);
        EXPECT_EQ(v.language, f.language) << int(f.byte6);
        EXPECT_EQ(v.country, f.country) << int(f.byte6);
    }

    quint8 d[96] = {};
    const qint32 serial = 4711;
    // The serial number fills bytes 2 to 5, directly before the language and country byte, and is
    // shown with at least eight digits.
    std::memcpy(d + 2, &serial, 4);
    d[64] = 0x80;
    d[68] = 3;
    put16(d + 71, 15);
    SetUpView v = showSetUp(d);
    EXPECT_EQ(v.serial, QStringLiteral("00004711"));
    // The stored reference is still 0 here: the shown number is the stored one plus
    // SetUpRefOffset, which is 54. Below, 1146 is shown as 1200 for the same reason.
    EXPECT_EQ(v.reference, QStringLiteral("54"));
    EXPECT_TRUE(v.vibrator);
    // Pump value 3 has no entry to select and gives -1, whereas 2 further down is taken as it is.
    EXPECT_EQ(v.pump, -1);
    EXPECT_EQ(v.pumpLimit, QStringLiteral("1.5"));

    put16(d + 8, 1146);
    // Every bit but the top one is set, which shows that the vibrator depends on bit 7 alone and
    // not on the byte being non-zero.
    d[64] = 0x7F;
    d[68] = 2;
    put16(d + 71, -3);
    v = showSetUp(d);
    EXPECT_EQ(v.reference, QStringLiteral("1200"));
    EXPECT_FALSE(v.vibrator);
    EXPECT_EQ(v.pump, 2);
    EXPECT_EQ(v.pumpLimit, QStringLiteral("-0.3"));

    // Every value the object can hold is shown as a text that reads back as that value, so
    // that a page left unchanged writes the object back as it came.
    const struct
    {
        // The ends of the fields are where the round trip could break. A reference of 32767 is
        // shown as 32821, which no longer fits 16 bits, so parseInteger must return a wider type
        // and the offset be taken off before storing. INT_MIN needs ten digits and is shown whole.
        qint32 serial;
        qint16 reference;
        qint16 pumpLimit;
        const char *serialText;
    } ends[] = {
        { -12, -32768, -32767, "-00000012" },
        { INT_MIN, 32767, 32767, "-2147483648" },
        { INT_MAX, 0, -1, "2147483647" },
    };
    for (const auto &e : ends) {
        SCOPED_TRACE(e.serialText);
        std::memcpy(d + 2, &e.serial, 4);
        put16(d + 8, e.reference);
        put16(d + 71, e.pumpLimit);
        v = showSetUp(d);
        EXPECT_EQ(v.serial, QLatin1String(e.serialText));
        EXPECT_EQ(parseInteger(v.serial), e.serial);
        EXPECT_EQ(parseInteger(v.reference), e.reference + SetUpRefOffset);
        EXPECT_EQ(parsePumpLimit(v.pumpLimit), e.pumpLimit);
    }
}

TEST(SetUp, TypedNumbersAndNames)
{
    const LocaleGuard locale(English);
    const struct
    {
        const char *text;
        // The limit is stored in tenths, rounded halves to even, and must then lie within -32767
        // to 32767. "3276.65" is 32766.5 and goes down to 32766, but "3276.75" goes up to 32768
        // and is refused.
        std::optional<qint16> tenths;
    } limits[] = {
        { "1.25", 12 },
        { "1.75", 18 },
        { "25.05", 250 },
        { "0.15", 2 },
        { "-0.15", -2 },
        { "3276.75", std::nullopt }, // 32767.5: the even neighbour is beyond the field
        { "3276.65", 32766 },
        { "1.5", 15 },
        { " 2 ", 20 },
        { "3276.7", 32767 },
        { "-3276.7", -32767 },
        { "3276.8", std::nullopt },
        { "-3276.8", std::nullopt },
        { "4000", std::nullopt },
        { "-4000", std::nullopt },
        { "", std::nullopt },
        { "x", std::nullopt },
        { "inf", std::nullopt },
    };
    for (const auto &c : limits)
        EXPECT_EQ(parsePumpLimit(QLatin1String(c.text)), c.tenths) << c.text;

    // Leading zeros do not make the number octal and leading blanks are passed over. An empty
    // text, a blank between digits and a number too large for 32 bits give no value, so none of
    // them can be mistaken for 0.
    EXPECT_EQ(parseInteger(QStringLiteral("00004711")), 4711);
    EXPECT_EQ(parseInteger(QStringLiteral("  54")), 54);
    EXPECT_EQ(parseInteger(QString()), std::nullopt);
    EXPECT_EQ(parseInteger(QStringLiteral("12 3")), std::nullopt);
    EXPECT_EQ(parseInteger(QStringLiteral("99999999999")), std::nullopt);
    EXPECT_EQ(notAnIntegerText(QString()), QStringLiteral("'' is not a valid integer value"));

    // An entry is an index byte, fifteen characters filled with blanks, and a closing zero: 17
    // bytes. The length is passed explicitly because the array starts with a zero byte, at which a
    // plain C string would end.
    EXPECT_EQ(listEntryBytes(0, QStringLiteral("ABC")), QByteArray("\0ABC            \0", 17));
    const QByteArray user = listEntryBytes(200, QStringLiteral("A NAME THAT IS TOO LONG"));
    EXPECT_EQ(user.size(), 17);
    EXPECT_EQ(quint8(user[0]), 200);
    // The name is cut after fifteen characters, here behind the blank that follows IS, so that the
    // closing zero keeps its place.
    EXPECT_EQ(user.mid(1), QByteArray("A NAME THAT IS \0", 16));
    // The umlaut must become the single Latin-1 byte 0xDC. UTF-8 would need two bytes and move the
    // rest of the name. The escape in the literal ends at the N, which is not a hexadecimal digit.
    EXPECT_EQ(listEntryBytes(5, QStringLiteral("MÜNCHEN")).mid(1, 7), QByteArray("M\xDCNCHEN"));
}

TEST(Online, FlagTextsAndStyles)
{
    const struct
    {
        quint16 status;
        const char *alarms;
        const char *states;
        // WUP gives style 1 whatever alarms are set, as in 0x1004. Otherwise the highest of AL1,
        // AL2 and AL3 decides, giving 2, 3 or 4. STEL, TWA and the remaining states leave the
        // style at 0.
        int style;
    } cases[] = {
        { 0x0000, "", "", 0 },
        { 0x0021, "AL1 ", "UDR ", 2 },
        { 0x1004, "AL3 ", "WUP ", 1 },
        { 0x0018, "STEL TWA ", "", 0 },
        { 0x0002, "AL2 ", "", 3 },
        { 0x0003, "AL1 AL2 ", "", 3 },
        { 0x0007, "AL1 AL2 AL3 ", "", 4 },
        { 0x0F60, "", "UDR OVR AD-UDR AD-OVR TMP PWR ", 0 },
        { 0x6080, "", "", 0 }, // bits 7, 13 and 14 have no text
        { 0x7FFF, "AL1 AL2 AL3 STEL TWA ", "UDR OVR AD-UDR AD-OVR TMP PWR WUP ", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(AlarmFlagText(c.status), QLatin1String(c.alarms));
        EXPECT_EQ(StatusFlagText(c.status), QLatin1String(c.states));
        // The style is worked out from the two texts and not from the status bits, so a change to
        // the wording of a flag can change the style too.
        EXPECT_EQ(onlineStyle(AlarmFlagText(c.status), StatusFlagText(c.status)), c.style);
    }
    // The result has exactly the number of parts asked for: missing ones are added as empty
    // strings and surplus ones dropped, so a caller can index all five columns.
    EXPECT_EQ(splitOnlineLine(QStringLiteral("a|b"), 5),
        (QStringList { QStringLiteral("a"), QStringLiteral("b"), {}, {}, {} }));
    EXPECT_EQ(splitOnlineLine(QStringLiteral("a|b|c|d|e|f"), 5).size(), 5);
}

// Builds a full reply of 88 bytes: a 4-byte time followed by twelve entries of 7 bytes. Bit 15 of
// the status marks an entry as empty, and the constructor sets it in all twelve, so a test shows
// just the entries it fills itself.
class OnlineData : public ::testing::Test
{
protected:
    static constexpr qint32 Time = 1'300'000'000;
    OnlineData()
    {
        std::memcpy(data, &Time, 4);
        for (int k = 0; k < 12; ++k)
            entry(k, 0, 0, 0, 0x8000, 0);
    }
    void entry(int k, quint8 gas, quint8 unit, qint8 exponent, quint16 status, qint16 mantissa)
    {
        // Within an entry, gas, unit and exponent take one byte each, then come the status at
        // offset 3 and the mantissa at offset 5. Entry 11 starts at byte 81 and ends with the
        // buffer.
        quint8 *e = data + 4 + 7 * k;
        e[0] = gas;
        e[1] = unit;
        e[2] = quint8(exponent);
        put16(e + 3, status);
        put16(e + 5, mantissa);
    }
    // The initializers of both members run before the constructor's body, so the buffer is zeroed
    // before the time and entries are written.
    quint8 data[88] = {};
    LocaleGuard locale { English };
};

TEST_F(OnlineData, LinesOfTheShownEntries)
{
    EXPECT_TRUE(onlineLines(data, 88, 1).lines.isEmpty()); // all twelve empty

    // The entries leave gaps and include the last slot, so the lines must come from a walk over
    // all twelve and not stop at the first empty one. Entry 4 carries AL1 as well, which must not
    // override its empty mark.
    entry(1, 1, 1, -1, 0x0021, -5);
    entry(4, 2, 2, 0, 0x8001, 7); // empty: not shown
    entry(5, 2, 2, 0, 0x0018, 1200);
    entry(11, 3, 2, -2, 0x1000, 1200);
    const OnlineReading r = onlineLines(data, 88, 1);
    ASSERT_EQ(r.lines.size(), 3);
    // The expected names come from the same lookups, so the test checks the composition of the
    // line, not the wording of the name tables.
    const QString gas1 = GetUnitName(1, 1) + QLatin1Char(' ') + GetGasName(1, 1, false);
    EXPECT_EQ(r.lines[0],
        timeText(SekToDateTime(Time)) + QStringLiteral("|-0.5|") + gas1
            + QStringLiteral("|AL1 |UDR "));
    // Without this, an empty time text would satisfy the comparison above and go unnoticed.
    EXPECT_FALSE(timeText(SekToDateTime(Time)).isEmpty());
    // Only the first line shows the time.
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("|1200|")));
    // Empty columns keep their separators: the missing time leaves a leading bar and the missing
    // states a trailing one, so splitOnlineLine still finds five parts.
    EXPECT_TRUE(r.lines[1].endsWith(QStringLiteral("|STEL TWA |")));
    // 1200 with exponent -2 is shown as 12, without the trailing zeros that decimalText would
    // keep.
    EXPECT_TRUE(r.lines[2].startsWith(QStringLiteral("|12|")));
    EXPECT_FALSE(r.makerKey); // AL1, STEL and TWA do not offer the maker key

    // AL2 alone and then AL3 alone are put into the same entry, so each has to bring up the maker
    // key without the other.
    entry(0, 1, 1, 0, 0x0002, 1);
    EXPECT_TRUE(onlineLines(data, 88, 1).makerKey);
    entry(0, 1, 1, 0, 0x0004, 1);
    EXPECT_TRUE(onlineLines(data, 88, 1).makerKey);
    entry(0, 1, 1, 0, 0x8006, 1); // not shown, so it does not count
    EXPECT_FALSE(onlineLines(data, 88, 1).makerKey);
}

TEST_F(OnlineData, ShortRepliesShowOnlyWhatCame)
{
    // A status of 0 lacks the empty mark, so all twelve entries are showable and the length alone
    // limits the lines. The buffer stays full throughout, so reading past the given length would
    // show as extra lines.
    for (int k = 0; k < 12; ++k)
        entry(k, 1, 1, 0, 0, qint16(k));
    EXPECT_EQ(onlineLines(data, 88, 0).lines.size(), 12);
    EXPECT_EQ(onlineLines(data, 4 + 7 * 5, 0).lines.size(), 5);
    // 45 bytes leave 41 after the time, which is five whole entries and 6 bytes of the next.
    EXPECT_EQ(onlineLines(data, 4 + 7 * 5 + 6, 0).lines.size(), 5); // the sixth is cut
    // Less than the 4 bytes of the time gives no line, and the length must not turn into a huge
    // count when 4 is taken from it.
    EXPECT_TRUE(onlineLines(data, 3, 0).lines.isEmpty());
    EXPECT_TRUE(onlineLines(data, 0, 0).lines.isEmpty());
}

TEST(Online, StylesComeFromTheSettings)
{
    resetSettingsToDefaults();
    // The font starts with attributes switched on, because style 0 has to clear them and not just
    // leave a plain font plain.
    QFont font;
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    QColor color;
    SetFontForStyle(font, color, 0);
    EXPECT_FALSE(font.bold() || font.italic() || font.underline() || font.strikeOut());
    EXPECT_EQ(color, Palette16[0]);
    SetFontForStyle(font, color, 1);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(color, Palette16[11]);
    SetFontForStyle(font, color, 4);
    EXPECT_EQ(color, Palette16[9]);

    // TextStyles is shared by the whole program, so the entry is put back at the end. The checks
    // in between are EXPECT, which lets the test run on to that line after a failure.
    const TTextStyle saved = TextStyles[2];
    // The first number is an index into Palette16; the second combines bits, where 2, 4 and 8
    // together give italic, underline and strike-out without bold.
    TextStyles[2] = { 12, 2 | 4 | 8 };
    SetFontForStyle(font, color, 2);
    EXPECT_FALSE(font.bold());
    EXPECT_TRUE(font.italic() && font.underline() && font.strikeOut());
    EXPECT_EQ(color, Palette16[12]);
    TextStyles[2] = saved;
}

} // namespace
