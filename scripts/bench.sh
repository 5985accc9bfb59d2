#!/usr/bin/env bash
# Release build, then every benchmark program once; prints "name ratio goal" per figure.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build-release" Release >&2
status=0
for prog in "$here"/build-release/bench/bench_*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    "$prog" || status=1
done
exit $status
