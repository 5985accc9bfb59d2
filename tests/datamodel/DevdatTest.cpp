/*
 * Checks the packed fields, text formatting, sorted lists and row counting of the data model with
 * Google Test. Expected values are literals, so a change to a bit layout, padding width or
 * rounding rule shows up as a failing line. Most tests build their objects directly in memory; the
 * curve settings test instead decodes a channel from a hand-written stream, because it needs raw
 * bit patterns in the packed fields. Two tests change process-wide state, the default locale and
 * ShowDate, and put it back before they end.
 */
#include "Devdat.h"
#include "Tools.h"

#include <QDate>
#include <QLocale>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Devdat, ChannelKeyParts)
{
    // The expected values imply the layout: minor in bits 0-4, major in 5-12, unit in 13-17, kind
    // in 18-27 and type in 28-30. For 0x10488123, dividing by 262144 (bit 18) and masking with
    // 0x3FF gives kind 18, and the low 13 bits 0x123 split into major 9 and minor 3.
    struct Case
    {
        qint32 key;
        int type, kind, unit, major, minor;
    } cases[] = {
        { 0x10488123, 1, 18, 4, 9, 3 },
        { 0, 0, 0, 0, 0, 0 },
        { 0x7FFFFFFF, 7, 0x3FF, 0x1F, 0xFF, 0x1F },
        // Negative keys: divided toward zero, then masked.
        { -1, 0, 0, 0, 0, 0x1F },
        { qint32(0x80000000), 0, 0, 0, 0, 0 },
        { -262144 * 5, 0, 0x3FB, 0, 0, 0 },
    };
    // Division and arithmetic shift differ on negative keys. For -1 each division gives 0, so only
    // the undivided minor keeps its bits; a shift would fill every field with ones. For -262144 *
    // 5 the kind is -5 & 0x3FF = 0x3FB.
    for (const Case &c : cases) {
        const TDLSpHead channel(c.key);
        EXPECT_EQ(channel.GetChannelType(), c.type) << c.key;
        EXPECT_EQ(channel.GetKind(), c.kind) << c.key;
        EXPECT_EQ(channel.GetUnitNo(), c.unit) << c.key;
        EXPECT_EQ(channel.GetIdMajor(), c.major) << c.key;
        EXPECT_EQ(channel.GetIdMinor(), c.minor) << c.key;
    }
    EXPECT_EQ(TDLSpHead::MakeKey(1, 18, 4, 9, 3), 0x10488123);
}

// Drives the packed setters through a channel whose fields come from a file.
std::unique_ptr<TDLSpHead> channelWith(qint32 colorWidth, qint32 styleSymbol, quint16 flags);

TEST(Devdat, SettersMaskTheirFields)
{
    TDLSpHead ch;
    // SetFlags drops the low byte, and 0x0100 is the scaled bit. Clearing that bit must leave its
    // neighbours alone, so 0xFF00 becomes 0xFE00 below.
    ch.SetFlags(0x01FF);
    EXPECT_EQ(ch.GetFlags(), 0x0100);
    EXPECT_TRUE(ch.IsScaled());
    ch.SetScaled(false);
    EXPECT_EQ(ch.GetFlags(), 0);
    ch.SetFlags(0xFF00);
    ch.SetScaled(false);
    EXPECT_EQ(ch.GetFlags(), 0xFE00);

    // SetScaling also turns the scaled flag back on, which the preceding SetScaled(false) had
    // cleared.
    ch.SetScaling(7, 3, 2.5, -1.0);
    EXPECT_TRUE(ch.IsScaled());
    EXPECT_EQ(ch.GetScaleUnit(), 7);
    EXPECT_EQ(ch.GetScaleDecimals(), 3);
    EXPECT_EQ(ch.GetScaleFactor(), 2.5);
    EXPECT_EQ(ch.GetScaleOffset(), -1.0);

    // The field keeps the whole word and the getter masks it, so the high bits of 0x1234 do not
    // reach the language number.
    ch.Language = 0x1234;
    EXPECT_EQ(ch.GetLanguage(), 4);
}

TEST(Devdat, CurveSettingsClearTheUpperHalf)
{
    struct Case
    {
        qint32 colorWidth, styleSymbol;
        // A plain function pointer is enough here because the lambdas in the table capture
        // nothing.
        void (*set)(TDLSpHead &);
        qint32 wantColorWidth, wantStyleSymbol;
    } cases[] = {
        { 0x00010000, 0, [](TDLSpHead &c) { c.SetColorIndex(16); }, 0x10, 0 },
        { 0x7FFFFFFF, 0, [](TDLSpHead &c) { c.SetColorIndex(0x25); }, 0xFFE5, 0 },
        { 0x7FFFFFFF, 0, [](TDLSpHead &c) { c.SetLineWidth(0x1AB); }, 0xF57F, 0 },
        { 0, 0x7FFFFFFF, [](TDLSpHead &c) { c.SetPenStyle(0x1FE); }, 0, 0xFFFE },
        { 0, 0x7FFFFFFF, [](TDLSpHead &c) { c.SetSymbol(16); }, 0, 0x00FF },
        { 0, 0x0000F0FF, [](TDLSpHead &c) { c.SetSymbol(3); }, 0, 0x03FF },
    };
    // Each setter replaces its own bits, keeps the other bits of the lower 16 and zeroes the upper
    // 16. Colour takes bits 0-4, so 0x25 is cut to 5 and 0xFFFF becomes 0xFFE5. Line width takes
    // bits 5-12: 0x1AB is cut to 0xAB, shifted to 0x1560 and joined with the kept 0xE01F to give
    // 0xF57F. Pen style is the low byte. SetSymbol rewrites the whole high byte, and 16 ends up as
    // 0.
    for (const Case &c : cases) {
        auto ch = channelWith(c.colorWidth, c.styleSymbol, 0);
        c.set(*ch);
        EXPECT_EQ(ch->GetColorWidth(), c.wantColorWidth);
        EXPECT_EQ(ch->GetStyleSymbol(), c.wantStyleSymbol);
    }
    // Fields sharing a word must not disturb each other, so all four are set first and read back
    // afterwards.
    TDLSpHead ch;
    ch.SetColorIndex(9);
    ch.SetLineWidth(40);
    ch.SetPenStyle(2);
    ch.SetSymbol(5);
    EXPECT_EQ(ch.GetColorIndex(), 9);
    EXPECT_EQ(ch.GetLineWidth(), 40);
    EXPECT_EQ(ch.GetPenStyle(), 2);
    EXPECT_EQ(ch.GetSymbol(), 5);
}

TEST(Devdat, AxisEndsSwapInsteadOfInverting)
{
    TDLSpHead ch;
    ch.SetAxisRange(0, 5);
    // The new minimum 10 lies above the maximum 5, so the old maximum becomes the minimum and 10
    // the maximum. SetAxisMax mirrors this, while SetAxisRange stores both ends as given, even
    // when they are reversed.
    ch.SetAxisMin(10);
    EXPECT_EQ(ch.AxisMin, 5);
    EXPECT_EQ(ch.AxisMax, 10);
    ch.SetAxisRange(0, 5);
    ch.SetAxisMax(-1);
    EXPECT_EQ(ch.AxisMin, -1);
    EXPECT_EQ(ch.AxisMax, 0);
    ch.SetAxisRange(5, 1);
    EXPECT_EQ(ch.AxisMin, 5);
    EXPECT_EQ(ch.AxisMax, 1);

    // Comparisons with NaN are false, so the outcome depends on which way each setter phrases its
    // test. Rewriting a condition as its apparent opposite would change these results.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ch.SetAxisRange(0, nan);
    ch.SetAxisMin(3); // unordered: taken as the minimum
    EXPECT_EQ(ch.AxisMin, 3);
    ch.SetAxisRange(0, 5);
    ch.SetAxisMax(nan); // unordered: the ends swap
    EXPECT_EQ(ch.AxisMax, 0);
    EXPECT_TRUE(std::isnan(ch.AxisMin));
}

TEST(Devdat, AliasIsTrimmedAndCut)
{
    TDLSpHead ch;
    // Trimming comes before the cut: the three leading characters, control byte included, do not
    // count toward the 15 bytes that remain. The umlauts are single bytes here, so the cut cannot
    // split a character.
    ch.SetAlias(" \t\x01Kanal \xe4\xf6\xfc 1234567890 \r\n");
    EXPECT_EQ(ch.GetAlias(), QByteArray("Kanal \xe4\xf6\xfc 12345"));
    ch.SetAlias("   ");
    EXPECT_TRUE(ch.GetAlias().isEmpty());
}

TEST(Devdat, ShortTextsKeepTheirCapacity)
{
    TDlSession s;
    // Place holds 15 bytes and SpareCode 4; longer input is cut without an error.
    s.Place = QByteArrayView("0123456789abcdefXYZ");
    s.SpareCode = QByteArrayView("ABCDEF");
    EXPECT_EQ(s.GetPlace(), QByteArray("0123456789abcde"));
    EXPECT_EQ(s.SpareCode.bytes(), QByteArray("ABCD"));
}

TEST(Devdat, KeyTexts)
{
    EXPECT_EQ(HexKey8(0x1a2b), QByteArray("00001a2b"));
    // Negative numbers are written as their 32-bit two's complement pattern. The width in HexKey4
    // is only a minimum, so 0x12345 keeps five digits and -2 takes eight.
    EXPECT_EQ(HexKey8(-1), QByteArray("ffffffff"));
    EXPECT_EQ(HexKey4(10), QByteArray("000a"));
    EXPECT_EQ(HexKey4(0x12345), QByteArray("12345"));
    EXPECT_EQ(HexKey4(-2), QByteArray("fffffffe"));

    TSensor sensor;
    sensor.Number = 42;
    sensor.Slot = 3;
    // The key is the number padded to eight digits followed by the slot padded to two. A minus
    // sign comes on top of the eight digits, which makes the key for -7 one character longer.
    EXPECT_EQ(sensor.GetKey(), QByteArray("0000004203"));
    sensor.Number = -7;
    EXPECT_EQ(sensor.GetKey(), QByteArray("-0000000703"));

    TDlSession session;
    session.Start = 0x5312e500;
    EXPECT_EQ(session.GetKey(), QByteArray("5312e500"));
}

TEST(Devdat, ValueAccessorsByType)
{
    TDLValue v;
    v.SetFloat(2.5);
    EXPECT_EQ(v.GetValueType(), 1);
    // A getter whose type does not match the stored one returns zero or empty text and does not
    // convert: 2.5 reads as integer 0, and -9 as float 0.0.
    EXPECT_EQ(v.GetFloat(), 2.5);
    EXPECT_EQ(v.GetInteger(), 0);
    EXPECT_TRUE(v.GetText().isEmpty());
    v.SetInteger(-9);
    EXPECT_EQ(v.GetInteger(), -9);
    EXPECT_EQ(v.GetFloat(), 0.0);
    TValueList list;
    list.AddText(5, 3, "abc");
    list.AddText(6, 0, "");
    EXPECT_EQ(list[0].GetValueType(), 2);
    EXPECT_EQ(list[0].GetStatus(), 3);
    EXPECT_EQ(list[0].GetText(), QByteArray("abc"));
    EXPECT_EQ(list[0].GetInteger(), 0);
    EXPECT_TRUE(list[1].GetText().isEmpty());
    TDLValue copy = list[0];
    copy.SetFloat(1.5); // the copy's type changes, the list's value keeps its text
    EXPECT_TRUE(copy.GetText().isEmpty());
    EXPECT_EQ(list[0].GetText(), QByteArray("abc"));
    // The -9 stored earlier must no longer be readable once the value is marked as having none.
    v.SetNoValue(4);
    EXPECT_EQ(v.GetValueType(), 4);
    EXPECT_EQ(v.GetInteger(), 0);
}

TEST(Devdat, SensorTexts)
{
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    // The expected texts use a decimal point and English day and month names. The default locale
    // is shared by the whole process, so the guard restores it however this test is left.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    TSensor s;
    s.Resolution = -1;
    s.Decimals = 1;
    s.RangeFrom = 0.0;
    s.Flags = TSensor::FlagAlarm1 | TSensor::FlagAlarm2;
    s.Alarm1 = 0.04; // rounds to the range start in steps of 0.1
    s.Alarm2 = 12.25;
    // Alarm3 has a value but its flag is not set, so the text is "disable" and not 99.
    s.Alarm3 = 99;
    EXPECT_EQ(s.GetAlarm1Text(), QStringLiteral(" - - -"));
    EXPECT_EQ(s.GetAlarm2Text(), QStringLiteral("12.2")); // the tie rounds to the even digit
    EXPECT_EQ(s.GetAlarm3Text(), QStringLiteral("disable"));
    EXPECT_EQ(s.GetStelText(), QStringLiteral("disable"));
    EXPECT_EQ(s.GetRangeFromText(), QStringLiteral("0.0"));

    // Without the sensor-data block these texts are empty.
    EXPECT_TRUE(s.GetTypeCodeText().isEmpty());
    EXPECT_TRUE(s.GetSerialNoText().isEmpty());
    EXPECT_TRUE(s.GetProductionDateText().isEmpty());
    EXPECT_TRUE(s.GetCalibrationDateText().isEmpty());
    EXPECT_TRUE(s.GetCalDiffText().isEmpty());

    s.Flags |= TSensor::FlagSensorData;
    s.TypeCode = 1234;
    // The code is split by 100 and only the second part is padded: 1234 gives 12 and 34, while 5
    // gives 0 and 05.
    EXPECT_EQ(s.GetTypeCodeText(), QStringLiteral("12-34"));
    s.TypeCode = 5;
    EXPECT_EQ(s.GetTypeCodeText(), QStringLiteral("0-05"));
    s.SerialNo = 815;
    EXPECT_EQ(s.GetSerialNoText(), QStringLiteral("815"));
    // Taking 693594 off the stored date leaves a day count in which 2 is 1 January 1900 and 45000
    // is 15 March 2023. The exact value for 1 January 1980 is shown as "disable", and a date too
    // large to represent gives empty text.
    s.ProductionDate = 29221.0 + 693594.0; // exactly 1980-01-01 00:00
    EXPECT_EQ(s.GetProductionDateText(), QStringLiteral("disable"));
    s.ProductionDate = 45000.0 + 693594.0;
    EXPECT_EQ(s.GetProductionDateText(), QStringLiteral("Wednesday, 15 March 2023"));
    s.CalibrationDate = 2.0 + 693594.0;
    EXPECT_EQ(s.GetCalibrationDateText(), QStringLiteral("Monday, 1 January 1900"));
    s.CalibrationDate = 1e300;
    EXPECT_TRUE(s.GetCalibrationDateText().isEmpty());

    // The text is value / reference * 100, so 49 against 50 gives 98. A zero reference gives empty
    // text instead of a division by zero, and so does a reference so tiny that the percentage
    // becomes enormous.
    s.CalReference = 0;
    s.CalValue = 49;
    EXPECT_TRUE(s.GetCalDiffText().isEmpty());
    s.CalReference = 50;
    EXPECT_EQ(s.GetCalDiffText(), QStringLiteral("98"));
    s.CalValue = 50.25; // 100.5 rounds to the even 100
    EXPECT_EQ(s.GetCalDiffText(), QStringLiteral("100"));
    s.CalReference = 1e-300;
    EXPECT_TRUE(s.GetCalDiffText().isEmpty());
}

TEST(Devdat, SensorNames)
{
    struct Case
    {
        const char *model;
        qint32 number;
        quint16 slot, language;
        const char *name;
    } cases[] = {
        { "Vt73", 1, 3, 1, "PL_1 CC" },
        { "Vt73", 1, 3, 0, "PL_1 WT" },
        { "Vt73", 1, 4, 7, "PL_2 TC" }, // other languages read the English row
        { "Vt73", 1, 9, 0, "0  9" }, // no slot name: named as other models
        { "Vt31", 0, 2, 0, " 2" },
        { "Vt31", 3, 1, 0, "2  1" },
        { "vt73", 3, 12, 0, "2 12" },
    };
    // The general form is the number minus one, a blank and the slot padded to two places: number
    // 3 and slot 12 give "2 12". Number 0 leaves only the padded slot. Model matching is
    // case-sensitive, so "vt73" gets the general form.
    for (const Case &c : cases) {
        TSensor s;
        s.Model = QByteArrayView(c.model);
        s.Number = c.number;
        s.Slot = c.slot;
        s.Language = c.language;
        EXPECT_EQ(s.GetName(), QString::fromLatin1(c.name));
    }
}

TEST(Devdat, DeviceTexts)
{
    TDevice d;
    // The version is split by 100; the first part is padded with a blank and the second with a
    // zero.
    d.Version = 312;
    EXPECT_EQ(d.GetVersionText(), QStringLiteral(" 3.12"));
    d.Version = 1205;
    EXPECT_EQ(d.GetVersionText(), QStringLiteral("12.05"));
    d.Serial = 123;
    EXPECT_EQ(d.GetSerialText(), QStringLiteral("00000123"));
    d.Info = "note";
    EXPECT_TRUE(d.GetInfoText().isEmpty());
    // The word carries more than the language: 0x8011 makes the already stored info text readable
    // and still yields language 1.
    d.LanguageWord = 0x8011;
    EXPECT_EQ(d.GetInfoText(), QByteArray("note"));
    EXPECT_EQ(d.GetLanguage(), 1);
    EXPECT_EQ(d.GetLanguageText(), QStringLiteral("English"));
}

TEST(Devdat, KindAndUnitNames)
{
    // ShowDate is a global read on each GetKindName call. The plain restore below is reached even
    // after a failed check, because EXPECT macros do not leave the function; an ASSERT in between
    // would skip it.
    const bool saved = ShowDate;
    TDLSpHead time(TDLSpHead::MakeKey(0, KindTime, 0, 0, 0));
    time.Language = 1;
    ShowDate = true;
    EXPECT_EQ(time.GetKindName(), QStringLiteral("Date Time"));
    ShowDate = false;
    EXPECT_EQ(time.GetKindName(), QStringLiteral("Time"));
    ShowDate = saved;
    EXPECT_TRUE(TDLSpHead(TDLSpHead::MakeKey(1, 0, 3, 0, 0)).GetKindName().isEmpty());

    TDLSpHead gas(TDLSpHead::MakeKey(1, 3, 2, 0, 0));
    EXPECT_EQ(gas.GetUnitName(), QStringLiteral("ppb"));
    // Once scaled, the channel no longer uses the unit in its key: scale unit 0 gives an empty
    // name and does not fall back to "ppb".
    gas.SetScaling(0, 1, 1, 0);
    EXPECT_TRUE(gas.GetUnitName().isEmpty()); // scaled without a scale unit
    gas.SetScaleUnit(5);
    EXPECT_EQ(gas.GetUnitName(), QStringLiteral("mg/m\u00B3"));
    EXPECT_TRUE(TDLSpHead(TDLSpHead::MakeKey(1, 3, 0, 0, 0)).GetUnitName().isEmpty());
}

TEST(Devdat, SortedListsRejectOrReplaceEqualKeys)
{
    TDevice d;
    auto sensor = [](qint32 number, quint16 slot) {
        auto s = std::make_unique<TSensor>();
        s->Number = number;
        s->Slot = slot;
        return s;
    };
    d.AddSensor(sensor(2, 1));
    d.AddSensor(sensor(1, 5));
    // A try block is used because the message is checked too; ADD_FAILURE is reached only if
    // nothing was thrown. The rejected sensor must leave the count at 2.
    try {
        d.AddSensor(sensor(2, 1));
        ADD_FAILURE();
    } catch (const EDevdatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("String list does not allow duplicates"));
    }
    ASSERT_EQ(d.Sensors().Count(), 2);
    // Order follows the key, not insertion: "0000000105" sorts before "0000000201".
    EXPECT_EQ(d.Sensors().Object(0)->Number, 1);

    auto session = [](qint32 start) {
        auto s = std::make_unique<TDlSession>();
        s->Start = start;
        return s;
    };
    d.AddSession(session(300));
    d.AddSession(session(100));
    EXPECT_THROW(d.AddSession(session(100)), EDevdatError);
    EXPECT_EQ(d.GetSessionCount(), 2);
    EXPECT_EQ(d.Session(0)->Start, 100);

    TDLSpHead ch;
    auto data = [](const char *name, qint32 spare) {
        auto s = std::make_unique<TSessionDat>();
        s->Name = QByteArrayView(name);
        s->SpareInt = spare;
        return s;
    };
    ch.AddSession(data("000a", 1));
    ch.AddSession(data("0002", 2));
    ch.AddSession(data("000A", 3)); // same key without regard to case: replaces
    ASSERT_EQ(ch.Sessions().Count(), 2);
    // The lookup number is matched as four hex digits, so 10 becomes "000a" and finds the entry
    // stored as "000A".
    EXPECT_EQ(ch.FindSession(10)->SpareInt, 3);
    EXPECT_EQ(ch.FindSession(2)->SpareInt, 2);
    EXPECT_EQ(ch.FindSession(3), nullptr);
    ch.ClearSessions();
    EXPECT_EQ(ch.Sessions().Count(), 0);
}

// Builds a device with one channel and one selected session per entry. An entry is the number of
// values that channel has for the session; a negative entry adds no session data at all, unlike 0,
// which adds an empty set.
std::unique_ptr<TDevice> deviceWithRows(const std::vector<int> &valuesPerSession)
{
    auto d = std::make_unique<TDevice>();
    auto ch = std::make_unique<TDLSpHead>(TDLSpHead::MakeKey(0, KindTime, 0, 0, 0));
    for (size_t s = 0; s < valuesPerSession.size(); ++s) {
        auto session = std::make_unique<TDlSession>();
        // Starts must differ and ascend, because AddSession rejects equal starts and sorts by
        // them; this keeps list index s equal to vector index s.
        session->Start = static_cast<qint32>(1000 * s);
        session->SessionNo = static_cast<qint32>(s + 1);
        session->SetSelected(true);
        d->AddSession(std::move(session));
        if (valuesPerSession[s] < 0)
            continue; // channel 0 has no values for this session
        auto data = std::make_unique<TSessionDat>();
        // The name ties the values to the session: it is SessionNo in the form FindSession looks
        // up.
        data->Name = HexKey4(static_cast<qint32>(s + 1));
        for (int r = 0; r < valuesPerSession[s]; ++r) {
            TDLValue v;
            v.SetTime(static_cast<qint32>(1000 * s) + r);
            v.SetInteger(v.GetTime());
            data->Values.Add(v);
        }
        ch->AddSession(std::move(data));
    }
    d->AddChannel(std::move(ch));
    return d;
}

TEST(Devdat, CountRowsAndRowLookup)
{
    auto d = deviceWithRows({ 3, -1, 0, 5 });
    // A session takes one row more than its value count, and one row when it has no data, so the
    // total is 12. The sessions begin at rows 0, 4, 5 and 6, which makes row 11 local row 5 of the
    // last one and row 12 the first beyond the end.
    EXPECT_EQ(d->CountRows(), 4 + 1 + 1 + 6);
    EXPECT_EQ(d->Session(1)->GetRowCount(), 1);

    struct Case
    {
        qint64 row;
        bool found;
        int session;
        qint32 local;
    } cases[] = {
        { 0, true, 0, 0 },
        { 3, true, 0, 3 },
        { 4, true, 1, 0 },
        { 5, true, 2, 0 },
        { 6, true, 3, 0 },
        { 11, true, 3, 5 },
        { 12, false, 0, 0 },
        { -1, false, 0, 0 },
    };
    for (const Case &c : cases) {
        int session = -1;
        qint32 local = -1;
        ASSERT_EQ(d->LocateRow(c.row, session, local), c.found) << c.row;
        // The output arguments are compared only for rows that were found.
        if (c.found) {
            EXPECT_EQ(session, c.session) << c.row;
            EXPECT_EQ(local, c.local) << c.row;
        }
    }

    // A deselected session drops out at once, without a recount.
    d->Session(0)->SetSelected(false);
    int session = -1;
    qint32 local = -1;
    ASSERT_TRUE(d->LocateRow(0, session, local));
    // The result is an index into the full session list, so the deselected session still counts as
    // index 0. The remaining rows are 1 + 1 + 6 = 8, which puts row 8 out of range.
    EXPECT_EQ(session, 1);
    EXPECT_FALSE(d->LocateRow(8, session, local));
    // Row counts do not depend on the selection; the total does.
    EXPECT_EQ(d->CountRows(), 8);
    EXPECT_EQ(d->Session(0)->GetRowCount(), 4);

    TDevice empty;
    EXPECT_EQ(empty.CountRows(), 0);
    EXPECT_FALSE(empty.LocateRow(0, session, local));
}

} // namespace

#include "DevdatStream.h"
#include <QBuffer>

namespace {

// A channel read from a data file with the given packed fields.
std::unique_ptr<TDLSpHead> channelWith(qint32 colorWidth, qint32 styleSymbol, quint16 flags)
{
    // Going through the reader is what gets bits into the upper half of the packed words, since
    // the curve setters clear that half.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        ValueWriter w(buffer);
        // The order and kind of these writes must match what ReadData reads; one value too many or
        // too few would shift colorWidth and styleSymbol. The int cast gives all elements of the
        // braced list one type, which the loop needs to deduce it.
        for (qint32 v : { 1, 0, int(flags), 0, 0 })
            w.writeInteger(v);
        w.writeFloat(1.0);
        w.writeFloat(0.0);
        for (qint32 v : { 0, 0, 0, 0 })
            w.writeInteger(v);
        w.writeText("");
        w.writeInteger(colorWidth);
        w.writeInteger(styleSymbol);
        w.writeInteger(0);
        w.writeBool(false);
        w.writeInteger(0);
        // The bytes must have reached the buffer before it is read, and the scope ends the
        // writer's use of it.
        w.flush();
    }
    // Writing left the position at the end, so it goes back to the start for the reader.
    buffer.seek(0);
    ValueReader r(buffer);
    auto ch = std::make_unique<TDLSpHead>();
    ch->ReadData(r);
    return ch;
}

} // namespace
