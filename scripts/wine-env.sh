# shellcheck shell=bash
# Sourced by the Windows test scripts: Wine with its prefix inside the Windows build folder,
# headless and quiet. `wine_start BUILD_WINDOWS` sets it up (creating the prefix on first use) and
# keeps one wineserver running for all the test processes; `wine_stop` ends that server.

wine_start() {
  local build="$1"
  WINE="$(command -v wine64 || true)"
  [ -n "$WINE" ] || WINE=/usr/lib/wine/wine64
  [ -x "$WINE" ] || { echo "Wine is not installed (scripts/install-deps.sh windows)" >&2; return 1; }
  WINESERVER="$(command -v wineserver || true)"
  [ -n "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
  export WINE WINESERVER
  export WINEPREFIX="$build/wine"
  export WINEDEBUG=-all
  # No Mono or Gecko: nothing here needs them, and Wine would offer to download them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # No display: nothing opens a window.
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot --init </dev/null >/dev/null 2>&1 || true
    "$WINESERVER" -w
  fi
  # The server and Wine's own services (started by wineboot) outlive the programs that start
  # them. Started here, away from any pipe, they cannot hold a test's output open: a reader
  # of that pipe (ctest) would wait for its end until the timeout.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  "$WINE" wineboot </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
  if [ -n "${WINESERVER:-}" ]; then
    "$WINESERVER" -k 2>/dev/null || true
  fi
}
