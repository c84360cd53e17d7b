#!/usr/bin/python3
"""Makes the project's network keys once.

Writes the public settings that the program installs beside itself
(data/netkeys.cfg: key agreement, connection cipher, login-data key and the
text records' key fold) and the private halves that only the test servers hold
(testing/peers/netkeys_private.cfg and testing/peers/login_key.pem).

    tools/netkeys.py [--force]

The key agreement uses a 512-bit safe prime made here with the standard
library; the login-data key is a 2048-bit RSA key made by the openssl
command line tool.
"""

import os
import secrets
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PUBLIC = os.path.join(ROOT, "data", "netkeys.cfg")
PRIVATE = os.path.join(ROOT, "testing", "peers", "netkeys_private.cfg")
PEM = os.path.join(ROOT, "testing", "peers", "login_key.pem")

SMALL_PRIMES = [p for p in range(3, 2000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def probably_prime(n, rounds=40):
    if n < 2:
        return False
    for p in SMALL_PRIMES:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(rounds):
        a = secrets.randbelow(n - 3) + 2
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def safe_prime(bits):
    while True:
        q = secrets.randbits(bits - 1) | (1 << (bits - 2)) | 1
        # p = 2q + 1 with p = 7 mod 8, so that 2 generates the order-q subgroup.
        if q % 4 != 3:
            continue
        if any(q % p == 0 or (2 * q + 1) % p == 0 for p in SMALL_PRIMES):
            continue
        if probably_prime(q, 8) and probably_prime(2 * q + 1, 8):
            if probably_prime(q) and probably_prime(2 * q + 1):
                return 2 * q + 1


def hexword(value, nbytes):
    return format(value, "0%dx" % (2 * nbytes))


def main():
    force = "--force" in sys.argv[1:]
    for path in (PUBLIC, PRIVATE, PEM):
        if os.path.exists(path) and not force:
            sys.exit("%s exists; the servers' keys must not change (--force to remake)" % path)

    p = safe_prime(512)
    g = 2
    x = secrets.randbits(511) | 1
    y = pow(g, x, p)
    mix = [secrets.randbits(32) for _ in range(10)]
    fold = [secrets.randbits(32) for _ in range(8)]

    os.makedirs(os.path.dirname(PEM), exist_ok=True)
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                    "-out", PEM], check=True, capture_output=True)
    out = subprocess.run(["openssl", "rsa", "-in", PEM, "-noout", "-modulus"], check=True,
                         capture_output=True, text=True).stdout
    n = int(out.strip().split("=", 1)[1], 16)
    assert n.bit_length() == 2048

    os.makedirs(os.path.dirname(PUBLIC), exist_ok=True)
    with open(PUBLIC, "w") as f:
        f.write("# Keys of the message layer, installed beside the program. Numbers are\n")
        f.write("# hexadecimal, most significant digit first. Made by tools/netkeys.py;\n")
        f.write("# the servers hold the private halves.\n")
        f.write("key-version 1\n")
        f.write("key-generator %s\n" % hexword(g, 4))
        f.write("key-modulus %s\n" % hexword(p, 64))
        f.write("key-server-value %s\n" % hexword(y, 64))
        f.write("cipher-mix %s\n" % " ".join(hexword(k, 4) for k in mix))
        f.write("login-modulus %s\n" % hexword(n, 256))
        f.write("login-exponent 010001\n")
        f.write("key-fold %s\n" % " ".join(hexword(k, 4) for k in fold))
    with open(PRIVATE, "w") as f:
        f.write("# Private half of the key agreement (test servers only).\n")
        f.write("key-server-secret %s\n" % hexword(x, 64))


if __name__ == "__main__":
    main()
