# Shell functions of the scripts that run the real program on a private display and measure it
# (bench/footprint.sh, tests/stress/soak.sh); they source this file from the repository's root. The
# program runs with a home of its own (`home`), its standard error in `log`, its process id in `pid`.

script_name=$(basename "$0" .sh)

# A fresh home for one run, with the program's data folder and a private runtime folder; sets `home` and
# `log`.
make_home() {
  home=$(mktemp -d)
  log="$home/program.log"
  mkdir -p "$home/data/org.halcyra.Halcyra" "$home/run"
  chmod 700 "$home/run"
}

# Runs a command in the background with `home` as its home and the parent of its XDG folders, its standard
# error going to `log`; sets `pid`.
launch_in_home() {
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" "$@" 2> "$log" &
  pid=$!
}

# Ends what launch_in_home started, if anything, and removes its home.
stop_program() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=
  [ -z "$home" ] || rm -rf "$home"
  home=
}

# Every process below `root`, `root` included.
tree_of() {
  local root=$1 child
  echo "$root"
  for child in $(pgrep -P "$root" || true); do tree_of "$child"; done
}

# Nanoseconds since the epoch of the `n`th line of the log matching `pattern` (its UTC time stamp),
# waiting up to `limit` seconds for it; the script ends when the program ended or the line did not come.
nth_log_time() {
  local pattern=$1 n=$2 limit=$3 deadline line
  deadline=$(($(date +%s) + limit))
  until line=$(grep -- "$pattern" "$log" | sed -n "${n}p") && [ -n "$line" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "$script_name: the program ended:" >&2; tail -20 "$log" >&2; exit 1; }
    (($(date +%s) < deadline)) || { echo "$script_name: no line $n of \"$pattern\" after $limit s" >&2; exit 1; }
    sleep 0.05
  done
  date -d "${line%% *}" +%s%N
}

# How many break windows the display shows.
visible_break_windows() {
  xdotool search --onlyvisible --name '^Halcyra Break$' 2>/dev/null | wc -l
}
