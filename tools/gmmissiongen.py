#!/usr/bin/env python3
"""Writes the art of the mission's HUD windows and of the bars they show.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("198581.dds"):

    198581    16 x 16   the colour bar's fill strip, which the bar tints
                        with its fill colour: white on the left (the filled
                        part), a dark empty track on the right
    198582    16 x 16   the colour bar's marker layer: a faint sheen over
                        the filled part
    198583    16 x 16   the colour bar's border, a grid of thirds that the
                        bar tints with its border colour: a white rim
    205426 .. 205434, 205436
              16 x 16   the stat bar's fill strips, one hue each (the
                        experience bar's skin among them): the hue on the
                        left, the dark track on the right
    205438    16 x 16   the stat bar's frame, a grid of thirds: a dark rim
                        with an empty middle
    16925088  32 x 32   the mission progress item's background, a grid of
                        thirds: a dark translucent panel with a light rim

    gmmissiongen.py OUTDIR         writes every file
    gmmissiongen.py --list         prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

WHITE = argb(255, 255, 255, 255)
CLEAR = argb(0, 0, 0, 0)
STAT_FILLS = [205426, 205427, 205428, 205429, 205430, 205431, 205432, 205433, 205434, 205436]
HUES = [(200, 40, 40), (40, 90, 220), (150, 60, 200), (230, 160, 30), (60, 170, 70),
        (40, 180, 190), (210, 90, 160), (120, 120, 120), (240, 220, 80), (160, 100, 50)]
ITEM_BACKGROUND = 0x010241A0


# The bars cut their strips at these columns: left of them the filled
# part, right of them the empty track.
FILLED = 5
TRACK = argb(200, 25, 25, 30)


def strip(top, bottom):
    c = Canvas(16, 16, TRACK)
    c.gradient(0, 0, FILLED + 1, 16, top, bottom)
    c.fill(0, 0, FILLED + 1, 2, mix(top, WHITE, 0.5))
    return c


def sheen():
    c = Canvas(16, 16, CLEAR)
    c.fill(0, 0, FILLED + 1, 5, argb(60, 255, 255, 255))
    return c


def rim():
    c = Canvas(16, 16, CLEAR)
    c.frame(0, 0, 16, 16, 3, WHITE, mix(WHITE, argb(255, 0, 0, 0), 0.4))
    return c


def stat_frame():
    c = Canvas(16, 16, CLEAR)
    c.frame(0, 0, 16, 16, 2, argb(255, 20, 16, 10), argb(255, 20, 16, 10))
    return c


def item_background():
    c = Canvas(32, 32, argb(150, 10, 12, 20))
    c.frame(0, 0, 32, 32, 2, argb(220, 170, 160, 130), argb(220, 60, 55, 45))
    return c


def art():
    pictures = {
        198581: strip(WHITE, argb(255, 170, 170, 170)),
        198582: sheen(),
        198583: rim(),
        205438: stat_frame(),
        ITEM_BACKGROUND: item_background(),
    }
    for file_id, (r, g, b) in zip(STAT_FILLS, HUES):
        pictures[file_id] = strip(argb(255, r, g, b), argb(255, r // 2, g // 2, b // 2))
    return pictures


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
