#!/usr/bin/env python3
"""Writes the pictures of the PvP equipment window's lists.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their file ids; the window's tests put them under the icon file ids of the
PvP table rows they show:

    167320   64 x 64   a base item: a bronze blade with a dark grip on a
                       slate plate
    167321   32 x 32   an upgrade: a cut green gem on a dark plate

The window's words (TEXTS) for the local run are here too.

    pvpitemgen.py OUTDIR           writes every file
    pvpitemgen.py --list           prints "id width height" per picture
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

ITEM_ICON = 167320
UPGRADE_ICON = 167321
# The PvP equipment window's words for the local run, by text id.
TEXTS = {
    26: "Cancel",
    394: "Items",
    410: "None",
    50504: "Equip at once",
    50505: "Create",
    50506: "Choose an item, its upgrades and a colour.",
    50509: "Offhand",
    50515: "PvP Equipment",
    54107: "Martial",
    54108: "Spellcaster",
    54109: "Chest",
    54110: "Hands",
    54111: "Legs",
    54112: "Feet",
    54113: "Head",
    54505: "%str1%",
    55532: "This replaces the item you wear there. Create it anyway?",
    70164: "Take off the PvP item you wear there first.",
    70165: "The item goes into your bags.",
}


def item_icon():
    c = Canvas(64, 64)
    c.gradient(0, 0, 64, 64, argb(255, 70, 78, 92), argb(255, 36, 40, 50))
    c.frame(0, 0, 64, 64, 2, argb(255, 120, 130, 150), argb(255, 20, 22, 28))
    blade = argb(255, 214, 170, 96)
    for i in range(36):
        c.fill(14 + i, 44 - i, 20 + i, 50 - i, blade)
    c.line(16, 47, 50, 13, argb(255, 250, 226, 170))
    c.fill(10, 44, 22, 48, argb(255, 90, 60, 30))
    c.fill(8, 50, 16, 58, argb(255, 60, 40, 20))
    return c


def upgrade_icon():
    c = Canvas(32, 32)
    c.fill(0, 0, 32, 32, argb(255, 30, 34, 40))
    c.frame(0, 0, 32, 32, 1, argb(255, 90, 100, 110), argb(255, 12, 14, 18))
    c.triangle([(16, 5), (27, 14), (5, 14)], argb(255, 120, 230, 150))
    c.triangle([(5, 14), (27, 14), (16, 27)], argb(255, 40, 150, 80))
    c.line(16, 6, 16, 25, argb(255, 190, 255, 210))
    return c


def art():
    return {ITEM_ICON: item_icon(), UPGRADE_ICON: upgrade_icon()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
