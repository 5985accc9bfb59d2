// A growable array of instrument records laid out the way the driver takes record arrays:
// one block of consecutive 301-byte records with the record count as a 32-bit integer
// directly in front of the first record. The address handed to the driver is that of the
// first record (First()), also when the array is empty.
#pragma once

#include "FrameRec.h"

#include <vector>

class TFrameRecArray
{
public:
    TFrameRecArray() { SetLength(0); }
    explicit TFrameRecArray(int count) { SetLength(count); }

    int Length() const { return m_count; }
    // Keeps the records below count; new records are zero-filled.
    void SetLength(int count);
    void Clear() { SetLength(0); }

    TFrameRec &operator[](int i) { return First()[i]; }
    const TFrameRec &operator[](int i) const { return First()[i]; }
    TFrameRec *First() { return reinterpret_cast<TFrameRec *>(m_bytes.data() + CountBytes); }
    const TFrameRec *First() const
    {
        return reinterpret_cast<const TFrameRec *>(m_bytes.data() + CountBytes);
    }

private:
    static constexpr size_t CountBytes = 4;
    std::vector<unsigned char> m_bytes;
    int m_count = 0;
};
