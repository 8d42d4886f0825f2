#!/usr/bin/env bash
# Two program windows on one shared server, under a virtual X display: a
# throw-away PostgreSQL, a tallyvo-server on it, one business seeded through
# the server's own account layer, and two instances of the program side by
# side, each with its own data folder and installation settings pointing at
# the server. Both sign in to the company account; the left one as the
# accountant, the right one as the owner. The owner opens the sales list;
# the accountant enters a sale through the sales entry (customer, product,
# quantity, cash) and saves it. The owner's list and bell follow without a
# refresh. Screenshots of the whole screen before and after the save go to
# the output folder (default docs/artifacts/server).
#
#   scripts/two-windows.sh [OUTPUT_FOLDER]
#
# Needs the build (targets tallyvo, tallyvo-server, seed_shared_business)
# and xvfb, xdotool and imagemagick (scripts/install-deps.sh). The clicks are
# at fixed places of the 1280x800 main window.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
OUT="${1:-docs/artifacts/server}"
STEP="${TWO_WINDOWS_STEP:-2}"  # seconds to let each step settle; more on a busy machine
mkdir -p "$OUT"
WORK="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  scripts/pg-test-cluster.sh stop "$WORK/pg.state" || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# The database, the business, the server.
scripts/pg-test-cluster.sh start "$WORK/pg.state" >/dev/null
CONN="$(sed -n 's/^conninfo=//p' "$WORK/pg.state")"
"$BUILD_DIR/tests/seed_shared_business" "$CONN" twowindows
"$BUILD_DIR/src/server/tallyvo-server" --listen 127.0.0.1:0 --database "$CONN" --instance twowindows \
  >"$WORK/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$WORK/server.log" && break; sleep 0.1; done
PORT="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$WORK/server.log")"
[ -n "$PORT" ] || { cat "$WORK/server.log" >&2; exit 1; }
echo "tallyvo-server on port $PORT"

# One screen wide enough for two 1280-pixel windows.
Xvfb -displayfd 5 -screen 0 2560x800x24 -nolisten tcp 5>"$WORK/display" 2>"$WORK/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$WORK/display")"

# Two program instances: own data folder, own installation settings.
windows=()
for n in 1 2; do
  mkdir -p "$WORK/app$n/config/Tallyvo/Tallyvo" "$WORK/app$n/data"
  printf '[server]\naddress=127.0.0.1:%s\n' "$PORT" >"$WORK/app$n/config/Tallyvo/Tallyvo/installation.ini"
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
signin "$SELLER" RAMT0001 9807654321   # the accountant
signin "$WATCHER" QUELP274 9801234567  # the owner

# The owner watches the sales list (drawer "Sales").
click "$WATCHER" 52 353
sleep "$STEP"

# The accountant enters a sale: the quick action "Sale", the customer, two
# bags of rice, Rs.3000 cash.
click "$SELLER" 282 26
sleep "$STEP"
click "$SELLER" 764 198   # "Select Customer"
sleep "$STEP"
click "$SELLER" 454 194   # "Sita Store"
sleep "$STEP"
click "$SELLER" 1190 382  # "Add Product"
sleep "$STEP"
click "$SELLER" 470 143   # "Basmati Rice 25kg"
sleep 1
click "$SELLER" 629 362   # quantity
xdotool key ctrl+a; typein "2"
click "$SELLER" 817 609   # "Add"
sleep 1
click "$SELLER" 768 583   # cash received
typein "3000"
sleep 1
import -window root "$OUT/two-windows-before-save.png"

click "$SELLER" 1231 82   # "Save"
sleep $((STEP * 3))
import -window root "$OUT/two-windows-after-save.png"
echo "Saved $OUT/two-windows-before-save.png and $OUT/two-windows-after-save.png"
