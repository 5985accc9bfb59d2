// The fast cell texts must equal the shared routines they stand for.
#include "TableFixture.h"

#include "TableText.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>

using namespace tablefixture;

namespace {

void expectFixedSame(double value, int decimals, const QByteArray &point)
{
    const QByteArray expected = toCp1252(fixedText(value, decimals));
    QByteArray fast;
    tabletext::appendFixed(fast, value, decimals, point);
    ASSERT_EQ(fast, expected) << std::setprecision(17) << value << " decimals " << decimals;
    // The column's writer, between other texts as in a line of the export.
    char line[2 * tabletext::FixedRoom + 8];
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
        const QByteArray point = tabletext::decimalPoint();
        // Hard cases: ties at every decimal count, the edges of the 11 digits, signed zeros,
        // values that are not numbers, the smallest doubles.
        for (int decimals = 0; decimals <= 15; ++decimals) {
            const double step = std::pow(10.0, -decimals);
            for (double v : { 0.5 * step, 1.5 * step, 2.5 * step, 12.5 * step, 0.125, 0.375,
                     -0.5 * step, -2.5 * step })
                expectFixedSame(v, decimals, point);
        }
        const double hard[] = { 0.5, -0.5, 2.5, 1e11 - 0.5, 1e11 - 1, 99999999999.4,
            99999999999.49, 9999999999.95, 9999999999.5, 1e11, -1e11 + 0.5, -0.0, 0.0,
            std::nan(""), -std::nan(""), double(INFINITY), -double(INFINITY),
            std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<double>::min(), std::nextafter(std::numeric_limits<double>::min(), 0.0),
            std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e20,
            1.7e20, 123456789012345678.0, 0.000123456789012345, 5e-19, 4.9999999999999999e-19 };
        for (const double v : hard) {
            for (int decimals = -1; decimals <= 19; ++decimals)
                expectFixedSame(v, decimals, point);
        }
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
                const double magnitude = std::pow(10.0, int(random.bounded(26)) - 12);
                double v = (random.generateDouble() - 0.5) * magnitude;
                if (i % 3 == 0 && decimals >= 0 && decimals <= 15) {
                    // Exactly halfway at the last decimal, or one step of the double beside it.
                    const double scale = std::pow(10.0, decimals);
                    v = (std::floor(v * scale) + 0.5) / scale;
                    if (i % 2)
                        v = std::nextafter(v, i % 4 ? INFINITY : -INFINITY);
                }
                expectFixedSame(v, decimals, point);
            }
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
            v = std::bit_cast<double>(random.generate64());
            break;
        case 1: // a reading with a few decimals, exactly on or next to a tie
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
        tabletext::TimeTexts texts;
        QRandomGenerator random(17);
        std::vector<qint32> seconds = { 0, -1, 1, 86399, 86400, -86400, -86401, T0, T1, T1 + 5,
            std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max() };
        for (int i = 0; i < 2000; ++i)
            seconds.push_back(qint32(random.generate()));
        for (int i = 0; i < 2000; ++i)
            seconds.push_back(T1 - 43200 + int(random.bounded(86400)));
        for (qint32 s : seconds) {
            const double dt = SekToDateTime(s);
            ASSERT_EQ(texts.date(s).toByteArray() + ' ' + texts.time(s).toByteArray(),
                toCp1252(dateTimeText(dt)))
                << s;
            ASSERT_EQ(texts.time(s), toCp1252(timeText(dt))) << s;
        }
    }
}
