#!/usr/bin/env bash
# A generated tree of sprites (Japanese and Korean names among them) converted to BMP runs and
# back, one file and a whole tree, by tessel-cli.exe under Wine and by the Linux build: every
# file the two write must be the same, byte for byte. A PNG run joins in once tessel-cli can
# write one (`--to png`).
#   scripts/windows-roundtrip.sh [BUILD_WINDOWS] [LINUX_BUILD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
win="$(cd "${1:-build-windows}" && pwd)"
linux="$(cd "${2:-build}" && pwd)"

if [ -z "${WINEPREFIX:-}" ]; then
  # shellcheck source=wine-env.sh
  source "$root/scripts/wine-env.sh"
  wine_start "$win"
  trap wine_stop EXIT
fi

work="$win/roundtrip"
rm -rf "$work"
mkdir -p "$work/in"
cd "$work"

# The sprites: 8-bit frames run-length coded as the game stores them (zero runs, odd widths,
# sizes that vary), 32-bit frames with alpha, and a palette with fourth bytes that are not zero.
/usr/bin/python3 - <<'PY'
import os, struct

def rle(pixels):
    out, i = bytearray(), 0
    while i < len(pixels):
        if pixels[i] == 0:
            n = 1
            while i + n < len(pixels) and pixels[i + n] == 0 and n < 255:
                n += 1
            out += bytes([0, n])
            i += n
        else:
            out.append(pixels[i])
            i += 1
    return bytes(out)

def sprite(seed, indexed, rgba):
    data = bytearray(b"SP" + bytes([1, 2]) + struct.pack("<HH", indexed, rgba))
    for f in range(indexed):
        w, h = 3 + (seed * 7 + f * 5) % 29, 2 + (seed * 3 + f * 11) % 23
        px = bytes(0 if (x * 31 + y * 17 + seed * 13 + f) % 97 < 40
                   else ((x * 3 + y * 5 + seed + f) % 255) + 1
                   for y in range(h) for x in range(w))
        body = rle(px)
        data += struct.pack("<HHH", w, h, len(body)) + body
    for f in range(rgba):
        w, h = 2 + (seed * 5 + f * 3) % 17, 1 + (seed + f * 7) % 13
        data += struct.pack("<HH", w, h)
        data += bytes(((x * 37 + y * 11 + seed + c * 50 + f) % 256)
                      for y in range(h) for x in range(w) for c in range(4))
    data += bytes(v for i in range(256)
                  for v in ((i + seed) % 256, (255 - i) % 256, (i * 7 + seed) % 256, (i * seed) % 5))
    return bytes(data)

tree = {
    "walk.spr": sprite(1, 4, 2),
    "npc/歩き.spr": sprite(2, 3, 0),
    "npc/몬스터/걷기.spr": sprite(3, 0, 3),
    "npc/deeper/b c.spr": sprite(4, 5, 1),
}
for name, data in tree.items():
    path = os.path.join("in", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
PY

linux_cli() { "$linux/cli/tessel-cli" "$@" >/dev/null; }
windows_cli() { "$WINE" "$win/cli/tessel-cli.exe" "$@" >/dev/null; }

# run NAME TO: both builds convert the tree into NAME runs and back, and one sprite on its own.
run() {
  local name="$1" to="$2" side
  for side in linux windows; do
    "${side}_cli" convert --recursive in --to "$to" --out "$side/$name" -j 4
    "${side}_cli" convert --recursive "$side/$name" --to spr --out "$side/$name-back" -j 4
  done
  if ! diff -r -q linux/"$name" windows/"$name" || ! diff -r -q linux/"$name-back" windows/"$name-back"; then
    echo "round trip through $name: the Windows build wrote other bytes than the Linux build" >&2
    exit 1
  fi
  echo "round trip through $name: $(find linux/"$name" linux/"$name-back" -type f | wc -l) files, the same bytes from both builds"
}

# One sprite with the Japanese name, as a single conversion with OUT given as a folder.
for side in linux windows; do
  "${side}_cli" convert "in/npc/歩き.spr" "$side/single/"
  "${side}_cli" convert "$side/single/歩き_000.bmp" "$side/single-back/"
done
if ! diff -r -q linux/single windows/single || ! diff -r -q linux/single-back windows/single-back; then
  echo "single conversion: the Windows build wrote other bytes than the Linux build" >&2
  exit 1
fi
echo "single conversion of 歩き.spr: the same bytes from both builds"

run bmp bmp
if "$linux/cli/tessel-cli" convert --help | grep -q -i 'png'; then
  run png png
else
  echo "round trip through png: skipped, this tessel-cli has no --to png yet"
fi
