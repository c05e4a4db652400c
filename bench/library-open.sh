#!/usr/bin/env bash
# Opening a folder of 10,000 media files in the library window (1040x680 on a virtual display):
# the time from the click to the listing shown (median of 5), and the longest the main thread was
# blocked from the click until 2 s after, while the first screen of cards is painted and asks for
# its pictures. Goal: no stall over 50 ms. Uses bench/library-scroll.sh's folder (made there).
#
#   bench/library-open.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
folder="$build/bench-library-scroll/folder"
[ "$(ls "$folder" 2>/dev/null | wc -l)" -eq 10000 ] || "$root/bench/library-scroll.sh" >/dev/null

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-library-open qc_ffmpeg_links >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/qc-library-open-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

read -r items opened stall < <(QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    "$build/bin/bench-library-open" "$folder" 5)
echo "Conditions: $(nproc) cores; a folder of $items media files in a 1040x680 library window; empty caches."
printf "%-46s %8s ms\n" "Click to the listing shown (median of 5)" "$opened"
printf "%-46s %8s ms   goal: <= 50 ms\n" "Longest main-thread stall, click + 2 s" "$stall"
