// A sorted list of texts with owned objects: the sensors and sessions of a device and the
// per-session value sets of a channel. Keys compare without regard to case.
#pragma once

#include "DevdatError.h"
#include "SList.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// Case-insensitive order of 8-bit key texts: ASCII letters fold to upper case, every other
// byte compares by its value.
int compareKeyText(QByteArrayView a, QByteArrayView b);

template <typename T>
class SortedTextList
{
public:
    enum class OnDuplicate {
        Error, // adding a present key throws Duplicates; the new object is freed
        Replace // the new object takes the place of the present one, which is freed
    };

    explicit SortedTextList(OnDuplicate mode)
        : m_mode(mode)
    {
    }
    ~SortedTextList() { Clear(); }
    SortedTextList(const SortedTextList &) = delete;
    SortedTextList &operator=(const SortedTextList &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    const QByteArray &Key(int Index) const { return at(Index).first; }
    T *Object(int Index) const { return at(Index).second.get(); }

    // Halving search on the key; Index is the match or the insertion point.
    bool Find(QByteArrayView Key, int &Index) const
    {
        return halvingFind(
            Count(), false, [&](int i) { return compareKeyText(m_items[i].first, Key); }, Index);
    }

    T *FindObject(QByteArrayView Key) const
    {
        int i = 0;
        return Find(Key, i) ? m_items[i].second.get() : nullptr;
    }

    // Adds Object under Key; returns its index.
    int Add(QByteArray Key, std::unique_ptr<T> Object)
    {
        int i = 0;
        if (Find(Key, i)) {
            if (m_mode == OnDuplicate::Error)
                throw EDevdatError(EDevdatError::Duplicates);
            std::swap(m_items[i].second, Object);
            return i; // the earlier object is freed on leaving
        }
        m_items.emplace(m_items.begin() + i, std::move(Key), std::move(Object));
        return i;
    }

    using Entries = std::vector<std::pair<QByteArray, std::unique_ptr<T>>>;

    // Fills an empty list with many entries at once, as a run of Add calls in the given order
    // would (an equal key is an error, or the later entry wins), without the quadratic cost of
    // inserting each one into its place.
    void AddAll(Entries entries)
    {
        Q_ASSERT(m_items.empty());
        std::stable_sort(entries.begin(), entries.end(),
            [](const auto &a, const auto &b) { return compareKeyText(a.first, b.first) < 0; });
        for (size_t i = 1; i < entries.size(); ++i) {
            if (compareKeyText(entries[i - 1].first, entries[i].first) == 0
                && m_mode == OnDuplicate::Error)
                throw EDevdatError(EDevdatError::Duplicates);
        }
        m_items.reserve(entries.size());
        for (auto &entry : entries) {
            if (!m_items.empty() && compareKeyText(m_items.back().first, entry.first) == 0)
                m_items.back().second = std::move(entry.second);
            else
                m_items.push_back(std::move(entry));
        }
    }

    // Frees the objects, the last one first.
    void Clear()
    {
        while (!m_items.empty())
            m_items.pop_back();
    }

private:
    const std::pair<QByteArray, std::unique_ptr<T>> &at(int Index) const
    {
        if (Index < 0 || Index >= Count())
            throw EDevdatError(EDevdatError::ListIndex, Index);
        return m_items[static_cast<size_t>(Index)];
    }

    std::vector<std::pair<QByteArray, std::unique_ptr<T>>> m_items;
    OnDuplicate m_mode;
};
