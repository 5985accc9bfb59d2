// Velmo32: the gas table. Gas names, unit texts and language names as zero-terminated 8-bit
// (Windows-1252) texts, written into a caller's buffer and never beyond the size given.
// Language 0 is German, every other language code English.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VELMO32_BUILD)
#define VELMO32_API __attribute__((visibility("default")))
#else
#define VELMO32_API
#endif

// The name of the language Lang.
VELMO32_API void VelmoLanguageName(uint16_t Lang, char *Buf, uint16_t Size);
// The name of gas GasNo in language Lang; an unknown number gives the number itself.
VELMO32_API void VelmoGasName(uint16_t Lang, uint16_t GasNo, char *Buf, uint32_t Size);
// Unit text Index in language Lang; reserved and unknown indices give the index itself.
VELMO32_API void VelmoUnitText(uint16_t Lang, uint16_t Index, char *Buf, uint32_t Size);
// The number of unit texts: indices run from 0 to this number - 1.
VELMO32_API uint32_t VelmoUnitCount(void);

#ifdef __cplusplus
}
#endif
