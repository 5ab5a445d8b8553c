# Sourced by the scripts that need a real X server: starts Xvfb on a free display with openbox as
# the window manager, and stops both (and removes their files) when the calling script exits.
#   x_session_start     exports DISPLAY; fails if either does not come up
#   x_session_stop      also run by the EXIT trap that x_session_start installs

x_session_start() {
  XS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tessel-x.XXXXXX")
  # Xvfb picks a free display itself and writes its number to descriptor 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$XS_DIR/display" \
    >"$XS_DIR/xvfb.log" 2>&1 &
  XS_XVFB_PID=$!
  trap x_session_stop EXIT
  local i
  for i in $(seq 100); do
    [ -s "$XS_DIR/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$XS_DIR/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$XS_DIR/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$XS_DIR/display")"

  openbox --sm-disable >"$XS_DIR/openbox.log" 2>&1 &
  XS_WM_PID=$!
  # The window manager is ready once it has announced itself on the root window.
  for i in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "openbox did not start:" >&2
    cat "$XS_DIR/openbox.log" >&2
    return 1
  fi

  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$XS_DIR/runtime"
  fi
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
}

x_session_stop() {
  local pid
  for pid in ${XS_WM_PID:-} ${XS_XVFB_PID:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  XS_WM_PID=
  XS_XVFB_PID=
  if [ -n "${XS_DIR:-}" ]; then rm -rf "$XS_DIR"; fi
  XS_DIR=
}
