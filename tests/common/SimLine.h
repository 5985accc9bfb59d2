// The simulated instrument on a line without timing: a request record goes in as the driver
// built it, the answer is decoded by the driver byte by byte, as the program's engine decodes
// it. For the driver's own record types and for the program's (FrameRec.h), which have the same
// bytes; the driver's routines are found by the record type.
#pragma once

#include "SimInstrument.h"

#include <QByteArray>

#include <cstring>

namespace simline {

// Dlc of a request as the driver built it (mode and Dlc, high byte first).
template <class Record>
int requestDlc(const Record &rec)
{
    return ((rec.ModeDlc[0] << 8) | rec.ModeDlc[1]) & 0x1FFF;
}

// Dlc of a decoded reply, or of request data a caller set up (little-endian).
template <class Record>
int replyDlc(const Record &rec)
{
    return rec.ModeDlc[0] | (rec.ModeDlc[1] << 8);
}

// The native frame of a built request.
template <class Record>
QByteArray nativeRequest(const Record &rec)
{
    return QByteArray(reinterpret_cast<const char *>(&rec) + 2, requestDlc(rec) + 9);
}

// The data bytes of a decoded reply.
template <class Record>
QByteArray replyData(const Record &rec)
{
    return QByteArray(reinterpret_cast<const char *>(rec.Data), replyDlc(rec));
}

// A request record with the caller's fields set, as for ReadObjDat and WriteObj.
template <class Record>
Record callerRecord(quint8 obj, const QByteArray &data)
{
    Record rec {};
    rec.Obj = obj;
    rec.ModeDlc[0] = quint8(data.size() & 0xFF);
    rec.ModeDlc[1] = quint8(data.size() >> 8);
    std::memcpy(rec.Data, data.constData(), size_t(data.size()));
    return rec;
}

// Hands bytes to CharsToBuffer one at a time, as the program does.
template <class Context>
void feedBytes(Context &ctx, const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto b = quint8(c);
        CharsToBuffer(&ctx, &b, 1);
    }
}

template <class Context>
struct Line
{
    using Record = decltype(Context::Reply);

    explicit Line(const vt31sim::SimOptions &options = {})
        : sim(options)
    {
    }

    // The reply state; the decoded reply is in ctx.Reply.
    int send(const Record &request)
    {
        ctx = Context {};
        lastAnswer = sim.feed(nativeRequest(request));
        feedBytes(ctx, lastAnswer);
        return ctx.Reply.State;
    }

    // The reply record to a read of the object, with a selector for the objects that take one.
    Record reply(quint8 obj, const QByteArray &selector = {})
    {
        Record rec = callerRecord<Record>(obj, selector);
        if (selector.isEmpty())
            ReadObject(&rec, obj);
        else
            ReadObjDat(&rec);
        send(rec);
        return ctx.Reply;
    }

    // Its data bytes.
    QByteArray read(quint8 obj, const QByteArray &selector = {})
    {
        return replyData(reply(obj, selector));
    }

    vt31sim::SimInstrument sim;
    Context ctx {};
    QByteArray lastAnswer;
};

} // namespace simline
