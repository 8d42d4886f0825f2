#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on its embedded
# database. Arguments go to the program (e.g. --data-dir /tmp/trial).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tallyvo
exec "$BUILD_DIR/src/main/tallyvo" "$@"
