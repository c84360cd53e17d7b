#!/usr/bin/env python3
"""Writes the ideograph region table: one byte per CJK ideograph U+4E00 to
U+9FA5 whose bits say which regions' character sets hold it.

usage: ideoregion.py OUTPUT.cpp

The sets come from the interpreter's own codecs, the national standards the
regions' players type in.
"""
import sys

FIRST, LAST = 0x4E00, 0x9FA5
# bit: codec that must encode the ideograph
BITS = [
    (0x01, "euc_kr"),       # Korea, KS X 1001 hanja
    (0x02, "cp949"),        # Korea, with the extended code page
    (0x04, "iso2022_jp"),   # Japan, JIS X 0208
    (0x08, "cp932"),        # Japan, with the vendor extensions
    (0x10, "big5"),         # traditional Chinese
    (0x40, "gb2312"),       # simplified Chinese, the names' set
    (0x80, "gbk"),          # simplified Chinese, the chat set
]


def region(cp):
    bits = 0
    for bit, codec in BITS:
        try:
            chr(cp).encode(codec)
        except UnicodeEncodeError:
            continue
        bits |= bit
    return bits


def main():
    table = [region(cp) for cp in range(FIRST, LAST + 1)]
    lines = ["// Written by tools/ideoregion.py at build time.",
             "#include <cstdint>",
             "",
             f"extern const uint8_t g_ideoRegion[{len(table)}] = {{"]
    for i in range(0, len(table), 24):
        lines.append("  " + ",".join(str(b) for b in table[i:i + 24]) + ",")
    lines.append("};")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
