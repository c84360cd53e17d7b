#!/usr/bin/env python3
"""Writes the screens before the game's short tones as MP3 files:

    164446 to 164448    the character cards: a card appears, the mouse
                        comes over one, one is chosen
    164449 to 164451    the creation pages: a choice, a typed letter of the
                        name, the height slider

    pregametones.py OUTDIR        writes every file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vendorgen  # noqa: E402

# Archive id, then the notes (Hz) played in turn.
TONES = {
    164446: (440, 554),   # card appears
    164447: (880, 880),   # card under the mouse
    164448: (554, 740),   # card chosen
    164449: (587, 784),   # creation choice
    164450: (1175, 1175),  # name typed
    164451: (392, 440),   # height slider
}


def sounds(outdir):
    """Writes the tones as "<id>.mp3"; returns False without lame."""
    return vendorgen.sounds(outdir, TONES)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(0 if sounds(sys.argv[1]) else 1)
