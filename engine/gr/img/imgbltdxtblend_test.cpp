/*
 * Runs single DXT blocks and small images through ImgBlt and checks what comes out. Blocks are
 * assembled as little-endian byte vectors, alpha half before colour half, and pass through one
 * helper that also insists on a single pass. Where a conversion should only move or rebuild
 * halves, the result is compared byte for byte. Where a block has to be encoded again, it is
 * decoded to ARGB 8888 and the pixels are compared, mostly within a tolerance. The first tests
 * convert without blending; the later ones add GR_BLT_BLEND, with and without the flags that keep
 * part of the destination.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, lowest first, whatever the host's byte order. n may be at most 8,
// as a larger shift of a 64-bit value is undefined.
void Put(Bytes *b, uint64_t v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    b->push_back((uint8_t)(v >> (8 * i)));
}

// The order of c0 and c1 matters as well as their values: in DXT1, c0 > c1 gives four opaque
// colours, otherwise index 3 is transparent. Texel 0 has the lowest two bits of indices, so a row
// byte 0x1B reads 3, 2, 1, 0 from left to right.
Bytes ColorHalf(uint32_t c0, uint32_t c1, uint32_t indices) {
  Bytes b;
  Put(&b, c0, 2);
  Put(&b, c1, 2);
  Put(&b, indices, 4);
  return b;
}

// Takes a by value, so the caller's half stays usable in later cases.
Bytes Cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Le64(uint64_t v) {
  Bytes b;
  Put(&b, v, 8);
  return b;
}

// An interpolated alpha half with one 3-bit index per texel.
Bytes InterpHalf(uint32_t a0, uint32_t a1, const uint32_t codes[16]) {
  uint64_t v = a0 | a1 << 8;
  // The two endpoints fill bits 0 to 15, so texel i starts at bit 16 + 3 * i and texel 15 ends
  // exactly at bit 63. The cast keeps the shift in 64 bits.
  for (uint32_t i = 0; i < 16; ++i)
    v |= (uint64_t)codes[i] << (16 + 3 * i);
  return Le64(v);
}

// Code 0 selects a0 and code 1 selects a1, so SameCodes(90, 0, 1) is alpha 0 throughout although
// a0 is not 0.
Bytes SameCodes(uint32_t a0, uint32_t a1, uint32_t code) {
  uint32_t codes[16];
  for (uint32_t &c : codes)
    c = code;
  return InterpHalf(a0, a1, codes);
}

// One 4 x 4 block (or pixel row) converted over another through the driver.
Bytes Blt(uint32_t destFormat, Bytes dest, uint32_t sourceFormat, const Bytes &source,
          uint32_t flags, Coord2u dims = Coord2u(4, 4)) {
  // dest came in by value: the conversion writes over this copy, which is then returned, and the
  // caller's block remains available for comparison.
  void *destBits[1] = {dest.data()};
  const void *sourceBits[1] = {source.data()};
  uint32_t passes = 0;
  ImgBlt(destBits, nullptr, destFormat, nullptr, sourceBits, nullptr, sourceFormat, nullptr, dims,
         1, flags, &passes);
  // Makes a case fail if the right bytes were reached by way of an intermediate format.
  EXPECT_EQ(passes, 1u);
  return dest;
}

std::vector<uint32_t> Decode(uint32_t format, const Bytes &block) {
  Bytes argb(64);
  void *destBits[1] = {argb.data()};
  const void *sourceBits[1] = {block.data()};
  ImgBlt(destBits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, format, nullptr,
         Coord2u(4, 4), 1, 0, nullptr);
  std::vector<uint32_t> out(16);
  // ARGB 8888 lies in memory as blue, green, red, alpha. The cast on alpha matters because a byte
  // of 0x80 or more shifted by 24 would not fit a signed int.
  for (uint32_t i = 0; i < 16; ++i)
    out[i] = argb[4 * i] | argb[4 * i + 1] << 8 | argb[4 * i + 2] << 16 | (uint32_t)argb[4 * i + 3] << 24;
  return out;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    // The channels are subtracted as signed ints, since an unsigned difference would wrap when b
    // is the larger. A difference equal to the tolerance still passes.
    if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

// As numbers RED > BLUE, so ColorHalf(RED, BLUE, ...) is a four-colour DXT1 block and
// ColorHalf(BLUE, RED, ...) a three-colour one that can hold transparent texels.
const uint32_t RED = 0xF800;
const uint32_t BLUE = 0x001F;
const uint32_t KEEP_ALPHA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;

// Texels 0 and 5 take index 3, the others index 0 or 1 in turn.
const uint32_t SOME_THREE = 3 | 3 << 10 | 0x44440000;

TEST(ImgBltDxtDirect, Vectors) {
  // Index 3 occurs in every row here too, but with four colours it is an opaque blend, so the
  // expected alpha is full.
  const Bytes opaque1 = ColorHalf(RED, BLUE, 0x1B1B1B1B);
  const Bytes clear1 = ColorHalf(BLUE, RED, 0xFFFFFFFF);
  const Bytes mixed1 = ColorHalf(BLUE, RED, SOME_THREE);
  uint32_t codes[16];
  // With a0 = 254 not above a1 = 255, code 6 means alpha 0 and code 7 means 255. Texels 0 and 5
  // are the ones SOME_THREE makes transparent.
  for (uint32_t i = 0; i < 16; ++i)
    codes[i] = i == 0 || i == 5 ? 6 : 7;
  // 0x1234 > 0x0567 keeps this half in four-colour mode when it stands alone as DXT1, so its index
  // 3 texels stay opaque.
  const Bytes colors = ColorHalf(0x1234, 0x0567, 0x9C9C9C9C);
  uint32_t eightNine[16];
  // With endpoints 9 and 8, even texels have alpha 9 and odd ones 8. These straddle the rounding
  // step to a nibble: (15 * 9 + 128) / 255 = 1 but (15 * 8 + 128) / 255 = 0, hence the expected
  // bytes 0x01.
  for (uint32_t i = 0; i < 16; ++i)
    eightNine[i] = i & 1;
  // The initial dest matters only to the cases that preserve its colour. A clear DXT3 block
  // becomes DXT1 with equal endpoints, which selects three-colour mode and makes index 3
  // transparent. A dark DXTL block must instead become opaque black: endpoints 1 and 0 select four
  // colours, and index 1 picks the 0.
  struct Case {
    const char *name;
    uint32_t destFormat;
    uint32_t sourceFormat;
    uint32_t flags;
    Bytes dest;
    Bytes source;
    Bytes out;
  } cases[] = {
      {"dxt1 opaque to dxt3", GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, Bytes(16), opaque1,
       Cat(Le64(~0ull), opaque1)},
      {"dxt1 clear to dxt3", GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, Bytes(16), clear1,
       Cat(Le64(0), clear1)},
      {"dxt1 mixed to dxt3", GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, Bytes(16), mixed1,
       Cat(Le64(~0ull & ~0xFull & ~(0xFull << 20)), mixed1)},
      {"dxt1 opaque to dxt5", GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, Bytes(16), opaque1,
       Cat(Le64(~0ull), opaque1)},
      {"dxt1 mixed to dxt5", GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, Bytes(16), mixed1,
       Cat(InterpHalf(254, 255, codes), mixed1)},
      {"dxt3 opaque to dxt1", GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, Bytes(8),
       Cat(Le64(~0ull), colors), colors},
      {"dxt3 clear to dxt1", GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, Bytes(8), Cat(Le64(0), colors),
       ColorHalf(0x1234, 0x1234, 0xFFFFFFFF)},
      {"dxt5 to dxt3, 9 and 8", GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, Bytes(16),
       Cat(InterpHalf(9, 8, eightNine), colors), Cat(Le64(0x0101010101010101ull), colors)},
      {"dxtl bright to dxt1", GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, Bytes(8),
       Cat(SameCodes(255, 0, 0), colors), colors},
      {"dxtl dark to dxt1", GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, Bytes(8),
       Cat(SameCodes(0, 0, 0), colors), ColorHalf(1, 0, 0x55555555)},
      {"dxt3 alpha onto dxt3", GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB,
       Cat(Le64(1), colors), Cat(Le64(0x123456789ull), opaque1), Cat(Le64(0x123456789ull), colors)},
      {"dxt5 alpha onto dxt5", GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB,
       Cat(Le64(1), colors), Cat(Le64(0xABCDEF012345ull), opaque1),
       Cat(Le64(0xABCDEF012345ull), colors)},
      // Unchanged transparency leaves the destination as it is.
      {"dxt1 alpha, both opaque", GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB,
       colors, opaque1, colors},
      {"dxt1 alpha, both clear", GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, clear1,
       ColorHalf(0, 0, 0xFFFFFFFF), clear1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Blt(c.destFormat, c.dest, c.sourceFormat, c.source, c.flags), c.out);
  }
}

TEST(ImgBltDxtDirect, PartialAlphaIsEncodedAgain) {
  // DXT3 nibbles below 8 become transparent DXT1 texels.
  Bytes source = Cat(Le64(0x0123456789ABCDEFull), ColorHalf(RED, BLUE, 0));
  std::vector<uint32_t> out = Decode(GR_FORMAT_DXT1, Blt(GR_FORMAT_DXT1, Bytes(8), GR_FORMAT_DXT3,
                                                         source, 0));
  for (uint32_t i = 0; i < 16; ++i) {
    // Texel 0 takes the lowest nibble, 15, and the values fall to 0 at texel 15, so texels 0 to 7
    // stay visible.
    uint32_t nibble = (0x0123456789ABCDEFull >> (4 * i)) & 15;
    EXPECT_EQ(out[i] >> 24, nibble >= 8 ? 255u : 0u) << i;
    // A transparent texel has no colour worth checking; a visible one may shift a little in the
    // new encoding.
    if (nibble >= 8) {
      EXPECT_TRUE(Near(out[i], 0xFFFF0000, 8)) << std::hex << out[i];
    }
  }
  // Partial brightness is multiplied into an opaque DXT1 block.
  uint32_t codes[16];
  for (uint32_t i = 0; i < 16; ++i)
    codes[i] = i < 8 ? 0 : 1;
  // White at brightness 128 should come out as opaque 0x80 grey in the lower two rows, while the
  // upper two stay white.
  Bytes dxtl = Cat(InterpHalf(255, 128, codes), ColorHalf(0xFFFF, 0xFFFF, 0));
  out = Decode(GR_FORMAT_DXT1, Blt(GR_FORMAT_DXT1, Bytes(8), GR_FORMAT_DXTL, dxtl, 0));
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_TRUE(Near(out[i], i < 8 ? 0xFFFFFFFF : 0xFF808080, 8)) << i << std::hex << out[i];
}

// Keeping a DXT1 destination's colours while taking the source's
// transparency must not repaint the visible texels.
TEST(ImgBltDxtDirect, Dxt1AlphaTransferKeepsColors) {
  Bytes dest = ColorHalf(RED, BLUE, 0x11111111);  // red and blue columns
  // The endpoints are swapped against dest, so a source colour leaking through would show, for
  // example as blue at texel 1 where dest is red.
  Bytes source = ColorHalf(BLUE, RED, SOME_THREE);
  std::vector<uint32_t> before = Decode(GR_FORMAT_DXT1, dest);
  std::vector<uint32_t> after =
      Decode(GR_FORMAT_DXT1, Blt(GR_FORMAT_DXT1, dest, GR_FORMAT_DXT1, source,
                                 GR_BLT_PRESERVE_DEST_RGB));
  for (uint32_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // Only alpha is compared here, because the destination's colour is not kept in a texel that
    // turns transparent.
    if (i == 0 || i == 5) {
      EXPECT_EQ(after[i] >> 24, 0u);
    } else {
      EXPECT_TRUE(Near(after[i], before[i], 8)) << std::hex << after[i] << " " << before[i];
    }
  }
}

TEST(ImgBltDxtDirect, Argb4444PacksLikeArgb8888) {
  // A 3 x 2 image: the rest of the block repeats the last pixel gathered.
  Bytes in = {0x00, 0xF0, 0x0F, 0xFF, 0xF0, 0x8F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  Bytes wide;
  for (uint32_t i = 0; i < in.size(); i += 2) {
    uint32_t v = in[i] | in[i + 1] << 8;
    // Multiplying by 17 repeats the nibble, so 15 becomes 255. The third pixel, bytes 0xF0 0x8F,
    // is 0x8FF0 and widens to 0x88FFFF00.
    Put(&wide, ((v >> 12) * 17) << 24 | ((v >> 8 & 15) * 17) << 16 | ((v >> 4 & 15) * 17) << 8 |
                   (v & 15) * 17,
        4);
  }
  Coord2u dims(3, 2);
  EXPECT_EQ(Blt(GR_FORMAT_DXT5, Bytes(16), GR_FORMAT_ARGB4444, in, 0, dims),
            Blt(GR_FORMAT_DXT5, Bytes(16), GR_FORMAT_ARGB8888, wide, 0, dims));
}

TEST(ImgBltDxtBlend, ShortcutsMoveBits) {
  const Bytes dest1 = ColorHalf(BLUE, RED, SOME_THREE);
  const Bytes opaque1 = ColorHalf(RED, BLUE, 0x1B1B1B1B);
  const Bytes colors = ColorHalf(0x1234, 0x0567, 0x9C9C9C9C);
  const Bytes dest5 = Cat(SameCodes(10, 200, 2), ColorHalf(0x4321, 0x1111, 0x12345678));
  // No texel selects a1 = 3, so the block counts as opaque only if the codes are looked at along
  // with the endpoints.
  const Bytes solid5 = Cat(SameCodes(255, 3, 0), colors);
  // An invisible source must leave dest bit for bit, and an opaque one must replace the halves
  // that are not preserved. The last case may copy colours into DXT1 despite KEEP_ALPHA because
  // opaque1 has no transparent texel to keep.
  struct Case {
    const char *name;
    uint32_t destFormat;
    uint32_t sourceFormat;
    uint32_t flags;
    Bytes dest;
    Bytes source;
    Bytes out;
  } cases[] = {
      {"dxt1 clear", GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, opaque1,
       ColorHalf(BLUE, RED, 0xFFFFFFFF), opaque1},
      {"dxt1 opaque", GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, dest1, opaque1, opaque1},
      {"dxt5 clear", GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, dest5,
       Cat(SameCodes(0, 0, 0), colors), dest5},
      {"dxt5 clear by index 1", GR_FORMAT_DXT5, GR_FORMAT_DXT5, KEEP_ALPHA, dest5,
       Cat(SameCodes(90, 0, 1), colors), dest5},
      {"dxt5 opaque", GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, dest5, solid5, solid5},
      {"dxt5 opaque keeping alpha", GR_FORMAT_DXT5, GR_FORMAT_DXT5, KEEP_ALPHA, dest5, solid5,
       Cat(Bytes(dest5.begin(), dest5.begin() + 8), colors)},
      {"dxt5 opaque keeping colour", GR_FORMAT_DXT5, GR_FORMAT_DXT5,
       GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB, dest5, solid5,
       Cat(Bytes(solid5.begin(), solid5.begin() + 8), Bytes(dest5.begin() + 8, dest5.end()))},
      {"dxt3 opaque to dxt1", GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_BLT_BLEND, dest1,
       Cat(Le64(~0ull), colors), colors},
      {"dxt5 opaque over four colours", GR_FORMAT_DXT1, GR_FORMAT_DXT5, KEEP_ALPHA, opaque1,
       solid5, colors},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Blt(c.destFormat, c.dest, c.sourceFormat, c.source, c.flags), c.out);
  }
}

TEST(ImgBltDxtBlend, MergedBlocks) {
  // A four-colour source over a destination with transparent texels,
  // keeping the destination's alpha: they stay transparent.
  Bytes dest1 = ColorHalf(BLUE, RED, SOME_THREE);
  std::vector<uint32_t> out = Decode(
      GR_FORMAT_DXT1, Blt(GR_FORMAT_DXT1, dest1, GR_FORMAT_DXT1, ColorHalf(RED, BLUE, 0),
                          KEEP_ALPHA));
  for (uint32_t i = 0; i < 16; ++i) {
    if (i == 0 || i == 5) {
      EXPECT_EQ(out[i] >> 24, 0u) << i;
    } else {
      // An exact match is possible because pure red is an endpoint that 565 holds without loss.
      EXPECT_EQ(out[i], 0xFFFF0000u) << i;
    }
  }
  // The same with an opaque DXT5 source merges rather than copying colours.
  out = Decode(GR_FORMAT_DXT1, Blt(GR_FORMAT_DXT1, dest1, GR_FORMAT_DXT5,
                                   Cat(SameCodes(255, 0, 0), ColorHalf(RED, BLUE, 0)),
                                   KEEP_ALPHA));
  EXPECT_EQ(out[0] >> 24, 0u);
  EXPECT_EQ(out[1], 0xFFFF0000u);

  // Keeping a DXT3 destination's alpha returns every nibble as it was.
  Bytes dest3 = Cat(Le64(0xFEDCBA9876543210ull), ColorHalf(RED, BLUE, 0x5A5A5A5A));
  // The source nibbles run through partial values, so neither the clear nor the opaque shortcut
  // fits this block.
  Bytes source3 = Cat(Le64(0x0F1E2D3C4B5A6978ull), ColorHalf(BLUE, RED, 0x33333333));
  Bytes merged = Blt(GR_FORMAT_DXT3, dest3, GR_FORMAT_DXT3, source3, KEEP_ALPHA);
  EXPECT_EQ(Bytes(merged.begin(), merged.begin() + 8), Bytes(dest3.begin(), dest3.begin() + 8));

  // Premultiplied red at half alpha over white: red saturates, green and
  // blue take the destination's weighted part alone.
  Bytes white2 = Cat(Le64(~0ull), ColorHalf(0xFFFF, 0xFFFF, 0));
  // Nibble 8 widens to 136, leaving the destination a weight of 255 - 136 = 119, or 0x77. Green
  // and blue become 0 + 119, red 255 + 119 is clamped to 255, and alpha is 136 + 119 = 255.
  Bytes red2 = Cat(Le64(0x8888888888888888ull), ColorHalf(RED, RED, 0));
  out = Decode(GR_FORMAT_DXT2, Blt(GR_FORMAT_DXT2, white2, GR_FORMAT_DXT2, red2, GR_BLT_BLEND));
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_TRUE(Near(out[i], 0xFFFF7777, 4)) << std::hex << out[i];
}

TEST(ImgBltDxtBlend, PixelsOverBlocks) {
  // Opaque red over the 2 x 2 corner of a blue block: the rest stays blue.
  Bytes red = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
  // BLUE > 0 selects four colours, so the DXT1 block is opaque, and index 0 makes every texel
  // blue.
  Bytes blue4 = ColorHalf(BLUE, 0, 0);
  const uint32_t formats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3,
                              GR_FORMAT_DXT4, GR_FORMAT_DXT5, GR_FORMAT_DXTL};
  for (uint32_t format : formats) {
    // Source and destination are both opaque, so keeping the destination's alpha must not change
    // the picture.
    for (uint32_t flags : {(uint32_t)GR_BLT_BLEND, KEEP_ALPHA}) {
      SCOPED_TRACE(testing::Message() << format << " flags " << flags);
      // DXT2 and DXT3 store alpha as nibbles, so full alpha is all ones; the other formats with an
      // alpha half need endpoint 255 and code 0.
      bool explicitAlpha = format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
      Bytes dest = format == GR_FORMAT_DXT1
                       ? blue4
                       : Cat(explicitAlpha ? Le64(~0ull) : SameCodes(255, 0, 0), blue4);
      std::vector<uint32_t> out =
          Decode(format, Blt(format, dest, GR_FORMAT_ARGB8888, red, flags, Coord2u(2, 2)));
      for (uint32_t i = 0; i < 16; ++i) {
        // The corner is texels 0, 1, 4 and 5. All sixteen are checked, since the 2 x 2 blend
        // encodes the whole block again and could disturb the rest.
        bool corner = i % 4 < 2 && i / 4 < 2;
        EXPECT_TRUE(Near(out[i], corner ? 0xFFFF0000 : 0xFF0000FF, 8))
            << i << std::hex << " " << out[i];
      }
    }
  }
}

}  // namespace
