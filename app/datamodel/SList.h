// TSList: the sorted list base of the data model. The lists keep their items in ascending key
// order; Find is the halving search behind every table cell and curve point.
#pragma once

#include <QtGlobal>

// The largest count a list accepts. A larger (or negative) count is the list's capacity error.
constexpr qint64 MaxListSize = qint64(1) << 30;

class TSList
{
public:
    virtual ~TSList() = default;

    // False: keys are unique (Find stops at the first equal key it meets); true: equal keys
    // may stand side by side (Find goes on to the leftmost of them).
    bool Duplicates = false;

    // The list's items: count and item at an index (throws ListIndex outside 0 .. count - 1).
    virtual int Count() const = 0;
    const void *Item(int Index) const;

    virtual int Compare(const void *Key1, const void *Key2) const = 0;
    virtual const void *GetKey(const void *Item) const { return Item; }
    virtual int IndexOf(const void *Item) const;

    bool Find(const void *Key, int &Index) const;

    // Throws ListCapacity when Count is negative or above MaxListSize.
    static void CheckCapacity(qint64 Count);

protected:
    // Unchecked item access; Index lies in 0 .. count - 1.
    virtual const void *itemAt(int Index) const = 0;
};

// The halving search of TSList::Find on any storage: keyCompare(i) compares the key of item i
// with the searched key. Shared by the typed fast paths of the lists so that they cannot drift.
template <typename KeyCompare>
inline bool halvingFind(int count, bool duplicates, KeyCompare keyCompare, int &Index)
{
    int L = 0;
    int H = count - 1;
    bool found = false;
    while (L <= H) {
        const int I = static_cast<int>((static_cast<unsigned>(L) + static_cast<unsigned>(H)) >> 1);
        const int C = keyCompare(I);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0) {
                found = true;
                if (!duplicates)
                    L = I;
            }
        }
    }
    Index = L;
    return found;
}

inline int compareInt32(qint32 a, qint32 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
