#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine (private prefix, private X display).
# KELVANE_BUILD_DIR chooses the build folder (default: build); extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
source tools/wine-env.sh
kelvane_configure
cmake --build "$build"
kelvane_wine_start "$PWD/$build/wineprefix"
trap kelvane_wine_stop EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
