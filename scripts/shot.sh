#!/usr/bin/env bash
# shot.sh FILE [PNG]: starts KestrovaII headless on a data file and writes a screenshot of the
# program window (default: a new file under /tmp); prints the path. For looking at the graph.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ]; then
    echo "usage: $0 FILE [PNG]" >&2
    exit 2
fi
file="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
png="${2:-$(mktemp -d)/kestrova-shot.png}"
case "$png" in /*) ;; *) png="$PWD/$png" ;; esac
# Always on a virtual display, whatever display this shell has.
unset DISPLAY WAYLAND_DISPLAY
KESTROVA_SCREENSHOT="$png" "$here/scripts/run.sh" "$file" >/dev/null
echo "$png"
