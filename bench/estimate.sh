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
#   bench/estimate.sh                           the whole set, every sampled target
#   QC_BENCH_QUICK=1 bench/estimate.sh          three short 720p clips
#   QC_BENCH_TARGETS="mp4 gif" bench/estimate.sh   some targets only
#   QC_BENCH_CLIPS="joined-720 camera-1080" ...    some clips only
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
    # Every kind of content once, at one of the two heights, and the joined clip (the case the
    # source's bytes matter most for) at both; 30 to 180 s. About an hour on two cores.
    clips="camera-1080 camera 1920 1080 30
screen-720 screen 1280 720 180
flat-1080 flat 1920 1080 30
dark-720 dark 1280 720 45
joined-720 joined 1280 720 60
joined-1080 joined 1920 1080 90"
fi
if [ -n "${QC_BENCH_CLIPS:-}" ]; then
    clips=$(echo "$clips" | grep -wE "^($(echo "$QC_BENCH_CLIPS" | tr ' ' '|'))")
fi

# shellcheck source=bench/lib/clips.sh
. "$root/bench/lib/clips.sh"

json_field() { # field  (reads one JSON line on stdin)
    python3 -c 'import json,sys; v=json.loads(sys.stdin.readline()).get(sys.argv[1]); print("" if v is None else v)' "$1"
}

results=$work/results.txt
: >"$results"
printf '%-12s %-10s %5s %11s %11s %8s %11s %8s %7s %6s\n' clip target secs actual before error after error ratio est-s
echo "$clips" | while read -r name content width height seconds; do
    make_clip "$work/$name.mp4" "$content" "$width" "$height" "$seconds"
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
