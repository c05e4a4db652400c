#!/usr/bin/env bash
# The player stepping through large photos, each superseding the one before (the arrow key held
# down), with wall time and peak memory: the player's picture loader (libvips, shrink-on-load to
# the screen, decodes of photos left cancelled) against the plain way (a QImageReader per photo
# on the global thread pool, every decode run to its end at full size).
#   1. 30 photos of 24 megapixels (6000x4000), one step as soon as the last was asked for.
#   2. The same at 50 ms a step (a held key's repeat).
#   3. One 50-megapixel photo (8160x6120), which QImageReader refuses over Qt's 128 MB limit.
# Goals: the loader answers only the last photo in 1., peaks under 400 MB in 1. and 2., and
# shows the last photo sooner than the plain way.
# Fixtures are generated into build-bench/bench-pictures-player with ffmpeg.
#
#   bench/pictures-player.sh [screen=1920x1080]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-pictures-player"
screen="${1:-1920x1080}"

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-pictures-player >/dev/null
bin="$build/bin/bench-pictures-player"

mkdir -p "$work/photos"
if [ "$(ls "$work/photos" | wc -l)" -ne 30 ]; then
    echo "Generating 30 photos of 6000x4000 ..."
    rm -f "$work/photos/"*
    # Test pattern with grain: detail like a photo's, so JPEG sizes and decode times are realistic.
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=6000x4000:rate=1" \
        -vf "noise=alls=10:allf=t+u" -frames:v 30 -q:v 3 "$work/photos/photo-%02d.jpg"
fi
if [ ! -s "$work/large.jpg" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=8160x6120:rate=1" \
        -vf "noise=alls=10:allf=t+u" -frames:v 1 -q:v 3 "$work/large.jpg"
fi
photos=("$work/photos/"photo-*.jpg)
# Warm the page cache so both ways read from memory.
cat "${photos[@]}" "$work/large.jpg" >/dev/null

echo "Conditions: $(nproc) cores shared with other work; pictures fitted to $screen."
for part in "1. 30 photos of 24 MP, no pause between steps:0" "2. 30 photos of 24 MP, 50 ms a step:50"; do
    echo
    echo "${part%:*}"
    for way in loader reader; do
        printf '  '
        "$bin" "$way" "${part##*:}" "$screen" "${photos[@]}" 2>/dev/null || true
    done
done
echo
echo "3. One photo of 50 MP"
for way in loader reader; do
    printf '  '
    # The reader's refusal is Qt's allocation limit.
    "$bin" "$way" 0 "$screen" "$work/large.jpg" 2>/dev/null || true
done
