#!/usr/bin/env bash
# Size estimate accuracy, in one run. For generated clips that look like what people convert (a
# camera pan with grain, a screen recording, a flat-colour animation, a dark low-contrast scene,
# and a clip joined from stretches of very different complexity; 720p and 1080p; 30–180 s) it
# measures each target's sampled pieces once (bench-estimate) and prints, beside the real
# conversion's size:
#   before   the earlier rule (pieces scaled by time, less 12 % for key frames)
#   after    the estimate the converter shows now (scaled by the source's bytes, per-target factor)
#   actual/uncorrected, whose median per target is that target's factor.
#
#   bench/estimate.sh                           the whole set, every sampled target (hours on 2 cores)
#   QC_BENCH_QUICK=1 bench/estimate.sh          three short 720p clips
#   QC_BENCH_TARGETS="mp4 gif" bench/estimate.sh   some targets only
#   QC_BENCH_CLIPS="joined-720 screen-1080" ...    some clips only
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench-estimate quorvane-convert qc_ffmpeg_links >/dev/null
estimate="$build/bin/bench-estimate"
convert="$build/bin/quorvane-convert"
ffmpeg="$build/share/quorvane-converter/ffmpeg/ffmpeg"
targets=${QC_BENCH_TARGETS:-mp4 mkv mp4-hevc mp4-part2 mov-prores webm avi gif}

work=$(mktemp -d "${TMPDIR:-/tmp}/qc-bench-estimate-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/xdg/config" XDG_STATE_HOME="$work/xdg/state" XDG_CACHE_HOME="$work/xdg/cache"

# name content width height seconds
if [ "${QC_BENCH_QUICK:-0}" = 1 ]; then
    clips="camera-720 camera 1280 720 30
screen-720 screen 1280 720 30
joined-720 joined 1280 720 60"
else
    clips="camera-720 camera 1280 720 60
screen-720 screen 1280 720 180
flat-720 flat 1280 720 60
dark-720 dark 1280 720 30
joined-720 joined 1280 720 120
camera-1080 camera 1920 1080 30
screen-1080 screen 1920 1080 60
flat-1080 flat 1920 1080 30
dark-1080 dark 1920 1080 45
joined-1080 joined 1920 1080 90"
fi
if [ -n "${QC_BENCH_CLIPS:-}" ]; then
    clips=$(echo "$clips" | grep -wE "^($(echo "$QC_BENCH_CLIPS" | tr ' ' '|'))")
fi

# The lavfi graph of one kind of content at w×h, 30 fps.
source_graph() { # content width height
    local w=$2 h=$3
    case $1 in
    camera) # A slow pan over a detailed scene, with film grain.
        echo "testsrc2=size=$((w * 2))x$((h * 2)):rate=30,crop=$w:$h:x='(iw-ow)*(0.5+0.5*sin(t/4))':y='(ih-oh)*(0.5+0.5*cos(t/6))',noise=alls=12:allf=t+u" ;;
    screen) # A still page of text and bars; a clock ticks and a box moves every few seconds.
        echo "color=c=0xf4f4f4:size=${w}x${h}:rate=30,drawbox=x=0:y=0:w=iw:h=ih/14:color=0x3060a0:t=fill,drawgrid=w=iw/8:h=ih/12:t=1:c=0xc0c0c0,drawtext=text='Quarterly report %{pts\\:hms}':x=w/16:y=h/5:fontsize=h/14:fontcolor=0x202020,drawtext=text='Revenue  Costs  Margin  Region  Notes':x=w/16:y=h/3:fontsize=h/24:fontcolor=0x404040,drawbox=x='mod(floor(t/4)*211,iw-iw/6)':y='mod(floor(t/4)*137,ih-ih/6)':w=iw/6:h=ih/6:color=0x80c080:t=fill" ;;
    flat) # A cartoon-like animation in a few flat colours.
        echo "life=size=$((w / 8))x$((h / 8)):rate=8:mold=12:ratio=0.08:life_color=0x2060ff:death_color=0xffe8c0:mold_color=0xff4020,scale=$w:$h:flags=neighbor,fps=30" ;;
    dark) # A dim, low-contrast scene with sensor noise.
        echo "testsrc2=size=${w}x${h}:rate=30,eq=brightness=-0.32:contrast=0.35,noise=alls=5:allf=t+u" ;;
    esac
}

make_clip() { # name content width height seconds
    local out="$work/$1.mp4" w=$3 h=$4 s=$5
    local encode=(-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 160k)
    if [ "$2" = joined ]; then
        # Calm and busy stretches in turn: screen 40 %, camera 20 %, flat 20 %, dark 20 %.
        local a b c d
        a=$(python3 -c "print(round($s*0.4,2))")
        b=$(python3 -c "print(round($s*0.2,2))")
        "$ffmpeg" -nostdin -hide_banner -loglevel error -y \
            -f lavfi -t "$a" -i "$(source_graph screen "$w" "$h")" \
            -f lavfi -t "$b" -i "$(source_graph camera "$w" "$h")" \
            -f lavfi -t "$b" -i "$(source_graph flat "$w" "$h")" \
            -f lavfi -t "$b" -i "$(source_graph dark "$w" "$h")" \
            -f lavfi -t "$s" -i "sine=frequency=330:sample_rate=48000" \
            -filter_complex "[0:v]setsar=1[v0];[1:v]setsar=1[v1];[2:v]setsar=1[v2];[3:v]setsar=1[v3];[v0][v1][v2][v3]concat=n=4:v=1:a=0[v]" \
            -map "[v]" -map 4:a "${encode[@]}" "$out"
    else
        "$ffmpeg" -nostdin -hide_banner -loglevel error -y -f lavfi -i "$(source_graph "$2" "$w" "$h")" \
            -f lavfi -i "sine=frequency=330:sample_rate=48000" -t "$s" "${encode[@]}" "$out"
    fi
}

json_field() { # field  (reads one JSON line on stdin)
    python3 -c 'import json,sys; v=json.loads(sys.stdin.readline()).get(sys.argv[1]); print("" if v is None else v)' "$1"
}

results=$work/results.txt
: >"$results"
printf '%-12s %-10s %5s %11s %11s %8s %11s %8s %7s %6s\n' clip target secs actual before error after error ratio est-s
echo "$clips" | while read -r name content width height seconds; do
    make_clip "$name" "$content" "$width" "$height" "$seconds"
    for target in $targets; do
        line=$("$estimate" --quality balanced --target "$target" "$work/$name.mp4" 2>/dev/null </dev/null || true)
        out="$work/out-$name-$target"
        mkdir -p "$out"
        actual=$("$convert" --json --quality balanced --to "$target" --folder "$out" "$work/$name.mp4" 2>/dev/null </dev/null |
            json_field size || true)
        rm -rf "$out"
        if [ -z "$line" ] || [ -z "$actual" ]; then
            printf '%-12s %-10s %5s %11s %s\n' "$name" "$target" "$seconds" "${actual:--}" "n/a"
            continue
        fi
        python3 - "$name" "$target" "$seconds" "$actual" "$line" "$results" <<'PY'
import json, sys
name, target, seconds, actual, line, results = sys.argv[1:7]
actual = int(actual)
m = json.loads(line)
before, after, uncorrected = m["before"], m["after"], m["uncorrected"]
eb = (before - actual) / actual * 100
ea = (after - actual) / actual * 100
ratio = actual / uncorrected if uncorrected else 0
print(f"{name:<12} {target:<10} {seconds:>5} {actual:>11} {before:>11} {eb:>+7.1f}% {after:>11} {ea:>+7.1f}% {ratio:>7.3f} {m['seconds']:>6}")
with open(results, "a") as f:
    f.write(f"{target} {eb} {ea} {ratio}\n")
PY
    done
    rm -f "$work/$name.mp4"
done

python3 - "$results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
if not rows:
    sys.exit("no results")
def line(label, rows):
    before = [abs(float(r[1])) for r in rows]
    after = [abs(float(r[2])) for r in rows]
    ratios = [float(r[3]) for r in rows]
    print(f"{label:<12} before: median {statistics.median(before):5.1f}% worst {max(before):6.1f}%   "
          f"after: median {statistics.median(after):5.1f}% worst {max(after):6.1f}%   "
          f"median actual/uncorrected {statistics.median(ratios):.3f}   ({len(rows)} cases)")
print()
print("Goal: median |error| at most 5 %, no case worse than 25 %.")
line("all", rows)
for target in sorted({r[0] for r in rows}):
    line(target, [r for r in rows if r[0] == target])
PY
