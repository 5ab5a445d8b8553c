#!/usr/bin/python3
"""PNG runs as other editors write them, and PNG files as Pillow reads them.

  pillow_runs.py draw FIRST        writes a run named by its first file (NAME_000.png)
  pillow_runs.py dump FILE...      prints each FILE as Pillow reads it

A dump is one block per file: "MODE w h"; for mode P the 768 palette values (red green blue) and
the alpha of each of the 256 entries as Pillow takes it from tRNS, then the w*h indices; for
every mode the w*h pixels converted to RGBA. Rows top first, one line each part.
"""
import sys

from PIL import Image


def palette_image(w, h, colours, indices):
    im = Image.new("P", (w, h))
    pal = [v for c in colours for v in c]
    im.putpalette(pal + [0] * (768 - len(pal)))
    im.putdata(indices)
    return im


def draw(first):
    """Four frames: an indexed file with index 0 transparent (Pillow's transparency=0), an indexed
    file re-quantised with its transparent entry at 5 and its colours in another order, an RGBA
    file with a fully transparent background and soft edges, and an opaque RGB file."""
    stem = first[: -len("_000.png")]
    colours = [(255, 0, 255), (200, 30, 30), (30, 200, 30), (30, 30, 200), (250, 250, 250),
               (0, 0, 0), (120, 60, 10)]
    w, h = 5, 3
    indices = [(x + 2 * y) % 7 for y in range(h) for x in range(w)]
    palette_image(w, h, colours, indices).save(first, transparency=0)
    # The same picture after another program re-ordered the palette: entry 5 is the background.
    order = [5, 0, 6, 2, 4, 1, 3]  # old index -> new index
    moved = [None] * 7
    for old, new in enumerate(order):
        moved[new] = colours[old]
    palette_image(w, h, moved, [order[i] for i in indices]).save(
        stem + "_001.png", transparency=order[0])
    rgba = Image.new("RGBA", (4, 4), (0, 0, 0, 0))
    for y in range(1, 3):
        for x in range(4):
            rgba.putpixel((x, y), (40 * x, 90, 200, 255 if 0 < x < 3 else 128))
    rgba.save(stem + "_002.png")
    rgb = Image.new("RGB", (3, 2), (10, 20, 30))
    rgb.putpixel((1, 1), (200, 100, 50))
    rgb.save(stem + "_003.png")


def dump(path):
    im = Image.open(path)
    im.load()
    w, h = im.size
    lines = ["%s %d %d" % (im.mode, w, h)]
    if im.mode == "P":
        pal = (im.getpalette() or []) + [0] * 768
        lines.append(" ".join(str(v) for v in pal[:768]))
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


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "draw":
        draw(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "dump":
        print("\n".join(dump(p) for p in sys.argv[2:]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
