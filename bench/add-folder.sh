#!/usr/bin/env bash
# Adding a folder of 1,000 small files of mixed kinds (pictures, sounds, videos, documents and
# files we don't convert) to the converter window, then one of 10,000, each in a run of its own:
# the longest stall of the main event loop, the time until every row shows its size line and the
# peak memory, beside the goals (no stall over 50 ms; every row complete within 2 s for 1,000
# files and 15 s for 10,000; at most 500 MiB).
#
#   bench/add-folder.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-add-folder"

"$root/scripts/install-deps.sh" bench runtime
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-add-folder qc_ffmpeg_links >/dev/null

rm -rf "$work"
mkdir -p "$work/seed"
ffmpeg -v error -f lavfi -i "testsrc2=size=64x48:duration=0.2" -frames:v 1 "$work/seed/p.png"
ffmpeg -v error -f lavfi -i "sine=duration=0.5" "$work/seed/s.wav"
ffmpeg -v error -f lavfi -i "testsrc2=size=64x48:duration=0.5" -f lavfi -i "sine=duration=0.5" \
    -c:v libx264 -c:a aac -shortest "$work/seed/v.mp4"

# folder N: N × (400 pictures, 150 sounds, 50 videos, 300 notes, 100 files we don't convert).
make_folder() {
    local n="$1" folder="$work/folder-$1"
    mkdir -p "$folder/sub"
    for i in $(seq 1 $((400 * n))); do cp "$work/seed/p.png" "$folder/picture $i.png"; done
    for i in $(seq 1 $((150 * n))); do cp "$work/seed/s.wav" "$folder/sub/sound $i.wav"; done
    for i in $(seq 1 $((50 * n))); do cp "$work/seed/v.mp4" "$folder/sub/clip $i.mp4"; done
    for i in $(seq 1 $((300 * n))); do echo "note $i" > "$folder/note $i.txt"; done
    for i in $(seq 1 $((100 * n))); do printf 'x\001\002' > "$folder/other $i.xyz"; done
    echo "$folder"
}

# run N COMPLETE_GOAL_MS: one run over the folder of N thousand files, beside the goals.
run() {
    local n="$1" goal="$2" folder out
    folder="$(make_folder "$n")"
    out="$("$build/bin/bench-add-folder" "$folder" || true)"
    value() { echo "$out" | awk -v k="$1" '$1 == k { print $2 }'; }
    printf '%-36s %10s %10s\n' "$((n * 1000)) files ($((n * 900)) convertible)" "ours" "goal"
    printf '%-36s %10s %10s\n' "rows listed" "$(value items)" "$((n * 900))"
    printf '%-36s %8s ms %7s ms\n' "longest main-loop stall" "$(value longest_stall_ms)" "50"
    printf '%-36s %8s ms %7s ms\n' "all rows listed" "$(value listed_ms)" "-"
    printf '%-36s %8s ms %7s ms\n' "every row complete (probes back)" "$(value complete_ms)" "$goal"
    printf '%-36s %7s MiB %6s MiB\n' "peak memory" "$(value peak_mib)" "500"
    printf '%-36s %8s ms  (%s)\n' "longest single event" "$(value longest_event_ms)" "$(value longest_event_at)"
    printf '%-36s %8s ms  (%s)\n' "  of the main thread's own time" "$(value longest_event_cpu_ms)" \
        "$(value longest_event_cpu_at)"
    echo
}

run 1 2000
run 10 15000
