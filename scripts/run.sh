#!/usr/bin/env bash
# Installs what QuorvaneConverter needs, builds it and starts it (arguments go to the program);
# with "halcyrin" first, starts the media tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" build runtime
"$root/scripts/build.sh" "$root/build" -DQC_BUILD_TESTS=OFF
# "run.sh halcyrin [files]" starts the suite's media tool instead.
if [ "${1:-}" = halcyrin ]; then
    shift
    # The "Open videos/pictures with" toggles go through GIO, which looks for the desktop entry
    # only in the XDG data folders and accepts it only while its TryExec, "halcyrin", is on PATH.
    # The folder's MIME cache keeps halcyrin in "Open With" for the types it declares.
    export XDG_DATA_DIRS="$root/build/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
    export PATH="$root/build/bin:$PATH"
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database -q "$root/build/share/applications" || true
    fi
    exec "$root/build/bin/halcyrin" "$@"
fi
exec "$root/build/bin/quorvane-converter" "$@"
