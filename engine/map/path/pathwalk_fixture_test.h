// Path maps for tests and benchmarks, written as a Bloated Path chunk from a
// list of trapezoids. The trapezoids of one map must lie in horizontal
// slabs (every trapezoid spans exactly one slab); the query graph then
// splits the slabs by Y nodes and each slab by X nodes on the trapezoids'
// sides, and every point off the trapezoids (outside, or in a gap between
// two of them) leads to no trapezoid.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/services/mschunk.h"

struct PathFixTrap {
  float topY, bottomY;
  float topLeftX, topRightX;
  float bottomLeftX, bottomRightX;
  int32_t above[2] = {-1, -1};
  int32_t below[2] = {-1, -1};
  uint16_t portalLeft = 0xFFFF;
  uint16_t portalRight = 0xFFFF;
};

struct PathFixPortal {
  uint16_t linkMap;
  uint16_t portalId;
  uint8_t flags;
  std::vector<int32_t> traps;  // highest first
};

struct PathFixMap {
  std::vector<PathFixTrap> traps;
  std::vector<PathFixPortal> portals;
};

// An axis-aligned box as a trapezoid.
inline PathFixTrap PathFixBox(float x0, float y0, float x1, float y1) {
  PathFixTrap t;
  t.topY = y1;
  t.bottomY = y0;
  t.topLeftX = t.bottomLeftX = x0;
  t.topRightX = t.bottomRightX = x1;
  return t;
}

// Joins trapezoid `up` above `down` (by the next free slot of each).
inline void PathFixLink(PathFixMap *map, int32_t down, int32_t up) {
  int32_t *a = map->traps[down].above;
  int32_t *b = map->traps[up].below;
  (a[0] < 0 ? a[0] : a[1]) = up;
  (b[0] < 0 ? b[0] : b[1]) = down;
}

class PathFixWriter {
public:
  // propTable: empty, or one prop index per map (entry 0 unused). The
  // obstacles go into every cell of a columns x rows grid.
  std::vector<uint8_t> Write(const std::vector<PathFixMap> &maps,
                             const std::vector<uint16_t> &propTable,
                             const std::vector<PathObstacle> &obstacles = {},
                             uint16_t columns = 0, uint16_t rows = 0) {
    m_out.Clear();
    uint8_t *h = m_out.Grow(12);
    BytePutLe32(h, PATH_CHUNK_MAGIC);
    BytePutLe32(h + 4, PATH_CHUNK_VERSION);
    BytePutLe32(h + 8, 1);
    Begin(7);
    Put16(0);
    End();
    Begin(8);
    Put32((uint32_t)maps.size());
    for (const PathFixMap &map : maps)
      WriteMap(map);
    End();
    Begin(12);
    Put16((uint16_t)propTable.size());
    for (uint16_t prop : propTable)
      Put16(prop);
    End();
    Begin(13);
    Put16(columns);
    Put16(rows);
    Put16((uint16_t)obstacles.size());
    for (uint32_t cell = 0; cell < (uint32_t)columns * rows; ++cell) {
      m_out.Add((uint8_t)obstacles.size());
      Put16(0);
    }
    for (const PathObstacle &o : obstacles) {
      PutF(o.x);
      PutF(o.y);
      PutF(o.radius);
    }
    End();
    Begin(14);
    Put32(0);
    m_out.Add(0);
    End();
    Begin(255);
    End();
    return std::vector<uint8_t>(m_out.Ptr(), m_out.Ptr() + m_out.Count());
  }

private:
  struct XNode {
    uint32_t start, end, left, right;
  };
  struct YNode {
    uint32_t vertex, above, below;
  };
  struct Segment {
    float tx, ty, bx, by;
  };

  void Begin(uint32_t tag) {
    uint32_t pos;
    MsChunkBegin(MAP_STAGE_BLOAT, tag, 0, &pos, &m_out);
    m_open.push_back(pos);
  }
  void End() {
    MsChunkEnd(MAP_STAGE_BLOAT, m_open.back(), &m_out);
    m_open.pop_back();
  }
  void Put16(uint16_t v) { BytePutLe16(m_out.Grow(2), v); }
  void Put32(uint32_t v) { BytePutLe32(m_out.Grow(4), v); }
  void PutF(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    Put32(bits);
  }

  uint32_t Vertex(float x, float y) {
    m_vertices.push_back({x, y});
    return (uint32_t)m_vertices.size() - 1;
  }

  // Segments seg[lo..hi) split regions[lo..hi]; the first node made is the
  // subtree's root, so a whole tree's root is node 0 of its kind.
  uint32_t SlabTree(const std::vector<Segment> &seg, const std::vector<uint32_t> &regions,
                    size_t lo, size_t hi) {
    if (lo == hi)
      return regions[lo];
    size_t mid = (lo + hi) / 2;
    uint32_t index = (uint32_t)m_x.size();
    m_x.push_back({Vertex(seg[mid].tx, seg[mid].ty), Vertex(seg[mid].bx, seg[mid].by), 0, 0});
    uint32_t left = SlabTree(seg, regions, lo, mid);
    uint32_t right = SlabTree(seg, regions, mid + 1, hi);
    m_x[index].left = left;
    m_x[index].right = right;
    return FIRST_X_NODE_INDEX + index;
  }

  // Slab k (1-based) of regions lies between bounds[k - 1] and bounds[k];
  // regions 0 and n + 1 are outside.
  uint32_t YTree(const std::vector<float> &bounds, size_t lo, size_t hi) {
    if (lo == hi)
      return lo == 0 || lo == bounds.size() ? PATH_NODE_INDEX_NONE : Slab(lo - 1);
    size_t mid = (lo + hi) / 2;
    uint32_t index = (uint32_t)m_y.size();
    // On a boundary every point goes above.
    m_y.push_back({Vertex(-1.0e30f, bounds[mid]), 0, 0});
    uint32_t below = YTree(bounds, lo, mid);
    uint32_t above = YTree(bounds, mid + 1, hi);
    m_y[index].above = above;
    m_y[index].below = below;
    return FIRST_Y_NODE_INDEX + index;
  }

  uint32_t Slab(size_t k) {
    const std::vector<uint32_t> &members = m_slabs[k];
    std::vector<Segment> seg;
    std::vector<uint32_t> regions{PATH_NODE_INDEX_NONE};
    for (uint32_t i : members) {
      const PathFixTrap &t = (*m_traps)[i];
      Segment left{t.topLeftX, t.topY, t.bottomLeftX, t.bottomY};
      if (!seg.empty() && seg.back().tx == left.tx && seg.back().bx == left.bx)
        regions.pop_back();  // shares its left side with the previous one
      else
        seg.push_back(left);
      regions.push_back(FIRST_SINK_NODE_INDEX + i);
      seg.push_back({t.topRightX, t.topY, t.bottomRightX, t.bottomY});
      regions.push_back(PATH_NODE_INDEX_NONE);
    }
    return SlabTree(seg, regions, 0, seg.size());
  }

  void WriteMap(const PathFixMap &map) {
    m_vertices.clear();
    m_x.clear();
    m_y.clear();
    m_slabs.clear();
    m_traps = &map.traps;
    // Slabs by their bottom y, each trapezoid in x order.
    std::map<float, std::vector<uint32_t>> slabs;
    std::map<float, float> slabTop;
    for (uint32_t i = 0; i < map.traps.size(); ++i) {
      slabs[map.traps[i].bottomY].push_back(i);
      slabTop[map.traps[i].bottomY] = map.traps[i].topY;
    }
    std::vector<float> bounds;
    for (auto &[bottom, members] : slabs) {
      std::sort(members.begin(), members.end(), [&](uint32_t a, uint32_t b) {
        return map.traps[a].topLeftX + map.traps[a].bottomLeftX <
               map.traps[b].topLeftX + map.traps[b].bottomLeftX;
      });
      m_slabs.push_back(members);
      if (bounds.empty())
        bounds.push_back(bottom);
      bounds.push_back(slabTop[bottom]);
    }
    // The root is the first node made: Y node 0.
    YTree(bounds, 0, bounds.size());
    const uint32_t rootType = Y_NODE;

    uint32_t portalTraps = 0;
    for (const PathFixPortal &p : map.portals)
      portalTraps += (uint32_t)p.traps.size();
    const uint32_t counts[8] = {0,
                                (uint32_t)m_vertices.size(),
                                (uint32_t)map.traps.size(),
                                (uint32_t)m_x.size(),
                                (uint32_t)m_y.size(),
                                (uint32_t)map.traps.size(),
                                (uint32_t)map.portals.size(),
                                portalTraps};
    Begin(0);
    for (uint32_t c : counts)
      Put32(c);
    End();
    Begin(11);
    End();
    Begin(1);
    for (const PathPoint2 &v : m_vertices) {
      PutF(v.x);
      PutF(v.y);
    }
    End();
    Begin(2);
    for (const PathFixTrap &t : map.traps) {
      Put32((uint32_t)t.above[0]);
      Put32((uint32_t)t.above[1]);
      Put32((uint32_t)t.below[0]);
      Put32((uint32_t)t.below[1]);
      Put16(t.portalLeft);
      Put16(t.portalRight);
      PutF(t.topY);
      PutF(t.bottomY);
      PutF(t.topLeftX);
      PutF(t.topRightX);
      PutF(t.bottomLeftX);
      PutF(t.bottomRightX);
    }
    End();
    Begin(3);
    m_out.Add((uint8_t)rootType);
    End();
    Begin(4);
    for (const XNode &n : m_x) {
      Put32(n.start);
      Put32(n.end);
      Put32(n.left);
      Put32(n.right);
    }
    End();
    Begin(5);
    for (const YNode &n : m_y) {
      Put32(n.vertex);
      Put32(n.above);
      Put32(n.below);
    }
    End();
    Begin(6);
    for (uint32_t i = 0; i < map.traps.size(); ++i)
      Put32(i);
    End();
    Begin(10);
    for (const PathFixPortal &p : map.portals)
      for (int32_t t : p.traps)
        Put32((uint32_t)t);
    End();
    Begin(9);
    uint32_t firstTrap = 0;
    for (const PathFixPortal &p : map.portals) {
      Put16((uint16_t)p.traps.size());
      Put16((uint16_t)(p.traps.empty() ? 0 : firstTrap));
      Put16(p.linkMap);
      Put16(p.portalId);
      m_out.Add(p.flags);
      firstTrap += (uint32_t)p.traps.size();
    }
    End();
  }

  TArray<uint8_t> m_out{4096};
  std::vector<uint32_t> m_open;  // length fields of the open sub-chunks
  std::vector<PathPoint2> m_vertices;
  std::vector<XNode> m_x;
  std::vector<YNode> m_y;
  std::vector<std::vector<uint32_t>> m_slabs;
  const std::vector<PathFixTrap> *m_traps = nullptr;
};
