#!/usr/bin/env bash
# The player's cost of playing and seeking, for a 60-second 1080p30 H.264/AAC MP4:
#   CPU time of playing it in real time into the stage's frame callback (MediaPlayerController)
#   beside a plain playbin into videoconvert and a synchronised BGRx appsink, with mpv
#   (--vo=null --ao=null) as a reference; goal: ours <= 1.15 x plain;
#   exact-seek latency over 20 random places until the new frame reaches the stage: median and
#   worst; goal: median <= 150 ms.
#
#   bench/player-playback.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-player"

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-player-playback qc_ffmpeg_links >/dev/null
ffmpeg="$build/share/quorvane-converter/ffmpeg/ffmpeg"
mkdir -p "$work"

clip="$work/clip-1080p30.mp4"
if [ ! -s "$clip" ]; then
    "$ffmpeg" -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60" \
        -f lavfi -i "sine=frequency=440:duration=60" -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p \
        -c:a aac -b:a 160k "$clip"
fi
bench="$build/bin/bench-player-playback"

echo "Conditions: $(nproc) cores shared with other work; 60 s of 1080p30 H.264/AAC played in real time."
read -r ours_cpu ours_frames < <(QT_QPA_PLATFORM=offscreen "$bench" ours "$clip")
read -r plain_cpu plain_frames < <("$bench" plain "$clip")
if command -v mpv >/dev/null; then
    mpv_cpu=$( { /usr/bin/time -f "%U %S" mpv --really-quiet --vo=null --ao=null "$clip" >/dev/null; } 2>&1 |
        tail -1 | awk '{printf "%.2f", $1 + $2}')
else
    mpv_cpu="not installed"
fi
ratio=$(awk -v a="$ours_cpu" -v b="$plain_cpu" 'BEGIN { printf "%.2f", a / b }')
printf "%-24s ours %6s s (%s frames)   plain playbin %6s s (%s frames)   mpv %s   ratio %s   goal: <= 1.15\n" \
    "CPU time, 60 s playback" "$ours_cpu" "$ours_frames" "$plain_cpu" "$plain_frames" "$mpv_cpu" "$ratio"
read -r median worst < <(QT_QPA_PLATFORM=offscreen "$bench" seek "$clip")
printf "%-24s median %4s ms   worst %4s ms   goal: median <= 150 ms\n" "Exact seek, 20 places" "$median" "$worst"
