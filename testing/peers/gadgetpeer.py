"""The gadget messages of the game server, for missionpeer.py.

Written from the protocol's description, apart from the client's tables:
the server's gadget kinds, texts, gadget and prop commands (266 to 280).
The client sends no gadget message.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gcpeer import U8, U16, U32, string  # noqa: E402

VALUE = 0x10  # a plain 32-bit value: type 0

RECV = {}

SEND = {
    266: [VALUE, U32, U32, U8, string(32)],   # index, model file, flags, scale, name
    267: [VALUE],                             # index without a view
    268: [U32, string(122)],                  # value, text
    269: [U8, string(122), U32, U16],         # NPC interaction: a, text, b, c
    270: [string(122)],                       # a piece of the pending text
    271: [U32],                               # value; the pending text ends
    272: [U32],                               # agent: launch
    273: [U16, U8, U32],                      # prop, sequence index, flags
    274: [U16, U8],                           # prop, colour
    275: [U16, U32],                          # prop, team token
    276: [U16, U32, U32],                     # prop, bits, mask
    277: [U32, U8],                           # agent, colour
    278: [U32, string(32)],                   # agent, name
    279: [U32, U32],                          # agent, team token
    280: [U32, U32],                          # agent, state
}
