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
