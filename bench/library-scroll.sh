#!/usr/bin/env bash
# Scrolling a folder of 10,000 files in the library's card grid (1040x680 window, a virtual
# screen of 1920x1080), from top to bottom at 60 px a frame, while the cards' pictures arrive:
# the 99th percentile and the worst frame, beside a plain QListView of the same 10,000 names over
# a QStandardItemModel (Qt's floor), and the peak memory. Run with empty thumbnail caches
# (scrolling at once, while the first screen's pictures are still being made, and again after
# they came), and with the caches warm. A frame moves the scroll bar and paints what came into
# view, through to the screen.
# Goals: p99 at most 1.5x the floor's, no frame over 16 ms, peak at most 400 MiB.
# The folder (6,000 videos, 3,500 photos and 500 songs, hard links to a few files made with
# ffmpeg, so each path is new to the caches) is generated into build-bench/bench-library-scroll.
#
#   bench/library-scroll.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-library-scroll"

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-library-scroll qc_ffmpeg_links >/dev/null
ffmpeg="$build/share/quorvane-converter/ffmpeg/ffmpeg"

if [ "$(ls "$work/folder" 2>/dev/null | wc -l)" -ne 10000 ]; then
    rm -rf "$work/base" "$work/folder"
    mkdir -p "$work/base" "$work/folder"
    q=(-hide_banner -loglevel error -y)
    # Four different videos, three photos and a song, so the grid looks like a real folder.
    n=0
    for source in "testsrc2=size=640x360:rate=25" "smptehdbars=size=640x360:rate=25" \
        "life=size=640x360:mold=10:rate=25:ratio=0.1:death_color=#302060:life_color=#A78BFA" \
        "mandelbrot=size=640x360:rate=25"; do
        "$ffmpeg" "${q[@]}" -f lavfi -i "$source" -t 12 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
            "$work/base/clip$n.mp4"
        n=$((n + 1))
    done
    n=0
    for source in "testsrc2=size=1600x1000,noise=alls=12:allf=t" \
        "mandelbrot=size=1600x1000:start_x=-0.75:start_y=0.1:start_scale=0.05" \
        "gradients=size=1600x1000:c0=#203a80:c1=#e07040:c2=#40c0a0:nb_colors=3"; do
        "$ffmpeg" "${q[@]}" -f lavfi -i "$source" -frames:v 1 -q:v 3 "$work/base/photo$n.jpg"
        n=$((n + 1))
    done
    "$ffmpeg" "${q[@]}" -f lavfi -i "sine=frequency=440:duration=5" -c:a flac "$work/base/song.flac"
    python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
for i in range(6000):
    os.link(f"{work}/base/clip{i % 4}.mp4", f"{work}/folder/Clip {i:05d}.mp4")
for i in range(3500):
    os.link(f"{work}/base/photo{i % 3}.jpg", f"{work}/folder/Photo {i:05d}.jpg")
for i in range(500):
    os.link(f"{work}/base/song.flac", f"{work}/folder/Song {i:05d}.flac")
PY
fi

run() {
    QT_QPA_PLATFORM=xcb XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" \
        xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$build/bin/bench-library-scroll" "$@"
}

rm -rf "$work/cache" "$work/config"
read -r items frames cold_p99 cold_worst cold_peak < <(run cards "$work/folder")
rm -rf "$work/cache" "$work/config"
read -r _ _ seen_p99 seen_worst seen_peak < <(QC_BENCH_SETTLED=1 run cards "$work/folder")
read -r _ _ warm_p99 warm_worst warm_peak < <(run cards "$work/folder")
read -r _ floor_frames floor_p99 floor_worst floor_peak < <(run floor "$work/folder")
peak=$(printf '%s\n' "$cold_peak" "$seen_peak" "$warm_peak" | sort -n | tail -1)

echo "Conditions: $(nproc) cores; $items files, a 1040x680 grid, $frames frames of 60 px."
printf "%-40s p99 %6s ms   worst %6s ms\n" "Card grid, empty caches" "$cold_p99" "$cold_worst"
printf "%-40s p99 %6s ms   worst %6s ms\n" "Card grid, empty caches, first screen in" "$seen_p99" "$seen_worst"
printf "%-40s p99 %6s ms   worst %6s ms\n" "Card grid, warm caches" "$warm_p99" "$warm_worst"
printf "%-40s p99 %6s ms   worst %6s ms   (%s MiB)\n" "QListView of the names, the floor" "$floor_p99" \
    "$floor_worst" "$floor_peak"
printf "%-40s %s MiB\n" "Peak memory, card grid" "$peak"
echo "Goals: p99 <= 1.5x the floor's, no frame over 16 ms, peak <= 400 MiB."
