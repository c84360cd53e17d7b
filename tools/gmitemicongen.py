#!/usr/bin/env python3
"""Writes the icons of the local realm's items.

One icon a kind of item, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("451001.dds"), 64 x 64 each: an item cell shows the
left 52 columns, so the picture keeps to them. Each icon is a dark tile of
the item's own hue with a plain drawing of the thing on it (a sword, a
herb, a ring, a page...), so no two items look alike.

The local game server names an item's icon file by the item's name
(`file_id`); a name the table does not know gets the plain sack of the
first file, and numbered names ("Journal page 2") share the icon of their
stem.

The clothes a game server dresses a character in are composite items:
their icon is the UI image of their model file, with a mask over the cloth
that the item's dye tints (armour_images below; tools/localdata.py puts
them into the clothes' model files).

    gmitemicongen.py OUTDIR       writes every file
    gmitemicongen.py --list       prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, dds  # noqa: E402

SIDE = 64
WIDTH = 52  # the columns an item cell shows
FIRST_FILE = 451000


def rgb(r, g, b):
    return argb(255, r, g, b)


# Colours of the drawings. None is near the strong reds that the local run's
# pictures look for (the party flag, undyed cloth) or the book's parchment.
STEEL = rgb(200, 210, 220)
DARK_STEEL = rgb(110, 120, 135)
WOOD = rgb(140, 95, 50)
LEATHER = rgb(120, 80, 45)
GOLD = rgb(235, 200, 80)
COPPER = rgb(205, 125, 60)
GREEN = rgb(80, 180, 70)
PALE = rgb(235, 235, 225)
WOOL = rgb(225, 220, 200)
COAL = rgb(45, 45, 50)
PAPER = rgb(196, 184, 150)
INK = rgb(60, 50, 40)
BLUE = rgb(90, 140, 220)
FLAME = rgb(255, 190, 60)
WHITE = rgb(250, 250, 250)


def disc(c, cx, cy, r, color, inner=0):
    """A filled disc, or a ring when inner is given."""
    for y in range(int(cy - r), int(cy + r) + 2):
        for x in range(int(cx - r), int(cx + r) + 2):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if inner <= d <= r:
                c.put(x, y, color)


def quad(c, a, b, d, e, color):
    """A convex four-cornered shape, corners in order."""
    c.triangle([a, b, d], color)
    c.triangle([a, d, e], color)


# The drawings, each on a 52 x 64 cell.
def sack(c):
    disc(c, 26, 40, 15, LEATHER)
    quad(c, (20, 14), (32, 14), (30, 26), (22, 26), LEATHER)
    c.fill(19, 24, 33, 27, GOLD)


def backpack(c):
    c.fill(12, 20, 40, 54, LEATHER)
    c.fill(15, 34, 37, 46, WOOD)
    c.line(18, 20, 20, 12, LEATHER, 3)
    c.line(34, 20, 32, 12, LEATHER, 3)
    c.fill(24, 38, 28, 42, GOLD)


def ore(c):
    quad(c, (10, 44), (18, 22), (38, 18), (44, 46), DARK_STEEL)
    for x, y in ((20, 30), (30, 26), (34, 38), (24, 40)):
        disc(c, x, y, 2.5, COPPER)


def boots(c):
    c.fill(14, 14, 26, 48, LEATHER)
    c.fill(14, 40, 42, 50, LEATHER)
    c.fill(12, 50, 44, 53, COAL)


def feather(c):
    c.line(12, 54, 40, 12, PALE, 2)
    for i in range(5):
        x, y = 16 + 5 * i, 46 - 7 * i
        c.triangle([(x, y), (x + 14, y - 2), (x + 6, y - 8)], WHITE)
        c.triangle([(x, y), (x - 8, y - 10), (x + 2, y - 10)], PALE)


def pelt(c):
    disc(c, 26, 34, 14, WOOD)
    for x, y in ((12, 20), (40, 20), (12, 50), (40, 50)):
        disc(c, x, y, 5, WOOD)
    c.triangle([(22, 50), (30, 50), (26, 60)], WOOD)


def sword(c):
    c.triangle([(24, 8), (28, 8), (26, 2)], STEEL)
    c.fill(24, 8, 28, 42, STEEL)
    c.fill(14, 42, 38, 46, GOLD)
    c.fill(24, 46, 28, 56, WOOD)
    disc(c, 26, 58, 3, GOLD)


def herb(c):
    c.line(26, 56, 26, 24, GREEN, 2)
    for y, side in ((44, -1), (36, 1), (28, -1)):
        c.triangle([(26, y), (26 + side * 16, y - 10), (26 + side * 6, y - 14)], GREEN)
    disc(c, 26, 18, 5, PALE)


def cape(c):
    quad(c, (18, 10), (34, 10), (46, 56), (6, 56), BLUE)
    c.fill(16, 8, 36, 12, GOLD)


def ring(c):
    disc(c, 26, 36, 14, COPPER, inner=9)
    disc(c, 26, 20, 5, BLUE)


def knife(c):
    c.triangle([(22, 34), (32, 34), (30, 8)], STEEL)
    c.fill(18, 34, 36, 37, DARK_STEEL)
    c.fill(23, 37, 31, 56, LEATHER)


def wool(c):
    for x, y in ((18, 36), (34, 36), (26, 26), (26, 44)):
        disc(c, x, y, 10, WOOL)
    c.line(10, 36, 42, 36, WOOD, 2)


def charcoal(c):
    quad(c, (8, 40), (20, 20), (42, 24), (46, 48), COAL)
    disc(c, 30, 30, 3, DARK_STEEL)


def mirror(c):
    disc(c, 26, 24, 15, GOLD)
    disc(c, 26, 24, 11, STEEL)
    c.fill(23, 38, 29, 58, GOLD)


def candle(c):
    c.fill(18, 28, 34, 56, WOOL)
    c.line(26, 28, 26, 22, INK, 1)
    c.triangle([(22, 22), (30, 22), (26, 8)], FLAME)


def old_map(c):
    c.fill(6, 12, 46, 52, PAPER)
    for y in (20, 28, 36, 44):
        c.line(10, y, 42, y - 4, INK)
    c.line(30, 24, 38, 32, COPPER, 2)
    c.line(38, 24, 30, 32, COPPER, 2)


def cloth(c):
    c.fill(8, 20, 44, 48, BLUE)
    disc(c, 8, 34, 8, BLUE)
    disc(c, 8, 34, 4, PALE)
    for y in (26, 34, 42):
        c.line(14, y, 44, y, PALE)


def ingot(c):
    quad(c, (14, 24), (38, 24), (46, 44), (6, 44), DARK_STEEL)
    quad(c, (16, 26), (36, 26), (40, 34), (12, 34), STEEL)


def plank(c):
    quad(c, (6, 44), (38, 12), (46, 20), (14, 52), WOOD)
    c.line(14, 42, 36, 20, LEATHER)
    c.line(20, 44, 40, 24, LEATHER)


def dust(c):
    for x, y, r in ((18, 20, 5), (34, 30, 6), (20, 44, 4), (38, 50, 3), (28, 14, 2)):
        c.triangle([(x - r, y), (x + r, y), (x, y - 2 * r)], GOLD)
        c.triangle([(x - r, y), (x + r, y), (x, y + 2 * r)], WHITE)


def journal(c):
    c.fill(10, 10, 42, 56, LEATHER)
    c.fill(14, 12, 40, 54, PAPER)
    c.fill(10, 10, 16, 56, WOOD)
    c.fill(22, 24, 36, 27, INK)


def page(c):
    c.fill(12, 8, 40, 58, PAPER)
    c.triangle([(32, 8), (40, 8), (40, 16)], INK)
    for y in (18, 26, 34, 42, 50):
        c.line(16, y, 34, y, INK)


# The items: name, the tile's hue and the drawing. The first is the plain
# sack of names the table does not know.
ITEMS = [
    ("", (60, 60, 60), sack),
    ("Backpack", (70, 55, 40), backpack),
    ("Iron Ore", (40, 60, 80), ore),
    ("Old Boots", (75, 60, 45), boots),
    ("Feather", (40, 70, 100), feather),
    ("Wolf Pelt", (55, 75, 45), pelt),
    ("Iron Sword", (50, 50, 90), sword),
    ("Healing Herb", (35, 60, 35), herb),
    ("Wool Cape", (60, 50, 70), cape),
    ("Copper Ring", (45, 45, 60), ring),
    ("Hunting Knife", (65, 70, 50), knife),
    ("Bundle of Wool", (80, 70, 50), wool),
    ("Lump of Charcoal", (95, 85, 70), charcoal),
    ("Silver Mirror", (40, 50, 75), mirror),
    ("Candle", (30, 30, 55), candle),
    ("Old Map", (55, 70, 65), old_map),
    ("Bolt of Cloth", (70, 65, 40), cloth),
    ("Iron Ingot", (45, 65, 65), ingot),
    ("Wood Plank", (50, 70, 55), plank),
    ("Glittering Dust", (55, 35, 75), dust),
    ("Traveller's Journal", (40, 55, 50), journal),
    ("Journal page", (50, 45, 60), page),
]
FILES = {name: FIRST_FILE + index for index, (name, _, _) in enumerate(ITEMS)}


def file_id(name):
    """The icon file of an item of that name: its own, its stem's when the
    name ends in a number, else the plain sack's."""
    stem = name.rstrip("0123456789").rstrip()
    return FILES.get(name) or FILES.get(stem) or FIRST_FILE


def icon(hue, draw):
    c = Canvas(SIDE, SIDE)
    r, g, b = hue
    c.gradient(0, 0, WIDTH, SIDE, rgb(min(r + 40, 255), min(g + 40, 255), min(b + 40, 255)),
               rgb(r // 2, g // 2, b // 2))
    draw(c)
    return c


# The clothes' drawings: draw(c, cloth, trim) paints the cloth, which the
# dye turns, in one colour and the rest in the other.
def tunic(c, cloth, trim):
    quad(c, (14, 14), (38, 14), (42, 56), (10, 56), cloth)
    quad(c, (14, 14), (6, 20), (2, 36), (12, 34), cloth)
    quad(c, (38, 14), (40, 34), (50, 36), (46, 20), cloth)
    c.triangle([(20, 14), (32, 14), (26, 22)], trim)
    c.fill(11, 40, 41, 44, trim)


def sleeves(c, cloth, trim):
    for x in (4, 28):
        quad(c, (x + 2, 8), (x + 16, 8), (x + 18, 50), (x + 4, 50), cloth)
        c.fill(x + 4, 50, x + 19, 56, trim)


def trousers(c, cloth, trim):
    quad(c, (10, 10), (42, 10), (44, 58), (30, 58), cloth)
    quad(c, (10, 10), (28, 10), (22, 58), (8, 58), cloth)
    c.fill(10, 8, 42, 14, trim)


def shoes(c, cloth, trim):
    for x, y in ((4, 12), (24, 32)):
        c.fill(x + 2, y, x + 12, y + 14, cloth)
        quad(c, (x + 2, y + 12), (x + 14, y + 10), (x + 24, y + 16), (x + 2, y + 18), cloth)
        c.fill(x, y + 18, x + 26, y + 21, trim)


# The cloth is the clothes' own (tools/localmodels.py): a saturated red that
# any dye turns. The trims stay as drawn.
CLOTH = rgb(170, 50, 50)
MASKED = argb(255, 255, 255, 255)
CLEAR = argb(0, 0, 0, 0)
# By composite type, as the clothes' model files come: torso, arms, legs,
# feet.
ARMOUR = [(3, (70, 60, 45), tunic), (4, (45, 60, 70), sleeves), (5, (55, 70, 50), trousers),
          (6, (70, 50, 65), shoes)]


def armour_images():
    """{composite type: (UI image, mask)} of the clothes, as DDS files: the
    mask is opaque over the cloth alone."""
    out = {}
    for type_, hue, draw in ARMOUR:
        image = icon(hue, lambda c: draw(c, CLOTH, WOOL))
        mask = Canvas(SIDE, SIDE, CLEAR)
        draw(mask, MASKED, CLEAR)
        out[type_] = (dds(image), dds(mask))
    return out


def art():
    return {FILES[name]: icon(hue, draw) for name, hue, draw in ITEMS}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
