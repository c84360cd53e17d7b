"""The item messages of a game server, for the item client's tests.

    itempeer.py KEYS PRIVATE < script.json

ITEM_RECV (what the client sends, 100 to 134 without 117) and ITEM_SEND (what
a game server sends, 312 to 369 without 333 and 342) are written from the
protocol's description apart from the client's tables; other peers may
import them. Run as a program it is the map server of missionpeer.py with
the item messages added, and one more step:
  {"op": "recv_bytes"}   report the next message with its bytes as sent
                         (after decryption), in "bytes" as hex
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gcpeer import U8, U16, U32, count_words, group, string  # noqa: E402
from msgpeer import ScriptPeer, report  # noqa: E402
from missionpeer import RECV_TABLE, SEND_TABLE  # noqa: E402
from netkeys import Keys  # noqa: E402


def count_halves(n):
    """An element count of at most n 16-bit elements, then the elements."""
    return [(n << 8) | 0x1b, 6]


ITEM_RECV = {
    100: [U32],
    101: [U32, U32, U8],
    102: [U32, U8, U16, U8],
    103: [U16],
    104: [U32],
    105: [U32] + count_words(4),
    106: [U32, U8],
    107: [U32, U32],
    108: [U32, U32],
    109: [U32, U32],
    110: [U32, U32],
    111: [U32],
    112: [U8, group(6), U8, U32],
    113: [U32, U16, U8],
    114: [U16],
    115: [U8, U8],
    116: [U32, U32, U16, U8],
    118: [U16, U32, U32],
    119: [], 120: [], 121: [],
    122: [U8],
    123: [U32, U32],
    124: [U32, U16, U8],
    125: [U32],
    126: [U8, U32],
    127: [U16, U32],
    128: [], 129: [],
    130: [U8],
    131: [U8, U8],
    132: [U16],
    133: [U16, U16] + count_halves(4) + [U8, U8, U8],
    134: [U8, U8, U8],
}

GENERAL = [U32, U32, U8, U8, U16, U16, U8, U32, U32]
DETAILS = [U32, U32, string(64), group(64), U32]  # definition, quantity, name, code

ITEM_SEND = {
    312: [U32, U16, U32],
    313: [U32],
    314: [U32, U32],
    315: [U32, U8, string(8), string(8), string(8), string(8)],
    316: [U32, U32],
    317: [U32, string(32)],
    318: [U32, U32],
    319: [U8, U32],
    320: [U32, U16, U8],
    321: [U16, U32, U16, U8],
    322: [U16, U8, U8, U16, U8, U32],
    323: [U16, U32], 324: [U16, U32],
    325: [U16],
    326: [U16, U16],
    327: [U16, U8],
    328: [U16],
    329: [U16, U8, U16, U8, U32],
    330: [U16, U8, U32, U32],
    331: [U16, U8],
    332: [U16, U16, U8],
    334: [U16, U32, U16, U8],
    335: [U16, U8, U8],
    336: [U16, U32],
    337: [U16, U16],
    338: [U16, U32], 339: [U16, U32],
    340: [U16, U32],
    341: [U16, U32, U32],
    343: [U16, U32, U16, U8],
    344: [U32, U8, U8],
    345: [U32, U32],
    346: [U32],
    347: [U32, U32, U32, U32],
    348: [U8, U8],
    349: [U32, U16],
    350: [U32, U8],
    351: [U32, U32],
    352: [U16, group(7), U8, U16, U8, U16, U16, U16, U16],
    353: [U32, U32],
    354: GENERAL, 355: GENERAL,
    356: [U32] + DETAILS,
    357: GENERAL + DETAILS, 358: GENERAL + DETAILS,
    359: [U16, U32] + count_words(3),
    360: [], 361: [], 362: [],
    363: [U8],
    364: [U16, U16],
    365: [U8, U32],
    366: [U16, U32] + count_words(3),
    367: [], 368: [],
    369: [U8],
}


def main():
    script = json.load(sys.stdin)
    peer = ScriptPeer(Keys(sys.argv[1], sys.argv[2]), {**RECV_TABLE, **ITEM_RECV},
                      {**SEND_TABLE, **ITEM_SEND}, timeout=float(script.get("timeout", 20)))

    def recv_bytes(step):
        taken = []
        take = peer.stream.take

        def recording(n):
            data = take(n)
            taken.append(data)
            return data
        peer.stream.take = recording
        try:
            mid, fields = peer.recv_message()
        finally:
            del peer.stream.take
        report(id=mid, fields=fields, bytes=b"".join(taken).hex())

    return peer.run(script["steps"], {"recv_bytes": recv_bytes})


if __name__ == "__main__":
    sys.exit(main())
