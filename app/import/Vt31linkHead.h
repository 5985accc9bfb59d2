// The routines the program imports from the instrument driver Vt31link, declared over the
// program's own record types (FrameRec.h has the byte layouts the driver shares). The library
// is bound when the program is loaded. Code of the program includes this header, never the
// driver's own.
#pragma once

#include "FrameRec.h"

#include <stdint.h>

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
// DlToFile comes with the read-out and its parameter record.
}
