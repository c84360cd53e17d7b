"""A message server for the client's tests.

    msgpeer.py KEYS PRIVATE < script.json

Listens on 127.0.0.1, prints "port N", serves one connection by the script,
and prints one JSON line per event it reports. The script:

    {"recv": {"id": [field words]},   # messages the client sends
     "send": {"id": [field words]},   # messages this server sends
     "steps": [...]}

Steps: {"op": "handshake", "random": hex, "then": hex} answers the client's
public value with the key record (and bytes to encrypt right after it, in the
same write); {"op": "recv", "count": n} decodes and reports n messages;
{"op": "send", "id": n, "fields": [...]}; {"op": "echo", "count": n} sends each
received message back; {"op": "raw", "hex": ...} and {"op": "enc", "hex": ...}
write bytes as they are or through the cipher; {"op": "pause", "ms": n} waits
(50 ms by default) so that the writes around it arrive apart;
{"op": "expect_close"} reads to the end of the stream. The servers built
on this one (gcpeer.py, missionpeer.py) share its steps and add
{"op": "accept"}, {"op": "connect", "bytes": n}, {"op": "drop"} and
{"op": "recv_until", "id": n} (ScriptPeer below).

Field values: integers for types 0, 1, 4, 8 and array counts (11); lists of
two or three integers for 2 and 3; hex text for blocks (5, 9) and array data
(6, 10); text for strings (7); a list of items, each a list of values, for a
repeat group (12), whose count is the number of items.
"""

import json
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netkeys import Keys, Rc4, word_image  # noqa: E402


class PeerError(Exception):
    pass


class Stream:
    def __init__(self, conn):
        self.conn = conn
        self.buffer = b""
        self.cipher = None

    def need(self, n):
        while len(self.buffer) < n:
            data = self.conn.recv(65536)
            if not data:
                raise PeerError("connection closed with %d of %d bytes" % (len(self.buffer), n))
            self.buffer += self.cipher.apply(data) if self.cipher else data

    def take(self, n):
        self.need(n)
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def int(self, n):
        return int.from_bytes(self.take(n), "little")


def field_type(word):
    return word & 15, (word >> 4) & 15, word >> 8


def decode_fields(stream, words):
    values = []
    k = 0
    while k < len(words):
        t, index, count = field_type(words[k])
        if t in (0, 1):
            values.append(stream.int(4))
        elif t == 2:
            values.append([stream.int(4), stream.int(4)])
        elif t == 3:
            values.append([stream.int(4), stream.int(4), stream.int(4)])
        elif t in (4, 8):
            values.append(stream.int(count))
        elif t in (5, 9):
            values.append(stream.take(count).hex())
        elif t == 11:
            n = stream.int(2)
            if n > count:
                raise PeerError("array count %d above %d" % (n, count))
            values.append(n)
            k += 1
            if k == len(words) or field_type(words[k])[0] not in (6, 10):
                raise PeerError("array count without data")
            values.append(stream.take(n << index).hex())
        elif t == 7:
            n = stream.int(2)
            if n >= count:
                raise PeerError("string of %d characters for %d" % (n, count))
            values.append(stream.take(2 * n).decode("utf-16-le", "surrogatepass"))
        elif t == 12:
            n = stream.int(1)
            if n > count:
                raise PeerError("group of %d items above %d" % (n, count))
            values.append([decode_fields(stream, words[k + 1:]) for _ in range(n)])
            return values
        else:
            raise PeerError("field type %d" % t)
        k += 1
    return values


def encode_fields(words, values):
    out = b""
    vi = 0
    k = 0
    while k < len(words):
        t, index, count = field_type(words[k])
        v = values[vi]
        vi += 1
        if t in (0, 1):
            out += (v & 0xFFFFFFFF).to_bytes(4, "little")
        elif t in (2, 3):
            out += b"".join((x & 0xFFFFFFFF).to_bytes(4, "little") for x in v)
        elif t in (4, 8):
            out += v.to_bytes(count, "little")
        elif t in (5, 9, 6, 10):
            out += bytes.fromhex(v)
        elif t == 11:
            out += v.to_bytes(2, "little")
        elif t == 7:
            data = v.encode("utf-16-le", "surrogatepass")
            out += (len(data) // 2).to_bytes(2, "little") + data
        elif t == 12:
            out += len(v).to_bytes(1, "little")
            for item in v:
                out += encode_fields(words[k + 1:], item)
            return out
        k += 1
    return out


def report(**event):
    print(json.dumps(event), flush=True)


def handshake(stream, keys, step):
    kind, length = stream.take(2)
    if kind != 0:
        raise PeerError("first record of type %d" % kind)
    if length < 2 or (length - 2) % 4 or length - 2 > 64:
        raise PeerError("public value record of length %d" % length)
    public = stream.take(length - 2)
    report(public=public.hex())
    a = int.from_bytes(public, "little")
    shared = pow(a, keys.x, keys.p)
    keybuf = (word_image(shared)[:20] + bytes(20))[:20]
    random = bytes.fromhex(step["random"]) if "random" in step else os.urandom(20)
    key = bytes(x ^ y for x, y in zip(keybuf, random))
    recv_cipher = Rc4(key, keys.mix)
    send_cipher = recv_cipher.copy()
    out = bytes([1, 22]) + random
    if "then" in step:
        out += send_cipher.apply(bytes.fromhex(step["then"]))
    stream.conn.sendall(out)
    stream.cipher = recv_cipher
    stream.buffer = recv_cipher.apply(stream.buffer)
    return send_cipher


class ScriptPeer:
    """One listening socket and the steps every server here shares: accept,
    connect, handshake, recv, recv_until, echo, send, raw, enc, pause, drop
    and expect_close. A server adds its own steps by name (run's extra) and
    may give its own field encoder, and listen at an address of its own
    (127.0.0.1 and a free port by default)."""

    def __init__(self, keys, recv_table, send_table, timeout, backlog=4, encode=None,
                 address=("127.0.0.1", 0)):
        self.keys = keys
        self.recv_table = recv_table
        self.send_table = send_table
        self.timeout = timeout
        self.encode = encode or encode_fields
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(address)
        self.listener.listen(backlog)
        self.listener.settimeout(timeout)
        print("port %d" % self.listener.getsockname()[1], flush=True)
        self.conn = None
        self.stream = None
        self.send_cipher = None

    def accept(self):
        if self.conn:
            self.conn.close()
        self.conn, _ = self.listener.accept()
        self.conn.settimeout(self.timeout)
        self.stream = Stream(self.conn)
        self.send_cipher = None

    def send(self, data):
        self.conn.sendall(self.send_cipher.apply(data) if self.send_cipher else data)

    def send_message(self, mid, fields):
        self.send(mid.to_bytes(2, "little") + self.encode(self.send_table[mid], fields))

    def recv_message(self):
        mid = self.stream.int(2)
        if not mid & 0x8000:
            raise PeerError("message id %#x without the client flag" % mid)
        mid &= 0x7FFF
        if mid not in self.recv_table:
            raise PeerError("unknown message %d" % mid)
        return mid, decode_fields(self.stream, self.recv_table[mid])

    def recv_reported(self):
        mid, fields = self.recv_message()
        report(id=mid, fields=fields)
        return mid, fields

    def step(self, step):
        """Runs one shared step; False for a step it does not know."""
        op = step["op"]
        if op == "accept":
            self.accept()
            report(accepted=True)
        elif op == "connect":
            report(connect=self.stream.take(step["bytes"]).hex())
        elif op == "handshake":
            self.send_cipher = handshake(self.stream, self.keys, step)
        elif op == "recv":
            for _ in range(step.get("count", 1)):
                self.recv_reported()
        elif op == "recv_until":
            while self.recv_reported()[0] != step["id"]:
                pass
        elif op == "echo":
            for _ in range(step.get("count", 1)):
                self.send_message(*self.recv_reported())
        elif op == "send":
            self.send_message(step["id"], step["fields"])
        elif op == "raw":
            self.conn.sendall(bytes.fromhex(step["hex"]))
        elif op == "enc":
            self.send(bytes.fromhex(step["hex"]))
        elif op == "pause":
            time.sleep(step.get("ms", 50) / 1000)
        elif op == "drop":
            self.conn.close()
            self.conn = None
        elif op == "expect_close" and not self.conn:
            report(closed=True, bytes=0)
        elif op == "expect_close":
            rest = b""
            while True:
                data = self.conn.recv(65536)
                if not data:
                    break
                rest += data
            report(closed=True, bytes=len(rest) + len(self.stream.buffer))
        else:
            return False
        return True

    def run(self, steps, extra=None):
        """Runs the steps; 0 when all ran, 1 (with an error report) when
        one failed."""
        extra = extra or {}
        try:
            for step in steps:
                handler = extra.get(step["op"])
                if handler:
                    handler(step)
                elif not self.step(step):
                    raise PeerError("unknown step %r" % step["op"])
        except (PeerError, OSError) as error:
            report(error=str(error))
            return 1
        finally:
            if self.conn:
                self.conn.close()
        return 0


def main():
    script = json.load(sys.stdin)
    peer = ScriptPeer(Keys(sys.argv[1], sys.argv[2]),
                      {int(k): v for k, v in script.get("recv", {}).items()},
                      {int(k): v for k, v in script.get("send", {}).items()},
                      timeout=30, backlog=1)
    peer.accept()
    return peer.run(script["steps"])


if __name__ == "__main__":
    sys.exit(main())
