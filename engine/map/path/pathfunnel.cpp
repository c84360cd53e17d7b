// Pulling the chain of trapezoids a search found into the corners of the
// shortest line through the openings between them (a funnel). Portals into
// other path maps are recorded on the way so that the route gets a point
// wherever it changes map.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/path/pathfunnel.h"
#include "engine/map/path/pathsearch.h"

namespace {

constexpr uint32_t MAX_STEPS = 3000;
constexpr float CROSSING_SLACK = 0.01f;

struct Leg {
  PathPos pos;
  uint32_t crossingCount;  // crossing records when the leg was set
  float vx, vy;            // from the apex
};

struct Funnel {
  PathState *m_path;
  Leg left, right;
  PathPos apex;
  uint32_t m_map;  // whose portals are looked up
  float lastX, lastY;
  uint32_t lastMap;
  PathPos start, goal;
  PathPos *first, *next, *end;
  IPath::PathNode *current;
};

uint32_t Bits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The node the last search gave the trapezoid, or null.
IPath::PathNode *NodeOf(PathState *path, const PathTrapezoid *trapezoid) {
  if (!trapezoid || trapezoid->id >= path->nodeStore.Count())
    return nullptr;
  IPath::PathNode *node = &path->nodeStore[trapezoid->id];
  return node->stamp == path->searchStamp ? node : nullptr;
}

void Append(Funnel *f, const PathPos &p) {
  if (p.x == f->lastX && p.y == f->lastY && p.map == f->lastMap)
    return;
  f->lastX = p.x;
  f->lastY = p.y;
  f->lastMap = p.map;
  if (f->next == f->end)
    return;
  // A change of map at one place keeps only the later map.
  if (f->next > f->first && f->next[-1].x == p.x && f->next[-1].y == p.y)
    f->next[-1] = p;
  else
    *f->next++ = p;
}

// The crossings since the apex where the line apex - p passes them, then p.
void Emit(Funnel *f, const PathPos &p) {
  TArray<PathCrossing> &crossings = f->m_path->crossings;
  float a[2] = {f->apex.x, f->apex.y};
  float d[2] = {p.x - f->apex.x, p.y - f->apex.y};
  for (uint32_t i = 0; i < crossings.Count() && f->next < f->end; ++i) {
    const PathCrossing &r = crossings[i];
    float rp[2] = {r.x, r.y}, rd[2] = {r.dx, r.dy};
    float t = 0.0f, u;
    if (!MathIntersectLines2(rp, rd, a, d, &t, &u))
      t = 0.0f;
    if (t < -CROSSING_SLACK)
      t = 0.0f;
    else if (t > 1.0f + CROSSING_SLACK)
      t = 1.0f;
    Append(f, {r.x + r.dx * t, r.y + r.dy * t, r.map, r.trapezoid});
  }
  crossings.Clear();
  Append(f, p);
}

void SetApex(Funnel *f, const PathPos &apex, uint32_t crossingCount) {
  TArray<PathCrossing> &crossings = f->m_path->crossings;
  if (crossingCount < crossings.Count())
    crossings.Trunc(crossingCount);
  Emit(f, apex);
  f->apex = apex;
  f->m_map = apex.map;
  f->left.vx = f->left.vy = 0.0f;
  f->right.vx = f->right.vy = 0.0f;
}

// The apex moves to a leg that the route must turn around; the search
// restarts from the trapezoid of that corner.
void ApexToLeft(Funnel *f) {
  Leg corner = f->left;
  f->right = corner;
  f->current = NodeOf(f->m_path, corner.pos.trapezoid);
  SetApex(f, corner.pos, corner.crossingCount);
}

void ApexToRight(Funnel *f) {
  Leg corner = f->right;
  f->left = corner;
  f->current = NodeOf(f->m_path, corner.pos.trapezoid);
  SetApex(f, corner.pos, corner.crossingCount);
}

void MoveApex(Funnel *f, const Leg &candLeft, const Leg &candRight) {
  if (f->left.pos.x == candLeft.pos.x && f->left.pos.y == candLeft.pos.y) {
    ApexToLeft(f);
  } else if (f->right.pos.x == candRight.pos.x && f->right.pos.y == candRight.pos.y) {
    ApexToRight(f);
  } else {
    float lx = candLeft.pos.x - f->apex.x, ly = candLeft.pos.y - f->apex.y;
    float rx = candRight.pos.x - f->apex.x, ry = candRight.pos.y - f->apex.y;
    Leg corner = lx * lx + ly * ly < rx * rx + ry * ry ? f->left : f->right;
    SetApex(f, corner.pos, corner.crossingCount);
  }
}

void AddPortal(Funnel *f, float lx, float ly, float rx, float ry, PathTrapezoid *u) {
  uint32_t crossingCount = f->m_path->crossings.Count();
  Leg candLeft = f->left, candRight = f->right;
  float lv[2] = {lx - f->apex.x, ly - f->apex.y};
  float rv[2] = {rx - f->apex.x, ry - f->apex.y};
  float oldLeft[2] = {f->left.vx, f->left.vy};
  float oldRight[2] = {f->right.vx, f->right.vy};
  if (!(PathCross(lv, oldLeft) < 0.0f))
    candLeft = {{lx, ly, f->m_map, u}, crossingCount, lv[0], lv[1]};
  if (!(PathCross(rv, oldRight) > 0.0f))
    candRight = {{rx, ry, f->m_map, u}, crossingCount, rv[0], rv[1]};
  float cl[2] = {candLeft.vx, candLeft.vy}, cr[2] = {candRight.vx, candRight.vy};
  if ((oldLeft[0] != 0.0f || oldLeft[1] != 0.0f) && PathCross(cl, cr) > 0.0f) {
    MoveApex(f, candLeft, candRight);
    return;
  }
  f->left = candLeft;
  f->right = candRight;
  f->current = f->current->parent;
}

// True when the route is done.
bool Finish(Funnel *f, const PathPos &goal) {
  float v[2] = {goal.x - f->apex.x, goal.y - f->apex.y};
  float left[2] = {f->left.vx, f->left.vy};
  float right[2] = {f->right.vx, f->right.vy};
  if (PathCross(v, left) < 0.0f) {
    ApexToLeft(f);
    return false;
  }
  if (PathCross(v, right) > 0.0f) {
    ApexToRight(f);
    return false;
  }
  Emit(f, goal);
  return true;
}

// The portal of t (on the left or the right side, t on map `map`) whose
// pair lists u, or null.
const PathPortal *PortalTo(const Funnel *f, uint32_t map, const PathTrapezoid &t, bool leftSide,
                           const PathTrapezoid *u) {
  uint16_t index = leftSide ? t.portalLeft : t.portalRight;
  const PathStaticData &data = *f->m_path->staticData;
  if (index == PATH_PORTAL_NONE || map >= data.map.Count())
    return nullptr;
  const PathMap &pathMap = data.map[map];
  if ((int32_t)index >= pathMap.portalCount)
    return nullptr;
  const PathPortal &portal = pathMap.portals[index];
  if (!portal.pair)
    return nullptr;
  for (uint32_t i = 0; i < portal.pair->trapezoidCount; ++i) {
    if (portal.pair->first[i] == u)
      return &portal;
  }
  return nullptr;
}

}  // namespace

void PathFind(PathState *path, const PathPos &start, const PathPos &target, uint32_t maxCount,
              uint32_t *pathCount, PathPos *pathArray) {
  ASSERT_MSG(pathCount, "pathCount");
  Funnel f = {};
  f.m_path = path;
  f.left = {start, 0, 0.0f, 0.0f};
  f.right = f.left;
  f.apex = start;
  f.m_map = start.map;
  f.lastX = f.lastY = std::numeric_limits<float>::infinity();
  f.lastMap = 0xFFFFFFFF;
  f.start = start;
  f.goal = target;
  f.first = f.next = pathArray;
  f.end = pathArray + maxCount;
  path->crossings.Clear();
  f.current = NodeOf(path, start.trapezoid);
  const IPath::PathNode *targetNode = NodeOf(path, target.trapezoid);

  for (uint32_t step = 0;; ++step) {
    if (step >= MAX_STEPS) {
      LogMsg(1, u"PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", PathMapGetId(),
             Bits(start.x), Bits(start.y), start.map, Bits(target.x), Bits(target.y),
             target.map);
      break;  // what is written stands
    }
    IPath::PathNode *c = f.current;
    if (!c || !c->entry.trapezoid)
      break;
    if (c->parent && c != targetNode) {
      const PathTrapezoid &t = *c->entry.trapezoid;
      PathTrapezoid *u = c->parent->entry.trapezoid;
      // The portals are those of t's own map: after the apex fell back to
      // a corner before a crossing, the apex's map is another one.
      const uint32_t map = c->entry.map;
      float lx, ly, rx, ry;
      const PathPortal *portal;
      if (u && (u == t.above[0] || u == t.above[1])) {
        lx = std::max(t.topLeftX, u->bottomLeftX);
        rx = std::min(t.topRightX, u->bottomRightX);
        ly = ry = t.topY;
      } else if (u && (u == t.below[0] || u == t.below[1])) {
        lx = std::min(t.bottomRightX, u->topRightX);
        rx = std::max(t.bottomLeftX, u->topLeftX);
        ly = ry = t.bottomY;
      } else if (u && (portal = PortalTo(&f, map, t, false, u))) {
        float ux = u->topY <= t.topY ? u->topLeftX : t.topRightX;
        float uy = u->topY <= t.topY ? u->topY : t.topY;
        float bx = t.bottomY <= u->bottomY ? u->bottomLeftX : t.bottomRightX;
        float by = t.bottomY <= u->bottomY ? u->bottomY : t.bottomY;
        f.m_map = portal->linkMap;
        path->crossings.Add({ux, uy, bx - ux, by - uy, f.m_map, u});
        lx = ux, ly = uy, rx = bx, ry = by;
      } else if (u && (portal = PortalTo(&f, map, t, true, u))) {
        float ux = u->topY <= t.topY ? u->topRightX : t.topLeftX;
        float uy = u->topY <= t.topY ? u->topY : t.topY;
        float bx = t.bottomY <= u->bottomY ? u->bottomRightX : t.bottomLeftX;
        float by = t.bottomY <= u->bottomY ? u->bottomY : t.bottomY;
        f.m_map = portal->linkMap;
        path->crossings.Add({ux, uy, bx - ux, by - uy, f.m_map, u});
        lx = bx, ly = by, rx = ux, ry = uy;
      } else {
        LogMsg(1, u"Next pathing trapezoid not found");
        break;
      }
      AddPortal(&f, lx, ly, rx, ry, u);
    } else if (Finish(&f, target)) {
      break;
    }
  }
  path->crossings.Clear();
  *pathCount = (uint32_t)(f.next - f.first);
}
