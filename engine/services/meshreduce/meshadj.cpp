#include "engine/services/meshreduce/meshadj.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

struct Weld {
  float pos[3];
  std::vector<uint16_t> members;  // in order of joining; the list's front is the last
};

void ReadPosition(const uint8_t *vertex, float out[3]) {
  memcpy(out, vertex, 12);
}

// The weld key of a position: the coordinate sum in cells of ten
// tolerances, truncated toward zero. Positions too far out for the
// conversion (or not numbers at all) share key 0 rather than converting
// out of range.
uint32_t WeldKey(const float pos[3], float cell) {
  float sum = (pos[0] + pos[1] + pos[2]) / cell;
  if (!(std::fabs(sum) < 9.2e18f))
    return 0;
  return (uint32_t)(int64_t)sum;
}

}  // namespace

uint32_t MeshBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void *vertex,
                            uint32_t indexCount, const uint16_t *index, float tolerance,
                            MeshAdjacency *result) {
  ASSERT_MSG(vertexSize >= 12, "vertexSize >= sizeof(Coord3f)");
  ASSERT_MSG(indexCount % 3 == 0, "indexCount % 3 == 0");
  ASSERT_MSG(vertexCount && vertex, "vertexCount && vertex");
  ASSERT_MSG(indexCount && index, "indexCount && index");
  ASSERT(result);
  for (uint32_t i = 0; i < indexCount; ++i)
    ASSERT_MSG(index[i] < vertexCount, "index < m_count");

  const float toleranceSq = tolerance * tolerance;
  const float cell = 10 * tolerance;
  const uint8_t *bytes = (const uint8_t *)vertex;

  // 1. Welding: a new welded vertex is filed under its creator's key - 1,
  // so that a vertex of key k finds those made by keys k, k + 1 and k + 2.
  std::vector<Weld> welds;
  std::unordered_map<uint32_t, std::vector<uint32_t>> filed;
  std::vector<uint32_t> weldOf(vertexCount);
  for (uint32_t v = 0; v < vertexCount; ++v) {
    float pos[3];
    ReadPosition(bytes + (size_t)v * vertexSize, pos);
    uint32_t key = WeldKey(pos, cell);
    int64_t found = -1;
    for (uint32_t probe : {key - 1, key, key + 1}) {
      auto it = filed.find(probe);
      if (it == filed.end())
        continue;
      for (uint32_t w : it->second) {
        const float *p = welds[w].pos;
        float dx = p[0] - pos[0], dy = p[1] - pos[1], dz = p[2] - pos[2];
        if (dx * dx + dy * dy + dz * dz <= toleranceSq) {
          found = w;
          break;
        }
      }
      if (found >= 0)
        break;
    }
    if (found < 0) {
      found = (int64_t)welds.size();
      welds.push_back(Weld{{pos[0], pos[1], pos[2]}, {}});
      filed[key - 1].push_back((uint32_t)found);
    }
    welds[found].members.push_back((uint16_t)v);
    weldOf[v] = (uint32_t)found;
  }

  // 2. Directed sides, each kept with the first triangle that has it.
  uint32_t twoSided = 0;
  std::unordered_map<uint64_t, int32_t> weldedSides, exactSides;
  auto sideKey = [](uint32_t a, uint32_t b) { return (uint64_t)a << 32 | b; };
  uint32_t triangles = indexCount / 3;
  for (uint32_t t = 0; t < triangles; ++t) {
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t a = index[3 * t + k], b = index[3 * t + (k + 1) % 3];
      if (!weldedSides.emplace(sideKey(weldOf[a], weldOf[b]), (int32_t)t).second)
        twoSided = 1;
      exactSides.emplace(sideKey(a, b), (int32_t)t);
    }
  }

  // 3. Each side's neighbour is the triangle holding it reversed.
  result->exact.SetCount(indexCount);
  result->welded.SetCount(indexCount);
  for (uint32_t t = 0; t < triangles; ++t) {
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t a = index[3 * t + k], b = index[3 * t + (k + 1) % 3];
      auto e = exactSides.find(sideKey(b, a));
      result->exact[3 * t + k] = e == exactSides.end() ? -1 : e->second;
      auto w = weldedSides.find(sideKey(weldOf[b], weldOf[a]));
      result->welded[3 * t + k] = w == weldedSides.end() ? -1 : w->second;
    }
  }

  // 4. Groups, members from the front of the list: descending index order.
  result->groups.SetCount(0);
  for (const Weld &weld : welds) {
    if (weld.members.size() < 2)
      continue;
    result->groups.Add((uint16_t)weld.members.size());
    for (size_t m = weld.members.size(); m--;)
      result->groups.Add(weld.members[m]);
  }
  return twoSided;
}
