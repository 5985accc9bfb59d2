// Sanitizer defaults of the libFuzzer programs. Qt is built without frame pointers, so the
// fast unwinder follows whatever a Qt routine left in the frame register when it records the
// stack of an allocation made inside Qt: every run then stores new, bogus stacks and the
// program grows without end (about 1 KB a run) although nothing of the run is kept. The exact
// unwinder records the few real stacks once. An ASAN_OPTIONS setting still wins.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=10";
}
