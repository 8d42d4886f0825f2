#!/usr/bin/env bash
# Runs the end of a salesman's day (his trip closed from the home's "End
# Trip", his customers, his commissions in Nepali) and the owner's route
# planning under a virtual X display, and keeps the screenshots in
# docs/artifacts/salesman-day/. Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
export TALLYVO_ARTIFACT_DIR="${TALLYVO_ARTIFACT_DIR:-$PWD/docs/artifacts/salesman-day}"
export QT_QPA_PLATFORM=xcb
if [ -n "${DISPLAY:-}" ]; then
  "$BUILD_DIR/tests/test_journey" --gtest_filter='SalesmanDayJourney.*'
else
  xvfb-run -a -s "-screen 0 1280x900x24" "$BUILD_DIR/tests/test_journey" --gtest_filter='SalesmanDayJourney.*'
fi
echo "Screenshots in $TALLYVO_ARTIFACT_DIR"
