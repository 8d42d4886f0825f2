#!/usr/bin/env bash
# Starts the program under a virtual X display with a fresh data folder and
# saves a screenshot of the screen: scripts/screenshot.sh [out.png] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${1:-tallyvo-screenshot.png}"
WAIT="${2:-4}"
BUILD_DIR="${BUILD_DIR:-build}"
DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "
  '$BUILD_DIR/src/main/tallyvo' --data-dir '$DATA' & app=\$!
  sleep '$WAIT'
  import -window root '$OUT'
  kill \$app
"
echo "Saved $OUT"
