// Sanitizer defaults of the libFuzzer programs. Qt is built without frame pointers, so the
// fast unwinder follows whatever a Qt routine left in the frame register when it records the
// stack of an allocation made inside Qt: every run then stores new, bogus stacks and the
// program grows without end (about 1 KB a run) although nothing of the run is kept. The exact
// unwinder records the few real stacks once. The project's own default (AsanDefaults.h) comes
// with them. An ASAN_OPTIONS setting still wins.
#include "AsanDefaults.h"

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=10:" KESTROVA_ASAN_NO_TLS_INTERCEPTION;
}

// Leaks inside the platform's own libraries (never inside ours), as scripts/lsan.supp lists
// them for the tests: fontconfig keeps some of what it reads for the first text drawn, which
// the leak check at the end of a fuzzing run would otherwise report as a crash.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Core.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n";
}
