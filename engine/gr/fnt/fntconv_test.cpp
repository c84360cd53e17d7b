/*
 * Runs FontConvert over small coverage bitmaps and compares each texel with an expected value
 * worked out separately, by a Python script or by indexing the ramp directly. Most of these tests
 * use made-up ramps whose texels give away their own index, so a wrong row or coverage shows up in
 * the number itself. The remaining tests cover the fallback for effects without a converter, the
 * placement of levels, and the building and ageing of cached ramps. The CPU feature choice and the
 * ramp cache outlive a single call, so tests that touch them put them back or empty them before
 * they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/cpu.h"
#include "base/rtl/log.h"
#include "engine/gr/fnt/fnt_internal.h"
#include "testing/python.h"

namespace {

// A ramp whose texel is its own index shows which row and coverage each
// converter picked.
std::unique_ptr<FontRamp> IndexRamp() {
  auto ramp = std::make_unique<FontRamp>();
  // Two-byte output drops the 0xAB and keeps row * 256 + coverage: row 3 at coverage 10 reads 778.
  // Four-byte output keeps the 0xAB, which tells a whole texel from a truncated one.
  for (uint32_t i = 0; i < FONT_RAMP_TEXELS; ++i)
    ramp->m_ramp[i] = i | 0xAB0000u;
  return ramp;
}

std::vector<uint16_t> Convert2(uint32_t effects, const std::vector<uint8_t> &src, Coord2u dims,
                               const FontRamp *ramp) {
  std::vector<uint16_t> out(dims.x * dims.y);
  void *dst[1] = {out.data()};
  // FontConvert takes mutable level pointers, hence the cast from the const source.
  uint8_t *levels[1] = {const_cast<uint8_t *>(src.data())};
  FontConvert(dst, Coord2u(0, 0), dims.x, levels, dims, 1, effects, ramp, 2);
  return out;
}

TEST(FontConverter, EveryEffectAsAnIndependentConverterSays) {
  if (!PythonAvailable())
    GTEST_SKIP();
  // Prints one line per effect, each pixel as the texel index the ramp lookup should give, rows in
  // order. Neighbours outside the bitmap count as blank. With effect 16, pixel (1, 3) holds 30 and
  // its upper left neighbour 7, so the row is 7 // 16 + 1 = 1 and the output 256 + 30 = 286.
  const char *oracle = R"(
import sys
w, h, hexsrc = sys.stdin.read().split()
w, h, src = int(w), int(h), bytes.fromhex(hexsrc)
px = lambda x, y: src[y * w + x]
def box(x, y, r):
    return sum(px(i, j) for j in range(max(y - r, 0), min(y + r, h - 1) + 1)
                        for i in range(max(x - r, 0), min(x + r, w - 1) + 1))
def conv(effect, x, y):
    v = px(x, y)
    if effect == 1:
        return v if x == 0 else max(v, px(x - 1, y))
    if effect == 4:
        return 255 - v
    if effect == 8:
        s = box(x, y, 1)
        return 16 * 256 + v if s >= 512 else (s // 32 + 1) * 256 + v if s > 1 else v
    if effect in (16, 32):
        if effect == 16:
            b = px(x - 1, y - 1) if x and y else 0
        else:
            b = px(x + 1, y + 1) if x + 1 < w and y + 1 < h else 0
        return (b // 16 + 1) * 256 + v if b else v
    if effect == 64:
        s = box(x, y, 2)
        return 16 * 256 + v if s // 12 >= 256 else (s // 192 + 1) * 256 + v if s // 12 else v
    return v
for effect in (0, 1, 4, 8, 16, 32, 64):
    print(" ".join(str(conv(effect, x, y)) for y in range(h) for x in range(w)))
)";
  const Coord2u dims(6, 5);
  // Ink touches the borders and two corners, so the neighbour lookups get clipped. Faint values
  // such as 1 and 7 check that any nonzero neighbour leaves row 0 for the diagonal effects.
  std::vector<uint8_t> src = {0,   0,   10,  200, 255, 0,   //
                              0,   90,  255, 255, 40,  0,   //
                              7,   255, 255, 128, 0,   0,   //
                              0,   30,  250, 0,   0,   1,   //
                              255, 0,   0,   0,   60,  255};
  std::vector<std::string> want =
      PythonRun(oracle, "6 5 " + HexBytes(src.data(), src.size()));
  // Same effects in the same order as the script's last loop, since want is indexed by position.
  const uint32_t effects[] = {0, 1, 4, 8, 16, 32, 64};
  ASSERT_EQ(want.size(), std::size(effects));
  auto ramp = IndexRamp();
  for (size_t e = 0; e < std::size(effects); ++e) {
    SCOPED_TRACE(effects[e]);
    std::vector<uint16_t> got = Convert2(effects[e], src, dims, ramp.get());
    // Joined just as the script joins its numbers, so a whole bitmap compares as one string.
    std::ostringstream text;
    for (size_t i = 0; i < got.size(); ++i)
      text << (i ? " " : "") << got[i];
    EXPECT_EQ(text.str(), want[e]);
  }
}

// A ramp row built byte by byte: each texel byte from the coverage.
std::unique_ptr<FontRamp> ByteRamp(uint8_t (*low)(uint32_t), uint8_t (*high)(uint32_t)) {
  // Only the 256 texels of the normal row are replaced. One-byte output sees low alone, two-byte
  // output low and high, and four-byte output the 0xCD as well.
  auto ramp = IndexRamp();
  for (uint32_t i = 0; i < 256; ++i)
    ramp->m_ramp[FONT_RAMP_NORMAL + i] = 0xCD0000u | (uint32_t)high(i) << 8 | low(i);
  return ramp;
}

// The plain and inverse converters take every coverage to its ramp texel
// on every path this CPU has, at every width (blank runs of 32 and 8, ink
// in each place, tails), and leave the destination past the band alone.
// The ramps' texel bytes follow the coverage in every way a path may take
// apart: any table, one value, the coverage's high nibble alone, and that
// but for one coverage.
TEST(FontConverter, PlainAndInverseAgreeWithTheRampOnEveryPath) {
  // The returned value goes back in at the end of the test, because the choice of features stays
  // in force between calls.
  const uint32_t everything = FontConverterSetFeatures(~0u);
  struct Ramp {
    const char *name;
    std::unique_ptr<FontRamp> ramp;
  } ramps[] = {
      {"table / one value", IndexRamp()},
      {"table / high nibble",
       ByteRamp([](uint32_t i) { return (uint8_t)(i * 37 + 11); },
                [](uint32_t i) { return (uint8_t)((i & 0xF0) | 5); })},
      {"one value / table", ByteRamp([](uint32_t) { return (uint8_t)0x3C; },
                                     [](uint32_t i) { return (uint8_t)(i * 13 + 7); })},
      {"high nibble but one / high nibble",
       ByteRamp([](uint32_t i) { return (uint8_t)(i == 77 ? 1 : i >> 4); },
                [](uint32_t i) { return (uint8_t)(255 - (i >> 4)); })},
  };
  struct Path {
    const char *name;
    uint32_t features;
  } paths[] = {{"this CPU's", ~0u}, {"AVX2", CPU_AVX2}, {"portable", 0}};
  for (const Path &path : paths) {
    FontConverterSetFeatures(path.features);
    for (uint32_t bytes : {1u, 2u, 4u}) {
      for (uint32_t effect : {0u, (uint32_t)FONT_EFFECT_INVERSE}) {
        for (uint32_t width : {4u, 7u, 8u, 13u, 32u, 40u, 64u, 77u, 256u}) {
          for (const Ramp &r : ramps) {
            const FontRamp *ramp = r.ramp.get();
            SCOPED_TRACE(testing::Message() << path.name << ", " << bytes << " bytes, effect "
                                            << effect << ", width " << width << ", " << r.name);
            const Coord2u dims(width, 9);
            // Blank rows, then every coverage value in turn amid blank runs.
            std::vector<uint8_t> src(dims.x * dims.y, 0);
            // The step depends on i, which varies the gaps: at width 4 ink lands on 8, 12, 15, 16,
            // 18 and so on. Full coverage is forced on multiples of 37.
            for (uint32_t i = 2 * width, v = 1; i < src.size();
                 i += 1 + i % 5, v = (v * 7 + 3) % 256)
              src[i] = (uint8_t)(i % 37 == 0 ? 255 : v);
            // Three spare texels end each row and keep the 0xEE fill unless a converter writes
            // past the band.
            const uint32_t pitch = width + 3;
            std::vector<uint8_t> dst((size_t)pitch * dims.y * bytes, 0xEE);
            void *levels[1] = {dst.data()};
            uint8_t *srcLevels[1] = {src.data()};
            FontConvert(levels, Coord2u(0, 0), pitch, srcLevels, dims, 1, effect, ramp, bytes);
            uint32_t wrong = 0;
            for (uint32_t y = 0; y < dims.y; ++y) {
              for (uint32_t x = 0; x < pitch; ++x) {
                // The clamp keeps the read inside the source row while x is in the spare texels,
                // where want is replaced by the fill.
                uint32_t v = src[y * width + std::min(x, width - 1)];
                uint32_t want = ramp->m_ramp[effect ? 255 - v : v];
                if (x >= width)
                  want = 0xEEEEEEEE;
                uint32_t got = 0;
                memcpy(&got, dst.data() + ((size_t)y * pitch + x) * bytes, bytes);
                // Four bytes need their own case, as shifting a 32-bit one by 32 is undefined. For
                // two bytes the mask is 0xFFFF. Mismatches are counted and checked once per
                // bitmap.
                wrong += got != (want & (bytes == 4 ? ~0u : (1u << 8 * bytes) - 1));
              }
            }
            EXPECT_EQ(wrong, 0u);
          }
        }
      }
    }
  }
  FontConverterSetFeatures(everything);
}

TEST(FontConverter, EffectsWithoutAConverterFallBackToPlain) {
  // Opened before the first conversion so that the fallback's message lands in this queue.
  LogQueue *log = LogQueueOpen(0);
  auto ramp = IndexRamp();
  const uint8_t src[8] = {0, 10, 20, 30, 40, 50, 60, 70};
  uint8_t plain[8], outlined[8];
  uint8_t *levels[1] = {const_cast<uint8_t *>(src)};
  void *dst1[1] = {plain}, *dst2[1] = {outlined};
  FontConvert(dst1, Coord2u(0, 0), 4, levels, Coord2u(4, 2), 1, 0, ramp.get(), 1);
  FontConvert(dst2, Coord2u(0, 0), 4, levels, Coord2u(4, 2), 1, FONT_EFFECT_OUTLINE, ramp.get(),
              1);
  // With the index ramp the low byte of a plain texel is its coverage, so one-byte output equals
  // the source.
  EXPECT_EQ(std::vector<uint8_t>(plain, plain + 8), std::vector<uint8_t>(src, src + 8));
  EXPECT_EQ(std::vector<uint8_t>(outlined, outlined + 8), std::vector<uint8_t>(plain, plain + 8));
  unsigned severity;
  std::vector<std::u16string> lines;
  while (const char16_t *text = LogQueueRead(log, &severity))
    lines.push_back(text);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], u"FontConvert(): No converter available for effects 0x8");
  // Flag 2 and flags above 0x40 never select a converter, and are not
  // reported.
  EXPECT_EQ(FontConverterFind(2, 0x2 & FONT_EFFECT_MASK), FontConverterFind(2, 0));
  uint8_t again[8];
  void *dst3[1] = {again};
  // 0x82 is flag 2 together with 0x80. The loop above drained the queue, so a null read afterwards
  // means this call logged nothing.
  FontConvert(dst3, Coord2u(0, 0), 4, levels, Coord2u(4, 2), 1, 0x82, ramp.get(), 1);
  EXPECT_EQ(LogQueueRead(log, &severity), nullptr);
  LogQueueClose(log);
}

TEST(FontConverter, RegistrationsAndKeys) {
  EXPECT_EQ(FontConverterRegistrationCount(), 16u);
  EXPECT_EQ(FontConverterKeyCount(), 13u);
  // The lookup itself reports a missing converter as null; falling back to plain happens in
  // FontConvert.
  EXPECT_EQ(FontConverterFind(1, FONT_EFFECT_GLOW), nullptr);
}

TEST(FontConverter, LevelsGoToTheirOriginAndPitch) {
  auto ramp = IndexRamp();
  // A 4 x 4 band with its 2 x 2 level, into an 8-wide destination at (4, 2).
  std::vector<uint8_t> level0(16, 5), level1(4, 9);
  uint8_t *levels[2] = {level0.data(), level1.data()};
  std::vector<uint32_t> dst0(8 * 8), dst1(4 * 4);
  void *dst[2] = {dst0.data(), dst1.data()};
  FontConvert(dst, Coord2u(4, 2), 8, levels, Coord2u(4, 4), 2, 0, ramp.get(), 4);
  // Level 0 covers x 4 to 7 and y 2 to 5, so its first and last texels are checked, then the one
  // just left of it. Level 1 halves origin and pitch: it starts at (2, 1) in a 4-wide destination
  // and ends at (3, 2).
  EXPECT_EQ(dst0[2 * 8 + 4], 0xAB0005u);
  EXPECT_EQ(dst0[5 * 8 + 7], 0xAB0005u);
  EXPECT_EQ(dst0[2 * 8 + 3], 0u);
  EXPECT_EQ(dst1[1 * 4 + 2], 0xAB0009u);
  EXPECT_EQ(dst1[2 * 4 + 3], 0xAB0009u);
  EXPECT_EQ(dst1[1 * 4 + 1], 0u);
  EXPECT_DEATH(FontConvert(dst, Coord2u(0, 0), 2, levels, Coord2u(4, 4), 1, 0, ramp.get(), 4),
               "destWidth >= bandDims.x");
}

TEST(FontRamp, AlphaAndColourFollowTheirRamps) {
  FontRampAge(true);
  const uint8_t alpha[2] = {64, 192}, colour[2] = {128, 224};
  const FontRamp *r = FontRampGet(0, 0x80604020, alpha, colour);
  auto a = [&](uint32_t i) { return r->m_ramp[i] >> 24; };
  auto red = [&](uint32_t i) { return (r->m_ramp[i] >> 16) & 0xFF; };
  // Alpha climbs from 0 at coverage 64 to the colour's own 0x80 at 192. Coverage 128 is halfway,
  // 64 of 128 steps, which gives 0x40.
  EXPECT_EQ(a(64), 0u);
  EXPECT_EQ(a(128), 0x80u * 64 / 128);
  EXPECT_EQ(a(192), 0x80u);
  // Dark up to a1 (192 of 128: the base), base at e0, bright from e1.
  EXPECT_EQ(red(100), 0x60u);
  // For red 0x60 this is (480 + 64) / 3 = 181, below the clamp.
  EXPECT_EQ(red(255), std::min((5u * 0x60 + 0x40) / 3, 255u));
  // Row 1 is black of coverage 0: the plain row.
  for (uint32_t j = 0; j < 256; ++j)
    ASSERT_EQ(r->m_ramp[FONT_RAMP_BLENDED_BLACK + j], r->m_ramp[FONT_RAMP_NORMAL + j]) << j;
  // Over black of coverage 192 a clear texel is that black.
  EXPECT_EQ(r->m_ramp[FONT_RAMP_BLENDED_BLACK + 12 * 256 + 0], 0x80000000u);
  // Leaves the cache empty for whichever test counts its ramps next.
  FontRampAge(true);
}

TEST(FontRamp, UnusedRampsAgeOutAndAreRebuilt) {
  FontRampAge(true);
  const uint8_t alpha[2] = {0, 255}, colour[2] = {255, 255};
  const FontRamp *first = FontRampGet(0, 0xFFFFFFFF, alpha, colour);
  FontRampGet(0, 0xFF000000, alpha, colour);
  EXPECT_EQ(FontRampCachedCount(), 2u);
  // A ramp survives 6000 ageings without use. The single ageing after the reuse below is the
  // 6001st for the other ramp, which drops it.
  for (int i = 0; i < 6000; ++i)
    FontRampAge(false);
  EXPECT_EQ(FontRampCachedCount(), 2u);
  // A use resets the age of that ramp only.
  EXPECT_EQ(FontRampGet(0, 0xFFFFFFFF, alpha, colour), first);
  FontRampAge(false);
  EXPECT_EQ(FontRampCachedCount(), 1u);
  for (int i = 0; i < 6001; ++i)
    FontRampAge(false);
  EXPECT_EQ(FontRampCachedCount(), 0u);
  FontRampGet(0, 0xFFFFFFFF, alpha, colour);
  EXPECT_EQ(FontRampCachedCount(), 1u);
  FontRampAge(true);
  EXPECT_EQ(FontRampCachedCount(), 0u);
}

}  // namespace
