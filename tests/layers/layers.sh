#!/usr/bin/env bash
# The program's includes follow its layers, and the check sees an include that goes upward.
set -euo pipefail
source_dir=$1
check="$source_dir/tools/check-layers.sh"
bash "$check" "$source_dir/installer"

# A copy of the program with one planted upward include must be refused, naming it.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$source_dir/installer" "$copy/installer"
printf '#include "backup/manifest.h"\n' >> "$copy/installer/packages/plan.cpp"
if output=$(bash "$check" "$copy/installer"); then
  echo "an upward include was not found"; exit 1
fi
[ "$output" = "packages/plan.cpp includes backup/manifest.h" ] || { echo "unexpected report: $output"; exit 1; }
echo "planted include refused: $output"

# Two modules of one layer that include each other are refused as well.
rm -rf "$copy/installer"
cp -r "$source_dir/installer" "$copy/installer"
printf '#include "frontend/elevation.h"\n' >> "$copy/installer/frontend/shell.cpp"
if output=$(bash "$check" "$copy/installer"); then
  echo "an include circle was not found"; exit 1
fi
[ "$output" = "frontend/: modules include each other: elevation shell " ] || { echo "unexpected report: $output"; exit 1; }
echo "planted circle refused: $output"
