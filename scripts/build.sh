#!/usr/bin/env bash
# build.sh <folder> <build type> [cmake options...]: configures once, then builds everything,
# or only the targets named in BUILD_TARGETS (blank-separated) and what they need;
# KESTROVA_JOBS sets the number of parallel compiles (default: the processor count).
# ccache, when present, keeps repeated builds quick; paths are taken relative to the
# checkout, so every checkout of the project shares one cache.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; type="$2"; shift 2
launcher=()
if command -v ccache >/dev/null 2>&1; then
    # Given to every compile through the launcher, so that a plain "cmake --build" of the
    # tree uses them too. Precompiled headers need the sloppiness: ccache cannot see into them.
    ccache="env;CCACHE_BASEDIR=$here;CCACHE_NOHASHDIR=1"
    ccache+=";CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    ccache+=";ccache"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$ccache" -DCMAKE_CXX_COMPILER_LAUNCHER="$ccache")
fi
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@"
fi
targets=()
for t in ${BUILD_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$dir" --parallel "${KESTROVA_JOBS:-$(nproc)}" "${targets[@]}"
