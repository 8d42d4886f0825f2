# Shared by the walks of two program windows on one shared server under a
# virtual X display (scripts/two-windows.sh, scripts/offline-walk.sh).
# Source it after `cd` to the repository and setting BUILD_DIR, OUT and STEP.
#
#   tw_begin INSTANCE [seed arguments...]  throw-away PostgreSQL, the business seeded, the server started
#   tw_start_server ADDRESS                 (again) a server on ADDRESS, waits until it listens
#   tw_stop_server                          stops it
#   tw_open_windows [LANG2]                 Xvfb and two programs side by side: $SELLER left, $WATCHER right
#                                           (LANG2 "ne": the right one in Nepali)
#   click WINDOW X Y, typein TEXT, signin WINDOW STAFF-CODE PHONE, shot NAME, window_shot WINDOW NAME

WORK="$(mktemp -d)"
pids=()
server_pid=""
tw_cleanup() {
  for p in "${pids[@]}" $server_pid; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}" $server_pid; do wait "$p" 2>/dev/null || true; done
  scripts/pg-test-cluster.sh stop "$WORK/pg.state" || true
  [ -n "${KEEP_WORK:-}" ] && { echo "work folder kept: $WORK"; return; }
  rm -rf "$WORK"
}
trap tw_cleanup EXIT

tw_start_server() {  # the port may still be held a moment after a stop
  local before
  before="$(grep -c "listening on" "$WORK/server.log" 2>/dev/null || true)"
  for _ in $(seq 30); do
    "$BUILD_DIR/src/server/tallyvo-server" --listen "$1" --database "$CONN" --instance "$INSTANCE" \
      >>"$WORK/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 50); do
      [ "$(grep -c "listening on" "$WORK/server.log")" -gt "${before:-0}" ] && return 0
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true
    sleep 1
  done
  echo "the server did not start" >&2; cat "$WORK/server.log" >&2; exit 1
}

tw_stop_server() {
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
}

tw_begin() {
  INSTANCE="$1"; shift
  scripts/pg-test-cluster.sh start "$WORK/pg.state" >/dev/null
  CONN="$(sed -n 's/^conninfo=//p' "$WORK/pg.state")"
  "$BUILD_DIR/tests/seed_shared_business" "$CONN" "$INSTANCE" "$@"
  tw_start_server 127.0.0.1:0
  PORT="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/server.log" | head -1)"
  [ -n "$PORT" ] || { cat "$WORK/server.log" >&2; exit 1; }
  echo "tallyvo-server on port $PORT"
}

tw_open_windows() {
  # One screen wide enough for two 1280-pixel windows.
  Xvfb -displayfd 5 -screen 0 2560x800x24 -nolisten tcp 5>"$WORK/display" 2>"$WORK/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$WORK/display")"
  # Each program with its own data folder and installation settings.
  local windows=() n
  for n in 1 2; do
    mkdir -p "$WORK/app$n/config/Tallyvo/Tallyvo" "$WORK/app$n/data"
    printf '[server]\naddress=127.0.0.1:%s\n' "$PORT" >"$WORK/app$n/config/Tallyvo/Tallyvo/installation.ini"
    if [ "$n" = 2 ] && [ -n "${1:-}" ]; then
      printf '[General]\nlanguage_code=%s\n' "$1" >"$WORK/app$n/data/preferences.ini"
    fi
    XDG_CONFIG_HOME="$WORK/app$n/config" QT_QPA_PLATFORM=xcb \
      "$BUILD_DIR/src/main/tallyvo" --data-dir "$WORK/app$n/data" >"$WORK/app$n/log" 2>&1 &
    pids+=($!)
    windows+=("$(timeout 60 xdotool search --sync --onlyvisible --pid $! | head -1)")
  done
  SELLER="${windows[0]}"
  WATCHER="${windows[1]}"
  xdotool windowmove "$SELLER" 0 0
  xdotool windowmove "$WATCHER" 1280 0
  sleep "$STEP"
}

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.4; }
typein() { xdotool type --delay 25 "$1"; sleep 0.2; }
shot() { import -window root "$OUT/$1.png"; echo "saved $OUT/$1.png"; }
# The window's area of the screen, dialogs over it included.
window_shot() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$2.png"
  echo "saved $OUT/$2.png"
}

signin() {  # window staff-code phone: the company account, then the staff member
  click "$1" 638 444; typein "office@zorbani.example"
  click "$1" 638 524; typein "secret12"
  xdotool key Return
  sleep $((STEP * 2))
  click "$1" 638 415; typein "$2"
  click "$1" 700 495; typein "$3"
  xdotool key Return
  sleep $((STEP * 2))
}
