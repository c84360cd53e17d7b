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
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from msgpeer import PeerError, Stream, decode_fields, encode_fields, handshake, report  # noqa: E402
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
    13: [U32],
    14: [U32],
    15: count_bytes(92) + [block(16)],
    17: [string(256)],
    22: [U32],
    23: [U32],
    35: [U32],
    43: [U32] + count_words(128) + count_words(128),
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
    keys = Keys(sys.argv[1], sys.argv[2])
    script = json.load(sys.stdin)
    timeout = float(script.get("timeout", 20))
    game = script.get("server") == "game"
    recv_table = GAME_RECV if game else LOGIN_RECV
    send_table = GAME_SEND if game else LOGIN_SEND

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(timeout)
    print("port %d" % listener.getsockname()[1], flush=True)

    conn = None
    stream = None
    send_cipher = None
    last_id = 0

    def send(data):
        conn.sendall(send_cipher.apply(data) if send_cipher else data)

    def recv_message():
        mid = stream.int(2)
        if not mid & 0x8000:
            raise PeerError("message id %#x without the client flag" % mid)
        mid &= 0x7FFF
        if mid not in recv_table:
            raise PeerError("unknown message %d" % mid)
        return mid, decode_fields(stream, recv_table[mid])

    try:
        for step in script["steps"]:
            op = step["op"]
            if op == "accept":
                if conn:
                    conn.close()
                conn, _ = listener.accept()
                conn.settimeout(timeout)
                stream = Stream(conn)
                send_cipher = None
                report(accepted=True)
            elif op == "connect":
                report(connect=stream.take(step["bytes"]).hex())
            elif op == "handshake":
                send_cipher = handshake(stream, keys, step)
            elif op == "refuse":
                kind, length = stream.take(2)
                stream.take(length - 2)
                conn.sendall(bytes([2, 6]) + step["code"].to_bytes(4, "little"))
            elif op == "recv":
                for _ in range(step.get("count", 1)):
                    mid, fields = recv_message()
                    report(id=mid, fields=fields)
                    if fields:
                        last_id = fields[0]
            elif op == "send":
                mid = step["id"]
                fields = [last_id if f == "$id" else f for f in step["fields"]]
                send(mid.to_bytes(2, "little") + encode_fields(send_table[mid], fields))
            elif op == "raw":
                conn.sendall(bytes.fromhex(step["hex"]))
            elif op == "enc":
                send(bytes.fromhex(step["hex"]))
            elif op == "pause":
                time.sleep(step.get("ms", 50) / 1000)
            elif op == "drop":
                conn.close()
                conn = None
            elif op == "expect_close" and not conn:
                report(closed=True, bytes=0)
            elif op == "expect_close":
                rest = b""
                while True:
                    data = conn.recv(65536)
                    if not data:
                        break
                    rest += data
                report(closed=True, bytes=len(rest) + len(stream.buffer))
            else:
                raise PeerError("unknown step %r" % op)
    except (PeerError, OSError) as error:
        report(error=str(error))
        return 1
    if conn:
        conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
