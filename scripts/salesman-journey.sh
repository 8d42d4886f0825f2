#!/usr/bin/env bash
# Runs the salesman's journey (the company account and his staff code sign
# him in; his home wide, narrow and in Nepali; his performance screen) under
# a virtual X display, and keeps its screenshots in docs/artifacts/salesman/.
# Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
export TALLYVO_ARTIFACT_DIR="${TALLYVO_ARTIFACT_DIR:-$PWD/docs/artifacts/salesman}"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x900x24" "$BUILD_DIR/tests/test_journey" --gtest_filter='SalesmanJourney.*'
echo "Screenshots in $TALLYVO_ARTIFACT_DIR"
