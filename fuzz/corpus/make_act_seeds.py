#!/usr/bin/python3
"""Writes the seed files of the fuzz_act target into fuzz/corpus/fuzz_act/.

One small action file per layout (1.x and 2.0 to 2.5): two actions, layers of both image
types, an empty layer, anchors, events with padding, and intervals where the version has them.
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_act")


def layer(v, x, y, image, mirror, tint=(255, 255, 255, 255), sx=1.0, sy=1.0, rot=0, kind=0):
    out = struct.pack("<iiii", x, y, image, mirror)
    if v >= 0x200:
        out += bytes(tint) + struct.pack("<f", sx)
        if v >= 0x204:
            out += struct.pack("<f", sy)
        out += struct.pack("<ii", rot, kind)
        if v >= 0x205:
            out += struct.pack("<ii", 20, 30)
    return out


def frame(v, layers, event=-1, anchors=()):
    out = bytes(range(32)) + struct.pack("<I", len(layers)) + b"".join(layers)
    if v >= 0x200:
        out += struct.pack("<i", event)
    if v >= 0x203:
        out += struct.pack("<I", len(anchors))
        for x, y in anchors:
            out += b"\x00\x00\x00\x00" + struct.pack("<ii", x, y) + b"\x01\x00\x00\x00"
    return out


def act(v):
    actions = [
        [
            frame(v, [layer(v, -3, -40, 0, 0), layer(v, 2, -10, 1, 1, (255, 128, 128, 200), 2.0, 1.5, 90, 1)],
                  0, [(0, -50)]),
            frame(v, [layer(v, 0, -38, 1, 0), layer(v, 0, 0, -1, 0)]),
        ],
        [frame(v, [])],
    ]
    out = b"AC" + bytes([v & 0xFF, v >> 8]) + struct.pack("<H", len(actions)) + bytes(10)
    for frames in actions:
        out += struct.pack("<I", len(frames)) + b"".join(frames)
    if v >= 0x201:
        out += struct.pack("<I", 2) + b"attack.wav".ljust(40, b"\x00") + b"atk".ljust(40, b"\x00")
    if v >= 0x202:
        out += struct.pack("<ff", 4.0, 0.0)
    return out


def main():
    os.makedirs(HERE, exist_ok=True)
    for v in (0x101, 0x200, 0x201, 0x202, 0x203, 0x204, 0x205):
        with open(os.path.join(HERE, "v%d%d.act" % (v >> 8, v & 0xFF)), "wb") as f:
            f.write(act(v))


if __name__ == "__main__":
    main()
