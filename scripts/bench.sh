#!/usr/bin/env bash
# Release build, then every benchmark program once; prints "name ratio goal" per figure.
# Then the "_busy_" figures: the same programs again beside a load that keeps every processor
# busy (one endless shell loop per processor, at the same priority), ended when they are done.
#
# Last comes one line, "bench: N of M figures within their goals". A figure is within its goal
# when its ratio is at most the goal (every figure is a cost against a baseline). The script fails (exit status 1) when a figure
# is not within its goal, busy ones included, when a figure has no measurement, or when a program
# fails; a program that fails before it names its figures adds none to M, so the line then also
# names the program.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build-release" Release >&2

load=()
stop_load() {
    [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null || true
    load=()
}
work="$(mktemp -d)"
trap 'stop_load; rm -rf "$work"' EXIT

total=0
within=0
missed=()
failed=()

# is_within RATIO GOAL: whether the figure is within its goal.
is_within() {
    # A ratio is printed as a plain decimal; anything else (nan, inf) is within no goal.
    [[ "$1" =~ ^[0-9]+(\.[0-9]+)?$ ]] || return 1
    awk -v r="$1" -v g="$2" 'BEGIN { exit !(r + 0 <= g + 0) }'
}

# bench PROGRAM [VARIABLE=VALUE...]: runs one program with the variables set; its output goes out
# as it comes, and its figures are counted.
bench() {
    local prog="$1" name
    shift
    name="$(basename "$prog")"
    # Standard output and error each pass through a copy kept for the count.
    if ! { { env "$@" "$prog" | tee "$work/out"; } 2>&1 >&3 | tee "$work/err" >&2; } 3>&1; then
        failed+=("$name")
    fi
    local line figure ratio goal rest
    while IFS= read -r line; do
        read -r figure ratio goal rest <<<"$line" || true
        if [ -z "$goal" ] || [ -n "$rest" ]; then
            echo "bench: $name printed a line that is no figure: $line" >&2
            failed+=("$name")
            continue
        fi
        total=$((total + 1))
        if is_within "$ratio" "$goal"; then
            within=$((within + 1))
        else
            missed+=("$figure")
        fi
    done <"$work/out"
    # A figure without a measurement is named on the error output and counts as missed.
    while IFS= read -r line; do
        if [[ "$line" =~ ^([^[:space:]]+):\ no\ measurement$ ]]; then
            total=$((total + 1))
            missed+=("${BASH_REMATCH[1]}")
        fi
    done <"$work/err"
}

for prog in "$here"/build-release/bench/bench_*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    bench "$prog"
done

for _ in $(seq 1 "$(nproc)"); do
    bash -c 'while :; do :; done' &
    load+=($!)
done
for prog in bench_graph bench_filewin; do
    bench "$here/build-release/bench/$prog" KESTROVA_BENCH_BUSY=1
done
stop_load

[ ${#missed[@]} -eq 0 ] || echo "bench: not within their goals: ${missed[*]}" >&2
summary="bench: $within of $total figures within their goals"
[ ${#failed[@]} -eq 0 ] || summary+=" ($(printf '%s\n' "${failed[@]}" | sort -u | paste -sd ' ') failed)"
echo "$summary"
[ ${#missed[@]} -eq 0 ] && [ ${#failed[@]} -eq 0 ]
