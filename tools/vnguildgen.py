#!/usr/bin/env python3
"""Writes the art of the vendor window's guild pages.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids:

    266330   128 x 64   the arrow buttons: ten cells of 21 x 21, six to a
                        row, in pairs (released, pushed): large left, left,
                        right, large right, the designer's zoom (a lens)
    266331   256 x 64   the emblem cells: three cells of 64 x 64, the framed
                        backdrop, the selection light and the bare backdrop
    266332   256 x 256  the guild service icons: fourteen cells of 64 x 64,
                        four to a row

    vnguildgen.py OUTDIR          writes every file
    vnguildgen.py --list          prints "id width height" per picture

The cape a doll wears: `cape_piece()` is a tabard hung on the figure of
tools/localmodels.py (front and back panels drawing the composite's
tabard target), `cape_data()` adds it to localdata's composite data as
every profession's emblem piece (its skeleton given the chest point the
dolls' cameras look at), and `tabard_textures()` gives the
pictures the composite paints the tabard from: the cape's shape, its
pattern and trim, and the emblems.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

ARROWS = 266330
EMBLEM_CELL = 266331
SERVICE_ICONS = 266332
ARROW = 21

# The guild pages' texts for the local run, by text id.
TEXTS = {
    24: "Cancel",
    34: "Random",
    35: "Accept",
    981: "Owned",
    982: "Buy",
    983: "%str1% costs %str2% more than you carry.",
    984: "Your guild owns %str1% already.",
    985: "Services for your guild",
    986: "Guild hall",
    987: "A hall of the guild's own.",
    1009: "Type your name",
    1010: "Contribute",
    1011: "Your alliance holds %num1% points. You have %num2%: give %num3%?",
    1012: "Give %num1% of your points to the alliance (%num2%).",
    1013: "You lean to the other side.",
    1014: "You have %num2% points; come back with more.",
    1015: "Your alliance serves the other side.",
    1016: "You have %num2% points; %num3% are needed.",
    1017: "You belong to no guild.",
    1020: "%str1%, type your name to give your points to %str2%.",
    1021: "Contribution",
    1023: "Guild registration",
    1025: "Guild name",
    1026: "Guild tag",
    1027: "Design your guild's cape.",
    1028: "Pattern",
    1029: "Emblem",
    1030: "Background",
    1031: "Pattern",
    1032: "You belong to %str1%.",
    1036: "Guild cape",
    1037: "Only a guild can have a cape.",
    1834: "Your guild now has %str1%.",
    58765: "Account name",
    58766: "Set",
    58767: "Name the account after one of its characters.",
    58768: "Type %str1% to confirm.",
    58769: "The account is now called %str1%.",
    63278: "(in use)",
}

BACK = argb(255, 34, 30, 26)
GOLD = argb(255, 236, 204, 120)
GOLD_DARK = argb(255, 150, 118, 54)


def arrow_cell(c, x0, y0, kind, pushed):
    """One arrow button: a framed square with a triangle or a lens."""
    light = 0.75 if pushed else 1.0
    face = argb(255, int(90 * light), int(78 * light), int(62 * light))
    c.fill(x0, y0, x0 + ARROW, y0 + ARROW, face)
    c.frame(x0, y0, x0 + ARROW, y0 + ARROW, 1, GOLD_DARK if pushed else GOLD,
            GOLD if pushed else GOLD_DARK)
    mark = argb(255, 250, 236, 190) if not pushed else argb(255, 210, 190, 140)
    s = 1 if pushed else 0
    if kind == 'zoom':
        cx, cy = x0 + 9 + s, y0 + 9 + s
        for y in range(ARROW):
            for x in range(ARROW):
                d = ((x0 + x - cx) ** 2 + (y0 + y - cy) ** 2) ** 0.5
                if 3.5 <= d <= 5.5:
                    c.put(x0 + x, y0 + y, mark)
        c.line(cx + 4, cy + 4, cx + 8, cy + 8, mark, 2)
        return
    left = kind in ('left', 'left2')
    tips = [0] if kind in ('left', 'right') else [-3, 3]
    for dx in tips:
        mid = x0 + 10 + dx + s
        if left:
            points = [(mid - 4, y0 + 10 + s), (mid + 3, y0 + 4 + s), (mid + 3, y0 + 16 + s)]
        else:
            points = [(mid + 4, y0 + 10 + s), (mid - 3, y0 + 4 + s), (mid - 3, y0 + 16 + s)]
        c.triangle(points, mark)


def arrows():
    c = Canvas(128, 64)
    kinds = ['left2', 'left', 'right', 'right2', 'zoom']
    for i in range(10):
        x0, y0 = (i % 6) * ARROW, (i // 6) * ARROW
        arrow_cell(c, x0, y0, kinds[i // 2], i % 2 == 1)
    return c


def emblem_cells():
    c = Canvas(256, 64)
    # 0: the framed backdrop.
    c.gradient(0, 0, 64, 64, argb(255, 60, 52, 44), argb(255, 26, 22, 18))
    c.frame(0, 0, 64, 64, 3, GOLD, GOLD_DARK)
    # 1: the selection light, a soft glow along the edge.
    for y in range(64):
        for x in range(64):
            d = min(x, y, 63 - x, 63 - y)
            if d < 8:
                c.put(64 + x, y, argb(int(150 * (1 - d / 8)), 255, 230, 140))
    # 2: the backdrop.
    c.gradient(128, 0, 192, 64, argb(255, 60, 52, 44), argb(255, 26, 22, 18))
    return c


ICON_COLOURS = [(200, 160, 80), (90, 150, 210), (120, 190, 110), (200, 90, 80), (170, 110, 200),
                (220, 200, 90), (90, 200, 190), (210, 130, 60), (150, 150, 160), (100, 120, 220),
                (200, 110, 150), (130, 180, 60), (220, 220, 220), (80, 170, 120)]


def service_icons():
    c = Canvas(256, 256)
    for i, colour in enumerate(ICON_COLOURS):
        x0, y0 = (i % 4) * 64, (i // 4) * 64
        c.fill(x0, y0, x0 + 64, y0 + 64, BACK)
        c.frame(x0, y0, x0 + 64, y0 + 64, 2, GOLD, GOLD_DARK)
        body = argb(255, *colour)
        # A banner on a pole, its stripes counting the icon's number.
        c.fill(x0 + 16, y0 + 10, x0 + 19, y0 + 56, GOLD_DARK)
        c.fill(x0 + 19, y0 + 12, x0 + 50, y0 + 36, body)
        for k in range(i % 4 + 1):
            c.fill(x0 + 22 + k * 6, y0 + 30, x0 + 25 + k * 6, y0 + 34, GOLD)
    return c


# ---- The worn cape ----------------------------------------------------------

# The cape piece's model file and the composite type of emblem pieces.
CAPE_MODEL = 2350
TYPE_EMBLEM = 9
# The tabard target is 256 x 128; the emblem sits two thirds across, so
# the panels show the part of the target around it.
TABARD_W, TABARD_H = 256, 128
PANEL_UV = (88 / 256, 0.0, 248 / 256, 1.0)
# Address mode 3: the stage reads blit texture 2, the tabard target.
TABARD_MODE = 3
CHEST_POINT = 0x8EBF


def cape_piece():
    """The tabard's model description: a panel before and behind the torso
    of localmodels' figure, from the shoulders to the thighs."""
    import localmodels as lm
    front = lm.box(-13, 13, 7.5, 8.5, -36, -78, PANEL_UV)
    back = lm.box(-13, 13, -8.5, -7.5, -36, -78, PANEL_UV)
    mesh = lm.scaled(lm.join(front, back), lm.FIGURE_SCALE)
    return lm.model(mesh, lm.id_path(lm.body_texture_ids(0)[3]), lm.PLAIN, TABARD_MODE,
                    lm.SIGNATURE)


def cape_data(professions=range(1, 11)):
    """localdata's composite data with the cape as every profession's
    emblem piece: (data file, {model file id: description})."""
    import compositedata
    import localdata
    build = compositedata.build

    def with_cape(groups, items):
        items = list(items)
        for profession in professions:
            groups[0][(profession, TYPE_EMBLEM)] = [len(items)]
            items.append((compositedata.word(TYPE_EMBLEM, profession),
                          {0: CAPE_MODEL, localdata.SEX_1: CAPE_MODEL}))
        return build(groups, items)

    compositedata.build = with_cape
    try:
        data, models = localdata.composite_data()
    finally:
        compositedata.build = build
    models[CAPE_MODEL] = cape_piece()
    # The chest point the dolls' tabard view looks below.
    import copy
    import localmodels
    skeleton = copy.deepcopy(models[localdata.SKELETON])
    skeleton["skeleton"]["points"].append([CHEST_POINT, 0.0, 0.0, -76 * localmodels.FIGURE_SCALE])
    models[localdata.SKELETON] = skeleton
    return data, models


# The tabard's pictures are of one strong red: the guild colours turn its
# hue, saturation and value, so a grey would stay grey in every colour.
CLOTH = argb(255, 200, 36, 36)
CLOTH_SHADE = argb(255, 170, 30, 30)


def cape_shape():
    """The cape's cloth, to take the background colour, with a faint
    weave."""
    c = Canvas(TABARD_W, TABARD_H, CLOTH)
    for y in range(TABARD_H):
        for x in range(TABARD_W):
            if (x + y) % 16 == 0:
                c.put(x, y, CLOTH_SHADE)
    return c


def cape_pattern():
    """The pattern: broad diagonal bands."""
    c = Canvas(TABARD_W, TABARD_H, 0)
    for y in range(TABARD_H):
        for x in range(TABARD_W):
            if (x + 2 * y) % 48 < 16:
                c.put(x, y, CLOTH)
    return c


def cape_trim():
    """The trim: a band along the target's edges."""
    c = Canvas(TABARD_W, TABARD_H, 0)
    c.frame(0, 0, TABARD_W, TABARD_H, 8, CLOTH, CLOTH)
    return c


def emblem(k):
    """Emblem k: a red figure on clear, 128 x 128; a star of 3 + k % 5
    points in a ring, so neighbours differ."""
    import math
    size = 128
    c = Canvas(size, size, 0)
    points = 3 + k % 5
    cx = cy = size / 2
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx) + math.pi / 2
            edge = 30 + 18 * abs(math.cos(points * a / 2))
            if r < edge or 54 < r < 60:
                c.put(x, y, CLOTH)
    return c


def tabard_textures(shapes, patterns, trims, emblems):
    """{file id: DDS} for the file ids the game's tables give the cape
    shapes, their patterns, the trims and the emblems."""
    from uiskingen import dds
    out = {}
    for i in shapes:
        out[i] = dds(cape_shape())
    for i in patterns:
        out[i] = dds(cape_pattern())
    for i in trims:
        out[i] = dds(cape_trim())
    figures = {}
    for k, i in enumerate(emblems):
        if k % 5 not in figures:
            figures[k % 5] = dds(emblem(k))
        out[i] = figures[k % 5]
    return out


def art():
    return {ARROWS: arrows(), EMBLEM_CELL: emblem_cells(), SERVICE_ICONS: service_icons()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
