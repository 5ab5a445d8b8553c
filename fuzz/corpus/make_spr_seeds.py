#!/usr/bin/python3
"""Writes the seed files of the fuzz_spr target into fuzz/corpus/fuzz_spr/.

Tiny sprites, one per way of storing images: plain 8-bit, run-length coded 8-bit (runs that
cross rows, a count of 0, surplus zeros), 32-bit with alpha, a version 2.0 file mixing both
kinds, and a file shorter than its palette.
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_spr")


def header(major, minor, indexed, rgb):
    return b"SP" + bytes([major, minor]) + struct.pack("<HH", indexed, rgb)


def palette():
    return bytes(b for i in range(256) for b in (i, 255 - i, i ^ 0x5A, i & 0x0F))


def record(width, height, body, coded=False):
    size = struct.pack("<HH", width, height)
    if coded:
        return size + struct.pack("<H", len(body)) + body
    return size + body


SEEDS = {
    "plain.spr": header(0, 2, 1, 0) + record(2, 2, bytes([1, 2, 3, 4])) + palette(),
    "coded.spr": header(1, 2, 3, 0)
    + record(4, 3, bytes([5, 0, 2, 7, 0, 3, 9, 9, 0, 3]), coded=True)
    + record(16, 16, bytes([0, 0]), coded=True)
    + record(2, 1, bytes([0, 9]), coded=True)
    + palette(),
    "rgba.spr": header(1, 2, 0, 2)
    + record(1, 2, bytes([0xFF, 10, 20, 30, 0x40, 40, 50, 60]))
    + record(2, 1, bytes([0, 1, 2, 3, 0x80, 4, 5, 6]))
    + palette(),
    "v20.spr": header(0, 2, 2, 1)
    + record(3, 2, bytes([0, 0, 1, 2, 0, 3]))
    + record(1, 1, bytes([7]))
    + record(1, 1, bytes([0xFF, 1, 2, 3]))
    + palette(),
    "short.spr": header(1, 2, 1, 1) + record(3, 1, bytes([0, 2, 4]), coded=True)
    + record(1, 1, bytes([1, 2, 3, 4])),
}


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
