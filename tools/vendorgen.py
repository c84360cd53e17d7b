#!/usr/bin/env python3
"""Writes the vendor window's art and sounds.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids, and short tones as MP3 files:

    19       256 x 128  the bag selector's buttons: 20 cells of 32 x 32, in
                        groups of four states (released, disabled or
                        pressed, checked, pressed while checked); group 0
                        bags 0 and 4, groups 1 to 3 bags 1 to 3, group 4
                        the equipped items (a sword)
    164441   32 x 32    the bag buttons' hover light: a pale ring
    164442 to 164445    the pages' tones: purchase, sale, crafting and
                        customization (MP3, a fifth of a second each)
    19, stream 1         128 x 128  the crafting elements: 41 cells of 16 x 16,
                        eight to a row, each a gem of its own colour with
                        its number's dots (written as ELEMENTS_NAME)

    vendorgen.py OUTDIR           writes every file
    vendorgen.py --list           prints "id width height" per picture
"""

import colorsys
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, dds  # noqa: E402

BAG_BUTTONS = 19
BAG_HOVER = 164441
# The element sheet is the second stream of the bag buttons' file.
ELEMENTS = 19
ELEMENTS_STREAM = 1
ELEMENTS_NAME = '19-1.dds'
# One table of the tones: archive id, then the notes (Hz) played in turn.
TONES = {
    164442: (660, 880),   # purchase
    164443: (880, 660),   # sale
    164444: (523, 784),   # crafting
    164445: (784, 988),   # customization
}
# The vendor window's texts for the local run, by text id.
TEXTS = {
    4: "%num1%",
    964: "Buy",
    965: "Pick what you want to buy, then how many.",
    967: "Leave",
    1041: "%str1% (empty)",
    1042: "Equipped",
    1043: "Gold:",
    1044: "Quantity: %num1%",
    1045: "Sell",
    1046: "Pick one of your things to sell.",
    36303: "%str1% is in use or kept aside. Sell it anyway?",
    1033: "That name is taken.",
    1034: "You cannot carry that much gold.",
    1035: "The merchant cannot take that.",
    1055: "The offer has changed.",
    1064: "That is not for sale here.",
    1083: "You do not have that item any more.",
    1084: "The merchant cannot do that.",
    1085: "The merchant has no more of that.",
    1086: "That is too far away.",
    1087: "You are busy.",
    1088: "You do not have enough gold.",
    1089: "Your bags are full.",
    1090: "You cannot do that now.",
    1091: "That item is bound to you.",
    1092: "That item is locked.",
    1093: "Try again later.",
    58770: "That account name is taken.",
    58771: "That is not allowed.",
    # The crafter, collector, customizer and trader pages.
    968: "Exchange",
    969: "You need %num1% more %str1%.",
    970: "Exchange",
    971: "Take",
    972: "Craft",
    973: "Costs %str1%.",
    974: "Costs %str1%: %num1% short.",
    975: "Pick what you want made, then how many.",
    976: "That takes too many stacks at once. Gather your materials first.",
    977: "Customize",
    978: "Pick an item to have your name put on it.",
    979: "Customized",
    1049: "Trader: buy",
    1050: "Ask a price",
    1051: "Pick an item and ask the trader's price.",
    1052: "The trader names a price when asked.",
    1053: "Price:",
    1054: "Ask",
    1056: "Trader: sell",
    1057: "Ask a price",
    1058: "Pick one of your goods and ask the trader's price.",
    1059: "The trader names a price when asked.",
    1062: "Price:",
    1063: "Ask",
    2506: "%num1% %str1%",
    69952: "skill points",
    99907: "Pick a material and ask the trader's price.",
}
GROUP_COLOURS = [(170, 120, 60), (70, 140, 200), (90, 170, 90), (180, 80, 160), (200, 200, 210)]


def bag(c, x0, y0, colour, light):
    """A rounded sack with a strap; `light` scales its brightness."""
    body = argb(255, *[min(255, int(v * light)) for v in colour])
    dark = argb(255, *[int(v * light * 0.55) for v in colour])
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 / 1.1 + (y - 18.5) ** 2) ** 0.5
            if d <= 10:
                c.put(x0 + x, y0 + y, body)
            elif d <= 11.5:
                c.put(x0 + x, y0 + y, dark)
    c.fill(x0 + 11, y0 + 5, x0 + 21, y0 + 9, dark)


def sword(c, x0, y0, colour, light):
    blade = argb(255, *[min(255, int(v * light)) for v in colour])
    hilt = argb(255, int(150 * light), int(100 * light), int(40 * light))
    for i in range(18):
        c.fill(x0 + 6 + i, y0 + 24 - i, x0 + 9 + i, y0 + 27 - i, blade)
    c.fill(x0 + 4, y0 + 21, x0 + 13, y0 + 24, hilt)


def bag_buttons():
    c = Canvas(256, 128)
    for group, colour in enumerate(GROUP_COLOURS):
        for state in range(4):
            cell = group * 4 + state
            x0, y0 = (cell % 8) * 32, (cell // 8) * 32
            checked = state in (2, 3)
            # Released: dim; disabled or pressed: grey; checked: framed.
            light = {0: 0.6, 1: 0.35, 2: 1.0, 3: 0.8}[state]
            c.fill(x0, y0, x0 + 32, y0 + 32, argb(255, 28, 24, 20))
            (sword if group == 4 else bag)(c, x0, y0, colour, light)
            if checked:
                c.frame(x0, y0, x0 + 32, y0 + 32, 2, argb(255, 240, 210, 120),
                        argb(255, 150, 120, 50))
    return c


def hover():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            if 11 <= d <= 15:
                c.put(x, y, argb(int(120 * (1 - abs(d - 13) / 2)), 255, 250, 220))
    return c


def elements():
    c = Canvas(128, 128)
    for e in range(41):
        x0, y0 = (e % 8) * 16, (e // 8) * 16
        r, g, b = (int(255 * v) for v in colorsys.hsv_to_rgb(e / 41.0, 0.7, 0.95))
        for y in range(16):
            for x in range(16):
                d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
                if d <= 7:
                    light = 1.0 - 0.5 * d / 7
                    c.put(x0 + x, y0 + y, argb(255, int(r * light), int(g * light), int(b * light)))
                elif d <= 7.8:
                    c.put(x0 + x, y0 + y, argb(255, 30, 24, 20))
        # The number in dots along the bottom: tens then ones.
        for i in range(e // 10):
            c.fill(x0 + 2 + 3 * i, y0 + 12, x0 + 4 + 3 * i, y0 + 14, argb(255, 250, 250, 250))
        for i in range(e % 10):
            c.fill(x0 + 2 + (i % 5) * 3, y0 + 2 + (i // 5) * 3, x0 + 4 + (i % 5) * 3,
                   y0 + 4 + (i // 5) * 3, argb(255, 20, 20, 20))
    return c


def write_elements(outdir):
    """Writes the element sheet as OUTDIR/ELEMENTS_NAME."""
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, ELEMENTS_NAME), 'wb') as f:
        f.write(dds(elements()))


def art():
    return {BAG_BUTTONS: bag_buttons(), BAG_HOVER: hover()}


def tone_wav(path, notes, rate=22050, seconds=0.2):
    frames = bytearray()
    count = int(rate * seconds)
    for i in range(count):
        hz = notes[0] if i < count // 2 else notes[1]
        fade = min(1.0, (count - i) / (rate * 0.03), i / (rate * 0.005) if i else 0.0)
        frames += struct.pack('<h', int(9000 * fade * math.sin(2 * math.pi * hz * i / rate)))
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def sounds(outdir, tones=None):
    """Writes the tones (this file's table unless given) as "<id>.mp3";
    returns False without lame."""
    lame = shutil.which('lame')
    if not lame:
        sys.stderr.write('vendorgen: no lame, the tones are left out\n')
        return False
    with tempfile.TemporaryDirectory() as tmp:
        for file_id, notes in sorted((tones or TONES).items()):
            wav = os.path.join(tmp, '%d.wav' % file_id)
            tone_wav(wav, notes)
            subprocess.run([lame, '-t', '--quiet', '-m', 'm', '-b', '64', wav,
                            os.path.join(outdir, '%d.mp3' % file_id)], check=True)
    return True


def main(argv):
    result = art_main(argv, art(), __doc__)
    if result == 0 and len(argv) == 2 and argv[1] != '--list':
        write_elements(argv[1])
        sounds(argv[1])
    return result


if __name__ == '__main__':
    sys.exit(main(sys.argv))
