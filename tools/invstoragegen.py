#!/usr/bin/env python3
"""Writes the account storage's art: the crafting elements' small icons in
their frames, and the storage tabs' icons.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids:

    166201   128 x 128  the 38 element icons, 16 x 16 cells eight to a row,
                        bright (a hovered slot)
    166202   128 x 128  the same, plain (a slot with a stack)
    166203   128 x 128  the same, dim (an empty slot)
    166204   256 x 256  the 18 storage tab icons, 32 x 32 cells eight to a
                        row: chests 0 to 15 in their own colours, 16 the
                        extra pane's star chest, 17 the materials' crystal

    invstoragegen.py OUTDIR           writes every file
    invstoragegen.py --list           prints "id width height" per picture
"""

import colorsys
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

ELEMENT_BRIGHT = 166201
ELEMENT_PLAIN = 166202
ELEMENT_DIM = 166203
STORAGE_TABS = 166204

ELEMENTS = 38
TAB_ICONS = 18
EXTRA_ICON = 16
MATERIAL_ICON = 17

# The storage windows' texts for the local run, by text id.
TEXTS = {
    795: "Account Storage",
    796: "Deposit",
    797: "Deposit",
    798: "How much gold do you want to deposit?",
    799: "Withdraw",
    800: "Withdraw",
    801: "How much gold do you want to withdraw?",
    843: "All Bags",
    18434: "Storage",
    18435: "Materials",
    47760: "Storage pane 1",
    47761: "Storage pane 2",
    47762: "Storage pane 3",
    47763: "Storage pane 4",
    87534: "Storage pane 5",
    87535: "Storage pane 6",
    87536: "Storage pane 7",
    87537: "Storage pane 8",
    87538: "Storage pane 9",
    100279: "Extra storage pane",
    100282: "Storage pane 10",
    100283: "Storage pane 11",
    100284: "Storage pane 12",
    100285: "Storage pane 13",
    78775: "%str1% is listed on the marketplace. Continuing will remove the listing.",
    78776: "%str1% is listed on the marketplace. Placing it will remove the listing.",
    78777: "%str1% is listed on the marketplace. Changing it will remove the listing.",
    78778: "%str1% is listed on the marketplace. Giving it away will remove the listing.",
    78779: "%str1% is listed on the marketplace. Using it will remove the listing.",
    79421: "%str1% is listed on the marketplace. Trading it will remove the listing.",
}


def hue(index, count, light=1.0, sat=0.65):
    r, g, b = colorsys.hsv_to_rgb(index / count, sat, 0.9 * light)
    return argb(255, int(r * 255), int(g * 255), int(b * 255))


def element_sheet(brightness, contrast):
    """Each element: a dark frame with a gem of its own hue and shape."""
    c = Canvas(128, 128)
    for e in range(ELEMENTS):
        x0, y0 = (e % 8) * 16, (e // 8) * 16
        edge = argb(255, int(120 * brightness), int(104 * brightness), int(72 * brightness))
        c.fill(x0, y0, x0 + 16, y0 + 16, argb(255, 24, 20, 16))
        c.frame(x0, y0, x0 + 16, y0 + 16, 1, edge, argb(255, 10, 8, 6))
        gem = hue(e, ELEMENTS, min(brightness, 1.0), 0.45 + 0.4 * contrast)
        sides = 3 + e % 4
        for y in range(16):
            for x in range(16):
                dx, dy = x - 7.5, y - 7.5
                d = abs(dx) + abs(dy) if sides == 4 else (dx * dx + dy * dy) ** 0.5
                limit = 5.5 if sides != 3 else 4.5 + (y - 4) * 0.25
                if d <= limit:
                    shade = 1.0 - 0.35 * (y / 15)
                    c.put(x0 + x, y0 + y, mix(gem, argb(255, 255, 255, 255),
                                              max(0.0, (1 - shade) * 0.2 + 0.12 * brightness - 0.1)))
        c.put(x0 + 6, y0 + 5, argb(255, 255, 255, 240))
    return c


def chest(c, x0, y0, body, star=False):
    dark = mix(body, argb(255, 0, 0, 0), 0.5)
    c.fill(x0 + 4, y0 + 12, x0 + 28, y0 + 28, body)
    c.fill(x0 + 4, y0 + 6, x0 + 28, y0 + 12, mix(body, argb(255, 255, 255, 255), 0.25))
    c.frame(x0 + 4, y0 + 6, x0 + 28, y0 + 28, 1, mix(body, argb(255, 255, 255, 255), 0.4), dark)
    c.fill(x0 + 4, y0 + 12, x0 + 28, y0 + 13, dark)
    c.fill(x0 + 14, y0 + 11, x0 + 18, y0 + 17, argb(255, 230, 200, 90))
    if star:
        c.triangle(((x0 + 22, y0 + 0), (x0 + 31, y0 + 8), (x0 + 16, y0 + 8)),
                   argb(255, 250, 230, 120))


def crystal(c, x0, y0):
    blue = argb(255, 110, 190, 240)
    c.triangle(((x0 + 16, y0 + 2), (x0 + 26, y0 + 14), (x0 + 6, y0 + 14)), blue)
    c.triangle(((x0 + 6, y0 + 14), (x0 + 26, y0 + 14), (x0 + 16, y0 + 30)),
               mix(blue, argb(255, 20, 40, 80), 0.4))


def tab_icons():
    c = Canvas(256, 256)
    for i in range(TAB_ICONS):
        x0, y0 = (i % 8) * 32, (i // 8) * 32
        if i == MATERIAL_ICON:
            crystal(c, x0, y0)
        else:
            chest(c, x0, y0, hue(i, 16, 0.85), star=i == EXTRA_ICON)
    return c


def art():
    return {
        ELEMENT_BRIGHT: element_sheet(1.25, 1.0),
        ELEMENT_PLAIN: element_sheet(1.0, 1.0),
        ELEMENT_DIM: element_sheet(0.8, 0.3),
        STORAGE_TABS: tab_icons(),
    }


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
