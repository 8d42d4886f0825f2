#!/usr/bin/env bash
# Runs the van journey (the storekeeper loads a salesman's van, the salesman
# sees it in his sale's picker, the storekeeper takes part back and reads
# the godown page) under a virtual X display, and keeps its screenshots in
# docs/artifacts/godown/. Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
export TALLYVO_ARTIFACT_DIR="${TALLYVO_ARTIFACT_DIR:-$PWD/docs/artifacts/godown}"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD_DIR/tests/test_journey" --gtest_filter='VanJourney.*'
echo "Screenshots in $TALLYVO_ARTIFACT_DIR"
