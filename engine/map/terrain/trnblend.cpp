// Blending runs on 5:6:5 integers, never on full colour, so that a far
// chunk's texture is built block by block within the frame budget.
#include "engine/map/terrain/trnblend.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/math.h"

namespace {

// The largest key is 31 + 5 * 63 + 3 * 31 = 439. Both key ranges and smallest keys index the
// tables, so the size must follow the weights.
constexpr uint32_t KEYS = 440;  // B + 5G + 3R of 5:6:5 values, 0 to 439

// Fixed-point factors that place a key on one of four steps between a block's smallest and largest
// key. From a range r of 7 upward, scale[r] is about 3 * 65536 / r, so the full range lands on
// step 3, and bias[r] adds half a step to round to the nearest.
struct EncodeTables {
  uint16_t scale[KEYS], bias[KEYS], identity[KEYS];
  EncodeTables() {
    scale[0] = 1;
    bias[0] = 0x8000;
    identity[0] = 0;
    for (uint32_t r = 1; r < KEYS; ++r) {
      uint32_t s = 0x30000 / r;
      scale[r] = (uint16_t)(s < 0xFFFF ? s : 0xFFFF);
      bias[r] = (uint16_t)(0x8000 / scale[r]);
      identity[r] = (uint16_t)r;
    }
  }
};
const EncodeTables s_tables;

// Indexed by corner mask, bit k standing for corner k. A two-piece row joins the pieces of two
// one-piece rows: mask 7 takes piece 2 from mask 5 and piece 1 from mask 2.
const uint16_t s_maskPieces[16][2] = {
    {TRN_PIECE_TURNED | 0, 0},
    {TRN_PIECE_TURNED | 3, TRN_PIECE_NONE},
    {1, TRN_PIECE_NONE},
    {TRN_PIECE_TURNED | 0, TRN_PIECE_NONE},
    {TRN_PIECE_TURNED | 1, TRN_PIECE_NONE},
    {2, TRN_PIECE_NONE},
    {TRN_PIECE_TURNED | 1, 1},
    {2, 1},
    {3, TRN_PIECE_NONE},
    {TRN_PIECE_TURNED | 3, 3},
    {TRN_PIECE_TURNED | 2, TRN_PIECE_NONE},
    {TRN_PIECE_TURNED | 0, 3},
    {0, TRN_PIECE_NONE},
    {0, TRN_PIECE_TURNED | 3},
    {0, 1},
    {TRN_PIECE_TURNED | 2, 2},
};

void Unpack565(uint16_t c, uint16_t out[3]) {
  out[0] = c & 31;
  out[1] = (c >> 5) & 63;
  out[2] = c >> 11;
}

// The four-colour palette whatever the order of the end colours.
void DecodeColors(const uint8_t *half, uint16_t texels[16][3]) {
  uint16_t pal[4][3];
  Unpack565(ByteGetLe16(half), pal[0]);
  Unpack565(ByteGetLe16(half + 2), pal[1]);
  for (int ch = 0; ch < 3; ++ch) {
    // The added 1 rounds the thirds to the nearest: ends 10 and 14 give 11 and 13.
    pal[2][ch] = (uint16_t)((2 * pal[0][ch] + pal[1][ch] + 1) / 3);
    pal[3][ch] = (uint16_t)((pal[0][ch] + 2 * pal[1][ch] + 1) / 3);
  }
  uint32_t indices = ByteGetLe32(half + 4);
  for (int i = 0; i < 16; ++i)
    memcpy(texels[i], pal[(indices >> (2 * i)) & 3], sizeof(texels[i]));
}

// Two texels share a byte, the even one in the low half: texel 5 is the high half of byte 2.
uint32_t Alpha(const uint8_t *block, int texel) { return (block[texel / 2] >> (4 * (texel & 1))) & 0xF; }

bool AllAlpha(const uint8_t *block, uint8_t byte) {
  for (int i = 0; i < 8; ++i)
    if (block[i] != byte)
      return false;
  return true;
}

}  // namespace

uint8_t TrnBlendCornerOrder(const uint8_t types[4]) {
  uint8_t t[4], c[4] = {0, 1, 2, 3};
  memcpy(t, types, 4);
  static const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  // The exchanges do not keep equal types in corner order: types {2, 0, 2, 0} give corners 1, 3,
  // 2, 0. TrnBlendGroups takes a group's id from its first corner, so another pair order could
  // pick another texture.
  for (const auto &p : pairs) {
    if (t[p[0]] > t[p[1]]) {
      uint8_t x = t[p[0]];
      t[p[0]] = t[p[1]];
      t[p[1]] = x;
      x = c[p[0]];
      c[p[0]] = c[p[1]];
      c[p[1]] = x;
    }
  }
  return (uint8_t)(c[0] | c[1] << 2 | c[2] << 4 | c[3] << 6);
}

void TrnBlendMaskPieces(uint32_t mask, uint16_t pieces[2]) {
  ASSERT(mask < 16);
  pieces[0] = s_maskPieces[mask][0];
  pieces[1] = s_maskPieces[mask][1];
}

uint32_t TrnBlendGroups(const uint8_t ids[4], const uint8_t types[4], uint8_t order, TrnBlendGroup groups[4]) {
  uint32_t corner[4];
  for (int i = 0; i < 4; ++i)
    corner[i] = (order >> (2 * i)) & 3;
  groups[0] = TrnBlendGroup{ids[corner[0]], 0};
  uint32_t n = 1, k = 1;
  // Corners of the base type add no mask, since the base lies under the whole tile.
  while (k < 4 && types[corner[k]] == types[corner[0]])
    ++k;
  while (k < 4) {
    uint8_t type = types[corner[k]];
    TrnBlendGroup g = {ids[corner[k]], 0};
    // Relies on an order sorted by type; otherwise one type could split into two groups. Types {0,
    // 1, 1, 0} come as corners 0, 3, 2, 1 and give one group with mask 4 | 2 = 6.
    for (; k < 4 && types[corner[k]] == type; ++k)
      g.mask |= (uint8_t)(1 << corner[k]);
    groups[n++] = g;
  }
  return n;
}

uint32_t TrnBlendLayerCount(const uint8_t types[4]) {
  // Only the types decide the groups; the ids are placeholders.
  const uint8_t ids[4] = {0, 0, 0, 0};
  TrnBlendGroup groups[4];
  uint32_t n = TrnBlendGroups(ids, types, TrnBlendCornerOrder(types), groups);
  uint32_t layers = 1;
  // The base is already counted as one layer. Its mask 0 must not be looked up, as that row has
  // two pieces.
  for (uint32_t i = 1; i < n; ++i) {
    uint16_t pieces[2];
    TrnBlendMaskPieces(groups[i].mask, pieces);
    layers += pieces[1] == TRN_PIECE_NONE ? 1 : 2;
  }
  return layers;
}

void TrnBlendEncode(uint8_t out[8], const uint16_t texels[16][3]) {
  uint32_t keys[16], lo = 0, hi = 0;
  for (int i = 0; i < 16; ++i) {
    keys[i] = texels[i][0] + 5u * texels[i][1] + 3u * texels[i][2];
    // Ties keep the first smallest key but the last largest one, which decides the end colours
    // when different colours share a key.
    if (keys[i] < keys[lo])
      lo = (uint32_t)i;
    if (keys[i] >= keys[hi])
      hi = (uint32_t)i;
  }
  uint32_t minKey = keys[lo], range = keys[hi] - minKey;
  auto pack = [&](uint32_t i) {
    return (uint16_t)(texels[i][2] << 11 | texels[i][1] << 5 | texels[i][0]);
  };
  uint16_t cLo = pack(lo), cHi = pack(hi);
  // DXT1 has four colours only while the first end colour is the larger number. Equal end colours
  // mean a range of 0, where each index stays 0, so the transparent index of the three-colour mode
  // is not used.
  bool swap = cHi > cLo;
  uint16_t c0 = swap ? cHi : cLo, c1 = swap ? cLo : cHi;
  // The palette holds both ends before the two mixes, so steps from the smallest to the largest
  // key read 0, 2, 3, 1. Flipping the low bit swaps the ends and the mixes together.
  static const uint32_t indexOfStep[4] = {0, 2, 3, 1};
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    // A texel 16 above the smallest key in a range of 30 gives (16 + 5) * 6553 = 137613, which the
    // shift turns into step 2. The sum stays within 3.5 steps, so indexOfStep is not overrun.
    int16_t a = (int16_t)(uint16_t)(keys[i] + s_tables.bias[range] - s_tables.identity[minKey]);
    int16_t b = (int16_t)s_tables.scale[range];
    int32_t step = ((int32_t)a * (int32_t)b) >> 16;
    // The scale is read as signed, so ranges 1 to 6, with scales of 0x8000 and more, give steps of
    // 0 or less, as does the bias of range 0. Such a block takes the smallest-key colour
    // throughout.
    if (step < 0)
      step = 0;
    uint32_t index = indexOfStep[step] ^ (swap ? 1u : 0u);
    indices |= index << (2 * i);
  }
  BytePutLe16(out, c0);
  BytePutLe16(out + 2, c1);
  BytePutLe32(out + 4, indices);
}

void TrnBlendMerge(uint8_t out[8], const uint8_t *const blocks[3]) {
  const uint8_t *b0 = blocks[0], *b1 = blocks[1], *b2 = blocks[2];
  bool b1Opaque = AllAlpha(b1, 0xFF), b1Clear = AllAlpha(b1, 0);
  // An opaque top hides the rest, so its colour half is copied without the loss of encoding again.
  if (AllAlpha(b2, 0xFF)) {
    memcpy(out, b2 + 8, 8);
    return;
  }
  const uint8_t *list[3];
  uint32_t n = 0;
  if (AllAlpha(b2, 0)) {
    if (b1Opaque || b1Clear) {
      memcpy(out, (b1Opaque ? b1 : b0) + 8, 8);
      return;
    }
    list[n++] = b0;
    list[n++] = b1;
  } else {
    // An opaque middle block hides the bottom one and becomes the start of the blend; the alpha of
    // list[0] is not applied.
    if (!b1Opaque)
      list[n++] = b0;
    list[n++] = b1;
    list[n++] = b2;
  }
  uint16_t value[16][3], top[16][3];
  DecodeColors(list[0] + 8, value);
  for (uint32_t k = 1; k < n; ++k) {
    DecodeColors(list[k] + 8, top);
    for (int i = 0; i < 16; ++i) {
      // Alpha 0 to 15 becomes 0 to 255, and * 258 >> 16 stands in for the division by 255. Alpha 0
      // keeps the value below and alpha 15 gives exactly the top value.
      uint32_t a8 = 17 * Alpha(list[k], i);
      for (int ch = 0; ch < 3; ++ch)
        value[i][ch] = (uint16_t)(((a8 * top[i][ch] + (255 - a8) * value[i][ch]) * 258) >> 16);
    }
  }
  TrnBlendEncode(out, value);
}

void TrnBlendMip(uint8_t out[8], const uint8_t *const blocks[4]) {
  uint16_t src[4][16][3], texels[16][3];
  for (int b = 0; b < 4; ++b)
    DecodeColors(blocks[b], src[b]);
  for (int y = 0; y < 4; ++y) {
    // For x = 3, y = 0 the source is block 1, the top right one, and its texels 2, 3, 6 and 7.
    for (int x = 0; x < 4; ++x) {
      // Texel (x, y) of the new block covers 2 x 2 texels of one source block.
      int b = (y >= 2) * 2 + (x >= 2), sx = (x & 1) * 2, sy = (y & 1) * 2;
      for (int ch = 0; ch < 3; ++ch) {
        uint32_t sum = src[b][sy * 4 + sx][ch] + src[b][sy * 4 + sx + 1][ch] + src[b][(sy + 1) * 4 + sx][ch] +
                       src[b][(sy + 1) * 4 + sx + 1][ch];
        texels[y * 4 + x][ch] = (uint16_t)(sum / 4);
      }
    }
  }
  TrnBlendEncode(out, texels);
}

void TrnBlendAtlasDims(uint32_t count, uint32_t *across, uint32_t *down) {
  ASSERT(count <= 63);
  // The blank cell counts too: 4 textures need 5 cells, rounded up to 8, laid out 4 x 2. An odd
  // power of two gives the extra doubling to the width.
  uint32_t cells = count + 1;
  if (!MathIsPow2(cells))
    cells = 1u << (MathHighBitPos(cells) + 1);
  uint32_t l = MathHighBitPos(cells);
  *across = 1u << (l - l / 2);
  *down = 1u << (l / 2);
}
