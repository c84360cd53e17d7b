"""The guild messages of the game server, for missionpeer.py.

Written from the protocol's description, apart from the client's tables:
what the client sends (178 to 190, the guild requests, each led by the
caller's transaction id) and what the server sends (281 to 311).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gcpeer import U8, U16, U32, block, string  # noqa: E402

GUID = block(16)
CHAR_NAME = string(20)
GUILD_NAME = string(32)
TAG = string(6)
CAPE = [U8] * 5 + [U16, U8]

RECV = {
    178: [U32, CHAR_NAME],
    179: [U32, CHAR_NAME],
    180: [U32, GUILD_NAME, U8],            # name, invite kind
    181: [U32, GUID, U8],                  # invitation GUID and kind
    182: [U32, GUID, U8],
    183: [U32, CHAR_NAME],
    184: [U32, U16],
    185: [U32, CHAR_NAME],
    186: [U32],
    187: [U32],
    188: [U32, CHAR_NAME],
    189: [U32, string(256)],               # message of the day
    190: [U32, U8, GUILD_NAME],            # kind, name
}

SEND = {
    281: [U16, GUID, U8, U32],             # guild, GUID, kind, value
    282: [GUID],
    283: [U16, GUID, U8],                  # own guild, GUID, rank
    284: [],
    285: [U16, U8, U8, U32, GUILD_NAME, TAG] + CAPE,
    286: [U32, U8],
    287: [],
    288: [U8],
    289: [U16, U32],
    290: [U32, string(64)],
    291: [U16, GUID, GUILD_NAME, TAG, U8] + CAPE + [U8, U32, U8],
    292: [U16, GUID, GUILD_NAME, TAG, U8, U8] + CAPE + [U8, U32, U32, U32, U32, U8],
    293: [U16, U8, U32],
    294: [GUID, GUILD_NAME, TAG, CHAR_NAME, U32, U32, U8],
    295: [GUID, U8],
    296: [U16, U32],
    297: [U16, U8],
    298: [CHAR_NAME, CHAR_NAME, CHAR_NAME, string(64), U32, U32, U32, U32, U8],
    299: [CHAR_NAME], 300: [CHAR_NAME], 301: [CHAR_NAME],
    302: [U32, string(64)],
    303: [U32, U32],
    304: [U8],
    305: [U16],
    306: [string(256), CHAR_NAME],
    307: [U16, U32],
    308: [],
    309: [U32, U8],                        # transaction id, result code
    310: [U32],
    311: [],
}
