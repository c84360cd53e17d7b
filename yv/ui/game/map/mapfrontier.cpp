// The faction frontier of world 2: influence fields of the maps each
// faction holds, their zero contour traced with marching squares, and a
// ribbon along it on each faction's own side.
#include "yv/ui/game/map/mapfrontier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/mapfrontier_internal.h"
#include "yv/ui/game/map/mapview_internal.h"

namespace {

constexpr uint32_t FRONTIER_WORLD = 2;
constexpr uint32_t FACTIONS[2] = {0, 1};
constexpr uint32_t RIBBON_FVF = 265;  // position, colour, one coordinate set
// In display units, the same as the control points' positions, so the ribbon is a little wider
// than one raster cell of 25.
constexpr float RIBBON_WIDTH = 32;
// The highest index is then 65531, which fits in 16 bits. A segment adds at most four vertices, so
// the ribbon loop tests for room for four before each one.
constexpr uint32_t MAX_RIBBON_VERTICES = 65532;  // 16-bit indices

struct RibbonVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
// The array goes to GrGeosetCreate as raw memory, so the layout has to match RIBBON_FVF with no
// padding: 12 bytes of position, 4 of colour and 8 of coordinates.
static_assert(sizeof(RibbonVertex) == 24);

void MarkAllDirty(MapFrontier *f) {
  for (FrontierTarget *t = f->targets.Head(); t; t = f->targets.Next(t))
    t->dirty = 1;
}

// Returns null if the texture doesn't load; MapFrontierBuildModels then puts a plain coloured
// material in its place. The two-stage material is tried first, and a single-layer one replaces it
// if it can't be created or the device rejects it. The texture is closed only at the end because
// both attempts use it.
HGrMaterial RibbonMaterial(uint32_t faction) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(faction ? MAP_TEXTURE_RIBBON_1 : MAP_TEXTURE_RIBBON_0, path);
  HGrTexture texture = GrTextureLoad(path, 0);
  if (!texture)
    return nullptr;
  const uint32_t bufferOp = 7, stageCount = 2;
  const HGrTexture textures[2] = {texture, nullptr};
  const uint32_t args[2] = {35, 8}, colorOps[2] = {0, 16}, alphaOps[2] = {13, 13},
                 flags[2] = {256, 0};
  const int32_t sets[2] = {0, -1}, transforms[2] = {-1, -1};
  HGrMaterial material = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, textures, args,
                                                colorOps, alphaOps, flags, sets, transforms,
                                                0x10003e0, 0);
  if (!material || !MapViewSvc().validateMaterial(material)) {
    HandleCloseSafe(material);
    const uint32_t op = 7, layerFlags = 322;
    material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 992, 0);
  }
  HandleClose(texture);
  return material;
}

void SetCellSize(MapFrontier *f, float cell) {
  if (std::fabs(cell - f->cell) > 0.01f) {
    f->cell = cell;
    MarkAllDirty(f);
  }
}

void SetRamp(MapFrontier *f, float low, float high) {
  if (std::fabs(low - f->rampLow) > 0.01f || std::fabs(high - f->rampHigh) > 0.01f) {
    f->rampLow = low;
    f->rampHigh = high;
    MarkAllDirty(f);
  }
}

// The frontier's node list owns the node, and the chain links are plain pointers. Chains can
// therefore be joined and reversed freely, and MapFrontierFreeNodes releases them all without
// following a link.
FrontierNode *NewNode(MapFrontier *f, float x, float y, const float gradient[2], float other) {
  FrontierNode *node = (FrontierNode *)MemAllocPlain(sizeof(FrontierNode));
  *node = {nullptr, nullptr, {x, y}, {gradient[0], gradient[1]}, other};
  f->nodes.Add(node);
  return node;
}

// Walks back to the chain's first node, or returns null for a closed loop, which has none. The
// first pass looks for a loop by coming back to node, so the second is sure to end.
FrontierNode *Head(FrontierNode *node) {
  for (FrontierNode *n = node; n->prev; n = n->prev)
    if (n->prev == node)
      return nullptr;  // a loop
  FrontierNode *n = node;
  while (n->prev)
    n = n->prev;
  return n;
}

// Swaps the direction of the open chain holding node.
void Reverse(FrontierNode *node) {
  // A loop has no head, so it is left as it is. The next pointer is read before the swap, which
  // would otherwise send the walk backwards.
  for (FrontierNode *n = Head(node); n;) {
    FrontierNode *next = n->next;
    std::swap(n->prev, n->next);
    n = next;
  }
}

// Joins two chain ends: a's chain then b's, reversing one chain when both
// ends face the same way; two ends of one chain close it into a loop.
void Join(FrontierNode *a, FrontierNode *b) {
  if (a == b)
    return;
  // This case and the next also close a loop: if a is the tail and b the head of one chain,
  // linking them makes the ring. Two nodes without links are handled here as well.
  if (!a->next && !b->prev) {
    a->next = b;
    b->prev = a;
  } else if (!a->prev && !b->next) {
    b->next = a;
    a->prev = b;
  } else if (!a->next && !b->next) {
    // Both are tails, so they belong to different chains and reversing b's leaves a's alone. With
    // x, a and y, b the second becomes b, y, and the result is x, a, b, y.
    Reverse(b);
    a->next = b;
    b->prev = a;
  } else if (!a->prev && !b->prev) {
    Reverse(b);
    b->next = a;
    a->prev = b;
  }
}

// A new node beside an existing chain end.
void Attach(FrontierNode *end, FrontierNode *node) {
  if (end->next) {
    node->next = end;
    end->prev = node;
  } else {
    end->next = node;
    node->prev = end;
  }
}

// Gives the same node whichever member of a chain is passed in, which lets MapFrontierTrace drop
// duplicates. An open chain is known by its head, a loop by its node with the lowest address.
FrontierNode *Canonical(FrontierNode *node) {
  if (FrontierNode *head = Head(node))
    return head;
  FrontierNode *least = node;
  for (FrontierNode *n = node->next; n != node; n = n->next)
    least = std::min(least, n);
  return least;
}

// What one raster column carries down to the next row: the last sample taken there and the contour
// node, if any, on the edge that forms the top of the cell below.
struct RasterEntry {
  FrontierNode *top;
  float value;
  float gradient[2];
  float other;
};

uint8_t RampAlpha(const MapFrontier *f, float other) {
  if (other <= f->rampLow)
    return 0;
  if (other >= f->rampHigh)
    return 255;
  return (uint8_t)std::floor(255 * (other - f->rampLow) / (f->rampHigh - f->rampLow));
}

}  // namespace

void MapFrontierSetFalloff(MapFrontier *f, float radius, float start, float end, float bias) {
  ASSERT_MSG(start < end, "falloffStartDistance < falloffEndDistance");
  const float k = 1 / radius;
  if (std::fabs(k - f->k) <= 0.01f && std::fabs(start - f->falloffStartDistance) <= 0.01f &&
      std::fabs(end - f->falloffEndDistance) <= 0.01f && std::fabs(bias - f->bias) <= 0.0001f)
    return;
  f->k = k;
  f->falloffStartDistance = start;
  f->falloffEndDistance = end;
  f->bias = bias;
  // The weight is 1 / (d * k + 1) up to start, then a straight line down to zero at end, and these
  // constants make the two meet. With radius 20, start 500 and end 1000, k is 0.05 and startWeight
  // 1/26, about 0.0385. The line gives the same 0.0385 at 500 and 0 at 1000.
  f->startWeight = 1 / (start * k + 1);
  f->end2 = end * end;
  f->slope = f->startWeight / (end - start);
  f->offset = end * f->slope;
  MarkAllDirty(f);
}

float MapFrontierInfluence(const MapFrontier *f, uint32_t faction, const float p[2],
                           float gradient[2], float *other) {
  float s = 0, t = 0, g[2] = {0, 0}, h[2] = {0, 0};
  for (FrontierControlPoint *c = f->points.Head(); c; c = f->points.Next(c)) {
    const float dx = p[0] - c->position[0], dy = p[1] - c->position[1];
    const float d2 = dx * dx + dy * dy;
    // Squared distances spare the root for points out of reach. Written as a negation, the test
    // also skips a distance that is not a number.
    if (!(d2 < f->end2))
      continue;
    const float d = std::sqrt(d2);
    float w, k;
    if (d < f->falloffStartDistance) {
      w = 1 / (d * f->k + 1);
      // The fall of the weight per unit of distance, divided by d so that multiplying by dx and dy
      // gives a vector. Its sign is positive, so the sums point away from the faction's own maps,
      // the way its influence drops. The ribbon relies on this when it steps against the gradient.
      k = f->k * w * w / d;
    } else {
      w = f->offset - d * f->slope;
      k = f->slope / d;
    }
    // On a control point itself the direction is undefined: no gradient.
    if (d == 0)
      k = 0;
    if (c->faction == faction) {
      s += w;
      g[0] += k * dx;
      g[1] += k * dy;
    } else {
      t += w;
      h[0] += k * dx;
      h[1] += k * dy;
    }
  }
  gradient[0] = g[0] / (s + 1) - h[0] / (t + 1);
  gradient[1] = g[1] / (s + 1) - h[1] / (t + 1);
  *other = t;
  // Each sum is squeezed into the range 0 to 1, so a cluster of maps can't outweigh the other side
  // without limit. Sums of 1 and 0.25 give 0.5 - 0.2 = 0.3 before the bias. Positive means the
  // faction's own side.
  return s / (s + 1) - t / (t + 1) - f->bias;
}

bool MapFrontierRasterBounds(MapFrontier *f, float b[4]) {
  if (std::isnan(f->falloffEndDistance))
    f->falloffEndDistance = 1000;
  const float r = f->falloffEndDistance;
  bool any = false;
  for (FrontierControlPoint *c = f->points.Head(); c; c = f->points.Next(c)) {
    ASSERT_MSG(!std::isnan(c->position[0]), "!isnan(controlPoint->position.x)");
    ASSERT_MSG(!std::isnan(c->position[1]), "!isnan(controlPoint->position.y)");
    // No point has influence beyond the falloff end, so its box is grown by that much. A point at
    // (1000, -1000) with a reach of 1000 gives {0, -2000, 2000, 0}.
    const float box[4] = {c->position[0] - r, c->position[1] - r, c->position[0] + r,
                          c->position[1] + r};
    if (!any) {
      std::memcpy(b, box, sizeof(box));
    } else {
      b[0] = std::min(b[0], box[0]);
      b[1] = std::min(b[1], box[1]);
      b[2] = std::max(b[2], box[2]);
      b[3] = std::max(b[3], box[3]);
    }
    any = true;
  }
  if (!any)
    std::memset(b, 0, sizeof(float) * 4);
  return any;
}

// Chain pointers from MapFrontierTrace are dangling after this, so the ribbon has to be built
// first.
void MapFrontierFreeNodes(MapFrontier *f) {
  for (uint32_t i = 0; i < f->nodes.Count(); ++i)
    MemFreePlain(f->nodes[i]);
  f->nodes.Trunc(0);
}

void MapFrontierTrace(MapFrontier *f, uint32_t faction, TArray<FrontierNode *> *chainHooks) {
  ASSERT_MSG(chainHooks, "chainHooks");
  float b[4];
  if (!MapFrontierRasterBounds(f, b))
    return;
  const float width = b[2] - b[0], height = b[3] - b[1];
  if (std::isnan(width) || std::isnan(height))
    LogMsg(2, u"NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g\n", (double)b[0],
           (double)b[2], (double)b[1], (double)b[3], (double)width, (double)height);
  // The raster is bounded: 4,096 cells a side at most, whatever the points.
  const uint32_t columns = (uint32_t)MapClamp(std::ceil(width / f->cell), 0.0f, 4096.0f);
  // Rounded up so that the last cells cover the far edge. Two maps 600 apart in x with a reach of
  // 1000 span 2600 by 2000, which makes 104 columns and 80 rows at a cell size of 25.
  const uint32_t rows = (uint32_t)MapClamp(std::ceil(height / f->cell), 0.0f, 4096.0f);
  TArray<RasterEntry> row;
  row.SetCount(columns + 1);
  // Zero samples stand for the first row and column. A product with zero is never negative, so no
  // contour crosses the raster's outer top and left edges, and every cell has neighbours to read.
  std::memset(row.Ptr(), 0, sizeof(RasterEntry) * (columns + 1));
  const float cell = f->cell;
  for (uint32_t j = 1; j <= rows; ++j) {
    FrontierNode *left = nullptr;
    for (uint32_t i = 1; i <= columns; ++i) {
      const float p[2] = {b[0] + (float)i * cell, b[1] + (float)j * cell};
      float g[2], other;
      float v = MapFrontierInfluence(f, faction, p, g, &other);
      // A frontier that runs exactly through raster points would cross no
      // edge with opposite signs and vanish: a tie where the other side
      // reaches counts as just inside.
      if (v == 0 && other > 0)
        v = std::numeric_limits<float>::min();
      // At this point row[i] still holds the sample one row up, while row[i - 1] already holds
      // this row's sample to the left. Together with v they span the cell's right and bottom
      // edges; its left and top edges were handled by earlier cells.
      RasterEntry &above = row[i];
      const RasterEntry &before = row[i - 1];
      auto lerp = [](float a, float c, float t) { return a + (c - a) * t; };
      FrontierNode *right = nullptr, *bottom = nullptr;
      if (above.value * v < 0) {
        // Where the value reaches zero between the two samples, taken as linear. From 0.3 above to
        // -0.1 here, t is 0.3 / 0.4 = 0.75, so the node sits three quarters of the way down the
        // edge. The gradient and the other side's strength are interpolated by the same t.
        const float t = above.value / (above.value - v);
        const float gi[2] = {lerp(above.gradient[0], g[0], t), lerp(above.gradient[1], g[1], t)};
        right = NewNode(f, p[0], p[1] - cell + t * cell, gi, lerp(above.other, other, t));
      }
      if (before.value * v < 0) {
        const float t = before.value / (before.value - v);
        const float gi[2] = {lerp(before.gradient[0], g[0], t),
                             lerp(before.gradient[1], g[1], t)};
        bottom = NewNode(f, p[0] - cell + t * cell, p[1], gi, lerp(before.other, other, t));
      }
      FrontierNode *top = above.top;
      // Left and top each end a chain from earlier cells, so the two chains meet here. If all four
      // edges are crossed, the cell holds two separate lines: left with top, and right with
      // bottom.
      if (left && top) {
        Join(left, top);
        if (right && bottom)
          Attach(bottom, right);
      } else if (left || top) {
        // One chain enters the cell and continues through whichever new node there is. With
        // neither, it simply ends here.
        FrontierNode *end = left ? left : top;
        if (right)
          Attach(end, right);
        else if (bottom)
          Attach(end, bottom);
      } else if (right && bottom) {
        Attach(bottom, right);
      }
      // Every new node is recorded, since which one will head its chain isn't known until the
      // whole raster has been traced.
      if (right)
        chainHooks->Add(right);
      if (bottom)
        chainHooks->Add(bottom);
      left = right;
      // This cell's bottom edge is the top edge of the cell below. The overwriting has to wait
      // until here, because above refers to the same entry that the crossing tests read.
      above.top = bottom;
      above.value = v;
      above.gradient[0] = g[0];
      above.gradient[1] = g[1];
      above.other = other;
    }
  }
  // Only now are the chains final, as a late join can reverse one or close it. Sorting then puts
  // equal pointers side by side for std::unique, leaving one entry per chain; otherwise a chain
  // would be drawn once for each of its nodes.
  for (uint32_t i = 0; i < chainHooks->Count(); ++i)
    (*chainHooks)[i] = Canonical((*chainHooks)[i]);
  std::sort(chainHooks->Ptr(), chainHooks->Term());
  chainHooks->Trunc((uint32_t)(std::unique(chainHooks->Ptr(), chainHooks->Term()) -
                               chainHooks->Ptr()));
}

HGrGeoset MapFrontierBuildRibbon(const MapFrontier *f, const FrontierTarget *target,
                                 const TArray<FrontierNode *> &chains) {
  TArray<RibbonVertex> vertices(10);
  TArray<uint16_t> indices(128);
  vertices.Reserve(100 * chains.Count());
  auto outerOf = [](const FrontierNode *n, float out[2]) {
    const float len = std::hypot(n->gradient[0], n->gradient[1]);
    // The gradient points away from the faction's maps, so the negative factor puts the outer edge
    // on its own side, 32 units from the contour. A zero gradient gives no direction, and the
    // ribbon narrows to nothing there.
    const float s = len > 0 ? -RIBBON_WIDTH / len : 0;
    out[0] = n->position[0] + n->gradient[0] * s;
    out[1] = n->position[1] + n->gradient[1] * s;
  };
  auto add = [&](const float at[2], uint8_t alpha, float u, float v) {
    vertices.Add({at[0], at[1], 0, (uint32_t)alpha << 24 | 0xffffff, u, v});
  };
  for (uint32_t c = 0; c < chains.Count(); ++c) {
    FrontierNode *start = chains[c];
    float u = 0;
    bool strip = false;
    for (FrontierNode *a = start; a && a->next;) {
      FrontierNode *n = a->next;
      if (vertices.Count() + 4 > MAX_RIBBON_VERTICES)
        break;
      if (u > 1000 || u < -1000) {
        // Keeps the coordinate small on long chains: 1003.2 becomes 3.2. The strip is broken so
        // that the next segment starts with a new pair of vertices; sharing the old pair would
        // squeeze a thousand units of texture into one segment.
        u += u > 1000 ? -1000 : 1000;
        strip = false;
      }
      const uint8_t alphaA = RampAlpha(f, a->other), alphaB = RampAlpha(f, n->other);
      // A segment invisible at both ends is left out, and the next visible one starts its own
      // strip. If only one end is clear the segment is drawn, which gives the fade.
      if (!alphaA && !alphaB) {
        strip = false;
      } else {
        float oa[2], ob[2];
        outerOf(a, oa);
        outerOf(n, ob);
        const float *ia = a->position, *ib = n->position;
        const float ma[2] = {(ia[0] + oa[0]) / 2, (ia[1] + oa[1]) / 2};
        const float mb[2] = {(ib[0] + ob[0]) / 2, (ib[1] + ob[1]) / 2};
        const float mo[2] = {(oa[0] + ob[0]) / 2, (oa[1] + ob[1]) / 2};
        const float mi[2] = {(ia[0] + ib[0]) / 2, (ia[1] + ib[1]) / 2};
        const float across = std::hypot(mo[0] - mi[0], mo[1] - mi[1]);
        const float along = std::hypot(mb[0] - ma[0], mb[1] - ma[1]);
        if (!strip) {
          add(oa, alphaA, u, 1);
          add(ia, alphaA, u, 0);
          strip = true;
        }
        // Advances the texture by the segment's length relative to its width, so the pattern isn't
        // stretched. A 25 unit segment of a 32 unit ribbon at scale 0.5 adds about 0.39. With no
        // width, the coordinate stays put.
        if (across > 0)
          u += along / across * target->textureScale;
        add(ob, alphaB, u, 1);
        add(ib, alphaB, u, 0);
        const uint32_t count = vertices.Count();
        ASSERT_MSG(count >= 4, "vertices.Count() >= 4");
        // The last four vertices are outer and inner at a, then outer and inner at n. Inside a
        // strip the first two come from the previous segment, so neighbouring quads share an edge
        // without a gap.
        const uint16_t tri[6] = {(uint16_t)(count - 4), (uint16_t)(count - 3),
                                 (uint16_t)(count - 2), (uint16_t)(count - 2),
                                 (uint16_t)(count - 3), (uint16_t)(count - 1)};
        indices.Append(tri, 6);
      }
      // A loop is drawn once: its closing segment ends at the start.
      a = n == start ? nullptr : n;
    }
  }
  if (!indices.Count())
    return nullptr;
  return GrGeosetCreate(vertices.Count(), RIBBON_FVF, vertices.Ptr(), indices.Count(),
                        indices.Ptr(), 0);
}

MapFrontier *MapFrontierCreate(uint32_t world) {
  MapFrontier *f = new (MemAllocPlain(sizeof(MapFrontier))) MapFrontier();
  f->world = world;
  const FrontierControlPoint point;
  // The table needs to know where the link lies inside an entry, so it is measured on a local
  // instance. This has to happen before the first HashAdd.
  f->points.SetLinkOffset((uint32_t)((const char *)&point.hashLink - (const char *)&point), 8);
  const FrontierTarget target;
  f->targets.SetLinkOffset((uint32_t)((const char *)&target.hashLink - (const char *)&target),
                           8);
  f->cell = 100;
  MapFrontierSetFalloff(f, 1, 0, 1000, 0);
  // Other worlds get a valid but empty frontier, with the falloff and cell size set above, so
  // callers need no special case for them.
  if (world != FRONTIER_WORLD)
    return f;
  for (uint32_t faction : FACTIONS) {
    FrontierTarget *t = new (MemAllocPlain(sizeof(FrontierTarget))) FrontierTarget();
    t->m_value = faction;
    f->targets.HashAdd(t, t->GetHash());
    t->material = RibbonMaterial(faction);
    t->textureScale = 0.5f;
  }
  MapFrontierSetFalloff(f, 20, 500, 1000, 0);
  SetCellSize(f, 25);
  // The ribbon shows only where the other side is strong. A single map reaches 0.17 within about
  // 98 units, so at the midpoint between two lone maps 600 apart, with a strength of 0.0625,
  // nothing is drawn.
  SetRamp(f, 0.17f, 0.18f);
  MapFrontierLoadControlPoints(f);
  return f;
}

void MapFrontierDestroy(MapFrontier *f) {
  if (!f)
    return;
  MapFrontierFreeNodes(f);
  // Takes the head again each time, because an entry can't be asked for its successor once freed.
  // Entries were built with placement new, so each needs its destructor call before its memory is
  // released.
  while (FrontierControlPoint *c = f->points.Head()) {
    f->points.Unlink(c);
    c->~FrontierControlPoint();
    MemFreePlain(c);
  }
  while (FrontierTarget *t = f->targets.Head()) {
    f->targets.Unlink(t);
    HandleCloseSafe(t->material);
    HandleCloseSafe(t->model);
    t->~FrontierTarget();
    MemFreePlain(t);
  }
  f->~MapFrontier();
  MemFreePlain(f);
}

void MapFrontierLoadControlPoints(MapFrontier *f) {
  uint32_t count = 0;
  const uint32_t *missions = MapViewSvc().worldMissions(f->world, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t map = missions[i];
    const uint32_t *words = GmWorldHelpSvc().missionData(map)->words;
    if (!words[MISSION_COL_POINT_X] || !words[MISSION_COL_POINT_Y])
      continue;
    const uint32_t faction = MapViewSvc().locationState(map);
    FrontierControlPoint *c = f->points.Find(THashKeyVal(map));
    // A map without a holder exerts no influence, so a point left from an earlier load is removed.
    // The models are marked dirty only if there was one.
    if (faction == FRONTIER_FACTION_NONE) {
      if (c) {
        f->points.Unlink(c);
        c->~FrontierControlPoint();
        MemFreePlain(c);
        MarkAllDirty(f);
      }
      continue;
    }
    const float x = (float)words[MISSION_COL_POINT_X], y = -(float)words[MISSION_COL_POINT_Y];
    if (!c) {
      c = new (MemAllocPlain(sizeof(FrontierControlPoint))) FrontierControlPoint();
      c->m_value = map;
      f->points.HashAdd(c, c->GetHash());
    } else if (c->faction == faction && std::fabs(c->position[0] - x) <= 0.001f &&
               std::fabs(c->position[1] - y) <= 0.001f) {
      continue;
    }
    // Reached by new points and by changed ones. The unchanged ones have already gone on to the
    // next map, which is what keeps a repeated load from forcing a new trace.
    c->faction = faction;
    c->position[0] = x;
    c->position[1] = y;
    MarkAllDirty(f);
  }
}

void MapFrontierBuildModels(MapFrontier *f, TArray<HGrModel> *frontierModels) {
  ASSERT_MSG(frontierModels, "frontierModels");
  ASSERT_MSG(!frontierModels->Count(), "!frontierModels->Count()");
  if (f->world != FRONTIER_WORLD)
    return;
  for (uint32_t faction : FACTIONS) {
    FrontierTarget *t = f->targets.Find(THashKeyVal(faction));
    if (!t)
      continue;
    if (t->dirty) {
      // The old model is dropped before anything else, so that a lost frontier or a failed build
      // leaves none instead of an outdated one.
      HandleCloseSafe(t->model);
      t->model = nullptr;
      if (!t->material)
        t->material = GrBuildSolidMaterialDefault((RandomUnsigned() & 0xffffff) | 0x80000000);
      if (f->points.Head()) {
        TArray<FrontierNode *> chains;
        MapFrontierTrace(f, faction, &chains);
        HGrGeoset geoset = MapFrontierBuildRibbon(f, t, chains);
        // The chains point into these nodes, so they are freed only once the ribbon's vertices
        // have been copied out, and before the next faction is traced.
        MapFrontierFreeNodes(f);
        if (geoset && t->material) {
          t->model = GrModelCreate(1, &geoset, &t->material, nullptr, nullptr);
          HandleClose(geoset);
          if (t->model) {
            // The model is given its transform under an identity world matrix, and the pop then
            // restores whatever the caller had set.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(t->model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
          }
        } else {
          HandleCloseSafe(geoset);
        }
      }
      // Cleared even when no model came out, so a faction without a frontier isn't traced again on
      // each call.
      t->dirty = 0;
    }
    // The frontier keeps its own reference for later calls, and the caller closes the duplicate.
    // Models already handed out thus outlast a rebuild or MapFrontierDestroy.
    if (t->model)
      frontierModels->Add((HGrModel)HandleDuplicate(t->model));
  }
}
