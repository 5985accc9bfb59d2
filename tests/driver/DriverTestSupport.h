// Helpers of the driver tests: a line between the driver and the simulated instrument.
#pragma once

#include "SimInstrument.h"
#include "SimLine.h"
#include "Vt31link.h"

#include <QByteArray>

#include <cstring>

namespace drivertest {

using simline::feedBytes;
using simline::nativeRequest;
using simline::replyData;
using simline::replyDlc;
using simline::requestDlc;
inline constexpr auto callerRecord = &simline::callerRecord<TFrameRec>;
using Line = simline::Line<TRxContext>;

inline void resetContext(TRxContext &ctx)
{
    ctx.Reply.State = 0;
    ctx.RecvCounter = 0;
}

} // namespace drivertest

namespace drivertest {

// Records handed to the driver as the program hands them: the count as a 32-bit integer
// directly in front of the first record.
class RecordArray
{
public:
    explicit RecordArray(int count)
        : m_bytes(sizeof(int32_t) + size_t(count) * sizeof(TFrameRec), 0)
    {
        const int32_t n = count;
        std::memcpy(m_bytes.data(), &n, sizeof(n));
    }

    int count() const
    {
        int32_t n = 0;
        std::memcpy(&n, m_bytes.data(), sizeof(n));
        return n;
    }

    TFrameRec *first() { return reinterpret_cast<TFrameRec *>(m_bytes.data() + sizeof(int32_t)); }
    TFrameRec &operator[](int i) { return first()[i]; }

private:
    QByteArray m_bytes;
};

// Everything a datalogger read-out hands to DlToFile, read from the instrument over the line.
struct ReadOut
{
    explicit ReadOut(Line &line, const char *user = "USER 3")
        : sensors(8)
        , limitSets(34)
        , blocks(int(line.sim.recorderBlocks().size()))
        , userName(user)
    {
        line.read(1);
        deviceInfo = line.ctx.Reply;
        for (int ch = 0; ch < 8; ++ch) {
            line.read(uint8_t(10 + ch));
            sensors[ch] = line.ctx.Reply;
        }
        for (int k = 0; k < 34; ++k) {
            line.read(5, QByteArray(1, char(k)));
            limitSets[k] = line.ctx.Reply;
        }
        TFrameRec rec {};
        ReadObj21(&rec, 'S');
        for (int guard = 0; guard < 100000 && line.send(rec) == 0x20; ++guard) {
            if (replyDlc(line.ctx.Reply) == 0)
                break;
            const int n = line.ctx.Reply.Data[0] | (line.ctx.Reply.Data[1] << 8);
            if (n >= 1 && n <= blocks.count())
                blocks[n - 1] = line.ctx.Reply;
            ReadObj21(&rec, 'N');
        }
        params.DeviceInfo = deviceInfo.Data;
        params.UserName = userName.constData();
        std::memcpy(&params.Serial, deviceInfo.Data + 7, 4);
        std::memcpy(&params.Version, deviceInfo.Data + 5, 2);
        params.Language = deviceInfo.Data[15] & 0x0F;
        params.Sensors = sensors.first();
        params.LimitSets = limitSets.first();
    }

    TFrameRec deviceInfo {};
    RecordArray sensors;
    RecordArray limitSets;
    RecordArray blocks;
    QByteArray userName;
    TDlToFileParams params {};
};

} // namespace drivertest
