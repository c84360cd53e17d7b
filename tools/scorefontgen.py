#!/usr/bin/env python3
"""Writes the glyphs of the score chart's time labels: one uncompressed
32-bit ARGB DDS file named after its archive file id ("111770.dds").

    111770  161 x 7  the characters "(" to ">" (40 to 62), one 7 x 7 cell
                     each side by side from the left: white, coverage in
                     the alpha. A font cuts the strip into its cells.

    scorefontgen.py OUTDIR      writes the file
    scorefontgen.py --list      prints "id width height"
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

FILE_ID = 111770
CELL = 7
FIRST = 40

# Rows of each glyph from the cell's top, "#" inked; narrower than the cell
# where the glyph is, left-aligned.
GLYPHS = {
    "(": ["  #", " # ", "#  ", "#  ", "#  ", " # ", "  #"],
    ")": ["#  ", " # ", "  #", "  #", "  #", " # ", "#  "],
    "*": ["     ", "# # #", " ### ", "#####", " ### ", "# # #", "     "],
    "+": ["     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "],
    ",": ["  ", "  ", "  ", "  ", " #", " #", "# "],
    "-": ["    ", "    ", "    ", "####", "    ", "    ", "    "],
    ".": [" ", " ", " ", " ", " ", " ", "#"],
    "/": ["    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "],
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": [" # ", "## ", " # ", " # ", " # ", " # ", "###"],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    ":": [" ", " ", "#", " ", " ", "#", " "],
    ";": ["  ", "  ", " #", "  ", " #", " #", "# "],
    "<": ["   #", "  # ", " #  ", "#   ", " #  ", "  # ", "   #"],
    "=": ["    ", "    ", "####", "    ", "####", "    ", "    "],
    ">": ["#   ", " #  ", "  # ", "   #", "  # ", " #  ", "#   "],
}


def strip():
    chars = [chr(c) for c in range(FIRST, FIRST + len(GLYPHS))]
    c = Canvas(CELL * len(chars), CELL)
    for i, ch in enumerate(chars):
        rows = GLYPHS[ch]
        assert len(rows) == CELL and all(len(r) <= CELL for r in rows), ch
        for y, row in enumerate(rows):
            for x, mark in enumerate(row):
                if mark == "#":
                    c.put(i * CELL + x, y, argb(255, 255, 255, 255))
    return c


def art():
    return {FILE_ID: strip()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
