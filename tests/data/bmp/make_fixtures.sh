#!/bin/sh
# Makes the BMP reader's fixtures with ImageMagick and Pillow, and writes beside each one
# (NAME.txt) the pixels that Pillow, an independent reader, decodes from it. Needs `convert`
# (ImageMagick 6) and /usr/bin/python3 with Pillow. Run from anywhere; writes into this folder.
#
# NAME.txt holds whitespace-separated tokens: the mode (P, RGB or RGBA), width, height; for P the
# number of palette entries and then red, green, blue of each; then the pixels, top row first
# (one index for P, three or four channel values for RGB and RGBA).
set -eu
cd "$(dirname "$0")"
PY=/usr/bin/python3

# Source pictures: 7x4 with about twenty colours, 5x3 with five, both odd widths.
$PY - <<'PYEOF'
from PIL import Image
im = Image.new("RGB", (7, 4))
for y in range(4):
    for x in range(7):
        c = (x * 37 % 256, y * 60 % 256, (x * y * 23 + 5) % 256) if (x + y) % 3 else (200, 30, 40)
        im.putpixel((x, y), c)
im.save("src_rgb_7x4.png")
cols = [(250, 10, 10), (10, 250, 10), (10, 10, 250), (240, 240, 20), (20, 200, 200)]
im = Image.new("RGB", (5, 3))
for y in range(3):
    for x in range(5):
        im.putpixel((x, y), cols[(x * 2 + y) % 5] if x != 2 else cols[0])
im.save("src_5c_5x3.png")
PYEOF

# ImageMagick: 40-byte headers with BMP3:, 124-byte (V5) headers with BMP:.
convert src_rgb_7x4.png -type Palette -compress none BMP3:im_8bit_7x4.bmp
convert src_5c_5x3.png -type Palette -compress none BMP3:im_4bit_5x3.bmp
convert src_5c_5x3.png -colors 2 -type Palette -compress none BMP3:im_1bit_5x3.bmp
convert src_rgb_7x4.png -type Palette -compress RLE BMP3:im_rle8_7x4.bmp
convert src_rgb_7x4.png -type Palette -compress none BMP:im_v5_8bit_7x4.bmp
convert src_rgb_7x4.png -alpha set -channel A -fx "(i+j)/10" +channel BMP:im_v5_32bit_alpha_7x4.bmp
convert src_rgb_7x4.png -define bmp:subtype=RGB565 BMP:im_v5_16bit_565_7x4.bmp

# Pillow, and files built by hand where neither tool writes the form: 108-byte header, top-down
# rows, RLE4, 16-bit without masks.
$PY - <<'PYEOF'
import struct
from PIL import Image

# 8-bit with a six-entry colour table.
im = Image.new("P", (5, 3))
im.putpalette([250, 10, 10, 10, 250, 10, 10, 10, 250, 240, 240, 20, 20, 200, 200, 90, 0, 90])
im.putdata([(x * 2 + y) % 6 for y in range(3) for x in range(5)])
im.save("pil_8bit_short_table_5x3.bmp")

# 24-bit, no colour table, pixels at byte 54.
Image.open("src_rgb_7x4.png").save("pil_24bit_7x4.bmp")

# 32-bit BI_RGB whose fourth byte is alpha. Pillow reads such files back without the alpha, so
# the expected pixels are the picture it was written from.
rgba = Image.open("src_rgb_7x4.png").convert("RGBA")
rgba.putalpha(Image.linear_gradient("L").resize((7, 4)))
rgba.save("pil_32bit_alpha_7x4.bmp")

def split(path):
    d = open(path, "rb").read()
    off = struct.unpack_from("<I", d, 10)[0]
    size = struct.unpack_from("<I", d, 14)[0]
    return d, off, size

# 108-byte header: the 24-bit file with its info header extended by masks and colour space.
d, off, size = split("pil_24bit_7x4.bmp")
info = bytearray(d[14:54])
struct.pack_into("<I", info, 0, 108)
v4 = bytes(info) + struct.pack("<4I", 0, 0, 0, 0) + struct.pack("<I", 0x73524742) + bytes(48)
body = v4 + d[off:]
open("hand_v4_24bit_7x4.bmp", "wb").write(
    struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 14 + 108) + body)

# Top-down rows: the same pixels with the rows reversed and the height negated.
def top_down(src, dst, stride):
    d, off, size = split(src)
    h = struct.unpack_from("<i", d, 22)[0]
    rows = [d[off + r * stride: off + (r + 1) * stride] for r in range(h)]
    out = bytearray(d[:off]) + b"".join(reversed(rows))
    struct.pack_into("<i", out, 22, -h)
    open(dst, "wb").write(bytes(out))
top_down("pil_8bit_short_table_5x3.bmp", "hand_topdown_8bit_5x3.bmp", 8)
top_down("pil_24bit_7x4.bmp", "hand_topdown_24bit_7x4.bmp", 24)

# RLE4, 5x3, bottom-up: an absolute block and a run on each row, end of line, end of bitmap.
# (Absolute blocks of odd length are left to the unit tests: Pillow 9.4 misreads them.)
idx = [[(x * 3 + y) % 5 for x in range(5)] for y in range(3)]  # top row first
rle = bytearray()
for y in reversed(range(3)):
    r = idx[y]
    rle += bytes([0, 4, r[0] << 4 | r[1], r[2] << 4 | r[3]])  # absolute, 4 pixels, 2 bytes
    rle += bytes([1, r[4] << 4])                               # run of 1
    rle += bytes([0, 0])
rle += bytes([0, 1])
pal = [(250, 10, 10), (10, 250, 10), (10, 10, 250), (240, 240, 20), (20, 200, 200)]
table = b"".join(bytes([b, g, r_, 0]) for (r_, g, b) in pal)
info = struct.pack("<IiiHHIIiiII", 40, 5, 3, 1, 4, 2, len(rle), 0, 0, 5, 0)
off = 14 + 40 + len(table)
open("hand_rle4_5x3.bmp", "wb").write(
    struct.pack("<2sIHHI", b"BM", off + len(rle), 0, 0, off) + info + table + rle)

# 16-bit BI_RGB (5-5-5 by default): the 565 file's pixels re-packed and its masks dropped.
d, off, size = split("im_v5_16bit_565_7x4.bmp")
px = bytearray()
stride = 16
for r in range(4):
    for x in range(7):
        v = struct.unpack_from("<H", d, off + r * stride + 2 * x)[0]
        red, green, blue = v >> 11, (v >> 5) & 63, v & 31
        px += struct.pack("<H", red << 10 | (green >> 1) << 5 | blue)
    px += bytes(2)
info = struct.pack("<IiiHHIIiiII", 40, 7, 4, 1, 16, 0, len(px), 0, 0, 0, 0)
open("hand_16bit_555_7x4.bmp", "wb").write(
    struct.pack("<2sIHHI", b"BM", 54 + len(px), 0, 0, 54) + info + px)
PYEOF

# The expected pixels, as Pillow decodes each file.
$PY - <<'PYEOF'
import glob
from PIL import Image

def write(name, im, alpha_from=None):
    w, h = im.size
    out = [im.mode, str(w), str(h)]
    if im.mode == "P":
        pal = im.getpalette()
        out.append(str(len(pal) // 3))
        out += [str(v) for v in pal]
        out += [str(v) for v in im.getdata()]
    else:
        for p in im.getdata():
            out += [str(v) for v in p]
    open(name[:-4] + ".txt", "w").write(" ".join(out) + "\n")

for name in sorted(glob.glob("*.bmp")):
    im = Image.open(name)
    im.load()
    if name == "pil_32bit_alpha_7x4.bmp":
        src = Image.open("src_rgb_7x4.png").convert("RGBA")
        src.putalpha(Image.linear_gradient("L").resize((7, 4)))
        assert list(im.convert("RGB").getdata()) == list(src.convert("RGB").getdata())
        im = src
    write(name, im)
PYEOF
rm -f src_rgb_7x4.png src_5c_5x3.png
