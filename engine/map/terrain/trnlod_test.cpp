#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlodtables.h"
#include "testing/python.h"

namespace {

using namespace ITerrain;

// Heights of a box of e x e tiles, row by row (e + 1 points a row).
struct BoxCase {
  const char *name;
  uint32_t e;
  std::vector<float> heights;
  uint8_t error;
};

std::vector<float> Plane(uint32_t e, float a, float b, float c) {
  std::vector<float> h;
  for (uint32_t r = 0; r <= e; ++r)
    for (uint32_t col = 0; col <= e; ++col)
      h.push_back(a + b * (float)col + c * (float)r);
  return h;
}

TEST(TrnLod, BoxErrors) {
  BoxCase cases[] = {
      {"centre raised by 96", 2, {0, 0, 0, 0, 96, 0, 0, 0, 0}, 43},
      {"flat", 8, Plane(8, -250, 0, 0), 0},
      {"tilted plane", 16, Plane(16, -100, 7.5f, -3.25f), 0},
      {"saturated", 2, {0, 0, 0, 0, -30000, 0, 0, 0, 0}, 255},
  };
  for (const BoxCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComputeBoxError(c.heights.data(), c.e + 1, c.e), c.error);
  }
}

class TrnLodTest : public testing::Test {
protected:
  void TearDown() override {
    if (terrain)
      TrnDestroy(terrain);
  }
  // A terrain of n x n chunks with heights from h(x, y).
  template <class F>
  void Make(uint32_t chunks, F h) {
    uint32_t tiles = 32 * chunks;
    terrain = TrnCreateEmpty({0, 0, 96.0f * (float)tiles, 96.0f * (float)tiles}, 0);
    for (uint32_t y = 0; y <= tiles; ++y)
      for (uint32_t x = 0; x <= tiles; ++x)
        terrain->mapMgr.heights.At(x, y) = h(x, y);
    // Texture quality below 2: near chunks are fully split, not high-detail.
    terrain->texturing.quality = 0;
  }
  void Settle(const float eye[3]) {
    TrnSetView(terrain, eye, eye, 1);
    for (int pass = 0; pass < 1000 && (terrain->taskMgr.total || terrain->update.installList.Count());
         ++pass)
      CUpdateUpdate(terrain, 5000);
    ASSERT_EQ(terrain->taskMgr.total, 0u);
    ASSERT_EQ(terrain->update.installList.Count(), 0u);
  }
  CChunk *Chunk(uint32_t x, uint32_t y) {
    const uint32_t c[2] = {x, y};
    return terrain->chunkMgr.Get(c);
  }
  // Every installed triangle as "cx cy x0 y0 x1 y1 x2 y2" in tiles.
  std::string Triangles() {
    const LodTables &t = LodGetTables();
    std::string out;
    for (uint32_t cy = 0; cy < terrain->chunkDimY; ++cy)
      for (uint32_t cx = 0; cx < terrain->chunkDimX; ++cx) {
        CChunk *chunk = Chunk(cx, cy);
        if (!chunk)
          continue;
        const TArray<uint16_t> &idx = chunk->drawnIndices;
        for (uint32_t i = 0; i + 2 < idx.Count(); i += 3) {
          out += std::to_string(cx) + " " + std::to_string(cy);
          for (uint32_t k = 0; k < 3; ++k)
            out += " " + std::to_string(32 * cx + t.vertexXY[idx[i + k]][0]) + " " +
                   std::to_string(32 * cy + t.vertexXY[idx[i + k]][1]);
          out += "\n";
        }
      }
    return out;
  }

  CTerrain *terrain = nullptr;
};

// Checks, independently of the triangulation, that each chunk's triangles
// tile its square exactly once and that no vertex lies inside any edge.
const char *CRACK_ORACLE = R"(
import sys
from math import gcd
tris = [tuple(map(int, l.split())) for l in sys.stdin if l.strip()]
problems = []
by_chunk = {}
verts = set()
for t in tris:
    by_chunk.setdefault((t[0], t[1]), []).append(t[2:])
    for k in range(3):
        verts.add((t[2 + 2 * k], t[3 + 2 * k]))
for (cx, cy), ts in sorted(by_chunk.items()):
    x0, y0 = 32 * cx, 32 * cy
    area2 = 0
    cover = {}
    for (ax, ay, bx, by, qx, qy) in ts:
        a2 = abs((bx - ax) * (qy - ay) - (qx - ax) * (by - ay))
        area2 += a2
        if a2 == 0 or min(ax, bx, qx) < x0 or max(ax, bx, qx) > x0 + 32 or \
           min(ay, by, qy) < y0 or max(ay, by, qy) > y0 + 32:
            problems.append('bad triangle %r' % ((ax, ay, bx, by, qx, qy),))
        def side(px, py, ux, uy, vx, vy):
            return (vx - ux) * (py - uy) - (vy - uy) * (px - ux)
        for i in range(min(ax, bx, qx), max(ax, bx, qx)):
            for j in range(min(ay, by, qy), max(ay, by, qy)):
                for (sx, sy) in ((i + .25, j + .5), (i + .75, j + .5), (i + .5, j + .25), (i + .5, j + .75)):
                    d1 = side(sx, sy, ax, ay, bx, by)
                    d2 = side(sx, sy, bx, by, qx, qy)
                    d3 = side(sx, sy, qx, qy, ax, ay)
                    if (d1 > 0 and d2 > 0 and d3 > 0) or (d1 < 0 and d2 < 0 and d3 < 0):
                        cover[(sx, sy)] = cover.get((sx, sy), 0) + 1
    if area2 != 2 * 32 * 32:
        problems.append('chunk %d,%d area %d' % (cx, cy, area2))
    bad = [p for p, n in cover.items() if n != 1]
    if bad or len(cover) != 4 * 32 * 32:
        problems.append('chunk %d,%d covered %d samples, %d more than once' % (cx, cy, len(cover), len(bad)))
for t in tris:
    p = [(t[2], t[3]), (t[4], t[5]), (t[6], t[7])]
    for k in range(3):
        (ax, ay), (bx, by) = p[k], p[(k + 1) % 3]
        g = gcd(abs(bx - ax), abs(by - ay))
        for s in range(1, g):
            q = (ax + (bx - ax) * s // g, ay + (by - ay) * s // g)
            if q in verts:
                problems.append('vertex %r inside edge %r-%r' % (q, p[k], p[(k + 1) % 3]))
print(len(tris), len(by_chunk))
for line in problems[:5]:
    print(line)
)";

TEST_F(TrnLodTest, RandomTerrainsTriangulateWithoutCracks) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the oracle";
  std::mt19937 rng(11);
  for (float roughness : {40.0f, 400.0f}) {
    std::uniform_real_distribution<float> bump(-roughness, roughness);
    std::vector<float> noise(97 * 97);
    for (float &v : noise)
      v = bump(rng);
    Make(3, [&](uint32_t x, uint32_t y) {
      return -500.0f + 300.0f * std::sin((float)x * 0.11f) * std::cos((float)y * 0.07f) +
             noise[y * 97 + x];
    });
    std::uniform_real_distribution<float> where(0.0f, 9216.0f), height(-20000.0f, -200.0f);
    for (int camera = 0; camera < 3; ++camera) {
      float eye[3] = {where(rng), where(rng), height(rng)};
      SCOPED_TRACE(testing::Message() << "roughness " << roughness << " camera " << eye[0] << ","
                                      << eye[1] << "," << eye[2]);
      Settle(eye);
      std::vector<std::string> report = PythonRun(CRACK_ORACLE, Triangles());
      ASSERT_FALSE(report.empty());
      EXPECT_EQ(report.size(), 1u) << report[1];
      EXPECT_EQ(report[0].substr(report[0].find(' ') + 1), "9");
    }
    TrnDestroy(terrain);
    terrain = nullptr;
  }
}

TEST_F(TrnLodTest, FlightKeepsTheLiveChunksCrackFree) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the oracle";
  // Chunks enter and leave the view while batches run: stitches towards a
  // chunk that has gone must not linger into the next level choice.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> bump(-300.0f, 300.0f);
  std::vector<float> noise(1025 * 1025);
  for (float &v : noise)
    v = bump(rng);
  Make(32, [&](uint32_t x, uint32_t y) { return -400.0f + noise[y * 1025 + x]; });
  float eye[3] = {20000.0f, 80000.0f, -2000.0f};
  for (int frame = 0; frame < 600; ++frame) {
    eye[0] += 75.0f;
    eye[1] -= 75.0f;
    TrnSetView(terrain, eye, eye, 1);
  }
  Settle(eye);
  std::vector<std::string> report = PythonRun(CRACK_ORACLE, Triangles());
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.size(), 1u) << report[1];
}

TEST_F(TrnLodTest, FarCameraLeavesCoarseChunksTwoTriangles) {
  // High over the top-left corner: the chunk below the camera is at full
  // detail (texture level 0), the rest are coarse.
  Make(3, [](uint32_t, uint32_t) { return -100.0f; });
  const float eye[3] = {10.0f, 9206.0f, -1.0e6f};
  Settle(eye);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      CChunk *chunk = Chunk(x, y);
      ASSERT_TRUE(chunk);
      EXPECT_EQ(chunk->boxMapA.leafCount, x + y ? 1u : 1024u);
      EXPECT_EQ(chunk->m_errorField[0], 0);
    }
  // A coarse chunk among coarse neighbours: two triangles over the corners.
  CChunk *far = Chunk(2, 2);
  EXPECT_EQ(far->drawnIndices.Count(), 6u);
  EXPECT_EQ(far->drawnVertexRange, 4u);
  EXPECT_EQ(far->triangleCount, 2u);

  // The same camera again changes nothing and triangulates nothing.
  terrain->update.flags |= UPDATE_FLAG_VIEW_CHANGED;
  CUpdateUpdate(terrain, 5000);
  EXPECT_EQ(terrain->update.triangulateList.Count(), 0u);
  while (terrain->taskMgr.total)
    CUpdateUpdate(terrain, 5000);
  EXPECT_EQ(far->drawnIndices.Count(), 6u);
}

TEST_F(TrnLodTest, ErrorsSteerTheSplits) {
  // From far away, only errors above 40 split boxes.
  const float eye[3] = {10.0f, 9206.0f, -1.0e6f};
  struct Case {
    float spike;
    uint8_t error85;
    uint32_t leaves;  // of the middle chunk
  } cases[] = {
      {-30.0f, 13, 1},      // 4 x 30 / 9: nothing splits
      {-12000.0f, 255, 16},  // box 0 has 44: every box down to the spike splits
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.spike);
    // The spike is the middle point of the middle chunk's first 2-tile box.
    Make(3, [&](uint32_t x, uint32_t y) { return x == 33 && y == 33 ? c.spike : 0.0f; });
    Settle(eye);
    CChunk *chunk = Chunk(1, 1);
    EXPECT_EQ(chunk->m_errorField[85], c.error85);
    EXPECT_EQ(chunk->m_peakField[85], LodGetTables().vertexAt[1][1]);
    EXPECT_EQ(chunk->m_peakField[0], LodGetTables().vertexAt[1][1]);
    EXPECT_EQ(chunk->boxMapA.leafCount, c.leaves);
    EXPECT_EQ(chunk->boxMapA.IsSplit(85), c.leaves > 1);
    EXPECT_EQ(chunk->heightRange[1], c.spike);
    TrnDestroy(terrain);
    terrain = nullptr;
  }
}

TEST_F(TrnLodTest, HighDetailNearTheCameraAndEdgeDisplay) {
  GrRecorder recorder;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  ASSERT_TRUE(device);
  Make(3, [](uint32_t x, uint32_t y) { return -10.0f * (float)(x + 2 * y); });
  terrain->texturing.quality = 2;
  // Over the middle of the top-left chunk: at quality 2 the chunks within
  // 3,072 units are built of quads, the rest by level of detail; each is
  // installed with the texturing's material.
  const float eye[3] = {1536.0f, 9216.0f - 1536.0f, -800.0f};
  Settle(eye);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      CChunk *chunk = Chunk(x, y);
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL), x <= 1 && y <= 1);
      EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_PENDING_GEOSET_HIGH), x <= 1 && y <= 1);
      EXPECT_FALSE(chunk->pendingGeoset);
      EXPECT_TRUE(chunk->model);
      EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_MODEL_HIGH), x <= 1 && y <= 1);
    }
  TrnHighVertex vertices[TRN_HIGH_VERTICES];
  CUpdateBuildHighVertices(terrain, Chunk(1, 1), vertices);
  // Tile (3, 2), its bottom-right corner: point (36, 35) of the terrain.
  const TrnHighVertex &v = vertices[4 * (2 * 32 + 3) + 3];
  EXPECT_EQ(v.position[0], 96.0f * 36);
  EXPECT_EQ(v.position[1], 9216.0f - 96.0f * 35);
  EXPECT_EQ(v.position[2], -10.0f * (36 + 70));
  EXPECT_EQ(v.uv[0], 4.0f / 32);
  EXPECT_EQ(v.normal[0], -20.0f / 96);  // (h(x + 1) - h(x - 1)) / 96
  EXPECT_EQ(v.normal[2], -2.0f);
  uint16_t quads[TRN_HIGH_INDICES];
  ChunkFillQuadIndices(quads);
  EXPECT_EQ(std::vector<uint16_t>(quads, quads + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(std::vector<uint16_t>(quads + 6138, quads + 6144),
            (std::vector<uint16_t>{4092, 4093, 4094, 4094, 4093, 4095}));

  // The chunk edge display adds one model a visible chunk, and goes again.
  TrnToggleChunkEdges(terrain);
  TArray<HHandle> models;
  TrnCollectModels(terrain, 0, &models);
  EXPECT_EQ(models.Count(), 9u + 9u);
  TrnToggleChunkEdges(terrain);
  models.Trunc(0);
  TrnCollectModels(terrain, 0, &models);
  EXPECT_EQ(models.Count(), 9u);
  TrnDestroy(terrain);
  terrain = nullptr;
  HandleClose(device);
}

}  // namespace
