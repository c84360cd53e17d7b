#!/usr/bin/env python3
"""Writes the store's backdrop and the art of its shared controls.

Five backdrop models (for tools/mdlgen) of plain shapes, each with a
painted texture, and numbered pictures as uncompressed 32-bit ARGB DDS
files named after their archive file ids:

    193159, 193156, 296983, 272066, 200569
                        the backdrop models 0 to 4: a ring of pillars, a
                        fan of blades, a cluster of crystals, an arch of
                        blocks and a ring of beads, all round the origin
    310701 to 310705    their textures, 64 x 64
    200556   256 x 256  the category pages' title overlay: a dark band at
                        the top fading out below
    200580 to 200584    the tab buttons' five skins, 128 x 128: normal,
                        hover, selected and highlight, 64 x 64 each
    200585   32 x 32    the hover highlight, drawn as a grid of thirds
    200586   128 x 128  the badge: a gold disc with a rim
    200587   64 x 64    the notice icons, 32 x 32 each: 1 a tick, 3 a cross

    storebackdropgen.py OUTDIR        writes the pictures
    storebackdropgen.py --list        prints "id width height" per picture

The music of the backdrop's groups is the music plug-in's and is not
written here.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import localmodels  # noqa: E402
from uiskingen import Canvas, argb, art_main  # noqa: E402

MODELS = (193159, 193156, 296983, 272066, 200569)
TEXTURES = tuple(310701 + k for k in range(5))
OVERLAY = 200556
TAB_SKINS = tuple(200580 + k for k in range(5))
HOVER = 200585
BADGE = 200586
NOTICE = 200587

# The colour of each model's texture; the backdrop tints them per page.
MODEL_COLOURS = [(90, 120, 220), (220, 170, 70), (200, 80, 140), (150, 90, 200), (90, 200, 120)]


def around(count, radius, make):
    """count shapes made by make(x, y, k), evenly round the origin in the
    plane the camera faces (y, z)."""
    shapes = []
    for k in range(count):
        a = 2 * math.pi * k / count
        shapes.append(make(0, radius * math.cos(a), radius * math.sin(a), k))
    return localmodels.join(*shapes)


def shape(kind):
    uv = (0, 0, 1, 1)
    if kind == 0:  # pillars
        return around(8, 30, lambda x, y, z, k: localmodels.box(x - 3, x + 3, y - 3, y + 3,
                                                                 z + 8, z - 8, uv))
    if kind == 1:  # blades
        return around(6, 20, lambda x, y, z, k: localmodels.box(x - 1, x + 1, y - 14, y + 14,
                                                                 z + 2, z - 2, uv))
    if kind == 2:  # crystals
        return around(5, 14, lambda x, y, z, k: localmodels.box(x - 4, x + 4, y - 4, y + 4,
                                                                 z + 4 + 2 * k, z - 4 - 2 * k, uv))
    if kind == 3:  # an arch
        return around(12, 34, lambda x, y, z, k: localmodels.box(x - 5, x + 5, y - 4, y + 4,
                                                                  z + 4, z - 4, uv))
    return around(16, 40, lambda x, y, z, k: localmodels.box(x - 2, x + 2, y - 2, y + 2,
                                                             z + 2, z - 2, uv))


def models():
    """{file id: model description} of the five backdrop models."""
    skeleton = {"tracks": 1}
    return {file_id: localmodels.model(shape(k), localmodels.id_path(TEXTURES[k]),
                                       localmodels.PLAIN, skeleton=skeleton, fvf=0x15)
            for k, file_id in enumerate(MODELS)}


def texture(colour):
    r, g, b = colour
    c = Canvas(64, 64)
    c.gradient(0, 0, 64, 64, argb(255, r, g, b), argb(255, r // 3, g // 3, b // 3))
    c.frame(0, 0, 64, 64, 2, argb(255, min(255, r + 60), min(255, g + 60), min(255, b + 60)),
            argb(255, r // 4, g // 4, b // 4))
    return c


def overlay():
    c = Canvas(256, 256)
    for y in range(256):
        alpha = max(0, 200 - y * 2)
        c.fill(0, y, 256, y + 1, argb(alpha, 10, 12, 30))
    return c


def tab_skin(k):
    """Normal, hover, selected and highlight, left to right, top to bottom."""
    c = Canvas(128, 128)
    base = [(60, 70, 110), (110, 70, 60), (60, 110, 70), (100, 90, 50), (80, 60, 110)][k]
    looks = [(base, 0), (tuple(min(255, v + 50) for v in base), 0),
             (tuple(min(255, v + 90) for v in base), 3), ((255, 240, 180), 0)]
    for i, ((r, g, b), rim) in enumerate(looks):
        x, y = 64 * (i % 2), 64 * (i // 2)
        alpha = 160 if i == 3 else 255
        c.fill(x + 4, y + 4, x + 60, y + 60, argb(alpha, r, g, b))
        c.frame(x + 4, y + 4, x + 60, y + 60, 2 + rim, argb(255, 230, 230, 230),
                argb(255, 20, 20, 30))
    return c


def hover():
    c = Canvas(32, 32)
    c.frame(0, 0, 32, 32, 3, argb(220, 255, 230, 140), argb(160, 200, 150, 40))
    return c


def badge():
    c = Canvas(128, 128)
    for y in range(128):
        for x in range(128):
            d = math.hypot(x - 63.5, y - 63.5)
            if d < 60:
                c.put(x, y, argb(255, 230, 180, 60) if d < 54 else argb(255, 120, 80, 20))
    return c


def notice():
    c = Canvas(64, 64)
    c.fill(4, 4, 28, 28, argb(255, 90, 90, 90))  # 0: plain
    c.line(40, 17, 46, 24, argb(255, 60, 200, 80), 3)  # 1: a tick
    c.line(46, 24, 57, 8, argb(255, 60, 200, 80), 3)
    c.fill(12, 36, 20, 60, argb(255, 200, 160, 40))  # 2: a mark
    c.line(40, 40, 56, 56, argb(255, 220, 50, 40), 3)  # 3: a cross
    c.line(56, 40, 40, 56, argb(255, 220, 50, 40), 3)
    return c


def art():
    pictures = {TEXTURES[k]: texture(colour) for k, colour in enumerate(MODEL_COLOURS)}
    pictures.update({file_id: tab_skin(k) for k, file_id in enumerate(TAB_SKINS)})
    pictures.update({OVERLAY: overlay(), HOVER: hover(), BADGE: badge(), NOTICE: notice()})
    return pictures


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
