# Sourced by the scripts: a private Wine prefix with its own server, a private X display, and a
# UTF-8 locale (Wine needs one to create files with Cyrillic names).
# kelvane_configure (sets $build); kelvane_wine_start <prefix folder>; kelvane_wine_stop
export LANG=C.UTF-8 LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
kelvane_wine_start() {
  export WINEPREFIX="$1"
  mkdir -p "$WINEPREFIX"
  local display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  # the small screen the windows must fit (1366×768), so that the work area the program sees is it
  Xvfb ":$display" -screen 0 1366x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  KELVANE_XVFB_PID=$!
  export DISPLAY=":$display"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  # Wine's background services (its desktop process among them) start here, on the private display,
  # with our streams closed: if they inherited ctest's pipes, ctest would wait for ever.
  wineserver -p </dev/null >/dev/null 2>&1 || true  # already running for this prefix
  wine wineboot </dev/null >/dev/null 2>&1 || true
}
kelvane_wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  [ -n "${KELVANE_XVFB_PID:-}" ] && kill "$KELVANE_XVFB_PID" 2>/dev/null || true
}
# Configures the build folder ($KELVANE_BUILD_DIR, default build) for the MinGW-w64 toolchain.
kelvane_configure() {
  build=${KELVANE_BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    >/dev/null
}
