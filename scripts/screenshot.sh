#!/usr/bin/env bash
# Renders the editor showing a generated sprite, window frames included, into a PNG:
# the screenshot scene runs under Xvfb with openbox and captures the screen around its windows.
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT.png] [ja|en]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
output=${2:-docs/screenshot.png}
language=${3:-ja}
mkdir -p "$(dirname "$output")"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
# shellcheck source=../tests/shell/x-session.sh
source "$root/tests/shell/x-session.sh"

x_session_start
QT_QPA_PLATFORM=xcb timeout 60 "$build/shell/tessel_screenshot_scene" "$output" "$language"
echo "wrote $output"
