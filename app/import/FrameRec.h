// The request/reply record of the instrument, the receive context shared with the driver
// Vt31link, the reply states and the bus frame that carries a record through the docking
// station. The byte layouts are fixed: the driver reads and writes these records as bytes.
#pragma once

#include <QtGlobal>

#include <cstddef>

// Largest data part of one record.
constexpr int FrameDataMax = 290;

// One instrument request or reply, copied whole wherever it is kept. Bytes 2 to 10 + Dlc
// are the driver's native frame (Dlc + 9 bytes).
struct TFrameRec
{
    quint8 State; // reply state, see RxState*
    quint8 Mode; // reply mode as the driver decoded it; 5 is an acknowledgement
    quint8 NativeHeader[4];
    quint8 Obj;
    // Built request: mode (top 3 bits) and Dlc (low 13 bits), high byte first. Request data
    // set up by a caller, and a decoded reply: Dlc as a little-endian word.
    quint8 ModeDlc[2];
    // Dlc data bytes, followed by the two bytes of the native checksum.
    quint8 Data[FrameDataMax + 2];
};

static_assert(sizeof(TFrameRec) == 301);
static_assert(offsetof(TFrameRec, State) == 0);
static_assert(offsetof(TFrameRec, Mode) == 1);
static_assert(offsetof(TFrameRec, NativeHeader) == 2);
static_assert(offsetof(TFrameRec, Obj) == 6);
static_assert(offsetof(TFrameRec, ModeDlc) == 7);
static_assert(offsetof(TFrameRec, Data) == 9);

// Mode and Dlc of a request as the driver built it (high byte first).
inline quint16 requestModeDlc(const TFrameRec &rec)
{
    return static_cast<quint16>(rec.ModeDlc[0] << 8 | rec.ModeDlc[1]);
}
inline int requestDlc(const TFrameRec &rec)
{
    return requestModeDlc(rec) & 0x1FFF;
}
inline int requestMode(const TFrameRec &rec)
{
    return requestModeDlc(rec) >> 13;
}
// Dlc of a decoded reply, or of request data prepared by a caller (little-endian).
inline int recordDlc(const TFrameRec &rec)
{
    return rec.ModeDlc[0] | rec.ModeDlc[1] << 8;
}

// The receive context that CharsToBuffer advances. Packed: its offsets are shared with the
// driver, and RxTime would otherwise pull the size up to a multiple of 8.
#pragma pack(push, 1)
struct TRxContext
{
    double RxTime; // days since 1899-12-30 at which the reply was received
    qint32 RecvCounter; // the driver's receive counter, set to 0 before each command
    quint8 Reserved[2]; // never touched by the program
    TFrameRec Reply;
};
#pragma pack(pop)

static_assert(sizeof(TRxContext) == 315);
static_assert(offsetof(TRxContext, RxTime) == 0);
static_assert(offsetof(TRxContext, RecvCounter) == 8);
static_assert(offsetof(TRxContext, Reserved) == 12);
static_assert(offsetof(TRxContext, Reply) == 14);

// Reply states (TRxContext.Reply.State). 1 to 10h are the driver's receiving states; from
// 11h on the reply is complete; (state AND 11h) = 11h marks a checksum error.
constexpr quint8 RxStateIdle = 0x00;
constexpr quint8 RxStateComplete = 0x11;
constexpr quint8 RxStateNoReply = 0x42;
constexpr quint8 RxStateCancelled = 0xFF;

inline bool rxStateReceiving(quint8 state)
{
    return state > RxStateIdle && state < RxStateComplete;
}
inline bool rxStateCancelled(quint8 state)
{
    return state == RxStateCancelled;
}
inline bool rxStateChecksumError(quint8 state)
{
    return state != RxStateCancelled && (state & 0x11) == 0x11;
}
// A complete reply that the engine may store.
inline bool rxStateGood(quint8 state)
{
    return state >= RxStateComplete && state != RxStateNoReply && state != RxStateCancelled
        && (state & 0x11) != 0x11;
}
