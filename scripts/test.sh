#!/usr/bin/env bash
# Installs what is missing, builds once and runs every test once, serial-line tests included:
# a Debug build with -Werror, AddressSanitizer and UndefinedBehaviorSanitizer, in build-test/.
# Then clang builds the libFuzzer programs, and each fuzzes a few seconds from its committed
# corpus (scripts/fuzz.sh --all, in build-fuzz/).
# The program and the benchmarks build plain, elsewhere (scripts/run.sh, scripts/bench.sh).
# KESTROVA_JOBS sets the number of parallel compiles and tests (default: the processor count).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -gt 0 ]; then
    echo "usage: $0 (no options: every run is the sanitizer run)" >&2
    exit 2
fi
"$here/scripts/setup.sh"

dir="$here/build-test"
# No test needs a benchmark program. CI in the environment makes warnings errors, as in every
# CI build (CMakeLists.txt).
CI=1 "$here/scripts/build.sh" "$dir" Debug -DENABLE_SANITIZERS=ON -DBUILD_BENCHMARKS=OFF
status=0
# The fuzz programs need clang, and none of the objects above; a finding fails the run.
CI=1 "$here/scripts/fuzz.sh" --all 5 || status=1
# intercept_tls_get_addr=0: the distribution's sanitizer runtimes misread some dynamic TLS blocks,
# and the leak check then crashes at the exit of a run that passed, depending on where the
# machine placed them (cmake/sanitizers/AsanDefaults.h, which every program also carries).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
cd "$dir"
jobs="${KESTROVA_JOBS:-$(nproc)}"
ctest --output-on-failure --parallel "$jobs" --timeout 600 -LE serial || status=1
# Serial-line tests keep real timing limits (110 ms of silence ends a reply); on a loaded
# machine a stall can break one, so a failed one gets two more tries (the label "serial", see
# tests/CMakeLists.txt). They run last, on a quieter machine.
ctest --output-on-failure --parallel "$jobs" --timeout 600 -L serial --repeat until-pass:3 \
    || status=1
exit $status
