// Walking a fixed direction across the trapezoids of the path maps, for
// steered movement: crossing into vertical neighbours and through portals,
// and either stopping at the first wall or sliding along the walls for the
// rest of the length.
#include <cmath>
#include <cstring>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/path/pathsearch.h"

namespace {

enum : uint32_t {
  EDGE_TOP = 0,
  EDGE_RIGHT = 1,
  EDGE_BOTTOM = 2,
  EDGE_LEFT = 3,
  EDGES = 4,
  EDGE_NONE = 4,
};

constexpr uint32_t OPPOSITE[EDGES] = {EDGE_BOTTOM, EDGE_LEFT, EDGE_TOP, EDGE_RIGHT};

// Limits that end a walk which no longer makes progress.
constexpr uint32_t MAX_CROSSINGS = 500;
constexpr uint32_t MAX_PASSES = 500;
constexpr uint32_t MAX_EXAMINED = 20;

// The float just below 1 by 17 units in the last place; a direction never
// runs along a horizontal edge or exactly vertically.
constexpr float DIR_MAJOR = 0.99999899f;
constexpr float DIR_MINOR = 0.001f;

constexpr float EDGE_SLACK = 0.001f;  // along an edge, in edge lengths
constexpr float TIE = 0.01f;
constexpr float MAP_MARGIN = 1024.0f;

struct Barrier {
  uint32_t backwards;  // the walk runs from end toward start
  float startX, startY;
  float endX, endY;
  float dx, dy;
  uint32_t edge;
  uint32_t map;
  PathTrapezoid *trapezoid;
};

struct Edge {
  float x, y, dx, dy;
};

struct Walker {
  Barrier barrier;
  float remaining;
  float dirX, dirY;
  Edge edges[EDGES];
  uint32_t exitEdge;
  uint32_t m_map;
  PathState *m_path;
  PathPos *first, *next, *end;
  PathPos start;
  float x, y;
  PathTrapezoid *m_trapezoid;
};

uint32_t Bits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

void LogMismatch(const Walker &w) {
  LogMsg(1, u"PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", PathMapGetId(), Bits(w.start.x),
         Bits(w.start.y), w.start.map, Bits(w.dirX), Bits(w.dirY));
}

// Once per process: a walk that hits a limit is a damaged map, and agents
// would repeat it every frame.
void LogLimit(const Walker &w, uint32_t limit) {
  static bool s_logged;
  if (s_logged)
    return;
  s_logged = true;
  LogMsg(1, u"PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", PathMapGetId(),
         Bits(w.start.x), Bits(w.start.y), w.start.map, Bits(w.dirX), Bits(w.dirY), limit);
}

void SetupEdges(Walker *w) {
  const PathTrapezoid &t = *w->m_trapezoid;
  w->edges[EDGE_TOP] = {t.topLeftX, t.topY, t.topRightX - t.topLeftX, 0.0f};
  w->edges[EDGE_RIGHT] = {t.topRightX, t.topY, t.bottomRightX - t.topRightX, t.bottomY - t.topY};
  w->edges[EDGE_BOTTOM] = {t.bottomRightX, t.bottomY, t.bottomLeftX - t.bottomRightX, 0.0f};
  w->edges[EDGE_LEFT] = {t.bottomLeftX, t.bottomY, t.topLeftX - t.bottomLeftX, t.topY - t.bottomY};
}

void Write(Walker *w) {
  if (w->next == w->end)
    return;
  if (w->next > w->first) {
    PathPos &prev = w->next[-1];
    if (prev.x == w->x && prev.y == w->y) {
      // A change of map at one place keeps only the later map.
      if (prev.map != w->m_map) {
        prev.map = w->m_map;
        prev.trapezoid = w->m_trapezoid;
      }
      return;
    }
  }
  *w->next++ = {w->x, w->y, w->m_map, w->m_trapezoid};
}

void SetWall(Walker *w, uint32_t edge, float x0, float y0, float x1, float y1) {
  Barrier &b = w->barrier;
  b.startX = x0;
  b.startY = y0;
  b.endX = x1;
  b.endY = y1;
  b.dx = x1 - x0;
  b.dy = y1 - y0;
  b.edge = edge;
  b.map = w->m_map;
  b.trapezoid = w->m_trapezoid;
  float u[2] = {b.dx, b.dy};
  MathNormalize2(u);
  b.backwards = u[0] * w->dirX + u[1] * w->dirY > 0.0f ? 0 : 1;
}

// The portal of the current map on a side, when it leads somewhere open.
const PathPortal *OpenPortal(const PathState *path, uint32_t map, uint16_t index) {
  if (index == PATH_PORTAL_NONE || map >= path->staticData->map.Count())
    return nullptr;
  const PathMap &pathMap = path->staticData->map[map];
  if ((int32_t)index >= pathMap.portalCount)
    return nullptr;
  const PathPortal &portal = pathMap.portals[index];
  // An unpaired portal leads nowhere: its other side was never loaded.
  if (!portal.pair || portal.linkMap >= path->mapFlags.Count() ||
      (path->mapFlags[portal.linkMap] & PATH_MAP_BLOCKED))
    return nullptr;
  return &portal;
}

// Position of (x, y) projected onto a - b, in lengths of a - b.
float Project(float x, float y, float ax, float ay, float bx, float by) {
  float sx = bx - ax, sy = by - ay;
  float len = sx * sx + sy * sy;
  if (len == 0.0f)
    return 0.0f;
  return ((x - ax) * sx + (y - ay) * sy) / len;
}

struct Interval {
  float lo, hi;
};

Interval Overlap(float leftA, float rightA, float leftB, float rightB) {
  return {std::max(leftA, leftB), std::min(rightA, rightB)};
}

// Crosses the horizontal edge that the walk leaves by; false when it is a
// wall there (the barrier is then set).
bool CrossHorizontal(Walker *w, uint32_t edge) {
  const PathTrapezoid &t = *w->m_trapezoid;
  bool top = edge == EDGE_TOP;
  PathTrapezoid *const *next = top ? t.above : t.below;
  float y = top ? t.topY : t.bottomY;
  float left = top ? t.topLeftX : t.bottomLeftX;
  float right = top ? t.topRightX : t.bottomRightX;
  // Walls along the bottom edge run from east to west.
  auto wall = [&](float a, float b) {
    if (top)
      SetWall(w, edge, a, y, b, y);
    else
      SetWall(w, edge, b, y, a, y);
    return false;
  };
  if (!next[0])
    return wall(left, right);
  auto interval = [&](const PathTrapezoid *n) {
    float ny = top ? n->bottomY : n->topY;
    if (std::fabs(ny - y) >= TIE)
      LogMismatch(*w);
    return top ? Overlap(left, right, n->bottomLeftX, n->bottomRightX)
               : Overlap(left, right, n->topLeftX, n->topRightX);
  };
  Interval o1 = interval(next[0]);
  Interval o2 = next[1] ? interval(next[1]) : o1;
  float x = w->x;
  PathTrapezoid *into;
  if (x < o1.lo)
    return wall(left, o1.lo);
  if (x > o2.hi)
    return wall(o2.hi, right);
  if (!next[1]) {
    into = next[0];
  } else if (x == o1.hi && x == o2.lo) {
    into = w->dirX > 0.0f ? next[1] : next[0];
  } else if (x <= o1.hi) {
    into = next[0];
  } else if (x >= o2.lo) {
    into = next[1];
  } else {
    return wall(o1.hi, o2.lo);
  }
  w->m_trapezoid = into;
  return true;
}

// Crosses a side through its portal; false when the side is a wall there.
bool CrossSide(Walker *w, uint32_t edge) {
  const PathTrapezoid &t = *w->m_trapezoid;
  bool leftSide = edge == EDGE_LEFT;
  const PathPortal *portal =
      OpenPortal(w->m_path, w->m_map, leftSide ? t.portalLeft : t.portalRight);
  if (portal) {
    const PathPortal &pair = *portal->pair;
    for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
      PathTrapezoid *u = pair.first[i];
      if (!u)
        continue;
      // The candidate's facing side, from its upper end down.
      float s = leftSide ? Project(w->x, w->y, u->topRightX, u->topY, u->bottomRightX, u->bottomY)
                         : Project(w->x, w->y, u->bottomLeftX, u->bottomY, u->topLeftX, u->topY);
      if (s >= -TIE && s <= 1.0f + TIE) {
        w->m_trapezoid = u;
        w->m_map = pair.ownMap;
        Write(w);
        return true;
      }
    }
  }
  if (leftSide)
    SetWall(w, edge, t.bottomLeftX, t.bottomY, t.topLeftX, t.topY);
  else
    SetWall(w, edge, t.topRightX, t.topY, t.bottomRightX, t.bottomY);
  return false;
}

// The edge the walk leaves the current trapezoid by, and how far along the
// walk that is; EDGE_NONE when no edge meets the walk's line.
uint32_t ExitEdge(Walker *w, uint32_t entry, float *outT) {
  const PathTrapezoid &trap = *w->m_trapezoid;
  const uint32_t order[3] = {w->dirY > 0.0f ? EDGE_TOP : EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
  float pos[2] = {w->x, w->y};
  float dir[2] = {w->dirX, w->dirY};
  float s[EDGES], t[EDGES];
  bool met[EDGES] = {};
  uint32_t best = EDGE_NONE, ties = 0, tieMask = 0;
  float bestT = 0.0f;
  for (uint32_t edge : order) {
    ASSERT_MSG(edge < EDGES, "edge < EDGES");
    if (entry != EDGE_NONE && edge == OPPOSITE[entry])
      continue;
    const Edge &e = w->edges[edge];
    float ep[2] = {e.x, e.y}, ed[2] = {e.dx, e.dy};
    if (!MathIntersectLines2(ep, ed, pos, dir, &s[edge], &t[edge]))
      continue;
    met[edge] = true;
    if (s[edge] < -EDGE_SLACK || s[edge] > 1.0f + EDGE_SLACK)
      continue;
    if (best == EDGE_NONE || t[edge] > bestT + TIE) {
      best = edge;
      bestT = t[edge];
      ties = 1;
      tieMask = 1u << edge;
    } else if (t[edge] >= bestT - TIE) {
      ++ties;
      tieMask |= 1u << edge;
      if (t[edge] > bestT) {
        best = edge;
        bestT = t[edge];
      }
    }
  }
  if (best == EDGE_NONE) {
    // Rounding left the walk just outside every edge: take the least miss.
    float bestMiss = 0.0f;
    for (uint32_t edge : order) {
      if (!met[edge])
        continue;
      float miss = s[edge] < -EDGE_SLACK ? -s[edge] : s[edge] - 1.0f;
      if (best == EDGE_NONE || miss < bestMiss) {
        best = edge;
        bestMiss = miss;
        bestT = t[edge];
      }
    }
  } else if (ties > 1) {
    // Leaving through a corner: the edge that runs most along the walk
    // away from that corner.
    bool nearTop = std::fabs(w->y - trap.topY) <= std::fabs(w->y - trap.bottomY);
    float cy = nearTop ? trap.topY : trap.bottomY;
    float cl = nearTop ? trap.topLeftX : trap.bottomLeftX;
    float cr = nearTop ? trap.topRightX : trap.bottomRightX;
    float cx = std::fabs(w->x - cl) <= std::fabs(w->x - cr) ? cl : cr;
    float bestScore = 0.0f;
    uint32_t chosen = EDGE_NONE;
    for (uint32_t edge = 0; edge < EDGES; ++edge) {
      if (!(tieMask & (1u << edge)))
        continue;
      if ((edge == EDGE_LEFT || edge == EDGE_RIGHT) && trap.topY == trap.bottomY)
        continue;
      const Edge &e = w->edges[edge];
      float u[2] = {e.dx, e.dy};
      if (!(std::fabs(e.x - cx) <= TIE && std::fabs(e.y - cy) <= TIE)) {
        u[0] = -u[0];
        u[1] = -u[1];
      }
      MathNormalize2(u);
      float score = u[0] * w->dirX + u[1] * w->dirY;
      if (chosen == EDGE_NONE || score > bestScore) {
        chosen = edge;
        bestScore = score;
      }
    }
    if (chosen != EDGE_NONE) {
      best = chosen;
      bestT = t[chosen];
    }
  }
  *outT = bestT;
  return best;
}

// Walks until the length is spent or a wall is met; false when the walk
// cannot go on (no exit edge, or the crossing limit).
bool FreeStep(Walker *w) {
  uint32_t entry = EDGE_NONE;
  for (uint32_t crossings = 0;; ++crossings) {
    if (crossings > MAX_CROSSINGS) {
      LogLimit(*w, MAX_CROSSINGS);
      return false;
    }
    const PathTrapezoid &trap = *w->m_trapezoid;
    float t;
    uint32_t edge = ExitEdge(w, entry, &t);
    if (edge == EDGE_NONE)
      return false;

    float ex, ey;
    bool clamped = false;
    switch (edge) {
      case EDGE_TOP:
      case EDGE_BOTTOM: {
        bool top = edge == EDGE_TOP;
        float lo = top ? trap.topLeftX : trap.bottomLeftX;
        float hi = top ? trap.topRightX : trap.bottomRightX;
        float x = w->x + w->dirX * t;
        ex = std::min(std::max(x, lo), hi);
        clamped = ex != x;
        ey = top ? trap.topY : trap.bottomY;
        break;
      }
      case EDGE_RIGHT:
      case EDGE_LEFT: {
        bool right = edge == EDGE_RIGHT;
        ex = w->x + w->dirX * t;
        ey = w->y + w->dirY * t;
        if (ey > trap.topY) {
          ex = right ? trap.topRightX : trap.topLeftX;
          ey = trap.topY;
          clamped = true;
        } else if (ey < trap.bottomY) {
          ex = right ? trap.bottomRightX : trap.bottomLeftX;
          ey = trap.bottomY;
          clamped = true;
        }
        break;
      }
      DEFAULT_FATAL(*edge);
    }
    if (clamped)
      t = std::sqrt((ex - w->x) * (ex - w->x) + (ey - w->y) * (ey - w->y));
    else if (t < 0.0f)
      t = 0.0f;

    if (w->remaining < t) {
      w->x += w->dirX * w->remaining;
      w->y += w->dirY * w->remaining;
      w->remaining = 0.0f;
    } else {
      w->x = ex;
      w->y = ey;
      w->remaining -= t;
    }
    if (w->remaining == 0.0f) {
      float rect[4];
      PathMapGetRect(rect);
      if (w->x >= rect[0] - MAP_MARGIN && w->x < rect[2] + MAP_MARGIN &&
          w->y >= rect[1] - MAP_MARGIN && w->y < rect[3] + MAP_MARGIN)
        Write(w);
      return true;
    }

    ASSERT_MSG(edge != EDGE_NONE, "edge != EDGE_NONE");
    bool crossed = edge == EDGE_TOP || edge == EDGE_BOTTOM ? CrossHorizontal(w, edge)
                                                          : CrossSide(w, edge);
    if (!crossed) {
      Write(w);
      return true;
    }
    SetupEdges(w);
    entry = edge;
    w->exitEdge = edge;
  }
}

// The wall that continues from the walker's position along the barrier;
// false past the examination limit.
bool NextBarrier(Walker *w, Barrier *next) {
  *next = w->barrier;
  const bool back = next->backwards != 0;
  auto hasTop = [](const PathTrapezoid &t) { return t.above[0] || t.topRightX != t.topLeftX; };
  auto hasBottom = [](const PathTrapezoid &t) {
    return t.below[0] || t.bottomRightX != t.bottomLeftX;
  };
  {
    const PathTrapezoid &q = *next->trapezoid;
    switch (next->edge) {
      case EDGE_TOP: next->edge = back ? EDGE_LEFT : EDGE_RIGHT; break;
      case EDGE_RIGHT:
        next->edge = back ? (hasTop(q) ? EDGE_TOP : EDGE_LEFT) : (hasBottom(q) ? EDGE_BOTTOM : EDGE_LEFT);
        break;
      case EDGE_BOTTOM: next->edge = back ? EDGE_RIGHT : EDGE_LEFT; break;
      case EDGE_LEFT:
        next->edge = back ? (hasBottom(q) ? EDGE_BOTTOM : EDGE_RIGHT) : (hasTop(q) ? EDGE_TOP : EDGE_RIGHT);
        break;
      DEFAULT_FATAL(nextBarrier->edge);
    }
  }
  const float x = w->x, y = w->y;
  auto setWall = [next](float x0, float y0, float x1, float y1) {
    next->startX = x0;
    next->startY = y0;
    next->endX = x1;
    next->endY = y1;
    next->dx = x1 - x0;
    next->dy = y1 - y0;
    return true;
  };
  auto near = [x, y](float cx, float cy) {
    return std::fabs(x - cx) <= TIE && std::fabs(y - cy) <= TIE;
  };
  for (uint32_t examined = 0; examined <= MAX_EXAMINED; ++examined) {
    const PathTrapezoid &q = *next->trapezoid;
    switch (next->edge) {
      case EDGE_TOP:
      case EDGE_BOTTOM: {
        bool top = next->edge == EDGE_TOP;
        PathTrapezoid *const *n = top ? q.above : q.below;
        float ey = top ? q.topY : q.bottomY;
        float left = top ? q.topLeftX : q.bottomLeftX;
        float right = top ? q.topRightX : q.bottomRightX;
        if (!n[0])
          return top ? setWall(left, ey, right, ey) : setWall(right, ey, left, ey);
        auto interval = [&](const PathTrapezoid *t) {
          return top ? Overlap(left, right, t->bottomLeftX, t->bottomRightX)
                     : Overlap(left, right, t->topLeftX, t->topRightX);
        };
        Interval o1 = interval(n[0]);
        Interval last = n[1] ? interval(n[1]) : o1;
        // Along the bottom edge the walls run east to west, so forward and
        // backwards change roles.
        bool westward = top ? back : !back;
        if (o1.lo > x || (o1.lo == x && westward && left < o1.lo))
          return top ? setWall(left, ey, o1.lo, ey) : setWall(o1.lo, ey, left, ey);
        if (last.hi < x || (last.hi == x && !westward && last.hi < right))
          return top ? setWall(last.hi, ey, right, ey) : setWall(right, ey, last.hi, ey);
        PathTrapezoid *into = n[0];
        if (n[1] && !(x < o1.hi || (x == o1.hi && westward))) {
          if (last.lo > x || (last.lo == x && westward))
            return top ? setWall(o1.hi, ey, last.lo, ey) : setWall(last.lo, ey, o1.hi, ey);
          into = n[1];
        }
        next->trapezoid = into;
        if (top)
          next->edge = back ? EDGE_RIGHT : EDGE_LEFT;
        else
          next->edge = back ? EDGE_LEFT : EDGE_RIGHT;
        break;
      }
      case EDGE_RIGHT:
      case EDGE_LEFT: {
        bool rightSide = next->edge == EDGE_RIGHT;
        float tx = rightSide ? q.topRightX : q.topLeftX;
        float bx = rightSide ? q.bottomRightX : q.bottomLeftX;
        if (!near(tx, q.topY) && !near(bx, q.bottomY)) {
          if (rightSide)
            next->edge = back ? EDGE_BOTTOM : EDGE_TOP;
          else
            next->edge = back ? EDGE_TOP : EDGE_BOTTOM;
          break;
        }
        const PathPortal *portal =
            OpenPortal(w->m_path, next->map, rightSide ? q.portalRight : q.portalLeft);
        PathTrapezoid *taken = nullptr;
        if (portal) {
          const PathPortal &pair = *portal->pair;
          // Walking down the side the equal bottom is taken at once, walking
          // up it the lowest run member that still starts there.
          bool remember = rightSide ? back : !back;
          PathTrapezoid *remembered = nullptr;
          for (uint32_t i = 0; i < pair.trapezoidCount && !taken; ++i) {
            PathTrapezoid *u = pair.first[i];
            if (!u || u->bottomY > y)
              continue;
            if (remember && u->bottomY == y)
              remembered = u;
            else
              taken = u;
          }
          if (!taken)
            taken = remembered;
          if (taken)
            next->map = pair.ownMap;
        }
        if (!taken)
          return rightSide ? setWall(q.topRightX, q.topY, q.bottomRightX, q.bottomY)
                           : setWall(q.bottomLeftX, q.bottomY, q.topLeftX, q.topY);
        next->trapezoid = taken;
        break;
      }
      DEFAULT_FATAL(nextBarrier->edge);
    }
  }
  LogLimit(*w, MAX_EXAMINED);
  return false;
}

enum SlideResult { SLIDE_FAILED, SLIDE_DONE, SLIDE_FREE };

// Follows the walls from the barrier for the rest of the length.
SlideResult Slide(Walker *w) {
  for (uint32_t continued = 0;; ++continued) {
    if (continued > MAX_PASSES) {
      LogLimit(*w, MAX_PASSES);
      return SLIDE_FAILED;
    }
    // 1. Along the wall by the whole remaining length.
    Barrier &b = w->barrier;
    if (b.trapezoid) {
      bool back = b.backwards != 0;
      float tx = back ? b.startX : b.endX;
      float ty = back ? b.startY : b.endY;
      bool side = b.edge == EDGE_LEFT || b.edge == EDGE_RIGHT;
      if (!side)
        ty = w->y;
      float ox = tx - w->x, oy = ty - w->y;
      float dist = std::sqrt(ox * ox + oy * oy);
      if (w->remaining >= dist) {
        w->x = tx;
        w->y = ty;
        w->remaining -= dist;
      } else {
        w->x += ox / dist * w->remaining;
        w->y += oy / dist * w->remaining;
        w->remaining = 0.0f;
      }
    }
    if (w->remaining == 0.0f) {
      Write(w);
      return SLIDE_DONE;
    }

    // 2. The next wall, past any of zero length.
    Barrier next;
    for (uint32_t zero = 0;; ++zero) {
      if (zero > MAX_PASSES) {
        LogLimit(*w, MAX_PASSES);
        return SLIDE_FAILED;
      }
      if (!NextBarrier(w, &next))
        return SLIDE_FAILED;
      if (next.dx != 0.0f || next.dy != 0.0f)
        break;
      w->barrier = next;
      if (!next.trapezoid) {
        Write(w);
        w->remaining = 0.0f;
        return SLIDE_DONE;
      }
    }

    bool leave = false, stop = false;
    float lenSq = next.dx * next.dx + next.dy * next.dy;
    if (lenSq >= 0.0001f) {
      float u[2] = {next.dx, next.dy};
      MathNormalize2(u);
      float along = u[0] * w->dirX + u[1] * w->dirY;
      if (next.backwards)
        along = -along;
      if (u[0] * w->dirY - u[1] * w->dirX < 0.0f)
        leave = true;  // the walkable side lies ahead
      else if (along < 0.0f)
        stop = true;  // the wall turns against the walk
      else if (next.map != w->m_map)
        leave = true;
    }
    if (!leave && !stop) {
      if (next.dx * b.dy != b.dx * next.dy) {
        w->m_map = next.map;
        w->m_trapezoid = next.trapezoid;
        Write(w);
      }
      w->barrier = next;
      continue;
    }
    w->m_map = next.map;
    w->m_trapezoid = next.trapezoid;
    Write(w);
    if (stop) {
      w->remaining = 0.0f;
      return SLIDE_DONE;
    }
    SetupEdges(w);
    return SLIDE_FREE;
  }
}

}  // namespace

void PathWalkDirection(PathState *path, const PathPos &start, const float direction[2],
                       float length, bool stopAtFirstBlock, uint32_t maxCount,
                       uint32_t *pathCount, PathPos *pathArray) {
  ASSERT_MSG(pathCount, "pathCount");
  ASSERT_MSG(pathArray || !maxCount, "pathArray");
  *pathCount = 0;
  Walker w = {};
  w.m_path = path;
  w.start = start;
  w.exitEdge = EDGE_NONE;
  w.barrier.edge = EDGE_NONE;
  PathPos located;
  if (!PathLocate(path, start, &located))
    return;
  w.x = located.x;
  w.y = located.y;
  w.m_map = located.map;
  w.m_trapezoid = located.trapezoid;
  w.remaining = length;

  w.dirX = direction[0];
  w.dirY = direction[1];
  if (std::fabs(w.dirY) < DIR_MINOR) {
    w.dirX = w.dirX > 0.0f ? DIR_MAJOR : -DIR_MAJOR;
    w.dirY = DIR_MINOR;
  } else if (std::fabs(w.dirX) < DIR_MINOR) {
    w.dirX = DIR_MINOR;
    w.dirY = w.dirY > 0.0f ? DIR_MAJOR : -DIR_MAJOR;
  }

  SetupEdges(&w);
  w.first = pathArray;
  w.next = pathArray;
  w.end = pathArray + maxCount;
  if (!FreeStep(&w))
    return;
  if (!stopAtFirstBlock) {
    const PathTrapezoid *previous = nullptr;
    for (uint32_t pass = 0; w.remaining != 0.0f; ++pass) {
      if (w.m_trapezoid == previous)
        break;  // no progress
      previous = w.m_trapezoid;
      SlideResult slid = Slide(&w);
      if (slid == SLIDE_FAILED)
        return;
      if (w.remaining == 0.0f)
        break;
      if (pass >= MAX_PASSES) {
        LogLimit(w, MAX_PASSES);
        return;
      }
      w.exitEdge = EDGE_NONE;
      if (!FreeStep(&w))
        return;
    }
  }
  *pathCount = (uint32_t)(w.next - w.first);
}
