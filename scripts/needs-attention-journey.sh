#!/usr/bin/env bash
# Runs the refused-sale walk (Hari's home and My Sales under "Needs
# Attention", the owner's notice and Sales List) under a virtual X display
# and keeps the screenshots in docs/artifacts/needs-attention/. Build first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
export TALLYVO_ARTIFACT_DIR="${TALLYVO_ARTIFACT_DIR:-$PWD/docs/artifacts/needs-attention}"
export QT_QPA_PLATFORM=xcb
if [ -n "${DISPLAY:-}" ]; then
  "$BUILD_DIR/tests/test_journey" --gtest_filter='NeedsAttentionJourney.*'
else
  xvfb-run -a -s "-screen 0 1280x900x24" "$BUILD_DIR/tests/test_journey" --gtest_filter='NeedsAttentionJourney.*'
fi
echo "Screenshots in $TALLYVO_ARTIFACT_DIR"
