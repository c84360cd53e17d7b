#!/usr/bin/env python3
"""Writes compiled cinematic scripts, for tests and fuzz seeds.

    cinegen.py < script.json > script.bin     (or hex with --hex)

The script: {"header": 0 or 1, "statements": [[id, field, field, ...], ...]}.
The fields of a statement follow its definition below, in order, after the
id byte. The id byte is written once: it selects the definition and is the
statement's id; the definition's leading id field is that same byte. With a
header other than 0 every statement but 8 and 9 carries its group byte
after the id; with header 0 the group is left out of the list too.
Text fields are Python strings, written as UTF-16 with their terminating 0.
"""

import json
import struct
import sys

# Encodings of a field: "B" one byte, "H" two bytes, "i" four bytes, "s" text.
GROUPED = ["B", "B", "i"]  # group, scene, time in milliseconds

FIELDS = {
    1: "i", 10: "H", 11: "H", 12: "HB", 13: "BBH", 14: "iB", 15: "iiB", 16: "iB",
    17: "iiB", 18: "iB", 19: "iiB", 20: "HHH", 21: "Bi", 22: "BBi", 23: "HHBB",
    24: "B", 25: "BB", 26: "B", 27: "i", 28: "", 29: "BB", 30: "BB", 31: "BBB",
    32: "B", 33: "B", 34: "sB", 37: "iBH", 40: "is", 41: "iss", 44: "iB",
    50: "ii", 51: "ii", 52: "iii", 53: "iii", 54: "i", 55: "ii", 56: "ii", 57: "iiB",
    58: "ii", 76: "ssH", 82: "H", 83: "B", 84: "BB", 85: "H", 86: "BBB", 89: "B",
    90: "B",
}
POSITIONS = {8: "Biii", 9: "Bii"}  # token, x, y (, z): no group, scene or time


def field(kind, value):
    if kind == "s":
        return value.encode("utf-16-le") + b"\0\0"
    # Negative numbers are written as their two's complement in the field.
    mask = {"B": 0xFF, "H": 0xFFFF, "i": 0xFFFFFFFF}[kind]
    return struct.pack("<" + kind.upper(), value & mask)


def statement(header, values):
    sid = values[0]
    if sid in POSITIONS:
        kinds = list(POSITIONS[sid])
    else:
        kinds = (GROUPED if header else GROUPED[1:]) + list(FIELDS[sid])
    rest = values[1:]
    if len(rest) != len(kinds):
        raise ValueError("statement %d takes %d fields, got %d" % (sid, len(kinds), len(rest)))
    return bytes([sid]) + b"".join(field(k, v) for k, v in zip(kinds, rest))


def script(header, statements):
    return bytes([header]) + b"".join(statement(header, s) for s in statements)


def main():
    spec = json.load(sys.stdin)
    data = script(spec.get("header", 0), spec["statements"])
    if "--hex" in sys.argv:
        print(data.hex())
    else:
        sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main()
