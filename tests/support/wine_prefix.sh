# Sourced by the fixture scripts of the test prefixes kept apart from the shared one, which are
# called as <script> start|stop <prefix folder> [...]: sets $action and WINEPREFIX.
action=${1:?start or stop}
export WINEPREFIX=${2:?prefix folder}
export WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's background services must not keep ctest's streams.
quietly() { "$@" </dev/null >/dev/null 2>&1; }
# Creates and boots the prefix, unless a booted one is there already.
prefix_boot() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    quietly wineserver -p
    quietly wine wineboot
  fi
}
# Restarts its server and boots again: drive letters and settings written since are then in force.
prefix_restart() {
  quietly wineserver -k || true
  quietly wineserver -w || true
  quietly wineserver -p
  quietly wine wineboot
}
prefix_stop() { quietly wineserver -k || true; }
