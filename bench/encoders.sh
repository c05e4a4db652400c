#!/usr/bin/env bash
# Our MP4 (H.264) at each quality beside HandBrakeCLI's nearest preset, in one run, on generated
# clips (camera pan with grain, screen recording, flat animation, dark scene, joined stretches;
# 1080p, and two at 720p): wall time, CPU time, video bytes and SSIM against the source. Best is
# compared with "HQ 1080p30 Surround", balanced with "Fast 1080p30", small with "Very Fast 1080p30".
# HandBrake's automatic cropping is switched off so that both outputs compare with the same
# source pictures. Variants of the balanced settings are measured the same way, to show what a
# change to the encoder table would buy: "preset:crf" keeps our bit-rate cap,
# "preset:crf:maxrate:bufsize" sets another and "preset:crf:none" drops it.
#
#   bench/encoders.sh                                 the whole set (over an hour on 2 cores, quiet)
#   QC_BENCH_QUICK=1 bench/encoders.sh                two 20-second clips
#   QC_BENCH_VARIANTS="faster:21 fast:22:none" ...   other balanced variants ("" for none)
#   QC_BENCH_QUALITIES="balanced" ...                 some qualities only
#   QC_BENCH_SECONDS=20 ...                           every clip this long (joined: twice)
#   QC_BENCH_CLIPS="screen joined" ...                some clips only
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
"$root/scripts/install-deps.sh" bench >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-ffmpeg-job qc_ffmpeg_links >/dev/null
driver="$build/bin/bench-ffmpeg-job"
ffmpeg="$build/share/quorvane-converter/ffmpeg/ffmpeg"
ffprobe="$build/share/quorvane-converter/ffmpeg/ffprobe"
qualities=${QC_BENCH_QUALITIES:-best balanced small}
# The settings before the cap and "faster", and the cap alone.
variants=${QC_BENCH_VARIANTS-fast:22:none fast:22}

work=$(mktemp -d "${TMPDIR:-/tmp}/qc-bench-encoders-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
# shellcheck source=bench/lib/clips.sh
. "$root/bench/lib/clips.sh"

# name content width height seconds (30 fps)
if [ "${QC_BENCH_QUICK:-0}" = 1 ]; then
    clips="camera camera 1920 1080 20
screen screen 1920 1080 20"
else
    clips="camera camera 1920 1080 30
screen screen 1920 1080 60
flat flat 1920 1080 30
dark dark 1920 1080 30
joined joined 1920 1080 60
screen-720 screen 1280 720 180
joined-720 joined 1280 720 60"
fi

if [ -n "${QC_BENCH_CLIPS:-}" ]; then
    clips=$(echo "$clips" | grep -wE "^($(echo "$QC_BENCH_CLIPS" | tr ' ' '|'))")
fi
if [ -n "${QC_BENCH_SECONDS:-}" ]; then
    clips=$(echo "$clips" | awk -v s="$QC_BENCH_SECONDS" '{ print $1, $2, $3, $4, ($2 == "joined" ? 2 * s : s) }')
fi

handbrake_preset() {
    case $1 in
    best) echo "HQ 1080p30 Surround" ;;
    balanced) echo "Fast 1080p30" ;;
    small) echo "Very Fast 1080p30" ;;
    esac
}

# Runs a command; prints "wall cpu" in seconds (cpu = user + system of it and its children).
timed() {
    # No standard input: ffmpeg and HandBrakeCLI would read the list of clips this loop reads.
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" </dev/null >/dev/null 2>"$work/last.err" || {
        cat "$work/last.err" >&2
        return 1
    }
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time.txt"
}
video_bytes() {
    "$ffprobe" -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$1" |
        awk '{ n += $1 } END { print n + 0 }'
}
ssim() { # output source
    "$ffmpeg" -nostdin -hide_banner -nostats -i "$1" -i "$2" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
        sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' | tail -1
}

results="$work/results.txt"
: >"$results"
record() { # clip quality encoder output wall cpu source
    local bytes value
    bytes=$(video_bytes "$4")
    value=$(ssim "$4" "$7")
    printf '%-8s %-9s %-28s %8.2f %8.2f %10.2f %8s\n' "$1" "$2" "$3" "$5" "$6" \
        "$(awk -v n="$bytes" 'BEGIN { print n / 1e6 }')" "$value"
    echo "$2|$3|$5|$6|$bytes|$value|$1" >>"$results"
    rm -f "$4"
}

echo "Conditions: $(nproc) cores; load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-9s %-28s %8s %8s %10s %8s\n' clip quality encoder wall-s cpu-s video-MB SSIM
while read -r name content width height seconds; do
    source="$work/$name.mp4"
    make_clip "$source" "$content" "$width" "$height" "$seconds"
    for quality in $qualities; do
        mapfile -t arguments < <("$driver" --print-arguments --target mp4 --quality "$quality" "$source" \
            "$work/ours.mp4")
        read -r wall cpu < <(timed "$ffmpeg" "${arguments[@]}")
        record "$name" "$quality" "ours" "$work/ours.mp4" "$wall" "$cpu" "$source"
        preset=$(handbrake_preset "$quality")
        read -r wall cpu < <(timed HandBrakeCLI --preset "$preset" --crop 0:0:0:0 -i "$source" \
            -o "$work/handbrake.mp4")
        record "$name" "$quality" "HandBrake $preset" "$work/handbrake.mp4" "$wall" "$cpu" "$source"
        if [ "$quality" = balanced ]; then
            for variant in $variants; do
                IFS=: read -r x264_preset crf maxrate bufsize <<<"$variant"
                changed=()
                for ((i = 0; i < ${#arguments[@]}; i++)); do
                    case ${arguments[i]} in
                    -preset) changed+=(-preset "$x264_preset"); i=$((i + 1)) ;;
                    -crf)
                        changed+=(-crf "$crf")
                        i=$((i + 1))
                        case $maxrate in
                        "" | none) ;;
                        *) changed+=(-maxrate "$maxrate" -bufsize "$bufsize") ;;
                        esac
                        ;;
                    # A variant that names a cap, or "none", replaces ours.
                    -maxrate | -bufsize) [ -n "$maxrate" ] && i=$((i + 1)) || changed+=("${arguments[i]}") ;;
                    *) changed+=("${arguments[i]}") ;;
                    esac
                done
                read -r wall cpu < <(timed "$ffmpeg" "${changed[@]}")
                record "$name" "$quality" "ours $variant" "$work/ours.mp4" "$wall" "$cpu" "$source"
            done
        fi
    done
    rm -f "$source"
done <<<"$clips"

python3 - "$results" <<'PY'
import collections, math, sys
rows = [line.rstrip("\n").split("|") for line in open(sys.argv[1]) if line.strip()]
totals = collections.OrderedDict()
for quality, encoder, wall, cpu, size, ssim, clip in rows:
    t = totals.setdefault((quality, encoder), [0.0, 0.0, 0, [], 0])
    t[0] += float(wall); t[1] += float(cpu); t[2] += int(size); t[3].append(float(ssim or 0)); t[4] += 1
print()
print("Totals over the clips (speed and size against HandBrake's preset for the same quality)")
print(f"{'quality':<9} {'encoder':<28} {'wall-s':>8} {'cpu-s':>8} {'video-MB':>9} {'mean SSIM':>9} "
      f"{'speed x':>8} {'cpu x':>7} {'size x':>7}")
for (quality, encoder), (wall, cpu, size, ssims, n) in totals.items():
    hb = next(v for (q, e), v in totals.items() if q == quality and e.startswith("HandBrake"))
    print(f"{quality:<9} {encoder:<28} {wall:8.1f} {cpu:8.1f} {size / 1e6:9.2f} {sum(ssims) / n:9.5f} "
          f"{hb[0] / wall:8.2f} {hb[1] / cpu:7.2f} {size / hb[2]:7.3f}")
# Per clip against HandBrake, then the geometric mean over the clips, so that one clip whose
# bit rate dwarfs the others (film grain) does not decide the totals alone.
per = collections.OrderedDict()
for quality, encoder, wall, cpu, size, ssim, clip in rows:
    per.setdefault((quality, encoder), {})[clip] = (float(wall), float(cpu), int(size), float(ssim or 0))
print()
# 720p clips are named so; the goal is stated for 1080p, so each height gets its own means.
def height(clip):
    return "720p" if clip.endswith("-720") else "1080p"
gm = lambda xs: math.exp(sum(math.log(x) for x in xs) / len(xs))
for group in sorted({height(c) for (_, _, _, _, _, _, c) in rows}, key=len, reverse=True):
    print(f"Geometric means over the {group} clips of the per-clip ratios against HandBrake")
    print(f"{'quality':<9} {'encoder':<28} {'speed x':>8} {'cpu x':>7} {'size x':>7} {'SSIM - HandBrake':>17} "
          f"{'lower':>6}  clips")
    for (quality, encoder), clips in per.items():
        hb = next(v for (q, e), v in per.items() if q == quality and e.startswith("HandBrake"))
        shared = [c for c in clips if c in hb and height(c) == group]
        if not shared:
            continue
        speed = gm([hb[c][0] / clips[c][0] for c in shared])
        cpu = gm([hb[c][1] / clips[c][1] for c in shared])
        size = gm([clips[c][2] / hb[c][2] for c in shared])
        dssim = sum(clips[c][3] - hb[c][3] for c in shared) / len(shared)
        lower = sum(clips[c][3] < hb[c][3] for c in shared)
        print(f"{quality:<9} {encoder:<28} {speed:8.2f} {cpu:7.2f} {size:7.3f} {dssim:+17.5f} "
              f"{lower:>3}/{len(shared):<2}  {' '.join(shared)}")
    print()
print("Goal at balanced on 1080p: speed x >= 1.5, SSIM no lower than HandBrake's, size x <= 1.05.")
print("(lower: clips whose SSIM is below HandBrake's.)")
PY
