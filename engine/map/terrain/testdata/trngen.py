#!/usr/bin/python3
"""Terrain test data, written without the client's own coders.

  trngen.py heights SEED BX BY DCBITS ESCBITS
      a coded height stream of BX x BY blocks with random coefficients, on a
      trivial code table (symbols 512 and 1023, one bit each); prints the
      stream and the expected heights (f32, little-endian), both in hex
  trngen.py chunk JSON
      a Stripped Terrain chunk (options in JSON, see chunk()); prints the
      chunk, then the expected Bloated chunk before the intensity body, the
      intensity body's length, and the expected rest, all in hex
  trngen.py dds SIZE COLOUR [COLOUR1 COLOUR2 COLOUR3]
      a DXT3 DDS file of SIZE x SIZE texels, one level, every block opaque
      and of the 5:6:5 colour COLOUR, or with four colours, of one colour a
      quadrant (top left, top right, bottom left, bottom right); prints the
      file in hex
  trngen.py average SEED N
      N random DXT3 blocks, each printed in hex with the 5:6:5 colour its
      first texel selects, as the texture's average colour
  trngen.py seeds DIR
      writes seed inputs for the codec fuzz targets into DIR/<target>/
"""
import os
import random
import struct
import sys


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def data(self):
        self.align()
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            byte = 0
            for b in self.bits[i:i + 8]:
                byte = byte << 1 | b
            out.append(byte)
        return bytes(out)


def transform(a, b, c, d):
    return (a - b - c, a - b + c, a + b - d, a + b + d)


def inverse(c):
    t = [0] * 16
    for k in range(4):
        t[k], t[4 + k], t[8 + k], t[12 + k] = transform(c[k], c[4 + k], c[8 + k], c[12 + k])
    o = [0] * 16
    for j in range(4):
        o[4 * j:4 * j + 4] = transform(*t[4 * j:4 * j + 4])
    return o


def shaped_heights(shape, bx, by):
    """A coded height stream of bx x by blocks that decodes exactly to
    shape(x, y) at every corner; shape must give multiples of 16, so that
    each 4 x 4 piece's coefficients are whole numbers."""
    def forward(o):
        return ((o[0] + o[1] + o[2] + o[3]) // 4, (o[2] + o[3] - o[0] - o[1]) // 4,
                (o[1] - o[0]) // 2, (o[3] - o[2]) // 2)
    bits = Bits()
    expect = bytearray()
    for block_y in range(by):
        for block_x in range(bx):
            bits.put(-32768 & 0xFFFF, 16)
            bits.put(15, 4)
            bits.put(-32768 & 0xFFFF, 16)
            bits.put(15, 4)
            bits.align()
            bits.put(1, 8)
            bits.put(2, 2)
            for _ in range(17):
                bits.put(0, 2)
            bits.put(512, 10)
            bits.put(1023, 10)
            block = [[shape(32 * block_x + i, 32 * block_y + j) for i in range(32)]
                     for j in range(32)]
            for sy in range(8):
                for sx in range(8):
                    o = [block[4 * sy + j][4 * sx + i] for j in range(4) for i in range(4)]
                    t = [0] * 16
                    for j in range(4):
                        t[4 * j:4 * j + 4] = forward(o[4 * j:4 * j + 4])
                    c = [0] * 16
                    for k in range(4):
                        c[k], c[4 + k], c[8 + k], c[12 + k] = forward(
                            (t[k], t[4 + k], t[8 + k], t[12 + k]))
                    assert inverse(c) == o, 'heights must be multiples of 16'
                    bits.put(c[0] + 32768, 16)
                    for k in range(1, 16):
                        if c[k]:
                            bits.put(1, 1)
                            bits.put(c[k] + 32768, 16)
                        else:
                            bits.put(0, 1)
            bits.align()
            for row in block:
                for v in row:
                    expect += struct.pack('<f', v)
    return bits.data(), bytes(expect)


def heights(rng, bx, by, dc_bits, esc_bits):
    bits = Bits()
    out = {}
    for block_y in range(by):
        for block_x in range(bx):
            dc_base = rng.randint(-3000, 3000)
            esc_base = rng.randint(-3000, 3000)
            bits.put(dc_base & 0xFFFF, 16)
            bits.put(dc_bits - 1, 4)
            bits.put(esc_base & 0xFFFF, 16)
            bits.put(esc_bits - 1, 4)
            bits.align()
            # Count width 2: one field per length 1-18; two codes of length 1.
            bits.put(1, 8)
            bits.put(2, 2)
            for _ in range(17):
                bits.put(0, 2)
            bits.put(512, 10)
            bits.put(1023, 10)
            block = [[0.0] * 32 for _ in range(32)]
            for sy in range(8):
                for sx in range(8):
                    c = [0] * 16
                    field = rng.randrange(1 << dc_bits)
                    bits.put(field, dc_bits)
                    c[0] = dc_base + field
                    for k in range(1, 16):
                        if rng.random() < 0.5:
                            bits.put(0, 1)
                        else:
                            field = rng.randrange(1 << esc_bits)
                            bits.put(1, 1)
                            bits.put(field, esc_bits)
                            c[k] = esc_base + field
                    o = inverse(c)
                    for j in range(4):
                        for i in range(4):
                            block[4 * sy + j][4 * sx + i] = o[4 * j + i]
            bits.align()
            out[(block_x, block_y)] = block
    expect = bytearray()
    for block_y in range(by):
        for block_x in range(bx):
            for row in out[(block_x, block_y)]:
                for v in row:
                    expect += struct.pack('<f', v)
    return bits.data(), bytes(expect)


def pack_list(values, width):
    bits = Bits()
    bits.put(len(values), 8)
    if values:
        bits.put(width, 3)
        for v in values:
            bits.put(v, width)
    return bits.data()


# Corner masks whose blend shape takes two pieces (the rest take one).
TWO_PIECE_MASKS = {0, 6, 7, 9, 11, 13, 14, 15}


def tile_layers(types):
    """The high-resolution layers a tile's four corner types ask for: the
    base, then one or two pieces per further run of equal types in corner
    order (corners sorted by type with the terrain's compare-exchanges)."""
    slots = list(range(4))
    for a, b in ((0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)):
        if types[slots[a]] > types[slots[b]]:
            slots[a], slots[b] = slots[b], slots[a]
    layers, k = 1, 1
    while k < 4 and types[slots[k]] == types[slots[0]]:
        k += 1
    while k < 4:
        mask, t = 0, types[slots[k]]
        while k < 4 and types[slots[k]] == t:
            mask |= 1 << slots[k]
            k += 1
        layers += 2 if mask in TWO_PIECE_MASKS else 1
    return layers


def tile_grid(rng, w, h, ntile, types):
    """Random tile ids of a w x h corner grid, stored in 32 x 32 blocks, that
    ask no tile for more than three layers: a tile that would gets the id of
    its lowest-typed other corner in its bottom right corner, which later
    tiles alone share. The last column and row repeat their neighbours."""
    ids = [[rng.randrange(ntile) for _ in range(w)] for _ in range(h)]
    kind = lambda i: types[i] if i < len(types) else 0
    for y in range(h - 1):
        for x in range(w - 1):
            corners = [ids[y][x], ids[y][x + 1], ids[y + 1][x], ids[y + 1][x + 1]]
            if tile_layers([kind(i) for i in corners]) > 3:
                ids[y + 1][x + 1] = min(corners[:3], key=kind)
    out = bytearray()
    for by in range(h // 32):
        for bx in range(w // 32):
            for y in range(32):
                out += bytes(ids[by * 32 + y][bx * 32:bx * 32 + 32])
    return bytes(out)


def chunk(opt):
    """Options: wf, hf (size fields), k, e, colour, s1, s2, seed, flat (a
    height for every corner), shape (a function (x, y) -> height, multiples of
    16), else random heights; types, flags, ids (a function (x, y) -> tile
    id), unchecked (tile ids
    at random, even where a tile needs more than three layers), width (list bits),
    shadows (coded bitmap bytes for every chunk, or absent), shadow_records
    (a (coded bitmap, 128 tile-bit bytes) pair per chunk), shiny (4 floats
    or absent), packed (overrides the packed word)."""
    rng = random.Random(opt.get('seed', 1))
    wf, hf = opt.get('wf', 1), opt.get('hf', 0)
    w, h = (wf + 1) * 32, (hf + 1) * 32
    packed = opt.get('packed', opt.get('k', 5) | 0x80 | 96 << 8 | hf << 16 | wf << 24)
    e, colour, s1, s2 = opt.get('e', 254), opt.get('colour', 0x1234), opt.get('s1', 140), opt.get('s2', 179)
    strip = bytearray(struct.pack('<II', 0x87821134, 17))
    bloat = bytearray(strip)
    strip += bytes([0]) + struct.pack('<IBHBB', packed, e, colour, s1, s2)
    bloat += bytes([0]) + struct.pack('<I', 26) + struct.pack(
        '<IIffHff', w, h, (packed & 0x3F) * 3072.0, e * 282.74334716796875 / 45720, colour,
        s1 * 2 / 255, s2 * 2 / 255)
    if 'flat' in opt:
        bits = Bits()
        expect = bytearray()
        for _ in range((w // 32) * (h // 32)):
            bits.put(opt['flat'] & 0xFFFF, 16)
            bits.put(0, 4)
            bits.put(0, 16)
            bits.put(0, 4)
            bits.put(1, 8)
            bits.put(2, 2)
            for _ in range(17):
                bits.put(0, 2)
            bits.put(512, 10)
            bits.put(1023, 10)
            for _ in range(64):
                bits.put(0, 1)
                for _ in range(15):
                    bits.put(0, 1)
            bits.align()
            expect += struct.pack('<f', opt['flat']) * 1024
        data = bits.data()
    elif 'shape' in opt:
        data, expect = shaped_heights(opt['shape'], w // 32, h // 32)
    else:
        data, expect = heights(rng, w // 32, h // 32, 9, 6)
    strip += bytes([1]) + data
    bloat += bytes([1]) + struct.pack('<I', 4 * w * h) + expect
    types, flags = opt.get('types', [0, 1, 2]), opt.get('flags', [0x41, 0x3C, 0x7F])
    ntile = max(1, min(len(types), len(flags)))
    if 'ids' in opt:
        ids = [[opt['ids'](x, y) for x in range(w)] for y in range(h)]
        tile_ids = bytes(ids[by * 32 + y][bx * 32 + x] for by in range(h // 32)
                         for bx in range(w // 32) for y in range(32) for x in range(32))
    elif opt.get('unchecked'):
        tile_ids = bytes(rng.randrange(ntile) for _ in range(w * h))
    else:
        tile_ids = tile_grid(rng, w, h, ntile, types)
    strip += bytes([2]) + tile_ids
    bloat += bytes([2]) + struct.pack('<I', w * h) + tile_ids
    width = opt.get('width', 7)
    for tag, values in ((4, types), (5, flags)):
        strip += bytes([tag]) + pack_list(values, width)
        bloat += bytes([tag]) + struct.pack('<IB', len(values) + 1, len(values)) + bytes(values)
    variation = bytes(rng.randrange(256) for _ in range(w * h // 4))
    strip += bytes([3]) + variation
    bloat += bytes([3]) + struct.pack('<I', w * h // 4) + variation
    bloat += bytes([9]) + struct.pack('<I', w * h)
    rest = bytearray()
    records = bytearray()
    chunks = (w // 32) * (h // 32)
    if 'shadow_records' in opt:
        for coded, tile_bits in opt['shadow_records']:
            records += struct.pack('<I', len(coded)) + bytes(coded) + bytes(tile_bits)
        strip += bytes([7]) + records
    elif 'shadows' in opt:
        for c in range(chunks):
            coded = bytes(opt['shadows'])
            records += struct.pack('<I', len(coded)) + coded + bytes((c + i) % 256 for i in range(128))
        strip += bytes([7]) + records
    else:
        records = (struct.pack('<I', 0) + bytes(128)) * chunks
    rest += bytes([7]) + struct.pack('<I', len(records)) + records
    if 'shiny' in opt:
        body = bytes([9]) + struct.pack('<4f', *opt['shiny'])
        strip += bytes([3]) + body
        rest += bytes([3]) + struct.pack('<I', 17) + body
    strip += bytes([255])
    rest += bytes([255]) + struct.pack('<I', 0)
    return bytes(strip), bytes(bloat), w * h, bytes(rest)


def dds(size, colours):
    header = struct.pack('<4s7I44x', b'DDS ', 124, 0x81007, size, size, size * size, 0, 0)
    header += struct.pack('<2I4s5I', 32, 4, b'DXT3', 0, 0, 0, 0, 0)
    header += struct.pack('<I16x', 0x1000)
    blocks = size // 4
    body = bytearray()
    for by in range(blocks):
        for bx in range(blocks):
            colour = colours[(bx * 2 // blocks + by * 2 // blocks * 2) % len(colours)]
            body += b'\xff' * 8 + struct.pack('<HHI', colour, colour, 0)
    return header + bytes(body)


def average(block):
    c0, c1, indices = struct.unpack('<HHI', block[8:16])

    def expand(c):
        r, g, b = c >> 11, (c >> 5) & 63, c & 31
        return (r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2)
    a, b = expand(c0), expand(c1)
    palette = [a, b, tuple((2 * x + y + 1) // 3 for x, y in zip(a, b)),
               tuple((x + 2 * y + 1) // 3 for x, y in zip(a, b))]
    r, g, b = palette[indices & 3]
    return ((r - r // 32 + 4) // 8) << 11 | ((g - g // 64 + 2) // 4) << 5 | (b - b // 32 + 4) // 8


def seeds(folder):
    rng = random.Random(7)
    height_dir = os.path.join(folder, 'engine_map_terrain_height_fuzz')
    shadow_dir = os.path.join(folder, 'engine_map_terrain_shadow_fuzz')
    os.makedirs(height_dir, exist_ok=True)
    os.makedirs(shadow_dir, exist_ok=True)
    # Height seeds: one byte of block counts (low nibble x, high nibble y, each less one).
    for name, bx, by, dc, esc in (('one', 1, 1, 12, 8), ('wide', 2, 1, 16, 1), ('tall', 1, 2, 1, 16)):
        data, _ = heights(rng, bx, by, dc, esc)
        with open(os.path.join(height_dir, name), 'wb') as f:
            f.write(bytes([(bx - 1) | (by - 1) << 4]) + data)
    # Import seeds: Stripped chunks, bloated and imported by the target.
    import_dir = os.path.join(folder, 'engine_map_terrain_import_fuzz')
    os.makedirs(import_dir, exist_ok=True)
    for name, opt in (('flat', {'flat': 5, 'wf': 0, 'hf': 0}),
                      ('shiny', {'flat': -8, 'wf': 0, 'hf': 0, 'shadows': [255, 18], 'shiny': [1, 2, 3, 4]}),
                      ('random', {'seed': 4, 'wf': 0, 'hf': 0, 'width': 2, 'types': [1, 2], 'flags': [3, 0]})):
        with open(os.path.join(import_dir, name), 'wb') as f:
            f.write(chunk(opt)[0])
    # Shadow seeds: coded bitmaps of a whole chunk.
    clear = bytes([255, 18]) * 272
    shadow = bytes([0, 255, 18]) * 272
    mixed = bytearray()
    for y in range(272):
        if y % 2:
            mixed += bytes([0, 1, 255, 17])
        else:
            mixed += bytes([100, 72, 100])
    for name, data in (('clear', clear), ('shadow', shadow), ('mixed', bytes(mixed)),
                       ('overshoot', bytes([255, 255])), ('short', bytes([255, 17]))):
        with open(os.path.join(shadow_dir, name), 'wb') as f:
            f.write(data)


def main():
    if sys.argv[1] == 'heights':
        seed, bx, by, dc, esc = (int(a) for a in sys.argv[2:7])
        data, expect = heights(random.Random(seed), bx, by, dc, esc)
        print(data.hex())
        print(expect.hex())
    elif sys.argv[1] == 'chunk':
        import json
        strip, bloat, n, rest = chunk(json.loads(sys.argv[2]))
        print(strip.hex())
        print(bloat.hex())
        print(n)
        print(rest.hex())
    elif sys.argv[1] == 'dds':
        print(dds(int(sys.argv[2]), [int(c, 0) for c in sys.argv[3:]]).hex())
    elif sys.argv[1] == 'average':
        rng = random.Random(int(sys.argv[2]))
        for _ in range(int(sys.argv[3])):
            block = bytes(rng.randrange(256) for _ in range(16))
            print(block.hex(), average(block))
    elif sys.argv[1] == 'seeds':
        seeds(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
