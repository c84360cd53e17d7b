/*
 * Checks the geometry of the shared art without drawing it: the bar's layout as plain numbers, and
 * the quad by reading back the vertices and indices stored in the geoset it creates.
 */
#include "yv/ui/uiart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/grgeo.h"

namespace {

TEST(UiArt, BarCapsMeetInTheMiddleOfANarrowBar) {
  // Width 768 is the edge case where full caps just meet; below it each cap takes half the width,
  // as 300 / 384 = 0.78125 for 600.
  const struct {
    float width, left, right, s;
  } CASES[] = {
      {1000, 384, 616, 0.75f},
      {768, 384, 384, 0.75f},
      {600, 300, 300, 0.78125f},
      {200, 100, 100, 100.0f / 384},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.width);
    UiArtBarLayout bar = UiArtCalcBar(c.width);
    EXPECT_FLOAT_EQ(bar.left, c.left);
    EXPECT_FLOAT_EQ(bar.right, c.right);
    EXPECT_FLOAT_EQ(bar.s, c.s);
  }
}

// Each coordinate set spans its own extent from its own origin; the top
// edge (y = h) takes the origin.
TEST(UiArt, QuadCarriesEveryCoordinateSet) {
  // The second set differs from the first in extent and origin on both axes, so swapped sets or
  // axes would show.
  const FramePoint extents[2] = {{1, 1}, {0.25f, 0.5f}};
  const FramePoint origins[2] = {{0, 0}, {0.5f, 0.25f}};
  HGrGeoset geoset = UiArtBuildQuad(FramePoint{64, 32}, 2, extents, origins);
  ASSERT_TRUE(geoset);
  // The Ddi readers take the geoset's id, not its handle.
  uint32_t id = IGrGeosetGetId(IGrGeosetFromHandle(geoset));
  uint32_t count = 0, fvf = 0;
  const void *vertices = nullptr;
  DdiGeosetGetVertices(id, &count, &vertices, &fvf);
  ASSERT_EQ(count, 4u);
  // Bit 0 for the position, bits 8 and 9 for the two coordinate sets.
  EXPECT_EQ(fvf, 0x301u);
  const float EXPECTED[4][7] = {
      {0, 32, 0, 0, 0, 0.5f, 0.25f},
      {64, 32, 0, 1, 0, 0.75f, 0.25f},
      {0, 0, 0, 0, 1, 0.5f, 0.75f},
      {64, 0, 0, 1, 1, 0.75f, 0.75f},
  };
  // Four vertices of 3 + 2 * 2 floats.
  std::vector<float> got(28);
  memcpy(got.data(), vertices, sizeof(float) * 28);
  for (uint32_t v = 0; v < 4; ++v)
    for (uint32_t i = 0; i < 7; ++i)
      EXPECT_FLOAT_EQ(got[v * 7 + i], EXPECTED[v][i]) << "vertex " << v << " value " << i;
  uint32_t indexCount = 0, used = 0;
  const uint16_t *indices = nullptr;
  DdiGeosetGetIndices(id, &indexCount, &indices, &used);
  ASSERT_EQ(indexCount, 6u);
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
  HandleClose(geoset);
}

}  // namespace
