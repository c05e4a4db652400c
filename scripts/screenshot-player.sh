#!/usr/bin/env bash
# Takes docs/player-video.png, docs/player-picture.png and docs/player-song.png: the media tool's
# player on a virtual display (Xvfb) with a freshly generated video (control bar and adjust panel
# showing), a HEIC photo and a song without a cover (control bar showing).
#
#   scripts/screenshot-player.sh [BUILD_DIR]     (default: build-bench, built here)
#
# Needs xvfb and ffmpeg: scripts/install-deps.sh test runtime.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON -DQC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench-player-screenshot >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/qc-player-shot-XXXXXX")"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
"${ff[@]}" -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=20" -f lavfi -i "sine=frequency=440:duration=20" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/Harbour at dusk.mp4"
"${ff[@]}" -f lavfi -i "mandelbrot=size=1280x800" -frames:v 1 "$work/poster.png"
vips copy "$work/poster.png" "$work/Poster draft.heic"
"${ff[@]}" -f lavfi -i "sine=frequency=330:duration=30" -c:a libmp3lame "$work/Wind chimes.mp3"

export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

display=":$((90 + RANDOM % 500))"
Xvfb "$display" -screen 0 960x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
mkdir -p "$root/docs"
"$build/bin/bench-player-screenshot" "$work/Harbour at dusk.mp4" "$work/Poster draft.heic" "$work/Wind chimes.mp3" \
    "$root/docs/player-video.png" "$root/docs/player-picture.png" "$root/docs/player-song.png"
echo "screenshot: wrote docs/player-video.png, docs/player-picture.png and docs/player-song.png"
