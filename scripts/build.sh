#!/usr/bin/env bash
# build.sh <folder> <build type> [cmake options...]: configures once, then builds.
# ccache, when present, keeps repeated builds quick; paths are taken relative to the
# checkout, so every checkout of the project shares one cache.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; type="$2"; shift 2
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$here"
    export CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@"
fi
cmake --build "$dir" --parallel "$(nproc)"
