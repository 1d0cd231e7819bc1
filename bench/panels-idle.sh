#!/usr/bin/env bash
# The CPU cost of the pre-break toast and the cursor badge while the pointer rests, on a private display,
# without and with a compositing manager. Usage: bench/panels-idle.sh [seconds, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${HALCYRA_BENCH_DISPLAY:-}" ]; then
  exec scripts/with-display env HALCYRA_BENCH_DISPLAY=1 "$0" "$@"
fi
program=build/bench/halcyra_panels_idle
[ -x "$program" ] || { echo "panels-idle: build it first (cmake --build --preset default)" >&2; exit 1; }
seconds=${1:-20}

echo "without a compositing manager:"
"$program" "$seconds" icons/128x128@2x.png
echo "with xcompmgr:"
xcompmgr & compositor=$!
trap 'kill "$compositor" 2>/dev/null || true' EXIT
sleep 0.5
"$program" "$seconds" icons/128x128@2x.png
