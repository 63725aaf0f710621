#!/usr/bin/env bash
# The program's main job on the bundled demo: builds Kelvane.exe and runs it under Wine in a
# private prefix on a demo Unity 6000.4.4f1 installation and a demo project: discover, inspect the
# packages, install with package translation, inspect again, restore, and compare every file with
# its state before the installation. Prints what it did.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
source tools/wine-env.sh
kelvane_configure
cmake --build "$build" --target Kelvane kelvane_fixtures
kelvane_wine_start "$PWD/$build/demo-prefix"
trap kelvane_wine_stop EXIT
work="$PWD/$build/demo"
rm -rf "$work"
mkdir -p "$work/reports"

# The demo installation goes where Unity Hub puts editors, so that discovery finds it; the demo
# project lies in the build folder.
unity="$WINEPREFIX/drive_c/Program Files/Unity/Hub/Editor/6000.4.4f1"
project="$work/DemoProject"
rm -rf "$unity"
tools/lay-out-demo-unity.sh "$build" "$unity"
tools/lay-out-demo-project.sh "$project"
unity_w=$(winepath -w "$unity" 2>/dev/null)
project_w=$(winepath -w "$project" 2>/dev/null)

kelvane() { # kelvane <report name> <arguments...>: runs Kelvane.exe quietly and prints its report
  local name=$1
  local report="$work/reports/$name.txt"
  shift
  local code=0
  wine "$build/Kelvane.exe" "$@" --quiet --report "$(winepath -w "$report" 2>/dev/null)" </dev/null >/dev/null 2>&1 ||
    code=$?
  echo "\$ Kelvane.exe $* --quiet --report $name.txt   (exit $code)"
  sed 's/^/    /' "$report"
  [ "$code" -eq 0 ] || { echo "demo: $name failed" >&2; exit 1; }
}

state() { # state <folder>: one line per file (SHA-256 and path), without the KelvaneBackups folders
  (cd "$1" && find . -name KelvaneBackups -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
}
changes() { # changes <before> <after>: the files that differ, as + (added), - (removed), * (changed)
  awk 'NR == FNR { before[substr($0, 67)] = $1; next }
       { path = substr($0, 67); if (!(path in before)) print "    + " path; else if (before[path] != $1) print "    * " path
         seen[path] = 1 }
       END { for (path in before) if (!(path in seen)) print "    - " path }' "$1" "$2" | sort -k 2
}
state "$unity" >"$work/unity-before.txt"
state "$project" >"$work/project-before.txt"

echo "== Demo Unity installation: $unity_w"
echo "== Demo project: $project_w"
echo
echo "== Discover Unity installations"
kelvane discover --discover
echo
echo "== Packages of the demo project before the installation"
kelvane inspect-before --inspect-packages --path "$project_w"
echo
echo "== Install the translation with package translation"
kelvane install --install --path "$unity_w" --project "$project_w" --packages
backup_w=$(awk 'found { print; exit } /^Резервная копия:$/ { found = 1 }' "$work/reports/install.txt" | tr -d '\r')
state "$unity" >"$work/unity-installed.txt"
state "$project" >"$work/project-installed.txt"
echo "Files the installation changed in the Unity installation:"
changes "$work/unity-before.txt" "$work/unity-installed.txt"
echo "Files the installation changed in the project:"
changes "$work/project-before.txt" "$work/project-installed.txt"
echo
echo "== Packages of the demo project after the installation"
kelvane inspect-after --inspect-packages --path "$project_w"
echo
echo "== Restore from the backup folder"
kelvane restore --restore --path "$backup_w"
echo
echo "== Compare with the state before the installation (KelvaneBackups folders left out)"
state "$unity" >"$work/unity-restored.txt"
state "$project" >"$work/project-restored.txt"
status=0
for side in unity project; do
  if cmp -s "$work/$side-before.txt" "$work/$side-restored.txt"; then
    echo "$side: all $(wc -l <"$work/$side-before.txt") files identical byte for byte"
  else
    echo "$side: DIFFERENT"
    changes "$work/$side-before.txt" "$work/$side-restored.txt"
    status=1
  fi
done
echo "Backup folder kept for the record: $backup_w (status: $(cat "$(winepath -u "$backup_w" 2>/dev/null)/status.txt"))"
exit $status
