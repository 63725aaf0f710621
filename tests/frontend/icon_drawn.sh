#!/usr/bin/env bash
# The icon of the build is the one that tools/make-icon.pl draws from payload/kelvane-icon.txt,
# byte for byte, and drawing it twice gives the same file.
#   icon_drawn.sh <source dir> <icon file of the build>
set -euo pipefail
source_dir=$1
built=$2
drawn=$(mktemp "${TMPDIR:-/tmp}/kelvane-icon.XXXXXX")
trap 'rm -f "$drawn"' EXIT
perl "$source_dir/tools/make-icon.pl" "$source_dir/payload/kelvane-icon.txt" "$drawn"
cmp "$drawn" "$built"
# An icon file of 8 images: reserved 0, type 1, count 8.
[ "$(head -c 6 "$built" | od -An -tx1 | tr -d ' \n')" = "000001000800" ] || { echo "not an icon file of 8 images"; exit 1; }
echo "the icon is drawn from its description"
