/*
 * Checks the band's arithmetic, the quads built from it, and the decoding and blitting of glyph
 * coverage. The band and geometry tests use a height of 21 units for 21 texels, so a unit is a
 * texel and the expected numbers can be worked out by hand. The geometry tests give Init and
 * FontBuildGeometry the same placement and clip, which the two must agree on. The glyph tests
 * instead compare whole buffers with a plain per-pixel reference, so a stray write shows up as
 * well as a wrong value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/gr/fnt/grglyph.h"

namespace {

// Far larger than the texts below, so Init trims nothing.
const FontRect NO_CLIP = {-1e6f, -1e6f, 1e6f, 1e6f};

// Each case follows one text through Init, GetPieceCount and GetPages. For 2400 columns, 1 + 2400
// / 255 gives ten pieces; at eight to a page two are left over, and their 64 rows make the last
// page 256 x 64.
TEST(FontBand, ClipsCutsAndPages) {
  struct Case {
    const char *name;
    float scale;
    FontPoint pos;
    FontRect clip;
    Coord2u text;
    FontTexelRect visible;
    Coord2u dims;
    uint32_t pieces, pages;
    Coord2u pageDims, lastDims;
  } cases[] = {
      {"narrow text, one piece", 21, {0, 0}, NO_CLIP, {10, 21}, {0, 0, 10, 21}, {16, 32}, 1, 1,
       {32, 32}, {32, 32}},
      {"three pieces on one page", 21, {0, 0}, NO_CLIP, {600, 21}, {0, 0, 600, 21}, {256, 32}, 3,
       1, {256, 128}, {256, 128}},
      {"ten pieces on two pages", 21, {0, 0}, NO_CLIP, {2400, 21}, {0, 0, 2400, 21}, {256, 32},
       10, 2, {256, 256}, {256, 64}},
      // The last page holds one piece 4 texels wide; the band's 256-texel
      // rows must fit it.
      {"nine pieces, the last alone", 21, {0, 0}, NO_CLIP, {2041, 21}, {0, 0, 2041, 21},
       {256, 32}, 9, 2, {256, 256}, {256, 32}},
      // Scale 21 units for 21 texels: clipping 5 units off each side.
      {"clipped on every side", 21, {0, 0}, {5, 5, 95, 16}, {100, 21}, {5, 5, 95, 16}, {128, 16},
       1, 1, {128, 16}, {128, 16}},
      {"clipped away", 21, {0, 0}, {200, 0, 300, 21}, {100, 21}, {0, 0, 0, 0}, {4, 4}, 0, 0,
       {256, 256}, {4, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FontBand band;
    band.Init(c.scale, c.pos, c.clip, c.text);
    const FontTexelRect &v = band.Visible();
    EXPECT_EQ(v.left, c.visible.left);
    EXPECT_EQ(v.top, c.visible.top);
    EXPECT_EQ(v.right, c.visible.right);
    EXPECT_EQ(v.bottom, c.visible.bottom);
    EXPECT_EQ(band.Dims().x, c.dims.x);
    EXPECT_EQ(band.Dims().y, c.dims.y);
    EXPECT_EQ(band.GetPieceCount(), c.pieces);
    uint32_t pages, mips, totalMips;
    Coord2u full, last;
    band.GetPages(&pages, &full, &last, &mips, &totalMips);
    EXPECT_EQ(pages, c.pages);
    // The clipped-away case has no page, so its page sizes in the table are not compared.
    if (pages) {
      EXPECT_EQ(full.x, c.pageDims.x);
      EXPECT_EQ(full.y, c.pageDims.y);
      EXPECT_EQ(last.x, c.lastDims.x);
      EXPECT_EQ(last.y, c.lastDims.y);
      EXPECT_LE(mips, totalMips);
    }
  }
}

// 600 columns make three pieces, with clips 0 to 255, 254 to 510 and 509 to 601.
TEST(FontBand, PiecesOverlapByOneColumn) {
  FontBand band;
  band.Init(21, {0, 0}, NO_CLIP, Coord2u(600, 21));
  Coord2u dims;
  FontTexelRect r;
  uint32_t next, left = 0;
  std::vector<uint32_t> widths;
  // Ends when GetPiece returns false after the last piece.
  for (uint32_t i = 0; band.GetPiece(i, &dims, &r, &next); ++i) {
    if (i) {
      EXPECT_EQ(r.left, left) << i;
    }
    left = next;
    widths.push_back(dims.x);
    // The clip may fill the piece's texture but not pass it: the widths are 255 of 256, 256 of 256
    // and 92 of 128.
    EXPECT_LE(r.right - r.left, dims.x) << i;
  }
  // The last piece is only as wide as it needs: 600 - 510 + 2, rounded up.
  EXPECT_EQ(widths, (std::vector<uint32_t>{256, 256, 128}));
}

TEST(FontBuildGeometry, OnePieceIsOneQuad) {
  FontBand band;
  // Ten columns and 21 rows give a 16 x 32 band, which GetPages widens to a 32 x 32 page; the
  // divisors of u and v below come from that.
  band.Init(21, {10, 20}, NO_CLIP, Coord2u(10, 21));
  TArray<float> v;
  TArray<uint16_t> ix;
  TArray<uint32_t> pages;
  FontBuildGeometry(21, {10, 20, 0.5f}, NO_CLIP, Coord2u(10, 21), &band, band.GetPieceCount(), &v,
                    &ix, &pages);
  ASSERT_EQ(v.Count(), 4u * FONT_VERTEX_FLOATS);
  ASSERT_EQ(ix.Count(), 6u);
  ASSERT_EQ(pages.Count(), 2u);
  EXPECT_EQ(pages[0], 0u);
  EXPECT_EQ(pages[1], 4u);
  const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(ix[k], order[k]);
  // Top left, top right, bottom left, bottom right.
  EXPECT_FLOAT_EQ(v[0], 10);
  // y grows upward, so the top edge is the placement plus the height.
  EXPECT_FLOAT_EQ(v[1], 20 + 21);
  EXPECT_FLOAT_EQ(v[2], 0.5f);
  // A vertex is five floats, x, y, z, u, v, so the bottom left one starts at 10.
  EXPECT_FLOAT_EQ(v[10], 10);
  EXPECT_FLOAT_EQ(v[11], 20);
  EXPECT_FLOAT_EQ(v[13], 0);       // u0
  EXPECT_FLOAT_EQ(v[FONT_VERTEX_FLOATS + 3], 11.0f / 32);  // u1: 10 texels and the edge column
  EXPECT_FLOAT_EQ(v[14], 21.0f / 32);  // v1: the band's rows of a 32-high page
}

// Restarting is what lets each page be drawn by itself with 16-bit indices; the page table says
// where its vertices begin.
TEST(FontBuildGeometry, ASecondPageRestartsItsIndices) {
  FontBand band;
  band.Init(21, {0, 0}, NO_CLIP, Coord2u(2400, 21));
  uint32_t n = band.GetPieceCount();
  ASSERT_EQ(n, 10u);
  TArray<float> v;
  TArray<uint16_t> ix;
  TArray<uint32_t> pages;
  FontBuildGeometry(21, {0, 0, 0}, NO_CLIP, Coord2u(2400, 21), &band, n, &v, &ix, &pages);
  ASSERT_EQ(pages.Count(), 3u);
  EXPECT_EQ(pages[0], 0u);
  // Eight pieces of four vertices on page 0, then two more pieces up to 40.
  EXPECT_EQ(pages[1], 32u);
  EXPECT_EQ(pages[2], 40u);
  // Seven pieces come before it on the page, 7 x 4 = 28.
  EXPECT_EQ(ix[6 * 7], 28u);  // the eighth piece, last on page 0
  EXPECT_EQ(ix[6 * 8], 0u);   // the first piece of page 1
  // The second piece of page 1 has base 4, and the last corner in the order adds 3.
  EXPECT_EQ(ix[6 * 9 + 5], 7u);
  // Each piece starts where the one before ended.
  for (uint32_t i = 1; i < n; ++i)
    EXPECT_FLOAT_EQ(v[4 * i * FONT_VERTEX_FLOATS], v[(4 * (i - 1) + 1) * FONT_VERTEX_FLOATS]) << i;
}

// The text would start at 20 but the clip at 50, so 30 columns are dropped from the band and the
// quad has to move right by as much.
TEST(FontBuildGeometry, APlacementLeftOfTheClipStartsAtItsEdge) {
  const FontRect clip = {50, 0, 500, 100};
  FontBand band;
  band.Init(21, {20, 10}, clip, Coord2u(100, 21));
  TArray<float> v;
  TArray<uint16_t> ix;
  TArray<uint32_t> pages;
  FontBuildGeometry(21, {20, 10, 0}, clip, Coord2u(100, 21), &band, band.GetPieceCount(), &v, &ix,
                    &pages);
  ASSERT_EQ(v.Count(), 4u * FONT_VERTEX_FLOATS);
  EXPECT_FLOAT_EQ(v[0], 50);
  // The bottom left corner, which must lie straight below the top left one.
  EXPECT_FLOAT_EQ(v[2 * FONT_VERTEX_FLOATS], 50);
  EXPECT_EQ(band.Visible().left, 30u);
}

}  // namespace

namespace {

// Every glyph of the built-in font: pixel for pixel as the decoder gives
// them, each row padded with blanks.
TEST(GlyphCoverage, RowsAsDecodedPaddedWithBlanks) {
  FontBuiltin builtin;
  FontBuiltinData(&builtin);
  uint32_t glyphs = 0, wide = 0;
  // The streams lie one behind another; a size of 0 ends the walk.
  for (uint32_t offset = 0; uint32_t size = GlyphStreamSize(builtin.data, builtin.bytes, offset);
       offset += size, ++glyphs) {
    SCOPED_TRACE(testing::Message() << "glyph " << glyphs);
    GlyphDecoder decoder;
    decoder.Open(builtin.data + offset);
    const uint32_t w = decoder.m_width, h = decoder.m_height, pitch = GlyphCoveragePitch(w);
    // GlyphBlit steps through padded rows 16 bytes at a time and would overrun a row of any other
    // pitch.
    ASSERT_EQ(pitch % 16, 0u);
    ASSERT_GE(pitch, w);
    wide += w > 16;
    // The 0xEE filling exposes padding that GlyphDecodeCoverage leaves unwritten, which zeros
    // would hide.
    std::vector<uint8_t> padded((size_t)pitch * h, 0xEE), want((size_t)pitch * h, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        decoder.NextPixel(&want[(size_t)y * pitch + x]);
    GlyphDecodeCoverage(builtin.data + offset, padded.data());
    EXPECT_EQ(padded, want);
  }
  EXPECT_GT(glyphs, 90u);
  // Without a glyph over 16 columns, rows of more than one step would go untested.
  EXPECT_GT(wide, 0u) << "a glyph wider than one step";
}

// Blits against a pixel-by-pixel max: glyphs narrower and wider than a
// step, whole, cut by each side of the clip and at the band's right end.
TEST(GlyphBlit, CopiesTheGlyphInsideTheClipAsMax) {
  // 60 columns and 2 more round up to 64, and 21 rows and 1 more to 32. The cases are placed
  // around that right end: 30 columns at x 33 cannot go as padded rows, as 33 + 32 passes 64, and
  // so run through a step of 16, one of 8 and six single texels.
  FontBand band;
  band.Init(21, {0, 0}, NO_CLIP, Coord2u(60, 21));
  const Coord2u dims = band.Dims();
  ASSERT_EQ(dims.x, 64u);
  // The cut clip lies inside the band on all four sides, so there are texels beyond each edge that
  // must stay as they were. A glyph at x 41 starts just at its right edge and must draw nothing.
  const FontTexelRect whole = {0, 0, dims.x, dims.y}, cut = {3, 2, 41, 19};
  struct Case {
    uint32_t width, height;
    int32_t x, y;
    const FontTexelRect *clip;
  } cases[] = {
      {5, 7, 10, 3, &whole},  {16, 9, 0, 0, &whole},   {17, 9, 20, 5, &whole},
      {9, 6, 50, 1, &whole},  {12, 4, 56, 2, &whole},  {30, 12, 33, 10, &whole},
      {5, 7, 1, 1, &cut},     {16, 20, 30, -4, &cut},  {17, 8, 36, 14, &cut},
      {9, 6, -5, 0, &whole},  {3, 3, 63, 29, &whole},  {7, 5, 41, 3, &cut},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.x << ", "
                                    << c.y);
    const uint32_t pitch = GlyphCoveragePitch(c.width);
    // The padding stays zero, as GlyphBlit needs for taking whole rows.
    std::vector<uint8_t> glyph((size_t)pitch * c.height, 0);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        glyph[(size_t)y * pitch + x] = (uint8_t)((x * 37 + y * 101 + 1) % 256);
    // A band already full of varied values tells a maximum from a plain copy, and shows writes
    // outside the clip.
    uint8_t *level = band.Levels()[0];
    for (uint32_t i = 0; i < dims.x * dims.y; ++i)
      level[i] = (uint8_t)(i * 13 % 256);
    // Taken before the blit, which changes the level in place.
    std::vector<uint8_t> want(level, level + dims.x * dims.y);
    for (int32_t y = 0; y < (int32_t)c.height; ++y) {
      for (int32_t x = 0; x < (int32_t)c.width; ++x) {
        int32_t bx = c.x + x, by = c.y + y;
        if (bx < (int32_t)c.clip->left || bx >= (int32_t)c.clip->right ||
            by < (int32_t)c.clip->top || by >= (int32_t)c.clip->bottom)
          continue;
        uint8_t &t = want[(size_t)by * dims.x + bx];
        t = std::max(t, glyph[(size_t)y * pitch + x]);
      }
    }
    GlyphBlit(glyph.data(), c.width, c.height, c.x, c.y, &band, *c.clip);
    // Compares the whole level, not just the glyph's rectangle.
    EXPECT_EQ(std::vector<uint8_t>(level, level + dims.x * dims.y), want);
  }
}

}  // namespace
