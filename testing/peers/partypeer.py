"""The party messages of the game server, for missionpeer.py.

Written from the protocol's description, apart from the client's tables:
what the client sends (151 to 177, party requests, entry, search and
travel) and what the server sends (440 to 492 without 487).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gcpeer import U8, U16, U32, block, group, string  # noqa: E402

HALVES = (16 << 8) | (1 << 4) | 11  # a count of up to 16 two-byte values
ARRAY = 6

RECV = {
    151: [], 152: [], 153: [],
    154: [U8],                               # mode flag
    155: [U16], 156: [U16], 157: [U16],      # party
    158: [U16],                              # agent
    159: [U16],                              # player
    160: [string(20)],                       # character name
    161: [], 162: [],
    163: [U8, string(64)],                   # battle-guide index, text
    164: [U8],                               # option
    165: [U16, U32, U8],                     # mission, value, option
    166: [],
    167: [U16], 168: [U16],                  # henchman agent; player
    169: [U8, string(32), U16],              # kind, comment, search id
    170: [],
    171: [U16], 172: [U16],                  # search id
    173: [U8], 174: [U8],                    # option; ready
    175: [block(16), U8],                    # key, option
    176: [U16, U8, U16, U8, U8],             # map, territory, district, language, option
    177: [U8],
}

BATTLE = [U8, U8, string(32), U32, U8, U32]
PARTY = [U16]
PARTY_PLAYER = [U16, U16]

SEND = {
    440: [U16, U8],
    441: BATTLE, 442: [], 443: BATTLE, 444: [], 445: [U8],
    446: [U8], 447: [], 448: [],
    449: [U16, U8, string(122)],
    450: [U8], 451: [U32], 452: [U8],
    453: [U16, U16, string(20), U8, U8],
    454: PARTY_PLAYER, 455: PARTY,
    456: [U16, U16, U16, U8, U8],
    457: [U16, U16, U16],
    458: PARTY, 459: PARTY, 460: PARTY, 461: PARTY, 462: PARTY, 463: PARTY,
    464: [U8],
    465: [U16, U16, U8],
    466: PARTY_PLAYER, 467: PARTY_PLAYER, 468: PARTY_PLAYER, 469: PARTY_PLAYER,
    470: PARTY_PLAYER,
    471: [U16, U16, U8],
    472: PARTY, 473: PARTY,
    474: [string(122)],
    475: [], 476: [U8],
    477: [HALVES, ARRAY, group(16), U32, U32, U32],
    478: [],
    479: [U8, U8, string(122)],
    480: [U16, U8],
    481: [U16, U16], 482: [U16, U16],
    483: [U16, U16] + [U8] * 5 + [string(32), string(20)] + [U8] * 3 + [U32],
    484: [U16], 485: [U16],
    486: [U16, U8, U8], 488: [U16, U8, U8],
    489: [U8], 490: [string(122)], 491: [U8], 492: [U8],
}
