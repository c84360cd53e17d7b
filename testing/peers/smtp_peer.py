#!/usr/bin/python3
"""A scripted mail server (SMTP, RFC 5321) on 127.0.0.1 for the report mail.

Listens on a free port, prints "port N", accepts one connection and serves
it. Standard input holds options, one per line:

  close-after greeting    close right after accepting, before any reply
  close-after message     close once the message has arrived, without replying
  long-line               greet with one line of 4,000 characters

Reports, one per line, then "end":
  prefix HEX              bytes received before the first command
  command TEXT            each command line, as received
  header NAME: VALUE      each header line of the message
  body TEXT               each body line, with the dot-stuffing undone
  closed                  the client closed the connection
Every wait gives up after 10 seconds with "timeout".
"""
import socket
import sys

TIMEOUT = 10.0


def main():
    options = set(line.strip() for line in sys.stdin if line.strip())
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(TIMEOUT)
    print("port %d" % listener.getsockname()[1], flush=True)
    out = []
    try:
        conn, _ = listener.accept()
        conn.settimeout(TIMEOUT)
        serve(conn, options, out)
    except socket.timeout:
        out.append("timeout")
    except ConnectionError:
        out.append("closed")
    for line in out:
        print(line)
    print("end", flush=True)


def serve(conn, options, out):
    if "close-after greeting" in options:
        conn.close()
        return
    pending = b""

    def read_line():
        nonlocal pending
        while b"\r\n" not in pending:
            data = conn.recv(4096)
            if not data:
                return None
            pending += data
        line, pending = pending.split(b"\r\n", 1)
        return line.decode("utf-8", "replace")

    if "long-line" in options:
        conn.sendall(b"220 " + b"x" * 4000 + b"\r\n")
    else:
        # Multi-line replies: only the last line has a space after the code.
        conn.sendall(b"220-mail relay for tests\r\n220-second line\r\n220 ready\r\n")
    # Whatever arrives before the first full command line.
    first = conn.recv(1)
    if first == b"\x08":
        out.append("prefix 08")
    else:
        pending = first
    in_header = False
    while True:
        line = read_line()
        if line is None:
            out.append("closed")
            return
        out.append("command " + line)
        verb = line.split(" ", 1)[0].lower()
        if verb == "helo":
            conn.sendall(b"250-relay.test greets you\r\n250 ok\r\n")
        elif verb in ("mail", "rcpt"):
            conn.sendall(b"250 ok\r\n")
        elif verb == "data":
            conn.sendall(b"354 end with <CRLF>.<CRLF>\r\n")
            in_header = True
            while True:
                text = read_line()
                if text is None:
                    out.append("closed")
                    return
                if text == ".":
                    break
                if text.startswith("."):
                    text = text[1:]
                if in_header and text == "":
                    in_header = False
                    continue
                out.append(("header " if in_header else "body ") + text)
            if "close-after message" in options:
                conn.close()
                return
            conn.sendall(b"250 queued\r\n")
        elif verb == "quit":
            conn.sendall(b"221 bye\r\n")
            conn.close()
            return
        else:
            conn.sendall(b"500 unknown command\r\n")


if __name__ == "__main__":
    main()
