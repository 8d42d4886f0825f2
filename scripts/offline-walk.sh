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
source scripts/lib/two_windows.sh

tw_begin offlinewalk salesman
tw_open_windows ne
signin "$SELLER" HARI0001 9812345678
signin "$WATCHER" SITAS274 9801234567
# The owner watches the sales list (sidebar "Sales").
click "$WATCHER" 52 488
sleep "$STEP"
window_shot "$SELLER" 01-salesman-home-online

# The server goes away; the salesman's program notices.
tw_stop_server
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
tw_start_server "127.0.0.1:$PORT"
# The programs try again on their own (every few seconds); then the push.
sleep $((STEP * 10))
window_shot "$SELLER" 11-home-online-nothing-pending
shot 12-both-after-push
window_shot "$WATCHER" 13-owner-sales-list-nepali
