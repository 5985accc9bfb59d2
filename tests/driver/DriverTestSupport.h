// Helpers of the driver tests: a line between the driver and the simulated instrument.
#pragma once

#include "SimInstrument.h"
#include "Vt31link.h"

#include <QByteArray>

#include <cstring>

namespace drivertest {

inline int requestDlc(const TFrameRec &rec)
{
    return ((rec.ModeDlc[0] << 8) | rec.ModeDlc[1]) & 0x1FFF;
}

inline int replyDlc(const TFrameRec &rec)
{
    return rec.ModeDlc[0] | (rec.ModeDlc[1] << 8);
}

inline QByteArray nativeRequest(const TFrameRec &rec)
{
    return QByteArray(reinterpret_cast<const char *>(&rec) + 2, requestDlc(rec) + 9);
}

inline QByteArray replyData(const TFrameRec &rec)
{
    return QByteArray(reinterpret_cast<const char *>(rec.Data), replyDlc(rec));
}

// Hands bytes to CharsToBuffer one at a time, as the program does.
inline void feedBytes(TRxContext &ctx, const QByteArray &bytes)
{
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        CharsToBuffer(&ctx, &b, 1);
    }
}

inline void resetContext(TRxContext &ctx)
{
    ctx.Reply.State = 0;
    ctx.RecvCounter = 0;
}

// A request record with the caller's fields set, as for ReadObjDat and WriteObj.
inline TFrameRec callerRecord(uint8_t obj, const QByteArray &data)
{
    TFrameRec rec {};
    rec.Obj = obj;
    rec.ModeDlc[0] = static_cast<uint8_t>(data.size() & 0xFF);
    rec.ModeDlc[1] = static_cast<uint8_t>(data.size() >> 8);
    std::memcpy(rec.Data, data.constData(), static_cast<size_t>(data.size()));
    return rec;
}

// Sends a request record over the native line and decodes the answer.
struct Line
{
    explicit Line(const vt31sim::SimOptions &options = {})
        : sim(options)
    {
    }

    // Returns the reply state; the decoded reply is in ctx.Reply.
    int send(const TFrameRec &request)
    {
        ctx = TRxContext {};
        lastAnswer = sim.feed(nativeRequest(request));
        feedBytes(ctx, lastAnswer);
        return ctx.Reply.State;
    }

    QByteArray read(uint8_t obj, const QByteArray &selector = {})
    {
        TFrameRec rec = callerRecord(obj, selector);
        if (selector.isEmpty())
            ReadObject(&rec, obj);
        else
            ReadObjDat(&rec);
        send(rec);
        return replyData(ctx.Reply);
    }

    vt31sim::SimInstrument sim;
    TRxContext ctx {};
    QByteArray lastAnswer;
};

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
