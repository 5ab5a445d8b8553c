#!/usr/bin/env bash
# Runs the window tests (ctest label "shell") on a real X server: Xvfb with openbox as the window
# manager, so that window placement, activation and always-on-top behave as on a desktop.
#   scripts/x11-tests.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
# shellcheck source=../tests/shell/x-session.sh
source "$root/tests/shell/x-session.sh"

x_session_start
echo "window tests on DISPLAY=$DISPLAY with openbox"
cd "$build"
# One at a time: the tests share the display and its keyboard focus.
TESSEL_QPA_PLATFORM=xcb \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  ctest -L shell --output-on-failure -j 1 "${@:2}"
