/*
 * Encodes and decodes blocks of sixteen ARGB pixels as DXT colour and alpha halves of two 32-bit
 * words each. An encode writes the alpha half first, when there is one, and may recompute the
 * pixels from the alpha a decoder will read back. It then searches for two RGB 565 endpoints:
 * pixels are scanned into luma/chroma, a line is fitted through them, its ends are quantized, and
 * a walk nudges one channel at a time while the error falls. The plain, SSE2 and AVX2 searches
 * share the palette code and the walk's rules, so they must agree on tie-breaking, index packing
 * and the stopping test. Decoding builds the same palettes, which is why ColorPalette and
 * InterpAlphaValues fix the rounding for both directions.
 */
#include "engine/gr/img/dxt.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Says only that the AVX2 evaluator gets built; whether it may run is decided at run time from
// CpuFeatures.
#define DXT_HAVE_AVX2 1
#endif

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Repeats the top bits in the low ones, so the range ends map exactly: 31 gives 248 | 7 = 255, and
// 16 gives 128 | 4 = 132.
uint32_t Widen5(uint32_t v) {
  return (v << 3) | (v >> 2);
}

// The six-bit counterpart: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
uint32_t Widen6(uint32_t v) {
  return (v << 2) | (v >> 4);
}

uint32_t Blue(uint32_t p) {
  return p & 0xff;
}
uint32_t Green(uint32_t p) {
  return (p >> 8) & 0xff;
}
uint32_t Red(uint32_t p) {
  return (p >> 16) & 0xff;
}
uint32_t Alpha(uint32_t p) {
  return p >> 24;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// Expects nothing above bit 15, since the red field is shifted down without a mask. Alpha comes
// out 0.
uint32_t Widen565(uint32_t c) {
  return Argb(0, Widen5(c >> 11), Widen6((c >> 5) & 0x3f), Widen5(c & 0x1f));
}

// The four palette entries of a colour half, as the decoder builds them.
// With one-bit alpha every entry is opaque except the transparent fourth
// entry of the three-colour mode, which keeps the midpoint colour; otherwise
// the entries carry alpha 0 for the alpha half to fill in.
void ColorPalette(uint32_t palette[4], uint32_t color0, uint32_t color1, bool oneBitAlpha) {
  uint32_t c0 = Widen565(color0);
  uint32_t c1 = Widen565(color1);
  palette[0] = c0;
  palette[1] = c1;
  // The order of the two colours is the only mode flag in the format, so each encoder path must
  // order its endpoints before writing them. Equal colours select the three-colour mode.
  bool fourColor = color0 > color1;
  uint32_t e2 = 0;
  uint32_t e3 = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    uint32_t a = (c0 >> shift) & 0xff;
    uint32_t b = (c1 >> shift) & 0xff;
    if (fourColor) {
      // The thirds are rounded per channel and stay within 255, so nothing carries into the next
      // channel. With a = 255 and b = 0 the entries are 511 / 3 = 170 and 256 / 3 = 85; the
      // three-colour midpoint would be 128.
      e2 |= ((2 * a + b + 1) / 3) << shift;
      e3 |= ((a + 2 * b + 1) / 3) << shift;
    } else {
      e2 |= ((a + b + 1) / 2) << shift;
      e3 |= ((a + b + 1) / 2) << shift;
    }
  }
  palette[2] = e2;
  palette[3] = e3;
  if (oneBitAlpha) {
    for (uint32_t i = 0; i < 4; ++i)
      palette[i] |= 0xff000000u;
    if (!fourColor)
      palette[3] &= 0x00ffffffu;
  }
}

// Builds the eight alpha values that the 3-bit codes select. The order of the endpoints picks the
// mode: a0 > a1 gives six steps between them, otherwise four steps plus fixed 0 and 255. For a0 =
// 255 and a1 = 0, code 2 is (6 * 255 + 3) / 7 = 219 and code 7 is 258 / 7 = 36.
void InterpAlphaValues(uint32_t values[8], uint32_t a0, uint32_t a1) {
  values[0] = a0;
  values[1] = a1;
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i)
      values[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (uint32_t i = 1; i <= 4; ++i)
      values[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    values[6] = 0;
    values[7] = 255;
  }
}

// The 3-bit index of pixel i of an interpolated alpha half (8 bytes).
uint32_t InterpAlphaIndex(const uint8_t *half, uint32_t i) {
  // The codes form two groups of three bytes after the two endpoints, eight pixels to a group.
  // Pixel 9 is read from bytes 5 to 7, shifted right by 3.
  const uint8_t *bits = half + 2 + (i / 8) * 3;
  uint32_t v = bits[0] | (uint32_t)bits[1] << 8 | (uint32_t)bits[2] << 16;
  return (v >> (3 * (i % 8))) & 7;
}

void EncodeExplicitAlpha(uint32_t words[2], const uint32_t pixels[16]) {
  words[0] = 0;
  words[1] = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    // Rounds to the nearest of sixteen levels, which the decoder spreads again by 17: alpha 128
    // gives 2048 / 255 = 8 and comes back as 136, while 255 gives 15 and comes back exact.
    uint32_t nibble = (15 * Alpha(pixels[i]) + 128) / 255;
    words[i / 8] |= nibble << (4 * (i % 8));
  }
}

// Replaces only the alpha byte, so the colours must already be in the pixels. The even pixel of
// each pair sits in the low nibble.
void DecodeExplicitAlpha(uint32_t pixels[16], const uint8_t *half) {
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t nibble = (half[i / 2] >> (4 * (i & 1))) & 0xf;
    pixels[i] = (pixels[i] & 0x00ffffffu) | (17 * nibble) << 24;
  }
}

// Puts the words in the little-endian order the half decoders read, whatever the host's byte
// order.
void WordsToBytes(uint8_t bytes[8], const uint32_t words[2]) {
  BytePutLe32(bytes, words[0]);
  BytePutLe32(bytes + 4, words[1]);
}

// --- Colour half search -------------------------------------------------------
//
// Colours are compared in a luma/chroma space scaled to 24 bits, where the
// distance weights luma twice.

void ToYcc(uint32_t out[3], uint32_t r, uint32_t g, uint32_t b) {
  // Each chroma sum is never negative; unsigned wrap-around cancels out.
  out[0] = 13992 * r + 47053 * g + 4748 * b;
  // The offset is 32896 * 255, the largest amount the negative terms can take away, so the result
  // runs from 0 to 2^24 - 1. A grey of level v lands on 8388480 + v in both chroma channels.
  out[1] = 32897 * b - 7540 * r - 25356 * g + 8388480;
  out[2] = 32897 * r - 29881 * g - 3015 * b + 8388480;
}

uint32_t AbsDiff(uint32_t a, uint32_t b) {
  return a > b ? a - b : b - a;
}

// At most 4 * (2^24 - 1), so sixteen of these still add up below 2^30 and fit signed and unsigned
// 32-bit sums alike.
uint32_t Distance(const uint32_t a[3], const uint32_t b[3]) {
  return 2 * AbsDiff(a[0], b[0]) + AbsDiff(a[1], b[1]) + AbsDiff(a[2], b[2]);
}

uint32_t ClampByte(int64_t v) {
  return v < 0 ? 0 : v > 255 ? 255 : (uint32_t)v;
}

// Truncated toward zero, within the 32-bit range.
uint32_t ClampLine(double v) {
  // Written as a negation so that a NaN also ends here; converting it, or a value out of range, to
  // an integer would be undefined.
  if (!(v > 0.0))
    return 0;
  if (v >= 4294967295.0)
    return 0xffffffffu;
  return (uint32_t)v;
}

// What the search knows about one block. The opaque flags and n are filled first, because the
// scans use them to limit the ranges. The ranges mean something only when n is above 0, and the
// colours of transparent pixels are stored too, so readers must test the flag.
struct ColorSearch {
  uint32_t n;  // opaque pixels
  bool opaque[16];
  uint32_t ycc[16][3];
  int32_t bgr[16][3];
  uint32_t lo[3];  // each channel's range over the opaque pixels
  uint32_t hi[3];
};

// The palette of one endpoint pair in luma/chroma and as blue, green, red.
void PairEntries(const ColorSearch &s, uint32_t color0, uint32_t color1, uint32_t entryYcc[4][3],
                 int32_t entryBgr[4][3]) {
  // The mode has to match the block: four colours exactly when all sixteen pixels are opaque.
  // Equal endpoints are exempt because all their entries are the same colour; ties then go to
  // entry 0, so an opaque pixel cannot end up with index 3.
  if (color0 != color1)
    ASSERT((color0 > color1) == (s.n == 16));
  uint32_t palette[4];
  ColorPalette(palette, color0, color1, false);
  for (uint32_t e = 0; e < 4; ++e) {
    ToYcc(entryYcc[e], Red(palette[e]), Green(palette[e]), Blue(palette[e]));
    entryBgr[e][0] = (int32_t)Blue(palette[e]);
    entryBgr[e][1] = (int32_t)Green(palette[e]);
    entryBgr[e][2] = (int32_t)Red(palette[e]);
  }
}

// Chooses the indices for one endpoint pair; returns the summed distance and
// the signed per-channel sums (source minus entry: blue, green, red).
uint32_t EvaluatePair(const ColorSearch &s, uint32_t color0, uint32_t color1, uint32_t *indices,
                      int32_t sums[3]) {
  bool transparent = s.n < 16;
  uint32_t entryYcc[4][3];
  int32_t entryBgr[4][3];
  PairEntries(s, color0, color1, entryYcc, entryBgr);
  // Index 3 means transparent in the three-colour mode, so opaque pixels may not choose it.
  uint32_t entries = transparent ? 3 : 4;
  uint32_t error = 0;
  uint32_t bits = 0;
  sums[0] = sums[1] = sums[2] = 0;
  for (uint32_t p = 0; p < 16; ++p) {
    if (!s.opaque[p]) {
      bits |= 3u << (2 * p);
      continue;
    }
    uint32_t bestEntry = 0;
    uint32_t bestDist = Distance(s.ycc[p], entryYcc[0]);
    for (uint32_t e = 1; e < entries; ++e) {
      uint32_t d = Distance(s.ycc[p], entryYcc[e]);
      // Strictly closer, so a tie keeps the lower entry. The vector evaluators follow the same
      // rule; otherwise the indices and sums would differ between searches.
      if (d < bestDist) {
        bestDist = d;
        bestEntry = e;
      }
    }
    error += bestDist;
    bits |= bestEntry << (2 * p);
    for (uint32_t c = 0; c < 3; ++c)
      sums[c] += s.bgr[p][c] - entryBgr[bestEntry][c];
  }
  *indices = bits;
  return error;
}

// Three-colour mode (colour0 < colour1) when some pixel is transparent,
// four-colour mode (colour0 > colour1) otherwise.
bool OrderBroken(uint32_t color0, uint32_t color1, bool transparent) {
  // Equal colours count as in order in both modes.
  return transparent ? color0 > color1 : color0 < color1;
}

// Moves one 565 field by one level; channels are numbered blue, green, red. The masks keep a carry
// or borrow out of the neighbouring fields, so a step past the end wraps inside its own field:
// blue 31 moved up becomes 0. The walk keeps such a pair only if it scores better.
uint32_t MoveChannel(uint32_t color, uint32_t channel, bool up) {
  static const uint32_t MASK[3] = {0x001f, 0x07e0, 0xf800};
  static const uint32_t STEP[3] = {0x0001, 0x0020, 0x0800};
  uint32_t moved = up ? color + STEP[channel] : color - STEP[channel];
  return (color & ~MASK[channel] & 0xffff) | (moved & MASK[channel]);
}

// Rounds to the nearest level as Widen5 and Widen6 spread them. Taking off r / 32 first keeps the
// top in range: 255 gives (255 - 7 + 4) >> 3 = 31, where 259 >> 3 would be 32 and spill out of the
// field.
uint32_t Narrow565(uint32_t pixel) {
  uint32_t r = Red(pixel), g = Green(pixel), b = Blue(pixel);
  return ((r - r / 32 + 4) >> 3) << 11 | ((g - g / 64 + 2) >> 2) << 5 | ((b - b / 32 + 4) >> 3);
}

// Marks the pixels at or above the threshold as opaque and counts them.
void FindOpaquePixels(ColorSearch *s, const uint32_t pixels[16], uint32_t threshold) {
  s->n = 0;
  for (uint32_t p = 0; p < 16; ++p) {
    // A threshold of 0 makes all pixels opaque, which leads to the four-colour mode.
    s->opaque[p] = Alpha(pixels[p]) >= threshold;
    s->n += s->opaque[p];
  }
}

// With no opaque pixel: pixel 0's colour just above colour0, every index 3.
void EncodeTransparentHalf(uint32_t words[2], const uint32_t pixels[16]) {
  uint32_t c = Narrow565(pixels[0]);
  // Colour0 below colour1 selects the three-colour mode, where index 3 decodes to alpha 0. Black
  // has nothing below it, so it uses the pair 0 and 1.
  words[0] = c ? (c - 1) | c << 16 : 1u << 16;
  words[1] = 0xffffffffu;
}

// Every pixel in luma/chroma and as its blue, green and red; each channel's
// range over the opaque pixels.
void ScanPixels(ColorSearch *s, const uint32_t pixels[16]) {
  for (uint32_t c = 0; c < 3; ++c) {
    // Inverted start values, so the first opaque pixel sets both ends; with no opaque pixel they
    // would stay inverted.
    s->lo[c] = 0xffffffffu;
    s->hi[c] = 0;
  }
  for (uint32_t p = 0; p < 16; ++p) {
    uint32_t r = Red(pixels[p]), g = Green(pixels[p]), b = Blue(pixels[p]);
    ToYcc(s->ycc[p], r, g, b);
    s->bgr[p][0] = (int32_t)b;
    s->bgr[p][1] = (int32_t)g;
    s->bgr[p][2] = (int32_t)r;
    if (!s->opaque[p])
      continue;
    for (uint32_t c = 0; c < 3; ++c) {
      if (s->ycc[p][c] < s->lo[c])
        s->lo[c] = s->ycc[p][c];
      if (s->ycc[p][c] > s->hi[c])
        s->hi[c] = s->ycc[p][c];
    }
  }
}

// The widest spread, luma counted twice; a later channel wins only when
// strictly wider.
uint32_t PrincipalChannel(const ColorSearch &s) {
  // Doubling luma matches its weight in Distance and stays below 2^25. A ramp from black to white
  // spreads 2 * 16777215 in luma but only 255 in each chroma channel, so luma is chosen.
  uint32_t spread[3] = {2 * (s.hi[0] - s.lo[0]), s.hi[1] - s.lo[1], s.hi[2] - s.lo[2]};
  uint32_t k = 0;
  for (uint32_t c = 1; c < 3; ++c)
    if (spread[c] > spread[k])
      k = c;
  return k;
}

// Fits the other two channels as lines over the principal one k and takes
// the line's ends as the endpoints, in luma/chroma.
void FitEndpoints(const ColorSearch &s, uint32_t k, uint32_t end[2][3]) {
  end[0][k] = s.lo[k];
  end[1][k] = s.hi[k];
  // Both means divide by this, so the block needs at least one opaque pixel; EncodeColorHalf
  // returns earlier when there is none.
  double n = s.n;
  for (uint32_t j = 0; j < 3; ++j) {
    if (j == k)
      continue;
    double sumK = 0.0, sumJ = 0.0;
    for (uint32_t p = 0; p < 16; ++p) {
      if (!s.opaque[p])
        continue;
      sumK += s.ycc[p][k];
      sumJ += s.ycc[p][j];
    }
    double meanK = sumK / n;
    double meanJ = sumJ / n;
    double skk = 0.0, skj = 0.0;
    for (uint32_t p = 0; p < 16; ++p) {
      if (!s.opaque[p])
        continue;
      double dk = s.ycc[p][k] - meanK;
      skk += dk * dk;
      // The mean of j need not be subtracted, because the dk add up to zero. For k values 0 and 10
      // with j values 5 and 25, skk is 50 and skj is 100, so the slope is 2, the intercept 5 and
      // the ends 5 and 25.
      skj += dk * s.ycc[p][j];
    }
    double v0 = meanJ, v1 = meanJ;
    // With hardly any spread along k the slope would be a division by about zero, so both ends
    // keep the mean. A slope steeper than 100 is dropped for the mean as well.
    if (!(skk < 1.0)) {
      double slope = skj / skk;
      if (!(std::fabs(slope) > 100.0)) {
        double intercept = (sumJ - slope * sumK) / n;
        v0 = slope * s.lo[k] + intercept;
        v1 = slope * s.hi[k] + intercept;
      }
    }
    end[0][j] = ClampLine(v0);
    end[1][j] = ClampLine(v1);
  }
}

// Back to RGB 565: the low end rounded down, the high end up; two equal
// colours are moved apart.
void QuantizeEndpoints(const uint32_t end[2][3], uint32_t color[2]) {
  for (uint32_t e = 0; e < 2; ++e) {
    // Needs 64 bits: a 24-bit channel times 65536 takes 40 bits, and the shift by 32 leaves 8-bit
    // levels. The shift must keep the sign, since results can fall just outside a byte: red comes
    // out as -1 for black and 256 for white before clamping.
    int64_t y = end[e][0], cb = end[e][1], cr = end[e][2];
    uint32_t r = ClampByte((y * 65536 + 103197 * cr - 865677082624LL) >> 32);
    uint32_t g = ClampByte((y * 65536 - 12272 * cb - 30688 * cr + 360378793984LL) >> 32);
    uint32_t b = ClampByte((y * 65536 + 121613 * cb - 1020160638976LL) >> 32);
    // Rounding outwards lets the pair enclose the fitted line: a level of 100 becomes 3100 / 255 =
    // 12 at the low end and 3354 / 255 = 13 at the high end.
    if (e == 0)
      color[e] = (31 * r / 255) << 11 | (63 * g / 255) << 5 | (31 * b / 255);
    else
      color[e] = ((31 * r + 254) / 255) << 11 | ((63 * g + 254) / 255) << 5 | ((31 * b + 254) / 255);
  }
  // Only blue changes, and the test on 31 chooses the direction that cannot carry into green.
  // Without this step the search would start with all palette entries the same.
  if (color[0] == color[1]) {
    if ((color[1] & 0x1f) == 0x1f)
      color[0] -= 1;
    else
      color[1] += 1;
  }
}

// Nudges one channel of one endpoint at a time toward the pixels, starting
// from the pair given; a move that helps is tried again from the new best
// pair. Writes the best pair and its indices.
void RefinePair(const ColorSearch &s, const uint32_t start[2], uint32_t words[2]) {
  bool transparent = s.n < 16;
  uint32_t trial[2] = {start[0], start[1]};
  uint32_t bestError = 0xffffffffu;
  uint32_t best[2] = {trial[0], trial[1]};
  uint32_t bestIndices = 0;
  int32_t bestSums[3] = {0, 0, 0};
  // Numbers the next move: t / 2 is the channel and t % 2 the endpoint, so moves 0 to 5 cover
  // blue, green and red, and 6 ends the walk.
  uint32_t t = 0;
  for (;;) {
    uint32_t indices;
    int32_t sums[3];
    uint32_t error = EvaluatePair(s, trial[0], trial[1], &indices, sums);
    if (error < bestError) {
      bestError = error;
      best[0] = trial[0];
      best[1] = trial[1];
      bestIndices = indices;
      bestSums[0] = sums[0];
      bestSums[1] = sums[1];
      bestSums[2] = sums[2];
      // Good enough once the average distance is below 2^19 a pixel. One grey level costs 2 *
      // 65793 + 2 = 131588, so that is just under four levels.
      if (error < (s.n << 19))
        break;
      // The counter already points past the move that produced this pair, so stepping back repeats
      // that move from the new best. The starting pair has no move to repeat and leaves t at 0.
      if (t)
        --t;
    }
    uint32_t channel = t / 2;
    if (channel == 3)
      break;
    uint32_t which = t % 2;
    trial[0] = best[0];
    trial[1] = best[1];
    // A positive sum means the pixels are brighter than their chosen entries in this channel, so
    // the endpoint goes up; zero or below sends it down.
    trial[which] = MoveChannel(best[which], channel, bestSums[channel] > 0);
    // A nudge can make the endpoints cross, which would switch the palette mode and trip the
    // assertion in PairEntries. Swapping restores the order, and the indices are chosen afresh for
    // the swapped pair.
    if (OrderBroken(trial[0], trial[1], transparent)) {
      uint32_t swap = trial[0];
      trial[0] = trial[1];
      trial[1] = swap;
    }
    ++t;
  }
  // Colour0 goes in the low half, where ImgDxtDecodeBlock reads it.
  words[0] = best[0] | best[1] << 16;
  words[1] = bestIndices;
}

// --- The same search without repeated work -------------------------------------
//
// Every pair the search has evaluated scored at least the best error found
// since, so a pair met again cannot win: skipping it leaves the walk and its
// result as they are.

// The sixteen pixels as vector lanes, for the wide evaluation.
struct PixelLanes {
  // The alignment is required by the aligned vector loads in both wide evaluators.
  alignas(32) int32_t ycc[3][16];  // below 2^24
  alignas(32) int32_t opaque[16];  // -1 for an opaque pixel
  int32_t bgrSum[3];               // over the opaque pixels
};

// ScanPixels with the ranges kept in registers and no branch on the pixel
// values, which photographs make unpredictable; fills the lanes too.
void ScanPixelsOnce(ColorSearch *s, PixelLanes *l, const uint32_t pixels[16]) {
  uint32_t loY = 0xffffffffu, loB = 0xffffffffu, loR = 0xffffffffu;
  uint32_t hiY = 0, hiB = 0, hiR = 0;
  int32_t sumB = 0, sumG = 0, sumR = 0;
  for (uint32_t p = 0; p < 16; ++p) {
    // An all-ones or all-zero mask takes the place of the branch: ORing its inverse turns a
    // transparent pixel into the largest value for the minimum, and ANDing it gives 0 for the
    // maximum and the sums.
    uint32_t keep = s->opaque[p] ? 0xffffffffu : 0;
    uint32_t r = Red(pixels[p]), g = Green(pixels[p]), b = Blue(pixels[p]);
    uint32_t *ycc = s->ycc[p];
    ToYcc(ycc, r, g, b);
    uint32_t y = ycc[0], cb = ycc[1], cr = ycc[2];
    s->bgr[p][0] = (int32_t)b;
    s->bgr[p][1] = (int32_t)g;
    s->bgr[p][2] = (int32_t)r;
    l->opaque[p] = (int32_t)keep;
    l->ycc[0][p] = (int32_t)y;
    l->ycc[1][p] = (int32_t)cb;
    l->ycc[2][p] = (int32_t)cr;
    // A transparent pixel offers each range its neutral value.
    loY = std::min(loY, y | ~keep);
    loB = std::min(loB, cb | ~keep);
    loR = std::min(loR, cr | ~keep);
    hiY = std::max(hiY, y & keep);
    hiB = std::max(hiB, cb & keep);
    hiR = std::max(hiR, cr & keep);
    sumB += (int32_t)(b & keep);
    sumG += (int32_t)(g & keep);
    sumR += (int32_t)(r & keep);
  }
  s->lo[0] = loY;
  s->lo[1] = loB;
  s->lo[2] = loR;
  s->hi[0] = hiY;
  s->hi[1] = hiB;
  s->hi[2] = hiR;
  l->bgrSum[0] = sumB;
  l->bgrSum[1] = sumG;
  l->bgrSum[2] = sumR;
}

// FitEndpoints with the principal channel's sums taken once for both lines.
// Every sum adds the same terms in the same order, so the doubles agree.
void FitEndpointsOnce(const ColorSearch &s, uint32_t k, uint32_t end[2][3]) {
  end[0][k] = s.lo[k];
  end[1][k] = s.hi[k];
  double n = s.n;
  double sumK = 0.0;
  for (uint32_t p = 0; p < 16; ++p)
    if (s.opaque[p])
      sumK += s.ycc[p][k];
  double meanK = sumK / n;
  double skk = 0.0;
  // Entries of transparent pixels stay unset; the loop that reads them tests the same flags.
  double dk[16];
  for (uint32_t p = 0; p < 16; ++p) {
    if (!s.opaque[p])
      continue;
    dk[p] = s.ycc[p][k] - meanK;
    skk += dk[p] * dk[p];
  }
  for (uint32_t j = 0; j < 3; ++j) {
    if (j == k)
      continue;
    double sumJ = 0.0, skj = 0.0;
    for (uint32_t p = 0; p < 16; ++p)
      if (s.opaque[p])
        sumJ += s.ycc[p][j];
    double meanJ = sumJ / n;
    for (uint32_t p = 0; p < 16; ++p)
      if (s.opaque[p])
        skj += dk[p] * s.ycc[p][j];
    double v0 = meanJ, v1 = meanJ;
    if (!(skk < 1.0)) {
      double slope = skj / skk;
      if (!(std::fabs(slope) > 100.0)) {
        double intercept = (sumJ - slope * sumK) / n;
        v0 = slope * s.lo[k] + intercept;
        v1 = slope * s.hi[k] + intercept;
      }
    }
    end[0][j] = ClampLine(v0);
    end[1][j] = ClampLine(v1);
  }
}

// Eight one-bit flags spread to the even bits of a 16-bit word.
constexpr std::array<uint16_t, 256> MakeSpread() {
  // Lets a mask of one index bit per pixel be interleaved into 2-bit indices: flags 0b101 become
  // 0x11, and the other bit's word is shifted left by one to fill the gaps.
  std::array<uint16_t, 256> t{};
  for (uint32_t m = 0; m < 256; ++m)
    for (uint32_t i = 0; i < 8; ++i)
      t[m] |= (uint16_t)(((m >> i) & 1) << (2 * i));
  return t;
}
constexpr std::array<uint16_t, 256> SPREAD = MakeSpread();

#ifdef DXT_HAVE_AVX2
// EvaluatePair over eight pixels a vector. Distances stay below 2^27, so the
// signed lanes hold them exactly; ties keep the lower entry as there.
__attribute__((target("avx2"))) uint32_t EvaluatePairAvx2(const ColorSearch &s,
                                                          const PixelLanes &l, uint32_t color0,
                                                          uint32_t color1, uint32_t *indices,
                                                          int32_t sums[3]) {
  uint32_t entryYcc[4][3];
  int32_t entryBgr[4][3];
  PairEntries(s, color0, color1, entryYcc, entryBgr);
  uint32_t entries = s.n < 16 ? 3 : 4;
  // One palette channel per vector, so that a pixel's index can look up its entry's value; lanes 4
  // to 7 are not reached because indices stop at 3.
  __m256i table[3];
  for (uint32_t c = 0; c < 3; ++c)
    table[c] = _mm256_setr_epi32(entryBgr[0][c], entryBgr[1][c], entryBgr[2][c], entryBgr[3][c],
                                 0, 0, 0, 0);
  __m256i error = _mm256_setzero_si256();
  __m256i picked[3] = {error, error, error};
  uint32_t bits = 0;
  for (uint32_t h = 0; h < 2; ++h) {
    __m256i y = _mm256_load_si256((const __m256i *)(l.ycc[0] + 8 * h));
    __m256i cb = _mm256_load_si256((const __m256i *)(l.ycc[1] + 8 * h));
    __m256i cr = _mm256_load_si256((const __m256i *)(l.ycc[2] + 8 * h));
    __m256i best = _mm256_setzero_si256();
    __m256i index = _mm256_setzero_si256();
    for (uint32_t e = 0; e < entries; ++e) {
      __m256i ey = _mm256_set1_epi32((int32_t)entryYcc[e][0]);
      __m256i eb = _mm256_set1_epi32((int32_t)entryYcc[e][1]);
      __m256i er = _mm256_set1_epi32((int32_t)entryYcc[e][2]);
      __m256i dy = _mm256_abs_epi32(_mm256_sub_epi32(y, ey));
      __m256i db = _mm256_abs_epi32(_mm256_sub_epi32(cb, eb));
      __m256i dr = _mm256_abs_epi32(_mm256_sub_epi32(cr, er));
      __m256i d = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(dy, dy), db), dr);
      if (!e) {
        best = d;
        continue;
      }
      // Strictly greater, so the index changes only for a closer entry, as in EvaluatePair.
      __m256i closer = _mm256_cmpgt_epi32(best, d);
      best = _mm256_min_epi32(best, d);
      index = _mm256_blendv_epi8(index, _mm256_set1_epi32((int32_t)e), closer);
    }
    __m256i opaque = _mm256_load_si256((const __m256i *)(l.opaque + 8 * h));
    error = _mm256_add_epi32(error, _mm256_and_si256(best, opaque));
    for (uint32_t c = 0; c < 3; ++c)
      picked[c] = _mm256_add_epi32(
          picked[c], _mm256_and_si256(_mm256_permutevar8x32_epi32(table[c], index), opaque));
    // Forces index 3 on transparent pixels, whose distance and picked colour the mask has already
    // left out.
    index = _mm256_or_si256(index, _mm256_andnot_si256(opaque, _mm256_set1_epi32(3)));
    // Moves index bit 0 into the sign position, where movemask collects one flag per pixel; the
    // next line does the same for bit 1.
    uint32_t low = (uint32_t)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(index, 31)));
    uint32_t high = (uint32_t)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(index, 30)));
    bits |= (uint32_t)(SPREAD[low] | SPREAD[high] << 1) << (16 * h);
  }
  // Lanes 0-3 of the two halves: error and the three picked sums.
  __m256i total = _mm256_hadd_epi32(_mm256_hadd_epi32(error, picked[0]),
                                    _mm256_hadd_epi32(picked[1], picked[2]));
  __m128i sum4 = _mm_add_epi32(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  alignas(16) int32_t out[4];
  _mm_store_si128((__m128i *)out, sum4);
  // Source total minus entry total equals the per-pixel differences summed in EvaluatePair, so
  // only the picked entries need adding here. Lane 0 holds the error, hence the offset of 1.
  for (uint32_t c = 0; c < 3; ++c)
    sums[c] = l.bgrSum[c] - out[c + 1];
  *indices = bits;
  return (uint32_t)out[0];
}
#endif

#ifdef __SSE2__
// Opaque pixels per 4-bit mask.
constexpr uint8_t POP4[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// SSE2 has no 32-bit absolute value. The sign word is 0 or -1, so -5 becomes 4 after the XOR and 5
// after subtracting -1.
__m128i AbsSse2(__m128i v) {
  __m128i sign = _mm_srai_epi32(v, 31);
  return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

// Stands in for the later blend and minimum instructions. Each mask lane must be all ones or all
// zeros, as the comparisons deliver.
__m128i SelectSse2(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// EvaluatePair over four pixels a vector, with the baseline instructions of
// x86-64; the picked entries are counted instead of summed pixel by pixel.
uint32_t EvaluatePairSse2(const ColorSearch &s, const PixelLanes &l, uint32_t color0,
                          uint32_t color1, uint32_t *indices, int32_t sums[3]) {
  uint32_t entryYcc[4][3];
  int32_t entryBgr[4][3];
  PairEntries(s, color0, color1, entryYcc, entryBgr);
  uint32_t entries = s.n < 16 ? 3 : 4;
  __m128i error = _mm_setzero_si128();
  uint32_t count[4] = {0, 0, 0, 0};
  uint32_t low = 0, high = 0;  // index bits 0 and 1, one flag per pixel
  for (uint32_t q = 0; q < 4; ++q) {
    __m128i y = _mm_load_si128((const __m128i *)(l.ycc[0] + 4 * q));
    __m128i cb = _mm_load_si128((const __m128i *)(l.ycc[1] + 4 * q));
    __m128i cr = _mm_load_si128((const __m128i *)(l.ycc[2] + 4 * q));
    __m128i best = _mm_setzero_si128();
    __m128i index = _mm_setzero_si128();
    for (uint32_t e = 0; e < entries; ++e) {
      __m128i dy = AbsSse2(_mm_sub_epi32(y, _mm_set1_epi32((int32_t)entryYcc[e][0])));
      __m128i db = AbsSse2(_mm_sub_epi32(cb, _mm_set1_epi32((int32_t)entryYcc[e][1])));
      __m128i dr = AbsSse2(_mm_sub_epi32(cr, _mm_set1_epi32((int32_t)entryYcc[e][2])));
      __m128i d = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(dy, dy), db), dr);
      if (!e) {
        best = d;
        continue;
      }
      __m128i closer = _mm_cmpgt_epi32(best, d);
      best = SelectSse2(closer, d, best);
      index = SelectSse2(closer, _mm_set1_epi32((int32_t)e), index);
    }
    __m128i opaque = _mm_load_si128((const __m128i *)(l.opaque + 4 * q));
    error = _mm_add_epi32(error, _mm_and_si128(best, opaque));
    for (uint32_t e = 0; e < entries; ++e) {
      __m128i picked = _mm_and_si128(_mm_cmpeq_epi32(index, _mm_set1_epi32((int32_t)e)), opaque);
      // Counting how often each entry is picked leaves one multiplication per entry and channel at
      // the end, in place of a table lookup per pixel.
      count[e] += POP4[_mm_movemask_ps(_mm_castsi128_ps(picked))];
    }
    index = _mm_or_si128(index, _mm_andnot_si128(opaque, _mm_set1_epi32(3)));
    low |= (uint32_t)_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(index, 31))) << (4 * q);
    high |= (uint32_t)_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(index, 30))) << (4 * q);
  }
  // Adds the swapped 64-bit halves, then the swapped neighbours, so that lane 0 holds the sum of
  // all four.
  error = _mm_add_epi32(error, _mm_shuffle_epi32(error, _MM_SHUFFLE(1, 0, 3, 2)));
  error = _mm_add_epi32(error, _mm_shuffle_epi32(error, _MM_SHUFFLE(2, 3, 0, 1)));
  for (uint32_t c = 0; c < 3; ++c) {
    int32_t picked = 0;
    for (uint32_t e = 0; e < entries; ++e)
      picked += (int32_t)count[e] * entryBgr[e][c];
    sums[c] = l.bgrSum[c] - picked;
  }
  *indices = (uint32_t)(SPREAD[low & 0xff] | SPREAD[high & 0xff] << 1) |
             (uint32_t)(SPREAD[low >> 8] | SPREAD[high >> 8] << 1) << 16;
  return (uint32_t)_mm_cvtsi128_si32(error);
}
#endif

// RefinePair's walk, each pair evaluated once at most.
template <typename Evaluate>
void RefinePairOnce(const ColorSearch &s, const uint32_t start[2], uint32_t words[2],
                    Evaluate evaluate) {
  // Makes the same moves as RefinePair and must keep its stopping test and step-back rule. The
  // evaluator must return the error, indices and source-minus-entry sums exactly as EvaluatePair
  // does, since the sums steer the next move.
  bool transparent = s.n < 16;
  uint32_t trial[2] = {start[0], start[1]};
  uint32_t bestError = 0xffffffffu;
  uint32_t best[2] = {trial[0], trial[1]};
  uint32_t bestIndices = 0;
  int32_t bestSums[3] = {0, 0, 0};
  // Longer walks than this are rare; a pair beyond it is only evaluated again.
  uint32_t tried[64];
  uint32_t triedCount = 0;
  uint32_t t = 0;
  for (;;) {
    // Unique for each pair because both colours fit in 16 bits.
    uint32_t key = trial[0] | trial[1] << 16;
    bool seen = false;
    for (uint32_t i = 0; i < triedCount && !seen; ++i)
      seen = tried[i] == key;
    // A pair already tried counts as a move that did not help: the best stays and the walk goes on
    // to the next move. The list starts empty, so the starting pair is evaluated and the best
    // indices get set.
    if (!seen) {
      if (triedCount < arrsize(tried))
        tried[triedCount++] = key;
      uint32_t indices;
      int32_t sums[3];
      uint32_t error = evaluate(trial[0], trial[1], &indices, sums);
      if (error < bestError) {
        bestError = error;
        best[0] = trial[0];
        best[1] = trial[1];
        bestIndices = indices;
        bestSums[0] = sums[0];
        bestSums[1] = sums[1];
        bestSums[2] = sums[2];
        if (error < (s.n << 19))
          break;
        if (t)
          --t;
      }
    }
    uint32_t channel = t / 2;
    if (channel == 3)
      break;
    uint32_t which = t % 2;
    trial[0] = best[0];
    trial[1] = best[1];
    trial[which] = MoveChannel(best[which], channel, bestSums[channel] > 0);
    if (OrderBroken(trial[0], trial[1], transparent)) {
      uint32_t swap = trial[0];
      trial[0] = trial[1];
      trial[1] = swap;
    }
    ++t;
  }
  words[0] = best[0] | best[1] << 16;
  words[1] = bestIndices;
}

// Writes one colour half. Pixels whose alpha is below the threshold become transparent, and a
// single one is enough to put the whole block in the three-colour mode. The scan and the
// refinement must match: only the scan of the other searches fills the lanes their evaluators
// read.
void EncodeColorHalf(uint32_t words[2], const uint32_t pixels[16], uint32_t threshold,
                     uint32_t search) {
  ColorSearch s;
  FindOpaquePixels(&s, pixels, threshold);
  // Must come before the fit, which divides by the number of opaque pixels.
  if (!s.n) {
    EncodeTransparentHalf(words, pixels);
    return;
  }
  uint32_t end[2][3];
  PixelLanes lanes;
  if (search == DXT_SEARCH_PLAIN) {
    ScanPixels(&s, pixels);
    FitEndpoints(s, PrincipalChannel(s), end);
  } else {
    ScanPixelsOnce(&s, &lanes, pixels);
    FitEndpointsOnce(s, PrincipalChannel(s), end);
  }
  uint32_t color[2];
  QuantizeEndpoints(end, color);
  // The quantized ends come in whatever order the fit gave them; the walk expects the order that
  // matches the block's mode.
  if (OrderBroken(color[0], color[1], s.n < 16)) {
    uint32_t swap = color[0];
    color[0] = color[1];
    color[1] = swap;
  }
  switch (search) {
    case DXT_SEARCH_PLAIN:
      RefinePair(s, color, words);
      break;
    case DXT_SEARCH_FAST:
      RefinePairOnce(s, color, words,
                     [&s, &lanes](uint32_t c0, uint32_t c1, uint32_t *indices, int32_t sums[3]) {
#ifdef __SSE2__
                       return EvaluatePairSse2(s, lanes, c0, c1, indices, sums);
#else
                       (void)lanes;
                       return EvaluatePair(s, c0, c1, indices, sums);
#endif
                     });
      break;
#ifdef DXT_HAVE_AVX2
    case DXT_SEARCH_AVX2:
      RefinePairOnce(s, color, words,
                     [&s, &lanes](uint32_t c0, uint32_t c1, uint32_t *indices, int32_t sums[3]) {
                       return EvaluatePairAvx2(s, lanes, c0, c1, indices, sums);
                     });
      break;
#endif
      DEFAULT_FATAL(search);
  }
}

// Picks from the searches that skip repeated pairs; the plain one is used only when a caller asks
// for it.
uint32_t FastestSearch() {
#ifdef DXT_HAVE_AVX2
  if (CpuFeatures() & CPU_AVX2)
    return DXT_SEARCH_AVX2;
#endif
  return DXT_SEARCH_FAST;
}

}  // namespace

void ImgDxtEncodeInterpAlpha(uint32_t words[2], const uint32_t pixels[16]) {
  // Here m and big are the extremes with 0 and 255 left out, while m0 and big0 include them. With
  // no such inner value m stays 255 and big stays 0, and the test below falls through to the
  // six-value branch.
  uint32_t m = 255, big = 0;
  bool has0 = false, has255 = false;
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t a = Alpha(pixels[i]);
    if (a == 0)
      has0 = true;
    else if (a < m)
      m = a;
    if (a == 255)
      has255 = true;
    else if (a > big)
      big = a;
  }
  uint32_t m0 = has0 ? 0 : m;
  uint32_t big0 = has255 ? 255 : big;

  uint32_t alpha0, alpha1;
  uint32_t codes[16];
  // Compares step sizes: a seventh of the full range against a fifth of the inner one. Alphas 0
  // and 10 to 200 give 7 * 190 >= 5 * 200, so eight values win; 0, 255 and 100 to 150 give 350 <
  // 1275, so the six-value mode with its fixed codes wins.
  if (big > m && 7 * (big - m) >= 5 * (big0 - m0)) {
    // Eight values spanning the whole range, 0 and 255 included.
    static const uint32_t remapTable[] = {1, 7, 6, 5, 4, 3, 2, 0};
    // The larger value first selects the eight-value mode in InterpAlphaValues.
    alpha0 = big0;
    alpha1 = m0;
    uint32_t r = big0 - m0;
    for (uint32_t i = 0; i < 16; ++i) {
      // Adding r / 14 rounds to the nearest seventh. With a range of 0 to 200, alpha 60 gives 74 *
      // 7 / 200 = 2, which maps to code 6 and decodes to 57.
      uint32_t index = (Alpha(pixels[i]) - m0 + r / 14) * 7 / r;
      ASSERT(index < arrsize(remapTable));
      codes[i] = remapTable[index];
    }
  } else {
    // Six values between the inner extremes; 0 and 255 have their own codes.
    static const uint32_t remapTable[] = {0, 2, 3, 4, 5, 1};
    // Leaves room for hi = lo + 1 within a byte, so r is at least 1 even when all alphas are equal
    // or only 0 and 255 occur.
    uint32_t lo = m < 254 ? m : 254;
    uint32_t hi = big > lo + 1 ? big : lo + 1;
    uint32_t r = hi - lo;
    alpha0 = lo;
    alpha1 = hi;
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t a = Alpha(pixels[i]);
      if (a == 0) {
        codes[i] = 6;
      } else if (a == 255) {
        codes[i] = 7;
      } else {
        // The same rounding in fifths: with lo 100 and hi 150, alpha 118 gives 23 * 5 / 50 = 2,
        // which maps to code 3 and decodes to 120.
        uint32_t index = (a - lo + r / 10) * 5 / r;
        ASSERT(index <= 5);
        codes[i] = remapTable[index];
      }
    }
  }
  uint32_t bits[2] = {0, 0};
  for (uint32_t i = 0; i < 16; ++i)
    bits[i / 8] |= codes[i] << (3 * (i % 8));
  // The first 24-bit group straddles the words: its low 16 bits follow the endpoints, and its top
  // 8 bits start the second word, ahead of the other group.
  words[0] = alpha0 | alpha1 << 8 | (bits[0] & 0xffff) << 16;
  words[1] = bits[0] >> 16 | bits[1] << 8;
}

void ImgDxtDecodeInterpAlpha(uint32_t pixels[16], const void *alphaHalf) {
  const uint8_t *half = (const uint8_t *)alphaHalf;
  uint32_t values[8];
  InterpAlphaValues(values, half[0], half[1]);
  for (uint32_t i = 0; i < 16; ++i)
    pixels[i] = (pixels[i] & 0x00ffffffu) | values[InterpAlphaIndex(half, i)] << 24;
}

void ImgDxtEncodeSolidAlpha(uint32_t words[2], uint32_t alpha) {
  ASSERT(alpha <= 0xff);
  // Index 0 selects the first endpoint in both modes, so the value is reproduced exactly.
  words[0] = alpha | alpha << 8;
  words[1] = 0;
}

// Encodes a block of one colour without a search. Grey 102 gives blue and red t = 4 and green t =
// 3, so x holds the lower levels, y the upper ones and pos is 4. In the four-colour mode x < y
// forces a swap, pos becomes 8 and index 3 is chosen, which decodes to 102 in all three channels.
void ImgDxtEncodeSolidColor(uint32_t words[2], uint32_t color, bool threeColorAllowed) {
  // Per channel: the level v at or below the value, the value's place between
  // v and v + 1 in twelfths, and the pair of levels (for colour X and Y)
  // whose palette entry lies nearest.
  static const uint32_t SHIFT[3] = {0, 5, 11};
  static const uint32_t BITS[3] = {5, 6, 5};
  uint32_t x = 0, y = 0, u = 0, sum = 0;
  for (uint32_t ch = 0; ch < 3; ++ch) {
    uint32_t c = (color >> (8 * ch)) & 0xff;
    uint32_t v, w0, w1;
    if (BITS[ch] == 5) {
      v = (c - c / 32) / 8;
      w0 = Widen5(v);
      w1 = Widen5(v + 1);
    } else {
      v = (c - c / 64) / 4;
      w0 = Widen6(v);
      w1 = Widen6(v + 1);
    }
    uint32_t t = (c - w0) * 12 / (w1 - w0);
    // Below 2 or from 10 up one level is close enough, and both colours share it. Between these, X
    // takes the nearer level, so the value lies at most half way from X to Y.
    uint32_t first = t < 6 ? v : v + 1;
    uint32_t second = (t < 2 || (t >= 6 && t < 10)) ? v : v + 1;
    x |= first << SHIFT[ch];
    y |= second << SHIFT[ch];
    if (first != second) {
      ++u;
      // Measured from X towards Y, so channels where X took the upper level use 12 - t.
      sum += first == v ? t : 12 - t;
    }
  }
  // One index serves all channels, so their positions are averaged with rounding; channels with
  // equal levels do not care and are left out.
  uint32_t pos = u ? (sum + u / 2) / u : 0;
  // The three-colour midpoint is at 6 twelfths, so it suits positions 5 and 6. It also suits two
  // equal colours, which already mean that mode and whose midpoint is the colour itself.
  bool threeColor = threeColorAllowed && (pos == 5 || pos == 6 || u == 0);
  // Equal colours cannot express the four-colour mode, so one of them moves by one and pos points
  // at the end that keeps the exact colour. White cannot go up, so there X goes down.
  if (!u && !threeColor) {
    if (y != 0xffff) {
      y += 1;
      pos = 0;
    } else {
      x -= 1;
      pos = 12;
    }
  }
  // Puts the colours in the order the mode needs; swapping the ends mirrors the position.
  if (threeColor ? x > y : x <= y) {
    uint32_t swap = x;
    x = y;
    y = swap;
    pos = 12 - pos;
  }
  uint32_t index = threeColor ? 2 : pos < 2 ? 0 : pos < 6 ? 2 : pos < 10 ? 3 : 1;
  words[0] = x | y << 16;
  // Repeats the 2-bit index for all sixteen pixels.
  words[1] = index * 0x55555555u;
}

void ImgDxtDecodeBlock(uint32_t pixels[16], const void *block, uint32_t alphaEnc,
                       uint32_t colorMode) {
  const uint8_t *bytes = (const uint8_t *)block;
  // One-bit alpha blocks are a colour half alone; the other encodings put eight bytes of alpha
  // before it.
  const uint8_t *colorHalf = alphaEnc == DXT_ALPHA_ONEBIT ? bytes : bytes + 8;
  uint32_t palette[4] = {0, 0, 0, 0};
  uint32_t indices = 0;
  if (colorMode != DXT_COLOR_ALPHA_ONLY) {
    uint32_t word0 = ByteGetLe32(colorHalf);
    ColorPalette(palette, word0 & 0xffff, word0 >> 16, alphaEnc == DXT_ALPHA_ONEBIT);
    indices = ByteGetLe32(colorHalf + 4);
  }
  for (uint32_t i = 0; i < 16; ++i)
    pixels[i] = palette[(indices >> (2 * i)) & 3];
  // Runs after the colours are stored, because the alpha decoders keep the colour bits and replace
  // only the alpha.
  switch (alphaEnc) {
    case DXT_ALPHA_ONEBIT:
      break;
    case DXT_ALPHA_EXPLICIT:
      DecodeExplicitAlpha(pixels, bytes);
      break;
    case DXT_ALPHA_INTERP:
      ImgDxtDecodeInterpAlpha(pixels, bytes);
      break;
      DEFAULT_FATAL(alphaEnc);
  }
  if (colorMode == DXT_COLOR_PREMULTIPLIED) {
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t a = Alpha(pixels[i]);
      // Nothing can be divided back out of alpha 0, so such a pixel keeps its stored colour.
      if (!a)
        continue;
      uint32_t rgb[3] = {Red(pixels[i]), Green(pixels[i]), Blue(pixels[i])};
      for (uint32_t c = 0; c < 3; ++c) {
        // Undoes the multiplication with rounding: 50 at alpha 128 gives 12814 / 128 = 100. The
        // clamp is needed because compression can leave a channel above its alpha.
        uint32_t v = (255 * rgb[c] + a / 2) / a;
        rgb[c] = v > 255 ? 255 : v;
      }
      pixels[i] = Argb(a, rgb[0], rgb[1], rgb[2]);
    }
  } else if (colorMode == DXT_COLOR_BRIGHTNESS) {
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t a = Alpha(pixels[i]);
      // Alpha is used up as the brightness factor, and the pixel comes out opaque.
      pixels[i] = Argb(255, (Red(pixels[i]) * a + 128) / 255, (Green(pixels[i]) * a + 128) / 255,
                       (Blue(pixels[i]) * a + 128) / 255);
    }
  }
}

void ImgDxtEncodeBlock(uint32_t words[4], uint32_t *wordCount, uint32_t pixels[16],
                       uint32_t alphaEnc, uint32_t colorMode) {
  // Chosen once, on the first call, and kept for all later ones.
  static const uint32_t s_search = FastestSearch();
  ImgDxtEncodeBlockWith(words, wordCount, pixels, alphaEnc, colorMode, s_search);
}

// Writes 2 or 4 words, alpha half first, or none when only alpha is wanted with the one-bit
// encoding. The pixels are working storage: the brightness and premultiplied modes overwrite them,
// so a caller that needs the originals must keep a copy.
void ImgDxtEncodeBlockWith(uint32_t words[4], uint32_t *wordCount, uint32_t pixels[16],
                           uint32_t alphaEnc, uint32_t colorMode, uint32_t search) {
  ASSERT(alphaEnc <= DXT_ALPHA_INTERP);
#ifdef DXT_HAVE_AVX2
  // The AVX2 code would hit an illegal instruction on a processor without it.
  ASSERT(search != DXT_SEARCH_AVX2 || (CpuFeatures() & CPU_AVX2));
#endif
  *wordCount = 0;
  if (colorMode == DXT_COLOR_BRIGHTNESS) {
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t r = Red(pixels[i]), g = Green(pixels[i]), b = Blue(pixels[i]);
      // The largest channel becomes the brightness and replaces the pixel's own alpha. For (100,
      // 50, 0) it is 100, the colour is scaled up to (255, 128, 0), and the decoder's
      // multiplication gives 100 and 50 back, apart from compression losses.
      uint32_t a = r > g ? r : g;
      a = a > b ? a : b;
      pixels[i] = (pixels[i] & 0x00ffffffu) | a << 24;
    }
  }
  if (alphaEnc == DXT_ALPHA_EXPLICIT) {
    EncodeExplicitAlpha(words, pixels);
    *wordCount = 2;
  } else if (alphaEnc == DXT_ALPHA_INTERP) {
    ImgDxtEncodeInterpAlpha(words, pixels);
    *wordCount = 2;
  }
  if (colorMode == DXT_COLOR_ALPHA_ONLY)
    return;
  if (colorMode == DXT_COLOR_PREMULTIPLIED || colorMode == DXT_COLOR_BRIGHTNESS) {
    // The colour must go with the alpha that the decoder will see.
    if (*wordCount) {
      uint8_t half[8];
      WordsToBytes(half, words);
      if (alphaEnc == DXT_ALPHA_EXPLICIT)
        DecodeExplicitAlpha(pixels, half);
      else
        ImgDxtDecodeInterpAlpha(pixels, half);
    }
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t a = Alpha(pixels[i]);
      uint32_t rgb[3] = {Red(pixels[i]), Green(pixels[i]), Blue(pixels[i])};
      for (uint32_t c = 0; c < 3; ++c) {
        if (colorMode == DXT_COLOR_PREMULTIPLIED) {
          // Uses the decoded alpha: explicit alpha 100 comes back as 102, so colour 200 is stored
          // as 20528 / 255 = 80, and the decoder's 20451 / 102 restores 200.
          rgb[c] = (rgb[c] * a + 128) / 255;
        } else if (!a) {
          // Avoids dividing by zero; the decoder multiplies by this alpha, so the colour would
          // vanish anyway.
          rgb[c] = 0;
        } else {
          uint32_t v = (255 * rgb[c] + a / 2) / a;
          rgb[c] = v > 255 ? 255 : v;
        }
      }
      pixels[i] = Argb(a, rgb[0], rgb[1], rgb[2]);
    }
  }
  // Only the one-bit encoding keeps transparency in the colour half, with alpha 128 and up counted
  // as opaque. The others pass 0, which keeps all pixels opaque and the block in the four-colour
  // mode.
  EncodeColorHalf(words + *wordCount, pixels, alphaEnc == DXT_ALPHA_ONEBIT ? 128 : 0, search);
  *wordCount += 2;
}
