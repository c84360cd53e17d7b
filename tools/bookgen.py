#!/usr/bin/env python3
"""Writes the book reader's art and sounds.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids, and short sounds as MP3 files:

    332762  256 x 512  cipher book page: grey-blue parchment
    329763  128 x 512  strip beside the cipher device: a dark band
    335309   64 x 64   cipher slot: a framed hollow
    329742  256 x 512  left page with picture: parchment, a frame for it
    329744  256 x 512  blank left page: parchment
    329765  128 x 128  seal of a missing page: a red wax disc
    329746  256 x 512  right page: parchment with ruled lines
    329768  512 x 512  letter parchment
    332766  128 x 512  shading strip A: dark to clear, left to right
    332768  128 x 512  shading strip B: clear to dark
    332770   64 x 64   page corner: a folded triangle
    329767   64 x 128  close button: 3 cells of 64 x 36 (normal, lit, pressed)
    332772   64 x 128  contents button: 3 cells of 64 x 36
    329741  256 x 64   page marker: 15 cells of 32 x 32, 3 looks by 5 rows
    329770   64 x 16   scroll arrows: down, up, down pressed, up pressed
    329771   16 x 16   scroll track
    329772   16 x 16   scroll thumb
    332789, 332785, 332791  page turn, slow turn and riffle (MP3)

The book's cursor (134684, hot spot 7, 14) is the one gmgoldgen.py makes.

    bookgen.py OUTDIR           writes every file
    bookgen.py --list           prints "id width height" per picture
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, mix, art_main  # noqa: E402

PAPER_TOP = argb(255, 238, 226, 196)
PAPER_BOTTOM = argb(255, 222, 204, 166)
INK = argb(255, 90, 70, 45)
TURN, SLOW, RIFFLE = 332789, 332785, 332791
# The reader's texts for the local run, by text id.
TEXTS = {
    4: "%num1%",
    8: "%str1%",
    31437: "Read aloud",
    69948: "You carry this page: click to put it in.",
    69949: "This page is missing.",
    69950: "Take out",
    71972: "Contents",
    71980: "The Traveller's Tales",
    71981: "Songs of the Coast",
    71982: "The Old Roads",
    71983: "Notes on Stone",
    71984: "A Short History",
    # The local run's journal: four page titles, the missing page's title
    # and four bodies.
    71990: "The Bell Tower",
    71991: "The Old Gate",
    71992: "Fires on the Hill",
    71993: "The Road East",
    71995: "A missing page",
    71996: "The bells of the tower ring at dawn and at dusk. From the top "
           "the whole valley lies open, and the road east can be seen "
           "winding through the hills.",
    71997: "The gate keeper knows every traveller by name. He keeps the "
           "gate shut until the bells ring.",
    71998: "At night the shepherds light fires on the hill, one for each "
           "flock, so the watch can count them from the wall.",
    71999: "The road east runs past the old mill and on to the coast, three "
           "days on foot.",
}


def parchment(w, h, top=PAPER_TOP, bottom=PAPER_BOTTOM, seed=1):
    c = Canvas(w, h)
    c.gradient(0, 0, w, h, top, bottom)
    rnd = random.Random(seed)
    for _ in range(w * h // 40):
        x, y = rnd.randrange(w), rnd.randrange(h)
        c.put(x, y, mix(c.get(x, y), INK, 0.08))
    return c


def left_page(picture):
    c = parchment(256, 512, seed=2)
    c.frame(0, 0, 256, 450, 2, argb(255, 200, 180, 140), argb(255, 150, 120, 80))
    if picture:
        c.frame(20, 70, 236, 400, 3, argb(255, 150, 120, 80), argb(255, 110, 85, 55))
    return c


def right_page():
    c = parchment(256, 512, seed=3)
    c.frame(0, 0, 256, 450, 2, argb(255, 200, 180, 140), argb(255, 150, 120, 80))
    for y in range(90, 420, 18):
        c.fill(24, y, 232, y + 1, argb(255, 214, 196, 160))
    return c


def seal():
    c = Canvas(128, 128)
    for y in range(128):
        for x in range(128):
            d = math.hypot(x - 50.5, y - 51.5)
            if d <= 40:
                c.put(x, y, argb(255, int(170 - d), 30, 30))
            elif d <= 44:
                c.put(x, y, argb(255, 110, 20, 20))
    return c


def shade(dark_left):
    c = Canvas(128, 512)
    for x in range(128):
        t = x / 127 if dark_left else 1 - x / 127
        c.fill(x, 0, x + 1, 512, argb(int(110 * (1 - t)), 40, 30, 20))
    return c


def corner():
    c = Canvas(64, 64)
    c.triangle([(0, 0), (64, 0), (64, 64)], argb(255, 200, 180, 140))
    c.triangle([(0, 0), (0, 64), (64, 64)], argb(0, 0, 0, 0))
    c.line(0, 0, 63, 63, argb(255, 140, 110, 70), 2)
    return c


def button_strip(glyph):
    c = Canvas(64, 128)
    for cell, (top, bottom) in enumerate([((150, 110, 60), (110, 75, 40)),
                                          ((190, 150, 80), (140, 100, 55)),
                                          ((90, 65, 35), (120, 90, 50))]):
        y0 = cell * 36
        c.gradient(2, y0 + 2, 62, y0 + 34, argb(255, *top), argb(255, *bottom))
        c.frame(2, y0 + 2, 62, y0 + 34, 2, argb(255, 230, 200, 140), argb(255, 70, 50, 25))
        ink = argb(255, 250, 240, 210)
        if glyph == 'x':
            c.line(24, y0 + 10, 40, y0 + 26, ink, 3)
            c.line(40, y0 + 10, 24, y0 + 26, ink, 3)
        else:
            for i in range(3):
                c.fill(20, y0 + 10 + 6 * i, 44, y0 + 13 + 6 * i, ink)
    return c


def markers():
    c = Canvas(256, 64)
    rows = [(120, 120, 120), (120, 120, 120), (80, 140, 200), (60, 150, 70), (220, 170, 40)]
    for row, colour in enumerate(rows):
        for state, light in enumerate((0.75, 1.0, 0.55)):
            cell = state + 3 * row
            x0, y0 = (cell % 8) * 32, (cell // 8) * 32
            fill = argb(255, *[min(255, int(v * light)) for v in colour])
            for y in range(32):
                for x in range(32):
                    d = math.hypot(x - 15.5, y - 15.5)
                    if d <= 9:
                        c.put(x0 + x, y0 + y, fill)
                    elif d <= 11:
                        c.put(x0 + x, y0 + y, argb(255, 60, 45, 25))
    return c


def arrows():
    c = Canvas(64, 16)
    for i, (down, pressed) in enumerate([(True, False), (False, False), (True, True), (False, True)]):
        x0 = i * 16
        c.fill(x0, 0, x0 + 16, 16, argb(255, 120, 90, 50) if pressed else argb(255, 160, 125, 75))
        ink = argb(255, 250, 235, 200)
        c.triangle([(x0 + 3, 5), (x0 + 13, 5), (x0 + 8, 12)] if down else
                   [(x0 + 3, 11), (x0 + 13, 11), (x0 + 8, 4)], ink)
    return c


def track():
    c = Canvas(16, 16, argb(255, 205, 185, 145))
    c.fill(7, 0, 9, 16, argb(255, 170, 145, 105))
    return c


def thumb():
    c = Canvas(16, 16)
    c.fill(2, 0, 14, 16, argb(255, 150, 110, 60))
    c.frame(2, 0, 14, 16, 1, argb(255, 210, 170, 110), argb(255, 90, 60, 30))
    return c


def art():
    return {
        332762: parchment(256, 512, argb(255, 206, 214, 222), argb(255, 170, 182, 196), 4),
        329763: parchment(128, 512, argb(255, 70, 60, 50), argb(255, 40, 34, 28), 5),
        335309: slot(),
        329742: left_page(True),
        329744: left_page(False),
        329765: seal(),
        329746: right_page(),
        329768: parchment(512, 512, seed=6),
        332766: shade(True),
        332768: shade(False),
        332770: corner(),
        329767: button_strip('x'),
        332772: button_strip('list'),
        329741: markers(),
        329770: arrows(),
        329771: track(),
        329772: thumb(),
    }


def slot():
    c = Canvas(64, 64, argb(255, 60, 55, 50))
    c.frame(0, 0, 64, 64, 4, argb(255, 30, 26, 22), argb(255, 140, 130, 120))
    return c


def rustle_wav(path, seconds, pulses, seed, rate=22050):
    """Filtered noise in `pulses` short bursts: paper moving."""
    rnd = random.Random(seed)
    count = int(rate * seconds)
    frames = bytearray()
    last = 0.0
    for i in range(count):
        phase = (i * pulses / count) % 1.0
        env = math.sin(math.pi * phase) ** 2
        last = 0.7 * last + 0.3 * rnd.uniform(-1, 1)
        frames += struct.pack('<h', int(12000 * env * last))
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def sounds(outdir):
    """Writes the turn sounds as "<id>.mp3"; returns False without lame."""
    lame = shutil.which('lame')
    if not lame:
        sys.stderr.write('bookgen: no lame, the sounds are left out\n')
        return False
    with tempfile.TemporaryDirectory() as tmp:
        for file_id, seconds, pulses in ((TURN, 0.25, 1), (SLOW, 0.5, 1), (RIFFLE, 0.6, 6)):
            wav = os.path.join(tmp, '%d.wav' % file_id)
            rustle_wav(wav, seconds, pulses, file_id)
            subprocess.run([lame, '-t', '--quiet', '-m', 'm', '-b', '64', wav,
                            os.path.join(outdir, '%d.mp3' % file_id)], check=True)
    return True


def main(argv):
    result = art_main(argv, art(), __doc__)
    if result == 0 and len(argv) == 2 and argv[1] != '--list':
        sounds(argv[1])
    return result


if __name__ == '__main__':
    sys.exit(main(sys.argv))
