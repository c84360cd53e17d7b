#include "engine/services/meshreduce/meshadj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/services/meshreduce/meshkeys.h"

namespace {

// A welded vertex: the position of the vertex that made it. Its members
// are the vertices whose weldOf names it.
struct Weld {
  float pos[3];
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

// Welding by key: a new welded vertex is filed under its creator's key - 1,
// so that a vertex of key k finds those made by keys k, k + 1 and k + 2,
// in that order and each key's in order of creation. Positions whose
// coordinates sum alike share a key (a grid's diagonals), so this is slow
// on regular meshes; WeldByCell finds the same welds faster.
void WeldByKey(const uint8_t *bytes, uint32_t vertexSize, uint32_t vertexCount, float tolerance,
               std::vector<Weld> *welds, std::vector<uint32_t> *weldOf) {
  const float toleranceSq = tolerance * tolerance;
  const float cell = 10 * tolerance;
  std::unordered_map<uint32_t, std::vector<uint32_t>> filed;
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
        const float *p = (*welds)[w].pos;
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
      found = (int64_t)welds->size();
      welds->push_back(Weld{{pos[0], pos[1], pos[2]}});
      filed[key - 1].push_back((uint32_t)found);
    }
    (*weldOf)[v] = (uint32_t)found;
  }

}

// The same welds as WeldByKey, found through a grid of cubes four times the
// tolerance wide: every welded vertex within the tolerance lies in the 27
// cubes around a position, and of those in reach by key the one WeldByKey
// meets first wins (the lowest key step, then the earliest made). False,
// with nothing done, where a position is no number or too far out for
// whole cube numbers.
bool WeldByCell(const uint8_t *bytes, uint32_t vertexSize, uint32_t vertexCount, float tolerance,
                std::vector<Weld> *welds, std::vector<uint32_t> *weldOf) {
  if (!(tolerance > 0))
    return false;
  const float toleranceSq = tolerance * tolerance;
  const float keyCell = 10 * tolerance;
  const double cube = 4.0 * tolerance;
  std::vector<int64_t> cubes(3 * (size_t)vertexCount);
  for (uint32_t v = 0; v < vertexCount; ++v) {
    float pos[3];
    ReadPosition(bytes + (size_t)v * vertexSize, pos);
    for (int i = 0; i < 3; ++i) {
      double c = std::floor((double)pos[i] / cube);
      if (!(std::fabs(c) < 1e15))
        return false;
      cubes[3 * v + i] = (int64_t)c;
    }
  }
  auto cubeKey = [](int64_t x, int64_t y, int64_t z) {
    return (uint32_t)((((uint64_t)x * 0x9E3779B97F4A7C15ull) ^ ((uint64_t)y * 0xC2B2AE3D27D4EB4Full) ^
                       ((uint64_t)z * 0x165667B19E3779F9ull)) >> 32);
  };
  // Welded vertices by cube (cubes whose keys collide share a list; the
  // distance test sorts them out), each list through `next`.
  MeshKeyTable heads(vertexCount);
  std::vector<int32_t> headOf, next;
  std::vector<uint32_t> keyOf;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    float pos[3];
    ReadPosition(bytes + (size_t)v * vertexSize, pos);
    uint32_t key = WeldKey(pos, keyCell);
    const int64_t *c = &cubes[3 * v];
    // A welded vertex within the tolerance lies in a neighbouring cube only
    // where the position is within the tolerance of that side of its own
    // cube (a quarter of the cube's width; the margin covers the rounding of
    // the distance test and of the cube numbers). Most positions look in
    // two to four cubes, not eight.
    int64_t from[3], to[3];
    for (int i = 0; i < 3; ++i) {
      double r = (double)pos[i] / cube - (double)c[i];
      bool far = std::fabs((double)c[i]) > 1e9;
      from[i] = far || r <= 0.26 ? -1 : 0;
      to[i] = far || r >= 0.74 ? 1 : 0;
    }
    int64_t found = -1;
    uint32_t bestStep = 3;
    for (int64_t dx = from[0]; dx <= to[0]; ++dx)
      for (int64_t dy = from[1]; dy <= to[1]; ++dy)
        for (int64_t dz = from[2]; dz <= to[2]; ++dz) {
          int32_t list = heads.Find(cubeKey(c[0] + dx, c[1] + dy, c[2] + dz));
          for (int32_t w = list >= 0 ? headOf[list] : -1; w >= 0; w = next[w]) {
            uint32_t step = keyOf[w] - key;
            if (step > bestStep || (step == bestStep && w > found))
              continue;
            const float *p = (*welds)[w].pos;
            float ex = p[0] - pos[0], ey = p[1] - pos[1], ez = p[2] - pos[2];
            if (ex * ex + ey * ey + ez * ez <= toleranceSq) {
              found = w;
              bestStep = step;
            }
          }
        }
    if (found < 0) {
      found = (int64_t)welds->size();
      welds->push_back(Weld{{pos[0], pos[1], pos[2]}});
      keyOf.push_back(key);
      uint32_t ck = cubeKey(c[0], c[1], c[2]);
      int32_t list = heads.Find(ck);
      if (list < 0) {
        list = (int32_t)headOf.size();
        headOf.push_back(-1);
        heads.Insert(ck, list);
      }
      next.push_back(headOf[list]);
      headOf[list] = (int32_t)found;
    }
    (*weldOf)[v] = (uint32_t)found;
  }
  return true;
}

// The directed sides of a mesh listed by the vertex they leave (or its
// welded vertex), each list in triangle order: a side's reverse is found
// among the few sides leaving its far end, where a table keyed by both ends
// would cost a cache miss a look-up.
class SideLists {
public:
  // Lists longer than this (a fan's centre) would make the walk slower
  // than the tables: the match then takes MatchByTable.
  static constexpr uint32_t LONGEST = 32;

  // Returns the longest list's length.
  uint32_t Build(const uint16_t *index, uint32_t indexCount, uint32_t vertexCount,
                 const uint32_t *map) {
    m_start.assign(vertexCount + 1, 0);
    for (uint32_t i = 0; i < indexCount; ++i)
      ++m_start[Of(index[i], map) + 1];
    for (uint32_t v = 0; v < vertexCount; ++v)
      m_start[v + 1] += m_start[v];
    std::vector<uint32_t> &at = m_at;
    at.assign(m_start.begin(), m_start.end() - 1);
    m_side.resize(indexCount);
    for (uint32_t s = 0; s < indexCount; ++s) {
      uint32_t a = Of(index[s], map), b = Of(index[Next(s)], map);
      m_side[at[a]++] = Side{b, s / 3, s};
    }
    uint32_t longest = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
      longest = std::max(longest, m_start[v + 1] - m_start[v]);
    return longest;
  }

  // 1 when some side occurs more than once (in the same direction).
  uint32_t Repeated(const uint16_t *index, uint32_t indexCount, const uint32_t *map) const {
    for (uint32_t s = 0; s < indexCount; ++s) {
      uint32_t a = Of(index[s], map), b = Of(index[Next(s)], map);
      for (uint32_t i = m_start[a]; i < m_start[a + 1]; ++i)
        if (m_side[i].to == b) {
          if (m_side[i].side != s)
            return 1;
          break;
        }
    }
    return 0;
  }

  // For every side, the first triangle holding it reversed, or -1.
  void Match(const uint16_t *index, uint32_t indexCount, const uint32_t *map,
             int32_t *out) const {
    for (uint32_t s = 0; s < indexCount; ++s) {
      uint32_t a = Of(index[s], map), b = Of(index[Next(s)], map);
      int32_t found = -1;
      for (uint32_t i = m_start[b]; i < m_start[b + 1]; ++i)
        if (m_side[i].to == a) {
          found = (int32_t)m_side[i].triangle;
          break;
        }
      out[s] = found;
    }
  }

private:
  struct Side {
    uint32_t to, triangle, side;
  };
  static uint32_t Of(uint32_t v, const uint32_t *map) { return map ? map[v] : v; }
  static uint32_t Next(uint32_t s) { return s % 3 == 2 ? s - 2 : s + 1; }

  std::vector<uint32_t> m_start, m_at;
  std::vector<Side> m_side;
};

// The lists' arrays, kept per thread between builds as the key tables'
// slots are: a model's first load builds its geosets one after another, and
// fresh pages for each cost more than the matching.
SideLists &ThreadLists(int which) {
  thread_local SideLists lists[2];
  return lists[which];
}

// The same matches through tables of directed sides, each kept with the
// first triangle that has it; `weldOf` is null where no two vertices
// welded (each welded vertex is then the vertex of the same number and one
// table serves both). Returns 1 when some side repeats.
uint32_t MatchByTable(const uint16_t *index, uint32_t indexCount, const uint32_t *weldOf,
                      MeshAdjacency *result) {
  bool merged = weldOf != nullptr;
  uint32_t twoSided = 0;
  MeshKeyTable exactSides(indexCount), weldedSides(merged ? indexCount : 0);
  const MeshKeyTable &sides = merged ? weldedSides : exactSides;
  // Vertex and weld numbers are below 65,536.
  auto sideKey = [](uint32_t a, uint32_t b) { return a << 16 | b; };
  uint32_t triangles = indexCount / 3;
  for (uint32_t t = 0; t < triangles; ++t) {
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t a = index[3 * t + k], b = index[3 * t + (k + 1) % 3];
      bool fresh = exactSides.Insert(sideKey(a, b), (int32_t)t);
      if (merged)
        fresh = weldedSides.Insert(sideKey(weldOf[a], weldOf[b]), (int32_t)t);
      if (!fresh)
        twoSided = 1;
    }
  }
  for (uint32_t t = 0; t < triangles; ++t) {
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t a = index[3 * t + k], b = index[3 * t + (k + 1) % 3];
      result->exact[3 * t + k] = exactSides.Find(sideKey(b, a));
      result->welded[3 * t + k] =
          merged ? sides.Find(sideKey(weldOf[b], weldOf[a])) : result->exact[3 * t + k];
    }
  }
  return twoSided;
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

  const uint8_t *bytes = (const uint8_t *)vertex;

  // 1. Welding: a vertex joins the first welded vertex within the
  // tolerance in the order of WeldByKey.
  std::vector<Weld> welds;
  welds.reserve(vertexCount);
  std::vector<uint32_t> weldOf(vertexCount);
  if (!WeldByCell(bytes, vertexSize, vertexCount, tolerance, &welds, &weldOf))
    WeldByKey(bytes, vertexSize, vertexCount, tolerance, &welds, &weldOf);

  // 2 and 3. Each side's neighbour is the first triangle holding it
  // reversed. Where no two vertices welded, each welded vertex is the
  // vertex of the same number and one match serves both.
  bool merged = welds.size() < vertexCount;
  uint32_t twoSided = 0;
  result->exact.SetCount(indexCount);
  result->welded.SetCount(indexCount);
  SideLists &exact = ThreadLists(0), &welded = ThreadLists(1);
  uint32_t longest = exact.Build(index, indexCount, vertexCount, nullptr);
  if (merged)
    longest = std::max(longest, welded.Build(index, indexCount, (uint32_t)welds.size(), weldOf.data()));
  if (longest > SideLists::LONGEST) {
    twoSided = MatchByTable(index, indexCount, merged ? weldOf.data() : nullptr, result);
  } else if (merged) {
    twoSided = welded.Repeated(index, indexCount, weldOf.data());
    exact.Match(index, indexCount, nullptr, result->exact.Ptr());
    welded.Match(index, indexCount, weldOf.data(), result->welded.Ptr());
  } else {
    twoSided = exact.Repeated(index, indexCount, nullptr);
    exact.Match(index, indexCount, nullptr, result->exact.Ptr());
    memcpy(result->welded.Ptr(), result->exact.Ptr(), indexCount * sizeof(int32_t));
  }

  // 4. Groups of two or more, in order of welding, members in descending
  // index order: each group's place counted first, then filled from the
  // highest vertex down.
  std::vector<uint32_t> count(welds.size()), at(welds.size());
  for (uint32_t v = 0; v < vertexCount; ++v)
    ++count[weldOf[v]];
  uint32_t total = 0;
  for (size_t w = 0; w < welds.size(); ++w) {
    if (count[w] < 2)
      continue;
    at[w] = total + 1;
    total += 1 + count[w];
  }
  result->groups.SetCount(total);
  uint16_t *groups = result->groups.Ptr();
  for (size_t w = 0; w < welds.size(); ++w)
    if (count[w] >= 2)
      groups[at[w] - 1] = (uint16_t)count[w];
  for (uint32_t v = vertexCount; v--;)
    if (count[weldOf[v]] >= 2)
      groups[at[weldOf[v]]++] = (uint16_t)v;
  return twoSided;
}
