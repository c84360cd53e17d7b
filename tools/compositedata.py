#!/usr/bin/env python3
"""Writes composite data files for tests and fuzz seeds.

The file: a byte G, then for each group, profession (11) and type (20) a
u16 count and that many u16 composite ids, then item records to the end:
a u32 data word and one u32 file id for each set bit among bits 0..10.
Everything little-endian.
"""
import struct
import sys

PROFESSIONS = 11
TYPES = 20
FILES = 11


def word(type_, profession, flags=0):
    """A data word without its file bits (the writer adds those)."""
    return (type_ << 22) | (profession << 18) | flags


def build(groups, items, trailing=b""):
    """groups: count of groups, or a list of dicts {(profession, type): [ids]};
    items: list of (data word, {slot: file id}) in id order."""
    if isinstance(groups, int):
        groups = [{} for _ in range(groups)]
    out = bytearray(struct.pack("<B", len(groups)))
    for lists in groups:
        for p in range(PROFESSIONS):
            for t in range(TYPES):
                ids = lists.get((p, t), [])
                out += struct.pack("<H", len(ids))
                out += struct.pack("<%dH" % len(ids), *ids)
    for data, files in items:
        bits = 0
        for slot in files:
            bits |= 1 << slot
        out += struct.pack("<I", data | bits)
        for slot in sorted(files):
            out += struct.pack("<I", files[slot])
    return bytes(out) + trailing


def main():
    """Writes a small sample file to the path given: two groups with a few
    lists and four records."""
    groups = [{(1, 10): [1, 2], (1, 14): [3]}, {(10, 11): [2]}]
    items = [
        (0, {}),
        (word(10, 1), {0: 100, 1: 101, 5: 102, 6: 103}),
        (word(11, 1, 0x800), {1: 200, 3: 201, 4: 202}),
        (word(14, 1, 0x4000), {10: 300}),
    ]
    with open(sys.argv[1], "wb") as f:
        f.write(build(groups, items, b"\x01\x02"))


if __name__ == "__main__":
    main()
