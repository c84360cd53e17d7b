#!/usr/bin/python3
"""Expected images of the OpenGL device's test scenes, from Direct3D 9's
rules written out by hand: pixel centres on whole coordinates, the top-left
fill rule, colours interpolated linearly across screen-space triangles,
texel centres at half coordinates, and the per-pixel tests and blends.

usage: d3d9gl_scenes.py OUT_PREFIX SCENE...  (writes OUT_PREFIX + SCENE + ".png")
"""
import math
import sys

from PIL import Image

W = H = 64


def argb(c):
    return [((c >> 16) & 255) / 255, ((c >> 8) & 255) / 255, (c & 255) / 255, (c >> 24) / 255]


def covered(tri, x, y):
    """Barycentric weights of pixel centre (x, y), or None outside the top-left rule."""
    v = [t[:2] for t in tri]
    area = (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[1][1] - v[0][1]) * (v[2][0] - v[0][0])
    if area == 0:
        return None
    sign = 1 if area > 0 else -1
    w = []
    for i in range(3):
        # The edge opposite vertex i, walked so that the inside is positive.
        (px, py), (qx, qy) = v[(i + 1) % 3], v[(i + 2) % 3]
        e = ((qx - px) * (y - py) - (qy - py) * (x - px)) * sign
        dx, dy = (qx - px) * sign, (qy - py) * sign
        # With rows growing downwards: a top edge runs right, a left edge up.
        top_left = (dy == 0 and dx > 0) or dy < 0
        if e < 0 or (e == 0 and not top_left):
            return None
        w.append(e / abs(area))
    return w


def raster(img, tri, shade):
    for y in range(len(img)):
        for x in range(len(img[0])):
            w = covered(tri, x, y)
            if w is not None:
                attrs = [sum(w[k] * tri[k][i] for k in range(3)) for i in range(2, len(tri[0]))]
                shade(x, y, attrs)


def quad(x0, y0, x1, y1, extra):
    """Two triangles of a screen rectangle; extra(u, v) gives the attributes of a corner."""
    a, b, c, d = (x0, y0, *extra(0, 0)), (x1, y0, *extra(1, 0)), (x1, y1, *extra(1, 1)), (x0, y1, *extra(0, 1))
    return [(a, b, c), (a, c, d)]


def to8(v):
    return max(0, min(255, int(math.floor(v * 255 + 0.5))))


def checker(u, v, size, colors):
    tx, ty = int(math.floor(u * size)) % size, int(math.floor(v * size)) % size
    return colors[(tx + ty) % 2]


# Blend cases of the "blendfactors" scene: (source factor, destination
# factor), one 8 x 8 cell each, left to right and top to bottom.
ZERO, ONE, SRCCOLOR, INVSRCCOLOR, SRCALPHA, INVSRCALPHA, DESTALPHA, INVDESTALPHA, DESTCOLOR, \
    INVDESTCOLOR, SRCALPHASAT = range(1, 12)
BLEND_CASES = [(f, ZERO) for f in range(1, 12)] + [(ONE, f) for f in range(1, 11)]
BLEND_BACK, BLEND_SOURCE = 0x803399CC, 0x60CC6633


def blend_factor(f, s, d, k):
    """Factor f for channel k (3 is alpha) of source s over destination d."""
    sa, da = s[3], d[3]
    return {ZERO: 0, ONE: 1, SRCCOLOR: s[k], INVSRCCOLOR: 1 - s[k], SRCALPHA: sa,
            INVSRCALPHA: 1 - sa, DESTALPHA: da, INVDESTALPHA: 1 - da, DESTCOLOR: d[k],
            INVDESTCOLOR: 1 - d[k],
            SRCALPHASAT: 1 if k == 3 else min(sa, 1 - da)}[f]


def nearest(img, u, v):
    h, w = len(img), len(img[0])
    return img[min(int(math.floor(v * h)), h - 1)][min(int(math.floor(u * w)), w - 1)]


def quadrants(size, colors):
    half = size // 2
    return [[argb(colors[(y >= half) * 2 + (x >= half)]) for x in range(size)] for y in range(size)]


def scene(name):
    fb = [[argb(0xFF000000) for _ in range(W)] for _ in range(H)]

    def put(x, y, c):
        fb[y][x] = list(c)

    if name == "triangle":
        tri = ((8, 8, *argb(0xFFFF0000)), (56, 8, *argb(0xFF00FF00)), (8, 56, *argb(0xFF0000FF)))
        raster(fb, tri, lambda x, y, a: put(x, y, a))
    elif name in ("point", "projected", "psprojected"):
        # 4 x 4 checker on a quad moved by half a pixel so texels fall on pixels.
        for tri in quad(-0.5, -0.5, 63.5, 63.5, lambda u, v: (u, v)):
            raster(fb, tri, lambda x, y, a: put(x, y, argb(checker(a[0], a[1], 4, [0xFFFFFFFF, 0xFF2040C0]))))
    elif name == "linear":
        tex = [[argb(0xFFFF0000), argb(0xFF00FF00)], [argb(0xFF0000FF), argb(0xFFFFFFFF)]]

        def lin(x, y, a):
            s, t = a[0] * 2 - 0.5, a[1] * 2 - 0.5
            i, j = math.floor(s), math.floor(t)
            fs, ft = s - i, t - j
            c = [0, 0, 0, 0]
            for dj, wy in ((0, 1 - ft), (1, ft)):
                for di, wx in ((0, 1 - fs), (1, fs)):
                    tx, ty = min(max(i + di, 0), 1), min(max(j + dj, 0), 1)
                    for k in range(4):
                        c[k] += tex[ty][tx][k] * wx * wy
            put(x, y, c)
        for tri in quad(-0.5, -0.5, 63.5, 63.5, lambda u, v: (u, v)):
            raster(fb, tri, lin)
    elif name == "alphatest":
        # Vertex alpha rises left to right; only alpha > 128 passes.
        def at(x, y, a):
            if to8(a[3]) > 128:
                put(x, y, a)
        for tri in quad(0, 0, 64, 64, lambda u, v: (1, 1, 1, u)):
            raster(fb, tri, at)
    elif name == "blend":
        fb = [[argb(0xFF0000FF) for _ in range(W)] for _ in range(H)]

        def bl(x, y, a):
            d = fb[y][x]
            put(x, y, [a[k] * a[3] + d[k] * (1 - a[3]) for k in range(3)] + [a[3] * a[3] + d[3] * (1 - a[3])])
        for tri in quad(16, 16, 48, 48, lambda u, v: argb(0x80FF0000)):
            raster(fb, tri, bl)
    elif name in ("depth", "depth16", "stencil"):
        # A near green quad first, then a far red one across it: depth keeps
        # the green; the stencil scene draws red only where the first quad
        # did not write 1.
        for tri in quad(8, 8, 40, 40, lambda u, v: argb(0xFF00FF00)):
            raster(fb, tri, lambda x, y, a: put(x, y, a))
        first = [[fb[y][x][1] == 1 for x in range(W)] for y in range(H)]
        for tri in quad(24, 24, 56, 56, lambda u, v: argb(0xFFFF0000)):
            raster(fb, tri, lambda x, y, a: None if first[y][x] else put(x, y, a))
    elif name == "colorwrite":
        fb = [[argb(0xFF808080) for _ in range(W)] for _ in range(H)]

        def cw(x, y, a):
            d = fb[y][x]
            put(x, y, [a[0], d[1], a[2], d[3]])
        for tri in quad(0, 0, 32, 64, lambda u, v: argb(0xFFFF20FF)):
            raster(fb, tri, cw)
    elif name == "rendertexture":
        # A triangle drawn into a 16 x 16 target texture, then the texture
        # sampled point by point over the whole back buffer: 4 x 4 pixels a
        # texel, first row at the top.
        small = [[argb(0xFF202020) for _ in range(16)] for _ in range(16)]
        tri = ((2, 2, *argb(0xFFFF0000)), (14, 2, *argb(0xFF00FF00)), (2, 10, *argb(0xFF0000FF)))

        def put_small(x, y, a):
            small[y][x] = list(a)
        raster(small, tri, put_small)
        for tri in quad(-0.5, -0.5, 63.5, 63.5, lambda u, v: (u, v)):
            raster(fb, tri, lambda x, y, a: put(x, y, nearest(small, a[0], a[1])))
    elif name == "stretchrect":
        # Quadrants of a 16 x 16 target copied by nearest texels: whole at
        # twice the size, and its middle at three by two.
        src = quadrants(16, [0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF])
        for (sl, st, sr, sb), (dl, dt, dr, db) in (((0, 0, 16, 16), (8, 8, 40, 40)),
                                                   ((4, 4, 12, 12), (40, 40, 64, 56))):
            for y in range(dt, db):
                for x in range(dl, dr):
                    sx = sl + int(math.floor((x - dl + 0.5) * (sr - sl) / (dr - dl)))
                    sy = st + int(math.floor((y - dt + 0.5) * (sb - st) / (db - dt)))
                    put(x, y, src[sy][sx])
    elif name == "rendertargetdata":
        # An X8R8G8B8 target read back into memory: its alpha reads one.
        fb = [[argb(0xFF336699) for _ in range(W)] for _ in range(H)]
        tri = ((60, 4, *argb(0xFFFFFF00)), (60, 60, *argb(0xFF00FFFF)), (4, 60, *argb(0xFFFF00FF)))
        raster(fb, tri, lambda x, y, a: put(x, y, a[:3] + [1]))
    elif name == "fog":
        # Per-vertex fog, factor 1 the vertex colour and 0 the fog colour.
        # Left: window positions with the factor in the specular alpha,
        # rising left to right. Right: positions in clip space, linear fog
        # from 0.1 to 0.9 over the depth, which grows downwards.
        fog = argb(0xFF4080C0)

        def fogged(x, y, a):
            f = min(max(a[4], 0), 1)
            put(x, y, [a[k] * f + fog[k] * (1 - f) for k in range(3)] + [a[3]])
        for tri in quad(0, 0, 32, 64, lambda u, v: (*argb(0xFF00FF00), u)):
            raster(fb, tri, fogged)
        for tri in quad(32, 0, 64, 64, lambda u, v: (*argb(0xFFFF0000), (0.9 - (0.2 + 0.6 * v)) / 0.8)):
            raster(fb, tri, fogged)
    elif name == "blendfactors":
        for i, (sf, df) in enumerate(BLEND_CASES):
            x0, y0 = i % 8 * 8, i // 8 * 8
            sc = argb(BLEND_SOURCE)
            for y in range(y0, y0 + 8):
                for x in range(x0, x0 + 8):
                    d = argb(BLEND_BACK)
                    put(x, y, [min(1, sc[k] * blend_factor(sf, sc, d, k) + d[k] * blend_factor(df, sc, d, k))
                               for k in range(4)])
    elif name in ("psmodulate", "psphase", "ps20"):
        # Pixel shaders over the "point" scene's checker, constant c0 and a
        # diffuse colour per scene; results as each model keeps them.
        c0 = [0.75, 1.0, 0.5, 1.0]
        sat = lambda v: min(max(v, 0), 1)

        def ps(x, y, a):
            t = argb(checker(a[0], a[1], 4, [0xFFFFFFFF, 0xFF2040C0]))
            if name == "psmodulate":
                # mul_x2_sat t0.rgb, t0, c0 with a co-issued r0.a = t0.r, which
                # reads t0 as it was before its partner wrote it.
                put(x, y, [sat(2 * t[k] * c0[k]) for k in range(3)] + [t[0]])
            elif name == "psphase":
                # A dependent read through coordinates copied in the first
                # phase, then (1 - t) * c0_bx2 _x4, held in [-1, 1], then
                # a quarter of it; alpha from the diffuse.
                put(x, y, [sat(max(-1, min(1, 4 * (1 - t[k]) * (2 * c0[k] - 1))) / 4) for k in range(3)] + [a[5]])
            else:
                # ps_2_0 keeps values past 1 between instructions: x4 then
                # x0.25 gives the texel back before the colour op.
                put(x, y, [sat(t[k] * 4 * 0.25 * c0[k] + a[2 + k]) for k in range(4)])
        for tri in quad(-0.5, -0.5, 63.5, 63.5, lambda u, v: (u, v, *argb(0x80202020))):
            raster(fb, tri, ps)
    elif name == "clipplane":
        # Plane x >= -0.2: world space for the upper quad (positions as
        # given), the vertex shader's clip space for the lower one, which
        # the shader halves in x. Edges land at window x 25.6 and 48.
        for y in range(0, 32):
            for x in range(26, 64):
                put(x, y, argb(0xFF00FF00))
        for y in range(32, 64):
            for x in range(26, 48):
                put(x, y, argb(0xFFFF00FF))
    else:
        raise SystemExit("unknown scene " + name)
    return fb


def main():
    prefix = sys.argv[1]
    for name in sys.argv[2:]:
        fb = scene(name)
        img = Image.new("RGBA", (W, H))
        img.putdata([tuple(to8(c) for c in px) for row in fb for px in row])
        img.save(prefix + name + ".png")


if __name__ == "__main__":
    main()
