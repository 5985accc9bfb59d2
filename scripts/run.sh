#!/usr/bin/env bash
# Installs what is missing, builds (Release) the program with the libraries it loads, and
# starts KestrovaII with the given files. Without a display the program runs on a virtual one
# for a few seconds and leaves a screenshot whose path is printed (build-release/screen.png,
# or KESTROVA_SCREENSHOT); given no file there, it opens a demo data file written for the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
# The program pulls in every library it binds; xshot takes the screenshot, mkdatafile writes
# data files to look at.
BUILD_TARGETS="KestrovaII xshot mkdatafile" "$here/scripts/build.sh" "$here/build-release" Release >&2
bin="$here/build-release/bin"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/KestrovaII" "$@"
fi

shot="${KESTROVA_SCREENSHOT:-$here/build-release/screen.png}"
display=":$((90 + RANDOM % 400))"
# A demo run: a home of its own with the default data folders in place, so the first start
# neither asks for them nor touches the real settings. It goes again when the run ends.
demo="$(mktemp -d)"
xvfb=""
app=""
cleanup() {
    for pid in $app $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$demo"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
mkdir -p "$demo/runtime" "$demo/config/KestrovaII" "$demo/Documents/KestrovaII/online"
# The file-type question stays away too.
printf '[Software\\Zel\\KestrovaII]\n"NoReg"=dword:00000001\n' \
    >"$demo/config/KestrovaII/HKEY_CURRENT_USER.reg"
chmod 700 "$demo/runtime"
export HOME="$demo" XDG_CONFIG_HOME="$demo/config" XDG_RUNTIME_DIR="$demo/runtime"
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    # An empty main window shows nothing of what the program is for: a data file of readings
    # as an instrument logs them (three sessions, slow drifts, a few alarm peaks) instead.
    files=("$demo/Documents/KestrovaII/Demo.GDF")
    "$bin/mkdatafile" --readings --sessions 3 --rows 720 --interval 10 --channels 3 \
        --gases 9,10,45 --units 1,1,3 --sensors 3 --limits "${files[0]}"
fi
"$bin/KestrovaII" "${files[@]}" &
app=$!
sleep "${KESTROVA_SHOW_SECONDS:-5}"
"$bin/xshot" "$shot"
echo "screenshot: $shot"
