"""The cinematic messages of the game server, for missionpeer.py.

Written from the protocol's description, apart from the client's tables:
what the client sends (98, skip the cut scene) and what the server sends
(256 to 263: finish, UI notice, scene, begin, character binding, play,
script piece, end).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gcpeer import U8, U16, U32, count_bytes, string  # noqa: E402

RECV = {
    98: [],
}

SEND = {
    256: [],
    257: [U8, U8],                # a, b
    258: [U8],                    # scene
    259: [U8],                    # flag
    260: [U32, U16, string(80)],  # character token, agent, name
    261: [],
    262: count_bytes(1024),       # a piece of the script; empty: the last
    263: [],
}
