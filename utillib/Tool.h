// ZelTool: time, decimal-value, byte-order and fixed-width text routines.
// Every routine has C linkage and is exported by name. Text arguments are caller-owned,
// zero-terminated 8-bit buffers that the routines change in place.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZELTOOL_BUILD)
#define ZELTOOL_API __attribute__((visibility("default")))
#else
#define ZELTOOL_API
#endif

ZELTOOL_API int32_t SysTimeSek(void);
ZELTOOL_API double SekToDateTime(int32_t Sek);
ZELTOOL_API int32_t DateTimeToSek(double DT);
ZELTOOL_API double ScalVal(double A, double B, double C);
ZELTOOL_API double Exp10(double X);
ZELTOOL_API int32_t GetDZP(int8_t Exp);
ZELTOOL_API double GetRealVal(int32_t Mant, int8_t Exp);
ZELTOOL_API bool CmpBuffer(const uint8_t *A, const uint8_t *B, int32_t Len);
ZELTOOL_API int32_t GetSysLang(void);
ZELTOOL_API uint8_t *Swap2(uint8_t *P);
ZELTOOL_API uint8_t *Swap4(uint8_t *P);
ZELTOOL_API char *StrFillR(char *S, int32_t Len);
ZELTOOL_API char *StrFillL(char *S, int32_t Len);
ZELTOOL_API char *StrSplitt(char *S, int32_t N, int32_t Sep);
ZELTOOL_API char *StrFillRChar(char *S, int32_t Len, int32_t Ch);
ZELTOOL_API char *StrFillLChar(char *S, int32_t Len, int32_t Ch);
ZELTOOL_API char *SubStr(char *Src, char *Dest, int32_t Sep, int32_t MaxLen);

#ifdef __cplusplus
}
#endif
