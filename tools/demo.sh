#!/usr/bin/env bash
# The program's main job on the bundled demo: builds Kelvane.exe and runs it under Wine in a
# private prefix. Prints what it did.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
source tools/wine-env.sh
build=${KELVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build "$build" --target Kelvane
kelvane_wine_start "$PWD/$build/demo-prefix"
trap kelvane_wine_stop EXIT
work="$PWD/$build/demo"
rm -rf "$work"
mkdir -p "$work"

kelvane() { # kelvane <report name> <arguments...>: runs Kelvane.exe quietly and prints its report
  local name=$1
  local report="$work/$name.txt"
  shift
  local code=0
  wine "$build/Kelvane.exe" "$@" --quiet --report "$(winepath -w "$report")" </dev/null >/dev/null 2>&1 || code=$?
  echo "\$ Kelvane.exe $* --quiet --report $name.txt   (exit $code)"
  sed 's/^/    /' "$report"
}

echo "== Discover Unity installations"
kelvane discover --discover
echo "Install, inspection and restore of the demo come with the next operations of the installer."
