#!/usr/bin/env python3
"""Writes the art of the template storage menu.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids:

    164470   64 x 32   the button's backgrounds: two 24 x 24 images side
                       by side; image 0 the closed field (a dark bronze
                       plate), image 1 the open one (the plate lit)
    164471   128 x 64  the icons: ten 24 x 24 images, five to a row, a
                       pair per icon (plain, then lit): 0 the button's
                       chest, 1 load (an arrow out of a box), 2 save (an
                       arrow into a box), 3 manage (two stacked folders),
                       4 code (a line of text marks)
    164472   32 x 32   the hover light: a pale ring
    164473   64 x 16   the template list's folder icons, 16 x 16 each: 0 a
                       closed folder, 1 the parent entry (a folder with an
                       up arrow), 2 an open folder
    164474   64 x 16   the template list's template icons: 0 and 1 pages in
                       grey, 2 a written page (the one the list shows)

The template windows' words (WINDOW_TEXTS) and the local run's skill
templates (LOCAL_TEMPLATES, template codes by name) are here too.

    templategen.py OUTDIR           writes every file
    templategen.py --list           prints "id width height" per picture
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

BACKGROUND = 164470
ICONS = 164471
HIGHLIGHT = 164472
FOLDER_ICONS = 164473
TEMPLATE_ICONS = 164474
# The storage menu's words for the local run, by text id.
TEXTS = {
    54455: "Load template",
    54456: "Manage templates",
    54457: "Save template",
    59953: "Template code",
    54245: "equipment template",
    54246: "skill template",
    47352: "You have not unlocked %str1% as a secondary profession.",
    47356: "The template is for a %str1%; %str3% is a %str2%.",
}
ICON_COLOUR = (225, 200, 140)
# The template windows' words for the local run, by text id.
WINDOW_TEXTS = {
    27: "Back",
    40: "Close",
    767: "%str1%/%str2%",
    44160: "%str1%'s skills",
    47348: "%num1% %str1%",
    47349: "This template is not valid.",
    47350: "This template could not be loaded.",
    47351: "This template's file could not be read.",
    50491: "Load",
    50492: "Save",
    50524: "Loaded the %str2% %str3% onto %str1%.",
    50529: "Saved the %str1% %str2%.",
    50801: "Name:",
    54096: "The %str2% %str3% is not valid.",
    54097: "The %str2% %str3% could not be read.",
    54098: "The %str2% %str3% could not be loaded.",
    54099: "%str1% has left the party.",
    54100: "Could not delete the file of the %str1% %str2%.",
    54101: "Could not delete the %str1% %str2%.",
    54102: "Deleted the %str1% %str2%.",
    54103: "Could not write the %str1% %str2%.",
    54104: "Could not save the %str1% %str2%.",
    54202: "Delete",
    54205: "Equipment",
    54206: "Skills",
    55528: "%str1% left before the equipment arrived.",
    58903: "%str1%'s equipment",
    58904: "%str1%'s skills",
    59046: "Refresh",
    59775: "Open",
    59954: "Post to chat",
    59955: "%str1%'s equipment",
    59956: "Code:",
    63266: "Rename",
    63267: "New name:",
    63268: "Rename %str1%",
    63269: "Renamed the %str1% %str2% to %str3%.",
    63270: "Could not rename the %str1% %str2%.",
}
# Skill templates in the local run's template folder, by name below
# Templates/Skills: two for the local character's first profession (one in
# a folder), one for another profession, which the load window greys.
LOCAL_TEMPLATES = {
    "Starter bar": "OQAAABIwAFYQCAAA",
    "Practice\\Reversed bar": "OQAAAJYQBDIQAAAA",
    "Other profession": "OABAAAAAAAAAAAAA",
}


def backgrounds():
    c = Canvas(64, 32)
    for index, light in enumerate((0.6, 1.0)):
        x0 = index * 24
        plate = argb(255, int(120 * light), int(84 * light), int(40 * light))
        c.fill(x0 + 1, 1, x0 + 23, 23, plate)
        c.frame(x0 + 1, 1, x0 + 23, 23, 1, argb(255, int(230 * light), int(190 * light), 110),
                argb(255, 50, 34, 16))
    return c


def arrow(c, x0, y0, colour, down):
    """A vertical arrow in the upper half of a cell."""
    c.fill(x0 + 10, y0 + 3, x0 + 14, y0 + 11, colour)
    for i in range(5):
        y = y0 + 11 + i if down else y0 + 7 - i
        c.fill(x0 + 7 + i, y, x0 + 17 - i, y + 1, colour)


def box(c, x0, y0, colour):
    c.fill(x0 + 4, y0 + 15, x0 + 20, y0 + 17, colour)
    c.fill(x0 + 4, y0 + 15, x0 + 6, y0 + 21, colour)
    c.fill(x0 + 18, y0 + 15, x0 + 20, y0 + 21, colour)
    c.fill(x0 + 4, y0 + 19, x0 + 20, y0 + 21, colour)


def icon(c, x0, y0, kind, colour):
    if kind == 0:  # a chest
        c.fill(x0 + 4, y0 + 8, x0 + 20, y0 + 20, colour)
        c.fill(x0 + 4, y0 + 12, x0 + 20, y0 + 13, argb(255, 60, 40, 20))
        c.fill(x0 + 11, y0 + 11, x0 + 13, y0 + 15, argb(255, 60, 40, 20))
    elif kind == 1:  # load
        arrow(c, x0, y0, colour, False)
        box(c, x0, y0, colour)
    elif kind == 2:  # save
        arrow(c, x0, y0, colour, True)
        box(c, x0, y0, colour)
    elif kind == 3:  # manage
        for dy in (4, 11):
            c.fill(x0 + 4, y0 + dy, x0 + 10, y0 + dy + 2, colour)
            c.fill(x0 + 4, y0 + dy + 2, x0 + 20, y0 + dy + 8, colour)
    else:  # code
        for row, widths in enumerate(((4, 8, 3), (6, 5), (3, 4, 6))):
            x = x0 + 3
            for w in widths:
                c.fill(x, y0 + 6 + row * 5, x + w, y0 + 9 + row * 5, colour)
                x += w + 2


def icons():
    c = Canvas(128, 64)
    for kind in range(5):
        for lit in range(2):
            index = 2 * kind + lit
            x0, y0 = (index % 5) * 24, (index // 5) * 24
            light = 1.0 if lit else 0.75
            icon(c, x0, y0, kind, argb(255, *[int(v * light) for v in ICON_COLOUR]))
    return c


def highlight():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            if 11 <= d <= 15:
                c.put(x, y, argb(int(140 * (1 - abs(d - 13) / 2)), 255, 240, 200))
    return c


FOLDER = argb(255, 214, 172, 88)
FOLDER_DARK = argb(255, 150, 110, 50)


def folder(c, x0, open_):
    c.fill(x0 + 1, 3, x0 + 7, 5, FOLDER_DARK)
    c.fill(x0 + 1, 5, x0 + 15, 14, FOLDER_DARK if open_ else FOLDER)
    if open_:
        c.fill(x0 + 3, 8, x0 + 15, 14, FOLDER)


def folder_icons():
    c = Canvas(64, 16)
    folder(c, 0, False)
    folder(c, 16, False)
    arrow = argb(255, 60, 40, 20)
    c.fill(16 + 7, 7, 16 + 9, 13, arrow)
    for i in range(3):
        c.fill(16 + 5 + i, 9 - i, 16 + 11 - i, 10 - i, arrow)
    folder(c, 32, True)
    return c


def page(c, x0, paper, ink):
    c.fill(x0 + 3, 1, x0 + 13, 15, paper)
    c.frame(x0 + 3, 1, x0 + 13, 15, 1, paper, argb(255, 90, 80, 60))
    if ink:
        for y in (4, 7, 10):
            c.fill(x0 + 5, y, x0 + 11, y + 1, ink)


def template_icons():
    c = Canvas(64, 16)
    page(c, 0, argb(255, 150, 150, 150), None)
    page(c, 16, argb(255, 190, 190, 190), argb(255, 90, 90, 90))
    page(c, 32, argb(255, 236, 226, 196), argb(255, 70, 90, 140))
    return c


def art():
    return {BACKGROUND: backgrounds(), ICONS: icons(), HIGHLIGHT: highlight(),
            FOLDER_ICONS: folder_icons(), TEMPLATE_ICONS: template_icons()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
