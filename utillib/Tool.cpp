// ZelTool: the routines of the unit Tool. No state, no allocation that outlives a call.
#include "Tool.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace {

constexpr long double kSecondsPerDay = 86400.0L;
constexpr long double kDay1980 = 29221.0L; // 1980-01-01 as a date-time value
constexpr long double kLn10 = 2.302585092994045684017991454684364208L;

// Seconds since 1980 of a date-time value, rounded to nearest with ties to even. The low
// 32 bits of the 64-bit result are kept; a value that is not a number or whose seconds do
// not fit 64 bits gives 0 instead of raising a floating-point fault.
int32_t dateTimeToSeconds(long double dt)
{
    if (std::isnan(dt))
        return 0;
    const long double secs = std::nearbyint((dt - kDay1980) * kSecondsPerDay);
    // 2^63 is exact in long double; the valid range is [-2^63, 2^63).
    constexpr long double kLimit = 9223372036854775808.0L;
    if (!(secs >= -kLimit && secs < kLimit))
        return 0;
    const auto wide = static_cast<int64_t>(secs);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

// The first Len characters of S (none when Len <= 0), padded with Ch to exactly Len
// characters, on the right or on the left.
char *fillTo(char *S, int32_t Len, int32_t Ch, bool left)
{
    if (Len <= 0) {
        S[0] = '\0';
        return S;
    }
    const size_t len = static_cast<size_t>(Len);
    const size_t have = strnlen(S, len);
    const size_t pad = len - have;
    const char ch = static_cast<char>(Ch & 0xFF);
    if (left && pad > 0) {
        std::memmove(S + pad, S, have);
        std::memset(S, ch, pad);
    } else if (pad > 0) {
        std::memset(S + have, ch, pad);
    }
    S[len] = '\0';
    return S;
}

} // namespace

extern "C" {

int32_t SysTimeSek(void)
{
    timeval tv {};
    gettimeofday(&tv, nullptr);
    const time_t now = tv.tv_sec;
    tm local {};
    localtime_r(&now, &local);
    // Naive local date-time value, as a clock on the wall shows it.
    tm civil = local;
    civil.tm_isdst = 0;
    const long long days = static_cast<long long>(timegm(&civil)) / 86400LL + 25569LL;
    const long double dayFraction
            = (local.tm_hour * 3600.0L + local.tm_min * 60.0L + local.tm_sec
               + tv.tv_usec / 1000 / 1000.0L)
            / kSecondsPerDay;
    const double dt = static_cast<double>(static_cast<long double>(days) + dayFraction);
    return dateTimeToSeconds(dt);
}

double SekToDateTime(int32_t Sek)
{
    return static_cast<double>(static_cast<long double>(Sek) / kSecondsPerDay + kDay1980);
}

int32_t DateTimeToSek(double DT)
{
    return dateTimeToSeconds(DT);
}

double ScalVal(double A, double B, double C)
{
    return static_cast<double>(static_cast<long double>(A) * B + C);
}

double Exp10(double X)
{
    return static_cast<double>(std::exp(static_cast<long double>(X) * kLn10));
}

int32_t GetDZP(int8_t Exp)
{
    return Exp <= 0 ? -static_cast<int32_t>(Exp) : 0;
}

double GetRealVal(int32_t Mant, int8_t Exp)
{
    const double factor = Exp10(Exp);
    return static_cast<double>(static_cast<long double>(Mant) * factor);
}

bool CmpBuffer(const uint8_t *A, const uint8_t *B, int32_t Len)
{
    const int64_t n = Len < 0 ? -static_cast<int64_t>(Len) : Len;
    for (int64_t i = 0; i < n; ++i) {
        if (A[i] != B[i])
            return false;
    }
    return true;
}

int32_t GetSysLang(void)
{
    // The user's language, by the usual precedence of the locale variables.
    const char *names[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        const bool german = (value[0] == 'd' || value[0] == 'D') && (value[1] == 'e' || value[1] == 'E')
                && (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@');
        return german ? 7 : 9;
    }
    return 9;
}

uint8_t *Swap2(uint8_t *P)
{
    const uint8_t b = P[0];
    P[0] = P[1];
    P[1] = b;
    return P + 2;
}

uint8_t *Swap4(uint8_t *P)
{
    uint8_t b = P[0];
    P[0] = P[3];
    P[3] = b;
    b = P[1];
    P[1] = P[2];
    P[2] = b;
    return P + 4;
}

char *StrFillRChar(char *S, int32_t Len, int32_t Ch)
{
    return fillTo(S, Len, Ch, false);
}

char *StrFillLChar(char *S, int32_t Len, int32_t Ch)
{
    return fillTo(S, Len, Ch, true);
}

char *StrFillR(char *S, int32_t Len)
{
    return StrFillRChar(S, Len, ' ');
}

char *StrFillL(char *S, int32_t Len)
{
    return StrFillLChar(S, Len, ' ');
}

char *StrSplitt(char *S, int32_t N, int32_t Sep)
{
    const int64_t len = static_cast<int64_t>(std::strlen(S));
    const int64_t want = static_cast<int64_t>(N) + 2;
    const int64_t padded = len < want ? want : len;
    const int64_t pad = padded - len;
    if (pad > 0) {
        std::memmove(S + pad, S, static_cast<size_t>(len));
        std::memset(S, ' ', static_cast<size_t>(pad));
    }
    // Before the last N characters; a negative N puts the separator at the end.
    int64_t at = padded - N;
    if (at > padded)
        at = padded;
    std::memmove(S + at + 1, S + at, static_cast<size_t>(padded - at));
    S[at] = static_cast<char>(Sep & 0xFF);
    S[padded + 1] = '\0';
    return S;
}

char *SubStr(char *Src, char *Dest, int32_t Sep, int32_t MaxLen)
{
    if (Src == nullptr || Dest == nullptr || MaxLen == 0)
        return Dest;
    const size_t len = std::strlen(Src);
    const char sep = static_cast<char>(Sep & 0xFF);
    const char *hit = static_cast<const char *>(std::memchr(Src, sep, len));
    const size_t tokenLen = hit ? static_cast<size_t>(hit - Src) : len;
    size_t keep = tokenLen;
    if (MaxLen > 0 && static_cast<size_t>(MaxLen) < keep)
        keep = static_cast<size_t>(MaxLen);
    std::memcpy(Dest, Src, keep);
    Dest[keep] = '\0';
    if (hit) {
        const size_t rest = len - tokenLen - 1;
        std::memmove(Src, Src + tokenLen + 1, rest + 1);
    } else {
        Src[0] = '\0';
    }
    return Dest;
}

} // extern "C"
