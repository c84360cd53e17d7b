#!/usr/bin/env python3
"""Writes the store window's art, its click and its texts.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids, and a short tone as an MP3 file:

    134737   512 x 128  the store's logo: a gold band with a dark rim
    200552   128 x 128  the pages' panel: a dark blue field, light rim and
                        a soft shadow, drawn as a grid of thirds
    200554   128 x 128  the second panel: the same in green
    200563   256 x 8    the top bar: a gold line fading to the sides
    175330              the click (MP3, a twentieth of a second)

    storegen.py OUTDIR           writes every file
    storegen.py --list           prints "id width height" per picture
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402
import vendorgen  # noqa: E402

LOGO = 134737
PANEL = 200552
PANEL_2 = 200554
TOP_BAR = 200563
CLICK = 175330

# The store's words for the local run, by text id.
TEXTS = {
    33141: "Store",
    37736: "Buy now",
    38537: "Leave the store? The items in your cart are put back.",
    40542: "Prices include any taxes due.",
    40930: "The store is not shown in %str1%; it uses your account's language.",
    41250: "Please wait...",
    41252: "The purchase cannot go on. The store closes.",
}


def logo():
    c = Canvas(512, 128)
    c.gradient(0, 16, 512, 112, argb(255, 120, 84, 30), argb(255, 60, 38, 12))
    c.frame(0, 16, 512, 112, 3, argb(255, 240, 210, 120), argb(255, 90, 60, 20))
    return c


def panel(field, rim):
    c = Canvas(128, 128)
    # The shadow lies below and to the right, inside the art's outer third.
    c.fill(8, 12, 128, 128, argb(90, 0, 0, 0))
    c.fill(0, 0, 120, 116, field)
    c.frame(0, 0, 120, 116, 2, rim, argb(255, 20, 24, 40))
    return c


def top_bar():
    c = Canvas(256, 8)
    for x in range(256):
        alpha = int(255 * min(1.0, min(x, 255 - x) / 48))
        c.fill(x, 2, x + 1, 6, argb(alpha, 240, 200, 90))
    return c


def art():
    return {
        LOGO: logo(),
        PANEL: panel(argb(230, 16, 28, 64), argb(255, 130, 160, 230)),
        PANEL_2: panel(argb(230, 16, 56, 32), argb(255, 130, 220, 150)),
        TOP_BAR: top_bar(),
    }


def sounds(outdir):
    """Writes the click as "<id>.mp3"; returns False without lame."""
    lame = shutil.which('lame')
    if not lame:
        sys.stderr.write('storegen: no lame, the click is left out\n')
        return False
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, '%d.wav' % CLICK)
        vendorgen.tone_wav(wav, (1320, 990), seconds=0.05)
        subprocess.run([lame, '-t', '--quiet', '-m', 'm', '-b', '64', wav,
                        os.path.join(outdir, '%d.mp3' % CLICK)], check=True)
    return True


def main(argv):
    result = art_main(argv, art(), __doc__)
    if result == 0 and len(argv) == 2 and argv[1] != '--list':
        sounds(argv[1])
    return result


if __name__ == '__main__':
    sys.exit(main(sys.argv))
