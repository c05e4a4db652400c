#!/usr/bin/env bash
# The SFTP browser, in one run against one local OpenSSH server on 127.0.0.1 started here with its
# own keys: a 200 MB "Download to Downloads" and a 200 MB upload through the browser's model
# (bench-sftp-browser) beside plain `sftp` in batch mode and `scp`; then a remote folder of 10,000
# files shown in the browser window: from load() and from the end of the listing (the sftp process
# exits) to the filled list painted, beside plain `sftp` listing the same folder, and the longest
# main-thread stall.
# Goals: transfers at most 1.05x plain sftp's time; the list drawn within 100 ms of the listing's
# end, no stall over 50 ms.
#
#   [RUNS=9] [SIZE_MB=200] [BUILD=build-bench] bench/sftp-browser.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build-bench}"
work="$build/bench-sftp-browser"
runs="${RUNS:-9}"
size_mb="${SIZE_MB:-200}"

if [ -z "${BUILD:-}" ]; then
    "$root/scripts/install-deps.sh" bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target bench-sftp-browser >/dev/null
driver="$build/bin/bench-sftp-browser"

rm -rf "$work"
mkdir -p "$work/remote/many" "$work/local" "$work/home/Downloads" "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
user="$(id -un)"
# SFTPClient runs "$work/sftp" in place of /usr/bin/sftp so that ssh uses the server's own keys.
# shellcheck source=bench/lib/sshd.sh
source "$root/bench/lib/sshd.sh"
start_sshd "$work"
trap 'kill "$sshd_pid" 2>/dev/null || true' EXIT

# The driver's Downloads folder and caches, away from the real home.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
echo "XDG_DOWNLOAD_DIR=\"$work/home/Downloads\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
export QT_QPA_PLATFORM=offscreen

echo "Generating a ${size_mb} MB file and a folder of 10,000 files ..."
head -c "${size_mb}M" /dev/urandom >"$work/remote/file.bin"
cp "$work/remote/file.bin" "$work/local/file.bin"
(cd "$work/remote/many" && seq -f "Episode %05g.mkv" 1 10000 | xargs -d '\n' touch)

timed() {
    local into="$1"
    shift
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' >>"$into"
}
sftp_plain() { printf '%s\n' "$1" | /usr/bin/sftp -F "$work/ssh_config" -b - -P "$port" -- "$user@127.0.0.1"; }
ours() { "$driver" --program "$work/sftp" --port "$port" --user "$user" "$@"; }

for kind in ours sftp scp; do : >"$work/$kind.down"; : >"$work/$kind.up"; done
: >"$work/sftp.list"
sftp_plain "ls" >/dev/null # accepts the host key once
# Each tool's transfers, one function per direction, so that the order can change from run to run.
ours_down() {
    rm -f "$work/home/Downloads/"*
    # Our figure is taken inside the driver (call to end), so its own start-up is left out.
    ours download "$work/remote" file.bin >>"$work/ours.down"
    cmp -s "$work/home/Downloads/file.bin" "$work/remote/file.bin" || { echo "download differs" >&2; exit 1; }
}
sftp_down() {
    rm -f "$work/local/down.bin"
    timed "$work/sftp.down" sftp_plain "get \"$work/remote/file.bin\" \"$work/local/down.bin\""
}
scp_down() {
    rm -f "$work/local/down.bin"
    timed "$work/scp.down" scp -q -F "$work/ssh_config" -P "$port" "$user@127.0.0.1:$work/remote/file.bin" \
        "$work/local/down.bin"
}
ours_up() {
    mkdir -p "$work/remote/up" && rm -f "$work/remote/up/file.bin"
    ours upload "$work/local/file.bin" "$work/remote/up" >>"$work/ours.up"
    cmp -s "$work/remote/up/file.bin" "$work/local/file.bin" || { echo "upload differs" >&2; exit 1; }
}
sftp_up() {
    rm -f "$work/remote/up/file.bin"
    timed "$work/sftp.up" sftp_plain "put \"$work/local/file.bin\" \"$work/remote/up/file.bin\""
}
scp_up() {
    rm -f "$work/remote/up/file.bin"
    timed "$work/scp.up" scp -q -F "$work/ssh_config" -P "$port" "$work/local/file.bin" \
        "$user@127.0.0.1:$work/remote/up/file.bin"
}
# A transfer that starts while another's 200 MB still wait to be written back shares the disk with
# that write-back: every transfer starts after a sync, and the tools take turns at each place in
# the order too.
for name in ours_down sftp_down scp_down ours_up sftp_up scp_up; do
    eval "synced_$name() { sync; $name; }"
done
for run in $(seq "$runs"); do
    case $((run % 3)) in
    1) synced_ours_down; synced_sftp_down; synced_scp_down; synced_ours_up; synced_sftp_up; synced_scp_up ;;
    2) synced_sftp_down; synced_scp_down; synced_ours_down; synced_sftp_up; synced_scp_up; synced_ours_up ;;
    0) synced_scp_down; synced_ours_down; synced_sftp_down; synced_scp_up; synced_ours_up; synced_sftp_up ;;
    esac
done
# The listing: plain sftp, then one load in the browser window, in turn, five times each.
: >"$work/ours.list"
for run in 1 2 3 4 5; do
    timed "$work/sftp.list" sftp_plain "ls -la \"$work/remote/many\""
    ours list "$work/remote/many" 1 >>"$work/ours.list"
done
median() { sort -g | sed -n 3p; }
entries=$(head -1 "$work/ours.list" | cut -d' ' -f1)
from_load=$(cut -d' ' -f2 "$work/ours.list" | median)
from_exit=$(cut -d' ' -f3 "$work/ours.list" | median)
from_answer=$(cut -d' ' -f4 "$work/ours.list" | median)
stall=$(cut -d' ' -f5 "$work/ours.list" | sort -g | tail -1)

best() { sort -g "$1" | head -1; }
# The median of a run's figures: the disk's write-back and the scheduler move single runs by a
# tenth of a second, more than the 5 % the goal allows, so the goal is judged on the middle run.
middle() { sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '\n%s MB over ssh on 127.0.0.1 (OpenSSH %s), %s runs; %s cores, load %s\n\n' "$size_mb" \
    "$(ssh -V 2>&1 | cut -d' ' -f1 | cut -d_ -f2 | tr -d ,)" "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %12s %12s %12s %12s\n' "" "down median" "down best" "up median" "up best"
row() {
    printf '%-34s %12s %12s %12s %12s\n' "$1" "$(middle "$work/$2.down")" "$(best "$work/$2.down")" \
        "$(middle "$work/$2.up")" "$(best "$work/$2.up")"
}
row "SFTP browser (QuorvaneConverter)" ours
row "plain sftp -b -" sftp
row "scp" scp
ratio() { awk -v a="$($1 "$work/ours.$2")" -v b="$($1 "$work/sftp.$2")" 'BEGIN { printf "%.3f", a / b }'; }
printf '\nTime browser / plain sftp, medians: download %sx, upload %sx (goal: at most 1.05x)\n' \
    "$(ratio middle down)" "$(ratio middle up)"
printf 'Time browser / plain sftp, best runs: download %sx, upload %sx\n' "$(ratio best down)" "$(ratio best up)"

plain_ms=$(awk '{ printf "%.1f\n", $1 * 1000 }' "$work/sftp.list" | median)
after=$(awk -v a="$from_load" -v b="$plain_ms" 'BEGIN { printf "%.1f", a - b }')
printf '\nA folder of %s entries in the browser window (medians of 5, in turn with plain sftp):\n' "$entries"
printf '  %-52s %8s ms\n' "load() to the filled list painted" "$from_load"
printf '  %-52s %8s ms\n' "plain sftp ls -la of the folder" "$plain_ms"
printf '  %-52s %8s ms\n' "difference of the two" "$after"
printf '  %-52s %8s ms   goal: <= 100 ms\n' "the listing's end (sftp exits) to the list painted" "$from_exit"
printf '  %-52s %8s ms\n' "the model's answer to the list painted" "$from_answer"
printf '  %-52s %8s ms   goal: <= 50 ms\n' "longest main-thread stall (worst run)" "$stall"
