"""A map server for the mission client's tests.

    missionpeer.py KEYS PRIVATE < script.json

The game server of gcpeer.py with the mission messages: what the client
sends (135 to 149) and what a map server sends (372 to 439), written from
the protocol's description apart from the client's tables, the comm and
trade messages of commpeer.py, the party messages of partypeer.py, the guild
messages of guildpeer.py, the cinematic messages of cinepeer.py and the gadget
messages of gadgetpeer.py.
Steps as in gcpeer.py (accept, connect, handshake, recv, send, raw, enc, pause, drop,
expect_close), and
  {"op": "recv_until", "id": n}   report every message up to and with id n
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gcpeer import GAME_RECV, GAME_SEND, U8, U16, U32, block, count_bytes, group, string  # noqa: E402
from msgpeer import ScriptPeer  # noqa: E402
import cinepeer  # noqa: E402
import commpeer  # noqa: E402
import gadgetpeer  # noqa: E402
import guildpeer  # noqa: E402
import partypeer  # noqa: E402
from netkeys import Keys  # noqa: E402

AGENT = 0x50     # a 32-bit agent id: type 0, size index 5
POINT = 0x12     # two 32-bit floats: type 2, size index 1

MISSION_RECV = {
    135: [], 136: [], 137: [],
    138: [string(20), block(8)],
    139: [],
    140: [U16, U8],
    141: [U32],
    142: [],
    143: [block(16)],
    144: [U8, U8],
    145: count_bytes(112),
    146: [U16],
    147: [U8],
    148: [U8],
    149: [U32, U16, U8],
}

TOURNAMENT = [U32, U8, U32, U32, U32, U32, U32, U32] + [U8] * 5 + [U16] * 5 + [U32, U8, U8, U32, U8]
TEAM_OF_419 = [U8] * 7 + [U16, U8, string(48)]

MISSION_SEND = {
    372: [U8], 373: [], 374: [],
    375: TOURNAMENT, 376: [U32], 377: [U32], 378: TOURNAMENT,
    379: [U32, U16, U8, string(64)], 380: [U32, U16], 381: [U32, U16, U8, string(64)],
    382: [U16, string(64), string(6), U16] + [U8] * 4 + [U16] * 2 + [U8] * 4 + [U16] * 2
    + [U32] * 3 + [U8],
    383: [U32, U16, U8],
    384: [U8], 385: [], 387: [string(20)],
    389: [], 390: [U32], 391: [string(122), U8, U32, U32], 392: [U32], 393: [string(122), U8],
    394: [string(128), U32], 395: [string(128), string(256)], 396: [string(128), U32],
    397: [U32],
    398: [block(16), string(20), U16] + count_bytes(1024),
    399: [], 400: [], 401: [U32], 402: [U8], 403: [U16], 404: [],
    405: [U16, U16, U32], 406: [U8, U32], 407: [U16],
    408: [U16, U8, U8, U8, U32, string(64), group(8), string(20)],
    409: [U16, U8], 410: [U8],
    411: [U32, POINT, U16, U8, U8, block(8)],
    412: count_bytes(1024),
    413: [U8, U16, U32],
    414: [U8],
    415: [AGENT, U16, U8, U32, U8, U8],
    416: [U32], 417: [U16], 418: [string(122)],
    419: [U32, U16, U16, U8, U8, U8, group(2)] + TEAM_OF_419,
    420: [],
    421: [group(16), U16, U32],
    422: [U8, string(122), string(122), U8, U32, U32, U32, U32],
    423: [U8], 424: [U8, U8, U32, U32, U32, U32], 425: [U8, string(122), string(122)],
    426: [AGENT, U16, U8, U32, U8, U8, U32, POINT, U16, U8, U8, string(20), block(8)],
    427: [block(24), U32, U8, U16, U8, U32],
    428: [U8, U8, U32, string(122), U32, string(122), U32, U8, U8],
    429: [U8], 430: [U8, U32], 431: [U8, U32], 432: [U8], 433: [U32],
    434: [U16, U32, U32, string(20)],
    435: [U16, U32, U8, U8, U8, string(20)],
    436: [U16] + [U8] * 5 + [U16, U8, U32, U32, string(32), string(6)],
    437: [string(122)], 438: [U32], 439: [U16, U8, U32],
}

RECV_TABLE = {**GAME_RECV, **MISSION_RECV}
SEND_TABLE = {**GAME_SEND, **MISSION_SEND}
RECV_TABLE.update(commpeer.RECV)
SEND_TABLE.update(commpeer.SEND)
RECV_TABLE.update(partypeer.RECV)
SEND_TABLE.update(partypeer.SEND)
RECV_TABLE.update(guildpeer.RECV)
SEND_TABLE.update(guildpeer.SEND)
RECV_TABLE.update(cinepeer.RECV)
SEND_TABLE.update(cinepeer.SEND)
RECV_TABLE.update(gadgetpeer.RECV)
SEND_TABLE.update(gadgetpeer.SEND)


def main():
    script = json.load(sys.stdin)
    peer = ScriptPeer(Keys(sys.argv[1], sys.argv[2]), RECV_TABLE, SEND_TABLE,
                      timeout=float(script.get("timeout", 20)))
    return peer.run(script["steps"])


if __name__ == "__main__":
    sys.exit(main())
