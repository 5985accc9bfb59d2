/*
 * Turns caller-owned records into request frames, passes received bytes to the receive machine,
 * and hands a datalogger read-out to the decoder and the file writer. The request routines fill in
 * object, data and length; buildRequest then completes the frame, so it comes last.
 */
#include "Vt31link.h"

#include "DataFileWriter.h"
#include "DlDecode.h"
#include "NativeFrame.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>

using namespace vt31link;

namespace {

// The caller stores Dlc low byte first, but buildRequest leaves the mode/length word high byte
// first. Set Dlc again before reusing a record: a write of 18 bytes leaves 40h 12h, which would
// read back here as 1240h.
int callerDlc(const TFrameRec &rec)
{
    return rec.ModeDlc[0] | (rec.ModeDlc[1] << 8);
}

// Counts calendar days and wall-clock time, so no UTC offset enters: 00:00:10 on 2 January 1980
// gives 86410.
int32_t localInstrumentSecondsNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = QDate(1980, 1, 1).daysTo(now.date());
    return int32_t(days * 86400 + now.time().msecsSinceStartOfDay() / 1000);
}

} // namespace

extern "C" {

void ReadObject(TFrameRec *Rec, int32_t Obj)
{
    if (!Rec)
        return;
    Rec->Obj = uint8_t(Obj);
    buildRequest(*Rec, ModeRead, 0);
}

void ReadObjDat(TFrameRec *Rec)
{
    if (!Rec)
        return;
    buildRequest(*Rec, ModeRead, callerDlc(*Rec));
}

void WriteObj(TFrameRec *Rec)
{
    if (!Rec)
        return;
    buildRequest(*Rec, ModeWrite, callerDlc(*Rec));
}

void WriteObjKey(TFrameRec *Rec, uint8_t Key, uint8_t Press)
{
    if (!Rec)
        return;
    Rec->Obj = KeyObject;
    Rec->Data[0] = Key;
    Rec->Data[1] = Press;
    buildRequest(*Rec, ModeCommand, 2);
}

void SetObj20(TFrameRec *Rec)
{
    if (!Rec)
        return;
    Rec->Obj = RecorderOptionsObject;
    buildRequest(*Rec, ModeWrite, 18);
}

void WriteObj21(TFrameRec *Rec, int32_t Cmd)
{
    if (!Rec)
        return;
    Rec->Obj = RecorderObject;
    Rec->Data[0] = uint8_t(Cmd);
    buildRequest(*Rec, ModeCommand, 1);
}

void ReadObj21(TFrameRec *Rec, int32_t Cmd)
{
    if (!Rec)
        return;
    Rec->Obj = RecorderObject;
    Rec->Data[0] = uint8_t(Cmd);
    buildRequest(*Rec, ModeRead, 1);
}

void SetTime(TFrameRec *Rec)
{
    if (!Rec)
        return;
    const auto now = uint32_t(localInstrumentSecondsNow());
    Rec->Obj = ClockObject;
    // Low byte first: 86410 (1518Ah) is stored as 8Ah 51h 01h 00h.
    for (int i = 0; i < 4; ++i)
        Rec->Data[i] = uint8_t(now >> (8 * i));
    buildRequest(*Rec, ModeWrite, 4);
}

void CharsToBuffer(TRxContext *Ctx, const uint8_t *Chars, int32_t Count)
{
    if (!Ctx || !Chars)
        return;
    for (int32_t i = 0; i < Count; ++i)
        receiveByte(*Ctx, Chars[i]);
}

void FillBuffer(TFrameRec *Rec)
{
    if (!Rec)
        return;
    auto *f = reinterpret_cast<uint8_t *>(Rec) + 2;
    // The top three bits of this word hold the mode, the low 13 the length.
    int dlc = ((f[5] << 8) | f[6]) & 0x1FFF;
    bool damaged = false;
    if (dlc > MaxDlc) {
        // No record holds such a reply: keep what fits and let the checksum reject it.
        dlc = MaxDlc;
        f[5] = uint8_t((f[5] & 0xE0) | (dlc >> 8));
        f[6] = uint8_t(dlc & 0xFF);
        damaged = true;
    }
    f[0] = Sync1;
    f[1] = Sync2;
    f[2] = DirAnswer;
    f[3] = headerCheck(DirAnswer, f[4], f[5], f[6]);
    uint16_t sum = nativeChecksum(f, 7 + dlc);
    // The inverted sum can never equal the right one, so the cut reply cannot pass as complete.
    if (damaged)
        sum = uint16_t(~sum);
    // At 290 data bytes the second checksum byte lands on the last byte of the 301-byte record.
    f[7 + dlc] = uint8_t(sum >> 8);
    f[8 + dlc] = uint8_t(sum & 0xFF);
}

void DlToFile(const TDlToFileParams *Params, const TFrameRec *FirstBlock, char *NameBuffer)
{
    if (!NameBuffer)
        return;
    // Emptied first, so every early return leaves an empty name.
    NameBuffer[0] = '\0';
    if (!Params || !FirstBlock) {
        errno = EINVAL;
        return;
    }
    const DecodedLog log = decodeReadOut(*Params, FirstBlock);
    const QByteArray path = writeReadOutFile(log, VT31_NAME_BUFFER);
    if (path.isEmpty() || path.size() >= VT31_NAME_BUFFER)
        return; // writeReadOutFile removes a file whose name does not fit, errno says why
    std::memcpy(NameBuffer, path.constData(), size_t(path.size()));
    NameBuffer[path.size()] = '\0';
}

} // extern "C"
