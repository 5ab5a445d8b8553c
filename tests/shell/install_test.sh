#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the program, its desktop entry, icon and file types,
# and the MIME database built from them knows .spr, .act and .pal.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tessel-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/tessel share/applications/tessel.desktop share/icons/hicolor/32x32/apps/tessel.png \
  share/mime/packages/tessel.xml; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
[ -x "$prefix/bin/tessel" ] || fail "bin/tessel is not executable"

desktop="$prefix/share/applications/tessel.desktop"
grep -qx 'Exec=tessel %F' "$desktop" || fail "the desktop entry does not pass the files it opens"
grep -qx 'MimeType=image/x-ragnarok-sprite;application/x-ragnarok-palette;' "$desktop" ||
  fail "the desktop entry does not name the sprite and palette types"

# The database the install step built (update-mime-database from shared-mime-info).
globs="$prefix/share/mime/globs2"
if command -v update-mime-database >/dev/null; then
  [ -f "$globs" ] || fail "no MIME database was built"
  for pair in 'image/x-ragnarok-sprite:\*.spr' 'application/x-ragnarok-action:\*.act' \
    'application/x-ragnarok-palette:\*.pal'; do
    grep -q ":$pair\$" "$globs" || fail "the MIME database lacks $pair"
  done
  grep -q 'image/x-ragnarok-sprite' "$prefix/share/mime/magic" || fail "no magic for sprites"
fi
echo "install_test: installed and registered under $prefix"
