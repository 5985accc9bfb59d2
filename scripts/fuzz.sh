#!/usr/bin/env bash
# fuzz.sh <target> [seconds]: builds the libFuzzer programs with clang (installed when missing)
# and fuzzes one target, starting from its committed corpus. New corpus entries go to
# build-fuzz/new-corpus/<target>; copy the ones worth keeping to fuzz/corpus/<target>.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: fuzz.sh <target> [seconds]" >&2; exit 2; }
"$here/scripts/setup.sh" clang
CC=clang CXX=clang++ "$here/scripts/build.sh" "$here/build-fuzz" Debug \
    -DENABLE_SANITIZERS=ON -DBUILD_BENCHMARKS=OFF >&2
target="$1"; seconds="${2:-60}"
found="$here/build-fuzz/new-corpus/$target"
mkdir -p "$found" "$here/fuzz/corpus/$target"
trap 'echo "fuzz.sh: new corpus entries of $target are in $found" >&2' EXIT
"$here/build-fuzz/bin/${target}_fuzzer" -max_total_time="$seconds" "$found" "$here/fuzz/corpus/$target"
