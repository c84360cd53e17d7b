#!/usr/bin/python3
"""A scripted file server for the file client's tests.

Listens on 127.0.0.1, prints "port N", runs the JSON script read from
standard input and prints one JSON line per event it reports. Steps act on
the latest accepted connection:

  {"op": "accept"}                      wait for the client's connection
  {"op": "connect_bytes"}               read the 21 connect bytes, report them
  {"op": "hello", "dep": n, "program": n, "program_at_12": n}
  {"op": "recv", "count": n}            read and report n client records
  {"op": "record", "type": t, "body": hex, "seq": s, "size": n, "pieces": [..]}
                                        send one record (seq and size default
                                        to the echoed sequence and the true
                                        size); pieces splits the write
  {"op": "file", "id": f, "data": hex, "chunk": n, "crc": c}
                                        a file header and its data records in
                                        stored form (crc defaults to zlib's)
  {"op": "serve", "files": {id: hex}, "requests": n, "latency_ms": n,
   "until_flush": b, "generate": {"first": id, "count": n, "bytes": n}}
                                        answer n request records (or, with
                                        until_flush, up to the first flush):
                                        each requested file is sent in records
                                        of at most 32,768 bytes, pausing when
                                        the unacknowledged bytes reach the
                                        window until an acknowledgement comes;
                                        flush records are answered with a flush
                                        reply. A file given as hex goes in
                                        stored form; one given as {"data": hex,
                                        "output": n, "check": c, "deltas":
                                        {delta id: {...}}} goes as it stands
                                        (the form asked for by the request's
                                        delta id when deltas has it). generate
                                        adds count files of random bytes.
                                        Each request is reported with the
                                        number of files answered before it;
                                        acknowledgements that come while a
                                        file is sent are only counted.
  {"op": "stream", "bytes": n}          accept a connection, send n bytes of
                                        the generated files, close it
  {"op": "pause", "ms": n}              scripted latency or silence
  {"op": "expect_close"}                read to the end, report what came
  {"op": "drop"}                        reset the connection

A stored file's check value is the CRC-32 of its bytes continued over the
file id's four little-endian bytes.

The server's records carry the last sequence byte the client sent (0xF1
before any), which closes the client's round-trip measurement.
Every wait gives up after 20 seconds (or the script's "timeout") and reports
a timeout.
"""
import json
import random
import socket
import struct
import sys
import time
import zlib

TIMEOUT = 20.0
DATA_MAX = 32768


class Closed(Exception):
    pass


def report(**event):
    print(json.dumps(event), flush=True)


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""
        self.seq = 0xF1
        self.window = 0x4000
        self.unacked = 0
        self.inbox = []
        self.acks = 0

    def need(self, n):
        while len(self.buffer) < n:
            data = self.sock.recv(65536)
            if not data:
                raise Closed()
            self.buffer += data

    def take(self, n):
        self.need(n)
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def record(self):
        seq, rtype, size = struct.unpack("<BBH", self.take(4))
        body = self.take(size - 4) if size > 4 else b""
        self.seq = seq
        if rtype == 16 and len(body) == 8:
            self.window = struct.unpack("<II", body)[1]
        if rtype == 7 and len(body) == 4:
            self.unacked = max(0, self.unacked - struct.unpack("<I", body)[0])
        return {"seq": seq, "type": rtype, "size": size, "body": body.hex()}

    def send_record(self, rtype, body, seq=None, size=None, pieces=None):
        data = struct.pack("<BBH", self.seq if seq is None else seq, rtype,
                           len(body) + 4 if size is None else size) + body
        if not pieces:
            self.sock.sendall(data)
            return
        for n in pieces:
            self.sock.sendall(data[:n])
            data = data[n:]
            time.sleep(0.05)
        if data:
            self.sock.sendall(data)

    def send_file(self, file_id, data, chunk=DATA_MAX, crc=None, windowed=False, output=None):
        crc = zlib.crc32(data) if crc is None else crc
        output = len(data) if output is None else output
        self.send_record(5, struct.pack("<IIII", file_id, output, len(data), crc))
        for pos in range(0, len(data), chunk):
            while windowed and self.unacked >= self.window:
                rec = self.record()
                if rec["type"] in (3, 15):
                    self.inbox.append(rec)
                elif rec["type"] == 7:
                    # Only counted: a report line per acknowledgement would
                    # fill the pipe of a client that reads the report last.
                    self.acks += 1
                else:
                    report(during_file=rec)
            part = data[pos:pos + chunk]
            self.send_record(6, part)
            self.unacked += len(part)


def stored_check(file_id, data):
    return zlib.crc32(struct.pack("<I", file_id), zlib.crc32(data))


def generated(spec):
    """Files of random bytes, the same for every run with the same spec."""
    files = {}
    rng = random.Random(spec.get("seed", 1))
    for k in range(spec["count"]):
        files[spec["first"] + k] = rng.randbytes(spec["bytes"])
    return files


def serve(conn, step):
    files = {}
    for k, v in step.get("files", {}).items():
        files[int(k)] = v
    if "generate" in step:
        files.update(generated(step["generate"]))
    latency = step.get("latency_ms", 0) / 1000.0
    left = step.get("requests", 1)
    until_flush = step.get("until_flush", False)
    answered = 0
    while until_flush or left:
        rec = conn.inbox.pop(0) if conn.inbox else conn.record()
        report(record=rec, answered=answered)
        body = bytes.fromhex(rec["body"])
        if rec["type"] == 3:
            left -= 1
            time.sleep(latency)
            for k in range(0, len(body) - 7, 8):
                file_id, delta = struct.unpack_from("<II", body, k)
                if file_id not in files:
                    continue
                form = files[file_id]
                if isinstance(form, dict) and str(delta) in form.get("deltas", {}):
                    form = form["deltas"][str(delta)]
                if isinstance(form, dict):
                    conn.send_file(file_id, bytes.fromhex(form["data"]), crc=form["check"],
                                   windowed=True, output=form["output"])
                else:
                    data = form if isinstance(form, bytes) else bytes.fromhex(form)
                    conn.send_file(file_id, data, crc=stored_check(file_id, data), windowed=True)
                answered += 1
        elif rec["type"] == 15:
            conn.send_record(15, struct.pack("<I", 0))
            if until_flush:
                break
    report(served=answered, acks_during_files=conn.acks)


def main():
    global TIMEOUT
    script = json.load(sys.stdin)
    TIMEOUT = float(script.get("timeout", TIMEOUT))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(TIMEOUT)
    print("port %d" % listener.getsockname()[1], flush=True)
    conn = None
    try:
        for step in script["steps"]:
            op = step["op"]
            if op == "accept":
                sock, _ = listener.accept()
                conn = Conn(sock)
                report(accepted=True)
            elif op == "connect_bytes":
                report(connect=conn.take(21).hex())
            elif op == "hello":
                body = struct.pack("<IIII", 0, step.get("dep", 0), step.get("program_at_12", 0), 0)
                body += bytes(8) + struct.pack("<I", step.get("program", 0))
                conn.send_record(2, body)
            elif op == "recv":
                for _ in range(step.get("count", 1)):
                    report(record=conn.record())
            elif op == "record":
                conn.send_record(step["type"], bytes.fromhex(step.get("body", "")),
                                 step.get("seq"), step.get("size"), step.get("pieces"))
            elif op == "file":
                conn.send_file(step["id"], bytes.fromhex(step["data"]),
                               step.get("chunk", DATA_MAX), step.get("crc"))
            elif op == "serve":
                serve(conn, step)
            elif op == "stream":
                sock, _ = listener.accept()
                sock.settimeout(TIMEOUT)
                total = step["bytes"]
                spec = {"first": 1, "count": 1, "bytes": min(total, 1 << 20)}
                block = generated(spec)[1]
                while total > 0:
                    n = min(total, len(block))
                    sock.sendall(block[:n])
                    total -= n
                sock.close()
                report(streamed=step["bytes"])
            elif op == "pause":
                time.sleep(step.get("ms", 50) / 1000.0)
            elif op == "expect_close":
                data = b""
                try:
                    while True:
                        chunk = conn.sock.recv(65536)
                        if not chunk:
                            break
                        data += chunk
                except ConnectionResetError:
                    pass
                report(closed=(conn.buffer + data).hex())
            elif op == "drop":
                conn.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.sock.close()
            else:
                report(error="unknown op " + op)
                sys.exit(2)
    except socket.timeout:
        report(error="timeout")
        sys.exit(1)
    except Closed:
        report(error="closed")
        sys.exit(1)


if __name__ == "__main__":
    main()
