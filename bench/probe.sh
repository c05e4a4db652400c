#!/usr/bin/env bash
# Probe benchmark, in one run: COUNT descriptions of small generated media files through the
# probe worker (warm, as in a batch) against COUNT ffprobe runs, both at the probe pool's
# parallelism, printing both figures. The files are a mix of what the converter meets: H.264 MP4,
# HEVC MKV, VP9 WebM, MP3 with a cover, FLAC, a PNG picture.
#
#   bench/probe.sh [COUNT]      (default 200)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-probe"
count="${1:-200}"

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-probe quorvane-probe-worker qc_ffmpeg_links >/dev/null

ffmpeg="$build/share/quorvane-converter/ffmpeg/ffmpeg"
mkdir -p "$work"
fixture() {
    local name="$1"
    shift
    [ -s "$work/$name" ] || "$ffmpeg" -hide_banner -loglevel error -y "$@" "$work/$name"
}
video=(-f lavfi -i "testsrc2=size=320x240:rate=25:duration=2")
tone=(-f lavfi -i "sine=frequency=440:duration=2")
fixture clip.mp4 "${video[@]}" "${tone[@]}" -c:v libx264 -preset ultrafast -c:a aac
fixture clip.mkv "${video[@]}" "${tone[@]}" -c:v libx265 -preset ultrafast -x265-params log-level=none -c:a aac
fixture clip.webm "${video[@]}" "${tone[@]}" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus
fixture song.mp3 "${tone[@]}" "${video[@]}" -map 0 -map 1 -frames:v 1 -c:a libmp3lame -c:v mjpeg \
    -disposition:v attached_pic
fixture tone.flac "${tone[@]}"
fixture picture.png "${video[@]}" -frames:v 1

"$build/bin/bench-probe" "$count" "$work"/clip.mp4 "$work"/clip.mkv "$work"/clip.webm "$work"/song.mp3 \
    "$work"/tone.flac "$work"/picture.png
printf 'Load average during the run: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
