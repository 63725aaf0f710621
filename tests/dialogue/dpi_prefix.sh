#!/usr/bin/env bash
# The Wine prefix of the high-DPI test, at 144 dots per inch (LogPixels), apart from the shared
# prefix in which every other test runs at 96.
#   dpi_prefix.sh start <prefix>    create and boot it at 144 dots per inch, keep a server
#   dpi_prefix.sh stop <prefix>     stop its server
set -euo pipefail
source "$(dirname "$0")/../support/wine_prefix.sh"
case "$action" in
start)
  prefix_boot
  quietly wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f
  # Xvfb runs no window manager; Wine then waits two seconds for every box it hides unless its
  # windows are unmanaged.
  quietly wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  prefix_restart
  ;;
stop)
  prefix_stop
  ;;
esac
