// The box and bintree tables, derived from the geometry of the reference
// square once at start-up.
#include "engine/map/terrain/trnlodtables.h"

#include <cstring>
#include <initializer_list>

#include "base/os/exe/errdump/errassert.h"

namespace {

struct Point {
  int32_t x, y;
};

uint32_t DepthOf(uint32_t node) {
  uint32_t depth = 0;
  while (node >= (2u << (depth + 1)) - 2)
    ++depth;
  return depth;
}

void BuildBintree(LodTables *t) {
  static Point s_xy[LOD_VERTICES];
  memset(t->vertexAt, 0xFF, sizeof(t->vertexAt));
  uint32_t count = 0;
  auto number = [&](Point p) {
    uint16_t &at = t->vertexAt[p.y][p.x];
    if (at == 0xFFFF) {
      s_xy[count] = p;
      at = (uint16_t)count++;
    }
    return at;
  };
  for (Point p : {Point{0, 32}, Point{0, 0}, Point{32, 0}, Point{32, 32}, Point{16, 16}})
    number(p);
  t->nodes[0] = {{1, 2, 0}, 0, 0, 0};
  t->nodes[1] = {{3, 0, 2}, 0, 0, 0};
  for (uint32_t n = 0; 2 * n + 3 < LOD_NODES; ++n) {
    const uint16_t *v = t->nodes[n].vertex;
    Point l = s_xy[v[1]], r = s_xy[v[2]];
    uint16_t m = number({(l.x + r.x) / 2, (l.y + r.y) / 2});
    LodNode a = {{m, v[2], v[0]}, 0, 0, 0}, b = {{m, v[0], v[1]}, 0, 0, 0};
    bool even = !(DepthOf(n) & 1);
    t->nodes[2 * n + 2] = even ? a : b;
    t->nodes[2 * n + 3] = even ? b : a;
  }
  ASSERT(count == LOD_VERTICES);
  for (uint32_t i = 0; i < LOD_VERTICES; ++i) {
    t->vertexXY[i][0] = (uint8_t)s_xy[i].x;
    t->vertexXY[i][1] = (uint8_t)s_xy[i].y;
  }
  auto onBorder = [](Point a, Point b) {
    return (a.x == b.x && (a.x == 0 || a.x == 32)) || (a.y == b.y && (a.y == 0 || a.y == 32));
  };
  for (uint32_t n = 0; n < LOD_NODES; ++n) {
    LodNode &node = t->nodes[n];
    node.depth = (uint8_t)DepthOf(n);
    Point a = s_xy[node.vertex[0]], l = s_xy[node.vertex[1]], r = s_xy[node.vertex[2]];
    node.border = onBorder(a, l) || onBorder(l, r) || onBorder(r, a);
    // The node of the same depth whose hypotenuse is this one's, moved into
    // the adjacent box when it lies on the border.
    Point hl = l, hr = r;
    if (l.x == r.x && (l.x == 0 || l.x == 32))
      hl.x = hr.x = 32 - l.x;
    else if (l.y == r.y && (l.y == 0 || l.y == 32))
      hl.y = hr.y = 32 - l.y;
    uint32_t first = (2u << node.depth) - 2, last = (2u << (node.depth + 1)) - 2;
    node.baseNeighbour = 0xFFFF;
    for (uint32_t k = first; k < last; ++k) {
      if (k == n)
        continue;
      Point kl = s_xy[t->nodes[k].vertex[1]], kr = s_xy[t->nodes[k].vertex[2]];
      if ((kl.x == hl.x && kl.y == hl.y && kr.x == hr.x && kr.y == hr.y) ||
          (kl.x == hr.x && kl.y == hr.y && kr.x == hl.x && kr.y == hl.y)) {
        node.baseNeighbour = (uint16_t)k;
        break;
      }
    }
  }
}

void BuildBoxes(LodTables *t) {
  t->boxes[0] = {32, {0, 0}, 0, 15, {0, 0, 0, 0}, 0, {0, 0, 0, 0}};
  for (uint32_t p = 0; p < LOD_SPLIT_BOXES; ++p)
    for (uint32_t k = 0; k < 4; ++k) {
      const LodBox &parent = t->boxes[p];
      LodBox &box = t->boxes[4 * p + 1 + k];
      uint32_t s = parent.size / 2;
      box.size = s;
      box.origin[0] = parent.origin[0] + s * (k & 1);
      box.origin[1] = parent.origin[1] + s * (k >> 1);
      box.bitOffset = parent.bitOffset + 4 * k * s * s;
      box.edgeMask = (box.origin[0] == 0 ? BOX_EDGE_LEFT : 0u) |
                     (box.origin[0] + s == 32 ? BOX_EDGE_RIGHT : 0u) |
                     (box.origin[1] == 0 ? BOX_EDGE_TOP : 0u) |
                     (box.origin[1] + s == 32 ? BOX_EDGE_BOTTOM : 0u);
    }
  // Same-size neighbours by origin, wrapping into the adjacent chunk.
  static uint16_t s_at[6][32][32];
  for (uint32_t b = 0; b < LOD_BOXES; ++b) {
    uint32_t level = 0;
    while ((32u >> level) != t->boxes[b].size)
      ++level;
    s_at[level][t->boxes[b].origin[1]][t->boxes[b].origin[0]] = (uint16_t)b;
  }
  for (uint32_t b = 0; b < LOD_BOXES; ++b) {
    LodBox &box = t->boxes[b];
    uint32_t level = 0;
    while ((32u >> level) != box.size)
      ++level;
    uint32_t s = box.size, x = box.origin[0], y = box.origin[1];
    box.neighbours[0] = s_at[level][y][(x + 32 - s) % 32];
    box.neighbours[1] = s_at[level][y][(x + s) % 32];
    box.neighbours[2] = s_at[level][(y + 32 - s) % 32][x];
    box.neighbours[3] = s_at[level][(y + s) % 32][x];
  }
}

// The leaf order: a Moore curve over the chunk's tiles (up the left half of
// the top, along, down the right, back along the bottom), each quadrant a
// Hilbert curve; a box's children are visited in the order the curve enters
// them.
void BuildLeafOrder(LodTables *t) {
  static Point s_curve[1024];
  for (uint32_t d = 0; d < 256; ++d) {
    // The Hilbert curve of a 16 x 16 square from (0, 0) to (15, 0).
    uint32_t x = 0, y = 0, rest = d;
    for (uint32_t s = 1; s < 16; s *= 2) {
      uint32_t rx = 1 & (rest / 2), ry = 1 & (rest ^ rx);
      if (!ry) {
        if (rx) {
          x = s - 1 - x;
          y = s - 1 - y;
        }
        uint32_t swap = x;
        x = y;
        y = swap;
      }
      x += s * rx;
      y += s * ry;
      rest /= 4;
    }
    int32_t hx = (int32_t)x, hy = (int32_t)y;
    s_curve[d] = {hx, 15 - hy};
    s_curve[256 + d] = {16 + hx, 15 - hy};
    s_curve[512 + d] = {31 - hx, 16 + hy};
    s_curve[768 + d] = {15 - hx, 16 + hy};
  }
  for (uint32_t p = 0; p < LOD_SPLIT_BOXES; ++p) {
    uint32_t order[4], found = 0;
    const LodBox &box = t->boxes[p];
    for (uint32_t i = 0; i < 1024 && found < 4; ++i) {
      Point c = s_curve[i];
      uint32_t s = box.size / 2;
      if (c.x < (int32_t)box.origin[0] || c.y < (int32_t)box.origin[1] ||
          c.x >= (int32_t)(box.origin[0] + box.size) || c.y >= (int32_t)(box.origin[1] + box.size))
        continue;
      uint32_t slot = ((uint32_t)c.x - box.origin[0]) / s + 2 * (((uint32_t)c.y - box.origin[1]) / s);
      bool seen = false;
      for (uint32_t k = 0; k < found; ++k)
        seen |= order[k] == slot;
      if (!seen)
        order[found++] = slot;
    }
    ASSERT(found == 4);
    LodBox &b = t->boxes[p];
    b.firstChild = (uint16_t)(4 * p + 1 + order[0]);
    for (uint32_t k = 0; k < 4; ++k)
      b.nextChild[order[k]] = k < 3 ? (uint16_t)(4 * p + 1 + order[k + 1]) : 0;
  }
}

// For each box below a leaf (by path), the two nodes of depth 2k that tile
// it: the one on its left border first.
void BuildPaths(LodTables *t) {
  for (uint32_t code = 0; code < LOD_PATHS; ++code) {
    uint32_t slots[4], steps = 0;
    for (uint32_t c = code; c; c = (c - 1) / 4)
      slots[steps++] = (c - 1) % 4;
    int32_t ox = 0, oy = 0, s = 32;
    for (uint32_t i = steps; i-- > 0;) {
      s /= 2;
      ox += s * (int32_t)(slots[i] & 1);
      oy += s * (int32_t)(slots[i] >> 1);
    }
    uint32_t depth = 2 * steps, first = (2u << depth) - 2, last = (2u << (depth + 1)) - 2;
    uint32_t found = 0;
    uint16_t pair[2] = {0, 0};
    for (uint32_t n = first; n < last && found < 2; ++n) {
      bool inside = true, left = false;
      for (uint16_t v : t->nodes[n].vertex) {
        int32_t x = t->vertexXY[v][0], y = t->vertexXY[v][1];
        inside &= x >= ox && y >= oy && x <= ox + s && y <= oy + s;
        left |= x == ox;
      }
      if (!inside)
        continue;
      // Both touch the left border at a corner; the one with an edge on it
      // has two vertices there.
      uint32_t onLeft = 0;
      for (uint16_t v : t->nodes[n].vertex)
        onLeft += t->vertexXY[v][0] == ox;
      (void)left;
      if (onLeft == 2)
        pair[0] = (uint16_t)n;
      else
        pair[1] = (uint16_t)n;
      ++found;
    }
    ASSERT(found == 2);
    t->paths[code][0] = pair[0];
    t->paths[code][1] = pair[1];
  }
}

LodTables *Build() {
  static LodTables s_tables;
  BuildBintree(&s_tables);
  BuildBoxes(&s_tables);
  BuildLeafOrder(&s_tables);
  BuildPaths(&s_tables);
  for (uint32_t k = 0; k < LOD_GRID; ++k)
    s_tables.texCoord[k] =
        1.0f / 2048 + ((float)k / 32) * (2047.0f / 2048 - 1.0f / 2048);
  return &s_tables;
}

}  // namespace

const LodTables &LodGetTables() {
  static const LodTables *s_tables = Build();
  return *s_tables;
}
