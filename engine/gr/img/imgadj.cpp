/*
 * Applies a colour matrix in place to each mip level of an image, and builds such matrices. Each
 * supported format has a static adjuster object that enters itself in a shared table on
 * construction; ImgAdjustColor looks one up by format, turns the float matrix into 16.16 fixed
 * point and runs the adjuster level by level. Packed formats are adjusted pixel by pixel, most
 * block formats through their endpoints, and one by decoding and encoding again. The matrix
 * builders multiply onto what the matrix already holds, so a caller starts from
 * ImgAdjMatrixIdentity.
 */
#include "engine/gr/img/imgadj.h"

#include <climits>
#include <cstddef>
#include <cmath>

#include "base/rtl/hash.h"
#include "engine/gr/img/dxt.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgprec.h"

namespace {

// Table key: the format number is both the hash and the identity, so one adjuster serves each
// format.
class CImgAdjKey {
public:
  uint32_t m_format;

  explicit CImgAdjKey(uint32_t format) : m_format(format) {}
  uint32_t GetHash() const { return m_format; }
  bool operator==(const CImgAdjKey &key) const { return m_format == key.m_format; }
};

class CImgAdjuster : public CImgAdjKey {
public:
  // The table chains adjusters through this member, which ties an entry to its object's address;
  // hence no copying.
  THashLink m_link;

  explicit CImgAdjuster(uint32_t format);
  virtual ~CImgAdjuster();
  CImgAdjuster(const CImgAdjuster &) = delete;
  CImgAdjuster &operator=(const CImgAdjuster &) = delete;

  // Rewrites one level in place; m holds three rows of three factors and an offset, all 16.16,
  // with rows and columns ordered blue, green, red.
  virtual void Adjust(void *bits, Coord2u dims, const int32_t m[IMG_ADJ_MATRIX_ENTRIES]) const = 0;
};

using AdjTable = THashTable<CImgAdjuster, CImgAdjKey>;

// Built by the first adjuster that registers, so it outlives them all.
AdjTable &Registry() {
  static AdjTable s_adjRegistry;
  return s_adjRegistry;
}

CImgAdjuster::CImgAdjuster(uint32_t format) : CImgAdjKey(format) {
  AdjTable &table = Registry();
  // The first adjuster to register finds no slots and sets the table up; this must come before the
  // first HashAdd.
  if (!table.SlotCount()) {
    table.m_maxSlots = 1024;
    // Measured from the CImgAdjuster base, so the offset holds for every derived class.
    table.SetLinkOffset((uint32_t)((uintptr_t)&m_link - (uintptr_t)this), 8);
  }
  table.HashAdd(this, GetHash());
}

CImgAdjuster::~CImgAdjuster() {
  Registry().Unlink(this);
}

// Channels 0 (blue) to 2 (red) of one colour, 0 to 255 each.
struct AdjColor {
  uint32_t c[3];
};

// The sums wrap as the 32-bit sums they are; only the clamp gives meaning
// to out-of-range results.
AdjColor AdjustPixel(const int32_t m[IMG_ADJ_MATRIX_ENTRIES], const AdjColor &in) {
  AdjColor out;
  for (uint32_t k = 0; k < 3; ++k) {
    const int32_t *row = m + 4 * k;
    uint32_t sum = (uint32_t)row[0] * in.c[0] + (uint32_t)row[1] * in.c[1] +
                   (uint32_t)row[2] * in.c[2] + (uint32_t)row[3];
    int32_t s = (int32_t)sum;
    // 0xFFFFFF is just below 256.0 in 16.16, so the shift yields at most 255. With factor 2.0 and
    // offset -128.0, an input of 200 gives 272.0 and is limited to 255, while 50 gives -28.0 and
    // becomes 0.
    if (s > 0xFFFFFF)
      s = 0xFFFFFF;
    else if (s < 0)
      s = 0;
    out.c[k] = (uint32_t)s >> 16;
  }
  return out;
}

// The weights add up to 65793, slightly over 65536, so that the truncating shift returns a grey
// unchanged: 255 * 65793 is 0xFFFFFF, which shifts down to 255.
uint32_t Luminance(const AdjColor &color) {
  return (color.c[2] * 14443 + color.c[1] * 46649 + color.c[0] * 4701) >> 16;
}

uint32_t Up4(uint32_t v) {
  return ImgPrecUp8(IMG_PREC_UP_8_4, v);
}
uint32_t Up5(uint32_t v) {
  return ImgPrecUp8(IMG_PREC_UP_8_5, v);
}
uint32_t Up6(uint32_t v) {
  return ImgPrecUp8(IMG_PREC_UP_8_6, v);
}
uint32_t Dn4(uint32_t v) {
  return ImgPrecDn8(IMG_PREC_DN_4_8, v);
}
uint32_t Dn5(uint32_t v) {
  return ImgPrecDn8(IMG_PREC_DN_5_8, v);
}
uint32_t Dn6(uint32_t v) {
  return ImgPrecDn8(IMG_PREC_DN_6_8, v);
}

// Blue sits in the low five bits and red in the top five, matching channel order 0 to 2.
AdjColor From565(uint32_t v) {
  return {{Up5(v & 31), Up6((v >> 5) & 63), Up5(v >> 11)}};
}
uint32_t To565(const AdjColor &color) {
  return Dn5(color.c[2]) << 11 | Dn6(color.c[1]) << 5 | Dn5(color.c[0]);
}

// Packed pixel layouts.
enum AdjLayout : uint32_t {
  ADJ_32,
  ADJ_4444,
  ADJ_1555,
  ADJ_888,
  ADJ_565,
  ADJ_555,
  ADJ_AL88,
  ADJ_AL44,
  ADJ_L8,
};

// Handles formats whose pixels take whole bytes and lie without row padding, since a level is
// walked as one run of width times height pixels.
class CImgAdjPacked : public CImgAdjuster {
public:
  CImgAdjPacked(uint32_t format, AdjLayout layout) : CImgAdjuster(format), m_layout(layout) {}

  void Adjust(void *bits, Coord2u dims, const int32_t m[IMG_ADJ_MATRIX_ENTRIES]) const override {
    uint32_t bytes = ImgFmtGetBitCount(m_format) / 8;
    uint8_t *p = (uint8_t *)bits;
    size_t count = (size_t)dims.x * dims.y;
    for (size_t i = 0; i < count; ++i, p += bytes)
      AdjustOne(p, m);
  }

private:
  AdjLayout m_layout;

  void AdjustOne(uint8_t *p, const int32_t *m) const {
    switch (m_layout) {
      case ADJ_32:
      case ADJ_888: {
        // Only three bytes are written back, so the fourth byte of a 32-bit pixel keeps its value.
        AdjColor out = AdjustPixel(m, {{p[0], p[1], p[2]}});
        for (uint32_t k = 0; k < 3; ++k)
          p[k] = (uint8_t)out.c[k];
        break;
      }
      case ADJ_4444: {
        uint32_t v = ByteGetLe16(p);
        AdjColor out = AdjustPixel(m, {{Up4(v & 15), Up4((v >> 4) & 15), Up4((v >> 8) & 15)}});
        BytePutLe16(p, (v & 0xF000) | Dn4(out.c[2]) << 8 | Dn4(out.c[1]) << 4 | Dn4(out.c[0]));
        break;
      }
      case ADJ_1555:
      case ADJ_555: {
        uint32_t v = ByteGetLe16(p);
        AdjColor out = AdjustPixel(m, {{Up5(v & 31), Up5((v >> 5) & 31), Up5((v >> 10) & 31)}});
        // The 1555 layout keeps its top bit; for 555 that bit is written as zero.
        uint32_t top = m_layout == ADJ_1555 ? v & 0x8000 : 0;
        BytePutLe16(p, top | Dn5(out.c[2]) << 10 | Dn5(out.c[1]) << 5 | Dn5(out.c[0]));
        break;
      }
      case ADJ_565:
        BytePutLe16(p, To565(AdjustPixel(m, From565(ByteGetLe16(p)))));
        break;
      case ADJ_AL88:
      case ADJ_L8:
        // Grey goes through the matrix as three equal channels and is folded back to one. For AL88
        // the second byte is left alone.
        p[0] = (uint8_t)Luminance(AdjustPixel(m, {{p[0], p[0], p[0]}}));
        break;
      case ADJ_AL44: {
        uint32_t l = Up4(p[0] & 15);
        // The high nibble is kept; the low one is widened to 8 bits for the matrix and narrowed
        // again.
        p[0] = (uint8_t)((p[0] & 0xF0) | Dn4(Luminance(AdjustPixel(m, {{l, l, l}}))));
        break;
      }
    }
  }
};

// New endpoints for a colour half; the indices follow when the endpoints
// have to change places to keep the block's mode.
void AdjustColorHalf(uint8_t *half, const int32_t *m, bool mayBeThreeColor) {
  uint32_t word0 = ByteGetLe32(half);
  uint32_t indices = ByteGetLe32(half + 4);
  uint32_t e0 = word0 & 0xFFFF;
  uint32_t e1 = word0 >> 16;
  // In DXT1 the order of the endpoints selects the mode: first greater than second means four
  // colours, otherwise three plus transparent. The other formats pass false because their colour
  // half has four colours in either order.
  bool threeColor = mayBeThreeColor && e1 >= e0;
  uint32_t n0 = To565(AdjustPixel(m, From565(e0)));
  uint32_t n1 = To565(AdjustPixel(m, From565(e1)));
  if (threeColor) {
    // Three-colour mode needs n0 <= n1, and equal endpoints already satisfy that. The mask below
    // flips the low bit just where the high bit is clear: index byte 0xE4 (3, 2, 1, 0 from the
    // top) becomes 0xE1 (3, 2, 0, 1).
    if (n0 > n1) {
      uint32_t swap = n0;
      n0 = n1;
      n1 = swap;
      // 0 and 1 change places; 2 (the midpoint) and 3 (transparent) stay.
      indices ^= ~(indices >> 1) & 0x55555555u;
    }
  } else if (n0 == n1) {
    // Equal endpoints would put a DXT1 block into three-colour mode, where index 3 is transparent.
    // Pointing every pixel at endpoint 0 keeps the block opaque.
    indices = 0;
  } else if (n0 < n1) {
    uint32_t swap = n0;
    n0 = n1;
    n1 = swap;
    // Swapping the endpoints mirrors the whole ramp, so 0 trades with 1 and 2 with 3: index byte
    // 0xE4 becomes 0xB1.
    indices ^= 0x55555555u;
  }
  BytePutLe32(half, n0 | n1 << 16);
  BytePutLe32(half + 4, indices);
}

// Adjusts just the two stored endpoints of each block; the in-between colours follow because the
// decoder interpolates them, so no block is encoded anew.
class CImgAdjDxt : public CImgAdjuster {
public:
  using CImgAdjuster::CImgAdjuster;

  void Adjust(void *bits, Coord2u dims, const int32_t m[IMG_ADJ_MATRIX_ENTRIES]) const override {
    bool dxt1 = m_format == GR_FORMAT_DXT1;
    uint32_t blockBytes = dxt1 ? 8 : 16;
    uint8_t *block = (uint8_t *)bits;
    // Partial blocks count as whole ones: a 5x3 level has 2x1 blocks.
    size_t count = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    // A DXT1 block is all colour; in the 16-byte formats the first 8 bytes hold alpha and stay
    // untouched.
    for (size_t i = 0; i < count; ++i, block += blockBytes)
      AdjustColorHalf(dxt1 ? block : block + 8, m, dxt1);
  }
};

// Unpacks each 16-byte block to pixels, adjusts them and encodes the block again in the same alpha
// and colour modes.
class CImgAdjDxtl : public CImgAdjuster {
public:
  using CImgAdjuster::CImgAdjuster;

  void Adjust(void *bits, Coord2u dims, const int32_t m[IMG_ADJ_MATRIX_ENTRIES]) const override {
    uint8_t *block = (uint8_t *)bits;
    size_t count = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    for (size_t i = 0; i < count; ++i, block += 16) {
      uint32_t pixels[16];
      ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
      for (uint32_t &pixel : pixels) {
        AdjColor out = AdjustPixel(m, {{pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF}});
        // Alpha in the top byte is carried over from the decoded pixel.
        pixel = (pixel & 0xFF000000u) | out.c[2] << 16 | out.c[1] << 8 | out.c[0];
      }
      uint32_t words[4];
      uint32_t wordCount;
      ImgDxtEncodeBlock(words, &wordCount, pixels, DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
      for (uint32_t w = 0; w < wordCount; ++w)
        BytePutLe32(block + 4 * w, words[w]);
    }
  }
};

// Constructing these objects is what registers them. A new format needs an object here, or the
// lookup in ImgAdjustColor finds nothing.
CImgAdjPacked s_adjArgb8888(GR_FORMAT_ARGB8888, ADJ_32);
CImgAdjPacked s_adjXrgb8888(GR_FORMAT_XRGB8888, ADJ_32);
CImgAdjPacked s_adjArgb4444(GR_FORMAT_ARGB4444, ADJ_4444);
CImgAdjPacked s_adjArgb1555(GR_FORMAT_ARGB1555, ADJ_1555);
CImgAdjPacked s_adjRgb888(GR_FORMAT_RGB888, ADJ_888);
CImgAdjPacked s_adjRgb565(GR_FORMAT_RGB565, ADJ_565);
CImgAdjPacked s_adjRgb555(GR_FORMAT_RGB555, ADJ_555);
CImgAdjPacked s_adjAl88(GR_FORMAT_AL88, ADJ_AL88);
CImgAdjPacked s_adjAl44(GR_FORMAT_AL44, ADJ_AL44);
CImgAdjPacked s_adjAl8(GR_FORMAT_AL8, ADJ_L8);
CImgAdjPacked s_adjL8(GR_FORMAT_L8, ADJ_L8);
CImgAdjDxt s_adjDxt1(GR_FORMAT_DXT1);
CImgAdjDxt s_adjDxt2(GR_FORMAT_DXT2);
CImgAdjDxt s_adjDxt3(GR_FORMAT_DXT3);
CImgAdjDxt s_adjDxt4(GR_FORMAT_DXT4);
CImgAdjDxt s_adjDxt5(GR_FORMAT_DXT5);
CImgAdjDxtl s_adjDxtl(GR_FORMAT_DXTL);

// Truncated toward zero; values no 32-bit fixed-point number holds are
// limited rather than left to the conversion.
int32_t ToFixed(float value) {
  float scaled = value * 65536.0f;
  // Written as a negated comparison so that NaN, which fails every comparison, lands here too and
  // becomes 0. In range, 1.5 gives 98304.
  if (!(scaled > -2147483648.0f))
    return scaled != scaled ? 0 : INT32_MIN;
  if (scaled >= 2147483648.0f)
    return INT32_MAX;
  return (int32_t)scaled;
}

}  // namespace

// Changes the levels in place. The format must be a colour or luminance one, not paletted, and
// have a registered adjuster; levelBits needs one pointer per level, largest first.
void ImgAdjustColor(void *const *levelBits, uint32_t format, Coord2u dims, uint32_t levels,
                    const float matrix[IMG_ADJ_MATRIX_ENTRIES]) {
  ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
  ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
  ASSERT(levels);
  ASSERT(matrix);
  const AdjTable &table = Registry();
  const CImgAdjuster *adj = table.SlotCount() ? table.Find(CImgAdjKey(format)) : nullptr;
  ASSERT(adj);
  int32_t fixed[IMG_ADJ_MATRIX_ENTRIES];
  for (uint32_t i = 0; i < IMG_ADJ_MATRIX_ENTRIES; ++i)
    fixed[i] = ToFixed(matrix[i]);
  for (uint32_t level = 0; level < levels; ++level) {
    adj->Adjust(levelBits[level], dims, fixed);
    // Each side halves but stops at 1: 8x2, 4x1, 2x1, 1x1.
    dims = Coord2u(ImgMax1(dims.x / 2), ImgMax1(dims.y / 2));
  }
}

uint32_t ImgAdjusterCount() {
  const AdjTable &table = Registry();
  uint32_t count = 0;
  for (const CImgAdjuster *a = table.Head(); a; a = table.Next(a))
    ++count;
  return count;
}

void ImgAdjMatrixIdentity(float matrix[IMG_ADJ_MATRIX_ENTRIES]) {
  // Entries 0, 5 and 10 are the diagonal of the 3x4 matrix.
  for (uint32_t i = 0; i < IMG_ADJ_MATRIX_ENTRIES; ++i)
    matrix[i] = i % 5 ? 0.0f : 1.0f;
}

void ImgAdjMatrixBrightnessContrastRgb(float b0, float b1, float b2, float contrast,
                                       float matrix[IMG_ADJ_MATRIX_ENTRIES]) {
  const float b[3] = {b0, b1, b2};
  float rows[IMG_ADJ_MATRIX_ENTRIES] = {};
  for (uint32_t k = 0; k < 3; ++k) {
    rows[5 * k] = contrast;
    // The offset pivots contrast around mid-grey: with b 0 and contrast 2 it is -128, so 128 maps
    // to 2 * 128 - 128 = 128. A brightness of 0.5 adds 128.
    rows[4 * k + 3] = (2.0f * b[k] + 1.0f - contrast) * 128.0f;
  }
  ImgAdjMatrixConcat(rows, matrix);
}

void ImgAdjMatrixBrightnessContrast(float brightness, float contrast,
                                    float matrix[IMG_ADJ_MATRIX_ENTRIES]) {
  ImgAdjMatrixBrightnessContrastRgb(brightness, brightness, brightness, contrast, matrix);
}

// The factors apply to blue, green and red in that order, after whatever the matrix already does.
void ImgAdjMatrixScale(float s0, float s1, float s2, float matrix[IMG_ADJ_MATRIX_ENTRIES]) {
  const float rows[IMG_ADJ_MATRIX_ENTRIES] = {s0, 0, 0, 0, 0, s1, 0, 0, 0, 0, s2, 0};
  ImgAdjMatrixConcat(rows, matrix);
}

// Hue is an angle in radians, turning colours about the grey axis; saturation scales the distance
// from that axis and value the position along it. With saturation 0 and value 1, (30, 60, 90)
// becomes about 60 in each channel.
void ImgAdjMatrixHsv(float hue, float saturation, float value,
                     float matrix[IMG_ADJ_MATRIX_ENTRIES]) {
  // F turns the grey axis onto channel 2, R works in that frame and B (F's
  // transpose) turns it back.
  static const float F[IMG_ADJ_MATRIX_ENTRIES] = {
      0.707107f, 0, -0.707107f, 0, -0.408248f, 0.816497f, -0.408248f, 0,
      0.57735f,  0.57735f, 0.57735f, 0};
  static const float B[IMG_ADJ_MATRIX_ENTRIES] = {
      0.707107f, -0.408248f, 0.57735f, 0, 0, 0.816497f, 0.57735f, 0,
      -0.707107f, -0.408248f, 0.57735f, 0};
  float c = saturation * cosf(hue);
  float s = saturation * sinf(hue);
  const float R[IMG_ADJ_MATRIX_ENTRIES] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, value, 0};
  // Each call applies its step after the earlier ones, so the order must stay: into the frame,
  // rotate and scale, back out.
  ImgAdjMatrixConcat(F, matrix);
  ImgAdjMatrixConcat(R, matrix);
  ImgAdjMatrixConcat(B, matrix);
}

// Stores first * second in second. Despite its name, first acts on a colour last: an offset of 10
// as first and a scale of 2 as second give 2x + 10, while the other way round gives 2x + 20.
void ImgAdjMatrixConcat(const float first[IMG_ADJ_MATRIX_ENTRIES],
                        float second[IMG_ADJ_MATRIX_ENTRIES]) {
  // Both are affine: a fourth row {0, 0, 0, 1} is implied.
  float out[IMG_ADJ_MATRIX_ENTRIES];
  for (uint32_t i = 0; i < 3; ++i) {
    const float *row = first + 4 * i;
    for (uint32_t j = 0; j < 4; ++j) {
      float sum = row[0] * second[j] + row[1] * second[4 + j] + row[2] * second[8 + j];
      // The implied fourth row adds first's own offset in the last column alone.
      out[4 * i + j] = j == 3 ? sum + row[3] : sum;
    }
  }
  // Copied at the end because every output row reads all three rows of second.
  for (uint32_t i = 0; i < IMG_ADJ_MATRIX_ENTRIES; ++i)
    second[i] = out[i];
}
