/*
 * Checks the tile blending functions against a second implementation and against small cases
 * worked out by hand. Random blocks go through TrnBlendMerge and TrnBlendMip, the same bytes are
 * sent as hex to a Python script, and both sets of results are compared as text in the order they
 * were made. Layer counts are compared in a similar way with the Python generator of the terrain
 * fixtures. The other cases fix details by hand: a tiny key range, ties between equal corner
 * types, and the rounding of the atlas size.
 */
#include "engine/map/terrain/trnblend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/paths.h"
#include "testing/python.h"

namespace {

// The merge and the mip step written again in Python from their arithmetic.
const char *const kReference = R"PY(
import sys
scale = [1] + [min(0xFFFF, 0x30000 // r) for r in range(1, 440)]
bias = [0x8000] + [0x8000 // scale[r] for r in range(1, 440)]
def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v
def unpack(c): return [c & 31, (c >> 5) & 63, c >> 11]
def colors(h):
    c0 = unpack(h[0] | h[1] << 8); c1 = unpack(h[2] | h[3] << 8)
    pal = [c0, c1, [(2*a + b + 1)//3 for a, b in zip(c0, c1)], [(a + 2*b + 1)//3 for a, b in zip(c0, c1)]]
    idx = int.from_bytes(h[4:8], 'little')
    return [list(pal[(idx >> 2*i) & 3]) for i in range(16)]
def alpha(b, i): return (b[i//2] >> 4*(i & 1)) & 15
def encode(t):
    keys = [c[0] + 5*c[1] + 3*c[2] for c in t]
    lo = min(range(16), key=lambda i: (keys[i], i))
    hi = max(range(16), key=lambda i: (keys[i], i))
    r = keys[hi] - keys[lo]
    pack = lambda c: c[2] << 11 | c[1] << 5 | c[0]
    clo, chi = pack(t[lo]), pack(t[hi])
    swap = chi > clo
    c0, c1 = (chi, clo) if swap else (clo, chi)
    idx = 0
    for i in range(16):
        step = max(0, (s16(keys[i] + bias[r] - keys[lo]) * s16(scale[r])) >> 16)
        idx |= ([0, 2, 3, 1][step] ^ (1 if swap else 0)) << 2*i
    return c0.to_bytes(2, 'little') + c1.to_bytes(2, 'little') + idx.to_bytes(4, 'little')
def merge(b0, b1, b2):
    op = lambda b: all(x == 0xFF for x in b[:8])
    clear = lambda b: all(x == 0 for x in b[:8])
    if op(b2): return b2[8:]
    if clear(b2):
        if op(b1): return b1[8:]
        if clear(b1): return b0[8:]
        seq = [b0, b1]
    else:
        seq = ([b1] if op(b1) else [b0, b1]) + [b2]
    v = colors(seq[0][8:])
    for b in seq[1:]:
        t = colors(b[8:])
        for i in range(16):
            a8 = 17 * alpha(b, i)
            v[i] = [((a8*n + (255 - a8)*o) * 258) >> 16 for n, o in zip(t[i], v[i])]
    return encode(v)
def mip(blocks):
    src = [colors(b) for b in blocks]
    t = []
    for y in range(4):
        for x in range(4):
            b = src[(y >= 2)*2 + (x >= 2)]; sx = (x & 1)*2; sy = (y & 1)*2
            q = [b[sy*4 + sx], b[sy*4 + sx + 1], b[(sy + 1)*4 + sx], b[(sy + 1)*4 + sx + 1]]
            t.append([sum(c[ch] for c in q)//4 for ch in range(3)])
    return encode(t)
for line in sys.stdin:
    kind, hexdata = line.split()
    d = bytes.fromhex(hexdata)
    if kind == 'm': print(merge(d[0:16], d[16:32], d[32:48]).hex())
    else: print(mip([d[i:i+8] for i in range(0, 32, 8)]).hex())
)PY";

// Alpha halves that hit every branch: opaque, clear, and mixed.
void RandomBlock(std::mt19937 *rng, uint8_t block[16]) {
  // Kinds 2 and 3 both get random alpha. Random bytes alone would hardly ever be all 0xFF or all
  // 0, and the shortcuts of TrnBlendMerge would go untested.
  uint32_t kind = (*rng)() % 4;
  for (int i = 0; i < 8; ++i)
    block[i] = kind == 0 ? 0xFF : kind == 1 ? 0 : (uint8_t)(*rng)();
  for (int i = 8; i < 16; ++i)
    block[i] = (uint8_t)(*rng)();
  // Now and then a near-flat colour, so small key ranges occur.
  if ((*rng)() % 4 == 0) {
    // Bytes 8 to 11 are the two end colours, low byte first. They now differ by the lowest blue
    // bit at most, so the keys of this layer span 0 or 1.
    block[10] = block[8] ^ (uint8_t)((*rng)() & 1);
    block[11] = block[9];
  }
}

TEST(TrnBlend, MergeAndMipMatchReference) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The C++ standard fixes the output of mt19937, and it is used here without a distribution, so
  // seed 7 gives the same blocks on each platform.
  std::mt19937 rng(7);
  // Cases are gathered first and sent in one go, so Python starts once for 4000 blocks. ours must
  // grow in step with the lines of input.
  std::string input;
  std::vector<std::string> ours;
  for (int n = 0; n < 3000; ++n) {
    uint8_t stack[48], out[8];
    for (int b = 0; b < 3; ++b)
      RandomBlock(&rng, stack + 16 * b);
    const uint8_t *blocks[3] = {stack, stack + 16, stack + 32};
    TrnBlendMerge(out, blocks);
    input += "m " + HexBytes(stack, 48) + "\n";
    ours.push_back(HexBytes(out, 8));
    // Comparing seven bytes with their neighbours one place on shows that all eight are equal, so
    // a first byte of 0xFF means the top layer is opaque.
    if (stack[32] == 0xFF && !memcmp(stack + 32, stack + 33, 7)) {
      EXPECT_EQ(memcmp(out, stack + 40, 8), 0);  // an opaque top is copied
    }
  }
  for (int n = 0; n < 1000; ++n) {
    uint8_t quad[32], out[8];
    for (uint8_t &b : quad)
      b = (uint8_t)rng();
    const uint8_t *blocks[4] = {quad, quad + 8, quad + 16, quad + 24};
    TrnBlendMip(out, blocks);
    // The script takes a line of any kind but m as a mip case of four 8-byte blocks.
    input += "p " + HexBytes(quad, 32) + "\n";
    ours.push_back(HexBytes(out, 8));
  }
  std::vector<std::string> theirs = PythonRun(kReference, input);
  // The script prints one line for each input line; only with equal counts does index i mean the
  // same case on both sides.
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i)
    ASSERT_EQ(ours[i], theirs[i]) << "case " << i;
}

TEST(TrnBlend, EncodeSmallRangesAndEqualColours) {
  uint16_t texels[16][3];
  for (auto &t : texels)
    t[0] = 10, t[1] = 20, t[2] = 5;
  texels[3][0] = 14;  // key range 4: every step is 0
  uint8_t out[8];
  // The flat texels have key 10 + 5 * 20 + 3 * 5 = 125 and texel 3 has 129. The scale for a range
  // of 4 is 49152, negative as a signed 16-bit value, so no texel rises above step 0.
  TrnBlendEncode(out, texels);
  uint16_t c0 = (uint16_t)(out[0] | out[1] << 8), c1 = (uint16_t)(out[2] | out[3] << 8);
  // The colour with blue 14 packs to the larger number, so it goes first and the indices are
  // flipped. Step 0 then becomes index 1, and sixteen fields of 01 make 0x55555555; even texel 3
  // loses its own colour.
  EXPECT_EQ(c0, (5 << 11 | 20 << 5 | 14));
  EXPECT_EQ(c1, (5 << 11 | 20 << 5 | 10));
  // Step 0 selects the smallest-key colour, here colour 1, for every texel.
  EXPECT_EQ(out[4] | out[5] << 8 | out[6] << 16 | (uint32_t)out[7] << 24, 0x55555555u);
}

TEST(TrnBlend, CornerOrderAndGroups) {
  struct {
    uint8_t types[4];
    uint8_t order;
  } orders[] = {
      {{2, 0, 2, 0}, 1 | 3 << 2 | 2 << 4 | 0 << 6},
      {{0, 0, 0, 0}, 0 | 1 << 2 | 2 << 4 | 3 << 6},
      {{3, 2, 1, 0}, 3 | 2 << 2 | 1 << 4 | 0 << 6},
  };
  // The first case pins the order of ties: corners 1 and 3 have the lowest type, and of the two
  // corners of type 2, corner 2 comes before corner 0.
  for (const auto &c : orders) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.types, c.types + 4)));
    EXPECT_EQ(TrnBlendCornerOrder(c.types), c.order);
  }

  const uint8_t ids[4] = {10, 11, 11, 10}, types[4] = {0, 1, 1, 0};
  TrnBlendGroup g[4];
  // The corner order is 0, 3, 2, 1. Corner 0 gives the base its id, corner 3 joins it, and corners
  // 2 and 1 form the second group with mask 4 | 2 = 6.
  ASSERT_EQ(TrnBlendGroups(ids, types, TrnBlendCornerOrder(types), g), 2u);
  EXPECT_EQ(g[0].tileId, 10);
  EXPECT_EQ(g[1].tileId, 11);
  EXPECT_EQ(g[1].mask, 6);
  uint16_t pieces[2];
  TrnBlendMaskPieces(6, pieces);
  EXPECT_EQ(pieces[0], TRN_PIECE_TURNED | 1);
  EXPECT_EQ(pieces[1], 1);

  // With one type there is no run after the base, so the count is 1 and the other entries of g are
  // left alone.
  const uint8_t one[4] = {4, 4, 4, 4}, flat[4] = {1, 1, 1, 1};
  EXPECT_EQ(TrnBlendGroups(one, flat, TrnBlendCornerOrder(flat), g), 1u);
}

// Every set of four corner types over four types, against the count the
// terrain's fixture generator makes its tiles valid by. Cases from the
// blend's own rules: one type gives the base alone; types (0, 1, 1, 0) a
// group of corners 1 and 2 drawn with two pieces; four types one piece
// each, four layers in all.
TEST(TrnBlend, LayerCountsMatchTheGenerator) {
  std::vector<std::string> lines = PythonRun(
      "import sys, itertools\nsys.path.insert(0, '" + SourcePath("engine/map/terrain/testdata") + "')\nimport trngen\n"
      "print(''.join(str(trngen.tile_layers(t)) for t in itertools.product(range(4), repeat=4)))\n");
  ASSERT_EQ(lines.size(), 1u);
  // One digit for each of the 4^4 type sets, which works because no count needs two digits.
  ASSERT_EQ(lines[0].size(), 256u);
  uint32_t refused = 0;
  // itertools.product varies the last corner fastest, so the top two bits of i are corner 0. For i
  // = 27, binary 00 01 10 11, the types are {0, 1, 2, 3}.
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t types[4] = {(uint8_t)(i >> 6), (uint8_t)(i >> 4 & 3), (uint8_t)(i >> 2 & 3),
                              (uint8_t)(i & 3)};
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(types, types + 4)));
    uint32_t layers = TrnBlendLayerCount(types);
    EXPECT_EQ(layers, (uint32_t)(lines[0][i] - '0'));
    refused += layers > TRN_BLEND_MAX_LAYERS;
  }
  // Shows that the sets include tiles over the layer limit, so the comparison also covers counts
  // the terrain refuses.
  EXPECT_GT(refused, 0u);
  struct {
    uint8_t types[4];
    uint32_t layers;
  } cases[] = {{{1, 1, 1, 1}, 1}, {{0, 1, 1, 0}, 3}, {{0, 1, 2, 3}, 4}, {{0, 0, 1, 1}, 2}};
  // In the last case, corners 2 and 3 form mask 12, which a single piece covers, so there are two
  // layers; mask 6 in the second case needs two pieces and makes three.
  for (const auto &c : cases)
    EXPECT_EQ(TrnBlendLayerCount(c.types), c.layers);
}

TEST(TrnBlend, AtlasDims) {
  struct {
    uint32_t count, across, down;
  } cases[] = {{0, 1, 1}, {1, 2, 1}, {3, 2, 2}, {4, 4, 2}, {7, 4, 2}, {8, 4, 4}, {63, 8, 8}};
  // The blank cell moves the steps: 3 textures fill 2 x 2 exactly, while 4 need 5 cells and so get
  // 8. 63 is the largest count accepted and fills 8 x 8.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    uint32_t across, down;
    TrnBlendAtlasDims(c.count, &across, &down);
    EXPECT_EQ(across, c.across);
    EXPECT_EQ(down, c.down);
  }
}

}  // namespace
