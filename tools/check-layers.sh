#!/usr/bin/env bash
# Checks that every file of the program includes only headers of its own layer or of a layer below.
# The layers, from the top: frontend, install, backup, packages, record, unity, files, foundation.
# Usage: tools/check-layers.sh [installer folder]; prints each upward include and exits 1 if any.
set -euo pipefail
root=${1:-"$(dirname "$0")/../installer"}
layers=(foundation files unity record packages backup install frontend)
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
status=0
for dir in "$root"/*/; do
  layer=$(basename "$dir")
  own=$(rank "$layer")
  if [ "$own" -lt 0 ]; then echo "$layer/: not a layer"; status=1; continue; fi
  for file in "$dir"*.h "$dir"*.cpp; do
    [ -e "$file" ] || continue
    while IFS= read -r included; do
      other=${included%%/*}
      [ "$other" = "$included" ] && continue  # a header beside the file
      below=$(rank "$other")
      if [ "$below" -lt 0 ] || [ "$below" -gt "$own" ]; then
        echo "$layer/$(basename "$file") includes $included"
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
done
exit $status
