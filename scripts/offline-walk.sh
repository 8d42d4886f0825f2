#!/usr/bin/env bash
# A salesman's sale and receipt made while the shared server is down, under
# a virtual X display: a throw-away PostgreSQL, a tallyvo-server on it, one
# business with a salesman and a loaded van (seed_shared_business ...
# salesman), and two program windows side by side: the salesman (left) and
# the owner (right, in Nepali), each with its own data folder. The owner
# watches the sales list. The server stops; the salesman opens New Sale,
# sells from the device's cache and saves (a LOCAL- number); his home shows
# the record pending (also at 420 px wide). The server starts again on the
# same port; the synchroniser pushes the sale once, the pending count falls
# to 0 and the owner's list shows the sale. Screenshots go to the output
# folder (default docs/artifacts/server/offline).
#
#   scripts/offline-walk.sh [OUTPUT_FOLDER]
#
# Needs the build (tallyvo, tallyvo-server, seed_shared_business) and xvfb,
# xdotool and imagemagick. The clicks are at fixed places of the 1280x800
# main window.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
OUT="${1:-docs/artifacts/server/offline}"
STEP="${WALK_STEP:-2}"
mkdir -p "$OUT"
WORK="$(mktemp -d)"
pids=()
server_pid=""
cleanup() {
  for p in "${pids[@]}" $server_pid; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}" $server_pid; do wait "$p" 2>/dev/null || true; done
  scripts/pg-test-cluster.sh stop "$WORK/pg.state" || true
  [ -n "${KEEP_WORK:-}" ] && { echo "work folder kept: $WORK"; return; }
  rm -rf "$WORK"
}
trap cleanup EXIT

scripts/pg-test-cluster.sh start "$WORK/pg.state" >/dev/null
CONN="$(sed -n 's/^conninfo=//p' "$WORK/pg.state")"
"$BUILD_DIR/tests/seed_shared_business" "$CONN" offlinewalk salesman

start_server() {  # listen address; waits until it listens (the port may still be held a moment)
  local before
  before="$(grep -c "listening on" "$WORK/server.log" 2>/dev/null || true)"
  for _ in $(seq 30); do
    "$BUILD_DIR/src/server/tallyvo-server" --listen "$1" --database "$CONN" --instance offlinewalk \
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
start_server 127.0.0.1:0
PORT="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/server.log" | head -1)"
[ -n "$PORT" ] || { cat "$WORK/server.log" >&2; exit 1; }
echo "tallyvo-server on port $PORT"

Xvfb -displayfd 5 -screen 0 2560x800x24 -nolisten tcp 5>"$WORK/display" 2>"$WORK/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$WORK/display")"

windows=()
for n in 1 2; do
  mkdir -p "$WORK/app$n/config/Tallyvo/Tallyvo" "$WORK/app$n/data"
  printf '[server]\naddress=127.0.0.1:%s\n' "$PORT" >"$WORK/app$n/config/Tallyvo/Tallyvo/installation.ini"
  [ "$n" = 2 ] && printf '[General]\nlanguage_code=ne\n' >"$WORK/app$n/data/preferences.ini"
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

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.4; }
typein() { xdotool type --delay 25 "$1"; sleep 0.2; }
shot() { import -window root "$OUT/$1.png"; echo "saved $OUT/$1.png"; }
# The window's area of the screen, dialogs over it included.
window_shot() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$2.png"
  echo "saved $OUT/$2.png"
}

signin() {  # window staff-code phone
  click "$1" 638 444; typein "office@zorbani.example"
  click "$1" 638 524; typein "secret12"
  xdotool key Return
  sleep $((STEP * 2))
  click "$1" 638 415; typein "$2"
  click "$1" 700 495; typein "$3"
  xdotool key Return
  sleep $((STEP * 2))
}
signin "$SELLER" HARI0001 9812345678
signin "$WATCHER" QUELP274 9801234567
# The owner watches the sales list (drawer "Sales").
click "$WATCHER" 52 455
sleep "$STEP"
window_shot "$SELLER" 01-salesman-home-online

# The server goes away; the salesman's program notices.
kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
sleep $((STEP * 3))
window_shot "$SELLER" 02-salesman-home-offline

# New Sale while offline: the quick action "Sale".
click "$SELLER" 282 26
sleep $((STEP * 2))
window_shot "$SELLER" 03-new-sale-offline
click "$SELLER" 764 143   # "Select Customer"
sleep "$STEP"
window_shot "$SELLER" 04-customer-picker-offline
click "$SELLER" 454 194   # "Sita Store"
sleep 1
click "$SELLER" 1203 241  # "Add Product"
sleep "$STEP"
window_shot "$SELLER" 05-product-picker-offline
click "$SELLER" 470 143   # "Basmati Rice 25kg"
sleep 1
click "$SELLER" 629 362   # quantity
xdotool key ctrl+a; typein "2"
click "$SELLER" 817 611   # "Add"
sleep 1
click "$SELLER" 776 463   # cash received
typein "3000"
sleep 1
window_shot "$SELLER" 06-new-sale-filled-offline
click "$SELLER" 1231 26   # "Save"
sleep $((STEP * 2))
window_shot "$SELLER" 07-sale-saved-offline
click "$SELLER" 629 455   # "Done"
sleep "$STEP"
window_shot "$SELLER" 08-home-offline-one-pending

# The same home at 420 pixels wide.
xdotool windowsize "$SELLER" 420 800
sleep "$STEP"
window_shot "$SELLER" 09-home-offline-one-pending-narrow
xdotool windowsize "$SELLER" 1280 800
sleep "$STEP"
shot 10-both-while-offline

# The server returns on the same port; the synchroniser pushes the sale.
start_server "127.0.0.1:$PORT"
# The programs try again on their own (every few seconds); then the push.
sleep $((STEP * 10))
window_shot "$SELLER" 11-home-online-nothing-pending
shot 12-both-after-push
window_shot "$WATCHER" 13-owner-sales-list-nepali
