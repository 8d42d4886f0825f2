#!/usr/bin/env bash
# Runs the staff and activity journey (the owner opens the activity log, a
# salesman's day and the staff profiles, adds a staff member and pays a
# month; the accountant opens the profiles from the home card) under a
# virtual X display, and keeps its screenshots in docs/artifacts/staff/.
# Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
export TALLYVO_ARTIFACT_DIR="${TALLYVO_ARTIFACT_DIR:-$PWD/docs/artifacts/staff}"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD_DIR/tests/test_journey" --gtest_filter='StaffActivityJourney.*'
echo "Screenshots in $TALLYVO_ARTIFACT_DIR"
