#!/usr/bin/env bash
# The build that tools/demo.sh asks for gives every file a build is said to give beside it:
# Kelvane.exe and Detect-Kelvane.ps1. Reads the targets off the script's own build command and asks
# ninja for every command they need, without building anything.
# Usage: demo_build.sh <source folder> <build folder>
set -euo pipefail
source_dir=$1
build_dir=$2
line=$(grep -E '^cmake --build "\$build" --target ' "$source_dir/tools/demo.sh")
read -r -a targets <<<"${line#*--target }"
commands=$(ninja -C "$build_dir" -t commands "${targets[@]}")
status=0
grep -qF -- "-DOUTPUT=$build_dir/Detect-Kelvane.ps1" <<<"$commands" || { echo "demo.sh does not build Detect-Kelvane.ps1"; status=1; }
grep -qE -- "-o Kelvane\.exe( |$)" <<<"$commands" || { echo "demo.sh does not build Kelvane.exe"; status=1; }
exit $status
