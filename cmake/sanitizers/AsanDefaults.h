// The AddressSanitizer setting every program of a sanitizer build starts with.
//
// The runtimes of GCC up to 13 and LLVM up to 16 follow each dynamic TLS block through their
// __tls_get_addr interceptor. A block whose address modulo the page size equals the size of a
// header glibc stopped writing in 2.25 is taken for one that has it: the two words before it
// are read as the block's range, and the leak check at the exit then faults scanning that
// range ("LeakSanitizer has encountered a fatal error") after a run that passed. Where a block
// lands depends on the machine, so the interception stays off; the leak check still scans the
// static TLS, stacks and heap. Drop this once the distribution's runtimes are fixed.
#pragma once

#define KESTROVA_ASAN_NO_TLS_INTERCEPTION "intercept_tls_get_addr=0"
