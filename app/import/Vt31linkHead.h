// The routines the program imports from the instrument driver Vt31link, declared over the
// program's own record types (FrameRec.h has the byte layouts the driver shares). The library
// is bound when the program is loaded. Code of the program includes this header, never the
// driver's own.
#pragma once

#include "FrameRec.h"

#include <stddef.h>
#include <stdint.h>

// What DlToFile needs besides the recorder blocks. Packed: the driver reads it by offsets.
// The addresses are pointer-sized on this platform, so the record is 39 bytes.
#pragma pack(push, 1)
struct TDlToFileParams
{
    const uint8_t *DeviceInfo; // data bytes of the stored object 1 reply
    const char *UserName; // zero-terminated 8-bit text
    int32_t Serial; // object 1 data bytes 7-10, unchanged
    uint16_t Version; // object 1 data bytes 5-6, unchanged
    uint8_t Language; // low 4 bits of object 1 data byte 15
    const TFrameRec *Sensors; // first of the 8 sensor records (count in front)
    const TFrameRec *LimitSets; // first of the 34 limit-set records (count in front)
};
#pragma pack(pop)

static_assert(sizeof(void *) != 8 || sizeof(TDlToFileParams) == 39);
static_assert(offsetof(TDlToFileParams, UserName) == sizeof(void *));
static_assert(offsetof(TDlToFileParams, Serial) == 2 * sizeof(void *));
static_assert(offsetof(TDlToFileParams, Version) == 2 * sizeof(void *) + 4);
static_assert(offsetof(TDlToFileParams, Language) == 2 * sizeof(void *) + 6);
static_assert(offsetof(TDlToFileParams, Sensors) == 2 * sizeof(void *) + 7);
static_assert(offsetof(TDlToFileParams, LimitSets) == 3 * sizeof(void *) + 7);

// Size of the buffer that DlToFile writes the read-out path into.
constexpr int DlToFileNameSize = 261;

extern "C" {
void ReadObject(TFrameRec *Rec, int32_t Obj);
void ReadObjDat(TFrameRec *Rec);
void WriteObj(TFrameRec *Rec);
void WriteObjKey(TFrameRec *Rec, uint8_t Key, uint8_t Press);
void SetObj20(TFrameRec *Rec);
void WriteObj21(TFrameRec *Rec, int32_t Cmd);
void ReadObj21(TFrameRec *Rec, int32_t Cmd);
void SetTime(TFrameRec *Rec);
void CharsToBuffer(TRxContext *Ctx, const uint8_t *Chars, int32_t Count);
void FillBuffer(TFrameRec *Rec);
// Writes the recorder blocks (FirstBlock: first record of an array with its count in front)
// as a data file in $XDG_DATA_HOME/KestrovaII/Read-outs and puts its path, zero-terminated,
// into Name (DlToFileNameSize bytes). When it writes nothing, Name is empty and errno says why.
void DlToFile(const TDlToFileParams *Params, const TFrameRec *FirstBlock, char *Name);
}
