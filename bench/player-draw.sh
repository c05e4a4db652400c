#!/usr/bin/env bash
# The cost of drawing 1080p30 video on the main thread: the player's stage for 60 s, printed beside
# a QLabel showing smoothly scaled pixmaps (the plain way) for 10 s, on a virtual X display when
# one is available (offscreen otherwise). Goal: a 99th percentile of at most 8 ms per frame and
# no frame dropped.
#
#   [RUN_SECONDS=60] bench/player-draw.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
seconds="${RUN_SECONDS:-60}"

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON -DQC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench-player-draw >/dev/null

echo "Conditions: $(nproc) cores shared with other work; 1080p RGB frames into a 1280x720 view."
if command -v Xvfb >/dev/null; then
    display=":$((90 + RANDOM % 500))"
    Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done
    DISPLAY="$display" QT_QPA_PLATFORM=xcb "$build/bin/bench-player-draw" "$seconds" 10
else
    QT_QPA_PLATFORM=offscreen "$build/bin/bench-player-draw" "$seconds" 10
fi
