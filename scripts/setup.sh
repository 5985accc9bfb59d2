#!/usr/bin/env bash
# setup.sh [packages...]: installs every distribution package the build, the tests and the
# benchmarks need, and the further packages named (fuzz.sh asks for clang and its libFuzzer and
# sanitizer runtimes, which clang only recommends). Quick when everything is present; waits for
# a package lock held by someone else.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation xvfb xauth poppler-utils
    # xdg-open opens the registered data files in the tests; without a desktop it reads a
    # file's MIME type with mimetype (libfile-mimeinfo-perl).
    xdg-utils libfile-mimeinfo-perl
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
lock=(-o DPkg::Lock::Timeout=900)

# apt-get update has no lock timeout of its own: retry while another apt holds the lists.
for attempt in $(seq 1 90); do
    if $sudo apt-get "${lock[@]}" update -q; then break; fi
    [ "$attempt" -eq 90 ] && { echo "setup: apt-get update failed" >&2; exit 1; }
    sleep 10
done
$sudo apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
