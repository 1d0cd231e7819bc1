#!/usr/bin/env bash
# Footprint of the real program, with public tools only.
#
# Runs build/halcyra (or $HALCYRA_BENCH_PROGRAM) on a private display of two 1920x1080 screens side by
# side (two RandR outputs of one X screen, as a desk with two monitors has them: Xorg with its dummy
# driver, since Xvfb has one output and GTK counts monitors by output) with an XEmbed tray (trayer) and a
# private session bus,
# each time with a fresh home whose settings say onboarding is done, so the timer runs as it does every
# day (idle pause pushed far out: nobody touches this display). The runs:
#   idle        25-minute work period, settings window hidden;
#   mini panel  the same with the mini panel shown;
#   break       1-minute work period and 1-minute short break, shown on both screens;
#   webkit      WebKit alone, set up as the program sets it up (bench/webkit_floor.cpp): a hidden page for
#               the idle period, then the break's picture over both screens, measured as the break is.
#               Not run unless asked for.
# For the first two it prints the time from exec to the tray icon shown and to the first work period
# (from the program's own log time stamps), and after an idle minute: whole-tree private memory (USS),
# proportional memory (PSS), number of processes, web processes and threads, the CPU the tree used
# during the second half of that minute, and the main thread's wake-ups per second during its last 10
# seconds. For the break: the same memory figures while both break windows are up, the CPU the tree
# used during the break, and the memory 10 s after the break ended.
#
# Usage: bench/footprint.sh [idle seconds, default 60] [runs out of "idle panel break webkit", default
#        "idle panel break"]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/program-runs.sh

if [ -z "${HALCYRA_BENCH_DISPLAY:-}" ]; then
  command -v Xorg >/dev/null && [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
    { echo "footprint: needs Xorg and its dummy driver (xserver-xorg-core, xserver-xorg-video-dummy)" >&2; exit 1; }
  server_dir=$(mktemp -d)
  cat > "$server_dir/xorg.conf" <<'CONF'
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1080
  EndSubSection
EndSection
CONF
  number=90
  while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
  Xorg ":$number" -config "$server_dir/xorg.conf" -noreset -nolisten tcp -logfile "$server_dir/xorg.log" \
    >/dev/null 2>&1 &
  server=$!
  tray=
  stop_server() {
    [ -z "$tray" ] || kill "$tray" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$server_dir"
  }
  trap stop_server EXIT
  for _ in $(seq 100); do DISPLAY=":$number" xrandr >/dev/null 2>&1 && break; sleep 0.1; done
  # Two 1920x1080 outputs side by side, the first one primary.
  export DISPLAY=":$number"
  xrandr --newmode bench 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync
  xrandr --addmode DUMMY0 bench
  xrandr --addmode DUMMY1 bench
  xrandr --output DUMMY0 --mode bench --pos 0x0 --primary --output DUMMY1 --mode bench --pos 1920x0
  # A full query probes the outputs again; until then the server reports the second one disconnected to
  # clients that read the current state only, as GTK does.
  xrandr --query >/dev/null
  # A desktop with a tray, as most have: where nothing would show the tray icon the program keeps its mini
  # panel shown whatever the settings say, and the idle runs would measure the panel too.
  command -v trayer >/dev/null || { echo "footprint: needs trayer (scripts/setup installs it)" >&2; exit 1; }
  trayer --edge top --align right --widthtype request --height 32 --SetDockType false >/dev/null 2>&1 &
  tray=$!
  for _ in $(seq 100); do xwininfo -name panel >/dev/null 2>&1 && break; sleep 0.1; done
  status=0
  dbus-run-session -- env NO_AT_BRIDGE=1 GTK_A11Y=none HALCYRA_BENCH_DISPLAY=1 "$0" "$@" || status=$?
  exit "$status"
fi

idle_seconds=${1:-60}
runs=" ${2:-idle panel break} "
((idle_seconds >= 30)) || { echo "footprint: an idle period is at least 30 seconds" >&2; exit 2; }
program=${HALCYRA_BENCH_PROGRAM:-build/halcyra}
[ -x "$program" ] || { echo "footprint: build the program first (cmake --build --preset default)" >&2; exit 1; }
program=$(realpath "$program")
floor_program=${HALCYRA_BENCH_FLOOR:-build/bench/halcyra_webkit_floor}
if [[ $runs == *" webkit "* ]]; then
  [ -x "$floor_program" ] || { echo "footprint: build the benchmarks first (cmake --build --preset default)" >&2; exit 1; }
  floor_program=$(realpath "$floor_program")
fi

pid=
home=
trap stop_program EXIT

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

# "USS PSS processes web-processes threads other-WebKit-processes" of the tree; memory in KiB. The last
# counts WebKit processes outside the tree: the pages of WebKit's code that they touch too count as
# shared, not private, so the tree's USS reads some 50 MiB lower and its PSS some 60 MiB lower while
# they run.
memory() {
  local uss=0 pss=0 processes=0 web=0 threads=0 others=0 p values tree
  tree=" $(tree_of "$pid" | tr '\n' ' ') "
  for p in $(pgrep '^WebKit' || true); do
    [[ $tree == *" $p "* ]] && continue
    grep -q '^State:[[:space:]]*[ZX]' "/proc/$p/status" 2>/dev/null && continue
    [ -e "/proc/$p" ] && others=$((others + 1))
  done
  for p in $tree; do
    values=$(awk '/^Pss:/ {pss = $2} /^Private_(Clean|Dirty|Hugetlb):/ {uss += $2}
                  END {print uss + 0, pss + 0}' "/proc/$p/smaps_rollup" 2>/dev/null) || continue
    set -- $values
    uss=$((uss + $1))
    pss=$((pss + $2))
    processes=$((processes + 1))
    threads=$((threads + $(awk '/^Threads:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)))
    case "$(cat "/proc/$p/comm" 2>/dev/null)" in WebKitWebProces*) web=$((web + 1)) ;; esac
  done
  echo "$uss $pss $processes $web $threads $others"
}

# The main thread's voluntary context switches: each is one time it went to sleep, so one wake-up. The
# involuntary ones are times the scheduler took the processor from it while it ran, which a busy machine
# does often; they are not wake-ups.
main_wakeups() {
  awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/task/$pid/status"
}

# Waits up to 20 s for a break window on each of the two screens; `what` names them if they do not come.
wait_for_break_windows() {
  local what=$1 deadline
  deadline=$(($(date +%s) + 20))
  until [ "$(visible_break_windows)" -ge 2 ]; do
    (($(date +%s) < deadline)) || { echo "footprint: $what did not both show" >&2; exit 1; }
    sleep 0.02
  done
}

mib() { echo "scale=1; $1 / 1024" | bc; }

# Runs a command in `home`; sets `pid`, `exec_ns`.
launch() {
  exec_ns=$(date +%s%N)
  launch_in_home "$@"
}

# Starts the program with a fresh home and these extra settings.
start() {
  make_home
  cat > "$home/data/org.halcyra.Halcyra/settings.json" <<JSON
{"longBreakMinutes": 15, "breaksUntilLong": 4, "postureReminderMinutes": 10,
 "postureReminderEnabled": true, "theme": "forest", "skipBreakEnabled": true, "snoozeDurationMinutes": 2,
 "onboardingCompleted": true, "autostartEnabled": false, "idlePauseAfterSeconds": 3000,
 "idleResetAfterMinutes": 60, $1}
JSON
  launch "$program"
}

print_memory() {
  local label=$1 values
  values=($2)
  printf '%-34s USS %6.1f MiB  PSS %6.1f MiB  processes %d (web %d)  threads %d\n' "$label" \
    "$(mib "${values[0]}")" "$(mib "${values[1]}")" "${values[2]}" "${values[3]}" "${values[4]}"
  if ((values[5] > 0)); then
    printf '%-34s %d other WebKit processes ran: USS and PSS read lower than alone\n' "" "${values[5]}"
  fi
}

# One idle run; prints its figures and leaves its memory line in `last_memory`.
idle_run() {
  local name=$1 settings=$2 tray working ticks_before ticks_after wakes_before wakes_after measured
  start "$settings"
  tray=$(nth_log_time 'System tray initialized' 1 30)
  working=$(nth_log_time 'Timer state changed phase="Working"' 1 30)
  # The pages come up after the tray and the timer; the first half of the period lets them settle, so
  # the CPU figure is the idle program's and not the end of its start.
  measured=$((idle_seconds / 2))
  sleep $((idle_seconds - measured))
  ticks_before=$(cpu_ticks)
  sleep $((measured - 10))
  wakes_before=$(main_wakeups)
  sleep 10
  wakes_after=$(main_wakeups)
  ticks_after=$(cpu_ticks)
  last_memory=$(memory)
  echo "== $name"
  printf '%-34s %d ms\n' "exec to tray icon shown" $(((tray - exec_ns) / 1000000))
  printf '%-34s %d ms\n' "exec to first work period" $(((working - exec_ns) / 1000000))
  print_memory "after $idle_seconds idle seconds" "$last_memory"
  printf '%-34s %.2f %% of one core\n' "CPU during the last $measured s" \
    "$(echo "($ticks_after - $ticks_before) * 100 / $(getconf CLK_TCK) / $measured" | bc -l)"
  printf '%-34s %.1f\n' "main thread wake-ups per second" "$(echo "($wakes_after - $wakes_before) / 10" | bc -l)"
  stop_program
}

# The break run; leaves its memory lines in `break_memory` and `after_memory`.
break_run() {
  local due shown ticks_before ticks_after ended break_seconds
  echo "== break on two screens (1-minute work period, 1-minute break)"
  start '"miniPanelEnabled": false, "workDurationMinutes": 1, "shortBreakMinutes": 1'
  due=$(nth_log_time 'Timer state changed phase="ShortBreak"' 1 120)
  wait_for_break_windows "the break windows"
  shown=$(date +%s%N)
  ticks_before=$(cpu_ticks)
  sleep 5
  break_memory=$(memory)
  ended=$(nth_log_time 'Timer state changed phase="Working" remaining_seconds=60 breaks_completed=1' 1 120)
  ticks_after=$(cpu_ticks)
  break_seconds=$(echo "($ended - $shown) / 1000000000" | bc -l)
  sleep 10
  after_memory=$(memory)
  printf '%-34s %d ms (to both windows mapped)\n' "break due to windows shown" $(((shown - due) / 1000000))
  print_memory "5 s into the break" "$break_memory"
  printf '%-34s %.2f %% of one core over %.0f s\n' "CPU during the break" \
    "$(echo "($ticks_after - $ticks_before) * 100 / $(getconf CLK_TCK) / $break_seconds" | bc -l)" "$break_seconds"
  print_memory "10 s after the break" "$after_memory"
  stop_program
}

# WebKit alone, set up as the program sets it up (bench/webkit_floor.cpp), through the same steps as the
# idle and break runs; leaves its memory lines in `floor_idle`, `floor_break` and `floor_after`.
floor_run() {
  echo "== WebKit alone (a hidden page; then the break's picture over each screen)"
  make_home
  launch "$floor_program" "$PWD/web/static/backgrounds/forest-1920.jpg"
  sleep "$idle_seconds"
  kill -0 "$pid" 2>/dev/null || { echo "footprint: WebKit alone ended early:" >&2; cat "$log" >&2; exit 1; }
  floor_idle=$(memory)
  kill -USR1 "$pid"
  wait_for_break_windows "WebKit alone's windows"
  sleep 5
  floor_break=$(memory)
  kill -USR2 "$pid"
  sleep 10
  floor_after=$(memory)
  print_memory "after $idle_seconds idle seconds" "$floor_idle"
  print_memory "5 s into the windows" "$floor_break"
  print_memory "10 s after they closed" "$floor_after"
  stop_program
}

# "USS +x MiB  PSS +y MiB" of the first memory line over the second.
print_difference() {
  local label=$1 uss pss base_uss base_pss
  read -r uss pss _ <<< "$2"
  read -r base_uss base_pss _ <<< "$3"
  printf '%-34s USS %+6.1f MiB  PSS %+6.1f MiB\n' "$label" "$(mib $((uss - base_uss)))" "$(mib $((pss - base_pss)))"
}

idle_memory=
panel_memory=
break_memory=
after_memory=
floor_idle=
if [[ $runs == *" idle "* ]]; then
  idle_run "idle" '"workDurationMinutes": 25, "shortBreakMinutes": 5, "miniPanelEnabled": false'
  idle_memory=$last_memory
fi
if [[ $runs == *" panel "* ]]; then
  idle_run "mini panel shown" '"workDurationMinutes": 25, "shortBreakMinutes": 5, "miniPanelEnabled": true'
  panel_memory=$last_memory
fi
if [[ $runs == *" break "* ]]; then
  break_run
fi
if [[ $runs == *" webkit "* ]]; then
  floor_run
fi
if [ -n "$idle_memory" ] && { [ -n "$panel_memory" ] || [ -n "$break_memory" ] || [ -n "$floor_idle" ]; }; then
  echo "== compared with idle"
  [ -z "$panel_memory" ] || print_difference "mini panel shown" "$panel_memory" "$idle_memory"
  if [ -n "$break_memory" ]; then
    print_difference "during the break" "$break_memory" "$idle_memory"
    print_difference "10 s after the break" "$after_memory" "$idle_memory"
  fi
  [ -z "$floor_idle" ] || print_difference "idle, over WebKit alone" "$idle_memory" "$floor_idle"
fi
if [ -n "$floor_idle" ]; then
  echo "== WebKit alone, compared with its idle"
  print_difference "during its windows" "$floor_break" "$floor_idle"
  print_difference "10 s after they closed" "$floor_after" "$floor_idle"
fi
