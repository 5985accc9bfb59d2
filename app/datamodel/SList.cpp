/*
 * Bounds-checked access and key lookup for sorted lists, over the storage and comparison a derived
 * class supplies.
 */
#include "SList.h"

#include "DevdatError.h"

const void *TSList::Item(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EDevdatError(EDevdatError::ListIndex, Index);
    return itemAt(Index);
}

bool TSList::Find(const void *Key, int &Index) const
{
    return halvingFind(
        Count(), Duplicates, [&](int i) { return Compare(GetKey(itemAt(i)), Key); }, Index);
}

int TSList::IndexOf(const void *Item) const
{
    int I = 0;
    if (!Find(GetKey(Item), I))
        return -1;
    // Matched by key alone: a different object with an equal key also gives an index.
    if (!Duplicates)
        return I;
    const int n = Count();
    // From the leftmost equal key, compares addresses; an absent item costs a walk to the end.
    while (I < n && itemAt(I) != Item)
        ++I;
    return I < n ? I : -1;
}

void TSList::CheckCapacity(qint64 Count)
{
    if (Count < 0 || Count > MaxListSize)
        throw EDevdatError(EDevdatError::ListCapacity, Count);
}
