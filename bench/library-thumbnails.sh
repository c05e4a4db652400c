#!/usr/bin/env bash
# The library's small pictures, cold and warm, beside the desktop's own thumbnailers:
#  - 40 videos (1080p H.264 and 720p VP9, 30 s and 120 s) and 40 photos (12 MP JPEG), caches
#    empty: the time until every picture has arrived, against `ffmpegthumbnailer -s 480` on the
#    videos and `vipsthumbnail --size 512x512` on the photos (the size we decode for a card on a
#    screen of one pixel per point: the shared cache's x-large), each run as many at a time as the
#    machine has cores. Goal: no slower than either.
#  - the same 80 again with warm caches: goal at most 100 ms, and no child process started.
#  - 10,000 photos requested at once: peak memory, goal at most 300 MiB.
# Fixtures are generated into build-bench/bench-library-thumbnails (copies of a few files made
# with ffmpeg: the caches are keyed by path, so every copy is new to them).
#
#   bench/library-thumbnails.sh [--no-memory]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
work="$build/bench-library-thumbnails"
cores=$(nproc)

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-library-thumbnails qc_ffmpeg_links >/dev/null
ffmpeg="$build/share/quorvane-converter/ffmpeg/ffmpeg"
ffprobe="$build/share/quorvane-converter/ffmpeg/ffprobe"

make_fixtures() {
    rm -rf "$work"
    mkdir -p "$work/base" "$work/videos" "$work/photos" "$work/all" "$work/many"
    local q=(-hide_banner -loglevel error -y)
    for seconds in 30 120; do
        "$ffmpeg" "${q[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$seconds" \
            -c:v libx264 -preset veryfast -g 250 -pix_fmt yuv420p "$work/base/h264-$seconds.mp4"
        "$ffmpeg" "${q[@]}" -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds" \
            -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1M -g 250 "$work/base/vp9-$seconds.webm"
    done
    for i in 1 2 3 4; do
        "$ffmpeg" "${q[@]}" -f lavfi -i "testsrc2=size=4000x3000,noise=alls=12:allf=t" -frames:v 1 -q:v 3 \
            "$work/base/photo-$i.jpg"
    done
    local n=0
    for base in "$work/base/"*-30.* "$work/base/"*-120.*; do
        for i in $(seq -w 1 10); do
            n=$((n + 1))
            cp "$base" "$work/videos/video $n.${base##*.}"
        done
    done
    n=0
    for base in "$work/base/"photo-*.jpg; do
        for i in $(seq -w 1 10); do
            n=$((n + 1))
            cp "$base" "$work/photos/photo $n.jpg"
        done
    done
    ln "$work/videos/"* "$work/photos/"* "$work/all/"
    # 10,000 photos of 1600x1200 for the memory run (links to ten, so the disk is spared).
    for i in $(seq 0 9); do
        "$ffmpeg" "${q[@]}" -f lavfi -i "testsrc2=size=1600x1200" -frames:v 1 -q:v 3 "$work/base/small-$i.jpg"
        for j in $(seq -w 0 999); do ln "$work/base/small-$i.jpg" "$work/many/p$i$j.jpg"; done
    done
}
[ -f "$work/ready" ] || { make_fixtures; touch "$work/ready"; }

# Stand-ins that count every ffmpeg and ffprobe run, then run the real tool.
tools="$work/tools"
mkdir -p "$tools"
for tool in ffmpeg ffprobe; do
    real="$build/share/quorvane-converter/ffmpeg/$tool"
    printf '#!/bin/sh\necho "%s" >> "%s/runs"\nexec "%s" "$@"\n' "$tool" "$tools" "$real" > "$tools/$tool"
    chmod +x "$tools/$tool"
done

cache="$work/cache"
runtime="$work/runtime"
mkdir -p "$runtime" && chmod 700 "$runtime"
ours() { # folder, keep cache
    [ "${2:-}" = keep ] || rm -rf "$cache"
    : > "$tools/runs"
    QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME="$cache" XDG_RUNTIME_DIR="$runtime" \
        "$build/bin/bench-library-thumbnails" "$1" "$tools"
}
elapsed_ms() { # command...
    local start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    echo $(( ($(date +%s%N) - start) / 1000000 ))
}
sync
out="$work/out"
rm -rf "$out"; mkdir -p "$out"
thumbnailer_ms=$(elapsed_ms sh -c "ls '$work/videos' | xargs -P $cores -I{} ffmpegthumbnailer -s 480 -i '$work/videos/{}' -o '$out/{}.jpg'")
vips_ms=$(elapsed_ms sh -c "ls '$work/photos' | xargs -P $cores -I{} vipsthumbnail '$work/photos/{}' --size 512x512 -o '$out/%s.jpg'")
read -r v_arrived v_asked v_ms v_renders _ < <(ours "$work/videos")
read -r p_arrived p_asked p_ms p_renders _ _ _ p_written < <(ours "$work/photos")
read -r a_arrived a_asked a_ms a_renders _ < <(ours "$work/all")
cold_children=$(wc -l < "$tools/runs")
read -r w_arrived w_asked w_ms w_renders _ < <(ours "$work/all" keep)
warm_children=$(wc -l < "$tools/runs")

echo "Conditions: $cores cores; Release build; caches empty unless warm."
printf "%-46s %7s ms  (%s of %s pictures)\n" "Ours, 40 videos, cold" "$v_ms" "$v_arrived" "$v_asked"
printf "%-46s %7s ms\n" "ffmpegthumbnailer -s 480, $cores at a time" "$thumbnailer_ms"
printf "%-46s %7s ms  (%s of %s pictures, %s rendered; written to the shared cache by %s ms)\n" \
    "Ours, 40 photos of 12 MP, cold" "$p_ms" "$p_arrived" "$p_asked" "$p_renders" "$p_written"
printf "%-46s %7s ms\n" "vipsthumbnail --size 512x512, $cores at a time" "$vips_ms"
printf "%-46s %7s ms  (%s of %s; the two tools together: %s ms)\n" "Ours, all 80, cold" "$a_ms" "$a_arrived" "$a_asked" \
    "$((thumbnailer_ms + vips_ms))"
printf "%-46s %7s ms  (%s of %s, %s rendered, %s child processes; goal <= 100 ms, none)\n" "Ours, all 80, warm" \
    "$w_ms" "$w_arrived" "$w_asked" "$w_renders" "$warm_children"

if [ "${1:-}" != --no-memory ]; then
    read -r m_arrived m_asked m_ms m_renders m_peak m_rss m_held _ < <(ours "$work/many")
    printf "%-46s %7s MiB peak (%s MiB at the end, %s MiB of pictures held; %s of %s in %s s; goal <= 300 MiB)\n" \
        "Ours, 10,000 photos requested at once" "$m_peak" "$m_rss" "$m_held" "$m_arrived" "$m_asked" "$((m_ms / 1000))"
    rm -rf "$cache"
fi
