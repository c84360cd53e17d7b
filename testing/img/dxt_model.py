# A second, plain implementation of the DXT block encoder, written apart from
# the C++ one, used to check it block by block. Reads lines of
# "alphaEnc colorMode p0 ... p15" (hex ARGB words) from standard input and prints the encoded words in hex, one block per line.
import math
import sys


def widen5(v):
    return (v << 3) | (v >> 2)


def widen6(v):
    return (v << 2) | (v >> 4)


def rgb_of_565(c):
    return (widen5(c >> 11), widen6((c >> 5) & 63), widen5(c & 31))


def narrow565(r, g, b):
    return (((r - r // 32 + 4) >> 3) << 11) | (((g - g // 64 + 2) >> 2) << 5) | ((b - b // 32 + 4) >> 3)


def ycc(r, g, b):
    m = 0xFFFFFFFF
    return ((13992 * r + 47053 * g + 4748 * b) & m,
            (32897 * b - 7540 * r - 25356 * g + 8388480) & m,
            (32897 * r - 29881 * g - 3015 * b + 8388480) & m)


def dist(a, b):
    return 2 * abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])


def palette(c0, c1):
    e0, e1 = rgb_of_565(c0), rgb_of_565(c1)
    if c0 > c1:
        e2 = tuple((2 * x + y + 1) // 3 for x, y in zip(e0, e1))
        e3 = tuple((x + 2 * y + 1) // 3 for x, y in zip(e0, e1))
    else:
        e2 = tuple((x + y + 1) // 2 for x, y in zip(e0, e1))
        e3 = e2
    return [e0, e1, e2, e3]


def interp_values(a0, a1):
    if a0 > a1:
        return [a0, a1] + [((7 - i) * a0 + i * a1 + 3) // 7 for i in range(1, 7)]
    return [a0, a1] + [((5 - i) * a0 + i * a1 + 2) // 5 for i in range(1, 5)] + [0, 255]


def interp_half(alphas):
    nz = [a for a in alphas if a != 0]
    nf = [a for a in alphas if a != 255]
    m = min(nz) if nz else 255
    M = max(nf) if nf else 0
    m0 = 0 if 0 in alphas else m
    M0 = 255 if 255 in alphas else M
    idx = []
    if M > m and 7 * (M - m) >= 5 * (M0 - m0):
        a0, a1, r = M0, m0, M0 - m0
        for a in alphas:
            p = (a - m0 + r // 14) * 7 // r
            idx.append([1, 7, 6, 5, 4, 3, 2, 0][p])
    else:
        lo = min(m, 254)
        hi = max(lo + 1, M)
        r = hi - lo
        a0, a1 = lo, hi
        for a in alphas:
            if a == 0:
                idx.append(6)
            elif a == 255:
                idx.append(7)
            else:
                p = (a - lo + r // 10) * 5 // r
                assert p <= 5
                idx.append([0, 2, 3, 4, 5, 1][p])
    bits = 0
    for i, x in enumerate(idx):
        bits |= x << (3 * i)
    value = a0 | (a1 << 8) | (bits << 16)
    words = [value & 0xFFFFFFFF, value >> 32]
    dec = interp_values(a0, a1)
    return words, [dec[x] for x in idx]


def explicit_half(alphas):
    value = 0
    dec = []
    for i, a in enumerate(alphas):
        n = (15 * a + 128) // 255
        value |= n << (4 * i)
        dec.append(17 * n)
    return [value & 0xFFFFFFFF, value >> 32], dec


def color_half(px, threshold):
    # px: list of (a, r, g, b)
    opaque = [p[0] >= threshold for p in px]
    n = sum(opaque)
    if n == 0:
        c = narrow565(*px[0][1:])
        c0, c1 = (c - 1, c) if c else (0, 1)
        return [c0 | (c1 << 16), 0xFFFFFFFF]
    cols = [ycc(*p[1:]) for p in px]
    ops = [cols[i] for i in range(16) if opaque[i]]
    lo = [min(c[j] for c in ops) for j in range(3)]
    hi = [max(c[j] for c in ops) for j in range(3)]
    spreads = [2 * (hi[0] - lo[0]), hi[1] - lo[1], hi[2] - lo[2]]
    k = 0
    for j in (1, 2):
        if spreads[j] > spreads[k]:
            k = j
    E0 = [0, 0, 0]
    E1 = [0, 0, 0]
    E0[k], E1[k] = lo[k], hi[k]
    for j in range(3):
        if j == k:
            continue
        sk = 0.0
        sj = 0.0
        for c in ops:
            sk += c[k]
            sj += c[j]
        mk = sk / n
        mj = sj / n
        skk = 0.0
        skj = 0.0
        for c in ops:
            skk += (c[k] - mk) * (c[k] - mk)
            skj += (c[k] - mk) * c[j]
        if skk < 1 or abs(skj / skk) > 100:
            v0 = v1 = mj
        else:
            slope = skj / skk
            icpt = (sj - slope * sk) / n
            v0 = slope * lo[k] + icpt
            v1 = slope * hi[k] + icpt
        E0[j] = int(min(max(v0, 0.0), 4294967295.0))
        E1[j] = int(min(max(v1, 0.0), 4294967295.0))

    def to_rgb(e):
        y, cb, cr = e
        r = (y * 65536 + 103197 * cr - 865677082624) >> 32
        g = (y * 65536 - 12272 * cb - 30688 * cr + 360378793984) >> 32
        b = (y * 65536 + 121613 * cb - 1020160638976) >> 32
        return [min(max(v, 0), 255) for v in (r, g, b)]

    r, g, b = to_rgb(E0)
    c0 = ((31 * r // 255) << 11) | ((63 * g // 255) << 5) | (31 * b // 255)
    r, g, b = to_rgb(E1)
    c1 = (((31 * r + 254) // 255) << 11) | (((63 * g + 254) // 255) << 5) | ((31 * b + 254) // 255)
    if c0 == c1:
        if (c1 & 31) == 31:
            c0 -= 1
        else:
            c1 += 1
    transparent = n < 16

    def fix(a, b):
        if (transparent and not a < b) or (not transparent and not a > b):
            return b, a
        return a, b

    c0, c1 = fix(c0, c1)

    def evaluate(a, b):
        if a != b:
            assert (a > b) == (not transparent)
        pal = palette(a, b)
        pal_ycc = [ycc(*e) for e in pal]
        count = 3 if transparent else 4
        err = 0
        idx = 0
        sums = [0, 0, 0]  # blue, green, red
        for i in range(16):
            if not opaque[i]:
                idx |= 3 << (2 * i)
                continue
            ds = [dist(cols[i], pal_ycc[e]) for e in range(count)]
            e = ds.index(min(ds))
            err += ds[e]
            idx |= e << (2 * i)
            src = px[i]
            sums[0] += src[3] - pal[e][2]
            sums[1] += src[2] - pal[e][1]
            sums[2] += src[1] - pal[e][0]
        return err, idx, sums

    masks = [0x001F, 0x07E0, 0xF800]
    steps = [1, 0x20, 0x800]
    best_err = 0xFFFFFFFF
    best = None
    t = 0
    trial = (c0, c1)
    while True:
        err, idx, sums = evaluate(*trial)
        if err < best_err:
            best_err, best, best_idx, best_sums = err, trial, idx, sums
            if err < n * (1 << 19):
                break
            if t > 0:
                t -= 1
        ch = t // 2
        if ch == 3:
            break
        which = t % 2
        pair = list(best)
        v = pair[which]
        step = steps[ch] if best_sums[ch] > 0 else -steps[ch]
        pair[which] = (v & ~masks[ch] & 0xFFFF) | ((v + step) & masks[ch])
        trial = fix(*pair) if pair[0] != pair[1] else tuple(pair)
        t += 1
    return [best[0] | (best[1] << 16), best_idx]


def encode(alpha_enc, mode, words):
    px = [[w >> 24, (w >> 16) & 255, (w >> 8) & 255, w & 255] for w in words]
    out = []
    if mode == 2:
        for p in px:
            p[0] = max(p[1], p[2], p[3])
    dec = None
    if alpha_enc == 2:
        half, dec = explicit_half([p[0] for p in px])
        out += half
    elif alpha_enc == 3:
        half, dec = interp_half([p[0] for p in px])
        out += half
    if mode == 3:
        return out
    if mode in (1, 2):
        for i, p in enumerate(px):
            if dec is not None:
                p[0] = dec[i]
            a = p[0]
            for c in (1, 2, 3):
                if mode == 1:
                    p[c] = (p[c] * a + 128) // 255
                else:
                    p[c] = 0 if a == 0 else min(255, (255 * p[c] + a // 2) // a)
    out += color_half(px, 128 if alpha_enc == 1 else 0)
    return out


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        words = [int(x, 16) for x in parts[2:]]
        print(" ".join("%08x" % w for w in encode(int(parts[0]), int(parts[1]), words)))


main()
