#!/usr/bin/env bash
# The Wine prefix of the discovery tests, apart from the shared one because those tests change
# its registry and its drive letters.
#   discovery_prefix.sh start <prefix> <folder of drive K:> <build dir>
#       create and boot it, map K:, lay out the entries every discovery must pass over, keep a server
#   discovery_prefix.sh stop <prefix>                         stop its server
set -euo pipefail
source "$(dirname "$0")/../support/wine_prefix.sh"
case "$action" in
start)
  drive=${3:?drive folder}
  build=${4:?build folder}
  hub_c="$WINEPREFIX/drive_c/Program Files/Unity/Hub/Editor"
  hub_k="$drive/Unity/Hub/Editor"
  prefix_boot
  # Leftovers of an interrupted run would show up in every listing.
  rm -rf "$WINEPREFIX/drive_c/Program Files/Unity" "$WINEPREFIX/drive_c/Kelvane-discovery" "$drive"
  mkdir -p "$drive"
  # What every discovery has to pass over: a Hub entry whose Editor no status query can resolve
  # (a link to itself), a plain file, a directory link to a valid installation
  # (K:\linked-target\6000.4.4f1), and the Hub folder K:\Unity Hub\Editor that is a link to itself.
  mkdir -p "$hub_c/0-unresolvable" "$hub_k" "$drive/Unity Hub"
  ln -s Editor "$hub_c/0-unresolvable/Editor"
  ln -s Editor "$drive/Unity Hub/Editor"
  echo "not an editor" >"$hub_c/6000.4.4f1.txt"
  "$(dirname "$0")/../../tools/lay-out-demo-unity.sh" "$build" "$drive/linked-target/6000.4.4f1"
  ln -s "$drive/linked-target/6000.4.4f1" "$hub_k/6000.4.4f1"
  # A drive letter added after the first boot shows as a fixed drive once the server restarts.
  ln -sfn "$drive" "$WINEPREFIX/dosdevices/k:"
  prefix_restart
  ;;
stop)
  prefix_stop
  ;;
esac
