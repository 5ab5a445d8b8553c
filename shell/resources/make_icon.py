#!/usr/bin/python3
"""Draws the application icon: a 32 x 32, 256-colour mosaic of tiles with a light "T" laid into
it. Run with Debian's interpreter, which has Pillow: /usr/bin/python3 make_icon.py"""
import colorsys
import os

from PIL import Image, ImageDraw

SIZE = 32
TILE = 4  # eight by eight tiles of four pixels, one pixel of grout between them


def tile_colour(tx, ty):
    # A diagonal sweep from teal to violet, varied a little per tile like hand-laid stones.
    hue = 0.47 + 0.30 * (tx + ty) / 14.0 + 0.02 * (((tx * 7 + ty * 3) % 5) - 2)
    light = 0.42 + 0.05 * (((tx * 5 + ty * 11) % 3) - 1)
    r, g, b = colorsys.hls_to_rgb(hue % 1.0, light, 0.65)
    return (int(r * 255), int(g * 255), int(b * 255))


def in_letter(tx, ty):
    # The "T": the top bar on tile row 1, the stem in columns 3 and 4.
    return (ty == 1 and 1 <= tx <= 6) or (2 <= ty <= 6 and 3 <= tx <= 4)


def main():
    image = Image.new("RGB", (SIZE, SIZE), (24, 22, 34))
    draw = ImageDraw.Draw(image)
    for ty in range(SIZE // TILE):
        for tx in range(SIZE // TILE):
            x0, y0 = tx * TILE, ty * TILE
            colour = (246, 236, 200) if in_letter(tx, ty) else tile_colour(tx, ty)
            draw.rectangle([x0, y0, x0 + TILE - 2, y0 + TILE - 2], fill=colour)
            # A highlight on each tile's top-left pixel.
            hi = tuple(min(255, c + 40) for c in colour)
            draw.point((x0, y0), fill=hi)
    out = image.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    here = os.path.dirname(os.path.abspath(__file__))
    out.save(os.path.join(here, "tessel.png"), optimize=True)


if __name__ == "__main__":
    main()
