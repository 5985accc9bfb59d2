// The gas table and the gas-table texts of the data model: built-in kind names, the unit-list
// rule, and the table's answers within every buffer size.
#include "QtPrint.h"
#include "TestMain.h"
#include "Tools.h"
#include "Velmo32.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Languages the program may pass: German, English, and codes it knows nothing of.
const quint16 Languages[] = { 0, 1, 2, 7, 9, 0xFFFF };

// The buffer is filled with 'x' first, so an answer without its closing zero would show up as a
// text with a tail of x's instead of passing by luck.
std::string gasBytes(quint16 lang, quint16 no)
{
    char buf[256];
    std::memset(buf, 'x', sizeof buf);
    VelmoGasName(lang, no, buf, sizeof buf);
    return buf;
}

std::string unitBytes(quint16 lang, quint16 index)
{
    char buf[256];
    std::memset(buf, 'x', sizeof buf);
    VelmoUnitText(lang, index, buf, sizeof buf);
    return buf;
}

} // namespace

TEST(GasTable, BuiltInKindNamesAndNoGas)
{
    struct Case
    {
        quint16 lang;
        quint16 kind;
        bool withDate;
        const char *name;
    };
    // Language 0 is German and every other code tried here gives English. The date flag changes
    // only the name of the time column, and kind 0 has no name in either language.
    const Case cases[] = {
        { 0, KindTime, true, "Datum Zeit" },
        { 1, KindTime, false, "Time" },
        { 0, KindTime, false, "Zeit" },
        { 1, KindTime, true, "Date Time" },
        { 5, KindEvent, false, "Event" },
        { 0, KindEvent, true, "Ereignis" },
        { 0, KindSignal, false, "Signal" },
        { 0xFFFF, KindSignal, true, "Signal" },
        { 0, KindPlace, false, "Ort" },
        { 2, KindPlace, false, "Place" },
        { 1, 0, false, "" },
        { 0, 0, true, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.kind << " " << c.withDate);
        EXPECT_EQ(GetGasName(c.lang, c.kind, c.withDate), QString::fromUtf8(c.name));
    }
}

TEST(GasTable, NamesComeFromTheTableAsWindows1252)
{
    EXPECT_EQ(GetGasName(0, 1, false), QStringLiteral("Sauerstoff"));
    EXPECT_EQ(GetGasName(1, 1, true), QStringLiteral("Oxygen"));
    EXPECT_EQ(GetGasName(0, 17, false), QStringLiteral("Blausäure"));
    EXPECT_EQ(GetGasName(3, 17, false), QStringLiteral("Hydrogen cyanide"));
    // A number the table doesn't know gives the number itself as its text, not an empty name.
    EXPECT_EQ(GetGasName(1, 999, false), QStringLiteral("999"));
    EXPECT_EQ(GetUnitName(0, 3), QStringLiteral("%UEG"));
    EXPECT_EQ(GetUnitName(1, 3), QStringLiteral("%LEL"));
    EXPECT_EQ(GetUnitName(1, 5), QStringLiteral("mg/m³"));
    EXPECT_EQ(GetUnitName(0, 6), QStringLiteral("µg/m³"));
    EXPECT_EQ(GetUnitName(0, 8), QStringLiteral("°C"));
    EXPECT_EQ(GetUnitName(1, 14), QStringLiteral("ppm·m"));
    EXPECT_EQ(GetGasName(0, 50, false), QStringLiteral("Kältemittel R134a"));
    EXPECT_EQ(GetUnitName(0, 0), QString());
    EXPECT_EQ(GetLanguageName(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(GetLanguageName(1), QStringLiteral("English"));
    EXPECT_EQ(GetLanguageName(42), QStringLiteral("English"));
}

TEST(GasTable, UnitListRule)
{
    struct Case
    {
        std::vector<const char *> texts;
        QStringList appended;
    };
    // An entry is left out when its text reads as its own index. In the third group "-$0" is 0 at
    // index 0 and "$03" is 3 at index 3, so the whole list vanishes; in the second, "2" stands at
    // index 1 and is kept.
    const Case cases[] = {
        // index 1 holding only its own number is a reserved entry
        { { "ppm", "1", "%" }, { "ppm", "%" } },
        // another number, or anything after the digits, is a real text
        { { "ppm", "2", "%" }, { "ppm", "2", "%" } },
        { { "ppm", "1 ", "%" }, { "ppm", "1 ", "%" } },
        // leading blanks, a sign and "$" hexadecimal read as the number
        { { "-$0", "+1", "$2", "$03", " 4" }, {} },
        { { "0x0", "1.0", "", "$", "-", "\t3" }, { "0x0", "1.0", "", "$", "-", "\t3" } },
        { { "", "ppm", "2", "3", "4" }, { "", "ppm" } },
        { {}, {} },
    };
    for (const Case &c : cases) {
        QList<QByteArray> texts;
        for (const char *t : c.texts)
            texts.append(QByteArray(t));
        // The list starts with an entry of its own to show that texts are added behind what is
        // there and that the index is counted from the first text, not from the start of the list.
        QStringList items { QStringLiteral("kept") };
        toolsdetail::appendUnitTexts(texts, items);
        EXPECT_EQ(items, QStringList { QStringLiteral("kept") } + c.appended)
            << texts.join('|').constData();
    }
}

TEST(GasTable, IntegerReading)
{
    struct Case
    {
        const char *text;
        bool ok;
        qint32 value;
    };
    // Blanks may lead but not follow, and the sign must touch the digits. Hexadecimal takes any
    // 32-bit pattern, so "$FFFFFFFF" is -1, while decimal 2147483648 is too large. The lowest
    // value is written as a subtraction because 2147483648 doesn't fit an int literal.
    const Case cases[] = {
        { "42", true, 42 },
        { "   -17", true, -17 },
        { "+0", true, 0 },
        { "$1f", true, 31 },
        { "-$10", true, -16 },
        { "$FFFFFFFF", true, -1 },
        { "$100000000", false, 0 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, -2147483647 - 1 },
        { "2147483648", false, 0 },
        { "99999999999999999999", false, 0 },
        { "00000000000000000000012", true, 12 },
        { "", false, 0 },
        { "   ", false, 0 },
        { "+", false, 0 },
        { "- 1", false, 0 },
        { "1 ", false, 0 },
        { "12a", false, 0 },
        { "$g", false, 0 },
        { "0x10", false, 0 },
    };
    for (const Case &c : cases) {
        qint32 value = 12345;
        EXPECT_EQ(toolsdetail::readInteger(QByteArrayView(c.text), value), c.ok) << c.text;
        // The value is compared only after a success; what a failed reading leaves in it is not
        // laid down here.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(GasTable, UnitListPositionsAreUnitNumbers)
{
    for (const quint16 lang : Languages) {
        QStringList items { QStringLiteral("before") };
        FillUnitList(lang, items);
        // Without a fair number of entries the loop below would have little or nothing to compare
        // and still pass.
        ASSERT_GT(items.size(), 10);
        EXPECT_EQ(items.first(), QStringLiteral("before"));
        // With the first entry gone, index 0 of the list is unit number 0.
        items.removeFirst();
        EXPECT_LT(items.size(), int(VelmoUnitCount() & 0xFFFF)) << "reserved entries left out";
        // This holds only while the entries left out stand at the end of the table. One left out
        // in the middle would move every later unit to a wrong number.
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i], GetUnitName(lang, quint16(i))) << lang << " " << i;
    }
}

// Every answer is a terminated text within the size given, the same text cut shorter for
// smaller sizes; the buffers are heap blocks of exactly that size, so the sanitizer build
// catches any byte written beyond.
TEST(GasTable, AnswersFitEveryBufferSize)
{
    const quint16 unitCount = quint16(VelmoUnitCount() & 0xFFFF);
    std::vector<quint16> gasNumbers;
    for (unsigned no = 0; no <= 1100; ++no)
        gasNumbers.push_back(quint16(no));
    // Beyond the unbroken run up to 1100 come the step from four to five digits and the largest
    // numbers 16 bits can hold.
    gasNumbers.insert(gasNumbers.end(), { 9999, 10000, 65534, 65535 });
    std::vector<quint16> unitNumbers;
    // Goes 40 numbers past the end of the table, so the answers for unknown units are checked as
    // well.
    for (unsigned no = 0; no < unitCount + 40u; ++no)
        unitNumbers.push_back(quint16(no));
    unitNumbers.insert(unitNumbers.end(), { 255, 256, 65535 });

    enum Call { Language, Gas, Unit };
    auto call = [](Call kind, quint16 lang, quint16 no, char *buf, unsigned size) {
        switch (kind) {
        case Language:
            VelmoLanguageName(lang, buf, quint16(size));
            break;
        case Gas:
            VelmoGasName(lang, no, buf, size);
            break;
        case Unit:
            VelmoUnitText(lang, no, buf, size);
            break;
        }
    };
    auto check = [&](Call kind, quint16 lang, quint16 no) {
        char full[256];
        std::memset(full, 'x', sizeof full);
        call(kind, lang, no, full, sizeof full);
        // The bounded length keeps a missing terminator from being read past the buffer: it gives
        // 256, and the next line then fails.
        const std::string text(full, strnlen(full, sizeof full));
        ASSERT_LT(text.size(), sizeof full);
        // The program reads names through 21-byte buffers: no name may be cut there.
        EXPECT_LE(text.size(), 20u) << kind << " " << lang << " " << no;
        // Only gas number 0 may have an empty name; an unknown gas still has its number as text.
        if (kind == Gas && no != 0) {
            EXPECT_FALSE(text.empty()) << lang << " " << no;
        }
        // Size 0 is called as well, though there is nothing to compare: not even a terminator may
        // be written then.
        for (unsigned size = 0; size <= 30; ++size) {
            std::unique_ptr<char[]> buf(new char[size]);
            std::memset(buf.get(), 'x', size);
            call(kind, lang, no, buf.get(), size);
            if (size == 0)
                continue;
            const void *zero = std::memchr(buf.get(), 0, size);
            ASSERT_NE(zero, nullptr) << kind << " " << lang << " " << no << " " << size;
            // One byte always goes to the terminator: "Oxygen" in 5 bytes is "Oxyg", and a single
            // byte holds only the empty text.
            EXPECT_EQ(std::string(buf.get()), text.substr(0, size - 1));
        }
    };
    for (const quint16 lang : Languages) {
        check(Language, lang, 0);
        for (const quint16 no : gasNumbers)
            check(Gas, lang, no);
        for (const quint16 no : unitNumbers)
            check(Unit, lang, no);
    }
}

TEST(GasTable, UnknownNumbersAnswerWithTheNumber)
{
    EXPECT_EQ(gasBytes(0, 65535), "65535");
    EXPECT_EQ(gasBytes(1, 1000), "1000");
    EXPECT_EQ(gasBytes(1, 0), "");
    const quint16 count = quint16(VelmoUnitCount() & 0xFFFF);
    // The count is the first number past the table, so this is the smallest unknown unit.
    EXPECT_EQ(unitBytes(0, count), std::to_string(count));
    EXPECT_EQ(unitBytes(1, 65535), "65535");
    // The last entry is in the table but holds only its own number, which is the kind of text the
    // unit list leaves out.
    EXPECT_EQ(unitBytes(0, count - 1), std::to_string(count - 1)) << "last entry is reserved";
}

TEST(GasTable, FileExistsCheckFindsFilesOnly)
{
    const QString dir = testenv::homeDir();
    QFile file(dir + QStringLiteral("/present.gdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Nothing was written, so the file is empty; it still counts as existing.
    file.close();
    EXPECT_TRUE(FileExistsCheck(file.fileName()));
    EXPECT_FALSE(FileExistsCheck(dir + QStringLiteral("/absent.gdf")));
    // A folder exists on disk too, but it is no file and must not be taken for one.
    EXPECT_FALSE(FileExistsCheck(dir));
    EXPECT_FALSE(FileExistsCheck(QString()));
}
