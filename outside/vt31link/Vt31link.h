// Vt31link: the instrument driver. It builds request records, decodes replies byte by byte and
// writes a datalogger read-out into a data file. The eleven routines have C linkage and are
// exported by name; records are caller-owned and never allocated or freed here.
// The native protocol is described in README.md beside this file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VT31LINK_BUILD)
#define VT31LINK_API __attribute__((visibility("default")))
#else
#define VT31LINK_API
#endif

#pragma pack(push, 1)

// One request or reply record, 301 bytes. Bytes 2 to Dlc + 10 are the native frame.
typedef struct TFrameRec
{
    uint8_t State; // reply state (0 idle, 1-10h receiving, 11h and above complete)
    uint8_t Mode; // reply mode as decoded; 5 acknowledgement
    uint8_t NativeHeader[4];
    uint8_t Obj;
    uint8_t ModeDlc[2]; // request: mode << 13 | Dlc, high byte first; caller's / decoded: Dlc LE
    uint8_t Data[292]; // at most 290 data bytes, then the native checksum
} TFrameRec;

// The receive context that CharsToBuffer advances.
typedef struct TRxContext
{
    double RxTime; // days since 1899-12-30, local time, of the reply's last byte
    int32_t RecvCounter; // frame bytes received so far; the caller sets it to 0 with State
    uint8_t Reserved[2];
    TFrameRec Reply;
} TRxContext;

// Parameters of DlToFile. The addresses are pointer-sized here (the record is still packed).
typedef struct TDlToFileParams
{
    const uint8_t *DeviceInfo; // data bytes of the stored object 1 reply
    const char *UserName; // zero-terminated
    int32_t Serial; // object 1 data bytes 7-10
    uint16_t Version; // object 1 data bytes 5-6
    uint8_t Language; // low 4 bits of object 1 data byte 15
    const TFrameRec *Sensors; // first of the 8 sensor records (count in front)
    const TFrameRec *LimitSets; // first of the 34 limit-set records (count in front)
} TDlToFileParams;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TFrameRec) == 301, "TFrameRec is 301 bytes");
static_assert(offsetof(TFrameRec, Obj) == 6 && offsetof(TFrameRec, ModeDlc) == 7
        && offsetof(TFrameRec, Data) == 9,
    "TFrameRec layout");
static_assert(offsetof(TRxContext, RecvCounter) == 8 && offsetof(TRxContext, Reply) == 14,
    "TRxContext layout");
#endif

// Size of the name buffer that DlToFile fills.
#define VT31_NAME_BUFFER 261

VT31LINK_API void ReadObject(TFrameRec *Rec, int32_t Obj);
VT31LINK_API void ReadObjDat(TFrameRec *Rec);
VT31LINK_API void WriteObj(TFrameRec *Rec);
VT31LINK_API void WriteObjKey(TFrameRec *Rec, uint8_t Key, uint8_t Press);
VT31LINK_API void SetObj20(TFrameRec *Rec);
VT31LINK_API void WriteObj21(TFrameRec *Rec, int32_t Cmd);
VT31LINK_API void ReadObj21(TFrameRec *Rec, int32_t Cmd);
VT31LINK_API void SetTime(TFrameRec *Rec);
VT31LINK_API void CharsToBuffer(TRxContext *Ctx, const uint8_t *Chars, int32_t Count);
VT31LINK_API void FillBuffer(TFrameRec *Rec);
VT31LINK_API void DlToFile(
    const TDlToFileParams *Params, const TFrameRec *FirstBlock, char *NameBuffer);

#ifdef __cplusplus
}
#endif
