#!/usr/bin/env bash
# fuzz.sh <target> [seconds]: builds the libFuzzer program of one target with clang (installed
# when missing) and fuzzes it, starting from its committed corpus. New corpus entries go to
# build-fuzz/new-corpus/<target>, a finding to build-fuzz/findings/; copy the entries worth
# keeping to fuzz/corpus/<target>.
# fuzz.sh --all [seconds]: builds every libFuzzer program and fuzzes each target in turn from
# its committed corpus, for a few seconds each (default 5); scripts/test.sh runs this. The new
# entries go to build-fuzz/check/, never into fuzz/corpus. A finding (crash, leak, timeout, out
# of memory) fails it, with the path of the input that shows it.
# Only the libFuzzer programs and the libraries they need are built, in build-fuzz/ (Debug,
# AddressSanitizer and UBSan); KESTROVA_JOBS sets the number of parallel compiles.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
usage() { echo "usage: fuzz.sh <target> [seconds] | fuzz.sh --all [seconds]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage

# The targets, as fuzz/<name>.cmake declares them with kestrova_add_fuzzer(<name> ...).
mapfile -t targets < <(sed -n 's/^ *kestrova_add_fuzzer(\([A-Za-z0-9_]*\).*/\1/p' \
    "$here"/fuzz/*.cmake)
dir="$here/build-fuzz"

# build <targets...>: their libFuzzer programs and what these need, nothing else.
build() {
    "$here/scripts/setup.sh" clang libclang-rt-dev
    CC=clang CXX=clang++ BUILD_TARGETS="${*/%/_fuzzer}" "$here/scripts/build.sh" "$dir" Debug \
        -DENABLE_SANITIZERS=ON -DBUILD_BENCHMARKS=OFF >&2
}

# A hang of one input longer than this is a finding; a few inputs of the corpus take seconds.
input_timeout=25

if [ "$1" != "--all" ]; then
    target="$1"; seconds="${2:-60}"
    [[ " ${targets[*]} " == *" $target "* ]] \
        || { echo "fuzz.sh: no target $target (targets: ${targets[*]})" >&2; exit 2; }
    build "$target"
    found="$dir/new-corpus/$target"
    mkdir -p "$found" "$dir/findings" "$here/fuzz/corpus/$target"
    trap 'echo "fuzz.sh: new corpus entries of $target are in $found" >&2' EXIT
    # libFuzzer's report names the file of a finding.
    "$dir/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout="$input_timeout" \
        -artifact_prefix="$dir/findings/" "$found" "$here/fuzz/corpus/$target"
    exit
fi

seconds="${2:-5}"
build "${targets[@]}"
status=0
for target in "${targets[@]}"; do
    # Each run starts afresh: its new entries in new/, its findings beside its log.
    work="$dir/check/$target"
    rm -rf "$work"
    mkdir -p "$work/new"
    if "$dir/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout="$input_timeout" \
        -artifact_prefix="$work/" "$work/new" "$here/fuzz/corpus/$target" \
        >"$work/log" 2>&1; then
        echo "fuzz: $target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/log")" >&2
        continue
    fi
    status=1
    tail -n 60 "$work/log" >&2
    findings=("$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*)
    for f in "${findings[@]}"; do
        [ -e "$f" ] || continue
        echo "fuzz: $target found a fault; input: $f" >&2
        echo "fuzz: replay it: $dir/bin/${target}_fuzzer $f" >&2
    done
    echo "fuzz: $target failed; its whole output: $work/log" >&2
done
exit $status
