#!/usr/bin/env bash
# The long crash-consistency run: the real program killed with SIGKILL at random moments while it saves,
# and both of its files checked after every kill (see crash_consistency_test.cpp). CTest runs 50 kills.
# The program is a copy of build/halcyra, so that a rebuild during the run does not change it.
#
# Usage: tests/stress/crash-consistency.sh [kills, default 1000] [--seed=S]
# Build first: cmake --build --preset default
set -euo pipefail
cd "$(dirname "$0")/../.."
binary=${HALCYRA_STRESS_BINARY:-build/tests/halcyra_crash_stress}
[ -x "$binary" ] && [ -x build/halcyra ] || { echo "crash-consistency: build $binary and build/halcyra first" >&2; exit 1; }
kills=${1:-1000}
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp build/halcyra "$copy/halcyra"
cp "$binary" "$copy/halcyra_crash_stress"
status=0
HALCYRA_STRESS_PROGRAM="$copy/halcyra" scripts/with-display "$copy/halcyra_crash_stress" "--kills=$kills" "${@:2}" \
  || status=$?
exit $status
