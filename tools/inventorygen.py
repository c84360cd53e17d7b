#!/usr/bin/env python3
"""Writes the inventory's art and sounds.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids, and short tones as MP3 files. Every id is in the
table IDS below, by the name the client gives it (INV_ART_* and
INV_SOUND_* of yv/ui/game/inventory/inventory.h):

    cursor_hand .. cursor_salvage   32 x 32  the drag cursors: a hand, a
                                             green, red, blue, grey and
                                             orange arrow
    forbidden                       32 x 32  a red ring with a bar
    overlay_upgrade, _dye,          32 x 32  the item-use overlays: a gold
    _identify                                star, a white drop, a lens
    slot_sheet, slot_sheet_alt     512 x 256 the slot backgrounds: twenty
                                             52 x 64 cells in rows of nine,
                                             each a dark well of its own
                                             hue with its index in dots;
                                             the second sheet is lighter
    trash                           32 x 32  a bin
    bag_background                  32 x 32  the bag panel's backdrop, in
                                             thirds: a frame round a dark
                                             middle
    sound_*                                  a fifth of a second each

    inventorygen.py OUTDIR          writes every file
    inventorygen.py --list          prints "id width height" per picture
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402
import vendorgen  # noqa: E402

IDS = {
    'cursor_hand': 166001,
    'cursor_accept': 166002,
    'cursor_refuse': 166003,
    'cursor_use': 166004,
    'cursor_tool': 166005,
    'cursor_salvage': 166006,
    'forbidden': 166007,
    'overlay_upgrade': 166008,
    'overlay_dye': 166009,
    'overlay_identify': 166010,
    'slot_sheet': 166011,
    'slot_sheet_alt': 166012,
    'trash': 166013,
    'bag_background': 166014,
    'sound_upgrade': 166020,
    'sound_dye': 166021,
    'sound_dye_applied': 166022,
    'sound_use': 166023,
    'sound_tool': 166024,
    # The upgrade sounds of the five target groups, two kinds each.
    **{'sound_upgrade_%d' % i: 166030 + i for i in range(10)},
}
TONES = {
    IDS['sound_upgrade']: (523, 659),
    IDS['sound_dye']: (440, 554),
    IDS['sound_dye_applied']: (554, 740),
    IDS['sound_use']: (392, 523),
    IDS['sound_tool']: (330, 392),
    **{IDS['sound_upgrade_%d' % i]: (587 + 40 * i, 784 + 40 * i) for i in range(10)},
}
CELL_W, CELL_H = 52, 64


def disc(c, cx, cy, r, colour):
    for y in range(c.height):
        for x in range(c.width):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                c.put(x, y, colour)


def arrow(colour):
    c = Canvas(32, 32)
    dark = argb(255, 20, 20, 20)
    for y in range(20):
        for x in range(y // 2 + 2):
            c.put(x + 1, y + 1, dark if x in (0, y // 2 + 1) or y == 19 else colour)
    c.fill(6, 18, 10, 28, colour)
    return c


def hand():
    c = Canvas(32, 32)
    skin, dark = argb(255, 240, 210, 170), argb(255, 90, 60, 40)
    c.fill(6, 2, 10, 16, skin)     # the pointing finger
    c.fill(4, 12, 20, 26, skin)
    c.frame(4, 12, 20, 26, 1, dark, dark)
    c.frame(6, 2, 10, 13, 1, dark, dark)
    return c


def forbidden():
    c = Canvas(32, 32)
    red = argb(230, 220, 30, 30)
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            if 11 <= d <= 14 or (d < 11 and abs((x - 15.5) - (y - 15.5)) < 2.5):
                c.put(x, y, red)
    return c


def star():
    c = Canvas(32, 32)
    gold = argb(255, 250, 200, 60)
    for i in range(12):
        c.fill(16 - i // 2, 4 + i, 16 + i // 2 + 1, 5 + i, gold)
        c.fill(16 - i // 2, 27 - i, 16 + i // 2 + 1, 28 - i, gold)
    return c


def drop():
    c = Canvas(32, 32)
    white = argb(255, 250, 250, 250)
    disc(c, 16, 20, 8, white)
    for i in range(10):
        c.fill(16 - i // 2, 3 + i, 16 + i // 2 + 1, 4 + i, white)
    return c


def lens():
    c = Canvas(32, 32)
    rim, glass = argb(255, 200, 200, 210), argb(140, 150, 200, 255)
    disc(c, 13, 13, 9, rim)
    disc(c, 13, 13, 7, glass)
    c.line(19, 19, 28, 28, rim, 3)
    return c


def slot_sheet(light):
    c = Canvas(512, 256)
    for i in range(20):
        x0, y0 = (i % 9) * CELL_W, (i // 9) * CELL_H
        hue = [(60 + 9 * i) % 256, (140 + 23 * i) % 256, (200 + 37 * i) % 256]
        base = argb(255, *[int(v * light) // 3 for v in hue])
        rim = argb(255, *[min(255, int(v * light)) for v in hue])
        c.fill(x0, y0, x0 + CELL_W, y0 + CELL_H, base)
        c.frame(x0 + 1, y0 + 1, x0 + CELL_W - 1, y0 + CELL_H - 1, 2, rim, rim)
        for dot in range(i + 1):  # the index in dots along the top
            x = x0 + 5 + (dot % 10) * 4
            y = y0 + 5 + (dot // 10) * 4
            c.fill(x, y, x + 2, y + 2, argb(255, 250, 250, 250))
    return c


def trash():
    c = Canvas(32, 32)
    metal, dark = argb(255, 170, 175, 180), argb(255, 70, 72, 75)
    c.fill(7, 9, 25, 30, metal)
    c.fill(5, 5, 27, 8, metal)
    c.fill(13, 2, 19, 5, metal)
    for x in (11, 16, 21):
        c.fill(x, 12, x + 1, 27, dark)
    return c


def bag_background():
    c = Canvas(32, 32, argb(230, 30, 26, 22))
    c.frame(0, 0, 32, 32, 3, argb(255, 150, 130, 90), argb(255, 80, 65, 40))
    return c


def art():
    return {
        IDS['cursor_hand']: hand(),
        IDS['cursor_accept']: arrow(argb(255, 90, 220, 90)),
        IDS['cursor_refuse']: arrow(argb(255, 220, 80, 80)),
        IDS['cursor_use']: arrow(argb(255, 90, 150, 240)),
        IDS['cursor_tool']: arrow(argb(255, 170, 170, 170)),
        IDS['cursor_salvage']: arrow(argb(255, 240, 150, 50)),
        IDS['forbidden']: forbidden(),
        IDS['overlay_upgrade']: star(),
        IDS['overlay_dye']: drop(),
        IDS['overlay_identify']: lens(),
        IDS['slot_sheet']: slot_sheet(1.0),
        IDS['slot_sheet_alt']: slot_sheet(1.4),
        IDS['trash']: trash(),
        IDS['bag_background']: bag_background(),
    }


def sounds(outdir):
    """Writes the tones as "<id>.mp3"; returns False without lame."""
    return vendorgen.sounds(outdir, TONES)


def main(argv):
    result = art_main(argv, art(), __doc__)
    if result == 0 and len(argv) == 2 and argv[1] != '--list':
        sounds(argv[1])
    return result


if __name__ == '__main__':
    sys.exit(main(sys.argv))
