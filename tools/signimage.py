#!/usr/bin/python3
"""Release keys and signatures of program images, with openssl.

usage: signimage.py keygen KEY.pem [BITS]     new RSA key (default 2048 bits)
       signimage.py pubkey KEY.pem            prints the key as the client reads
                                              it ("<exponent>:<modulus hex>"),
                                              for YV_RELEASE_KEY
       signimage.py sign KEY.pem IMAGE BUILD SIG
                                              writes to SIG the signature (RSA,
                                              SHA-256, PKCS #1 v1.5) of IMAGE
                                              followed by its build number BUILD
                                              (32-bit little-endian)
"""
import re
import struct
import subprocess
import sys


def openssl(*args):
    return subprocess.run(["openssl", *args], check=True, capture_output=True, text=True).stdout


def main(argv):
    if len(argv) >= 3 and argv[1] == "keygen":
        bits = argv[3] if len(argv) > 3 else "2048"
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", f"rsa_keygen_bits:{bits}",
                "-out", argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "pubkey":
        text = openssl("rsa", "-in", argv[2], "-noout", "-text")
        exponent = re.search(r"publicExponent: (\d+)", text).group(1)
        modulus = openssl("rsa", "-in", argv[2], "-noout", "-modulus").strip()
        print(f"{exponent}:{modulus.split('=', 1)[1]}")
        return 0
    if len(argv) == 6 and argv[1] == "sign":
        # The build number is signed with the image, so that an older signed
        # program cannot be served as the current one.
        with open(argv[3], "rb") as f:
            signed = f.read() + struct.pack("<I", int(argv[4], 0))
        subprocess.run(["openssl", "dgst", "-sha256", "-sign", argv[2], "-out", argv[5]],
                       input=signed, check=True, capture_output=True)
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
