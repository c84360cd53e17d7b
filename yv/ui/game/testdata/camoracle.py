# Reference values for the camera formulas, written from their definitions
# with Python's math in double precision and rounded to single precision
# after every step. The sphere sweep is solved by search on the distance
# from the moving centre to the triangle, not by the plane-and-edge method.
#
# Reads one command a line from standard input; prints one line of results
# each (floats as little-endian single-precision hex, "none" for no contact).
import math
import struct
import sys


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def hexf(x):
    return struct.pack('<f', x).hex()


PI = f(3.1415927)
TWO_PI = f(6.2831855)


def pitch_from_distance(d, pmax=f(0.5235988), pmin=f(-0.3926991), dmax=900.0, dmin=25.0):
    a = f(f(f(d + 1) - dmin) ** f(0.35))
    c = f(f(f(dmax + 1) - dmin) ** f(0.35))
    t = 0.0 if a <= 1 else 1.0 if a >= c else f(f(a - 1) / f(c - 1))
    return f(pmin + f(f(pmax - pmin) * t))


def wrap(x):
    if abs(x) > f(9.424778):
        x = f(math.fmod(x, TWO_PI))
    if x > PI:
        return f(x - TWO_PI)
    if x < -PI:
        return f(x + TWO_PI)
    return x


def angle_lerp(a, b, rate, dt):
    t = min(max(f(rate * dt), 0.0), 1.0)
    a, b = wrap(a), wrap(b)
    if f(b - a) > PI:
        a = f(a + TWO_PI)
    elif f(a - b) > PI:
        b = f(b + TWO_PI)
    return f(a + f(f(b - a) * t))


def noise(t, p, c, n):
    a = f(f(f(-0.25 * f(f(t * t) * t))) + f(0.75 * f(t * t)))
    wn = f(a + f(0.5 * t))
    wc = f(1 - f(2 * a))
    wp = f(a - f(0.5 * t))
    return f(f(wp * p + wc * c) + wn * n)


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def closest_on_triangle(p, a, b, c):
    # Region tests on the triangle's Voronoi regions.
    ab, ac, ap = sub(b, a), sub(c, a), sub(p, a)
    d1, d2 = dot(ab, ap), dot(ac, ap)
    if d1 <= 0 and d2 <= 0:
        return a
    bp = sub(p, b)
    d3, d4 = dot(ab, bp), dot(ac, bp)
    if d3 >= 0 and d4 <= d3:
        return b
    vc = d1 * d4 - d3 * d2
    if vc <= 0 and d1 >= 0 and d3 <= 0:
        v = d1 / (d1 - d3)
        return [a[i] + v * ab[i] for i in range(3)]
    cp = sub(p, c)
    d5, d6 = dot(ab, cp), dot(ac, cp)
    if d6 >= 0 and d5 <= d6:
        return c
    vb = d5 * d2 - d1 * d6
    if vb <= 0 and d2 >= 0 and d6 <= 0:
        w = d2 / (d2 - d6)
        return [a[i] + w * ac[i] for i in range(3)]
    va = d3 * d6 - d5 * d4
    if va <= 0 and (d4 - d3) >= 0 and (d5 - d6) >= 0:
        w = (d4 - d3) / ((d4 - d3) + (d5 - d6))
        return [b[i] + w * (c[i] - b[i]) for i in range(3)]
    denom = 1 / (va + vb + vc)
    v, w = vb * denom, vc * denom
    return [a[i] + ab[i] * v + ac[i] * w for i in range(3)]


def sweep(s, r, v, tmax, a, b, c):
    def dist(t):
        p = [s[i] + t * v[i] for i in range(3)]
        q = closest_on_triangle(p, a, b, c)
        return math.sqrt(dot(sub(p, q), sub(p, q)))
    # The distance along a line to a convex set is convex: find its minimum,
    # then the first time it drops to r.
    lo, hi = 0.0, tmax
    for _ in range(200):
        m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        if dist(m1) <= dist(m2):
            hi = m2
        else:
            lo = m1
    tmin = (lo + hi) / 2
    if dist(tmin) > r:
        return None
    lo, hi = 0.0, tmin
    for _ in range(200):
        m = (lo + hi) / 2
        if dist(m) > r:
            lo = m
        else:
            hi = m
    t = (lo + hi) / 2
    return None if t >= tmax else t


def lift(p, r, cols, rows, heights):
    # Every triangle of the grid, whatever the range the caller looks at.
    maxy = rows * 96.0
    s = [p[0], p[1], p[2] - 10000]
    best = None
    for row in range(rows):
        for col in range(cols):
            def h(rr, cc):
                return heights[rr * (cols + 1) + cc]
            x, ytop = col * 96.0, maxy - 96.0 * row
            A = [x, ytop, h(row, col)]
            B = [x + 96, ytop, h(row, col + 1)]
            C = [x, ytop - 96, h(row + 1, col)]
            D = [x + 96, ytop - 96, h(row + 1, col + 1)]
            for tri in ((A, B, C), (C, B, D)):
                t = sweep(s, r, [0, 0, 1], 10000.0, *tri)
                if t is not None and (best is None or t < best):
                    best = t
    return p[2] if best is None else p[2] - 10000 + best


for line in sys.stdin:
    w = line.split()
    if not w:
        continue
    cmd, x = w[0], [float(v) for v in w[1:]]
    if cmd == 'pitch':
        print(hexf(pitch_from_distance(f(x[0]))))
    elif cmd == 'wrap':
        print(hexf(wrap(f(x[0]))))
    elif cmd == 'lerp':
        print(hexf(angle_lerp(*[f(v) for v in x])))
    elif cmd == 'limit':
        # Free pitch below the look-at point: the distance limit.
        c = max(f(math.cos(f(x[0] + f(1.5707964)))), f(0.001))
        print(hexf(max(min(f(60 / c), x[1]), x[2])))
    elif cmd == 'noise':
        t = f(x[0])
        print(' '.join(hexf(noise(t, f(x[1 + i]), f(x[4 + i]), f(x[7 + i]))) for i in range(3)))
    elif cmd == 'sweep':
        t = sweep(x[0:3], x[3], x[4:7], x[7], x[8:11], x[11:14], x[14:17])
        print('none' if t is None else repr(t))
    elif cmd == 'lift':
        cols, rows = int(x[4]), int(x[5])
        print(repr(lift(x[0:3], x[3], cols, rows, x[6:])))
    else:
        raise SystemExit('unknown command ' + cmd)
