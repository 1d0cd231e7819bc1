#!/usr/bin/env bash
# Start-up time and idle cost of the real program, with public tools only.
#
# Starts build/halcyra on a private display with a fresh home whose settings say onboarding is done (so
# the timer runs, as it does every day), and reports:
#   - the time from exec until the set-up steps have finished (the first work period reaches the
#     timer-event listener, the last thing the steps start);
#   - the proportional set size (PSS) of the whole process tree (the program and its WebKit processes)
#     after one idle minute;
#   - the CPU seconds the tree used during that minute, and during its last ten seconds alone (the first
#     seconds include loading the hidden settings page);
#   - the busiest thread's wake-ups per second during the last ten seconds of it, which shows whether some
#     timer wakes the idle program more than once a second.
# Usage: bench/startup-idle.sh [idle seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${HALCYRA_BENCH_DISPLAY:-}" ]; then
  exec scripts/with-display env HALCYRA_BENCH_DISPLAY=1 "$0" "$@"
fi

idle_seconds=${1:-60}
program=build/halcyra
[ -x "$program" ] || { echo "startup-idle: build the program first (cmake --build --preset default)" >&2; exit 1; }

home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -p "$home/data/org.halcyra.Halcyra" "$home/run"
chmod 700 "$home/run"
cat > "$home/data/org.halcyra.Halcyra/settings.json" <<'JSON'
{"workDurationMinutes": 25, "shortBreakMinutes": 5, "longBreakMinutes": 15, "breaksUntilLong": 4,
 "postureReminderMinutes": 10, "postureReminderEnabled": true, "theme": "forest", "skipBreakEnabled": true,
 "snoozeDurationMinutes": 2, "autostartEnabled": false, "onboardingCompleted": true}
JSON
log="$home/halcyra.log"

# Every process below `root`, `root` included.
tree_of() {
  local root=$1 child
  echo "$root"
  for child in $(pgrep -P "$root" || true); do tree_of "$child"; done
}

# User plus system CPU time of the tree, in clock ticks.
cpu_ticks() {
  local total=0 p fields
  for p in $(tree_of "$pid"); do
    # The command name in field 2 may hold spaces; everything after its closing parenthesis is plain.
    fields=$(sed 's/^.*) //' "/proc/$p/stat" 2>/dev/null) || continue
    set -- $fields
    total=$((total + ${12} + ${13}))
  done
  echo "$total"
}

pss_kib() {
  local total=0 p value
  for p in $(tree_of "$pid"); do
    value=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null) || continue
    total=$((total + ${value:-0}))
  done
  echo "$total"
}

# Voluntary context switches (each a sleep that something ended) of every thread of the main process,
# one line each.
thread_switches() {
  local task
  # A thread that ends while it is read is left out.
  for task in /proc/"$pid"/task/*; do
    name=$(cat "$task/comm" 2>/dev/null) || continue
    awk -v name="$name" 'BEGIN {gsub(/ /, "_", name)} /^voluntary_ctxt_switches/ {sum += $2} END {print name, sum}' \
      "$task/status" 2>/dev/null || continue
  done
}

start=$(date +%s%N)
env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" "$program" 2> "$log" &
pid=$!
until grep -q 'Timer state changed phase="Working"' "$log"; do
  kill -0 "$pid" 2>/dev/null || { echo "startup-idle: the program ended early:" >&2; cat "$log" >&2; exit 1; }
  (( $(date +%s%N) - start < 30000000000 )) || { echo "startup-idle: no work period after 30 s" >&2; exit 1; }
  sleep 0.002
done
ready=$(date +%s%N)

ticks_before=$(cpu_ticks)
sleep $((idle_seconds - 10))
switches_before=$(thread_switches)
ticks_last_before=$(cpu_ticks)
sleep 10
switches_after=$(thread_switches)
ticks_after=$(cpu_ticks)
pss=$(pss_kib)

busiest=$(paste <(echo "$switches_before") <(echo "$switches_after") |
  awk '{rate = ($4 - $2) / 10; if (rate > best) {best = rate; name = $1}} END {printf "%.1f (%s)", best, name}')

printf 'startup to set-up steps done: %d ms\n' $(((ready - start) / 1000000))
printf 'PSS of the process tree after %d idle seconds: %.1f MiB\n' "$idle_seconds" "$(echo "$pss / 1024" | bc -l)"
printf 'CPU time during those %d seconds: %.2f s\n' "$idle_seconds" \
  "$(echo "($ticks_after - $ticks_before) / $(getconf CLK_TCK)" | bc -l)"
printf 'CPU time during its last 10 seconds: %.2f s\n' \
  "$(echo "($ticks_after - $ticks_last_before) / $(getconf CLK_TCK)" | bc -l)"
printf 'busiest thread of the program, wake-ups per second: %s\n' "$busiest"
