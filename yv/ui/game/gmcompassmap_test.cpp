// The compass's terrain texture on the generated chunk images, whose
// blocks name their own chunk and place.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "yv/ui/game/gmcompass_internal.h"
#include "yv/ui/game/gmcompass_test.h"

namespace {

// Drives the compass terrain through GmCompassMapRefill and compares the resulting buffer with the
// art files block by block. The fixture loads the chunk files and creates the map; MoveTo refills
// round a centre, and CheckValid works out afresh what each block of the valid rectangle should
// hold. The tests also read the map's own state, such as its cache slots and load count, to see
// which refills touched the archive.
constexpr uint32_t DDS_HEADER = 128;

class GmCompassMapTest : public GmCompassTest {
protected:
  // The base class goes first, since creating the map already reads the world and the fill file.
  // Chunk files are numbered row by row.
  void SetUp() override {
    GmCompassTest::SetUp();
    for (uint32_t cy = 0; cy < COMPASS_TEST_CHUNKS_Y; ++cy)
      for (uint32_t cx = 0; cx < COMPASS_TEST_CHUNKS_X; ++cx)
        m_chunks[{cx, cy}] = ArtFile(COMPASS_TEST_CHUNK_BASE + cy * COMPASS_TEST_CHUNKS_X + cx);
    const float rect[4] = {0, 10, 200, 210};
    m_compass = GmCompassMapCreate(rect);
  }
  void TearDown() override {
    GmCompassMapDestroy(m_compass);
    GmCompassTest::TearDown();
  }
  // Refills for a centre given in map texels.
  bool MoveTo(float tx, float ty) {
    // The inverse of the conversion in GmCompassMapFillTexels: ty counts down from the map's top
    // edge, so it is subtracted.
    const float centre[2] = {m_map.mapRect[0] + tx * 96, m_map.mapRect[3] - ty * 96};
    HGrTexture texture = GmCompassMapRefill(m_compass, centre);
    HandleCloseSafe(texture);
    return texture != nullptr;
  }
  const uint8_t *TextureBlock(int32_t x, int32_t y) {
    const uint32_t side = m_compass->side;
    const uint32_t bx = (uint32_t)(((x % (int32_t)side) + side) % side) / 4;
    const uint32_t by = (uint32_t)(((y % (int32_t)side) + side) % side) / 4;
    return m_compass->texels + (by * (side / 4) + bx) * 8;
  }
  // Checks every block of the valid rectangle against the chunk files or
  // the fill pattern; gives the number of blocks taken from chunks.
  uint32_t CheckValid() {
    const int32_t *v = m_compass->valid;
    const uint32_t *m = Mission() + MISSION_COL_RECT_B;
    uint32_t fromChunks = 0;
    for (int32_t y = v[1]; y < v[3]; y += 4) {
      for (int32_t x = v[0]; x < v[2]; x += 4) {
        const uint8_t *got = TextureBlock(x, y);
        const bool onMap = x >= 0 && y >= 0 && x < 1000 && y < 800;
        // For negative x or y these unsigned sums can wrap round, but onMap is already false then
        // and the lookup's result is not used.
        const uint32_t sx = x + m[0], sy = y + m[1];
        const auto chunk = m_chunks.find({sx >> 9, sy >> 9});
        if (onMap && chunk != m_chunks.end()) {
          const uint32_t bx = (sx % 512) / 4, by = (sy % 512) / 4;
          const uint8_t *want = chunk->second.data() + DDS_HEADER + (by * 128 + bx) * 8;
          uint32_t word;
          std::memcpy(&word, got + 4, 4);
          // Comparing with the file is not enough if the file itself is wrong, so the block's
          // second word is also checked against the position: chunk row from bit 20, column from
          // bit 14, block row from bit 7, block column below. World texel (512, 512) gives
          // 0xA8104000.
          if (std::memcmp(got, want, 8) ||
              word != (0xA8000000u | (sy >> 9) << 20 | (sx >> 9) << 14 | by << 7 | bx)) {
            ADD_FAILURE() << "block at map texel " << x << ", " << y;
            return fromChunks;
          }
          ++fromChunks;
        } else if (std::memcmp(got, FillBlock(x, y), 8)) {
          ADD_FAILURE() << "fill at map texel " << x << ", " << y;
          return fromChunks;
        }
      }
    }
    return fromChunks;
  }
  const uint8_t *FillBlock(int32_t x, int32_t y) {
    const uint32_t w = m_compass->fillDims[0], h = m_compass->fillDims[1];
    const uint32_t bx = (uint32_t)((x % (int32_t)w + w) % w) / 4;
    const uint32_t by = (uint32_t)((y % (int32_t)h + h) % h) / 4;
    return m_compass->fill + (by * ((w + 3) / 4) + bx) * 8;
  }
  // Lists the slots by position in the cache, not by age.
  std::vector<std::pair<int32_t, int32_t>> Cached() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const GmCompassChunk &slot : m_compass->cache)
      out.push_back({slot.x, slot.y});
    return out;
  }

  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> m_chunks;
  GmCompassMap *m_compass = nullptr;
};

TEST_F(GmCompassMapTest, CopiesChunkBlocksWhereTheyBelong) {
  ASSERT_EQ(m_compass->side, 128u);
  ASSERT_EQ(m_compass->fillDims[0], 32u);  // the pattern loaded and converted
  // Across the corner of four chunks: world texel (512, 512) is map (312, 212).
  ASSERT_TRUE(MoveTo(312, 212));
  EXPECT_EQ(m_compass->mapTexelRect[2], 1000u);
  EXPECT_EQ(m_compass->mapTexelRect[3], 800u);
  // The disc reaches 46.875 texels each way: 265.125 to 358.875 across and 165.125 to 258.875
  // down, rounded outwards to multiples of 32.
  const int32_t want[4] = {256, 160, 384, 288};
  EXPECT_EQ(std::memcmp(m_compass->valid, want, sizeof(want)), 0);
  EXPECT_EQ(CheckValid(), 32u * 32u);
  // World columns 456 to 584 and rows 460 to 588 both cross 512, so all four chunks are needed.
  EXPECT_EQ(m_compass->loads, 4u);

  // Less than the 32-texel step: nothing new.
  EXPECT_FALSE(MoveTo(312 + 15, 212 + 15));
  // A step further refills only the new strip, which is still right.
  ASSERT_TRUE(MoveTo(312 + 40, 212));
  // The new columns 384 to 416 wrap onto texture columns 0 to 32, replacing map columns 256 to
  // 288, which are no longer needed.
  EXPECT_EQ(m_compass->valid[0], 288);
  EXPECT_EQ(CheckValid(), 32u * 32u);
}

TEST_F(GmCompassMapTest, FifthChunkEvictsTheFirstLoaded) {
  using Slots = std::vector<std::pair<int32_t, int32_t>>;
  // Each centre is chosen so that its rectangle stays inside one chunk; here world columns 232 to
  // 360 and rows 332 to 460.
  ASSERT_TRUE(MoveTo(100, 100));  // chunk (0, 0)
  ASSERT_TRUE(MoveTo(400, 100));  // (1, 0)
  ASSERT_TRUE(MoveTo(400, 300));  // (1, 1)
  ASSERT_TRUE(MoveTo(100, 300));  // (0, 1)
  EXPECT_EQ(Cached(), (Slots{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  ASSERT_TRUE(MoveTo(100, 100));  // cached: no load
  EXPECT_EQ(m_compass->loads, 4u);
  // Chunk (0, 0) was used by the move just before, yet it is the one replaced, because a hit does
  // not renew its load stamp.
  ASSERT_TRUE(MoveTo(980, 300));  // (2, 1) takes the first slot
  EXPECT_EQ(Cached(), (Slots{{2, 1}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(m_compass->loads, 5u);
  CheckValid();
}

TEST_F(GmCompassMapTest, EdgesShowTheFillPattern) {
  // Negative texels round the corner of the map and of the texture.
  const float corners[][2] = {{0, 0}, {-30, -30}, {1000, 800}, {1200, 20}, {-2000, 5000}};
  for (const auto &c : corners) {
    SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
    ASSERT_TRUE(MoveTo(c[0], c[1]));
    CheckValid();
  }
  // A chunk beyond the world's grid and a world without chunk files.
  m_map.world.chunkCY = 1;
  ASSERT_TRUE(MoveTo(500, 700));
  m_chunks.clear();
  CheckValid();
}

TEST_F(GmCompassMapTest, MapImageIsTiledAndNoChunkLoads) {
  Mission()[MISSION_COL_MAP_IMAGE] = COMPASS_TEST_MAP_IMAGE;
  const std::vector<uint8_t> image = ArtFile(COMPASS_TEST_MAP_IMAGE);
  // The rectangle spans 224 to 352 on both axes and so crosses the image's repeat at 256.
  ASSERT_TRUE(MoveTo(300, 300));
  ASSERT_TRUE(MoveTo(50, 500));
  // The second rectangle shares no texel with the first, so it is refilled in full, still from the
  // one loaded image.
  EXPECT_EQ(m_compass->loads, 1u);
  EXPECT_EQ(m_compass->chunkDims[0], 256u);
  const int32_t *v = m_compass->valid;
  for (int32_t y = v[1]; y < v[3]; y += 4) {
    for (int32_t x = v[0]; x < v[2]; x += 4) {
      const uint32_t bx = (uint32_t)(x % 256 + 256) % 256 / 4, by = (uint32_t)(y % 256 + 256) % 256 / 4;
      ASSERT_EQ(std::memcmp(TextureBlock(x, y), image.data() + DDS_HEADER + (by * 64 + bx) * 8, 8),
                0)
          << x << ", " << y;
    }
  }
}

TEST_F(GmCompassMapTest, UnusableFillIsClear) {
  // The fixture's map has already loaded the good pattern, so a new one must be created after the
  // file is overwritten.
  GmCompassMapDestroy(m_compass);
  HFile junk = FileOpenId(COMPASS_FILL_FILE, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(junk);
  FileWrite(junk, "not a picture", 13);
  HandleClose(junk);
  const float rect[4] = {0, 0, 100, 100};
  m_compass = GmCompassMapCreate(rect);
  EXPECT_EQ(m_compass->fillDims[0], 1u);
  const uint8_t clear[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(std::memcmp(m_compass->fill, clear, 8), 0);
  // Wholly off the map, at texels -576 to -448, so every block comes from the fallback pattern.
  ASSERT_TRUE(MoveTo(-500, -500));
  CheckValid();
}

}  // namespace
