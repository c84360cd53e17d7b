# Helpers for the scripts that drive the client of the local run on a
# virtual display; sourced inside the display's session, with YV_ROOT,
# YV_LOCAL_REPORTS, ACCOUNT and PASSWORD set. run_local starts the servers
# and the client (runner: the run's process); find_window sets window.

run_local() {
  bash "$YV_ROOT/tools/run-local.sh" -windowed -nosound >"$YV_LOCAL_REPORTS/client.log" 2>&1 &
  runner=$!
}

# A line of a server report (login, game, file), within the seconds given.
seen() {
  for _ in $(seq $(($2 * 10))); do
    grep -q -- "$1" "$YV_LOCAL_REPORTS/$3.out" 2>/dev/null && return 0
    kill -0 "$runner" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# How many lines of a server report match.
seen_count() {
  grep -c -- "$1" "$YV_LOCAL_REPORTS/$2.out" 2>/dev/null
}

client_alive() {
  for pid in $(ps -o pid= --ppid "$runner"); do
    [ "$(ps -o comm= -p "$pid")" = Yv.exe ] && return 0
  done
  return 1
}

# The patcher window has the same title: the game window is the one left
# once that has closed.
find_window() {
  window=
  for _ in $(seq 1500); do
    windows=$(xwininfo -root -tree 2>/dev/null | grep "\"Yolvane\"")
    if [ "$(grep -c . <<<"$windows")" = 1 ] && grep -q " 1024x768+" <<<"$windows"; then
      window=$(awk "{print \$1}" <<<"$windows")
      return 0
    fi
    kill -0 "$runner" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The login screen, once drawn and settled, with the account typed in.
log_in() {
  for _ in $(seq 30); do
    sleep 2
    import -window "$window" "$YV_LOCAL_REPORTS/login.png" || continue
    [ "$(convert "$YV_LOCAL_REPORTS/login.png" -format %k info: 2>/dev/null)" != 1 ] && break
    client_alive || return 1
  done
  sleep 3
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool type --delay 60 "$ACCOUNT"
  xdotool key Tab
  xdotool type --delay 60 "$PASSWORD"
  xdotool key Return
}

click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep "$3"
}

# Until two pictures a second apart agree (at most the seconds given).
settle() {
  import -window "$window" "$1" || return 1
  for _ in $(seq "$2"); do
    sleep 1
    import -window "$window" "$YV_LOCAL_REPORTS/settle.png" || return 1
    changed=$(compare -metric AE -fuzz 2% "$1" "$YV_LOCAL_REPORTS/settle.png" null: 2>&1 | cut -d" " -f1)
    cp "$YV_LOCAL_REPORTS/settle.png" "$1"
    [ "$changed" = 0 ] && break
  done
  return 0
}

# Pixels that differ between two pictures, within an area when one is
# given (width x height + x + y).
differ() {
  local a=$1 b=$2
  if [ -n "${3:-}" ]; then
    convert "$1" -crop "$3" +repage "$YV_LOCAL_REPORTS/differ_a.png" &&
      convert "$2" -crop "$3" +repage "$YV_LOCAL_REPORTS/differ_b.png" || { echo 0; return; }
    a=$YV_LOCAL_REPORTS/differ_a.png b=$YV_LOCAL_REPORTS/differ_b.png
  fi
  local n
  n=$(compare -metric AE -fuzz 5% "$a" "$b" null: 2>&1 | cut -d" " -f1)
  n=${n%.*}
  [[ "$n" =~ ^[0-9]+$ ]] && echo "$n" || echo 0
}

# The client runs until its window closes: end it (the runner waits on it
# and then stops the servers).
end_client() {
  for pid in $(ps -o pid= --ppid "$runner"); do
    [ "$(ps -o comm= -p "$pid")" = Yv.exe ] && kill "$pid" 2>/dev/null
  done
  wait "$runner"
  echo "client ended with code $?"
}
