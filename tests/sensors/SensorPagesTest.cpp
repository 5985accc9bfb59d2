// The Sensor, SetUp, Keys and Online pages of the device window against the simulated
// instrument: what they show of its records, what they write back, what they refuse, and the
// online readings under line faults.
#include "SensorTestSupport.h"

#include "Tools.h"
#include "Vt31Records.h"
#include "ZelToolHead.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <array>
#include <vector>

namespace {

using namespace sensortest;

// The default locale of these tests: English number texts.
class EnglishLocale
{
public:
    // The member m_saved is built before this body runs, and a default-constructed QLocale takes
    // the default locale of that moment. It therefore holds the previous default, which the
    // destructor puts back. Create the object before the Session, as the tests here do, so that
    // the window formats its numbers in English from the start.
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

QListWidget *sensorList(const Session &s)
{
    return s.child<QListWidget>("ListBox1");
}

// ---- Sensor page ---------------------------------------------------------------------------

TEST(SensorPage, ListAndDetailsFollowTheFirmware)
{
    const EnglishLocale locale;
    for (quint16 firmware : { 208, 209, 213, 214 }) {
        SCOPED_TRACE(firmware);
        SimOptions options;
        options.firmware = firmware;
        options.sensors = 3;
        Session s(Line::Direct, options);
        // Emptying channel 1 leaves two list entries for three channels, so list row and channel
        // number differ: row 1 stands for channel 2. With 12300 + 11 x 2 = 12322 that row reads
        // 123-22, which shows that the page maps rows to channels instead of using the row as the
        // channel.
        s.instrument.setSensorRecord(1, {}); // channel 1 has no sensor
        // Firmware 208 and 214 show the calibration date and the current values; 209 and 213 hide
        // them. The production date further down is visible for 208 alone, so the four versions
        // cover both sides of each of these conditions.
        const bool full = firmware == 208 || firmware == 214;
        ASSERT_TRUE(s.login(firmware == 208)) << s.messages.join(QLatin1Char('|')).toStdString();

        QListWidget *list = sensorList(s);
        ASSERT_EQ(list->count(), 2);
        // The sensor numbers of the simulator are 12300 + 11 x channel; kinds 2 and 4 are EC.
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("EC0 123-00"));
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("EC2 123-22"));

        // Entering the page shows the first sensor.
        s.showPage("SheetEC0");
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_EQ(s.text("EditEC0MK"), QStringLiteral("123-00"));
        // The sensor of channel 0 does not use AL3.
        EXPECT_FALSE(s.edit("EditEC0AL3Val")->isVisibleTo(s.form));

        // The second entry is channel 2 with limit set 2.
        list->setCurrentRow(1);
        // The record is taken from the simulator, so the dates checked below are computed from the
        // bytes the page was given and not written down a second time.
        const QByteArray rec = s.instrument.sensorRecord(2);
        EXPECT_EQ(s.text("EditEC0MK"), QStringLiteral("123-22"));
        EXPECT_EQ(s.text("EditEc0Sn"), QStringLiteral("  1034"));
        EXPECT_EQ(s.text("EditEc0TWup"), QStringLiteral("    60"));
        EXPECT_EQ(s.text("EditEC0tmin"), QStringLiteral(" -20"));
        EXPECT_EQ(s.text("EditEC0TMax"), QStringLiteral("  50"));
        EXPECT_EQ(s.text("EditEC0mbb"), QStringLiteral("   0.0"));
        EXPECT_EQ(s.text("EditEC0MBE"), QStringLiteral("     100.0"));
        EXPECT_EQ(s.text("EditEC0Res"), QStringLiteral("  0.1"));
        EXPECT_EQ(s.text("EditEC0ZpNom"), QStringLiteral("   1.52"));
        EXPECT_EQ(s.text("EditEc0CalNom"), QStringLiteral("  45.20"));
        EXPECT_EQ(s.text("EditEc0Power"), QStringLiteral("  1200"));
        const QString gas = GetUnitName(1, 2) + QLatin1Char(' ') + GetGasName(1, 3, false);
        EXPECT_EQ(s.text("EditEC0GAS"), gas);
        EXPECT_EQ(s.text("StaticEC0Gas"), gas);
        EXPECT_EQ(s.text("EditEc0Al1Val"), QStringLiteral("    5.0"));
        EXPECT_EQ(s.text("EditEC0AL3Val"), QStringLiteral("   20.0"));
        EXPECT_EQ(s.text("EditEc0AcalGas"), QStringLiteral("      50.0"));
        EXPECT_TRUE(s.edit("EditEC0AL3Val")->isVisibleTo(s.form));

        EXPECT_EQ(s.edit("EditEC0DateCal")->isVisibleTo(s.form), full);
        EXPECT_EQ(s.edit("EditEC0ZPAkt")->isVisibleTo(s.form), full);
        EXPECT_EQ(s.edit("EditEC0PdDate")->isVisibleTo(s.form), firmware == 208);
        if (full) {
            // The calibration day count is the 16-bit word at offset 54. The cast to quint16 reads
            // it as unsigned, so a count with its top bit set stays a positive number of days.
            const int calDays = quint16(get16(rec, 54));
            EXPECT_EQ(s.text("EditEC0DateCal"), dayCountDateText(quint16(calDays)));
            EXPECT_EQ(s.text("EditEc0Calakt"), QStringLiteral("  44.30"));
        }
        if (firmware == 208) {
            qint32 prod = 0;
            // The production time is a 32-bit count of seconds at the odd offset 1, so it is
            // copied out with memcpy rather than read through a misaligned pointer.
            std::memcpy(&prod, rec.constData() + 1, 4);
            EXPECT_EQ(s.text("EditEC0PdDate"), dateText(SekToDateTime(prod)));
        }
        // Browsing through the sensors is not an edit, so the write button has to stay disabled
        // after both selections.
        EXPECT_FALSE(s.child<QPushButton>("Button8")->isEnabled());
    }
}

// Limit set 0 of the tests: exponent -1, AL1 19.5, AL2 17.0, AL3 3276.6, STEL and TWA unused,
// 12.5 for the auto-calibration, and bytes that are not ours to interpret.
QByteArray testLimitSet()
{
    // Byte 3 is the exponent shared by the 16-bit mantissas from offset 5 on: 195 with exponent -1
    // is 19.5. The mantissa 32767 marks a limit as unused and hides its field, while 32766 is
    // still a real threshold. The values at 4, 17 and 18 are there to be found unchanged after a
    // write, so an edit that rebuilds the record instead of patching it fails the comparison.
    QByteArray set(LimitSetSize, '\0');
    set[1] = 1;
    set[2] = 1;
    set[3] = char(-1);
    set[4] = char(0xAB);
    put16(set, 5, 195);
    put16(set, 7, 170);
    put16(set, 9, 32766);
    put16(set, 11, 32767);
    put16(set, 13, 32767);
    put16(set, 15, 125);
    set[17] = char(0xCD);
    set[18] = char(0xEF);
    return set;
}

// An empty fixture that only carries the line type, so the TEST_P below runs once over the direct
// line and once over the bus.
class LimitWrite : public ::testing::TestWithParam<Line>
{
};

TEST_P(LimitWrite, AcceptedEditsAreWrittenAsShown)
{
    const EnglishLocale locale;
    Session s(GetParam());
    s.instrument.setLimitSet(0, testLimitSet());
    ASSERT_TRUE(s.login()) << s.messages.join(QLatin1Char('|')).toStdString();
    s.showPage("SheetEC0");
    EXPECT_EQ(s.text("EditEC0AL3Val"), QStringLiteral(" 3276.6")); // 32766 is a threshold
    EXPECT_FALSE(s.edit("EditEc0AlStelVal")->isVisibleTo(s.form));
    EXPECT_FALSE(s.edit("EditEc0AlTWAVal")->isVisibleTo(s.form));

    auto *button = s.child<QPushButton>("Button8");
    // The typed text is scaled by the exponent of the set and rounded to a whole mantissa: 12.34
    // becomes 123.4, then 123, and is shown as 12.3. The 0.25 typed further down becomes 2.5 and
    // goes to the even neighbour 2, shown as 0.2.
    s.typeAndLeave("EditEc0Al1Val", QStringLiteral("12.34"));
    EXPECT_EQ(s.text("EditEc0Al1Val"), QStringLiteral("   12.3"));
    EXPECT_TRUE(button->isEnabled());
    s.typeAndLeave("EditEc0AcalGas", QStringLiteral("0.25"));
    EXPECT_EQ(s.text("EditEc0AcalGas"), QStringLiteral("       0.2"));
    // Leaving a field unchanged takes its value over as it stands.
    s.typeAndLeave("EditEC0Al2Val", s.text("EditEC0Al2Val"));
    EXPECT_TRUE(button->isEnabled());

    // Taken before the click, so that requestsFrom(before) later returns just the traffic of this
    // write. The wait for a higher count makes sure the write has gone out before waitIdle looks
    // for the end of the command.
    const qsizetype before = s.instrument.requests().size();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.instrument.requests().size() > before; }, WaitMs));
    ASSERT_TRUE(s.waitIdle());
    // Two words differ from the original set: AL1 is 123 and the auto-calibration value is 2. AL2
    // was left without a change, so its 170 has to survive the round trip through the text 17.0.
    QByteArray expected = testLimitSet();
    put16(expected, 5, 123);
    put16(expected, 15, 2);
    EXPECT_EQ(s.instrument.limitSet(0), expected);
    const QList<SimRecord> sent = s.requestsFrom(before);
    ASSERT_EQ(sent.size(), 1); // not read back
    EXPECT_EQ(sent[0].obj, 5);
    EXPECT_EQ(sent[0].mode, ModeWrite);
    EXPECT_FALSE(button->isEnabled());
    // The program's own copy of the set has to follow the write. As nothing is read back, the page
    // can show the new values later only from this copy.
    EXPECT_EQ(
        QByteArray(reinterpret_cast<const char *>(LimitSets[0].Data), LimitSetSize), expected);
    // Selecting the sensor again shows what was written.
    sensorList(s)->setCurrentRow(1);
    sensorList(s)->setCurrentRow(0);
    EXPECT_EQ(s.text("EditEc0Al1Val"), QStringLiteral("   12.3"));
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, LimitWrite, ::testing::Values(Line::Direct, Line::Bus),
    [](const auto &info) { return lineName(info.param); });

// Typed halves reach the instrument scaled on their decimal digits and rounded to even, as the
// page shows them again: 25.05 in exponent -1 is the mantissa 250, which the range maximum
// 25.0 takes, not 251.
TEST(LimitWrite, TypedHalvesAreRoundedToEven)
{
    // Several of these inputs have no exact binary form: 2.675 is stored slightly below its
    // decimal value, so rounding the binary number to two places would give 267. Scaling the
    // decimal digits gives exactly 267.5 and then the even 268. Changing the parser to plain
    // floating-point arithmetic can break such entries while the others still pass.
    const EnglishLocale locale;
    SimOptions options;
    // Five sensors are needed so that channel 4 exists, whose exponent of -2 tests rounding at the
    // second decimal place.
    options.sensors = 5;
    Session s(Line::Direct, options);
    s.instrument.setLimitSet(0, testLimitSet());
    ASSERT_TRUE(s.login()) << s.messages.join(QLatin1Char('|')).toStdString();
    s.showPage("SheetEC0");
    auto *button = s.child<QPushButton>("Button8");

    // One edit: the text typed into the field, the byte offset of its word in the limit set and
    // the mantissa expected there.
    struct Entry
    {
        const char *field;
        const char *typed;
        int offset;
        int mantissa;
    };
    const struct
    {
        int channel; // channel 0: exponent -1, range maximum 250; 4: exponent -2, 500
        std::vector<Entry> entries;
    } writes[] = {
        { 0,
            { { "EditEc0Al1Val", "25.05", 5, 250 }, { "EditEC0Al2Val", "1.25", 7, 12 },
                { "EditEC0AL3Val", "1.75", 9, 18 }, { "EditEc0AcalGas", "0.15", 15, 2 } } },
        { 0,
            { { "EditEc0Al1Val", "-25.05", 5, -250 }, { "EditEC0Al2Val", "-0.15", 7, -2 },
                { "EditEC0AL3Val", "-1.75", 9, -18 }, { "EditEc0AcalGas", "0.05", 15, 0 } } },
        { 4,
            { { "EditEc0Al1Val", "2.675", 5, 268 }, { "EditEC0Al2Val", "-2.675", 7, -268 },
                { "EditEc0AlStelVal", "-0.015", 11, -2 }, { "EditEc0AlTWAVal", "0.125", 13, 12 },
                { "EditEc0AcalGas", "1.015", 15, 102 } } },
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(w.entries.front().typed);
        sensorList(s)->setCurrentRow(w.channel);
        // The expectation starts from what the instrument holds now, not from testLimitSet(). The
        // second case for channel 0 follows the first write and builds on its result; bytes that
        // no entry names have to stay as they are.
        QByteArray expected = s.instrument.limitSet(w.channel);
        for (const Entry &e : w.entries) {
            s.typeAndLeave(e.field, QLatin1String(e.typed));
            put16(expected, e.offset, e.mantissa);
        }
        // The button is enabled only if the page accepted the edits, so a refusal stops the test
        // here, with its message, instead of in a wait for a write that does not come.
        ASSERT_TRUE(button->isEnabled()) << s.messages.join(QLatin1Char('|')).toStdString();
        const qsizetype before = s.instrument.requests().size();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return s.instrument.requests().size() > before; }, WaitMs));
        ASSERT_TRUE(s.waitIdle());
        EXPECT_EQ(s.instrument.limitSet(w.channel), expected);
    }
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();
}

TEST(LimitEdit, RefusedEntriesDiscardEveryUnwrittenChange)
{
    const EnglishLocale locale;
    Session s(Line::Direct);
    s.instrument.setLimitSet(0, testLimitSet());
    ASSERT_TRUE(s.login());
    s.showPage("SheetEC0");
    auto *button = s.child<QPushButton>("Button8");
    // The button is not clicked anywhere in this test. The request count and the set in the
    // instrument therefore have to be the same at the end, although several edits were accepted
    // along the way.
    const qsizetype before = s.instrument.requests().size();

    // The entries fall into two groups, each with its own message: texts that are no finite
    // number, and numbers outside the range. The 4294967296 is 2 to the power of 32; scaled by ten
    // its low 32 bits are all zero, so a conversion that cut it to 32 bits would see an acceptable
    // 0. The -3276.9 is -32769 tenths, one below the smallest 16-bit value.
    const struct
    {
        const char *field;
        const char *typed;
        QString message;
    } refused[] = {
        { "EditEC0Al2Val", "abc", QStringLiteral("Invalid Value<abc>") },
        { "EditEC0Al2Val", "", QStringLiteral("Invalid Value<>") },
        { "EditEC0Al2Val", "inf", QStringLiteral("Invalid Value<inf>") },
        // The range maximum of sensor 0 is 250 (25.0): one above it is refused.
        { "EditEC0Al2Val", "25.1", limitRangeText() },
        { "EditEC0AL3Val", "4294967296", limitRangeText() },
        { "EditEC0AL3Val", "-3276.9", limitRangeText() },
        { "EditEc0AcalGas", "-0.1", limitRangeText() },
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.typed);
        // The comparison below expects exactly one message, so those of the previous round have to
        // go first.
        s.messages.clear();
        // An accepted, unwritten change first ...
        s.typeAndLeave("EditEc0Al1Val", QStringLiteral("25.0"));
        // The accepted 25.0 is the mantissa 250, exactly the range maximum, so the upper bound
        // itself is still allowed.
        ASSERT_EQ(s.text("EditEc0Al1Val"), QStringLiteral("   25.0"));
        ASSERT_TRUE(button->isEnabled());
        // ... goes with the refused one.
        s.typeAndLeave(r.field, QLatin1String(r.typed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.messages.isEmpty(); }, WaitMs));
        EXPECT_EQ(s.messages, QStringList { r.message });
        // AL1 is back at the stored 19.5 although its 25.0 had been accepted. A refusal reloads
        // the whole set, not just the field that was refused, and disables the button because no
        // change is left to write.
        EXPECT_EQ(s.text("EditEc0Al1Val"), QStringLiteral("   19.5"));
        EXPECT_EQ(s.text("EditEC0Al2Val"), QStringLiteral("   17.0"));
        EXPECT_EQ(s.text("EditEC0AL3Val"), QStringLiteral(" 3276.6"));
        EXPECT_FALSE(button->isEnabled());
    }
    // The lower bound from the inside: -3276.8 is the mantissa -32768, the smallest a 16-bit word
    // can hold, and is accepted, while one tenth less was refused above.
    s.typeAndLeave("EditEC0AL3Val", QStringLiteral("-3276.8"));
    EXPECT_EQ(s.text("EditEC0AL3Val"), QStringLiteral("-3276.8"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(s.instrument.requests().size(), before); // nothing written
    EXPECT_EQ(s.instrument.limitSet(0), testLimitSet());
}

// ---- SetUp page ----------------------------------------------------------------------------

QByteArray testSetUp()
{
    // In byte 6 the low half is the language and the high half the date form. The word at 8 is the
    // reference voltage above 54 mV, the top bit of byte 64 is the vibrator, and the word at 71 is
    // the pump limit in tenths. The licence text takes the 16 bytes from 79 to 94; byte 95 holds a
    // mark right behind it, so text that runs over its field is noticed.
    QByteArray d(SetUpLength, '\0');
    const qint32 serial = 4711;
    std::memcpy(d.data() + 2, &serial, 4);
    d[6] = 0x10; // deutsch, US
    put16(d, 8, 0); // reference 54 mV
    d[64] = char(0x85);
    d[68] = 3; // no pump the page knows
    put16(d, 71, 15);
    std::memcpy(d.data() + 79, "OLD LICENSEE", 12);
    d[95] = char(0x5A);
    return d;
}

QButtonGroup *group(const Session &s, const char *name)
{
    return s.child<QButtonGroup>(name);
}

// A field "Set and Off" must refuse, with its message.
struct Refusal
{
    const char *field;
    const char *typed;
    QString message;
};

// Types the value, tries "Set and Off" and puts the field back as it was: the message comes,
// the window stays and the button stays usable.
void trySetAndOff(Session &s, const Refusal &r)
{
    QAction *setAndOff = s.action("ActionStartUp2");
    s.messages.clear();
    // The text shown now is saved and put back at the end, which keeps the refusals apart: each
    // one is caused by the field under test and not by a leftover of the one before.
    const QString shown = s.text(r.field);
    s.edit(r.field)->setText(QLatin1String(r.typed));
    setAndOff->trigger();
    // Checked right after trigger() without a wait, so the refusal has to be reported while the
    // action is still being handled.
    EXPECT_EQ(s.messages, QStringList { r.message });
    EXPECT_TRUE(setAndOff->isEnabled());
    EXPECT_TRUE(s.form);
    s.edit(r.field)->setText(shown);
}

TEST(SetAndOff, RefusesFieldsThatHoldNoNumberAndWritesWhatThePageShows)
{
    const EnglishLocale locale;
    Session s(Line::Direct);
    s.instrument.setSetUp(testSetUp());
    ASSERT_TRUE(s.login());

    EXPECT_EQ(s.text("DVserialno1"), QStringLiteral("00004711"));
    EXPECT_EQ(s.text("DVUref"), QStringLiteral("54"));
    EXPECT_EQ(s.text("PumpLim"), QStringLiteral("1.5"));
    EXPECT_EQ(group(s, "Language")->checkedId(), 0);
    EXPECT_EQ(group(s, "Country")->checkedId(), 1);
    // The stored pump number 3 matches no button of the group, so none is checked and checkedId()
    // is -1. The number is not lost by this: the record written further down still has 3 in byte
    // 68.
    EXPECT_EQ(group(s, "Pumpe")->checkedId(), -1);
    EXPECT_TRUE(s.child<QCheckBox>("CheckBoxVib")->isChecked());
    auto *countryBox = s.child<QGroupBox>("CountryBox");
    EXPECT_FALSE(countryBox->isVisibleTo(s.form)); // German has one date form

    // Choosing the language: German goes with the UK date form.
    group(s, "Language")->button(1)->click();
    EXPECT_TRUE(countryBox->isVisibleTo(s.form));
    // The US form is chosen on purpose before going back to German. The country found at 0
    // afterwards is then the work of the language click, and it is also why byte 6 goes out as
    // 0x00 instead of the stored 0x10.
    group(s, "Country")->button(1)->click();
    group(s, "Language")->button(0)->click();
    EXPECT_EQ(group(s, "Country")->checkedId(), 0);
    EXPECT_FALSE(countryBox->isVisibleTo(s.form));

    // A field without a number stops "Set and Off" before anything changes or goes out.
    QAction *setAndOff = s.action("ActionStartUp2");
    ASSERT_TRUE(setAndOff->isEnabled());
    const qsizetype before = s.instrument.requests().size();
    const QByteArray stored(reinterpret_cast<const char *>(DeviceObjects[1].Data), SetUpLength);
    // The limit 4000 is a valid number but makes 40000 tenths, more than a signed 16-bit word can
    // hold, so it gets the same message as a text that is no number.
    const Refusal refused[] = {
        { "PumpLim", "x", QStringLiteral("Wrong Pump Limit") },
        { "PumpLim", "4000", QStringLiteral("Wrong Pump Limit") },
        { "PumpLim", "", QStringLiteral("Wrong Pump Limit") },
        { "DVserialno1", "", QStringLiteral("'' is not a valid integer value") },
        { "DVUref", "", QStringLiteral("'' is not a valid integer value") },
    };
    for (const Refusal &r : refused) {
        SCOPED_TRACE(r.field);
        trySetAndOff(s, r);
    }
    EXPECT_EQ(s.instrument.requests().size(), before);
    EXPECT_EQ(
        QByteArray(reinterpret_cast<const char *>(DeviceObjects[1].Data + 2), 4), stored.mid(2, 4));

    s.messages.clear();
    s.edit("PumpLim")->setText(QStringLiteral("1.25"));
    s.edit("DVUref")->setText(QStringLiteral("50")); // 54 or less keeps the stored value
    s.edit("DVserialno1")->setText(QStringLiteral("815"));
    s.edit("DvLicence1")->setText(QStringLiteral("NEW LICENSEE"));
    s.edit("DvLocation")->setText(QStringLiteral("ABC"));
    s.edit("DvUser")->setText(QStringLiteral("A VERY LONG USERNAME"));
    s.child<QCheckBox>("CheckBoxVib")->setChecked(false);
    setAndOff->trigger();
    ASSERT_TRUE(s.waitGone());
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();

    const QList<SimRecord> sent = s.requestsFrom(before);
    // The order counts: set-up record and names go out first and the OFF key last, because the
    // instrument is switched off by it. The two names share one request of 34 bytes, two entries
    // of 17 bytes each.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].obj, ObjSetUp);
    EXPECT_EQ(sent[1].obj, ObjNameList);
    EXPECT_EQ(sent[1].data.size(), 34);
    EXPECT_EQ(sent[2].obj, ObjKey);
    EXPECT_EQ(sent[2].data, QByteArray("\x04\x02", 2)); // OFF, long

    QByteArray expected = testSetUp();
    const qint32 serial = 815;
    std::memcpy(expected.data() + 2, &serial, 4);
    expected[6] = 0x00; // UK, deutsch
    expected[64] = 0x05; // the vibrator bit only
    put16(expected, 71, 12); // 1.25: halves to even
    expected.replace(79, 16, QByteArray("NEW LICENSEE\0\0\0\0", 16));
    EXPECT_EQ(s.instrument.setUp(), expected);
    // An entry is its index byte, 15 characters filled up with spaces, and a closing zero. Entry 0
    // takes the location.
    EXPECT_EQ(s.instrument.listEntry(0), QByteArray("\0ABC            \0", 17));
    // Entry 200 takes the user name, cut after 15 characters. The literal is split after \xC8
    // because the A that follows is a hexadecimal digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(s.instrument.listEntry(200),
        QByteArray("\xC8"
                   "A VERY LONG USE\0",
            17));
}

// A refused field stops "Set and Off" before anything changes: the kept set-up record and the
// instrument's bytes stay exactly as they were, however much else the page had changed.
TEST(SetAndOff, ARefusedFieldLeavesTheKeptRecordAndTheInstrumentAlone)
{
    const EnglishLocale locale;
    Session s(Line::Direct);
    s.instrument.setSetUp(testSetUp());
    ASSERT_TRUE(s.login());
    QAction *setAndOff = s.action("ActionStartUp2");
    // The snapshot covers the whole frame record, not just its data bytes, so a change to any
    // other member of it by a refused attempt is noticed as well.
    const QByteArray kept(reinterpret_cast<const char *>(&DeviceObjects[1]), sizeof(TFrameRec));
    const QByteArray inInstrument = s.instrument.setUp();
    const qsizetype before = s.instrument.requests().size();

    // Every field the record takes differs from what it holds.
    s.edit("DVserialno1")->setText(QStringLiteral("815"));
    s.edit("DVUref")->setText(QStringLiteral("100"));
    s.edit("DvLicence1")->setText(QStringLiteral("NEW LICENSEE"));
    group(s, "Language")->button(1)->click();
    group(s, "Country")->button(0)->click();
    group(s, "Pumpe")->button(2)->click();
    s.child<QCheckBox>("CheckBoxVib")->setChecked(false);

    const Refusal refused[] = {
        { "PumpLim", "x", QStringLiteral("Wrong Pump Limit") },
        { "PumpLim", "4000", QStringLiteral("Wrong Pump Limit") },
        { "DVUref", "", QStringLiteral("'' is not a valid integer value") },
        { "DVserialno1", "", QStringLiteral("'' is not a valid integer value") },
    };
    // trySetAndOff puts back the edited texts, such as 815, and not the stored ones. All changes
    // are therefore still on the page after the last refusal and can go out in the run that
    // follows.
    for (const Refusal &r : refused) {
        SCOPED_TRACE(std::string(r.field) + " " + r.typed);
        trySetAndOff(s, r);
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char *>(&DeviceObjects[1]), sizeof(TFrameRec)), kept);
        EXPECT_EQ(s.instrument.setUp(), inInstrument);
        EXPECT_EQ(s.instrument.requests().size(), before);
    }

    // With every field good, the page goes out as it stands.
    s.messages.clear();
    setAndOff->trigger();
    ASSERT_TRUE(s.waitGone());
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();
    const QByteArray sent = s.instrument.setUp();
    // The serial number has four bytes; 815 fits into the lower two, so reading one word is enough
    // here.
    EXPECT_EQ(get16(sent, 2), 815);
    EXPECT_EQ(get16(sent, 8), 100 - 54);
    EXPECT_EQ(quint8(sent[6]), 0x01); // UK, english
    EXPECT_EQ(quint8(sent[64]), 0x05);
    EXPECT_EQ(sent[68], 2);
    EXPECT_EQ(sent.mid(79, 16), QByteArray("NEW LICENSEE\0\0\0\0", 16));
}

// The pump limit goes out as tenths scaled on the typed digits, halves to even.
TEST(SetAndOff, TypedHalvesOfThePumpLimitAreRoundedToEven)
{
    const EnglishLocale locale;
    const struct
    {
        const char *typed;
        int tenths;
    } limits[] = { { "25.05", 250 }, { "-0.15", -2 }, { "2.25", 22 } };
    for (const auto &l : limits) {
        SCOPED_TRACE(l.typed);
        // Each value needs its own session, because a successful "Set and Off" closes the window.
        Session s(Line::Direct);
        s.instrument.setSetUp(testSetUp());
        ASSERT_TRUE(s.login());
        s.edit("PumpLim")->setText(QLatin1String(l.typed));
        s.action("ActionStartUp2")->trigger();
        ASSERT_TRUE(s.waitGone());
        EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(get16(s.instrument.setUp(), 71), l.tenths);
    }
}

TEST(SetAndOff, ValuesWiderThanTheirFieldsAreShownWholeAndWrittenBackUnchanged)
{
    // More digits than the fields take when typed: cut, they would go back as other values.
    const EnglishLocale locale;
    QByteArray stored = testSetUp();
    const qint32 serial = 2'147'483'647;
    std::memcpy(stored.data() + 2, &serial, 4);
    // The page shows the stored word plus 54, here 32821, which no longer fits a signed 16-bit
    // number. The sum has to be handled in a wider type and brought back to 32767 when it is
    // written.
    put16(stored, 8, 32767); // 32821 mV
    put16(stored, 71, -32767);
    Session s(Line::Direct);
    s.instrument.setSetUp(stored);
    ASSERT_TRUE(s.login());
    EXPECT_EQ(s.text("DVserialno1"), QStringLiteral("2147483647"));
    EXPECT_EQ(s.text("DVUref"), QStringLiteral("32821"));
    EXPECT_EQ(s.text("PumpLim"), QStringLiteral("-3276.7"));

    s.action("ActionStartUp2")->trigger();
    ASSERT_TRUE(s.waitGone());
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();
    const QByteArray sent = s.instrument.setUp();
    EXPECT_EQ(sent.mid(2, 4), stored.mid(2, 4));
    EXPECT_EQ(sent.mid(8, 2), stored.mid(8, 2));
    EXPECT_EQ(sent.mid(71, 2), stored.mid(71, 2));
}

TEST(StartUp, ClockAndDefaultsWithTheLongerTimeOutThenOff)
{
    // Declared before the session on purpose: locals are destroyed in reverse order, so the list
    // outlives the simulator whose signal fills it.
    QList<qint32> timeouts;
    Session s(Line::Direct);
    ASSERT_TRUE(s.started);
    s.open();
    // The time-out in force is noted as each request reaches the simulator. Looking at it after
    // the run would show just the restored default.
    QObject::connect(&s.sim, &SimServer::requestReceived, [&] { timeouts << ReplyTimeoutTicks; });
    s.action("ActionStartUp")->trigger();
    ASSERT_TRUE(s.waitGone());
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();

    const QList<SimRecord> sent = s.instrument.requests();
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[0].obj, ObjClock);
    EXPECT_EQ(sent[0].mode, ModeWrite);
    EXPECT_EQ(s.instrument.clockSets(), 1);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(sent[i].obj, 3 + i);
        EXPECT_EQ(sent[i].mode, ModeWrite);
        EXPECT_TRUE(sent[i].data.isEmpty()); // back to the defaults
    }
    EXPECT_EQ(sent[4].obj, ObjKey);
    EXPECT_EQ(sent[4].data, QByteArray("\x04\x02", 2));
    ASSERT_EQ(timeouts.size(), 5);
    // The clock and the three resets to defaults run with 20 ticks, while the OFF key already uses
    // the default again. The time-out is global, so leaving it raised would affect later commands
    // of the program too.
    EXPECT_EQ(timeouts.mid(0, 4), (QList<qint32> { 20, 20, 20, 20 }));
    EXPECT_EQ(timeouts[4], DefaultReplyTimeoutTicks);
    EXPECT_EQ(ReplyTimeoutTicks, DefaultReplyTimeoutTicks);
}

// ---- Keys ----------------------------------------------------------------------------------

void moveOver(QWidget *w, Qt::KeyboardModifiers modifiers)
{
    // The modifiers travel in the event itself, so no real keyboard or cursor is involved.
    // sendEvent delivers at once, which lets the callers check the key labels on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
        Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(w, &move);
}

TEST(Keys, ShortAndLongPressesAndOffWithoutAnAnswer)
{
    Session s(Line::Direct);
    // Before the login no key can be pressed, even on the Keys page.
    s.open();
    s.showPage("KeySheet");
    EXPECT_FALSE(s.action("KeyLAction")->isEnabled());
    // The window opened without a login is removed here, so that login() starts with a window of
    // its own.
    delete s.form.data();

    ASSERT_TRUE(s.login());
    s.showPage("KeySheet");
    const char *keys[]
        = { "KeyLAction", "KeyMAction", "KeyRAction", "KeyOffAction", "KeyAutoCallAction" };
    for (const char *k : keys)
        EXPECT_TRUE(s.action(k)->isEnabled()) << k;

    // Waits for two things: the press has reached the instrument, and the keys are enabled again.
    // A disabled action ignores trigger(), so going on after the first condition alone could lose
    // the next press. The result is the key number and the kind of press, 1 for short and 2 for
    // long.
    auto press = [&](const char *key) {
        const qsizetype n = s.instrument.keyPresses().size();
        s.action(key)->trigger();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return s.instrument.keyPresses().size() > n && s.action("KeyLAction")->isEnabled();
            },
            WaitMs))
            << key;
        const auto &p = s.instrument.keyPresses().last();
        return std::pair<int, int> { p.key, p.press };
    };
    using P = std::pair<int, int>;
    EXPECT_EQ(press("KeyLAction"), P(1, 1)); // the first press is short
    // The kind of press follows the modifiers of the last mouse move and stays until another move
    // changes it. The moves go to the page, the panel and a button in turn, since each of them has
    // to pass the Shift state on.
    moveOver(s.page("KeySheet"), Qt::ShiftModifier);
    EXPECT_EQ(s.action("KeyLAction")->text(), QStringLiteral("MODE (Long)"));
    EXPECT_EQ(s.action("KeyMAction")->text(), QStringLiteral("Zel (Long)"));
    EXPECT_EQ(s.child<QPushButton>("KEYZOOM")->text(), QStringLiteral("ZOOM (Long)"));
    EXPECT_EQ(press("KeyMAction"), P(2, 2));
    EXPECT_EQ(press("KeyRAction"), P(3, 2));
    EXPECT_EQ(press("KeyAutoCallAction"), P(5, 2));
    moveOver(s.child<QWidget>("KeyPanel"), Qt::NoModifier);
    EXPECT_EQ(s.action("KeyLAction")->text(), QStringLiteral("MODE"));
    EXPECT_EQ(press("KeyRAction"), P(3, 1));
    EXPECT_EQ(press("KeyAutoCallAction"), P(5, 2)); // always long
    moveOver(s.child<QPushButton>("KeyMode"), Qt::ShiftModifier);
    EXPECT_EQ(press("KeyLAction"), P(1, 2));
    EXPECT_TRUE(s.messages.isEmpty());

    // OFF closes the window even when the instrument no longer answers.
    SimFaults silent;
    // Replies are counted over the whole session, so the fault begins with the next one. The
    // simulator still receives and records the OFF key; just its answer is missing.
    silent.from = s.sim.replyCount() + 1;
    silent.silent = true;
    s.sim.setFaults(silent);
    s.action("KeyOffAction")->trigger();
    ASSERT_TRUE(s.waitGone());
    EXPECT_EQ(s.instrument.keyPresses().last().key, 4);
    EXPECT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages.value(0).startsWith(QStringLiteral("No reply")));
}

// ---- Online page ---------------------------------------------------------------------------

QByteArray onlineReply(const QList<std::tuple<int, quint16, qint16, qint8>> &entries)
{
    // A reply is a 4-byte time followed by 12 entries of 7 bytes: two bytes for gas and unit, the
    // exponent, the status word and the mantissa. Each entry starts with status 0x8000, which
    // keeps it off the list, so a test names just the channels it wants to see.
    QByteArray d(OnlineLength, '\0');
    const qint32 time = 1'300'000'000;
    std::memcpy(d.data(), &time, 4);
    for (int k = 0; k < 12; ++k)
        put16(d, 4 + 7 * k + 3, 0x8000);
    for (const auto &[k, status, mantissa, exponent] : entries) {
        const int at = 4 + 7 * k;
        d[at] = 1;
        d[at + 1] = 1;
        d[at + 2] = char(exponent);
        put16(d, at + 3, status);
        put16(d, at + 5, mantissa);
    }
    return d;
}

QListWidget *onlineList(const Session &s)
{
    return s.child<QListWidget>("ListBoxOnlD");
}

class OnlinePage : public ::testing::TestWithParam<Line>
{
};

TEST_P(OnlinePage, LinesOfTheStatusWords)
{
    const EnglishLocale locale;
    Session s(GetParam());
    ASSERT_TRUE(s.login());
    // The status bits add up: 0x0021 is AL1 (0x0001) with UDR (0x0020), 0x1004 is AL3 (0x0004)
    // with WUP (0x1000), and 0x0018 is STEL with TWA. Entry 3 has 0x8000 set and gets no line in
    // spite of its alarm bit. The value 1200 with exponent -2 is shown as 12, without trailing
    // zeros.
    s.instrument.setOnlineData(onlineReply({ { 0, 0x0021, -5, -1 }, { 2, 0x1004, 1200, -2 },
        { 3, 0x8001, 1, 0 }, { 7, 0x0018, 1200, 0 } }));
    s.showPage("SheetOnline");
    QListWidget *list = onlineList(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 3; }, WaitMs));
    const QString gas = GetUnitName(1, 1) + QLatin1Char(' ') + GetGasName(1, 1, false);
    EXPECT_EQ(list->item(0)->text(),
        timeText(SekToDateTime(1'300'000'000)) + QStringLiteral("|-0.5|") + gas
            + QStringLiteral("|AL1 |UDR "));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("|12|") + gas + QStringLiteral("|AL3 |WUP "));
    EXPECT_EQ(
        list->item(2)->text(), QStringLiteral("|1200|") + gas + QStringLiteral("|STEL TWA |"));
    EXPECT_TRUE(s.action("KeyMAction")->isEnabled()); // AL3
    EXPECT_TRUE(s.child<QPushButton>("Button6")->isEnabled());

    // STEL and TWA alone do not offer the maker key.
    s.instrument.setOnlineData(onlineReply({ { 5, 0x0018, 7, 0 } }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, WaitMs));
    EXPECT_FALSE(s.action("KeyMAction")->isEnabled());
    EXPECT_FALSE(s.child<QPushButton>("Button6")->isEnabled());

    // Nothing to show: no line, no time.
    s.instrument.setOnlineData(onlineReply({}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 0; }, WaitMs));

    // A short reply shows only the entries it brought whole.
    QByteArray shortReply = onlineReply({ { 0, 0x0001, 1, 0 }, { 1, 0x0002, 2, 0 } });
    // The cut after 16 bytes leaves the time, all of entry 0 and five of the seven bytes of entry
    // 1. Its status word has arrived but its mantissa has not, so the entry has to be dropped as a
    // whole.
    s.instrument.setOnlineData(shortReply.left(4 + 7 + 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, WaitMs));
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("|AL1 |")));
    EXPECT_FALSE(s.action("KeyMAction")->isEnabled());
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, OnlinePage, ::testing::Values(Line::Direct, Line::Bus),
    [](const auto &info) { return lineName(info.param); });

// The leftmost column of the value cell's text in a drawn line.
int valueTextRight(QListWidget *list, QHeaderView *header)
{
    // Columns are scanned from left to right and each one with a pixel other than the background
    // replaces the result. What comes back is the rightmost drawn column inside the value cell, or
    // -1 if the cell is blank.
    const QImage image = list->viewport()->grab().toImage();
    const QRect row = list->visualItemRect(list->item(0));
    const int left = header->sectionViewportPosition(1);
    const int right = left + header->sectionSize(1) - 1;
    const QRgb base = list->palette().color(QPalette::Base).rgb();
    int last = -1;
    for (int x = left; x <= right && x < image.width(); ++x) {
        for (int y = row.top(); y <= row.bottom() && y < image.height(); ++y) {
            if (image.pixel(x, y) != base)
                last = x;
        }
    }
    return last;
}

TEST(OnlinePage, DrawsInTheHeaderColumnsAndStylesOfTheAlarm)
{
    const EnglishLocale locale;
    Session s(Line::Direct);
    ASSERT_TRUE(s.login());
    s.instrument.setOnlineData(onlineReply({ { 0, 0x0001, 1234, 0 } }));
    s.showPage("SheetOnline");
    QListWidget *list = onlineList(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, WaitMs));
    auto *header = s.child<QHeaderView>("HeaderControlOnlD");
    ASSERT_EQ(header->count(), 5);
    EXPECT_EQ(header->sectionSize(1), 50);
    EXPECT_FALSE(header->sectionsClickable());

    // The AL1 line is drawn in the colour of alarm 1.
    const QImage image = list->viewport()->grab().toImage();
    const QRgb alarm = Palette16[size_t(TextStyles[2].Color)].rgb();
    // An exact colour match needs a pixel fully covered by the text colour. The search stays
    // within the top 16 pixel rows, where the single line is drawn.
    bool found = false;
    for (int x = 0; x < image.width() && !found; ++x) {
        for (int y = 0; y < 16 && !found; ++y)
            found = image.pixel(x, y) == alarm;
    }
    EXPECT_TRUE(found);

    // Widening the value column moves the value to its new right edge.
    const int before = valueTextRight(list, header);
    ASSERT_GT(before, 0);
    header->resizeSection(1, 120);
    const int after = valueTextRight(list, header);
    // The column grows from 50 to 120, by 70 pixels. Right-aligned text has to move by nearly as
    // much; the lower bound of 60 leaves ten pixels of play.
    EXPECT_GE(after - before, 60);
    EXPECT_LE(after, header->sectionViewportPosition(1) + 120);
}

TEST(OnlinePage, PollsForAMinuteThroughLineFaultsWithoutOverlapOrAStuckWindow)
{
    Session s(Line::Direct);
    ASSERT_TRUE(s.login());
    // The engine refuses and reports a command that would overlap a running one.
    static QStringList overlaps;
    overlaps.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
              if (text.contains(QStringLiteral("refused")))
                  overlaps << text;
          });
    // A failed ASSERT returns from the test at once. The destructor puts the previous handler back
    // on that path as well.
    struct Restore
    {
        QtMessageHandler handler;
        ~Restore() { qInstallMessageHandler(handler); }
    } restore { previous };

    s.showPage("SheetOnline");
    QListWidget *list = onlineList(s);
    // Faults that a good line recovers from: late, broken, chunked and noisy replies.
    QList<SimFaults> faults;
    SimFaults f;
    faults << f;
    f.lateMs = 400;
    faults << f;
    f = {};
    f.gapMs = 60;
    faults << f;
    f = {};
    f.chunkSize = 7;
    f.chunkGapMs = 15;
    faults << f;
    f = {};
    f.garbageBefore = 9;
    f.garbageAfter = 5;
    faults << f;

    QElapsedTimer clock;
    clock.start();
    int readings = 0;
    for (int round = 0; clock.elapsed() < 60'000; ++round) {
        SimFaults next = faults[round % faults.size()];
        next.from = 1;
        s.sim.setFaults(next);
        // Two more requests are awaited because readings must not overlap: once the second has
        // gone out, the first has ended under the fault just set. The list still has to show its
        // four lines then, so a disturbed reply may not empty it.
        const int seen = s.countRequests(ObjOnline);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.countRequests(ObjOnline) >= seen + 2; }, WaitMs))
            << "round " << round;
        ASSERT_TRUE(s.form);
        readings += 2;
        EXPECT_EQ(list->count(), 4) << "round " << round;
    }
    EXPECT_GE(readings, 20);
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(QLatin1Char('|')).toStdString();

    // Another page stops the readings: the clock is read instead.
    s.sim.setFaults({});
    ASSERT_TRUE(s.waitIdle());
    s.showPage("TimeDateSheet");
    const int online = s.countRequests(ObjOnline);
    // Three clock readings give a leftover online reading time to appear before its count is
    // compared.
    const int clock3 = s.countRequests(ObjClock);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.countRequests(ObjClock) >= clock3 + 3; }, WaitMs));
    EXPECT_EQ(s.countRequests(ObjOnline), online);

    // A line that goes silent ends in one message and a closed window.
    s.showPage("SheetOnline");
    SimFaults silent;
    silent.from = s.sim.replyCount() + 1;
    silent.silent = true;
    s.sim.setFaults(silent);
    ASSERT_TRUE(s.waitGone());
    EXPECT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages.value(0).startsWith(QStringLiteral("No reply")));
    const qsizetype after = s.instrument.requests().size();
    // Closed means closed: an event loop turn later still nothing more went out.
    QTest::qWait(0);
    EXPECT_EQ(s.instrument.requests().size(), after);
}

TEST(OnlinePage, ClosingDuringAReadingEndsItWithoutAMessage)
{
    Session s(Line::Direct);
    ASSERT_TRUE(s.login());
    SimFaults late;
    // The delay keeps the reading open long enough for the close to arrive while it is still
    // waiting for its answer.
    late.lateMs = 1500;
    s.sim.setFaults(late);
    // The reading waits inside the window: the close comes from the event loop of that wait.
    bool closed = false;
    // The form is the context object, so the connection ends with the window. The flag lets the
    // close be requested once, and the zero timer moves it out of this handler into the event loop
    // that the running reading turns while it waits.
    QObject::connect(&s.sim, &SimServer::requestReceived, s.form, [&] {
        if (s.form->commandRunning() && s.countRequests(ObjOnline) > 0 && !closed) {
            closed = true;
            QTimer::singleShot(0, s.form, [&] { s.form->close(); });
        }
    });
    s.showPage("SheetOnline");
    ASSERT_TRUE(s.waitGone());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(QLatin1Char('|')).toStdString();
}

} // namespace
