#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh             Debug build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"

dir="$here/build"; opts=(); type=Debug
if [ "${1:-}" = "--sanitize" ]; then
    dir="$here/build-sanitize"; opts=(-DENABLE_SANITIZERS=ON -DBUILD_BENCHMARKS=OFF)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
"$here/scripts/build.sh" "$dir" "$type" "${opts[@]}"
export QT_QPA_PLATFORM=offscreen
cd "$dir"
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -LE serial || status=1
# Serial-line tests keep real timing limits (110 ms of silence ends a reply); on a loaded
# machine a stall can break one, so a failed one gets two more tries (the label "serial", see
# tests/CMakeLists.txt). They run last, on a quieter machine.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -L serial --repeat until-pass:3 \
    || status=1
exit $status
