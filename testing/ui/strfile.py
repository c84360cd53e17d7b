"""Reads string files on its own, from the record layout, for the UI kit's
tests: each record is a 6-byte head (record bytes, alphabet base: 16-bit
little-endian; bits per code: 8-bit; one byte unused) and a body. A body of
base 0, 16 bits and even length is UTF-16; any other is a stream of codes
read least significant bit first, (length * 8) // bits + 1 of them, where
code 0 ends the text, codes 1 to 31 are common characters and a code c of
32 or more is base + c - 32.

Input: one string file per line, as hex. Output: one line per record, the
text as hex UTF-16LE ("-" for the empty text), and "end" after each file.
"""
import struct
import sys

COMMON = "\0" + "0123456s" "trnum()[" "]<>%#/:-" "'\" ,.!\n"


def decode(base, bits, body):
    if base == 0 and bits == 16 and len(body) % 2 == 0:
        return body.decode("utf-16-le", "surrogatepass")
    if not 1 <= bits <= 16:
        raise ValueError("bits %d" % bits)
    stream = int.from_bytes(body, "little")
    out = []
    for i in range(len(body) * 8 // bits + 1):
        code = (stream >> (i * bits)) & ((1 << bits) - 1)
        if code == 0:
            break
        out.append(COMMON[code] if code < 32 else chr((base + code - 32) & 0xFFFF))
    # Characters are UTF-16 units: pairs of surrogates join up.
    units = "".join(out).encode("utf-16-le", "surrogatepass")
    return units.decode("utf-16-le", "surrogatepass")


def records(data):
    offset = 0
    while offset < len(data):
        if offset + 6 > len(data):
            raise ValueError("head past the end at %d" % offset)
        size, base, bits, _ = struct.unpack_from("<HHBB", data, offset)
        if size < 6 or offset + size > len(data):
            raise ValueError("record past the end at %d" % offset)
        yield decode(base, bits, data[offset + 6:offset + size])
        offset += size


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        for text in records(bytes.fromhex(line)):
            units = text.encode("utf-16-le", "surrogatepass")
            print(units.hex() if units else "-")
        print("end")


if __name__ == "__main__":
    main()
