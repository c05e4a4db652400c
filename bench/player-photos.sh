#!/usr/bin/env bash
# The player stepping through 20 phone photos (10 JPEG and 10 HEIC of 12 megapixels, in turn),
# one step 2 s after the last photo was shown, as a person looks at them, and again at 0.6 s: the
# time from the key to the photo handed to the stage (median and worst) with the neighbours
# decoded ahead, and the peak memory, beside decoding each file to the screen's size with
# `vipsthumbnail` (the floor; HEIC has no smaller size to load, so its floor is the whole photo).
# Goals: median at most 50 ms, peak at most 400 MiB.
# Fixtures are generated into build-bench/bench-player-photos with ffmpeg and vips.
#
#   bench/player-photos.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-player-photos"

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-player-photos qc_ffmpeg_links >/dev/null
ffmpeg="$build/share/quorvane-converter/ffmpeg/ffmpeg"

mkdir -p "$work"
if [ "$(ls "$work" | wc -l)" -ne 20 ]; then
    rm -f "$work/"*
    for i in $(seq -w 1 10); do
        # A test pattern with grain, so the files decode like photos do.
        "$ffmpeg" -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=4000x3000,noise=alls=12:allf=t" \
            -frames:v 1 -q:v 3 "$work/$i a.jpg"
        vips copy "$work/$i a.jpg" "$work/$i b.heic[Q=80]"
    done
fi

floor=()
for photo in "$work"/*; do
    start=$(date +%s%N)
    vipsthumbnail "$photo" --size 1920x1080 -o "$work/../floor.jpg" >/dev/null 2>&1
    floor+=($(( ($(date +%s%N) - start) / 1000000 )))
done
read -r floor_median floor_worst < <(printf '%s\n' "${floor[@]}" | sort -n |
    awk '{ a[NR] = $1 } END { printf "%d %d\n", a[int((NR + 1) / 2)], a[NR] }')

echo "Conditions: $(nproc) cores; 20 photos of 4000x3000 (10 JPEG, 10 HEIC), shown at 1920x1080."
# A virtual screen of 1920x1080, the size photos are decoded for.
for pause in 2000 600; do
    read -r median worst peak < <(QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
        "$build/bin/bench-player-photos" "$work" "$pause")
    printf "%-34s median %4s ms   worst %4s ms   goal: median <= 50 ms\n" "Key to photo, a step every ${pause} ms" \
        "$median" "$worst"
done
printf "%-34s median %4s ms   worst %4s ms   (each file decoded to 1920x1080)\n" "vipsthumbnail, the floor" \
    "$floor_median" "$floor_worst"
printf "%-34s %4s MiB   goal: <= 400 MiB\n" "Peak memory" "$peak"
