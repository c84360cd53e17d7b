"""Reads the network keys: the settings file the program installs and the
test servers' private half."""


def read_settings(path):
    values = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, rest = line.partition(" ")
            values[name] = rest.split()
    return values


class Keys:
    def __init__(self, public_path, private_path):
        pub = read_settings(public_path)
        self.version = int(pub["key-version"][0], 16)
        self.g = int(pub["key-generator"][0], 16)
        self.p = int(pub["key-modulus"][0], 16)
        self.y = int(pub["key-server-value"][0], 16)
        self.mix = [int(w, 16) for w in pub["cipher-mix"]]
        self.login_n = int(pub["login-modulus"][0], 16)
        self.login_e = int(pub["login-exponent"][0], 16)
        self.fold = [int(w, 16) for w in pub["key-fold"]]
        if private_path:
            self.x = int(read_settings(private_path)["key-server-secret"][0], 16)


M32 = 0xFFFFFFFF


def rol(v, n):
    return ((v << n) | (v >> (32 - n))) & M32


class Rc4:
    """The connections' cipher: the key is mixed with the ten constants, then
    scheduled as RC4's."""

    def __init__(self, key, mix):
        work = bytes(key[:20]) + bytes(20 - len(key[:20]))
        w = [int.from_bytes(work[4 * k:4 * k + 4], "little") for k in range(5)]
        K = [0] + list(mix)
        a = (w[0] + K[1]) & M32
        b = (w[1] + K[3] + rol(a, 5)) & M32
        c = (w[2] + rol(b, 5) + ((~(a & K[5])) & K[6]) + K[7]) & M32
        d = (rol(a, 30) + K[8] + w[3] + (b ^ c ^ K[6])) & M32
        e = (rol(d, 5) + w[4] + (c ^ K[9]) + K[10] + b) & M32
        w = [(w[0] + K[2]) & M32, (w[1] - K[4]) & M32, (w[2] + c) & M32, (w[3] + e) & M32,
             (w[4] + d) & M32]
        key = b"".join(v.to_bytes(4, "little") for v in w)
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % 20]) & 255
            s[i], s[j] = s[j], s[i]
        self.s, self.i, self.j = s, 0, 0

    def copy(self):
        other = Rc4.__new__(Rc4)
        other.s, other.i, other.j = list(self.s), self.i, self.j
        return other

    def apply(self, data):
        s, i, j = self.s, self.i, self.j
        out = bytearray(len(data))
        for k, byte in enumerate(data):
            i = (i + 1) & 255
            j = (j + s[i]) & 255
            s[i], s[j] = s[j], s[i]
            out[k] = byte ^ s[(s[i] + s[j]) & 255]
        self.i, self.j = i, j
        return bytes(out)


def word_image(value):
    """A number's 32-bit words as bytes, least significant first."""
    words = (value.bit_length() + 31) // 32
    return value.to_bytes(4 * words, "little")
