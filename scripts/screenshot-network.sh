#!/usr/bin/env bash
# Takes the network windows' pictures on a virtual display (Xvfb): docs/media-window.png (halcyrin's
# window "Media" with saved servers, one refused on 127.0.0.1), docs/server-editor.png (the "Add
# Server" window filled in for a Windows share) and docs/sftp-browser.png (a folder on an OpenSSH
# server started here on 127.0.0.1, with keys of its own). No keyring is used, and nothing leaves
# 127.0.0.1.
#
#   scripts/screenshot-network.sh [BUILD_DIR]     (default: build-bench, built here)
#
# Needs xvfb: scripts/install-deps.sh test runtime bench.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQC_BUILD_BENCH=ON -DQC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench-network-editor-screenshot bench-media-window-screenshot \
    bench-network-sftp-screenshot qc_askpass >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/qc-network-shot-XXXXXX")"
xvfb_pid=""
sshd_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
# No keyring and no Avahi: the picture needs neither.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
# Nor GVfs's volume monitors.
export GIO_USE_VFS=local GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

display=":$((90 + RANDOM % 500))"
Xvfb "$display" -screen 0 1040x960x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
mkdir -p "$root/docs"
"$build/bin/bench-network-editor-screenshot" "$root/docs/server-editor.png"
echo "screenshot: wrote docs/server-editor.png"
"$build/bin/bench-media-window-screenshot" "$root/docs/media-window.png"
echo "screenshot: wrote docs/media-window.png"

# An OpenSSH server on 127.0.0.1 with a folder to browse (sparse files: sizes without the bytes).
mkdir -p "$work/served/Films" "$work/served/Music"
truncate -s 1437M "$work/served/Holiday 2025.mkv"
truncate -s 352M "$work/served/Concert.mp4"
truncate -s 2310K "$work/served/Cover.jpg"
truncate -s 18K "$work/served/Playlist.m3u"
truncate -s 4K "$work/served/notes.txt"
# The served folder is where the server starts a session: the browser's "Home folder".
# shellcheck source=bench/lib/sshd.sh
source "$root/bench/lib/sshd.sh"
start_sshd "$work/ssh" -d "$work/served"
"$build/bin/bench-network-sftp-screenshot" "$root/docs/sftp-browser.png" "$port" "$(id -un)" "$work/ssh/sftp" ""
echo "screenshot: wrote docs/sftp-browser.png"
