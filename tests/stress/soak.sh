#!/usr/bin/env bash
# Soak run of the real program: hours of one-minute work periods and one-minute breaks on a private
# display with two 1920x1080 screens side by side, a private session bus and a fresh home. Nobody touches
# the display, so the idle pause is pushed out of reach.
#
# The display is an X server with the dummy video driver (Debian xserver-xorg-video-dummy), whose RandR
# outputs are real outputs to the toolkit: Xvfb has one output, and a RandR monitor without an output of
# its own is not a screen to GTK, so Xvfb cannot show a break on two screens.
#
# For every break it prints one row: when the break phase began and when both break windows were shown,
# each against the time the break was due (the work period's start plus its minute); then, 10 s after the
# break ended, the proportional memory (PSS) of the whole process tree, its processes and web processes,
# the program's top-level X windows (all, and those shown) and the open file descriptors of the tree.
# At the end it compares the first rows with the last ones.
#
# Usage: tests/stress/soak.sh [minutes, default 60] [output file, default a new temporary file]
# The program is build/halcyra (or $HALCYRA_SOAK_PROGRAM), copied first so that a rebuild during the run
# does not touch it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/program-runs.sh

if [ -z "${HALCYRA_SOAK_DISPLAY:-}" ]; then
  server_dir=$(mktemp -d)
  cat > "$server_dir/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1080
    Modes "1920x1080"
  EndSubSection
EndSection
CONF
  # The server picks a free display number and writes it to descriptor 3.
  Xorg -displayfd 3 -noreset -nolisten tcp -novtswitch -sharevts -logfile "$server_dir/xorg.log" \
    -config "$server_dir/xorg.conf" 3>"$server_dir/display" >/dev/null 2>&1 &
  server=$!
  trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$server_dir"' EXIT
  for _ in $(seq 100); do [ -s "$server_dir/display" ] && break; sleep 0.1; done
  [ -s "$server_dir/display" ] || { echo "soak: the X server did not start" >&2; cat "$server_dir/xorg.log" >&2; exit 1; }
  export DISPLAY=":$(head -1 "$server_dir/display")"
  xrandr --addmode DUMMY1 1920x1080
  xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0
  # The toolkit may still see one screen for a moment after the change.
  for _ in $(seq 50); do [ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ] && break; sleep 0.1; done
  sleep 1
  status=0
  dbus-run-session -- env NO_AT_BRIDGE=1 GTK_A11Y=none HALCYRA_SOAK_DISPLAY=1 "$0" "$@" || status=$?
  exit $status
fi

minutes=${1:-60}
output=${2:-$(mktemp --tmpdir halcyra-soak-XXXXXX.tsv)}
((minutes >= 3)) || { echo "soak: run at least 3 minutes" >&2; exit 2; }
source_program=${HALCYRA_SOAK_PROGRAM:-build/halcyra}
[ -x "$source_program" ] || { echo "soak: build the program first (cmake --build --preset default)" >&2; exit 1; }

pid=
make_home
trap stop_program EXIT

program="$home/halcyra"
cp "$source_program" "$program"
cat > "$home/data/org.halcyra.Halcyra/settings.json" <<JSON
{"workDurationMinutes": 1, "shortBreakMinutes": 1, "longBreakMinutes": 1, "breaksUntilLong": 4,
 "postureReminderMinutes": 10, "postureReminderEnabled": false, "theme": "forest", "skipBreakEnabled": true,
 "snoozeDurationMinutes": 2, "onboardingCompleted": true, "autostartEnabled": false, "soundEnabled": false,
 "idlePauseAfterSeconds": 86400, "idleResetAfterMinutes": 2880, "pauseBreaksOnActivity": false,
 "miniPanelEnabled": false, "dailyWorkLimitEnabled": false}
JSON
launch_in_home "$program"

# "PSS-KiB processes web-processes descriptors" of the tree.
tree_figures() {
  local pss=0 processes=0 web=0 fds=0 p value
  for p in $(tree_of "$pid"); do
    value=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null) || continue
    pss=$((pss + ${value:-0}))
    processes=$((processes + 1))
    fds=$((fds + $(find "/proc/$p/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)))
    case "$(cat "/proc/$p/comm" 2>/dev/null)" in WebKitWebProces*) web=$((web + 1)) ;; esac
  done
  echo "$pss $processes $web $fds"
}

# "all shown": the program's top-level windows (children of the root window that carry its process id or
# its class) and how many of them are mapped.
window_counts() {
  local all=0 shown=0 id
  for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
    if xprop -id "$id" _NET_WM_PID WM_CLASS 2>/dev/null | grep -q -e "= $pid\$" -e '[Hh]alcyra'; then
      all=$((all + 1))
      if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        shown=$((shown + 1))
      fi
    fi
  done
  echo "$all $shown"
}

ms() { echo $((($1) / 1000000)); }

work_start='Timer state changed phase="Working" remaining_seconds=60 '
break_start='Timer state changed phase="\(Short\|Long\)Break"'
end=$(($(date +%s) + minutes * 60))
printf 'break\tdue_utc\tphase_late_ms\tshown_late_ms\tpss_kib\tprocesses\tweb\twindows\twindows_shown\tfds\n' \
  | tee "$output"
n=0
while (($(date +%s) + 150 < end)); do
  n=$((n + 1))
  worked=$(nth_log_time "$work_start" "$n" 180)
  due=$((worked + 60 * 1000000000))
  began=$(nth_log_time "$break_start" "$n" 180)
  deadline=$(($(date +%s) + 30))
  until [ "$(visible_break_windows)" -ge 2 ]; do
    if (($(date +%s) >= deadline)); then
      echo "soak: break $n: the break windows did not both show; the windows and the log's end:" >&2
      xwininfo -root -tree >&2 || true
      tail -30 "$log" >&2
      exit 1
    fi
    sleep 0.02
  done
  shown=$(date +%s%N)
  # The next work period starts when this break ends.
  nth_log_time "$work_start" $((n + 1)) 180 >/dev/null
  sleep 10
  read -r pss processes web fds <<< "$(tree_figures)"
  read -r windows windows_shown <<< "$(window_counts)"
  printf '%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n' "$n" "$(date -u -d "@$((due / 1000000000))" +%H:%M:%S)" \
    "$(ms "began - due")" "$(ms "shown - due")" "$pss" "$processes" "$web" "$windows" "$windows_shown" "$fds" \
    | tee -a "$output"
done

# The first and the last quarter of the rows (at least three each), compared.
awk -F'\t' 'NR > 1 {rows[++n] = $0}
  END {
    if (n < 2) { print "soak: too few breaks to compare"; exit }
    k = int(n / 4); if (k < 3) k = 3; if (k > n) k = n
    for (i = 1; i <= n; i++) {
      split(rows[i], f, "\t")
      late = f[3] > f[4] ? f[3] : f[4]
      if (late > worst) worst = late
      if (-f[3] > early) early = -f[3]
      if (f[4] > 1000 || f[3] > 1000 || f[3] < -1000) missed++
      if (i <= k) for (c = 5; c <= 10; c++) first[c] += f[c] / k
      if (i > n - k) for (c = 5; c <= 10; c++) last[c] += f[c] / k
    }
    printf "breaks %d, latest start %d ms after due, earliest %d ms before, %d outside 1 s\n", n, worst, early, missed + 0
    split("pss_kib processes web windows windows_shown fds", names, " ")
    printf "%-14s %12s %12s %10s  (mean of the first and last %d breaks)\n", "", "first", "last", "change", k
    for (c = 5; c <= 10; c++)
      printf "%-14s %12.1f %12.1f %+10.1f\n", names[c - 4], first[c], last[c], last[c] - first[c]
  }' "$output" | tee -a "$output.summary"
