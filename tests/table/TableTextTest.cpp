// The fast cell texts must equal the shared routines they stand for.
#include "TableFixture.h"

#include "TableText.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>

using namespace tablefixture;

namespace {

// Checks both fast ways against fixedText, first the append to a byte array, then the column
// writer. A failed ASSERT only leaves this function, so the calling loops go on and may report
// more values.
void expectFixedSame(double value, int decimals, const QByteArray &point)
{
    const QByteArray expected = toCp1252(fixedText(value, decimals));
    QByteArray fast;
    tabletext::appendFixed(fast, value, decimals, point);
    ASSERT_EQ(fast, expected) << std::setprecision(17) << value << " decimals " << decimals;
    // The column's writer, between other texts as in a line of the export.
    char line[2 * tabletext::FixedRoom + 8];
    // The fill makes a stray write in front of the text visible: writing starts at line + 1, so
    // line[0] must still be '#'. Nothing is checked behind end, so the writer may leave bytes
    // there as long as they fit in the array.
    std::memset(line, '#', sizeof line);
    const tabletext::FixedColumn column(decimals, point);
    const char *end = column.write(line + 1, value);
    ASSERT_EQ(QByteArrayView(line + 1, end), expected)
        << std::setprecision(17) << value << " decimals " << decimals;
    ASSERT_EQ(line[0], '#');
}

} // namespace

TEST(TableText, FixedNumbersAsFixedText)
{
    for (const QLocale &l : { QLocale(QLocale::English, QLocale::UnitedStates),
             QLocale(QLocale::German, QLocale::Germany) }) {
        LocaleGuard locale(l);
        // Read after the guard is set, since fixedText follows the same locale and the texts must
        // match byte for byte.
        const QByteArray point = tabletext::decimalPoint();
        // Hard cases: ties at every decimal count, the edges of the 11 digits, signed zeros,
        // values that are not numbers, the smallest doubles.
        for (int decimals = 0; decimals <= 15; ++decimals) {
            // One unit of the last decimal. With 2 decimals it is 0.01, so 0.5, 1.5 and 2.5 steps
            // are 0.005, 0.015 and 0.025, ties with an even or an odd digit before the half.
            const double step = std::pow(10.0, -decimals);
            for (double v : { 0.5 * step, 1.5 * step, 2.5 * step, 12.5 * step, 0.125, 0.375,
                     -0.5 * step, -2.5 * step })
                expectFixedSame(v, decimals, point);
        }
        // The texts keep 11 significant digits, so the group around 1e11 decides whether a number
        // gains a digit: 99999999999.4 becomes 99999999999, while 1e11 - 0.5 becomes 100000000000.
        // 5e-19 is half a unit at 18 decimals.
        const double hard[] = { 0.5, -0.5, 2.5, 1e11 - 0.5, 1e11 - 1, 99999999999.4,
            99999999999.49, 9999999999.95, 9999999999.5, 1e11, -1e11 + 0.5, -0.0, 0.0,
            std::nan(""), -std::nan(""), double(INFINITY), -double(INFINITY),
            std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<double>::min(), std::nextafter(std::numeric_limits<double>::min(), 0.0),
            std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e20,
            1.7e20, 123456789012345678.0, 0.000123456789012345, 5e-19, 4.9999999999999999e-19 };
        for (const double v : hard) {
            // Counts below 0 and above 15 are tried as well, because the fast routines must agree
            // with fixedText there too.
            for (int decimals = -1; decimals <= 19; ++decimals)
                expectFixedSame(v, decimals, point);
        }
        // The fixed seed repeats the same values on each run and for both locales, so a failure
        // can be reproduced.
        QRandomGenerator random(4711);
        for (int decimals = -2; decimals <= 19; ++decimals) {
            // Ties, values next to ties, values that round to zero or to a new digit.
            for (double v : { 0.0, -0.0, 0.5, 1.5, 2.5, -0.5, 0.125, 0.375, 1.005, 2.675, 0.045,
                     -0.004, -0.0049, 9.995, 99.995, 0.95, 9.5, 1e-20, -1e-20, 89999999999.5,
                     9.0e10, 1e11, 123456789012.0, 1e15, 1e300, -1e300, 4.35, 20.9, 19.46,
                     std::nan(""), double(INFINITY), -double(INFINITY) }) {
                expectFixedSame(v, decimals, point);
            }
            for (int i = 0; i < 3000; ++i) {
                // The exponent runs from -12 to 13, and v lies within half of that power on either
                // side of zero.
                const double magnitude = std::pow(10.0, int(random.bounded(26)) - 12);
                double v = (random.generateDouble() - 0.5) * magnitude;
                if (i % 3 == 0 && decimals >= 0 && decimals <= 15) {
                    // Exactly halfway at the last decimal, or one step of the double beside it.
                    const double scale = std::pow(10.0, decimals);
                    // Cuts v down to the wanted decimals and adds half a unit: 3.14159 with 2
                    // decimals gives floor(314.159) = 314, then 314.5 / 100 = 3.145. The result is
                    // a double, so it can lie a hair beside the decimal tie.
                    v = (std::floor(v * scale) + 0.5) / scale;
                    if (i % 2)
                        v = std::nextafter(v, i % 4 ? INFINITY : -INFINITY);
                }
                expectFixedSame(v, decimals, point);
            }
        }
    }
}

// Values at and one or two steps of the double beside a half at the last decimal, and values of
// more than 11 significant digits, with their texts worked out in exact decimal arithmetic: the
// value rounded to 11 significant digits first, then to the decimals, halves to the even digit.
// Such a value a hair below a half is a half after the first step (-138.7695 is stored as
// -138.769499999999993...). The screen's text, the table's 8-bit text and the export all show
// these texts.
TEST(TableText, TiesAfterElevenDigits)
{
    struct Case
    {
        double value;
        int decimals;
        // Written with a point, which is replaced by the locale's own before comparing.
        const char *text;
    };
    // Two traces: -138.76949999999997 becomes -138.76950000 at 11 digits, a tie at 3 decimals, and
    // the odd 9 rounds up to -138.770; 12345.678499999996 becomes 12345.678500, and the even 8
    // stays. Rounding can lengthen the number, as 9.9999995 gives 10.000000. Digits past the
    // eleventh are lost, so 123456789.123456 ends in .120000, and a negative value that rounds to
    // zero shows no minus sign.
    const Case cases[] = {
        { 2.499999999999999, 0, "2" },
        { 2.4999999999999996, 0, "2" },
        { 2.5, 0, "2" },
        { 2.5000000000000004, 0, "2" },
        { 2.500000000000001, 0, "2" },
        { -98765.50000000003, 0, "-98766" },
        { -98765.50000000001, 0, "-98766" },
        { -98765.5, 0, "-98766" },
        { -98765.49999999999, 0, "-98766" },
        { -98765.49999999997, 0, "-98766" },
        { 3999999999.499999, 0, "4000000000" },
        { 3999999999.4999995, 0, "4000000000" },
        { 3999999999.5, 0, "4000000000" },
        { 3999999999.5000005, 0, "4000000000" },
        { 3999999999.500001, 0, "4000000000" },
        { -4.350000000000001, 1, "-4.4" },
        { -4.3500000000000005, 1, "-4.4" },
        { -4.35, 1, "-4.4" },
        { -4.349999999999999, 1, "-4.4" },
        { -4.349999999999998, 1, "-4.4" },
        { 123456.24999999997, 1, "123456.2" },
        { 123456.24999999999, 1, "123456.2" },
        { 123456.25, 1, "123456.2" },
        { 123456.25000000001, 1, "123456.2" },
        { 123456.25000000003, 1, "123456.2" },
        { 99999999.94999997, 1, "100000000.0" },
        { 99999999.94999999, 1, "100000000.0" },
        { 99999999.95, 1, "100000000.0" },
        { 99999999.95000002, 1, "100000000.0" },
        { 99999999.95000003, 1, "100000000.0" },
        { 1.0049999999999994, 2, "1.00" },
        { 1.0049999999999997, 2, "1.00" },
        { 1.005, 2, "1.00" },
        { 1.0050000000000001, 2, "1.00" },
        { 1.0050000000000003, 2, "1.00" },
        { -2.6750000000000007, 2, "-2.68" },
        { -2.6750000000000003, 2, "-2.68" },
        { -2.675, 2, "-2.68" },
        { -2.6749999999999994, 2, "-2.68" },
        { -2.674999999999999, 2, "-2.68" },
        { 1000000.0149999998, 2, "1000000.02" },
        { 1000000.0149999999, 2, "1000000.02" },
        { 1000000.015, 2, "1000000.02" },
        { 1000000.0150000001, 2, "1000000.02" },
        { 1000000.0150000002, 2, "1000000.02" },
        { -138.76950000000005, 3, "-138.770" },
        { -138.76950000000002, 3, "-138.770" },
        { -138.7695, 3, "-138.770" },
        { -138.76949999999997, 3, "-138.770" },
        { -138.76949999999994, 3, "-138.770" },
        { 0.0004999999999999998, 3, "0.000" },
        { 0.0004999999999999999, 3, "0.000" },
        { 0.0005, 3, "0.000" },
        { 0.0005000000000000001, 3, "0.000" },
        { 0.0005000000000000002, 3, "0.000" },
        { 12345.678499999996, 3, "12345.678" },
        { 12345.678499999998, 3, "12345.678" },
        { 12345.6785, 3, "12345.678" },
        { 12345.678500000002, 3, "12345.678" },
        { 12345.678500000004, 3, "12345.678" },
        { 0.00014999999999999993, 4, "0.0002" },
        { 0.00014999999999999996, 4, "0.0002" },
        { 0.00015, 4, "0.0002" },
        { 0.00015000000000000001, 4, "0.0002" },
        { 0.00015000000000000004, 4, "0.0002" },
        { -7.123450000000002, 4, "-7.1234" },
        { -7.123450000000001, 4, "-7.1234" },
        { -7.12345, 4, "-7.1234" },
        { -7.123449999999999, 4, "-7.1234" },
        { -7.123449999999998, 4, "-7.1234" },
        { 123.45674999999997, 4, "123.4568" },
        { 123.45674999999999, 4, "123.4568" },
        { 123.45675, 4, "123.4568" },
        { 123.45675000000001, 4, "123.4568" },
        { 123.45675000000003, 4, "123.4568" },
        { 1.2345649999999995, 5, "1.23456" },
        { 1.2345649999999997, 5, "1.23456" },
        { 1.234565, 5, "1.23456" },
        { 1.2345650000000001, 5, "1.23456" },
        { 1.2345650000000004, 5, "1.23456" },
        { -45.678905000000015, 5, "-45.67890" },
        { -45.67890500000001, 5, "-45.67890" },
        { -45.678905, 5, "-45.67890" },
        { -45.67890499999999, 5, "-45.67890" },
        { -45.678904999999986, 5, "-45.67890" },
        { 9.999999499999996, 6, "10.000000" },
        { 9.999999499999998, 6, "10.000000" },
        { 9.9999995, 6, "10.000000" },
        { 9.999999500000001, 6, "10.000000" },
        { 9.999999500000003, 6, "10.000000" },
        { -3.1415925000000007, 6, "-3.141592" },
        { -3.1415925000000002, 6, "-3.141592" },
        { -3.1415925, 6, "-3.141592" },
        { -3.1415924999999993, 6, "-3.141592" },
        { -3.141592499999999, 6, "-3.141592" },
        { 0.12345649999999997, 6, "0.123456" },
        { 0.12345649999999998, 6, "0.123456" },
        { 0.1234565, 6, "0.123456" },
        { 0.12345650000000001, 6, "0.123456" },
        { 0.12345650000000002, 6, "0.123456" },
        { 123456789.123456, 6, "123456789.120000" },
        { -1234567.8912345679, 6, "-1234567.891200" },
        { 98765.432109876, 5, "98765.43211" },
        { 0.000123456789012345, 6, "0.000123" },
        { 12345678901.2345, 2, "12345678901.00" },
        { 1.00000000005, 6, "1.000000" },
        { 0.500000000005, 0, "1" },
        { -4.9999999e-11, 6, "0.000000" },
    };
    for (const QLocale &l : { QLocale(QLocale::English, QLocale::UnitedStates),
             QLocale(QLocale::German, QLocale::Germany) }) {
        LocaleGuard locale(l);
        const QByteArray point = tabletext::decimalPoint();
        // A channel per decimal count, a row per case.
        auto device = std::make_unique<TDevice>();
        TDLSpHead &time = addChannel(*device, 0, KindTime, 0, 0, 1);
        // The rows come from this channel: it gets a key for each case, while a value channel gets
        // only the cases with its decimal count.
        ChannelBuilder keys(time);
        keys.session(1);
        // The builders may be relocated as the vector grows. That does no harm, as they hold only
        // a reference to the channel and a pointer to its session, and neither of those moves.
        std::vector<ChannelBuilder> channels;
        for (int decimals = 0; decimals <= 6; ++decimals) {
            // Column 0 is the time, so the channel for a decimal count stands in column decimals +
            // 1; the same number as major id keeps the keys apart.
            TDLSpHead &channel = addChannel(*device, 1, 1, 4, decimals + 1, 1);
            channel.Decimals = quint16(decimals);
            channels.emplace_back(channel).session(1);
        }
        addSession(*device, 1, T0, T0 + int(std::size(cases)), "", true);
        for (size_t i = 0; i < std::size(cases); ++i) {
            keys.integer(T0 + int(i), T0 + int(i));
            channels[size_t(cases[i].decimals)].number(T0 + int(i), cases[i].value);
        }
        device->CountRows();

        // Removed with its contents at the end of each pass. The file is declared later and so is
        // closed before the folder goes.
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("ties.csv"));
        // A semicolon separates the fields, because the German decimal comma would otherwise split
        // a number.
        device->ExportText(name, ';');
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case &c = cases[i];
            QByteArray expected(c.text);
            expected.replace('.', point);
            const auto where = [&] {
                return ::testing::Message() << std::setprecision(17) << c.value << " decimals "
                                            << c.decimals << " " << l.name().toStdString();
            };
            EXPECT_EQ(toCp1252(fixedText(c.value, c.decimals)), expected) << where();
            QByteArray fast;
            tabletext::appendFixed(fast, c.value, c.decimals, point);
            EXPECT_EQ(fast, expected) << where();
            char line[2 * tabletext::FixedRoom];
            const tabletext::FixedColumn column(c.decimals, point);
            EXPECT_EQ(QByteArrayView(line, column.write(line, c.value)), expected) << where();

            // Row 0 is the session's header row; the header lines come first in the file.
            const int row = int(i) + 1;
            const int col = c.decimals + 1;
            int level = 0;
            char align = 0;
            QByteArray cell;
            // The same cell is read twice, as 8-bit text here and as a QString below, which is
            // converted so that bytes are compared.
            device->GetCell(col, row, level, align, cell);
            EXPECT_EQ(cell, expected) << where();
            QString screen;
            device->GetCellText(col, row, level, align, screen);
            EXPECT_EQ(toCp1252(screen), expected) << where();
            const QList<QByteArray> fields = lines.value(qsizetype(2 + row)).split(';');
            EXPECT_EQ(fields.value(col), expected) << where();
        }
    }
}

// A sweep over the whole range of doubles and over logged-looking readings.
TEST(TableText, FixedNumbersAsFixedTextOverMillionsOfValues)
{
    LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray point = tabletext::decimalPoint();
    QRandomGenerator random(20240517);
    for (int i = 0; i < 2000000; ++i) {
        const int decimals = int(random.bounded(19));
        double v;
        switch (i % 4) {
        case 0: // any bit pattern
            // This also yields infinities, NaNs and subnormal doubles, for which the fast text
            // must match too.
            v = std::bit_cast<double>(random.generate64());
            break;
        case 1: // a reading with a few decimals, exactly on or next to a tie
            // The remainder lies between -1999999 and 1999999; 1234 with 2 decimals gives 1234.5 /
            // 100 = 12.345. Half of these values then move to the neighbouring double, up or down
            // by bit 4 of i.
            v = (double(qint32(random.generate()) % 2000000) + 0.5) / std::pow(10.0, decimals);
            if (i % 8 == 1)
                v = std::nextafter(v, (i & 16) ? INFINITY : -INFINITY);
            break;
        default: // any magnitude a table may show
            v = (random.generateDouble() - 0.5) * std::pow(10.0, int(random.bounded(40)) - 20);
            break;
        }
        expectFixedSame(v, decimals, point);
    }
}

TEST(TableText, TimeTextsAsDateTimeText)
{
    for (const QLocale &l : { QLocale(QLocale::English, QLocale::UnitedStates),
             QLocale(QLocale::German, QLocale::Germany),
             QLocale(QLocale::Japanese, QLocale::Japan),
             QLocale(QLocale::Arabic, QLocale::Egypt) }) { // digits outside Windows-1252
        LocaleGuard locale(l);
        // One object serves all seconds of a locale, so a text wrongly kept from an earlier call
        // would show up as a wrong day or time. It is created after the guard, so it starts under
        // the right locale.
        tabletext::TimeTexts texts;
        QRandomGenerator random(17);
        // Both sides of a day change, before and after second 0: 86399 is the last second of the
        // first day, 86400 the first of the next, and -1 belongs to the day before. The integer
        // limits test the far ends.
        std::vector<qint32> seconds = { 0, -1, 1, 86399, 86400, -86400, -86401, T0, T1, T1 + 5,
            std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max() };
        for (int i = 0; i < 2000; ++i)
            seconds.push_back(qint32(random.generate()));
        // T1 is 23:59:55, so a window of 12 hours on either side jumps back and forth over one
        // midnight in random order.
        for (int i = 0; i < 2000; ++i)
            seconds.push_back(T1 - 43200 + int(random.bounded(86400)));
        for (qint32 s : seconds) {
            const double dt = SekToDateTime(s);
            // The date and time texts are copied into byte arrays before they are joined with the
            // blank that dateTimeText puts between them.
            ASSERT_EQ(texts.date(s).toByteArray() + ' ' + texts.time(s).toByteArray(),
                toCp1252(dateTimeText(dt)))
                << s;
            ASSERT_EQ(texts.time(s), toCp1252(timeText(dt))) << s;
        }
    }
}
