#include "Devdat.h"

#include <gtest/gtest.h>

namespace {

TValueList listOf(std::initializer_list<qint32> times, bool duplicates)
{
    TValueList list;
    list.Duplicates = duplicates;
    for (qint32 t : times) {
        TDLValue v;
        v.SetTime(t);
        v.SetInteger(t);
        list.Add(v);
    }
    return list;
}

struct FindCase
{
    std::vector<qint32> times;
    bool duplicates;
    qint32 key;
    bool found;
    int index;
};

TEST(SList, FindFollowsTheHalvingSearch)
{
    const FindCase cases[] = {
        { {}, false, 5, false, 0 },
        { { 10, 20, 30 }, false, 5, false, 0 }, // below every key
        { { 10, 20, 30 }, false, 35, false, 3 }, // above every key: the count
        { { 10, 20, 30 }, false, 25, false, 2 }, // insertion point
        { { 10, 20, 30 }, false, 20, true, 1 },
        // Unique mode stops at the first equal key the halving meets, not the leftmost.
        { { 5, 7, 7, 7, 7, 7, 9 }, false, 7, true, 3 },
        { { 5, 7, 7, 7, 7, 7, 9 }, true, 7, true, 1 },
        { { 7, 7 }, true, 7, true, 0 },
        { { -5, -1, 0, 3 }, false, -1, true, 1 },
    };
    for (const FindCase &c : cases) {
        TValueList list;
        list.Duplicates = c.duplicates;
        for (qint32 t : c.times) {
            TDLValue v;
            v.SetTime(t);
            list.Add(v);
        }
        int index = -99;
        const bool found = list.Find(&c.key, index);
        EXPECT_EQ(found, c.found) << "key " << c.key;
        EXPECT_EQ(index, c.index) << "key " << c.key;
        int fast = -99;
        EXPECT_EQ(list.FindTime(c.key, fast), found);
        EXPECT_EQ(fast, index);
    }
}

TEST(SList, IndexOfFindsTheItemOrAnEqualKey)
{
    TValueList unique = listOf({ 5, 7, 7, 7, 7, 7, 9 }, false);
    // Unique mode answers with the index Find gives, even for another item of equal key.
    EXPECT_EQ(unique.IndexOf(unique.Item(1)), 3);
    EXPECT_EQ(unique.IndexOf(unique.Item(6)), 6);

    TValueList dup = listOf({ 5, 7, 7, 7, 9 }, true);
    for (int i = 0; i < dup.Count(); ++i)
        EXPECT_EQ(dup.IndexOf(dup.Item(i)), i);
    TDLValue stranger;
    stranger.SetTime(7);
    EXPECT_EQ(dup.IndexOf(&stranger), -1);
    stranger.SetTime(8);
    EXPECT_EQ(unique.IndexOf(&stranger), -1);
}

TEST(SList, ChannelListIsKeyedBySignedKey)
{
    TSpHeadList list;
    for (qint32 key : { qint32(-100), 0, 0x10488123 })
        list.Add(std::make_unique<TDLSpHead>(key));
    const qint32 key = 0x10488123;
    int index = 0;
    EXPECT_TRUE(list.Find(&key, index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf(list[0]), 0);
    EXPECT_THROW(list.At(3), EDevdatError);
    try {
        list.Item(-1);
        ADD_FAILURE() << "no error for index -1";
    } catch (const EDevdatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (-1)"));
    }
}

TEST(SList, CapacityBounds)
{
    TValueList list;
    for (qint64 bad : { qint64(-1), MaxListSize + 1 }) {
        try {
            list.SetCapacity(bad);
            ADD_FAILURE() << bad;
        } catch (const EDevdatError &e) {
            EXPECT_EQ(e.kind(), EDevdatError::ListCapacity);
            EXPECT_EQ(e.message(), QStringLiteral("List capacity out of bounds (%1)").arg(bad));
        }
    }
    list.SetCapacity(128);
    EXPECT_GE(list.Capacity(), 128);
}

} // namespace
