#!/usr/bin/python3
"""A scripted TCP peer on 127.0.0.1 for the socket layer's tests.

Listens on a free port and prints "port N". Then reads one command per line
from standard input and answers each with one line:

  accept              wait for the next connection        -> "accepted I"
  send I HEX          send bytes on connection I          -> "ok"
  recv I N            read exactly N bytes                -> HEX, or "eof HEX"
  drain I             read until the peer closes          -> "N SHA1" (bytes, digest)
  close I             close connection I                  -> "ok"
  reset I             close connection I with a reset     -> "ok"
  quit                end                                 -> "ok"

Every wait gives up after 10 seconds with "timeout".
"""
import hashlib
import socket
import struct
import sys

TIMEOUT = 10.0


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(TIMEOUT)
    print("port %d" % listener.getsockname()[1], flush=True)

    conns = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        cmd = words[0]
        try:
            if cmd == "accept":
                conn, _ = listener.accept()
                conn.settimeout(TIMEOUT)
                conns.append(conn)
                reply = "accepted %d" % (len(conns) - 1)
            elif cmd == "send":
                conns[int(words[1])].sendall(bytes.fromhex(words[2]))
                reply = "ok"
            elif cmd == "recv":
                conn, want = conns[int(words[1])], int(words[2])
                data = b""
                while len(data) < want:
                    chunk = conn.recv(want - len(data))
                    if not chunk:
                        break
                    data += chunk
                reply = data.hex() if len(data) == want else "eof " + data.hex()
            elif cmd == "drain":
                conn = conns[int(words[1])]
                digest, total = hashlib.sha1(), 0
                while True:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    digest.update(chunk)
                    total += len(chunk)
                reply = "%d %s" % (total, digest.hexdigest())
            elif cmd == "close":
                conns[int(words[1])].close()
                reply = "ok"
            elif cmd == "reset":
                conn = conns[int(words[1])]
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
                reply = "ok"
            elif cmd == "quit":
                print("ok", flush=True)
                return
            else:
                reply = "unknown " + cmd
        except socket.timeout:
            reply = "timeout"
        except OSError as error:
            reply = "error %s" % error
        print(reply, flush=True)


if __name__ == "__main__":
    main()
