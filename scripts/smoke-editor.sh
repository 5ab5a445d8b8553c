#!/usr/bin/env bash
# End-to-end start of the real editor: under Xvfb with openbox, starts it with a run's first file
# on the command line (as the desktop entry does), finds the main window by its caption and the
# preview showing the file, checks that the window manager keeps the main window above other
# windows, presses Escape and expects the program to exit cleanly within a few seconds.
#   scripts/smoke-editor.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
caption='Tessel 1.6 byQuenz'
# shellcheck source=../tests/shell/x-session.sh
source "$root/tests/shell/x-session.sh"

editor_pid=
cleanup() {
  if [ -n "$editor_pid" ] && kill -0 "$editor_pid" 2>/dev/null; then
    kill "$editor_pid" 2>/dev/null || true
    wait "$editor_pid" 2>/dev/null || true
  fi
  x_session_stop
}

fail() {
  echo "smoke-editor: $*" >&2
  exit 1
}

x_session_start
trap cleanup EXIT
log="$XS_DIR/tessel.log"
# Nothing remembered from the user's own runs.
export XDG_CONFIG_HOME="$XS_DIR/config"
cp "$root/tests/data/bmp/im_8bit_7x4.bmp" "$XS_DIR/smoke_000.bmp"
QT_QPA_PLATFORM=xcb "$build/shell/tessel" "$XS_DIR/smoke_000.bmp" >"$log" 2>&1 &
editor_pid=$!

window=$(timeout 15 xdotool search --sync --limit 1 --name "^${caption}\$" 2>/dev/null | head -n 1) ||
  true
[ -n "$window" ] || { cat "$log" >&2; fail "no window captioned \"$caption\" appeared"; }
echo "found window $window"

# The run given on the command line is open: its preview is the program's second visible window.
visible=0
for _ in $(seq 50); do
  visible=$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | wc -l)
  [ "$visible" -ge 2 ] && break
  sleep 0.1
done
[ "$visible" -ge 2 ] || fail "the file named on the command line was not shown in a preview"
echo "the preview shows the file from the command line"

state=
for _ in $(seq 50); do
  state=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null || true)
  case "$state" in *_NET_WM_STATE_ABOVE*) break ;; esac
  sleep 0.1
done
case "$state" in
  *_NET_WM_STATE_ABOVE*) echo "always on top: $state" ;;
  *) fail "the window is not kept above others ($state)" ;;
esac

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key --clearmodifiers Escape

status=
for _ in $(seq 50); do
  if ! kill -0 "$editor_pid" 2>/dev/null; then
    wait "$editor_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the editor did not exit within 5 s of Escape"
editor_pid=
[ "$status" -eq 0 ] || { cat "$log" >&2; fail "the editor exited with status $status"; }
echo "smoke-editor: Escape closed the editor cleanly"
