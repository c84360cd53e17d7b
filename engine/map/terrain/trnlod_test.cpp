#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlodtables.h"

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

// An installed triangle: its chunk and its corners, in tiles.
struct Tri {
  int cx, cy;
  int p[3][2];
};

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
  // Every installed triangle, in tiles.
  std::vector<Tri> Triangles() {
    const LodTables &t = LodGetTables();
    std::vector<Tri> out;
    size_t count = 0;
    for (uint32_t cy = 0; cy < terrain->chunkDimY; ++cy)
      for (uint32_t cx = 0; cx < terrain->chunkDimX; ++cx)
        if (CChunk *chunk = Chunk(cx, cy))
          count += chunk->drawnIndices.Count() / 3;
    out.reserve(count);
    for (uint32_t cy = 0; cy < terrain->chunkDimY; ++cy)
      for (uint32_t cx = 0; cx < terrain->chunkDimX; ++cx) {
        CChunk *chunk = Chunk(cx, cy);
        if (!chunk)
          continue;
        const TArray<uint16_t> &idx = chunk->drawnIndices;
        for (uint32_t i = 0; i + 2 < idx.Count(); i += 3) {
          Tri tri = {(int)cx, (int)cy, {}};
          for (uint32_t k = 0; k < 3; ++k) {
            tri.p[k][0] = (int)(32 * cx + t.vertexXY[idx[i + k]][0]);
            tri.p[k][1] = (int)(32 * cy + t.vertexXY[idx[i + k]][1]);
          }
          out.push_back(tri);
        }
      }
    return out;
  }

  CTerrain *terrain = nullptr;
};

// Checks, independently of the triangulation, that each chunk's triangles
// tile its square exactly once and that no vertex lies inside any edge.
// Coverage is sampled at four points a tile (the middles of its four
// quarter-diamonds), in quarter-tile units so that every test is exact.
struct CrackReport {
  size_t chunks = 0;
  std::vector<std::string> problems;
};

CrackReport CheckCracks(const std::vector<Tri> &tris) {
  CrackReport report;
  int maxX = 0, maxY = 0;
  for (const Tri &t : tris)
    for (const auto &p : t.p) {
      maxX = std::max(maxX, p[0]);
      maxY = std::max(maxY, p[1]);
    }
  const int pitch = maxX + 1;
  std::vector<bool> isVertex((size_t)pitch * (size_t)(maxY + 1));
  std::map<std::pair<int, int>, std::vector<const Tri *>> byChunk;
  for (const Tri &t : tris) {
    byChunk[{t.cy, t.cx}].push_back(&t);
    for (const auto &p : t.p)
      isVertex[(size_t)p[1] * pitch + p[0]] = true;
  }
  report.chunks = byChunk.size();
  auto problem = [&](const std::string &text) { report.problems.push_back(text); };
  auto show = [](const Tri &t) {
    std::string s;
    for (const auto &p : t.p)
      s += " (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + ")";
    return s;
  };
  // Twice the signed area of (u, v, s), in whatever units the points share.
  auto side = [](int64_t sx, int64_t sy, int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
    return (vx - ux) * (sy - uy) - (vy - uy) * (sx - ux);
  };
  static const int SAMPLES[4][2] = {{1, 2}, {3, 2}, {2, 1}, {2, 3}};
  std::vector<uint8_t> cover(32 * 32 * 4);
  for (const auto &[key, ts] : byChunk) {
    const int cx = key.second, cy = key.first, x0 = 32 * cx, y0 = 32 * cy;
    std::fill(cover.begin(), cover.end(), 0);
    int64_t area2 = 0;
    for (const Tri *t : ts) {
      const auto &[a, b, q] = t->p;
      int64_t a2 = std::abs(side(q[0], q[1], a[0], a[1], b[0], b[1]));
      area2 += a2;
      int minX = std::min({a[0], b[0], q[0]}), maxTx = std::max({a[0], b[0], q[0]});
      int minY = std::min({a[1], b[1], q[1]}), maxTy = std::max({a[1], b[1], q[1]});
      if (a2 == 0 || minX < x0 || maxTx > x0 + 32 || minY < y0 || maxTy > y0 + 32) {
        problem("bad triangle" + show(*t));
        continue;
      }
      for (int j = minY; j < maxTy; ++j)
        for (int i = minX; i < maxTx; ++i)
          for (int s = 0; s < 4; ++s) {
            int64_t sx = 4 * i + SAMPLES[s][0], sy = 4 * j + SAMPLES[s][1];
            int64_t d1 = side(sx, sy, 4 * a[0], 4 * a[1], 4 * b[0], 4 * b[1]);
            int64_t d2 = side(sx, sy, 4 * b[0], 4 * b[1], 4 * q[0], 4 * q[1]);
            int64_t d3 = side(sx, sy, 4 * q[0], 4 * q[1], 4 * a[0], 4 * a[1]);
            if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) {
              uint8_t &n = cover[((j - y0) * 32 + (i - x0)) * 4 + s];
              n = (uint8_t)std::min(n + 1, 255);
            }
          }
    }
    if (area2 != 2 * 32 * 32)
      problem("chunk " + std::to_string(cx) + "," + std::to_string(cy) + " area " +
              std::to_string(area2));
    size_t covered = 0, twice = 0;
    for (uint8_t n : cover) {
      covered += n != 0;
      twice += n > 1;
    }
    if (twice || covered != cover.size())
      problem("chunk " + std::to_string(cx) + "," + std::to_string(cy) + " covered " +
              std::to_string(covered) + " samples, " + std::to_string(twice) +
              " more than once");
  }
  for (const Tri &t : tris)
    for (int k = 0; k < 3; ++k) {
      const auto &u = t.p[k], &v = t.p[(k + 1) % 3];
      int dx = v[0] - u[0], dy = v[1] - u[1];
      int g = std::gcd(std::abs(dx), std::abs(dy));
      for (int s = 1; s < g; ++s) {
        int qx = u[0] + dx / g * s, qy = u[1] + dy / g * s;
        if (isVertex[(size_t)qy * pitch + qx])
          problem("vertex (" + std::to_string(qx) + "," + std::to_string(qy) + ") inside edge" +
                  show(t));
      }
    }
  return report;
}

TEST(TrnLodCracks, TheCheckFindsGapsOverlapsAndTJunctions) {
  // Two chunks side by side, each split along a diagonal.
  const std::vector<Tri> sound = {
      {0, 0, {{0, 0}, {32, 0}, {0, 32}}},   {0, 0, {{32, 0}, {32, 32}, {0, 32}}},
      {1, 0, {{32, 0}, {64, 0}, {32, 32}}}, {1, 0, {{64, 0}, {64, 32}, {32, 32}}},
  };
  struct Case {
    const char *name;
    std::vector<Tri> tris;
    const char *problem;  // the start of the first problem, or none
  };
  std::vector<Tri> gap(sound.begin(), sound.end() - 1);
  std::vector<Tri> overlap = sound;
  overlap[3] = {1, 0, {{32, 0}, {64, 0}, {64, 32}}};
  // The right chunk halves its left edge where the left chunk does not.
  std::vector<Tri> tee(sound.begin(), sound.begin() + 2);
  for (Tri t : std::vector<Tri>{{1, 0, {{32, 0}, {64, 0}, {48, 16}}},
                                {1, 0, {{64, 0}, {64, 32}, {48, 16}}},
                                {1, 0, {{64, 32}, {32, 32}, {48, 16}}},
                                {1, 0, {{32, 0}, {48, 16}, {32, 16}}},
                                {1, 0, {{32, 16}, {48, 16}, {32, 32}}}})
    tee.push_back(t);
  std::vector<Tri> outside = sound;
  outside[0].p[1][0] = 33;
  Case cases[] = {
      {"sound", sound, nullptr},
      {"gap", gap, "chunk 1,0 area 1024"},
      {"overlap", overlap, "chunk 1,0 covered 3072 samples, 1024 more than once"},
      {"T-junction", tee, "vertex (32,16) inside edge"},
      {"outside its chunk", outside, "bad triangle"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CrackReport report = CheckCracks(c.tris);
    EXPECT_EQ(report.chunks, 2u);
    std::string first = report.problems.empty() ? "" : report.problems[0];
    if (!c.problem)
      EXPECT_EQ(first, "");
    else
      EXPECT_EQ(first.rfind(c.problem, 0), 0u) << first;
  }
}

TEST_F(TrnLodTest, RandomTerrainsTriangulateWithoutCracks) {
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
      CrackReport report = CheckCracks(Triangles());
      EXPECT_EQ(report.chunks, 9u);
      EXPECT_TRUE(report.problems.empty()) << report.problems[0];
    }
    TrnDestroy(terrain);
    terrain = nullptr;
  }
}

TEST_F(TrnLodTest, FlightKeepsTheLiveChunksCrackFree) {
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
  CrackReport report = CheckCracks(Triangles());
  EXPECT_TRUE(report.problems.empty()) << report.problems[0];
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
