// The routines the program imports from the gas table Velmo32: gas names, unit texts and
// language names as zero-terminated 8-bit (Windows-1252) texts in the caller's buffer, never
// beyond the size given. The library is bound when the program is loaded. Code of the program
// includes this header, never the library's own.
#pragma once

#include <stdint.h>

extern "C" {
void VelmoLanguageName(uint16_t Lang, char *Buf, uint16_t Size);
void VelmoGasName(uint16_t Lang, uint16_t GasNo, char *Buf, uint32_t Size);
void VelmoUnitText(uint16_t Lang, uint16_t Index, char *Buf, uint32_t Size);
uint32_t VelmoUnitCount(void);
}
