#!/usr/bin/python3
"""Release keys and signatures of program images, with openssl.

usage: signimage.py keygen KEY.pem [BITS]     new RSA key (default 2048 bits)
       signimage.py pubkey KEY.pem            prints the key as the client reads
                                              it ("<exponent>:<modulus hex>"),
                                              for YV_RELEASE_KEY
       signimage.py sign KEY.pem IMAGE SIG    writes IMAGE's signature to SIG
                                              (RSA, SHA-256, PKCS #1 v1.5)
"""
import re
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
    if len(argv) == 5 and argv[1] == "sign":
        openssl("dgst", "-sha256", "-sign", argv[2], "-out", argv[4], argv[3])
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
