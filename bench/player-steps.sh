#!/usr/bin/env bash
# The player stepping with N and P through a folder of clips, songs and photos: the process's
# open descriptors and memory after a warm-up pass and after 500 steps, printed side by side.
# Goal: flat (at most +8 descriptors and +40 MiB).
# Fixtures are generated into build-bench/bench-player-steps with ffmpeg.
#
#   bench/player-steps.sh [steps=500]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-player-steps"
steps="${1:-500}"

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-player-steps qc_ffmpeg_links >/dev/null
ffmpeg="$build/share/quorvane-converter/ffmpeg/ffmpeg"

mkdir -p "$work"
if [ "$(ls "$work" | wc -l)" -ne 8 ]; then
    rm -f "$work/"*
    for i in 1 2 3; do
        "$ffmpeg" -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=20" \
            -f lavfi -i "sine=frequency=$((300 + i * 100)):duration=20" -c:v libx264 -preset veryfast \
            -pix_fmt yuv420p -c:a aac "$work/$i clip.mp4"
        "$ffmpeg" -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=$((500 + i * 100)):duration=20" \
            -c:a libmp3lame "$work/$i song.mp3"
    done
    for i in 1 2; do
        "$ffmpeg" -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=4000x3000" -frames:v 1 \
            -q:v 3 "$work/$i photo.jpg"
    done
fi

echo "Conditions: $(nproc) cores; 3 clips (720p H.264/AAC), 3 songs (MP3), 2 photos (12 MP JPEG); no sound device needed."
{ read -r fds_start rss_start; read -r fds_end rss_end; } < <(QT_QPA_PLATFORM=offscreen "$build/bin/bench-player-steps" "$work" "$steps")
printf "%-28s start %4s   after %s steps %4s   change %+d   goal: at most +8\n" "Open descriptors" \
    "$fds_start" "$steps" "$fds_end" "$((fds_end - fds_start))"
printf "%-28s start %4s   after %s steps %4s   change %+d   goal: at most +40\n" "Resident memory (MiB)" \
    "$rss_start" "$steps" "$rss_end" "$((rss_end - rss_start))"
