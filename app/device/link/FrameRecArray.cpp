#include "FrameRecArray.h"

#include <cstring>

void TFrameRecArray::SetLength(int count)
{
    if (count < 0)
        count = 0;
    // resize() zero-fills every record it adds, also after an earlier shrink.
    m_bytes.resize(CountBytes + size_t(count) * sizeof(TFrameRec), 0);
    m_count = count;
    const qint32 n = count;
    std::memcpy(m_bytes.data(), &n, sizeof(n));
}
