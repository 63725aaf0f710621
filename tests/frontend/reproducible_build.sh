#!/usr/bin/env bash
# Builds Kelvane.exe in a second folder with another path and compares it with the first build.
set -euo pipefail
source_dir=$1
build_dir=$2
other=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-rebuild.XXXXXX")
trap 'rm -rf "$other"' EXIT
cmake -S "$source_dir" -B "$other/elsewhere" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF >/dev/null
cmake --build "$other/elsewhere" --target Kelvane >/dev/null
cmp "$build_dir/Kelvane.exe" "$other/elsewhere/Kelvane.exe"
# The build folders' paths must not appear in the binary.
! grep -a -q -F "$build_dir" "$build_dir/Kelvane.exe"
! grep -a -q -F "$source_dir" "$build_dir/Kelvane.exe"
echo "Kelvane.exe is reproducible"
