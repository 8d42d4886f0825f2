#!/usr/bin/env bash
# Runs the Nepali pages journey (every page a role reaches, in Nepali, and
# the owner's narrow layout with its drawer) under a virtual X display, and
# keeps its screenshots in docs/artifacts/nepali/. Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
export TALLYVO_ARTIFACTS="${TALLYVO_ARTIFACTS:-$PWD/docs/artifacts/nepali}"
mkdir -p "$TALLYVO_ARTIFACTS"
export QT_QPA_PLATFORM=xcb
# One process a walk: the database opens once per process.
for walk in ${FILTER:-NepaliPagesJourney.EveryPage* NepaliPagesJourney.TheNarrow*}; do
    xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD_DIR/tests/test_journey" --gtest_filter="$walk"
done
echo "Screenshots in $TALLYVO_ARTIFACTS"
