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
    exec "$root/build/bin/halcyrin" "$@"
fi
exec "$root/build/bin/quorvane-converter" "$@"
