// The routines the program imports from ZelTool. The library is bound when the program is
// loaded: without it, or without one of these names, the program does not start.
#pragma once

#include <stdint.h>

extern "C" {
double SekToDateTime(int32_t Sek);
int32_t DateTimeToSek(double DT);
double ScalVal(double A, double B, double C);
double Exp10(double X);
int32_t GetDZP(int8_t Exp);
double GetRealVal(int32_t Mant, int8_t Exp);
uint8_t *Swap2(uint8_t *P);
char *StrFillR(char *S, int32_t Len);
char *StrSplitt(char *S, int32_t N, int32_t Sep);
char *StrFillRChar(char *S, int32_t Len, int32_t Ch);
char *StrFillLChar(char *S, int32_t Len, int32_t Ch);
char *SubStr(char *Src, char *Dest, int32_t Sep, int32_t MaxLen);
}
