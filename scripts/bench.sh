#!/usr/bin/env bash
# Release build, then every benchmark program once; prints "name ratio goal" per figure.
# Then the "_busy_" figures: the same programs again beside a load that keeps every processor
# busy (one endless shell loop per processor, at the same priority), ended when they are done.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build-release" Release >&2
status=0
for prog in "$here"/build-release/bench/bench_*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    "$prog" || status=1
done

load=()
stop_load() {
    [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null || true
    load=()
}
trap stop_load EXIT
for _ in $(seq 1 "$(nproc)"); do
    bash -c 'while :; do :; done' &
    load+=($!)
done
for prog in bench_graph bench_filewin; do
    KESTROVA_BENCH_BUSY=1 "$here/build-release/bench/$prog" || status=1
done
stop_load
exit $status
