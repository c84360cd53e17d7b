#!/usr/bin/env python3
"""Writes the art of the game UI's skinned controls.

Every piece is a plain shape: a vertical gradient inside a bevelled border,
glyphs drawn from lines and triangles, written as an uncompressed 32-bit
ARGB DDS file named after its archive file id ("134710.dds").

    uiskingen.py OUTDIR            writes every file
    uiskingen.py --list            prints "id width height" per file

Other art generators may import this module and use `Canvas` and `dds`.
"""

import os
import struct
import sys


def argb(a, r, g, b):
    return (a << 24) | (r << 16) | (g << 8) | b


def mix(c0, c1, t):
    out = 0
    for shift in (0, 8, 16, 24):
        a = (c0 >> shift) & 0xFF
        b = (c1 >> shift) & 0xFF
        out |= int(round(a + (b - a) * t)) << shift
    return out


class Canvas:
    """ARGB pixels, row 0 at the top."""

    def __init__(self, width, height, color=0):
        self.width = width
        self.height = height
        self.pixels = [color] * (width * height)

    def put(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = color

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def fill(self, x0, y0, x1, y1, color):
        for y in range(max(y0, 0), min(y1, self.height)):
            for x in range(max(x0, 0), min(x1, self.width)):
                self.pixels[y * self.width + x] = color

    def gradient(self, x0, y0, x1, y1, top, bottom):
        rows = max(y1 - y0 - 1, 1)
        for y in range(y0, y1):
            self.fill(x0, y, x1, y + 1, mix(top, bottom, (y - y0) / rows))

    def frame(self, x0, y0, x1, y1, width, light, dark):
        """A bevel: light on the top and left, dark on the bottom and right."""
        for i in range(width):
            self.fill(x0 + i, y0 + i, x1 - i, y0 + i + 1, light)
            self.fill(x0 + i, y0 + i, x0 + i + 1, y1 - i, light)
            self.fill(x0 + i, y1 - i - 1, x1 - i, y1 - i, dark)
            self.fill(x1 - i - 1, y0 + i, x1 - i, y1 - i, dark)

    def line(self, x0, y0, x1, y1, color, thick=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            for dx in range(thick):
                for dy in range(thick):
                    self.put(int(round(x)) + dx, int(round(y)) + dy, color)

    def triangle(self, points, color):
        (ax, ay), (bx, by), (cx, cy) = points
        xs = [ax, bx, cx]
        ys = [ay, by, cy]

        def edge(px, py, qx, qy, x, y):
            return (qx - px) * (y - py) - (qy - py) * (x - px)

        area = edge(ax, ay, bx, by, cx, cy)
        for y in range(int(min(ys)), int(max(ys)) + 1):
            for x in range(int(min(xs)), int(max(xs)) + 1):
                px, py = x + 0.5, y + 0.5
                w0 = edge(bx, by, cx, cy, px, py)
                w1 = edge(cx, cy, ax, ay, px, py)
                w2 = edge(ax, ay, bx, by, px, py)
                if area > 0 and w0 >= 0 and w1 >= 0 and w2 >= 0:
                    self.put(x, y, color)
                elif area < 0 and w0 <= 0 and w1 <= 0 and w2 <= 0:
                    self.put(x, y, color)


def dds(canvas):
    """An uncompressed A8R8G8B8 DDS file of one level."""
    w, h = canvas.width, canvas.height
    header = struct.pack('<4sIIIIIII', b'DDS ', 124, 0x100F, h, w, w * 4, 0, 1)
    header += b'\0' * 44
    header += struct.pack('<IIIIIIII', 32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    header += struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    assert len(header) == 128
    return header + struct.pack('<%dI' % (w * h), *canvas.pixels)


# ---- Colours ---------------------------------------------------------------

EDGE_LIGHT = argb(255, 170, 160, 130)
EDGE_DARK = argb(255, 40, 34, 28)
BODY_TOP = argb(235, 46, 44, 52)
BODY_BOTTOM = argb(235, 22, 22, 28)
TITLE_TOP = argb(255, 96, 80, 52)
TITLE_BOTTOM = argb(255, 52, 42, 28)
GOLD = argb(255, 220, 190, 110)
WHITE = argb(255, 240, 240, 240)
GREY = argb(255, 120, 120, 120)
CLEAR = 0


def panel(w, h, top, bottom, light=EDGE_LIGHT, dark=EDGE_DARK, border=2):
    c = Canvas(w, h)
    c.gradient(0, 0, w, h, top, bottom)
    c.frame(0, 0, w, h, border, light, dark)
    return c


def dialog_body(grip):
    c = panel(128, 128, BODY_TOP, BODY_BOTTOM, border=3)
    if grip:
        # Diagonal ridges in the bottom right corner.
        for i in range(3):
            o = 6 + 5 * i
            c.line(127 - o, 124, 124, 127 - o, GOLD)
    return c


def title_bar():
    c = Canvas(128, 32)
    c.gradient(0, 0, 128, 32, TITLE_TOP, TITLE_BOTTOM)
    c.frame(0, 0, 128, 32, 3, GOLD, EDGE_DARK)
    return c


def button(top, bottom, light, dark):
    return panel(32, 32, top, bottom, light, dark, border=3)


def hover():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            d = max(abs(x - 15.5), abs(y - 15.5)) / 16
            c.put(x, y, argb(int(60 * (1 - d)) + 20, 255, 230, 160))
    return c


def close_strip():
    c = Canvas(64, 16)
    for i, (back, fore) in enumerate(((argb(255, 90, 30, 24), WHITE),
                                      (argb(255, 150, 50, 36), WHITE),
                                      (argb(255, 60, 20, 16), GREY))):
        x = i * 16
        c.fill(x + 1, 1, x + 15, 15, back)
        c.frame(x + 1, 1, x + 15, 15, 1, EDGE_LIGHT, EDGE_DARK)
        c.line(x + 4, 4, x + 11, 11, fore, 2)
        c.line(x + 4, 11, x + 11, 4, fore, 2)
    return c


def check_strip():
    """Six 21x21 boxes: off, off pushed, on, on pushed, disabled on, off."""
    c = Canvas(128, 32)
    for i in range(6):
        x = i * 21
        pushed = i in (1, 3)
        disabled = i >= 4
        back = argb(255, 24, 24, 28) if not pushed else argb(255, 50, 46, 40)
        c.fill(x + 2, 2, x + 19, 19, back)
        c.frame(x + 2, 2, x + 19, 19, 2, GREY if disabled else EDGE_LIGHT, EDGE_DARK)
        if i in (2, 3, 4):
            tick = GREY if disabled else GOLD
            c.line(x + 6, 10, x + 9, 14, tick, 2)
            c.line(x + 9, 14, x + 15, 6, tick, 2)
    return c


def arrow_strip(color):
    """Four 16x16 arrows: up, down, up pressed, down pressed."""
    c = Canvas(64, 16)
    for i in range(4):
        x = i * 16
        pressed = i >= 2
        c.fill(x, 0, x + 16, 16, argb(255, 40, 38, 44) if not pressed else argb(255, 70, 62, 50))
        c.frame(x, 0, x + 16, 16, 1, EDGE_LIGHT, EDGE_DARK)
        if i % 2 == 0:
            c.triangle([(x + 3, 11), (x + 13, 11), (x + 8, 4)], color)
        else:
            c.triangle([(x + 3, 5), (x + 8, 12), (x + 13, 5)], color)
    return c


def track(color):
    c = Canvas(16, 16)
    c.gradient(0, 0, 16, 16, color, mix(color, 0xFF000000, 0.4))
    c.fill(0, 0, 2, 16, EDGE_DARK)
    c.fill(14, 0, 16, 16, EDGE_DARK)
    return c


def thumb(top, bottom):
    return panel(16, 16, top, bottom, EDGE_LIGHT, EDGE_DARK, border=2)


def slider_track(enabled):
    c = Canvas(32, 16)
    body = argb(255, 30, 28, 26) if enabled else argb(255, 50, 50, 50)
    c.fill(0, 5, 32, 11, body)
    c.frame(0, 5, 32, 11, 1, EDGE_DARK, GOLD if enabled else GREY)
    return c


def slider_thumb(enabled):
    c = Canvas(32, 32)
    color = GOLD if enabled else GREY
    c.triangle([(8, 4), (24, 4), (16, 28)], color)
    c.fill(8, 2, 24, 6, mix(color, WHITE, 0.3))
    return c


def banner():
    c = Canvas(512, 32)
    for x in range(512):
        t = abs(x - 255.5) / 256
        c.fill(x, 0, x + 1, 32, argb(int(220 * (1 - t * t)), 90, 70, 40))
    c.fill(0, 0, 512, 2, GOLD)
    c.fill(0, 30, 512, 32, GOLD)
    return c


def drop_field(top, bottom, arrow):
    c = panel(128, 32, top, bottom, border=2)
    c.fill(98, 4, 100, 28, EDGE_DARK)
    c.triangle([(106, 12), (120, 12), (113, 21)], arrow)
    return c


def plus_minus_strip():
    """Four 16x16 boxes: plus, plus lit, minus, minus lit (two rows of two)."""
    c = Canvas(32, 32)
    for i in range(4):
        x, y = (i % 2) * 16, (i // 2) * 16
        lit = i % 2 == 1
        c.fill(x + 1, y + 1, x + 15, y + 15, argb(255, 60, 52, 40) if lit else argb(255, 34, 30, 26))
        c.frame(x + 1, y + 1, x + 15, y + 15, 1, GOLD if lit else EDGE_LIGHT, EDGE_DARK)
        c.fill(x + 4, y + 7, x + 12, y + 9, WHITE)
        if i < 2:
            c.fill(x + 7, y + 4, x + 9, y + 12, WHITE)
    return c


def bullet_strip():
    c = Canvas(32, 16)
    for i, color in enumerate((GOLD, GREY)):
        x = i * 13
        for yy in range(13):
            for xx in range(13):
                if (xx - 6) ** 2 + (yy - 6) ** 2 <= 20:
                    c.put(x + xx, yy, color)
    return c


def state_background(color):
    c = Canvas(16, 16)
    c.gradient(0, 0, 16, 16, color, mix(color, 0, 0.5))
    c.frame(0, 0, 16, 16, 1, mix(color, WHITE, 0.4), mix(color, 0xFF000000, 0.4))
    return c


def indicator_sheet():
    """24 squares of 17x17, seven to a row, each a shade of its own."""
    c = Canvas(128, 128)
    for i in range(24):
        x, y = (i % 7) * 17, (i // 7) * 17
        shade = 60 + 8 * i
        c.fill(x + 1, y + 1, x + 16, y + 16, argb(255, shade, 200 - shade // 2, 90))
        c.frame(x + 1, y + 1, x + 16, y + 16, 1, WHITE, EDGE_DARK)
    return c


def check_mark_sheet():
    c = Canvas(64, 64)
    c.line(38, 16, 46, 26, GOLD, 3)
    c.line(46, 26, 60, 6, GOLD, 3)
    # The cross of a rule a name breaks, below the tick.
    c.line(38, 38, 58, 58, argb(255, 200, 60, 50), 3)
    c.line(58, 38, 38, 58, argb(255, 200, 60, 50), 3)
    return c


def quality_strip():
    """Three 16x16 connection lights (good, fair, poor) in 64x16."""
    c = Canvas(64, 16)
    for i, color in enumerate((argb(255, 60, 200, 70), argb(255, 230, 200, 40),
                               argb(255, 220, 50, 40))):
        for yy in range(16):
            for xx in range(16):
                if (xx - 7.5) ** 2 + (yy - 7.5) ** 2 <= 36:
                    c.put(i * 16 + xx, yy, color)
        c.fill(i * 16 + 5, 4, i * 16 + 8, 6, mix(color, WHITE, 0.6))
    return c


def download_arrow():
    c = Canvas(16, 16)
    c.fill(6, 1, 10, 8, argb(255, 90, 170, 240))
    c.triangle([(2, 8), (14, 8), (8, 14)], argb(255, 90, 170, 240))
    c.fill(2, 14, 14, 16, WHITE)
    return c


def hint_close_strip(back):
    """Two 16x16 close boxes: normal and lit."""
    c = Canvas(32, 16)
    for i in range(2):
        x = i * 16
        c.fill(x + 1, 1, x + 15, 15, back if i == 0 else mix(back, WHITE, 0.3))
        c.frame(x + 1, 1, x + 15, 15, 1, EDGE_LIGHT, EDGE_DARK)
        c.line(x + 4, 4, x + 11, 11, WHITE, 2)
        c.line(x + 4, 11, x + 11, 4, WHITE, 2)
    return c


def divider_line(color):
    c = Canvas(32, 4)
    c.fill(0, 0, 32, 1, color)
    c.fill(0, 1, 32, 2, mix(color, 0xFF000000, 0.6))
    return c


def gap_divider():
    c = Canvas(32, 16)
    c.fill(5, 7, 27, 9, GOLD)
    c.triangle([(0, 8), (5, 4), (5, 12)], GOLD)
    c.triangle([(32, 8), (27, 4), (27, 12)], GOLD)
    return c


def ring_texture():
    """A band that brightens along u, so that its run around the ring shows."""
    c = Canvas(64, 64)
    for x in range(64):
        t = x / 63
        c.fill(x, 0, x + 1, 64, argb(255, int(120 + 135 * t), int(90 + 120 * t), 40))
    return c


def titled_band():
    c = Canvas(128, 32)
    c.gradient(0, 0, 128, 32, TITLE_TOP, TITLE_BOTTOM)
    c.frame(0, 0, 128, 32, 2, GOLD, EDGE_DARK)
    return c


def art():
    """Every file: id -> canvas."""
    a = {}
    a[134733] = close_strip()
    a[134710] = panel(128, 128, BODY_TOP, BODY_BOTTOM, border=3)
    a[134731] = title_bar()
    a[134712] = dialog_body(False)
    for grip_id in (134711, 293020, 293021, 158484):
        a[grip_id] = dialog_body(True)
    a[134699] = check_strip()
    raised = (argb(255, 92, 84, 70), argb(255, 48, 42, 34), EDGE_LIGHT, EDGE_DARK)
    pressed = (argb(255, 40, 36, 30), argb(255, 70, 62, 50), EDGE_DARK, EDGE_LIGHT)
    disabled = (argb(255, 60, 60, 60), argb(255, 44, 44, 44), GREY, EDGE_DARK)
    default = (argb(255, 120, 96, 50), argb(255, 60, 46, 24), GOLD, EDGE_DARK)
    a[134705] = button(*raised)
    a[134704] = button(*pressed)
    a[134703] = button(*disabled)
    a[134702] = button(*default)
    a[195338] = button(*pressed)
    a[134709] = button(*raised)
    a[134708] = button(*pressed)
    a[134707] = button(*disabled)
    a[134700] = hover()
    a[164469] = banner()
    a[134723] = arrow_strip(GOLD)
    a[134724] = arrow_strip(WHITE)
    a[134725] = track(argb(255, 34, 32, 36))
    a[134726] = track(argb(255, 44, 40, 30))
    a[134727] = thumb(argb(255, 120, 104, 70), argb(255, 70, 58, 36))
    a[134728] = thumb(argb(255, 140, 140, 150), argb(255, 80, 80, 90))
    a[134729] = slider_track(True)
    a[205451] = slider_track(False)
    a[134730] = slider_thumb(True)
    a[205452] = slider_thumb(False)
    # Tooltip frames, panels and drop lists.
    a[143005] = panel(32, 32, argb(230, 24, 24, 30), argb(230, 14, 14, 18), border=2)
    a[284000] = panel(32, 32, argb(90, 255, 255, 255), argb(60, 255, 255, 255), border=2)
    a[144524] = panel(32, 32, CLEAR, CLEAR, GOLD, EDGE_DARK, border=2)
    a[156340] = panel(32, 32, argb(200, 40, 36, 30), argb(200, 20, 18, 14), border=3)
    a[134696] = panel(32, 32, argb(240, 16, 16, 20), argb(240, 8, 8, 10))
    a[134697] = panel(32, 32, argb(220, 70, 66, 74), argb(220, 50, 48, 54))
    a[191395] = panel(32, 32, argb(255, 36, 36, 36), argb(255, 36, 36, 36), GREY, GREY, 1)
    a[134698] = panel(32, 32, argb(220, 34, 32, 38), argb(220, 20, 20, 24))
    a[134713] = drop_field(argb(255, 44, 42, 48), argb(255, 28, 28, 32), GOLD)
    a[300838] = drop_field(argb(255, 60, 60, 60), argb(255, 44, 44, 44), GREY)
    a[134715] = drop_field(argb(255, 70, 60, 44), argb(255, 40, 34, 26), WHITE)
    a[134714] = panel(32, 32, argb(245, 20, 20, 24), argb(245, 12, 12, 14), border=1)
    # Pages, lists and small controls.
    a[134720] = panel(32, 32, argb(230, 40, 38, 46), argb(230, 26, 26, 30), border=2)
    a[134721] = panel(32, 32, argb(255, 70, 64, 76), argb(255, 40, 38, 46), GOLD, EDGE_DARK)
    a[134722] = panel(32, 32, argb(255, 40, 38, 44), argb(255, 28, 28, 32))
    a[142998] = panel(32, 32, argb(245, 22, 22, 26), argb(245, 14, 14, 16), border=1)
    a[108147] = bullet_strip()
    a[193142] = plus_minus_strip()
    a[122679] = state_background(argb(200, 90, 80, 60))
    a[122681] = state_background(argb(220, 120, 96, 50))
    a[122683] = state_background(argb(230, 150, 120, 60))
    # Edit boxes and the input-method indicator.
    a[134716] = panel(32, 16, argb(255, 12, 12, 14), argb(255, 20, 20, 24), EDGE_DARK, EDGE_LIGHT, 1)
    a[134717] = panel(32, 16, argb(255, 16, 16, 20), argb(255, 26, 24, 30), GOLD, GOLD, 1)
    a[8959] = indicator_sheet()
    a[157942] = check_mark_sheet()
    # Indicators, hints, dividers, the selection ring and the titled panel.
    a[277147] = quality_strip()
    a[8976] = download_arrow()
    a[151817] = panel(32, 32, argb(235, 30, 40, 60), argb(235, 18, 24, 36), border=2)
    a[151819] = panel(32, 32, argb(235, 80, 30, 24), argb(235, 44, 16, 12), GOLD, EDGE_DARK, 2)
    a[344369] = panel(32, 32, argb(235, 30, 60, 36), argb(235, 16, 34, 20), border=2)
    a[151818] = hint_close_strip(argb(255, 40, 60, 90))
    a[151820] = hint_close_strip(argb(255, 110, 40, 30))
    a[143760] = divider_line(GOLD)
    a[329728] = divider_line(GREY)
    a[294789] = gap_divider()
    a[164397] = ring_texture()
    a[134732] = titled_band()
    return a


def art_main(argv, pictures, usage):
    """The command line of an art generator: OUTDIR or --list."""
    if len(argv) == 2 and argv[1] == '--list':
        for file_id, c in sorted(pictures.items()):
            print(file_id, c.width, c.height)
        return 0
    if len(argv) != 2:
        sys.stderr.write(usage)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for file_id, c in sorted(pictures.items()):
        with open(os.path.join(argv[1], '%d.dds' % file_id), 'wb') as f:
            f.write(dds(c))
    return 0


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
