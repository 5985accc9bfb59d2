/*
 * Defines the link's global stores and keeps each array's two counts, m_count and the qint32 ahead
 * of the records, in step.
 */
#include "DeviceStores.h"

#include <cstring>

TFrameArray DeviceObjects;
TFrameArray SensorObjects;
TFrameArray LimitSets;
quint8 OnlineData[OnlineDataSize] = {};
TRxContext RxContext = {};
TFrameRec BusTxFrame = {};
TFrameRec BusRxFrame = {};
qint32 ReplyTimeoutTicks = DefaultReplyTimeoutTicks;

void TFrameArray::resize(int count)
{
    count = qMax(count, 0);
    if (count == 0) {
        // Nothing kept: an emptied store gives its memory back.
        std::vector<quint8>().swap(m_bytes);
        m_count = 0;
        return;
    }
    // May move the block, so record pointers taken earlier go stale; 8 records take 4 + 8 * 301 =
    // 2412 bytes.
    m_bytes.resize(CountSize + size_t(count) * sizeof(TFrameRec), 0);
    if (count > m_count) {
        std::memset(m_bytes.data() + CountSize + size_t(m_count) * sizeof(TFrameRec), 0,
            size_t(count - m_count) * sizeof(TFrameRec));
    }
    m_count = count;
    const qint32 n = count;
    std::memcpy(m_bytes.data(), &n, sizeof n);
}

// Needs a non-empty array, since resize(0) frees the block.
TFrameRec *TFrameArray::records()
{
    return reinterpret_cast<TFrameRec *>(m_bytes.data() + CountSize);
}

const TFrameRec *TFrameArray::records() const
{
    return reinterpret_cast<const TFrameRec *>(m_bytes.data() + CountSize);
}

// OnlineData and the exchange records keep their contents.
void ClearDeviceStores()
{
    DeviceObjects.clear();
    SensorObjects.clear();
    LimitSets.clear();
}
