// The device data stores: the last reply of each configuration object, the sensors, the alarm
// limit sets, the online values, and the records of the receive and bus exchanges.
#pragma once

#include "FrameRec.h"

#include <QtGlobal>

#include <vector>

// A growable array of records that the driver can take as it is: the record count as a 32-bit
// integer lies directly in front of the first record. New records are zero-filled.
class TFrameArray
{
public:
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    bool contains(int index) const { return index >= 0 && index < m_count; }
    void resize(int count);
    void clear() { resize(0); }

    TFrameRec &operator[](int index) { return records()[index]; }
    const TFrameRec &operator[](int index) const { return records()[index]; }
    // The first record, with the count in front of it; nullptr when empty.
    TFrameRec *data() { return m_count ? records() : nullptr; }
    const TFrameRec *data() const { return m_count ? records() : nullptr; }

private:
    static constexpr size_t CountSize = sizeof(qint32);
    TFrameRec *records();
    const TFrameRec *records() const;

    std::vector<quint8> m_bytes;
    int m_count = 0;
};

// Entry 0 object 1 (device information), 1 object 4 (set-up), 2 unused, 3 object 20
// (datalogger options).
extern TFrameArray DeviceObjects;
// Entry i: object 10 + i.
extern TFrameArray SensorObjects;
// Entry k: the object 5 reply whose data byte 0 is k.
extern TFrameArray LimitSets;
// The first 88 data bytes of the last object 30 reply.
constexpr int OnlineDataSize = 88;
extern quint8 OnlineData[OnlineDataSize];

// The one receive context of the program, handed to the driver's CharsToBuffer.
extern TRxContext RxContext;
// The bus frames occupy these records from byte 3 on.
extern TFrameRec BusTxFrame;
extern TFrameRec BusRxFrame;

// Reply time-out of the direct line in ticks of the device window's 200 ms timer.
constexpr qint32 DefaultReplyTimeoutTicks = 10;
extern qint32 ReplyTimeoutTicks;

// Empties the four stores (the window's destruction and the program's end).
void ClearDeviceStores();
