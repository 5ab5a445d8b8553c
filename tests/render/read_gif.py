#!/usr/bin/python3
"""Prints what Pillow reads from a GIF file, as JSON: frame count, loop, per-frame durations,
disposal and transparency, the colour table, the first frame's palette indices and every
frame as Pillow composes it (RGBA bytes in hex)."""
import json
import sys

from PIL import GifImagePlugin, Image


def main(path):
    out = {}
    with Image.open(path) as im:
        out["size"] = list(im.size)
        out["frames"] = im.n_frames
        out["loop"] = im.info.get("loop")
        out["palette"] = list(im.getpalette() or [])
        out["indices"] = list(im.getdata())
        durations, disposal, transparency = [], [], []
        for i in range(im.n_frames):
            im.seek(i)
            durations.append(im.info.get("duration"))
            disposal.append(getattr(im, "disposal_method", None))
            transparency.append(im.info.get("transparency"))
        out["durations"] = durations
        out["disposal"] = disposal
        out["transparency"] = transparency
    GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_ALWAYS
    rgba = []
    with Image.open(path) as im:
        for i in range(im.n_frames):
            im.seek(i)
            rgba.append(im.convert("RGBA").tobytes().hex())
    out["rgba"] = rgba
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
