#!/usr/bin/env python3
"""Writes the art of the attributes window, the attribute list and the feat
board, and their words for the local run.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids:

    109042   128 x 64   the attribute buttons: eight 32 x 32 cells; the top
                        row lowers (a minus), the bottom row raises (a
                        plus), each in four states: idle, hover, pushed,
                        disabled
    191406   32 x 32    faction 0's icon: a blue shield
    191408   32 x 32    faction 1's icon: a green shield
    191412   32 x 32    faction 2's icon: a golden star
    369945   32 x 32    faction 3's icon: a red shield
    371201   128 x 32   the feat board's small medals: gold, silver and
                        bronze discs in the first three 32 x 32 cells
    371202   256 x 128  the feat board's large medals: four 64 x 96 ribbons
                        with discs (gold, silver, bronze, iron) along the top

    attribgen.py OUTDIR           writes every file
    attribgen.py --list           prints "id width height" per archive file
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

BUTTONS = 109042
FACTION_ICONS = {191406: (60, 110, 200), 191408: (60, 160, 80), 191412: (220, 180, 60),
                 369945: (190, 60, 50)}
STAR_FACTION = 191412
FEAT_ICONS = 371201
FEAT_MEDALS = 371202
MEDALS = [(240, 200, 60), (200, 205, 215), (190, 120, 60), (120, 120, 130)]

# The words the local run shows in these windows.
TEXTS = {
    4: "%num1%",
    7: "\n",
    706: "Attributes",
    844: "Attributes",
    767: "%str1% / %str2%",
    768: "Level",
    772: "Points spent",
    774: "%num1% experience to the next level.",
    775: "%num1% experience to the next skill point.",
    776: "%num1% XP",
    695: "Earned in all: %num1%",
    696: "Earned in all: %num1%",
    27708: "Earned in all: %num1%",
    95124: "Earned in all: %num1%",
    27709: "Wardens of the Vale",
    27710: "Lanternfolk",
    27711: "Wayfarers",
    95122: "Tidecallers",
    31262: "%num1% / %num2%",
    27539: "Factions",
    27540: "Titles",
    61659: "Account",
    30909: "%str1%",
    32924: "%num1% / %num2%",
    27531: "%str1%: the top tier of %str2%.",
    32619: "Shown from the tier %str1%.",
    59947: "Account: %str1%",
    59946: "Your characters share this account's unlocks.",
    68600: "Account",
    68598: "Characters made",
    68599: "The characters this account has made.",
    # Titles and their tiers.
    36100: "Cartographer",
    36101: "Survivor",
    36110: "Wanderer",
    36111: "Pathfinder",
    36112: "Cartographer",
    36120: "Hardy",
    36121: "Enduring",
    36130: "Reach %str1% at %str2% points.",
    # Feat board.
    31715: "Daily",
    31843: "Weekly",
    58890: "All time",
    32232: "Best of the day",
    32233: "Best of the week",
    58891: "Best ever",
    27505: "#%num1%",
    34034: "%str1% %str2%: %num1%",
    36150: "%str1% points",
}



def shade(color, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in color)


def disc(c, cx, cy, radius, color):
    light, dark = shade(color, 1.25), shade(color, 0.6)
    for y in range(int(cy - radius - 1), int(cy + radius + 2)):
        for x in range(int(cx - radius - 1), int(cx + radius + 2)):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= radius - 2:
                c.put(x, y, argb(255, *(light if x + y < cx + cy else color)))
            elif d <= radius:
                c.put(x, y, argb(255, *dark))


def buttons():
    c = Canvas(128, 64)
    states = [((90, 80, 60), 1.0), ((120, 105, 70), 1.0), ((60, 52, 40), 1.0), ((70, 70, 70), 0.6)]
    for row in range(2):
        for state, (base, _) in enumerate(states):
            x0, y0 = state * 32, row * 32
            disc(c, x0 + 16, y0 + 16, 14, base)
            mark = argb(255, 240, 225, 190) if state != 3 else argb(255, 150, 150, 150)
            # A bar across; the raise row crosses it.
            c.fill(x0 + 7, y0 + 15, x0 + 11, y0 + 17, mark)
            if row == 1:
                c.fill(x0 + 8, y0 + 14, x0 + 10, y0 + 18, mark)
    return c


def shield(color):
    c = Canvas(32, 32)
    dark = shade(color, 0.55)
    for y in range(3, 30):
        half = 12 if y < 18 else max(0, 12 - (y - 18))
        c.fill(16 - half, y, 16 + half, y + 1, argb(255, *(color if y > 4 else dark)))
        c.put(16 - half, y, argb(255, *dark))
        c.put(15 + half, y, argb(255, *dark))
    c.fill(14, 8, 18, 24, argb(255, 240, 235, 220))
    return c


def star(color):
    c = Canvas(32, 32)
    points = []
    for i in range(10):
        r = 14 if i % 2 == 0 else 6
        a = -math.pi / 2 + i * math.pi / 5
        points.append((16 + r * math.cos(a), 16 + r * math.sin(a)))
    for i in range(10):
        c.triangle([(16, 16), points[i], points[(i + 1) % 10]], argb(255, *color))
    return c


def feat_icons():
    c = Canvas(128, 32)
    for i, color in enumerate(MEDALS[:3]):
        disc(c, i * 32 + 16, 16, 13, color)
    return c


def feat_medals():
    c = Canvas(256, 128)
    ribbons = [(40, 60, 150), (150, 40, 40), (40, 120, 60), (90, 90, 90)]
    for i, (color, ribbon) in enumerate(zip(MEDALS, ribbons)):
        x0 = i * 64
        c.fill(x0 + 22, 0, x0 + 42, 50, argb(255, *ribbon))
        disc(c, x0 + 32, 66, 26, color)
    return c


def art():
    out = {BUTTONS: buttons(), FEAT_ICONS: feat_icons(), FEAT_MEDALS: feat_medals()}
    for file_id, color in FACTION_ICONS.items():
        out[file_id] = star(color) if file_id == STAR_FACTION else shield(color)
    return out


def texts():
    return dict(TEXTS)


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
