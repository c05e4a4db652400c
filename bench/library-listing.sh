#!/usr/bin/env bash
# Listing a library folder of 10,000 files (8,000 videos, 1,000 songs, 500 photos, 500 other
# files, 40 sub-folders): our background listing, and opening the folder in the library model
# (listing and applying it), beside `find DIR -maxdepth 1 -printf '%s %f\n'`, and the longest the
# main thread was blocked meanwhile. Goals: the listing at most 2x find; the main thread never
# blocked for more than 16 ms. The folder is made in build-bench/bench-library-listing.
#
#   bench/library-listing.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-library-listing"

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-library-listing qc_ffmpeg_links >/dev/null

if [ "$(ls "$work" 2>/dev/null | wc -l)" -ne 10040 ]; then
    rm -rf "$work"
    mkdir -p "$work"
    (
        cd "$work"
        for i in $(seq -w 1 8000); do printf 'x' > "Episode $i.mkv"; done
        for i in $(seq -w 1 1000); do : > "Track $i.flac"; done
        for i in $(seq -w 1 500); do : > "IMG_$i.JPG"; done
        for i in $(seq -w 1 500); do : > "notes $i.txt"; done
        for i in $(seq -w 1 40); do mkdir "Season $i"; done
    )
fi

# Warm the disk cache the same way for both.
find "$work" -maxdepth 1 -printf '%s %f\n' >/dev/null
runs=5
find_ms=()
for _ in $(seq $runs); do
    start=$(date +%s%N)
    find "$work" -maxdepth 1 -printf '%s %f\n' >/dev/null
    find_ms+=($(( ($(date +%s%N) - start) / 100000 )))
done
find_median=$(printf '%s\n' "${find_ms[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 10 }')

read -r items listed opened blocked < <(QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME="$build/bench-library-cache" \
    "$build/bin/bench-library-listing" "$work" "$runs")

echo "Conditions: $(nproc) cores; a folder of 10,040 entries ($items listed: folders, videos, songs, photos)."
printf "%-44s %8s ms\n" "find -maxdepth 1 -printf '%s %f\\n' (anchor)" "$find_median"
printf "%-44s %8s ms   goal: <= 2x find (%s ms)\n" "Our listing (background)" "$listed" \
    "$(awk -v f="$find_median" 'BEGIN { printf "%.1f", 2 * f }')"
printf "%-44s %8s ms\n" "Opening it in the library model" "$opened"
printf "%-44s %8s ms   goal: <= 16 ms\n" "Longest main-thread block meanwhile" "$blocked"
