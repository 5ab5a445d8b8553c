#!/usr/bin/python3
"""What other programs do to a sprite maker's files, for the interop tests.

  editors.py resave IN OUT                Pillow: open and save (the format by OUT's suffix)
  editors.py reorder IN OUT [move]        Pillow: the colour map reversed (entries 1-255; with
                                          "move" all 256, the background entry too), pixels kept
  editors.py truecolour IN OUT RGB|RGBA   Pillow: the frame as 24-bit RGB (the background in its
                                          own colour) or RGBA (index 0 fully transparent)
  editors.py addcolour IN OUT RRGGBB X Y  Pillow: the last colour-map entry set to a new colour
                                          and pixel (X, Y) painted with it
  editors.py dump FILE...                 each FILE as Pillow reads it
  editors.py pixbuf FILE...               each FILE as gdk-pixbuf (GNOME's viewers) reads it
  editors.py palette KIND COUNT OUT       a palette of COUNT colours as its editor writes it:
                                          jasc (Paint Shop Pro), gpl (GIMP), act (Photoshop),
                                          riff (Windows)
  editors.py readpalette FILE             the colours of a JASC, GIMP, Photoshop or RIFF file
  editors.py gimp JOB...                  GIMP in batch mode, one start for every JOB (below)

A dump is one block per file: "MODE w h"; for mode P the 768 colour-map values (red green blue),
the alpha of each of the 256 entries as Pillow takes it from tRNS, then the w*h indices; for every
mode the w*h pixels converted to RGBA. Rows top first, one line each part. pixbuf prints
"w h has_alpha" and the RGBA line. readpalette prints one "r g b" line per colour.

The palettes have colour i = PaletteColour(i) below, the same formula as the tests use.

GIMP jobs are OP:IN:OUT: resave (load, save as the format of OUT), requantise (to RGB and back to
an indexed image of at most 255 colours, as after painting in RGB mode), reorder (the colour map
reversed after entry 0, Colours > Map > Rearrange Colormap), and palette:COUNT:OUT (a palette made
in GIMP's palette editor, written where GIMP keeps them and copied to OUT).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image


def palette_colour(i):
    if i == 0:
        return (255, 0, 255)
    return ((i * 5 + 3) % 256, 255 - i, (i * 11) % 256)


def full_palette(im):
    pal = (im.getpalette() or []) + [0] * 768
    return pal[:768]


def resave(src, dst):
    im = Image.open(src)
    im.load()
    im.save(dst)


def reorder(src, dst, move):
    im = Image.open(src)
    im.load()
    order = list(range(255, -1, -1)) if move else [0] + list(range(255, 0, -1))
    out = im.remap_palette(order)  # new entry k holds old entry order[k]
    t = im.info.get("transparency")
    if isinstance(t, int):
        out.info["transparency"] = order.index(t)
    out.save(dst, **({"transparency": out.info["transparency"]} if "transparency" in out.info
                     else {}))


def truecolour(src, dst, mode):
    im = Image.open(src)
    im.load()
    rgb = im.convert("RGB")
    if mode == "RGB":
        rgb.save(dst)
        return
    alpha = Image.new("L", im.size, 255)
    alpha.putdata([0 if v == 0 else 255 for v in im.getdata()])
    rgb.putalpha(alpha)
    rgb.save(dst)


def addcolour(src, dst, colour, x, y):
    im = Image.open(src)
    im.load()
    pal = full_palette(im)
    value = int(colour, 16)
    pal[765:768] = [value >> 16, (value >> 8) & 255, value & 255]
    im.putpalette(pal)
    im.putpixel((x, y), 255)
    im.save(dst, **({"transparency": im.info["transparency"]} if "transparency" in im.info
                    else {}))


def dump(path):
    im = Image.open(path)
    im.load()
    w, h = im.size
    lines = ["%s %d %d" % (im.mode, w, h)]
    if im.mode == "P":
        lines.append(" ".join(str(v) for v in full_palette(im)))
        alpha = [255] * 256
        t = im.info.get("transparency")
        if isinstance(t, int):
            alpha[t] = 0
        elif t is not None:
            for i, a in enumerate(t[:256]):
                alpha[i] = a
        lines.append(" ".join(str(a) for a in alpha))
        lines.append(" ".join(str(v) for v in im.getdata()))
    lines.append(" ".join("%d %d %d %d" % p for p in im.convert("RGBA").getdata()))
    return "\n".join(lines)


def pixbuf(path):
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    pb = GdkPixbuf.Pixbuf.new_from_file(path)  # raises with the loader's reason
    w, h, n, stride = pb.get_width(), pb.get_height(), pb.get_n_channels(), pb.get_rowstride()
    data = pb.get_pixels()
    values = []
    for y in range(h):
        for x in range(w):
            p = data[y * stride + x * n: y * stride + x * n + n]
            values.extend([p[0], p[1], p[2], p[3] if n == 4 else 255])
    return "%d %d %d\n%s" % (w, h, 1 if pb.get_has_alpha() else 0,
                             " ".join(str(v) for v in values))


def write_palette(kind, count, dst):
    colours = [palette_colour(i) for i in range(count)]
    if kind == "jasc":
        # Paint Shop Pro writes CR LF lines; Aseprite and GraphicsGale the same layout.
        text = "JASC-PAL\r\n0100\r\n%d\r\n" % count
        text += "".join("%d %d %d\r\n" % c for c in colours)
        data = text.encode("ascii")
    elif kind == "gpl":
        text = "GIMP Palette\nName: Interop\nColumns: 16\n#\n"
        text += "".join("%3d %3d %3d\tUntitled\n" % c for c in colours)
        data = text.encode("ascii")
    elif kind == "act":
        # Photoshop's Save for Web: 256 entries, then the count in use and no transparent entry.
        data = bytes(v for c in colours for v in c) + bytes(3 * (256 - count))
        data += struct.pack(">HH", count, 0xFFFF)
    elif kind == "riff":
        body = struct.pack("<HH", 0x0300, count) + bytes(v for c in colours for v in c + (0,))
        chunk = b"data" + struct.pack("<I", len(body)) + body
        data = b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"PAL " + chunk
    else:
        sys.exit("unknown palette kind " + kind)
    with open(dst, "wb") as f:
        f.write(data)


def read_palette(path):
    """An independent reading of the four editor layouts."""
    data = open(path, "rb").read()
    if data.startswith(b"JASC-PAL"):
        lines = data.decode("ascii").split()
        count = int(lines[2])
        nums = [int(v) for v in lines[3:3 + 3 * count]]
        return [tuple(nums[i:i + 3]) for i in range(0, len(nums), 3)]
    if data.startswith(b"GIMP Palette"):
        colours = []
        for line in data.decode("utf-8").splitlines()[1:]:
            parts = line.split()
            if not parts or line.startswith("#") or parts[0].endswith(":"):
                continue
            colours.append(tuple(int(v) for v in parts[:3]))
        return colours
    if data.startswith(b"RIFF"):
        at = data.index(b"data") + 8
        count = struct.unpack("<H", data[at + 2:at + 4])[0]
        return [tuple(data[at + 4 + 4 * i: at + 7 + 4 * i]) for i in range(count)]
    if len(data) in (768, 772):
        count = 256
        if len(data) == 772:
            count = struct.unpack(">H", data[768:770])[0] or 256
        return [tuple(data[3 * i:3 * i + 3]) for i in range(count)]
    if len(data) == 1024:
        return [tuple(data[4 * i:4 * i + 3]) for i in range(256)]
    sys.exit("not a palette file: " + path)


def script_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def gimp_job(job):
    op, rest = job.split(":", 1)
    if op == "palette":
        count, dst = rest.split(":", 1)
        entries = " ".join("(gimp-palette-add-entry p \"c%d\" '(%d %d %d))" % ((i,) + palette_colour(i))
                           for i in range(int(count)))
        name = "Interop%s" % count
        return "(let* ((p (car (gimp-palette-new \"%s\")))) %s)" % (name, entries), (name, dst)
    src, dst = rest.split(":", 1)
    load = ("(img (car (gimp-file-load RUN-NONINTERACTIVE %s %s)))"
            "(d (car (gimp-image-get-active-drawable img)))" % (script_string(src),
                                                                 script_string(src)))
    steps = ""
    if op == "requantise":
        steps = ("(gimp-image-convert-rgb img)"
                 "(gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE "
                 "255 FALSE FALSE \"\")"
                 "(set! d (car (gimp-image-get-active-drawable img)))")
    elif op == "reorder":
        steps = ("(let* ((n (car (gimp-image-get-colormap img))) (count (/ n 3))"
                 " (m (make-vector count 0)))"
                 " (do ((i 1 (+ i 1))) ((= i count)) (vector-set! m i (- count i)))"
                 " (plug-in-colormap-remap RUN-NONINTERACTIVE img d count m))")
    elif op != "resave":
        sys.exit("unknown GIMP job " + op)
    save = "(gimp-file-save RUN-NONINTERACTIVE img d %s %s)" % (script_string(dst),
                                                                script_string(dst))
    return "(let* (%s) %s %s (gimp-image-delete img))" % (load, steps, save), None


def gimp(jobs):
    home = tempfile.mkdtemp(prefix="tessel-gimp-")
    try:
        commands, palettes = [], []
        for job in jobs:
            command, palette_out = gimp_job(job)
            commands.append(command)
            if palette_out:
                palettes.append(palette_out)
        args = ["gimp", "-i", "-n", "-d", "-f", "--batch-interpreter", "plug-in-script-fu-eval"]
        for c in commands:
            args += ["-b", c]
        args += ["-b", "(gimp-quit 0)"]
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"))
        result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=240)
        if result.returncode != 0 or "execution error" in result.stderr or "Error:" in result.stderr:
            sys.exit("GIMP failed (%d):\n%s" % (result.returncode, result.stderr))
        for name, dst in palettes:
            found = [os.path.join(root, f) for root, _, files in os.walk(home) for f in files
                     if f == name + ".gpl"]
            if len(found) != 1:
                sys.exit("GIMP wrote no palette file: %s" % found)
            shutil.copyfile(found[0], dst)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    a = sys.argv[1:]
    if len(a) == 3 and a[0] == "resave":
        resave(a[1], a[2])
    elif len(a) in (3, 4) and a[0] == "reorder":
        reorder(a[1], a[2], len(a) == 4 and a[3] == "move")
    elif len(a) == 4 and a[0] == "truecolour":
        truecolour(a[1], a[2], a[3])
    elif len(a) == 6 and a[0] == "addcolour":
        addcolour(a[1], a[2], a[3], int(a[4]), int(a[5]))
    elif len(a) >= 2 and a[0] == "dump":
        print("\n".join(dump(p) for p in a[1:]))
    elif len(a) >= 2 and a[0] == "pixbuf":
        print("\n".join(pixbuf(p) for p in a[1:]))
    elif len(a) == 4 and a[0] == "palette":
        write_palette(a[1], int(a[2]), a[3])
    elif len(a) == 2 and a[0] == "readpalette":
        print("\n".join("%d %d %d" % c for c in read_palette(a[1])))
    elif len(a) >= 2 and a[0] == "gimp":
        gimp(a[1:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
