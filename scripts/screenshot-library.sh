#!/usr/bin/env bash
# Takes docs/library-home.png, docs/library-folder.png and docs/library-hidden.png: the media
# library on a virtual display (Xvfb) with freshly generated films, photos and songs, a watch
# history (one film half watched, two finished), a rating and a hidden film.
#
#   scripts/screenshot-library.sh [BUILD_DIR]     (default: build-bench, built here)
#
# Needs xvfb, ffmpeg and vips: scripts/install-deps.sh test runtime bench.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON -DQC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench-library-screenshot qc_ffmpeg_links >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/qc-library-shot-XXXXXX")"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

films="$work/Videos"
mkdir -p "$films/Extras" "$work/Pictures"
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
i=0
for pattern in "mandelbrot=size=1280x720" "testsrc2=size=1280x720" "cellauto=size=1280x720:rule=110" \
    "life=size=1280x720:mold=10:ratio=0.3:death_color=#202050:life_color=#e0a040" "smptehdbars=size=1280x720" \
    "gradients=size=1280x720:speed=0.05" "mandelbrot=size=1280x720:start_scale=0.5" "rgbtestsrc=size=1280x720"; do
    i=$((i + 1))
    names=("" "Harbour at dusk" "Test card" "Cellular" "Game of life" "Colour bars" "Northern lights" "Deep zoom" "Signal")
    "${ff[@]}" -f lavfi -i "$pattern:rate=25" -t 30 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
        "$films/${names[$i]}.mp4"
done
for n in 1 2 3; do
    "${ff[@]}" -f lavfi -i "mandelbrot=size=1600x1000:start_scale=$n.5" -frames:v 1 "$work/Pictures/Fractal $n.jpg"
done

export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Halcyrin" && chmod 700 "$XDG_RUNTIME_DIR"

display=":$((90 + RANDOM % 500))"
Xvfb "$display" -screen 0 1040x680x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
mkdir -p "$root/docs"
"$build/bin/bench-library-screenshot" "$films" "$work/Pictures" "$root/docs/library-home.png" "$root/docs/library-folder.png" \
    "$root/docs/library-hidden.png"
echo "screenshot: wrote docs/library-home.png, docs/library-folder.png and docs/library-hidden.png"
