// A terrain with live, triangulated chunks for the query tests, and the
// triangles it draws read back from the chunks' installed index lists.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlodtables.h"
#include "engine/map/terrain/trnupdate.h"

struct TrnTestTriangle {
  float p[3][3];  // world x, y, z, in index order
};

class TrnMeshTest : public testing::Test {
protected:
  void TearDown() override {
    if (terrain)
      TrnDestroy(terrain);
    terrain = nullptr;
  }

  // A terrain of n x n chunks over [0, 3072 n]^2 with corner (x, y) at h(x, y).
  void Make(uint32_t chunks, const std::function<float(uint32_t, uint32_t)> &h,
            uint32_t flags = 0) {
    TearDown();
    tiles = 32 * chunks;
    side = 96.0f * (float)tiles;
    terrain = TrnCreateEmpty({0, 0, side, side}, flags);
    for (uint32_t y = 0; y <= tiles; ++y)
      for (uint32_t x = 0; x <= tiles; ++x)
        terrain->mapMgr.heights.At(x, y) = h(x, y);
    TrnMapCalcChunkRanges(&terrain->mapMgr);
    // Near chunks fully split rather than high-detail.
    terrain->texturing.quality = 0;
  }

  // Runs the updates for a camera until every task is done.
  void Settle(const float eye[3]) {
    TrnSetView(terrain, eye, eye, 1);
    for (int pass = 0;
         pass < 1000 && (terrain->taskMgr.total || terrain->update.installList.Count()); ++pass)
      ITerrain::CUpdateUpdate(terrain, 5000);
    ASSERT_EQ(terrain->taskMgr.total, 0u);
  }

  ITerrain::CChunk *Chunk(uint32_t x, uint32_t y) {
    const uint32_t c[2] = {x, y};
    return terrain->chunkMgr.Get(c);
  }

  // The installed triangles of every live chunk, in world units.
  std::vector<TrnTestTriangle> Drawn() {
    const LodTables &t = LodGetTables();
    std::vector<TrnTestTriangle> out;
    for (uint32_t cy = 0; cy < terrain->chunkDimY; ++cy)
      for (uint32_t cx = 0; cx < terrain->chunkDimX; ++cx) {
        ITerrain::CChunk *chunk = Chunk(cx, cy);
        if (!chunk)
          continue;
        const TArray<uint16_t> &idx = chunk->drawnIndices;
        for (uint32_t i = 0; i + 2 < idx.Count(); i += 3) {
          TrnTestTriangle tri;
          for (uint32_t k = 0; k < 3; ++k) {
            uint32_t px = 32 * cx + t.vertexXY[idx[i + k]][0];
            uint32_t py = 32 * cy + t.vertexXY[idx[i + k]][1];
            tri.p[k][0] = 96.0f * (float)px;
            tri.p[k][1] = side - 96.0f * (float)py;
            tri.p[k][2] = terrain->mapMgr.heights.At(px, py);
          }
          out.push_back(tri);
        }
      }
    return out;
  }

  // The height of the drawn surface at (x, y); false off every triangle.
  static bool SurfaceZ(const std::vector<TrnTestTriangle> &tris, float x, float y, float *z) {
    for (const TrnTestTriangle &t : tris) {
      double ax = t.p[0][0], ay = t.p[0][1], bx = t.p[1][0], by = t.p[1][1];
      double cx = t.p[2][0], cy = t.p[2][1];
      double det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
      if (det == 0)
        continue;
      double u = ((x - ax) * (cy - ay) - (cx - ax) * (y - ay)) / det;
      double v = ((bx - ax) * (y - ay) - (x - ax) * (by - ay)) / det;
      const double eps = 1e-4;
      if (u < -eps || v < -eps || u + v > 1 + eps)
        continue;
      *z = (float)(t.p[0][2] + u * (t.p[1][2] - t.p[0][2]) + v * (t.p[2][2] - t.p[0][2]));
      return true;
    }
    return false;
  }

  CTerrain *terrain = nullptr;
  uint32_t tiles = 0;
  float side = 0.0f;
};
