#!/usr/bin/env bash
# fuzz.sh <target> [seconds]: builds the libFuzzer programs with clang and fuzzes one target,
# starting from (and adding to) its committed corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is not installed" >&2; exit 1; }
CC=clang CXX=clang++ "$here/scripts/build.sh" "$here/build-fuzz" Debug \
    -DENABLE_SANITIZERS=ON -DBUILD_BENCHMARKS=OFF >&2
target="$1"; seconds="${2:-60}"
work="$(mktemp -d)"
"$here/build-fuzz/bin/${target}_fuzzer" -max_total_time="$seconds" "$work" "$here/fuzz/corpus/$target"
