#!/usr/bin/python3
"""PNG files as other programs write them, and how Pillow reads PNG files.

  make_png_fixtures.py make OUTDIR   writes NAME.png and NAME.txt for every case
  make_png_fixtures.py dump FILE     prints FILE as Pillow reads it

A dump is text: "P w h n", the n palette entries (red green blue), w*h indices, then w*h RGBA
pixels as Pillow converts them; or "RGBA w h" and the RGBA pixels. Rows top first. 16-bit
samples are given as Pillow holds them, reduced to 8 bits to the nearest value.
"""
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image


def pattern(w, h, n):
    return [(x * 5 + y * 3 + (x * y) % 7) % n for y in range(h) for x in range(w)]


def dump(path):
    im = Image.open(path)
    im.load()
    w, h = im.size
    out = []
    if im.mode == "P":
        pal = im.getpalette() or []
        n = len(pal) // 3
        out.append("P %d %d %d" % (w, h, n))
        out.append(" ".join(str(v) for v in pal[: 3 * n]))
        out.append(" ".join(str(v) for v in im.getdata()))
        rgba = im.convert("RGBA")
    elif im.mode in ("I;16", "I;16B", "I"):
        out.append("RGBA %d %d" % (w, h))
        grey = [min(max(round(v * 255 / 65535), 0), 255) for v in im.getdata()]
        out.append(" ".join("%d %d %d 255" % (g, g, g) for g in grey))
        return "\n".join(out) + "\n"
    else:
        out.append("RGBA %d %d" % (w, h))
        rgba = im.convert("RGBA")
    out.append(" ".join("%d %d %d %d" % p for p in rgba.getdata()))
    return "\n".join(out) + "\n"


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png16(path, w, h, channels, samples):
    """A 16-bit PNG written plainly (filter 0 on every row), as simple encoders do, and its dump.

    Pillow keeps only the high byte of 16-bit colour samples, so the dump holds the samples
    themselves, reduced to 8 bits to the nearest value.
    """
    colour_type = {3: 2, 4: 6}[channels]
    rows = b""
    for y in range(h):
        row = samples[y * w * channels:(y + 1) * w * channels]
        rows += b"\0" + struct.pack(">%dH" % len(row), *row)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, colour_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)
    pixels = []
    for i in range(w * h):
        p = [round(v * 255 / 65535) for v in samples[i * channels:(i + 1) * channels]]
        pixels.append(" ".join(str(v) for v in (p + [255])[:4]))
    with open(path[:-4] + ".txt", "w") as f:
        f.write("RGBA %d %d\n%s\n" % (w, h, " ".join(pixels)))


def palette_image(w, h, colours, **save):
    im = Image.new("P", (w, h))
    pal = []
    for i in range(colours):
        pal += [(i * 37 + 11) % 256, (i * 91 + 3) % 256, (255 - i * 13) % 256]
    im.putpalette(pal)
    im.putdata(pattern(w, h, colours))
    return im, save


def make(outdir):
    w, h = 7, 5
    cases = {}
    grey = [(v * 41) % 256 for v in range(w * h)]

    im = Image.new("1", (w, h))
    im.putdata([255 * (v % 2) for v in pattern(w, h, 3)])
    cases["pil_1bit_grey"] = (im, {})
    im = Image.new("L", (w, h))
    im.putdata(grey)
    cases["pil_L"] = (im, {})
    cases["pil_L_trns"] = (im, {"transparency": grey[3]})
    im = Image.new("LA", (w, h))
    im.putdata([(g, (g * 7) % 256) for g in grey])
    cases["pil_LA"] = (im, {})
    rgb = [((v * 37) % 256, (v * 91) % 256, (v * 13) % 256) for v in range(w * h)]
    im = Image.new("RGB", (w, h))
    im.putdata(rgb)
    cases["pil_RGB"] = (im, {})
    cases["pil_RGB_trns"] = (im, {"transparency": rgb[4]})
    im = Image.new("RGBA", (w, h))
    im.putdata([c + ((i * 29) % 256,) for i, c in enumerate(rgb)])
    cases["pil_RGBA"] = (im, {})
    im = Image.new("I;16", (w, h))
    im.putdata([(0, 128, 129, 511, 32767, 32896, 65535)[i % 7] + i for i in range(w * h)])
    cases["pil_I16"] = (im, {})
    cases["pil_P_256"] = palette_image(w, h, 256)
    cases["pil_P_16_4bit"] = palette_image(w, h, 16)
    cases["pil_P_4_2bit"] = palette_image(w, h, 4)
    cases["pil_P_2_1bit"] = palette_image(w, h, 2)
    cases["pil_P_trns5"] = palette_image(w, h, 8, transparency=5)
    cases["pil_P_trns_several"] = palette_image(w, h, 8, transparency=b"\xff\x00\x80\x00")
    cases["pil_P_trns0"] = palette_image(w, h, 8, transparency=0)

    for name, (image, options) in cases.items():
        image.save(os.path.join(outdir, name + ".png"), **options)

    samples = [(i * 4099 + c * 511) % 65536 for i in range(w * h) for c in range(3)]
    samples[:6] = [511, 32767, 32896, 65535, 0, 128]  # values that rounding and truncation split
    png16(os.path.join(outdir, "hand_RGB16.png"), w, h, 3, samples)
    samples = [(i * 4099 + c * 511) % 65536 for i in range(w * h) for c in range(4)]
    samples[3] = 511
    png16(os.path.join(outdir, "hand_RGBA16.png"), w, h, 4, samples)

    # Interlaced files: ImageMagick writes them, Pillow does not.
    for source, target, extra in (
        ("pil_RGBA", "im_RGBA_interlaced", ["PNG32:"]),
        ("pil_P_16_4bit", "im_P_4bit_interlaced", ["-define", "png:bit-depth=4", "PNG8:"]),
    ):
        subprocess.run(
            ["convert", os.path.join(outdir, source + ".png"), "-interlace", "PNG"]
            + extra[:-1] + [extra[-1] + os.path.join(outdir, target + ".png")],
            check=True)

    for name in os.listdir(outdir):
        if name.endswith(".png") and not name.startswith("hand_"):
            path = os.path.join(outdir, name)
            with open(path[:-4] + ".txt", "w") as f:
                f.write(dump(path))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        sys.stdout.write(dump(sys.argv[2]))
