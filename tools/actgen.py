#!/usr/bin/env python3
"""Writes the art of the account screens.

The matrix card's cell (32 x 32: a thin light frame over a clear middle,
drawn over every cell of the card picture), the reconnect question's
three 64 x 64 icons in one 256 x 64 art, the account creation's field marks
(four 32 x 32 images in one 64 x 64 art), its banner (512 x 64) and the two
backdrop bands of the account panels (256 x 256), as uncompressed 32-bit
ARGB DDS files named after their archive file ids, the format of
uiskingen.py; the licence agreements' texts and a message of the day.

    actgen.py OUTDIR            writes every file
    actgen.py --list            prints "id width height" per file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uiskingen  # noqa: E402
from uiskingen import Canvas, argb  # noqa: E402

MATRIX_CELL = 0x1F1010
RECONNECT_ICONS = 0x1F1012
FIELD_MARKS = 0x1F1014
CREATE_BANNER = 0x1F1016
BACKDROP_FIRST = 0x1F1018
BACKDROP_SECOND = 0x1F101A


def matrix_cell():
    c = Canvas(32, 32)
    c.fill(0, 0, 32, 32, argb(40, 255, 255, 255))
    edge = argb(200, 200, 196, 180)
    c.fill(0, 0, 32, 1, edge)
    c.fill(0, 31, 32, 32, edge)
    c.fill(0, 0, 1, 32, edge)
    c.fill(31, 0, 32, 32, edge)
    return c


def reconnect_icons():
    """Three round marks: grey, gold (the one the dialog shows) and red."""
    c = Canvas(256, 64)
    for image, color in enumerate((argb(255, 150, 150, 150), argb(255, 220, 190, 110),
                                   argb(255, 200, 70, 60))):
        cx, cy = 64 * image + 32, 32
        for y in range(64):
            for x in range(64 * image, 64 * image + 64):
                if (x - cx) ** 2 + (y - cy) ** 2 <= 26 ** 2:
                    c.put(x, y, color)
    return c


def disc(c, cx, cy, radius, color):
    for y in range(int(cy - radius), int(cy + radius) + 1):
        for x in range(int(cx - radius), int(cx + radius) + 1):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius ** 2:
                c.put(x, y, color)


def field_marks():
    """Image i at column i % 2, row i // 2: 0 an empty ring, 1 a green tick
    (a valid field), 2 a grey dash, 3 a red cross (an invalid one)."""
    c = Canvas(64, 64)
    disc(c, 16, 16, 12, argb(255, 150, 150, 150))
    disc(c, 16, 16, 9, 0)
    disc(c, 48, 16, 12, argb(255, 40, 150, 60))
    tick = argb(255, 235, 250, 235)
    c.line(41, 16, 46, 22, tick, 3)
    c.line(46, 22, 55, 9, tick, 3)
    disc(c, 16, 48, 12, argb(255, 110, 110, 110))
    c.fill(9, 47, 24, 50, argb(255, 230, 230, 230))
    disc(c, 48, 48, 12, argb(255, 190, 40, 40))
    cross = argb(255, 250, 235, 235)
    c.line(42, 42, 53, 53, cross, 3)
    c.line(53, 42, 42, 53, cross, 3)
    return c


def create_banner():
    """A dark band warming to gold at its middle, edged in light, with a
    diamond at its centre."""
    c = Canvas(512, 64)
    dark, warm = argb(255, 30, 34, 52), argb(255, 150, 120, 60)
    for x in range(512):
        t = 1 - abs(x - 255.5) / 256
        c.gradient(x, 2, x + 1, 62, uiskingen.mix(dark, warm, t * 0.8), dark)
    c.frame(0, 0, 512, 64, 2, argb(255, 200, 186, 140), argb(255, 70, 60, 40))
    gold = argb(255, 240, 210, 120)
    c.triangle([(256, 10), (280, 32), (232, 32)], gold)
    c.triangle([(232, 32), (280, 32), (256, 54)], gold)
    return c


def backdrop(stripes):
    """A blue wash darkening downwards, crossed by faint diagonal stripes or
    dotted; the account panels turn its hue."""
    c = Canvas(256, 256)
    c.gradient(0, 0, 256, 256, argb(200, 60, 90, 140), argb(120, 14, 20, 34))
    light = argb(60, 200, 220, 255)
    for y in range(256):
        for x in range(256):
            if (stripes and (x + y) % 32 < 3) or (not stripes and x % 16 < 2 and y % 16 < 2):
                c.put(x, y, uiskingen.mix(c.get(x, y), light, 0.25))
    return c


# The licence agreements' files (yv/const/consttables.txt names them per
# territory and text language).
AGREEMENTS = {
    916000: "Terms of play (North)",
    916002: "Conditions de jeu (Nord)",
    916005: "Condiciones de juego (Norte)",
    916020: "Terms of play (East)",
    916040: "Terms of play (Europe)",
    916042: "Conditions de jeu (Europe)",
    916043: "Spielbedingungen (Europa)",
    916044: "Condizioni di gioco (Europa)",
    916045: "Condiciones de juego (Europa)",
    916049: "Warunki gry (Europa)",
    916050: "Условия игры (Европа)",
    916060: "Terms of play (Far East)",
}
AGREEMENT_BODY = (
    "\n\nThis is the local run's stand-in for the agreement a player accepts "
    "before playing. Read it to the end, then accept to go on or decline to "
    "sign out.\n\n1. Play fair.\n2. Keep your account to yourself.\n"
    "3. Report what does not work.\n")


def agreements():
    """The agreement files as the client reads them: UTF-16 with a
    byte-order mark."""
    return {file_id: (title + AGREEMENT_BODY).encode("utf-16")
            for file_id, title in AGREEMENTS.items()}


# The message of the day as a login server would store it (archive file
# 10): an INI-style profile in UTF-16.
MOTD_FILE = 10
MOTD = """[Local]
header = Local run
text = "This client talks to servers on this machine. Announcements for every territory and language show here."
[Europe]
exact = LocEurope
partial = LangFrench LangGerman LangItalian LangSpanish LangPolish
header = Europe
text = "An announcement for players in Europe."
[ChatFilter]
header = The chat filter's own section, never shown
"""


def motd():
    return MOTD.encode("utf-16")


def art():
    return {MATRIX_CELL: matrix_cell(), RECONNECT_ICONS: reconnect_icons(),
            FIELD_MARKS: field_marks(), CREATE_BANNER: create_banner(),
            BACKDROP_FIRST: backdrop(True), BACKDROP_SECOND: backdrop(False)}


def main(argv):
    if len(argv) == 2 and argv[1] == '--list':
        for file_id, c in sorted(art().items()):
            print(file_id, c.width, c.height)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for file_id, c in sorted(art().items()):
        with open(os.path.join(argv[1], '%d.dds' % file_id), 'wb') as f:
            f.write(uiskingen.dds(c))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
