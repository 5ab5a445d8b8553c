#!/usr/bin/python3
"""Writes seeds for fuzz_palette (one small file per palette layout of other editors) and
fuzz_png (PNG files in every colour type and depth, as tests/png/make_png_fixtures.py makes them,
plus one with the chunk that carries palette fourth bytes).
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))
PAL = os.path.join(ROOT, "fuzz_palette")
PNG = os.path.join(ROOT, "fuzz_png")


def colours(n):
    return [((i * 37) % 256, (255 - i) % 256, (i * 3) % 256) for i in range(n)]


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def palettes():
    jasc = "JASC-PAL\r\n0100\r\n16\r\n" + "".join("%d %d %d\r\n" % c for c in colours(16))
    write(PAL, "jasc_16.pal", jasc.encode())
    gimp = "GIMP Palette\nName: seed\nColumns: 4\n#\n" + "".join(
        "%3d %3d %3d\tcolour %d\n" % (c + (i,)) for i, c in enumerate(colours(5)))
    write(PAL, "gimp_5.gpl", gimp.encode())
    act = b"".join(bytes(c) for c in colours(256))
    write(PAL, "photoshop_768.act", act)
    write(PAL, "photoshop_772_in_use_9.act", act + struct.pack(">HH", 9, 0xFFFF))
    entries = b"".join(bytes(c) + b"\0" for c in colours(16))
    data = b"data" + struct.pack("<IHH", 4 + len(entries), 0x0300, 16) + entries
    write(PAL, "riff_16.pal", b"RIFF" + struct.pack("<I", 4 + len(data)) + b"PAL " + data)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def pngs():
    script = os.path.join(ROOT, "..", "..", "tests", "png", "make_png_fixtures.py")
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, script, "make", tmp], check=True)
        for name in ("pil_P_trns5", "pil_RGBA", "hand_RGB16", "hand_RGBA16",
                     "im_P_4bit_interlaced", "pil_1bit_grey", "pil_LA", "pil_I16",
                     "pil_RGB_trns", "pil_L_trns"):
            with open(os.path.join(tmp, name + ".png"), "rb") as f:
                write(PNG, name + ".png", f.read())
    # An 8-bit image with all 256 entries, tRNS for index 0 and the fourth bytes after PLTE.
    w, h = 5, 3
    rows = b"".join(b"\0" + bytes((x * 7 + y * 3) % 256 for x in range(w)) for y in range(h))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
    data += chunk(b"PLTE", b"".join(bytes(c) for c in colours(256)))
    data += chunk(b"tsFB", bytes(range(256))) + chunk(b"tRNS", b"\0")
    data += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    write(PNG, "indexed_fourth_bytes.png", data)


if __name__ == "__main__":
    os.makedirs(PAL, exist_ok=True)
    os.makedirs(PNG, exist_ok=True)
    palettes()
    pngs()
