#!/usr/bin/env bash
# Checks that every file of the program includes only headers of its own layer or of a layer below,
# and that inside a layer no two modules (a header with its source file) include each other, however
# indirectly. The layers, from the top: frontend, install, backup, packages, record, unity, files,
# foundation.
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
  edges=()
  for file in "$dir"*.h "$dir"*.cpp; do
    [ -e "$file" ] || continue
    module=$(basename "${file%.*}")
    edges+=("$module" "$module")
    while IFS= read -r included; do
      other=${included%%/*}
      if [ "$other" = "$included" ] || [ "$other" = "$layer" ]; then
        # a module of the same layer
        used=$(basename "${included%.*}")
        [ "$used" != "$module" ] && edges+=("$module" "$used")
        continue
      fi
      below=$(rank "$other")
      if [ "$below" -lt 0 ] || [ "$below" -gt "$own" ]; then
        echo "$layer/$(basename "$file") includes $included"
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
  if ! loops=$(printf '%s %s\n' "${edges[@]}" | tsort 2>&1 >/dev/null); then
    echo "$layer/: modules include each other: $(echo "$loops" | sed -n 's/^tsort: //p' | grep -v 'input contains a loop' | sort -u | tr '\n' ' ')"
    status=1
  fi
done
exit $status
