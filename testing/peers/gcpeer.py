"""A login server or game server for the login client's tests.

    gcpeer.py KEYS PRIVATE < script.json

Listens on 127.0.0.1, prints "port N", then runs the script's steps and
prints one JSON line per event it reports. The script:

    {"server": "login" | "game", "steps": [...]}

The message tables are the servers' own (below), written apart from the
client's. Steps, besides those of msgpeer.py (handshake, recv, send, raw,
enc, pause, expect_close):
  {"op": "accept"}              wait for the next connection (the first step
                                of every script that talks to the client)
  {"op": "connect", "bytes": n} read and report the connect block
  {"op": "refuse", "code": n}   send a refusal record in place of the key
  {"op": "drop"}                close the connection at once
Every wait gives up after 20 seconds, or the script's "timeout".
A field "$id" of a send step stands for the first field (the transaction
id) of the last message received.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from msgpeer import ScriptPeer, encode_fields  # noqa: E402
from netkeys import Keys  # noqa: E402

U32 = 0x404
U8 = 0x104
U16 = 0x204


def block(n):
    return (n << 8) | 5


def sblock(n):
    return (n << 8) | 9


def string(n):
    return (n << 8) | 0x17


def count_bytes(n):
    return [(n << 8) | 11, 6]


def count_words(n):
    return [(n << 8) | 0x2b, 6]


def group(n):
    return (n << 8) | 12


# What the client sends to a login server.
LOGIN_RECV = {
    0: [U32],
    1: [string(32), string(32)],
    2: [U32, block(16)],
    4: [U32, U32, sblock(20), string(64), string(20), string(20)],
    13: [U32],
    14: [U32],
    15: count_bytes(92) + [block(16)],
    17: [string(256)],
    22: [U32],
    23: [U32],
    35: [U32],
    38: [U8],
    43: [U32] + count_words(128) + count_words(128),
    50: [U32, string(10)],
    56: [U32, block(16), block(16), string(20), string(20)],
}

# What a login server sends.
LOGIN_SEND = {
    0: [U32],
    1: [U32, U32, U32, U32],
    3: [U32, U32],
    7: [U32, block(16), U32, string(20)] + count_bytes(64),
    8: [U32, U32, block(24), U32],
    20: [U32, U32],
    22: [U32] + count_bytes(2048),
    27: [U32, U32, U32, U32],
    34: [U32, block(12)],
    17: [U32, U32, U32, block(8), block(8), block(16), block(16), U32] + count_bytes(200)
    + [U8, U32],
    23: count_bytes(4096),
    30: [U32] * 9,
    31: [U32] + count_words(16) + count_words(16),
    99: [U32],  # not a message the client knows
}

GAME_RECV = {9: [], 10: [U32]}
GAME_SEND = {
    10: [U32, U32],
    11: [U32],
    12: [],
    13: [U32],
    14: [U32, U32, string(256), string(256)],
    99: [U32],
}


def main():
    script = json.load(sys.stdin)
    game = script.get("server") == "game"
    # Looked up at each message: agentpeer.py puts its own encoder here.
    peer = ScriptPeer(Keys(sys.argv[1], sys.argv[2]),
                      GAME_RECV if game else LOGIN_RECV,
                      GAME_SEND if game else LOGIN_SEND,
                      timeout=float(script.get("timeout", 20)),
                      encode=lambda words, values: encode_fields(words, values))
    last_id = [0]

    def refuse(step):
        kind, length = peer.stream.take(2)
        peer.stream.take(length - 2)
        peer.conn.sendall(bytes([2, 6]) + step["code"].to_bytes(4, "little"))

    def recv(step):
        for _ in range(step.get("count", 1)):
            _, fields = peer.recv_reported()
            if fields:
                last_id[0] = fields[0]

    def send(step):
        peer.send_message(step["id"], [last_id[0] if f == "$id" else f for f in step["fields"]])

    return peer.run(script["steps"], {"refuse": refuse, "recv": recv, "send": send})


if __name__ == "__main__":
    sys.exit(main())
