// Linked into every program of a sanitizer build (CMakeLists.txt), so that a program run by
// hand behaves as under scripts/test.sh. An ASAN_OPTIONS setting still wins.
#include "AsanDefaults.h"

extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return KESTROVA_ASAN_NO_TLS_INTERCEPTION;
}
