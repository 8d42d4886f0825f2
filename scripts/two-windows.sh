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
source scripts/lib/two_windows.sh

tw_begin twowindows
tw_open_windows
signin "$SELLER" RAMT0001 9807654321   # the accountant
signin "$WATCHER" SITAS274 9801234567  # the owner

# The owner watches the sales list (sidebar "Sales").
click "$WATCHER" 52 488
sleep "$STEP"

# The accountant enters a sale: the sidebar's "Sales Entry", the customer,
# two bags of rice, Rs.3000 cash.
click "$SELLER" 78 289
sleep "$STEP"
click "$SELLER" 764 143   # "Select Customer"
sleep "$STEP"
click "$SELLER" 454 194   # "Sita Store"
sleep "$STEP"
click "$SELLER" 1203 327  # "Add Product"
sleep "$STEP"
click "$SELLER" 470 143   # "Basmati Rice 25kg"
sleep 1
click "$SELLER" 629 362   # quantity
xdotool key ctrl+a; typein "2"
click "$SELLER" 817 611   # "Add"
sleep 1
click "$SELLER" 768 529   # cash received
typein "3000"
sleep 1
import -window root "$OUT/two-windows-before-save.png"

click "$SELLER" 1231 26   # "Save"
sleep $((STEP * 3))
import -window root "$OUT/two-windows-after-save.png"
echo "Saved $OUT/two-windows-before-save.png and $OUT/two-windows-after-save.png"
