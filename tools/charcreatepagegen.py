#!/usr/bin/env python3
"""Writes the art of the character-creation pages.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("318400.dds"):

    318400  128 x 64   the download indicator's equipment icons: eight
                       32 x 32 images in reading order; images 2 to 6 (torso,
                       legs, head, feet, hands) a piece of clothing on its
                       own colour with the index in dots, the rest blank
    318401 .. 318403
            128 x 128  the chapter cards: a sky and ground of the chapter's
                       colours with the chapter's number in white bars
    318404 .. 318413
            256 x 512  the profession cards: a figure on the profession's
                       colour (the card shows 230 x 449 texels of it) with
                       the profession's number in dots over its head
    318414, 318415
            256 x 512  the sex cards' still pictures: a pale silhouette on
                       blue (sex 0) or rose (sex 1)
    318416   64 x 64   the appearance dolls' frame: a gold bevel round a
                       clear middle
    318417  256 x 64   the page labels' backdrop: a dark band fading out
                       to the right
    318418   64 x 16   the height slider's thumb: a gold band with dark caps
    318419   64 x 64   the height slider's marker: a strip of ticks

    charcreatepagegen.py OUTDIR       writes every file
    charcreatepagegen.py --list       prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

ART_DOWNLOAD_ICONS = 318400
ART_CHAPTER_FIRST = 318401
ART_PROFESSION_FIRST = 318404
ART_SEX_FALLBACK_FIRST = 318414
ART_DOLL_FRAME = 318416
ART_LABEL_BACKDROP = 318417
ART_SLIDER_THUMB = 318418
ART_SLIDER_MARKER = 318419

WHITE = argb(255, 250, 250, 250)
GOLD = argb(255, 214, 170, 70)
GOLD_DARK = argb(255, 120, 84, 24)
DARK = argb(255, 30, 26, 22)

CHAPTER_COLOURS = [
    (argb(255, 110, 160, 220), argb(255, 70, 130, 60)),
    (argb(255, 230, 170, 90), argb(255, 150, 110, 60)),
    (argb(255, 80, 200, 200), argb(255, 40, 90, 120)),
]
PROFESSION_COLOURS = [
    argb(255, 200, 60, 50), argb(255, 60, 160, 70), argb(255, 70, 90, 200),
    argb(255, 200, 180, 60), argb(255, 150, 70, 190), argb(255, 60, 180, 190),
    argb(255, 210, 120, 40), argb(255, 120, 120, 130), argb(255, 230, 100, 160),
    argb(255, 100, 200, 120),
]
ICON_COLOURS = {2: argb(255, 190, 60, 60), 3: argb(255, 60, 150, 70), 4: argb(255, 200, 180, 60),
                5: argb(255, 70, 100, 200), 6: argb(255, 160, 90, 190)}


def dots(c, x, y, n, colour, size=4):
    for i in range(n):
        c.fill(x + i * (size + 2), y, x + i * (size + 2) + size, y + size, colour)


def download_icons():
    c = Canvas(128, 64)
    for index, colour in ICON_COLOURS.items():
        ox, oy = (index % 4) * 32, (index // 4) * 32
        c.fill(ox + 2, oy + 2, ox + 30, oy + 30, colour)
        c.frame(ox + 2, oy + 2, ox + 30, oy + 30, 2, WHITE, DARK)
        # A down arrow: waiting for the download.
        c.triangle([(ox + 9, oy + 12), (ox + 23, oy + 12), (ox + 16, oy + 24)], WHITE)
        dots(c, ox + 5, oy + 5, index, DARK, 2)
    return c


def chapter_card(chapter):
    sky, ground = CHAPTER_COLOURS[chapter - 1]
    c = Canvas(128, 128)
    c.gradient(0, 0, 128, 80, sky, mix(sky, WHITE, 0.5))
    c.gradient(0, 80, 128, 128, ground, mix(ground, DARK, 0.5))
    for i in range(chapter):
        c.fill(40 + i * 18, 24, 52 + i * 18, 64, WHITE)
    return c


def figure(c, colour, skin):
    # Head, body, arms and legs of a standing figure in the card's middle.
    for y in range(80, 128):
        for x in range(92, 140):
            if (x - 116) ** 2 + (y - 104) ** 2 <= 22 ** 2:
                c.put(x, y, skin)
    c.fill(84, 132, 148, 290, colour)
    c.fill(60, 140, 80, 270, colour)
    c.fill(152, 140, 172, 270, colour)
    c.fill(88, 290, 112, 430, mix(colour, DARK, 0.4))
    c.fill(120, 290, 144, 430, mix(colour, DARK, 0.4))


def profession_card(profession):
    colour = PROFESSION_COLOURS[profession - 1]
    c = Canvas(256, 512)
    c.gradient(0, 0, 230, 449, mix(colour, WHITE, 0.35), mix(colour, DARK, 0.55))
    c.frame(0, 0, 230, 449, 4, GOLD, GOLD_DARK)
    figure(c, colour, argb(255, 230, 200, 170))
    dots(c, 20, 30, profession, WHITE, 8)
    return c


def sex_card(sex):
    back = argb(255, 70, 100, 170) if sex == 0 else argb(255, 180, 90, 120)
    c = Canvas(256, 512)
    c.gradient(0, 0, 256, 512, mix(back, WHITE, 0.3), back)
    figure(c, argb(255, 235, 235, 240), argb(255, 235, 235, 240))
    return c


def doll_frame():
    c = Canvas(64, 64)
    c.frame(0, 0, 64, 64, 4, GOLD, GOLD_DARK)
    return c


def label_backdrop():
    c = Canvas(256, 64)
    for x in range(256):
        alpha = 200 if x < 160 else 200 * (256 - x) // 96
        c.fill(x, 8, x + 1, 56, argb(alpha, 20, 16, 12))
    return c


def slider_thumb():
    c = Canvas(64, 16)
    c.gradient(0, 0, 64, 16, GOLD, GOLD_DARK)
    c.fill(0, 0, 6, 16, DARK)
    c.fill(58, 0, 64, 16, DARK)
    return c


def slider_marker():
    c = Canvas(64, 64, argb(120, 20, 20, 20))
    for y in range(4, 64, 8):
        c.fill(16, y, 64, y + 2, WHITE)
    return c


def art():
    out = {ART_DOWNLOAD_ICONS: download_icons(), ART_DOLL_FRAME: doll_frame(),
           ART_LABEL_BACKDROP: label_backdrop(), ART_SLIDER_THUMB: slider_thumb(),
           ART_SLIDER_MARKER: slider_marker()}
    for chapter in (1, 2, 3):
        out[ART_CHAPTER_FIRST + chapter - 1] = chapter_card(chapter)
    for profession in range(1, 11):
        out[ART_PROFESSION_FIRST + profession - 1] = profession_card(profession)
    for sex in (0, 1):
        out[ART_SEX_FALLBACK_FIRST + sex] = sex_card(sex)
    return out


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
