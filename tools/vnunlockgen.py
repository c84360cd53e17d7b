#!/usr/bin/env python3
"""Writes the art of the vendor's trainer and unlock pages.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids:

    266420   256 x 128  the profession buttons: 22 cells of 32 x 32, two
                        per profession (released, pushed) in the order the
                        buttons ask for them; cells 20 and 21 no profession
    266421   256 x 128  the item type buttons: 24 cells likewise, two per
                        filtered item type
    266422   32 x 32    the check drawn over a ticked button: a gold frame
    266423   32 x 32    the hover light over a button: a pale ring

    vnunlockgen.py OUTDIR         writes every file
    vnunlockgen.py --list         prints "id width height" per picture
"""

import colorsys
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402
import vendorgen  # noqa: E402

PROFESSION_BUTTONS = 266420
ITEM_TYPE_BUTTONS = 266421
CHECK = 266422
HIGHLIGHT = 266423

# The pages' texts for the local run, by text id.
TEXTS = {
    9: ", ",
    1038: "Skills",
    1039: "Learn",
    1047: "Cost: %str1%",
    1065: "%num1% x %str1%",
    1066: "Account unlocks left: %str1%",
    1067: "%str1% and %str2%",
    1068: "%str1%, %str2%",
    1069: "%str1% and %str2%",
    1070: "Reward points: %num1%",
    1071: "Components",
    1072: "Unlock",
    1073: "Pick an item type, then a component to unlock.",
    1074: "Price: %num1% %str1%",
    1075: "Price: %num1% reward points",
    1076: "Unlocked",
    1077: "Unlock skills",
    1078: "Unlock",
    1079: "Pick a profession, then a skill to unlock for your account.",
    1080: "Price: %num1% %str1%",
    1081: "Price: %num1% reward points",
    2507: "%num1% skill point",
    35046: "Unlock",
    36206: "Heroes",
    54505: "For %str1%",
    54506: "%str1% or %str2%",
    54516: "Price: %num1% reward points",
    54517: "Pick a hero to unlock for your account.",
    54559: "%str1% is unlocked.",
    56262: "%str1% (%str2%)",
    58900: "Skills of %str1% and %str2%",
    58901: "Skills of %str1%",
    58902: "Skills of %str1%",
    61766: "Any profession",
}

HUES = [0.0, 0.08, 0.16, 0.3, 0.45, 0.55, 0.62, 0.72, 0.82, 0.92, 0.5, 0.25]


def rgb(hue, light):
    r, g, b = colorsys.hsv_to_rgb(hue, 0.55, light)
    return int(r * 255), int(g * 255), int(b * 255)


def emblem(c, x0, y0, index, pushed):
    """A round badge with a few spokes, different per index."""
    c.fill(x0, y0, x0 + 32, y0 + 32, argb(255, 26, 22, 18))
    light = 0.65 if pushed else 0.9
    r, g, b = rgb(HUES[index % len(HUES)], light)
    dx = 1 if pushed else 0
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5 - dx) ** 2 + (y - 15.5 - dx) ** 2) ** 0.5
            if d <= 12:
                shade = 1.0 - d / 30
                c.put(x0 + x, y0 + y, argb(255, int(r * shade), int(g * shade), int(b * shade)))
    spokes = 2 + index % 5
    for k in range(spokes):
        x1 = 16 + dx + int(9 * (k - spokes / 2) / spokes * 2)
        c.line(x0 + 16 + dx, y0 + 16 + dx, x0 + x1, y0 + 6 + dx, argb(255, 250, 240, 220), 2)


def sheet(cells):
    c = Canvas(256, 128)
    for cell in range(cells):
        emblem(c, (cell % 8) * 32, (cell // 8) * 32, cell // 2, cell % 2 == 1)
    return c


def check():
    c = Canvas(32, 32)
    c.frame(0, 0, 32, 32, 2, argb(255, 240, 210, 120), argb(255, 150, 120, 50))
    return c


def art():
    # The hover light is the bag buttons' own.
    return {PROFESSION_BUTTONS: sheet(22), ITEM_TYPE_BUTTONS: sheet(24), CHECK: check(),
            HIGHLIGHT: vendorgen.hover()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
