// ZelTool: conversions, rounding ties, byte order and the in-place text routines. Text
// buffers are heap blocks of exactly the room each routine may use, so the sanitizer build
// catches any write past it.
#include "Tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A heap block of exactly `room` bytes holding `text`.
struct Buffer
{
    Buffer(const std::string &text, size_t room)
        : data(new char[room])
        , size(room)
    {
        // The copy includes the terminator, so room must be at least text.size() + 1; an empty
        // text still needs one byte.
        EXPECT_LT(text.size(), room);
        std::memcpy(data.get(), text.c_str(), text.size() + 1);
    }
    // Reads up to the first zero byte, so a routine that leaves its result unterminated makes the
    // sanitizer stop here.
    std::string str() const { return std::string(data.get()); }
    std::unique_ptr<char[]> data;
    size_t size;
};

TEST(ToolTime, SecondsToDateTimeAndBack)
{
    // Second 0 is day 29221.0 and a day has 86400 seconds, so 43200 adds exactly half a day.
    EXPECT_EQ(SekToDateTime(0), 29221.0);
    EXPECT_EQ(SekToDateTime(86400), 29222.0);
    EXPECT_EQ(SekToDateTime(-86400), 29220.0);
    EXPECT_EQ(SekToDateTime(43200), 29221.5);

    EXPECT_EQ(DateTimeToSek(29221.5), 43200);
    EXPECT_EQ(DateTimeToSek(29222.0), 86400);
    EXPECT_EQ(DateTimeToSek(29220.0), -86400);
    // The 32-bit extremes survive the round trip because a double near day 54000 still resolves
    // well under a microsecond, and rounding to the nearest second removes that error.
    for (int32_t sek : { 0, 1, 59, 3599, 86399, 123456789, -5, std::numeric_limits<int32_t>::max(),
                         std::numeric_limits<int32_t>::min() })
        EXPECT_EQ(DateTimeToSek(SekToDateTime(sek)), sek) << sek;
}

TEST(ToolTime, DateTimeRoundsHalfSecondsToEven)
{
    // Dyadic fractions of a day are exact doubles: 1/256 day is 337.5 s, a true tie.
    EXPECT_EQ(DateTimeToSek(29221.0 + 1.0 / 256.0), 338); // 337.5 -> 338
    // This tie tells the even rule from rounding away from zero, which would give 1013.
    EXPECT_EQ(DateTimeToSek(29221.0 + 3.0 / 256.0), 1012); // 1012.5 -> 1012
    // Negative ties follow the same even rule; rounding halves upwards would give -337 here.
    EXPECT_EQ(DateTimeToSek(29221.0 - 1.0 / 256.0), -338); // -337.5 -> -338
    EXPECT_EQ(DateTimeToSek(29221.0 - 3.0 / 256.0), -1012);
    // 1e-9 day is about 0.00009 s, which moves the value just off the tie, so plain nearest
    // rounding gives 338.
    EXPECT_EQ(DateTimeToSek(29221.0 + 1.0 / 256.0 + 1e-9), 338);
}

TEST(ToolTime, DateTimeOutOfRangeGivesZeroOrLowBits)
{
    // Values with no 64-bit count of seconds must give 0, whatever their sign; larger counts that
    // do fit in 64 bits are cut to 32 bits, as the next cases show.
    EXPECT_EQ(DateTimeToSek(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(DateTimeToSek(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(DateTimeToSek(-std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(DateTimeToSek(1e300), 0); // seconds beyond 64 bits
    // 2^32 + 7 seconds keep their low 32 bits.
    const double dt = 29221.0 + (4294967296.0 + 7.0) / 86400.0;
    EXPECT_EQ(DateTimeToSek(dt), 7);
    // 2^31 seconds wrap to the most negative 32-bit value.
    EXPECT_EQ(DateTimeToSek(29221.0 + 2147483648.0 / 86400.0), std::numeric_limits<int32_t>::min());
}

TEST(ToolTime, SystemTimeIsNowInInstrumentSeconds)
{
    // Taken before the calls under test, so a second may tick over in between; the tolerance of 2
    // at the end allows for that.
    const time_t now = std::time(nullptr);
    const int32_t a = SysTimeSek();
    const int32_t b = SysTimeSek();
    EXPECT_LE(a, b);
    // The wall clock's seconds since 1980-01-01 (Unix time 315532800).
    tm local {};
    // tm_gmtoff is the local zone's offset east of UTC in seconds, summer time included. In a zone
    // one hour ahead it adds 3600, which turns the Unix time into wall clock seconds.
    localtime_r(&now, &local);
    const long long expected = static_cast<long long>(now) + local.tm_gmtoff - 315532800LL;
    EXPECT_NEAR(static_cast<double>(a), static_cast<double>(expected), 2.0);
}

TEST(ToolNumbers, DecimalValues)
{
    struct Case { int8_t exp; int32_t places; };
    // A negative exponent gives that many decimal places, zero and positive ones give none. -128
    // is the edge case: its negation, 128, does not fit in int8_t, so the result needs the wider
    // type.
    for (const Case &c : { Case { -2, 2 }, Case { 0, 0 }, Case { 3, 0 }, Case { -128, 128 },
                           Case { 127, 0 } })
        EXPECT_EQ(GetDZP(c.exp), c.places) << int(c.exp);

    // Powers such as 0.01 have no exact binary form, so these results may differ by a few units in
    // the last place; whole-number results are compared exactly.
    EXPECT_DOUBLE_EQ(GetRealVal(1234, -2), 12.34);
    EXPECT_EQ(GetRealVal(5, 0), 5.0);
    EXPECT_EQ(GetRealVal(-7, 1), -70.0);
    EXPECT_EQ(Exp10(0), 1.0);
    EXPECT_DOUBLE_EQ(Exp10(3), 1000.0);
    EXPECT_DOUBLE_EQ(Exp10(-1), 0.1);
    // The first argument is multiplied by the second and the third is added: 2 * 3 + 1 = 7.
    EXPECT_EQ(ScalVal(2.0, 3.0, 1.0), 7.0);
    EXPECT_EQ(ScalVal(0.1, 10.0, 0.0), 1.0);
}

TEST(ToolBytes, CompareAndSwap)
{
    const uint8_t a[] = { 1, 2, 3, 4 };
    const uint8_t b[] = { 1, 2, 3, 9 };
    // The arrays differ only in their fourth byte, so a length of 3 matches and 4 does not. A
    // negative length must give the same answer as its positive counterpart.
    EXPECT_TRUE(CmpBuffer(a, b, 3));
    EXPECT_TRUE(CmpBuffer(a, b, -3));
    EXPECT_FALSE(CmpBuffer(a, b, 4));
    EXPECT_FALSE(CmpBuffer(a, b, -4));
    EXPECT_TRUE(CmpBuffer(nullptr, nullptr, 0)); // reads nothing

    uint8_t two[] = { 0x12, 0x34 };
    // The return value points just past the swapped bytes, so a caller can walk through
    // consecutive fields.
    EXPECT_EQ(Swap2(two), two + 2);
    EXPECT_EQ(two[0], 0x34);
    EXPECT_EQ(two[1], 0x12);
    uint8_t four[] = { 0x12, 0x34, 0x56, 0x78 };
    EXPECT_EQ(Swap4(four), four + 4);
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), (std::vector<uint8_t> { 0x78, 0x56, 0x34, 0x12 }));
}

TEST(ToolText, SystemLanguageFromLocale)
{
    const char *saved[3] = { std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG") };
    // The values are copied before the environment changes, because setenv and unsetenv may
    // invalidate what getenv returned. Afterwards the saved pointers serve only as a null test.
    const std::string keep[3] = { saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                  saved[2] ? saved[2] : "" };
    // Both variables are removed so that LANG alone decides in the loop.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    struct Case { const char *lang; int32_t id; };
    // German locales give 7 and everything else gives 9. "dependent" begins with "de" too, so
    // matching the first two letters alone is not enough.
    for (const Case &c : { Case { "de_DE.UTF-8", 7 }, Case { "de_AT", 7 }, Case { "de", 7 },
                           Case { "en_US.UTF-8", 9 }, Case { "fr_FR", 9 }, Case { "C", 9 },
                           Case { "dependent", 9 } }) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(GetSysLang(), c.id) << c.lang;
    }
    setenv("LANG", "de_DE", 1);
    setenv("LC_ALL", "en_GB", 1);
    EXPECT_EQ(GetSysLang(), 9); // LC_ALL wins
    const char *names[3] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    for (int i = 0; i < 3; ++i) {
        // A variable that was unset is removed again rather than set to an empty string.
        if (saved[i])
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(ToolText, FillCutsAndPads)
{
    struct Case
    {
        const char *text;
        int32_t len;
        char ch;
        bool left;
        const char *expected;
    };
    const Case cases[] = {
        { "42", 5, '0', true, "00042" },
        { "ABCDEFG", 4, '-', false, "ABCD" },
        { "ABCDEFG", 4, '0', true, "ABCD" }, // cuts at the end, keeps the first four
        { "AB", 0, ' ', false, "" },
        { "AB", -3, ' ', true, "" },
        { "", 3, '*', false, "***" },
        { "AB", 2, 'x', true, "AB" },
        { "AB", 4, 'x', false, "ABxx" },
    };
    for (const Case &c : cases) {
        // Room: Len + 1 when Len is positive, else enough for the text itself.
        const size_t room = c.len > 0 ? std::max<size_t>(c.len + 1, std::strlen(c.text) + 1)
                                      : std::strlen(c.text) + 1;
        Buffer buf(c.text, room);
        // Padding on the left puts the fill characters before the text, padding on the right puts
        // them after it; cutting works the same way for both.
        char *r = c.left ? StrFillLChar(buf.data.get(), c.len, c.ch)
                         : StrFillRChar(buf.data.get(), c.len, c.ch);
        EXPECT_EQ(r, buf.data.get());
        EXPECT_EQ(buf.str(), c.expected) << c.text << " " << c.len;
    }
    // Only the low byte of the pad character counts.
    Buffer wide("7", 4);
    // The low byte of 0x1230 is 0x30, the character '0'.
    StrFillLChar(wide.data.get(), 3, 0x1230);
    EXPECT_EQ(wide.str(), "007");

    Buffer blanksR("AB", 5), blanksL("AB", 5);
    EXPECT_EQ(std::string(StrFillR(blanksR.data.get(), 4)), "AB  ");
    EXPECT_EQ(std::string(StrFillL(blanksL.data.get(), 4)), "  AB");
}

TEST(ToolText, FillReadsNoFurtherThanItCuts)
{
    // A text that is not terminated within Len + 1 bytes is still cut safely.
    std::unique_ptr<char[]> raw(new char[4]);
    // The block holds four letters and no terminator. With a length of 3 the routine may look at
    // these four bytes only, and its terminator replaces the 'D'; a search for the end of the text
    // would run past the block.
    std::memcpy(raw.get(), "ABCD", 4);
    StrFillRChar(raw.get(), 3, ' ');
    EXPECT_EQ(std::string(raw.get()), "ABC");
}

TEST(ToolText, SplitInsertsSeparator)
{
    struct Case
    {
        const char *text;
        // The number of characters that stay to the right of the separator, counted from the end
        // of the text.
        int32_t n;
        char sep;
        const char *expected;
    };
    // Short texts are first padded with blanks on the left to n + 2 characters: "5" with n = 2
    // becomes three blanks and a 5, and the separator then goes in before the last two.
    const Case cases[] = {
        { "1234", 2, '.', "12.34" },
        { "5", 2, '.', "  . 5" },
        { "12", 0, '.', "12." },
        { "0815", 2, '-', "08-15" },
        { "123456", 2, '.', "1234.56" },
        { "", 2, '.', "  .  " },
        { "abc", -1, '.', "abc." }, // beyond the end: appended
        { "abc", -5, '.', "abc." },
    };
    for (const Case &c : cases) {
        const size_t len = std::strlen(c.text);
        // The padded length plus two bytes, one for the separator and one for the terminator. "5"
        // with n = 2 gets 4 + 2 = 6 bytes, exactly what its five-character result needs.
        const size_t room = std::max<size_t>(len, static_cast<size_t>(std::max(c.n + 2, 0))) + 2;
        Buffer buf(c.text, room);
        EXPECT_EQ(StrSplitt(buf.data.get(), c.n, c.sep), buf.data.get());
        EXPECT_EQ(buf.str(), c.expected) << c.text << " " << c.n;
    }
}

TEST(ToolText, SubStrTokenLoop)
{
    struct Case
    {
        const char *list;
        // Limits only what is copied; the whole token still leaves the list. With 1, "12,34,5"
        // yields "1" and leaves "34,5". A negative value means no limit.
        int32_t maxLen;
        std::vector<std::string> tokens; // then empty tokens for ever
        // What is left in the source buffer after each call, since the routine shortens the list
        // in place.
        std::vector<std::string> rests;
    };
    const Case cases[] = {
        { "12,34,5", 4, { "12", "34", "5" }, { "34,5", "5", "" } },
        { "12,34,5", 1, { "1", "3", "5" }, { "34,5", "5", "" } },
        { "12,34,5", -1, { "12", "34", "5" }, { "34,5", "5", "" } },
        { ",,7,", 9, { "", "", "7", "" }, { ",7,", "7,", "", "" } },
        { "", 9, { "" }, { "" } },
    };
    for (const Case &c : cases) {
        const size_t len = std::strlen(c.list);
        Buffer src(c.list, len + 1);
        // Two calls more than there are tokens show that a used-up list keeps giving empty tokens.
        for (size_t i = 0; i < c.tokens.size() + 2; ++i) {
            const std::string want = i < c.tokens.size() ? c.tokens[i] : std::string();
            // The destination has room for the cut token only, so copying the full token first and
            // shortening it afterwards would be caught.
            Buffer dest("", want.size() + 1); // exactly the token's room
            EXPECT_EQ(SubStr(src.data.get(), dest.data.get(), ',', c.maxLen), dest.data.get());
            EXPECT_EQ(dest.str(), want) << c.list << " call " << i;
            const std::string rest = i < c.rests.size() ? c.rests[i] : std::string();
            EXPECT_EQ(src.str(), rest) << c.list << " call " << i;
        }
    }
}

TEST(ToolText, SubStrIgnoresNullAndZeroLength)
{
    Buffer src("a,b", 4), dest("x", 2);
    // Unlike a negative length, zero consumes no token and does not even terminate the
    // destination, so "x" stays.
    EXPECT_EQ(SubStr(src.data.get(), dest.data.get(), ',', 0), dest.data.get());
    EXPECT_EQ(src.str(), "a,b");
    EXPECT_EQ(dest.str(), "x");
    EXPECT_EQ(SubStr(nullptr, dest.data.get(), ',', 5), dest.data.get());
    // A missing destination must not cost the caller a token: the source is checked for that
    // below.
    EXPECT_EQ(SubStr(src.data.get(), nullptr, ',', 5), nullptr);
    EXPECT_EQ(src.str(), "a,b");
}

} // namespace
