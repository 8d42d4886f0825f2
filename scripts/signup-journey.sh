#!/usr/bin/env bash
# Runs the sign-up journey (a new business signs up, its owner signs in by
# e-mail and staff code and reaches the owner's home) under a virtual X
# display, and keeps its screenshots in docs/artifacts/auth/. Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
export TALLYVO_ARTIFACT_DIR="${TALLYVO_ARTIFACT_DIR:-$PWD/docs/artifacts/auth}"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD_DIR/tests/test_journey" --gtest_filter='SignUpJourney.*'
echo "Screenshots in $TALLYVO_ARTIFACT_DIR"
