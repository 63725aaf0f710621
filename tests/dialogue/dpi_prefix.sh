#!/usr/bin/env bash
# A Wine prefix of the window tests at a density of its own (LogPixels), apart from the shared
# prefix in which every other test runs.
#   dpi_prefix.sh start <prefix> <dots per inch>   create and boot it at that density, keep a server
#   dpi_prefix.sh stop <prefix>                    stop its server
set -euo pipefail
source "$(dirname "$0")/../support/wine_prefix.sh"
case "$action" in
start)
  dpi=${3:?dots per inch}
  prefix_boot
  quietly wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
  # Xvfb runs no window manager; Wine then waits two seconds for every box it hides unless its
  # windows are unmanaged.
  quietly wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  prefix_restart
  ;;
stop)
  prefix_stop
  ;;
esac
