#!/usr/bin/env python3
"""Writes the cipher device's model and texture and the album's art.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids:

    332773  256 x 512  album background: a leather board in the upper half
    332775   64 x 64   album icon slot: a sunken frame
    335311   64 x 64   the cipher device's brass

and the device's model (329762): a brass drum on a foot, 13 units tall
and centred on the origin, as the device's view looks at it from
39.5 units away, with the sequence the device plays when a page goes in or
out (0x30502bc2), for the local run's models.

    bookciphergen.py OUTDIR     writes every picture
    bookciphergen.py --list     prints "id width height" per picture
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import localmodels  # noqa: E402
from uiskingen import Canvas, argb, art_main  # noqa: E402

ALBUM_BACKGROUND = 332773
ALBUM_SLOT = 332775
DEVICE_TEXTURE = 335311
DEVICE_MODEL = 329762
SWAP_SEQUENCE = 0x30502bc2
SEQUENCE_TICKS = 150000  # 1.5 s in the skeleton's 100,000 ticks a second


def album_background():
    c = Canvas(256, 512)
    c.gradient(0, 0, 256, 256, argb(255, 96, 58, 36), argb(255, 60, 34, 20))
    c.frame(0, 0, 256, 256, 6, argb(255, 150, 110, 60), argb(255, 40, 22, 12))
    return c


def album_slot():
    c = Canvas(64, 64, argb(255, 48, 30, 20))
    c.frame(0, 0, 64, 64, 3, argb(255, 24, 14, 8), argb(255, 130, 96, 60))
    return c


def device_texture():
    c = Canvas(64, 64)
    c.gradient(0, 0, 64, 64, argb(255, 214, 170, 80), argb(255, 120, 84, 30))
    c.frame(0, 0, 64, 64, 2, argb(255, 240, 210, 130), argb(255, 80, 52, 20))
    return c


def art():
    return {ALBUM_BACKGROUND: album_background(), ALBUM_SLOT: album_slot(),
            DEVICE_TEXTURE: device_texture()}


def models():
    """{file id: model description} of the device."""
    foot = localmodels.box(-5, 5, -3, 3, 7, 5, (0, 0, 1, 1))
    drum = localmodels.box(-3.5, 3.5, -2.5, 2.5, 5, -4, (0, 0, 1, 1))
    cap = localmodels.box(-4.5, 4.5, -3, 3, -4, -6, (0, 0, 1, 1))
    skeleton = {"tracks": 1, "sequences": [[SWAP_SEQUENCE, 0, SEQUENCE_TICKS]]}
    return {DEVICE_MODEL: localmodels.model(localmodels.join(foot, drum, cap),
                                            localmodels.id_path(DEVICE_TEXTURE),
                                            localmodels.PLAIN, skeleton=skeleton, fvf=0x15)}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
