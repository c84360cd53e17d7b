/*
 * Drives the shadow and light steps on a one-chunk terrain and checks the buffers they leave. The
 * fixture sets corner intensities and shadow bits directly, TilePasses runs phase 2 up to the
 * packing, and the tests read brightness from the light buffer or go on to pack it into DXT5
 * blocks. Packing consumes that buffer, so brightness has to be read before it. Other tests cover
 * the step budgets, a shadow record that fails to decode, a decode of the packed image in Python,
 * and the intensity update on flat ground.
 */
#include "engine/map/terrain/trntex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/testing/grfakefiles.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlight.h"
#include "testing/python.h"

namespace {

using namespace ITerrain;

// A one-chunk terrain with every corner intensity v, no shadow, and the
// chunk's light map at a chosen texture level.
class TrnTexLightTest : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    log = LogQueueOpen(0);
    terrain = TrnCreateEmpty({0, 0, 96.0f * 32, 96.0f * 32}, 0);
    Intensity([](uint32_t, uint32_t) { return 200u; });
    const uint32_t coord[2] = {0, 0};
    // The steps look the chunk up by the task's coordinates and assert that it exists.
    chunk = terrain->chunkMgr.Create(coord);
    memset(terrain->tex->shadowBuffer, 0, TRN_SHADOW_BYTES);
  }
  void TearDown() override {
    TrnDestroy(terrain);
    LogQueueClose(log);
    fake.Restore();
  }
  template <class F>
  void Intensity(F f) {
    // 32 tiles have 33 corners each way, so both loops include 32.
    for (uint32_t y = 0; y <= 32; ++y)
      for (uint32_t x = 0; x <= 32; ++x)
        terrain->mapMgr.intensity.At(x, y) = (uint8_t)f(x, y);
  }
  void ShadowBit(uint32_t x, uint32_t y) {
    // Addresses bits as the light step reads them: 8 bits of border on each axis, high bit first.
    // Bit (10, 20) is mask 0x20 in byte 2 of row 28.
    terrain->tex->shadowBuffer[(8 + y) * TRN_SHADOW_STRIDE + (8 + x) / 8] |=
        (uint8_t)(0x80 >> ((8 + x) % 8));
  }
  // The tile passes of phase 2 at the level; the light values stay in the
  // buffer, pitch 256 >> level.
  void TilePasses(uint32_t level) {
    chunk->textureLevelBuilding = (int32_t)level;
    // A zeroed task means chunk (0, 0) at step 0.
    Task task{};
    task.phase = 2;
    // Ends once the step reaches the packing value, before the packing overwrites the buffer.
    // Level 0 goes round twice, the others once.
    while (task.step < 0x10000) {
      // A pass is charged at most 1000, so a fresh 1000 each time is enough at any level.
      int64_t units = 1000;
      ASSERT_EQ(TrnTexLightStep(terrain, &task, &units), 1u);
    }
  }
  uint8_t Light(uint32_t level, uint32_t x, uint32_t y) {
    return terrain->tex->lightBuffer[y * (256 >> level) + x];
  }
  std::vector<std::string> Logged() {
    // Reading empties the queue, so a second call returns just the messages logged since the
    // first.
    std::vector<std::string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity)) {
      char utf8[512];
      UtfToUtf8(utf8, text, sizeof utf8);
      lines.push_back(utf8);
    }
    return lines;
  }

  FakeFiles fake;
  LogQueue *log = nullptr;
  CTerrain *terrain = nullptr;
  CChunk *chunk = nullptr;
};

TEST_F(TrnTexLightTest, OneShadowBitDarkensItsTexelAndNeighboursByLevel) {
  ShadowBit(10, 20);
  // Expected values follow the light step's v * (m - e) / m with v = 200. At level 1, texel (5,
  // 10) has its window start at bit (8, 18), so the bit falls on weight 2 both ways: e = 4 and 200
  // * 60 / 64 = 187. The window of texel (3, 10) ends at bit 9 and misses it.
  struct Case {
    uint32_t level, x, y;
    uint32_t value;
  } cases[] = {
      // One bit a texel, weights (1, 2, 1) x (1, 2, 1) of 16.
      {0, 10, 20, 200 * 12 / 16}, {0, 9, 20, 200 * 14 / 16}, {0, 10, 21, 200 * 14 / 16},
      {0, 11, 21, 200 * 15 / 16}, {0, 9, 19, 200 * 15 / 16}, {0, 12, 20, 200},
      // 2 x 2 bits a texel, weights (1, 1, 2, 2, 1, 1) squared of 64.
      {1, 5, 10, 200 * 60 / 64}, {1, 4, 10, 200 * 62 / 64}, {1, 6, 10, 200 * 62 / 64},
      {1, 6, 11, 200 * 63 / 64}, {1, 3, 10, 200},
      // Counts: of 16 bits, then of a tile's 64.
      {2, 2, 5, 200 * 15 / 16}, {2, 3, 5, 200}, {3, 1, 2, 200 * 63 / 64}, {3, 0, 2, 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " (" << c.x << ", " << c.y << ")");
    // The shadow bit stays set across the cases, while the passes rewrite the light buffer for the
    // level under test.
    TilePasses(c.level);
    EXPECT_EQ(Light(c.level, c.x, c.y), c.value);
  }
}

TEST_F(TrnTexLightTest, TexelsInterpolateTheTileTrianglesAndShadowedTilesAreDark) {
  // The first tile gets corners 0, 80, 160 and 240 and the rest of the grid mostly 50, which makes
  // the two triangles easy to tell apart.
  Intensity([](uint32_t x, uint32_t y) { return x == 0 && y == 0 ? 0u : x == 1 && y == 0 ? 80u : x == 0 && y == 1 ? 160u : x == 1 && y == 1 ? 240u : 50u; });
  TilePasses(2);
  EXPECT_EQ(Light(2, 0, 0), 0);
  EXPECT_EQ(Light(2, 1, 0), 40);
  EXPECT_EQ(Light(2, 0, 1), 80);
  // At level 2 a tile is 2 texels wide, so this texel lies on the diagonal: (80 + 160) / 2 = 120.
  EXPECT_EQ(Light(2, 1, 1), 120);
  TilePasses(0);
  EXPECT_EQ(Light(0, 3, 2), 70);
  // Lies in the lower-right triangle: (8 * 240 - 80 - 2 * 160) / 8 = 190.
  EXPECT_EQ(Light(0, 7, 6), 190);
  TilePasses(3);
  EXPECT_EQ(Light(3, 0, 0), 0);
  EXPECT_EQ(Light(3, 5, 5), 50);
  // Tile (5, 5) wholly in shadow.
  terrain->mapMgr.shadows.records[0].tileBits[4 * 5 + 0] |= 0x80 >> 5;
  TilePasses(1);
  // At level 1 a tile is 4 texels wide, so tile 5 starts at texel 20. Texel 24, checked after the
  // loop, belongs to the next tile and must keep its light.
  for (uint32_t j = 0; j < 4; ++j)
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(Light(1, 20 + i, 20 + j), 0);
  EXPECT_EQ(Light(1, 24, 20), 50);
}

TEST_F(TrnTexLightTest, PackedBlocksCarryTheDarknessAndTheShadowColour) {
  terrain->texturing.shadowColour = 0x1234;
  // Level 3: one texel a tile. Block (0, 0) flat at 90; block (1, 0) two values.
  Intensity([](uint32_t x, uint32_t y) { return x < 4 ? 90u : (x + y) % 2 ? 30u : 220u; });
  // With one texel a tile, each texel is just its tile's top-left corner, so the intensities above
  // are the packed values.
  TilePasses(3);
  Task task{};
  task.phase = 2;
  // Starts straight at the packing; the level still comes from the chunk, where TilePasses left
  // it.
  task.step = 0x10000;
  // One unit below the packing cost of level 3: the step must refuse and leave the task ready for
  // the retry with 38.
  int64_t units = 37;
  EXPECT_EQ(TrnTexLightStep(terrain, &task, &units), 0u);
  units = 38;
  ASSERT_EQ(TrnTexLightStep(terrain, &task, &units), 1u);
  EXPECT_EQ(task.phase, 3u) << "far chunks blend next";
  EXPECT_EQ(task.step, 0u);
  const uint8_t *b = static_cast<const uint8_t *>(terrain->tex->m_lightMap[0]);
  // In a flat block both endpoints are equal and the codes are zero.
  EXPECT_EQ(b[0], 255 - 90);
  EXPECT_EQ(b[1], 255 - 90);
  for (int i = 2; i < 8; ++i)
    EXPECT_EQ(b[i], 0);
  EXPECT_EQ(ByteGetLe32(b + 8), 0x12341234u);
  EXPECT_EQ(ByteGetLe32(b + 12), 0u);
  // A DXT5 block is 16 bytes, so this moves to block (1, 0).
  b += 16;
  EXPECT_EQ(b[0], 255 - 30);
  EXPECT_EQ(b[1], 255 - 220);
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i)
    bits |= (uint64_t)b[2 + i] << (8 * i);
  for (uint32_t t = 0; t < 16; ++t) {
    uint32_t x = 4 + t % 4, y = t / 4;
    // The endpoints are stored as darkness, darkest first: 30 is code 0 and 220 is code 1.
    EXPECT_EQ((bits >> (3 * t)) & 7, (x + y) % 2 ? 0u : 1u) << t;
  }
  // The next level packs the 2 x 2 means: 90 on the left half of its first
  // block, (220 + 30 + 30 + 220) / 4 = 125 on the right.
  const uint8_t *next = static_cast<const uint8_t *>(terrain->tex->m_lightMap[1]);
  EXPECT_EQ(next[0], 255 - 90);
  EXPECT_EQ(next[1], 255 - 125);
  // The last level, 1 x 1: the mean of means, the same for every padding texel.
  const uint8_t *last = static_cast<const uint8_t *>(terrain->tex->m_lightMap[5]);
  EXPECT_EQ(last[0], last[1]);
}

TEST_F(TrnTexLightTest, TheChainDecodesInPillowToTheDarkness) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Two values in every block, so that the decode is exact.
  auto value = [](uint32_t x, uint32_t y) {
    // The first three terms are constant within a 4 x 4 block and the last alternates by texel.
    // The largest value packed is 40 + 35 + 105 + 50 = 230, so nothing wraps in 8 bits.
    return 40 + 5 * (x / 4) + 15 * (y / 4) + ((x ^ y) & 1) * 50;
  };
  Intensity(value);
  TilePasses(3);
  Task task{};
  task.phase = 2;
  task.step = 0x10000;
  // Set before the packing, because the step reads this flag when it chooses the next phase.
  chunk->flags |= CHUNK_FLAG_HIGH_DETAIL;
  int64_t units = 1000;
  ASSERT_EQ(TrnTexLightStep(terrain, &task, &units), 1u);
  EXPECT_EQ(task.phase, 5u) << "high-detail chunks go to their material";
  TArray<uint8_t> dds;
  // Side 32 has six levels, 32 down to 1; the script compares the pixels of the 32 x 32 one.
  ASSERT_TRUE(GrImageEncode(&dds, u"dds", terrain->tex->m_lightMap, nullptr, GR_FORMAT_DXT5,
                            {32, 32}, 6));
  std::vector<std::string> alphas = PythonRun(
      "import io, sys\nfrom PIL import Image\n"
      "im = Image.open(io.BytesIO(bytes.fromhex(sys.stdin.read().strip()))).convert('RGBA')\n"
      "print(im.size)\n"
      "print(' '.join(str(im.getpixel((x, y))[3]) for y in range(32) for x in range(32)))\n",
      HexBytes(dds.Ptr(), dds.Count()) + "\n");
  ASSERT_EQ(alphas.size(), 2u);
  EXPECT_EQ(alphas[0], "(32, 32)");
  std::string want;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x)
      want += (want.empty() ? "" : " ") + std::to_string(255 - value(x, y));
  EXPECT_EQ(alphas[1], want);
}

TEST_F(TrnTexLightTest, AnUndecodableShadowIsNoShadow) {
  static const uint8_t garbage[3] = {0xFF, 0xFF, 0xFF};
  TrnShadowRecord &r = terrain->mapMgr.shadows.records[0];
  r.coded = garbage;
  r.n = sizeof(garbage);
  // Non-zero filler, so the zero check below shows that the failed decode cleared the whole
  // buffer.
  memset(terrain->tex->shadowBuffer, 0x5A, TRN_SHADOW_BYTES);
  // Drops what set-up may have logged, so that the later comparison sees the one expected message.
  Logged();
  Task task{};
  task.phase = 1;
  // One unit short of the cost: the step must return before decoding, so nothing is logged.
  int64_t units = 299;
  EXPECT_EQ(TrnTexShadowStep(terrain, &task, &units), 0u);
  EXPECT_TRUE(Logged().empty());
  units = 300;
  EXPECT_EQ(TrnTexShadowStep(terrain, &task, &units), 1u);
  EXPECT_EQ(task.phase, 2u);
  EXPECT_EQ(Logged(), std::vector<std::string>{"Shadow decompression failure"});
  for (uint32_t i = 0; i < TRN_SHADOW_BYTES; ++i)
    ASSERT_EQ(terrain->tex->shadowBuffer[i], 0) << i;
  TilePasses(0);
  // With the bitmap cleared, the uniform intensity of 200 must come through in the whole level 0
  // buffer.
  for (uint32_t i = 0; i < 256 * 256; ++i)
    ASSERT_EQ(terrain->tex->lightBuffer[i], 200) << i;
}

// Uses no fixture, so it creates and destroys its own terrain. A flat surface must give the same
// intensity at each corner, whatever the angle.
TEST(TrnIntensity, UpdateOfAFlatTerrain) {
  CTerrain *terrain = TrnCreateEmpty({0, 0, 96.0f * 32, 96.0f * 32}, 0);
  for (uint32_t y = 0; y <= 32; ++y)
    for (uint32_t x = 0; x <= 32; ++x)
      terrain->mapMgr.heights.At(x, y) = -100.0f;
  struct Case {
    float angle;
    uint8_t value;
  } cases[] = {{0.6981317f, 251}, {1.5707964f, 255}, {0.0f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    terrain->texturing.lightAngle = c.angle;
    // The light's z component is kept equal to the sine of the angle, so the two settings describe
    // the same light.
    terrain->texturing.lightDirZ = sinf(c.angle);
    // Reaches to 33 so that the last corners, at index 32, are updated as well.
    const uint32_t rect[4] = {0, 0, 33, 33};
    TrnIntensityUpdate(terrain, rect);
    for (uint32_t y = 0; y <= 32; ++y)
      for (uint32_t x = 0; x <= 32; ++x)
        ASSERT_EQ(terrain->mapMgr.intensity.At(x, y), c.value) << x << ", " << y;
  }
  TrnDestroy(terrain);
}

}  // namespace
