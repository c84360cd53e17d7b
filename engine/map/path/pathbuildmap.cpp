// Building one path map: a trapezoidal decomposition of the plane cut by
// the map's walls, kept where the seeds can reach, with its portals, and
// written in the stored form. The authors' tools checksum the result, so
// the order of every step, the 0.01 tolerances and the tie rules are part
// of it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/map/path/pathbsp.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/services/mschunk.h"

namespace {

// Cuts the plane into trapezoids with level top and bottom edges and walls for sides, and keeps a
// search structure whose sinks are the trapezoids. PathBuildMap passes each wall through the BSP,
// threads the pieces in with InsertSub, removes flat trapezoids, floods from the seeds, assigns
// portals and writes the result. BuildMap owns the nodes, trapezoids and wall pieces, which point
// at one another, so their addresses must hold for the whole build. PathDataBuildMaps goes through
// the maps in ascending order, since a later map trims its portals to extents recorded by earlier
// ones.
constexpr double BUILD_TIE = 0.01;
constexpr double BUILD_INF = std::numeric_limits<double>::infinity();
constexpr uint32_t SIDE_LEFT = 0;
constexpr uint32_t SIDE_RIGHT = 1;
constexpr uint32_t BUILD_MAX_PORTAL_SIDE = 1024;

struct BuildSub {
  double sx, sy, ex, ey, dx, dy;
  int16_t portal;
};

struct BuildTrap;

// A node can have several parents, because merged trapezoids and bypassed flat ones leave one sink
// under more than one node. That is why the walks below remember which nodes they have visited.
struct BuildNode {
  uint32_t type;
  uint32_t mark;
  uint32_t number;
  const BuildSub *seg;  // X node
  double x, y;          // Y node
  BuildNode *child[2];  // X: left, right; Y: above, below
  BuildTrap *trap;      // sink
  bool numbered;
  bool dead;
};

// above and below hold up to two neighbours, the left one first, with slot 0 filled before slot 1.
// A null left or right side is unbounded. (topX, topY) and (bottomX, bottomY) are the points that
// define the level edges.
struct BuildTrap {
  BuildTrap *above[2], *below[2];
  const BuildSub *left, *right;
  double topLeftX, topRightX, topX, topY;
  double bottomLeftX, bottomRightX, bottomX, bottomY;
  BuildNode *sink;
  BuildTrap *prev, *next;
  int32_t portalSide[2];  // left, right: portal index, -1 none
  uint32_t index;
  bool reached;
  bool dead;
};

// The lists collect the trapezoids on each side; first and count then give the finished side's
// range in BuildMap::portalTraps.
struct BuildPortal {
  uint16_t linkMap;
  uint16_t portalId;
  uint8_t flags;
  std::vector<BuildTrap *> list[2];
  uint32_t count, first;
};

struct BuildLinkRecord {
  double topX, topY, bottomX, bottomY;
};

struct BuildVertex {
  double x, y;
};

bool Tied(double a, double b) {
  return std::fabs(a - b) <= BUILD_TIE;
}

// Truncates toward zero to a multiple of 0.01. Adding 0.0 turns -0.0 into +0.0, because VertexKey
// hashes the bits and -0.004 and 0.004 must give the same key.
double Quantise(double v) {
  return std::trunc(v / BUILD_TIE) * BUILD_TIE + 0.0;
}

// x of a segment at y.
double SegX(const BuildSub &s, double y) {
  // The ends are returned exactly, so pieces meeting there agree on x, and a level segment does
  // not divide by zero at its own y.
  if (y == s.sy)
    return s.sx;
  if (y == s.ey)
    return s.ex;
  return s.sx + (y - s.sy) / s.dy * s.dx;
}

// A side bound: unbounded sides are infinite; a side on a nearly level
// segment takes the trapezoid's defining point instead.
double BoundX(const BuildSub *s, double y, double pointX, double infinity) {
  if (!s)
    return infinity;
  if (Tied(s->sy, s->ey))
    return pointX;
  return SegX(*s, y);
}

// Negative left of a segment running down, positive right of it, 0 on its line. For (0, 10) to (0,
// 0) the point (1, 5) gives (5 - 10) * 0 - (1 - 0) * -10 = 10.
double Side(const BuildSub &s, double px, double py) {
  return (py - s.sy) * s.dx - (px - s.sx) * s.dy;
}

// traps and nodes are deques because growing them at the end leaves earlier elements in place;
// subs is a vector and must not grow past its reserved subLimit. Freed trapezoids stay in the
// deque, so old pointers to them can still be read. failed is raised by errors that let the
// current step finish; PathBuildMap tests it at the end.
struct BuildMap {
  uint32_t mapIndex;
  BuildNode *root = nullptr;
  BuildTrap *head = nullptr, *tail = nullptr;
  std::deque<BuildTrap> traps;
  std::deque<BuildNode> nodes;
  std::vector<BuildSub> subs;
  size_t subLimit = 0;
  std::vector<BuildVertex> vertices;
  std::unordered_map<uint64_t, std::vector<uint32_t>> vertexHash;
  std::vector<BuildPortal> portals;
  std::vector<BuildTrap *> portalTraps;
  bool failed = false;

  BuildNode *NewNode(uint32_t type) {
    nodes.push_back(BuildNode{});
    BuildNode *n = &nodes.back();
    n->type = type;
    return n;
  }
  BuildTrap *NewTrap() {
    traps.push_back(BuildTrap{});
    BuildTrap *t = &traps.back();
    t->prev = tail;
    if (tail)
      tail->next = t;
    else
      head = t;
    tail = t;
    t->sink = NewNode(SINK_NODE);
    t->sink->trap = t;
    t->portalSide[0] = t->portalSide[1] = -1;
    return t;
  }
  // Only unlinks. The trapezoid keeps its own next and neighbour links, so a loop standing on it
  // can go on and RemoveFlat can still walk through it.
  void FreeTrap(BuildTrap *t) {
    if (t->prev)
      t->prev->next = t->next;
    else
      head = t->next;
    if (t->next)
      t->next->prev = t->prev;
    else
      tail = t->prev;
    t->dead = true;
  }

  static uint64_t VertexKey(double x, double y) {
    uint64_t a, b;
    memcpy(&a, &x, 8);
    memcpy(&b, &y, 8);
    return a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
  }
  // Finds the vertex of the 0.01 cell holding the point: 0.011 and 0.019 share one. Different
  // points can share a hash key, hence the comparison within the bucket.
  int64_t FindVertex(double x, double y) const {
    double qx = Quantise(x), qy = Quantise(y);
    auto it = vertexHash.find(VertexKey(qx, qy));
    if (it == vertexHash.end())
      return -1;
    for (uint32_t i : it->second)
      if (vertices[i].x == qx && vertices[i].y == qy)
        return i;
    return -1;
  }
  void AddVertex(double x, double y) {
    if (FindVertex(x, y) >= 0)
      return;
    double qx = Quantise(x), qy = Quantise(y);
    vertexHash[VertexKey(qx, qy)].push_back((uint32_t)vertices.size());
    vertices.push_back({qx, qy});
  }
};

// A null replacement removes the link. Afterwards a neighbour listed twice is reduced to one, and
// a lone one moves to slot 0, where the other code looks first.
void ReplaceLink(BuildTrap **pair, const BuildTrap *from, BuildTrap *to) {
  for (int k = 0; k < 2; ++k)
    if (pair[k] == from)
      pair[k] = to;
  if (pair[0] == pair[1])
    pair[1] = nullptr;
  if (!pair[0] && pair[1]) {
    pair[0] = pair[1];
    pair[1] = nullptr;
  }
}

// At a Y node a point level with the split counts as above when its x is at or right of the
// split's; at an X node a point on the wall goes left. Null when the child on the way was pruned.
BuildTrap *Locate(const BuildMap &m, double px, double py) {
  BuildNode *n = m.root;
  while (n && n->type != SINK_NODE) {
    if (n->type == Y_NODE)
      n = (n->y < py || (n->y == py && n->x <= px)) ? n->child[0] : n->child[1];
    else
      n = Side(*n->seg, px, py) <= 0 ? n->child[0] : n->child[1];
  }
  return n ? n->trap : nullptr;
}

// True when s passes through t's bottom edge: it starts at or above the edge's defining point and
// ends at or below it, with x deciding where y ties. A bottom edge from (0, 0) to (10, 0) is
// crossed by (5, 5) to (5, -5) at x = 5.
bool CrossesBottom(const BuildTrap &t, const BuildSub &s) {
  if (Tied(s.sy, s.ey))
    return false;
  double vx = t.bottomX, vy = t.bottomY;
  if (!(Tied(s.sy, vy) ? vx < s.sx : s.sy >= vy))
    return false;
  if (!(Tied(s.ey, vy) ? vx > s.ex : s.ey <= vy))
    return false;
  double x = SegX(s, vy);
  return x >= t.bottomLeftX - BUILD_TIE && x <= t.bottomRightX + BUILD_TIE;
}

bool CrossesTop(const BuildTrap &t, const BuildSub &s) {
  if (Tied(s.sy, s.ey))
    return false;
  double vx = t.topX, vy = t.topY;
  if (!(Tied(s.ey, vy) ? vx > s.ex : s.sy >= vy))
    return false;
  if (!(Tied(s.sy, vy) ? vx < s.ex : s.ey <= vy))
    return false;
  double x = SegX(s, vy);
  return x >= t.topLeftX - BUILD_TIE && x <= t.topRightX + BUILD_TIE;
}

// Whether the top end of s lies in t: below its top, at or above its bottom, with x deciding a
// tie, and not outside either wall. A missing wall sets no limit.
bool ContainsTop(const BuildTrap &t, const BuildSub &s) {
  if (!(s.sy < t.topY))
    return false;
  if (!(Tied(s.sy, t.bottomY) ? t.bottomX <= s.sx : s.sy >= t.bottomY))
    return false;
  if (t.left && Side(*t.left, s.sx, s.sy) < 0)
    return false;
  if (t.right && Side(*t.right, s.sx, s.sy) > 0)
    return false;
  return true;
}

// The neighbour (of `pair`) to move to by the three tests in `order`.
BuildTrap *Pick(BuildTrap *const *pair, const BuildSub &s, const int order[3]) {
  auto test = [&](const BuildTrap *t, int k) {
    return k == 0 ? CrossesBottom(*t, s) : k == 1 ? CrossesTop(*t, s) : ContainsTop(*t, s);
  };
  if (!pair[0])
    return nullptr;
  if (!pair[1]) {
    for (int k = 0; k < 3; ++k)
      if (test(pair[0], order[k]))
        return pair[0];
    return nullptr;
  }
  // Each test is tried on both neighbours before the next one, so an earlier test met by the right
  // neighbour beats a later one met by the left.
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 2; ++j)
      if (test(pair[j], order[k]))
        return pair[j];
  return nullptr;
}

// Splits t horizontally at (px, py); returns the lower piece (upper via
// *upperOut).
BuildTrap *SplitAt(BuildMap *m, BuildTrap *t, double px, double py, BuildTrap **upperOut) {
  // Both pieces are made before either is filled in, because the second NewTrap sets the first
  // one's next, which the assignment has to carry over.
  BuildTrap *up = m->NewTrap();
  BuildTrap *lo = m->NewTrap();
  double lx = BoundX(t->left, py, px, -BUILD_INF);
  double rx = BoundX(t->right, py, px, BUILD_INF);
  *up = BuildTrap{{t->above[0], t->above[1]}, {lo, nullptr}, t->left, t->right,
                  t->topLeftX, t->topRightX, t->topX, t->topY, lx, rx, px, py,
                  up->sink, up->prev, up->next, {t->portalSide[0], t->portalSide[1]}, 0, false,
                  false};
  *lo = BuildTrap{{up, nullptr}, {t->below[0], t->below[1]}, t->left, t->right,
                  lx, rx, px, py, t->bottomLeftX, t->bottomRightX, t->bottomX, t->bottomY,
                  lo->sink, lo->prev, lo->next, {t->portalSide[0], t->portalSide[1]}, 0, false,
                  false};
  for (BuildTrap *a : {t->above[0], t->above[1]})
    if (a)
      ReplaceLink(a->below, t, up);
  for (BuildTrap *b : {t->below[0], t->below[1]})
    if (b)
      ReplaceLink(b->above, t, lo);
  // t's sink turns into the Y node in place, so the nodes that led to t now lead to the split.
  BuildNode *n = t->sink;
  n->type = Y_NODE;
  n->trap = nullptr;
  n->x = px;
  n->y = py;
  n->child[0] = up->sink;
  n->child[1] = lo->sink;
  m->FreeTrap(t);
  *upperOut = up;
  return lo;
}

// Threads one wall piece in: splits at its two ends, collects the trapezoids between them, cuts
// each into a left and a right piece, relinks these, and turns the old sinks into X nodes. On
// false the map is left half changed and has to be dropped.
bool InsertSub(BuildMap *m, const BuildSub *sub) {
  const BuildSub &s = *sub;
  static const int UP_ORDER[3] = {0, 1, 2};
  static const int DOWN_ORDER[3] = {1, 0, 2};
  // a. The trapezoid holding the top end.
  BuildTrap *t = Locate(*m, s.sx + 0.1 * s.dx, s.sy + 0.1 * s.dy);
  if (!t)
    return false;
  // The probe lies a tenth of the way along, because the end itself can sit on a border shared by
  // several trapezoids. So climb while the next one's bottom is still below the top end: for (0,
  // 10) to (0, 0) the probe is (0, 9), and an edge at y = 9.5 takes one step up. guard bounds the
  // climb.
  for (size_t guard = 0; guard <= m->traps.size(); ++guard) {
    BuildTrap *next = Pick(t->above, s, UP_ORDER);
    if (!next || !(next->bottomY < s.sy - BUILD_TIE ||
                   (Tied(next->bottomY, s.sy) && next->bottomX < s.sx)))
      break;
    t = next;
  }
  // b.
  if (t->topX != s.sx || t->topY != s.sy) {
    BuildTrap *upper;
    SplitAt(m, t, s.sx, s.sy, &upper);
  }
  // c. The trapezoid holding the bottom end.
  t = Locate(*m, s.ex - 0.1 * s.dx, s.ey - 0.1 * s.dy);
  // Located afresh, because the split above may have freed the old t.
  if (!t)
    return false;
  for (size_t guard = 0; guard <= m->traps.size(); ++guard) {
    BuildTrap *next = Pick(t->below, s, DOWN_ORDER);
    if (!next || !(next->topY > s.ey + BUILD_TIE ||
                   (Tied(next->topY, s.ey) && next->topX > s.ex)))
      break;
    t = next;
  }
  if (t->bottomX != s.ex || t->bottomY != s.ey) {
    BuildTrap *upper;
    SplitAt(m, t, s.ex, s.ey, &upper);
    // The upper piece is the one the wall runs through, so the walk up starts from it.
    t = upper;
  }
  // d. The trapezoids the sub-segment crosses, from the bottom up.
  std::vector<BuildTrap *> crossed{t};
  while (!(Tied(t->topY, s.sy) && t->topX >= s.sx)) {
    if (!t->above[0]) {
      LogMsg(2, u"Path: threading a wall left the map");
      return false;
    }
    // Takes the left neighbour when the wall crosses its bottom, otherwise the right one, which
    // may be missing. A chain longer than the number of trapezoids made so far means the links run
    // in a circle.
    t = CrossesBottom(*t->above[0], s) ? t->above[0] : t->above[1];
    if (!t || crossed.size() > m->traps.size()) {
      LogMsg(2, u"Path: threading a wall left the map");
      return false;
    }
    crossed.push_back(t);
  }
  size_t k = crossed.size();
  std::vector<BuildTrap *> L(k), R(k);
  // The wall becomes the right side of the left piece and the left side of the right piece, and
  // its portal index goes with it; the outer sides keep theirs.
  for (size_t i = 0; i < k; ++i) {
    BuildTrap *c = crossed[i];
    L[i] = m->NewTrap();
    R[i] = m->NewTrap();
    double topX = BoundX(sub, c->topY, c->topX, 0);
    double bottomX = BoundX(sub, c->bottomY, c->bottomX, 0);
    BuildTrap *l = L[i], *r = R[i];
    l->left = c->left, l->right = sub;
    r->left = sub, r->right = c->right;
    for (BuildTrap *p : {l, r}) {
      p->topX = c->topX, p->topY = c->topY;
      p->bottomX = c->bottomX, p->bottomY = c->bottomY;
    }
    l->topLeftX = c->topLeftX, l->topRightX = topX;
    l->bottomLeftX = c->bottomLeftX, l->bottomRightX = bottomX;
    r->topLeftX = topX, r->topRightX = c->topRightX;
    r->bottomLeftX = bottomX, r->bottomRightX = c->bottomRightX;
    l->portalSide[0] = c->portalSide[0];
    l->portalSide[1] = s.portal;
    r->portalSide[0] = s.portal;
    r->portalSide[1] = c->portalSide[1];
  }
  // e. Links between consecutive crossed trapezoids.
  for (size_t i = 0; i + 1 < k; ++i) {
    BuildTrap *c = crossed[i], *n = crossed[i + 1];
    // The wall goes on into the left neighbour above, so a second neighbour lies right of it and
    // belongs to the right piece. In the other branch the wall enters the right neighbour, and the
    // left one belongs to the left piece.
    if (c->above[0] == n) {
      L[i]->above[0] = L[i + 1], L[i]->above[1] = nullptr;
      R[i]->above[0] = R[i + 1], R[i]->above[1] = c->above[1];
      if (c->above[1])
        c->above[1]->below[0] = R[i];
    } else {
      if (c->above[1] != n)
        return false;
      L[i]->above[0] = c->above[0], L[i]->above[1] = L[i + 1];
      R[i]->above[0] = R[i + 1], R[i]->above[1] = nullptr;
      if (c->above[0])
        c->above[0]->below[0] = L[i];
    }
    if (n->below[0] == c) {
      L[i + 1]->below[0] = L[i], L[i + 1]->below[1] = nullptr;
      R[i + 1]->below[0] = R[i], R[i + 1]->below[1] = n->below[1];
      if (n->below[1])
        n->below[1]->above[0] = R[i + 1];
    } else {
      if (n->below[1] != c)
        return false;
      L[i + 1]->below[0] = n->below[0], L[i + 1]->below[1] = L[i];
      R[i + 1]->below[0] = R[i], R[i + 1]->below[1] = nullptr;
      if (n->below[0])
        n->below[0]->above[0] = L[i + 1];
    }
  }
  // The top end.
  {
    BuildTrap *c = crossed[k - 1], *l = L[k - 1], *r = R[k - 1];
    // A piece is open when its top edge is wider than 0.01. One that narrows to a point there has
    // nothing above it and gets no links.
    bool lo = l->topRightX - l->topLeftX > BUILD_TIE, ro = r->topRightX - r->topLeftX > BUILD_TIE;
    if (lo && ro) {
      l->above[0] = c->above[0], l->above[1] = nullptr;
      r->above[0] = c->above[1] ? c->above[1] : c->above[0], r->above[1] = nullptr;
    } else if (lo || ro) {
      BuildTrap *open = lo ? l : r;
      open->above[0] = c->above[0], open->above[1] = c->above[1];
    }
    if (c->above[1]) {
      for (BuildTrap *p : {l, r})
        for (BuildTrap *a : {p->above[0], p->above[1]})
          if (a)
            a->below[0] = p;
    } else if (BuildTrap *u = c->above[0]) {
      // A single neighbour above may rest on c and on one other trapezoid. The piece away from
      // that other one takes c's slot. If it is closed the other stays alone, moving to slot 0
      // when c held that.
      if (u->below[1]) {
        if (u->below[0] == c) {
          if (lo) {
            u->below[0] = l;
          } else {
            u->below[0] = u->below[1];
            u->below[1] = nullptr;
          }
        } else {
          if (u->below[1] != c)
            return false;
          u->below[1] = ro ? r : nullptr;
        }
      } else {
        u->below[0] = lo ? l : (ro ? r : nullptr);
        u->below[1] = lo && ro ? r : nullptr;
      }
    }
  }
  // The bottom end.
  {
    // Mirrors the top end, with above and below exchanged and the bottom widths deciding.
    BuildTrap *c = crossed[0], *l = L[0], *r = R[0];
    bool lo = l->bottomRightX - l->bottomLeftX > BUILD_TIE,
         ro = r->bottomRightX - r->bottomLeftX > BUILD_TIE;
    if (lo && ro) {
      l->below[0] = c->below[0], l->below[1] = nullptr;
      r->below[0] = c->below[1] ? c->below[1] : c->below[0], r->below[1] = nullptr;
    } else if (lo || ro) {
      BuildTrap *open = lo ? l : r;
      open->below[0] = c->below[0], open->below[1] = c->below[1];
    }
    if (c->below[1]) {
      for (BuildTrap *p : {l, r})
        for (BuildTrap *b : {p->below[0], p->below[1]})
          if (b)
            b->above[0] = p;
    } else if (BuildTrap *u = c->below[0]) {
      if (u->above[1]) {
        if (u->above[0] == c) {
          if (lo) {
            u->above[0] = l;
          } else {
            u->above[0] = u->above[1];
            u->above[1] = nullptr;
          }
        } else {
          if (u->above[1] != c)
            return false;
          u->above[1] = ro ? r : nullptr;
        }
      } else {
        u->above[0] = lo ? l : (ro ? r : nullptr);
        u->above[1] = lo && ro ? r : nullptr;
      }
    }
  }
  // f. The query structure, merging pieces that share both sides.
  BuildTrap *curL = L[0], *curR = R[0];
  // Works upward with curL and curR as the pieces still growing. A piece with the same two walls
  // as the one below it is the same trapezoid, so the lower one takes over its top and upper links
  // and the upper one is freed. Where a wall crosses three trapezoids that share one left wall,
  // three X nodes end up with the same left sink.
  for (size_t i = 0; i < k; ++i) {
    BuildNode *n = crossed[i]->sink;
    n->type = X_NODE;
    n->trap = nullptr;
    n->seg = sub;
    n->child[0] = curL->sink;
    n->child[1] = curR->sink;
    m->FreeTrap(crossed[i]);
    if (i + 1 == k)
      break;
    BuildTrap *nextPiece[2] = {L[i + 1], R[i + 1]};
    BuildTrap **cur[2] = {&curL, &curR};
    for (int j = 0; j < 2; ++j) {
      BuildTrap *c = *cur[j], *p = nextPiece[j];
      if (c->left == p->left && c->right == p->right) {
        c->above[0] = p->above[0], c->above[1] = p->above[1];
        c->topX = p->topX, c->topY = p->topY;
        c->topLeftX = p->topLeftX, c->topRightX = p->topRightX;
        for (BuildTrap *a : {c->above[0], c->above[1]})
          if (a)
            ReplaceLink(a->below, p, c);
        p->sink->dead = true;
        m->FreeTrap(p);
      } else {
        *cur[j] = p;
      }
    }
  }
  return true;
}

// Flat means no height at all, compared exactly, with at most one neighbour above and one below
// and no portal. Its neighbours can then be joined directly.
bool IsFlat(const BuildTrap *t) {
  return t->topY == t->bottomY && !t->above[1] && !t->below[1] && t->portalSide[0] < 0 &&
         t->portalSide[1] < 0;
}

void CutOut(BuildTrap *t) {
  BuildTrap *a = t->above[0], *b = t->below[0];
  if (a)
    ReplaceLink(a->below, t, b);
  if (b)
    ReplaceLink(b->above, t, a);
}

// One pass of the flat-trapezoid removal; true when it removed any.
bool RemoveFlat(BuildMap *m) {
  std::vector<BuildNode *> stack{m->root}, removed;
  std::vector<BuildNode *> seen;
  bool any = false;
  // A trapezoid removed through one parent still has to be replaced under its other parents, so
  // dead ones count as flat here; remove then leaves them alone.
  auto flatSink = [](BuildNode *n) {
    return n && n->type == SINK_NODE && (n->trap->dead || IsFlat(n->trap));
  };
  auto remove = [&](BuildNode *n) {
    if (!n->trap->dead) {
      CutOut(n->trap);
      m->FreeTrap(n->trap);
      n->dead = true;
      any = true;
    }
  };
  for (BuildNode &n : m->nodes)
    n.mark &= ~4u;
  while (!stack.empty()) {
    BuildNode *n = stack.back();
    stack.pop_back();
    if (!n || (n->mark & 4) || n->type == SINK_NODE)
      continue;
    n->mark |= 4;
    for (int c = 0; c < 2; ++c) {
      BuildNode *child = n->child[c];
      if (!flatSink(child)) {
        stack.push_back(child);
        continue;
      }
      BuildTrap *f = child->trap;
      if (n->type == X_NODE) {
        remove(child);
        n->child[c] = nullptr;
        continue;
      }
      // A Y node's child moves on to the first trapezoid beyond the flat
      // ones, below for its above child and above for its below child.
      BuildTrap *r = f;
      // Freed trapezoids kept their links, so the walk can pass through those removed earlier. If
      // it runs out, the child becomes null.
      while (r && (r->dead || IsFlat(r)))
        r = c == 0 ? r->below[0] : r->above[0];
      remove(child);
      n->child[c] = r ? r->sink : nullptr;
    }
  }
  // The root has no parent to drop it, so it is handled apart; KeepReachable refuses a null root.
  if (m->root && flatSink(m->root)) {
    remove(m->root);
    m->root = nullptr;
  }
  // True asks for another pass: joining neighbours can reduce a pair of links to one, which can
  // make another trapezoid flat.
  return any;
}

// Floods from the trapezoids holding the seeds through the links above and below, so walls are not
// crossed. What is not reached is freed, and nodes that lead to nothing else are dropped. One seed
// that lands is enough.
bool KeepReachable(BuildMap *m, const PathSeed *seeds, uint32_t seedCount) {
  std::vector<BuildTrap *> fifo;
  for (uint32_t i = 0; i < seedCount; ++i) {
    BuildTrap *t = Locate(*m, seeds[i].x, seeds[i].y);
    if (t && !t->reached) {
      t->reached = true;
      fifo.push_back(t);
    }
  }
  // fifo grows during the loop, hence the index rather than an iterator.
  for (size_t i = 0; i < fifo.size(); ++i)
    for (BuildTrap *n : {fifo[i]->above[0], fifo[i]->above[1], fifo[i]->below[0], fifo[i]->below[1]})
      if (n && !n->reached) {
        n->reached = true;
        fifo.push_back(n);
      }
  // Nodes whose sinks are all unreached, bottom-up.
  std::unordered_map<BuildNode *, bool> live;
  std::vector<std::pair<BuildNode *, bool>> stack{{m->root, false}};
  while (!stack.empty()) {
    // An inner node is pushed a second time beneath its children, so both are settled when it
    // comes up again.
    auto [n, expanded] = stack.back();
    stack.pop_back();
    if (!n || live.count(n))
      continue;
    if (n->type == SINK_NODE) {
      live[n] = n->trap->reached;
      continue;
    }
    if (!expanded) {
      stack.push_back({n, true});
      stack.push_back({n->child[0], false});
      stack.push_back({n->child[1], false});
      continue;
    }
    bool any = false;
    for (BuildNode *c : n->child)
      any |= c && live[c];
    live[n] = any;
  }
  if (!m->root || !live[m->root]) {
    LogMsg(2, u"Failure: No seed point of path map %u lies in a closed region", m->mapIndex);
    return false;
  }
  // The flood followed all four links of each reached trapezoid, so no kept one points at one
  // freed here.
  for (auto &[n, isLive] : live) {
    if (isLive)
      continue;
    n->dead = true;
    if (n->type == SINK_NODE && !n->trap->dead)
      m->FreeTrap(n->trap);
  }
  // A separate loop, because the hash table has no order and the dead flags must all be set before
  // children are cut off.
  for (auto &[n, isLive] : live)
    if (isLive && n->type != SINK_NODE)
      for (BuildNode *&c : n->child)
        if (c && c->dead)
          c = nullptr;
  return true;
}

// Keyed by map index above the low 16 bits and portal id in them: portal 5 of map 2 has the key
// 0x20005.
typedef std::unordered_map<uint32_t, BuildLinkRecord> BuildLinkHash;

// Finishes a portal's one occupied side; its list must not be empty. Sorted from the top, it is
// cut at the first gap: with heights 10 to 6, 6 to 3 and 2 to 0, the third is left out and count
// is 2.
void FinishSide(BuildMap *m, BuildPortal *p, uint32_t side, BuildLinkHash *links) {
  std::vector<BuildTrap *> list = p->list[side];
  std::stable_sort(list.begin(), list.end(), [](const BuildTrap *a, const BuildTrap *b) {
    return a->topY != b->topY ? a->topY > b->topY : a->topX > b->topX;
  });
  size_t run = 1;
  while (run < list.size() && Tied(list[run]->topY, list[run - 1]->bottomY))
    ++run;
  list.resize(run);
  p->first = (uint32_t)m->portalTraps.size();
  p->count = (uint32_t)run;
  m->portalTraps.insert(m->portalTraps.end(), list.begin(), list.end());
  if (p->linkMap == m->mapIndex)
    return;
  // Trapezoids right of the portal touch it with their left sides, and those left of it with their
  // right sides, so x is taken from there.
  const BuildTrap *top = list.front(), *bottom = list.back();
  BuildLinkRecord r = {side == SIDE_RIGHT ? top->topLeftX : top->topRightX, top->topY,
                       side == SIDE_RIGHT ? bottom->bottomLeftX : bottom->bottomRightX,
                       bottom->bottomY};
  (*links)[p->portalId | m->mapIndex << 16] = r;
}

// False means that a cut went wrong. An error in a single portal sets m->failed instead and still
// returns true, so the caller has to look at both.
bool BuildPortals(BuildMap *m, const PathPortalInput *inputs, uint32_t inputCount,
                  BuildLinkHash *links) {
  for (uint32_t i = 0; i < inputCount; ++i)
    m->portals.push_back({inputs[i].linkMap, inputs[i].portalId, inputs[i].sides, {}, 0, 0});
  // Sides of a prop layer's portal shrink to what the linked map's side
  // spans.
  if (m->mapIndex) {
    // A cut frees the trapezoid but keeps its next, and appends the pieces to the list, so this
    // walk also reaches them.
    for (BuildTrap *t = m->head; t; t = t->next) {
      for (int side = 0; side < 2; ++side) {
        int32_t pi = t->portalSide[side];
        if (pi < 0 || (uint32_t)pi >= m->portals.size())
          continue;
        const BuildPortal &p = m->portals[pi];
        auto it = links->find((uint32_t)p.linkMap << 16 | p.portalId);
        if (it == links->end())
          continue;
        const BuildLinkRecord r = it->second;
        // Trims the side to the overlap. A trapezoid from 0 to 10 against a record from 3 to 7 is
        // cut at 7 and at 3, and the middle piece keeps the portal. Without overlap the side
        // becomes a plain wall.
        double lo = std::max(r.bottomY, t->bottomY), hi = std::min(r.topY, t->topY);
        if (!(lo < hi)) {
          t->portalSide[side] = -1;
          continue;
        }
        BuildTrap *cur = t;
        if (r.topY < cur->topY) {
          BuildTrap *upper;
          cur = SplitAt(m, cur, r.topX, r.topY, &upper);
          // WriteMap looks up the point of each Y node, so a cut needs its vertex.
          m->AddVertex(r.topX, r.topY);
          if (upper->below[1])
            return false;
          upper->portalSide[side] = -1;
        }
        if (r.bottomY > cur->bottomY) {
          BuildTrap *upper;
          BuildTrap *lower = SplitAt(m, cur, r.bottomX, r.bottomY, &upper);
          m->AddVertex(r.bottomX, r.bottomY);
          if (upper->below[1])
            return false;
          lower->portalSide[side] = -1;
        }
      }
    }
  }
  for (BuildTrap *t = m->head; t; t = t->next) {
    // A portal on t's left side means that t lies right of the portal, hence the exchange. Indices
    // outside the portal list are cleared.
    for (int side = 0; side < 2; ++side) {
      int32_t pi = t->portalSide[side];
      if (pi >= 0 && (uint32_t)pi < m->portals.size())
        m->portals[pi].list[side == 0 ? SIDE_RIGHT : SIDE_LEFT].push_back(t);
      else
        t->portalSide[side] = -1;
    }
  }
  for (size_t i = 0; i < m->portals.size(); ++i) {
    BuildPortal &p = m->portals[i];
    if (m->failed) {
      p.list[0].clear();
      p.list[1].clear();
      continue;
    }
    bool hasLeft = !p.list[SIDE_LEFT].empty(), hasRight = !p.list[SIDE_RIGHT].empty();
    // A portal within one map with both sides reached becomes two of one side each: p keeps the
    // left trapezoids, and the copy takes the right ones, whose left sides then name the copy.
    if (hasLeft && hasRight && p.linkMap == m->mapIndex) {
      BuildPortal copy = p;
      copy.list[SIDE_LEFT].clear();
      p.list[SIDE_RIGHT].clear();
      uint32_t copyIndex = (uint32_t)m->portals.size();
      for (BuildTrap *t : copy.list[SIDE_RIGHT])
        t->portalSide[0] = (int32_t)copyIndex;
      // With just bit 1 set the right half gets 4 instead, with just bit 2 the left half;
      // otherwise both keep the flags.
      uint8_t sides = p.flags & 3;
      if (sides == 1)
        copy.flags = 4;
      else if (sides == 2)
        p.flags = 4;
      // This can move the whole vector, so p must not be used after it.
      m->portals.push_back(copy);
      --i;  // handled again, one side now
      continue;
    }
    if (hasLeft && hasRight) {
      const BuildTrap *t = p.list[SIDE_RIGHT].front();
      LogMsg(2, u"Failure: Dual-sided portal singleton at (%f, %f)", t->topLeftX, t->topY);
      m->failed = true;
      continue;
    }
    if (hasLeft || hasRight) {
      FinishSide(m, &p, hasLeft ? SIDE_LEFT : SIDE_RIGHT, links);
      // The largest side allowed is therefore 1023 trapezoids.
      if (p.count >= BUILD_MAX_PORTAL_SIDE) {
        LogMsg(2, u"Failure: Portal side of %u trapezoids", p.count);
        m->failed = true;
      }
    }
  }
  return true;
}

void PutF(TArray<uint8_t> *out, double v) {
  MsAppendFloat(out, (float)v);
}

uint32_t NodeIndex(const BuildNode *n) {
  if (!n)
    return PATH_NODE_INDEX_NONE;
  static const uint32_t base[3] = {FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX, FIRST_SINK_NODE_INDEX};
  return base[n->type] + n->number;
}

// Numbers the remaining nodes and trapezoids, then writes the sub-chunks in a fixed order, the
// counts first. On false out may hold part of the map, which PathBuildMap cuts off.
bool WriteMap(BuildMap *m, const PathSeed *seeds, uint32_t seedCount, TArray<uint8_t> *out) {
  // Numbering.
  std::vector<BuildNode *> kinds[3];
  std::vector<BuildNode *> stack{m->root};
  // child[1] is pushed last and so visited before child[0]. A shared node keeps the number of its
  // first visit.
  while (!stack.empty()) {
    BuildNode *n = stack.back();
    stack.pop_back();
    if (!n || n->numbered)
      continue;
    n->numbered = true;
    n->number = (uint32_t)kinds[n->type].size();
    kinds[n->type].push_back(n);
    if (n->type != SINK_NODE) {
      if (n->child[0])
        stack.push_back(n->child[0]);
      if (n->child[1])
        stack.push_back(n->child[1]);
    }
  }
  uint32_t trapCount = 0;
  for (BuildTrap *t = m->head; t; t = t->next)
    t->index = trapCount++;
  // A missing or freed neighbour is -1, stored as 0xFFFFFFFF.
  auto trapIndex = [](const BuildTrap *t) { return t && !t->dead ? (int32_t)t->index : -1; };

  MsChunkBegin(MAP_STAGE_BLOAT, 0, 32, nullptr, out);
  const uint32_t counts[8] = {seedCount,
                              (uint32_t)m->vertices.size(),
                              trapCount,
                              (uint32_t)kinds[X_NODE].size(),
                              (uint32_t)kinds[Y_NODE].size(),
                              (uint32_t)kinds[SINK_NODE].size(),
                              (uint32_t)m->portals.size(),
                              (uint32_t)m->portalTraps.size()};
  for (uint32_t c : counts)
    MsAppendU32(out, c);
  // The seed points' length field says 16 bytes a point over 8.
  MsChunkBegin(MAP_STAGE_BLOAT, 11, 16 * seedCount, nullptr, out);
  for (uint32_t i = 0; i < seedCount; ++i) {
    PutF(out, seeds[i].x);
    PutF(out, seeds[i].y);
  }
  MsChunkBegin(MAP_STAGE_BLOAT, 1, 8 * (uint32_t)m->vertices.size(), nullptr, out);
  for (const BuildVertex &v : m->vertices) {
    PutF(out, v.x);
    PutF(out, v.y);
  }
  // 44 bytes each: four neighbours of 4, two portal indices of 2 and six floats of 4.
  MsChunkBegin(MAP_STAGE_BLOAT, 2, 44 * trapCount, nullptr, out);
  for (BuildTrap *t = m->head; t; t = t->next) {
    for (BuildTrap *n : {t->above[0], t->above[1], t->below[0], t->below[1]})
      MsAppendU32(out, (uint32_t)trapIndex(n));
    uint8_t *p = out->Grow(4);
    BytePutLe16(p, t->portalSide[0] < 0 ? PATH_PORTAL_NONE : (uint16_t)t->portalSide[0]);
    BytePutLe16(p + 2, t->portalSide[1] < 0 ? PATH_PORTAL_NONE : (uint16_t)t->portalSide[1]);
    float topY = (float)t->topY, bottomY = (float)t->bottomY;
    float tl = (float)t->topLeftX, tr = (float)t->topRightX;
    float bl = (float)t->bottomLeftX, br = (float)t->bottomRightX;
    tr = std::max(tr, tl);
    br = std::max(br, bl);
    topY = std::max(topY, bottomY);
    // Infinite bounds mean that the seeds reached the unbounded plane outside the walls. Writing
    // goes on, and failed makes the caller discard the map.
    if (!std::isfinite(tl) || !std::isfinite(tr) || !std::isfinite(bl) || !std::isfinite(br) ||
        !std::isfinite(topY) || !std::isfinite(bottomY)) {
      LogMsg(2, u"Failure: Infinite trapezoid bounds");
      m->failed = true;
    }
    for (float v : {topY, bottomY, tl, tr, bl, br})
      MsAppendFloat(out, v);
  }
  MsChunkBegin(MAP_STAGE_BLOAT, 3, 1, nullptr, out);
  // The type is enough, because the numbering starts at the root and makes it number 0 of its
  // kind.
  out->Add((uint8_t)(m->root ? m->root->type : SINK_NODE));
  MsChunkBegin(MAP_STAGE_BLOAT, 4, 16 * (uint32_t)kinds[X_NODE].size(), nullptr, out);
  for (BuildNode *n : kinds[X_NODE]) {
    int64_t a = m->FindVertex(n->seg->sx, n->seg->sy), b = m->FindVertex(n->seg->ex, n->seg->ey);
    if (a < 0 || b < 0) {
      LogMsg(2, u"Path: a wall's end is no vertex of path map %u", m->mapIndex);
      return false;
    }
    MsAppendU32(out, (uint32_t)a);
    MsAppendU32(out, (uint32_t)b);
    MsAppendU32(out, NodeIndex(n->child[0]));
    MsAppendU32(out, NodeIndex(n->child[1]));
  }
  MsChunkBegin(MAP_STAGE_BLOAT, 5, 12 * (uint32_t)kinds[Y_NODE].size(), nullptr, out);
  for (BuildNode *n : kinds[Y_NODE]) {
    int64_t v = m->FindVertex(n->x, n->y);
    if (v < 0) {
      LogMsg(2, u"Path: a split point is no vertex of path map %u", m->mapIndex);
      return false;
    }
    MsAppendU32(out, (uint32_t)v);
    MsAppendU32(out, NodeIndex(n->child[0]));
    MsAppendU32(out, NodeIndex(n->child[1]));
  }
  MsChunkBegin(MAP_STAGE_BLOAT, 6, 4 * (uint32_t)kinds[SINK_NODE].size(), nullptr, out);
  for (BuildNode *n : kinds[SINK_NODE])
    MsAppendU32(out, (uint32_t)trapIndex(n->trap));
  MsChunkBegin(MAP_STAGE_BLOAT, 10, 4 * (uint32_t)m->portalTraps.size(), nullptr, out);
  for (BuildTrap *t : m->portalTraps)
    MsAppendU32(out, t->index);
  MsChunkBegin(MAP_STAGE_BLOAT, 9, 9 * (uint32_t)m->portals.size(), nullptr, out);
  for (const BuildPortal &p : m->portals) {
    uint8_t *q = out->Grow(9);
    BytePutLe16(q, (uint16_t)p.count);
    BytePutLe16(q + 2, (uint16_t)p.first);
    BytePutLe16(q + 4, p.linkMap);
    BytePutLe16(q + 6, p.portalId);
    q[8] = p.flags;
  }
  return true;
}

}  // namespace

bool PathBuildMap(uint32_t mapIndex, const PathSegment *segments, uint32_t segmentCount,
                  const PathPortalInput *portals, uint32_t portalCount, const PathSeed *seeds,
                  uint32_t seedCount, MsProgress *progress, void *linkHash,
                  TArray<uint8_t> *out) {
  BuildLinkHash *links = static_cast<BuildLinkHash *>(linkHash);
  BuildMap m;
  m.mapIndex = mapIndex;
  m.subLimit = 2 * (size_t)segmentCount;
  m.subs.reserve(m.subLimit);
  // 1. One trapezoid over the plane.
  BuildTrap *all = m.NewTrap();
  all->topX = all->topY = BUILD_INF;
  all->bottomX = all->bottomY = -BUILD_INF;
  all->topLeftX = all->bottomLeftX = -BUILD_INF;
  all->topRightX = all->bottomRightX = BUILD_INF;
  m.root = all->sink;
  PathBsp *bsp = PathBspCreate(mapIndex);
  TArray<IPath::SplitItem> splits(16);
  // 2. The walls in the order given.
  bool ok = true;
  for (uint32_t i = 0; i < segmentCount && ok; ++i) {
    const PathSegment &seg = segments[i];
    PathBspSegment in = {seg.start[0], seg.start[1], seg.end[0], seg.end[1],
                         seg.vector[0], seg.vector[1], seg.portal >= 0 ? 1u : 0u};
    PathBspSegment clipped;
    splits.SetCount(0);
    PathBspInsert(bsp, in, &clipped, &splits);
    // Uses the same formula as the piece ends below, so that WriteMap's lookup lands in the same
    // 0.01 cell.
    for (uint32_t k = 0; k < splits.Count(); ++k)
      if (splits[k].newVertex)
        m.AddVertex(seg.start[0] + splits[k].t * seg.vector[0],
                    seg.start[1] + splits[k].t * seg.vector[1]);
    // n splits give n - 1 pieces: t = 0, 0.4 and 1 on the wall from (0, 10) to (0, 0) give (0, 10)
    // to (0, 6) and (0, 6) to (0, 0).
    for (uint32_t k = 0; k + 1 < splits.Count() && ok; ++k) {
      // The pieces live in one block sized up front: they are referenced
      // by the trapezoids and nodes.
      if (m.subs.size() >= m.subLimit) {
        LogMsg(2, u"Path: too many wall pieces in path map %u", mapIndex);
        ok = false;
        break;
      }
      double t0 = splits[k].t, t1 = splits[k + 1].t;
      BuildSub sub;
      sub.sx = seg.start[0] + t0 * seg.vector[0];
      sub.sy = seg.start[1] + t0 * seg.vector[1];
      sub.ex = seg.start[0] + t1 * seg.vector[0];
      sub.ey = seg.start[1] + t1 * seg.vector[1];
      sub.dx = sub.ex - sub.sx;
      sub.dy = sub.ey - sub.sy;
      sub.portal = seg.portal;
      m.subs.push_back(sub);
      ok = InsertSub(&m, &m.subs.back());
      if (!ok)
        LogMsg(2, u"Path: a wall could not be threaded into path map %u", mapIndex);
    }
    if (progress) {
      MsProgressPush(progress, 0.8f / (float)segmentCount);
      MsProgressPop(progress);
    }
  }
  // Destroyed before ok is tested, so that the failing path releases it too.
  PathBspDestroy(bsp);
  if (!ok)
    return false;
  // 3. Level trapezoids without a neighbour of their own go.
  while (RemoveFlat(&m)) {
  }
  // 4. Only what the seeds reach stays.
  if (!KeepReachable(&m, seeds, seedCount))
    return false;
  if (progress) {
    MsProgressPush(progress, 0.1f);
    MsProgressPop(progress);
  }
  // 5. Portals.
  if (!BuildPortals(&m, portals, portalCount, links)) {
    LogMsg(2, u"Path: a portal side could not be cut in path map %u", mapIndex);
    return false;
  }
  if (progress) {
    MsProgressPush(progress, 0.1f);
    MsProgressPop(progress);
  }
  // Remembered so that a failed map leaves no bytes behind in out.
  uint32_t start = out->Count();
  if (!WriteMap(&m, seeds, seedCount, out) || m.failed) {
    out->Trunc(start);
    return false;
  }
  return true;
}

bool PathDataBuildMaps(uint32_t expectedMaps, const PathBuildInput &input, MsProgress *progress,
                       TArray<uint8_t> *out) {
  // The count is not known yet, so a zero holds its place. A position is kept rather than a
  // pointer, because out can move as it grows.
  uint32_t countPos = out->Count();
  MsAppendU32(out, 0);
  BuildLinkHash links;
  uint32_t built = 0;
  uint32_t seg = 0, portal = 0, seed = 0;
  const TArray<PathSegment> &segments = input.segments;
  // Each map needs at least one wall: with walls for maps 0 and 2 only, the test fails at map 1.
  for (uint32_t map = 0; seg < segments.Count(); ++map) {
    if (segments[seg].map != map) {
      LogMsg(2, u"Failed to build path map for map index %d", (int)map);
      return false;
    }
    // Each list has its own cursor, which passes this map's entries. The lists must be grouped by
    // ascending map; an entry out of place would hold its cursor back for the maps that follow.
    uint32_t segEnd = seg, portalEnd = portal, seedEnd = seed;
    while (segEnd < segments.Count() && segments[segEnd].map == map)
      ++segEnd;
    while (portalEnd < input.portals.Count() && (uint16_t)input.portals[portalEnd].map == map)
      ++portalEnd;
    while (seedEnd < input.seeds.Count() && (uint16_t)input.seeds[seedEnd].map == map)
      ++seedEnd;
    if (progress)
      MsProgressPush(progress, map ? 0.0f : 1.0f);
    bool ok = PathBuildMap(map, segments.Ptr() + seg, segEnd - seg, input.portals.Ptr() + portal,
                           portalEnd - portal, input.seeds.Ptr() + seed, seedEnd - seed,
                           progress, &links, out);
    if (progress)
      MsProgressPop(progress);
    // The maps already written stay in out, behind a count of 0.
    if (!ok) {
      LogMsg(2, u"Failed to build path map for map index %d", (int)map);
      return false;
    }
    ++built;
    seg = segEnd, portal = portalEnd, seed = seedEnd;
  }
  BytePutLe32(out->Ptr() + countPos, built);
  // Maps missing at the end do not show in the loop, which stops after the last wall.
  if (built < expectedMaps) {
    LogMsg(2,
           u"This map has %u pathable props but only %u pathing maps were built. This can happen "
           u"when there are props that have nothing but degenerate pathing segments. Check for "
           u"props that have been placed in ways that would invalidate their pathing.  For "
           u"example a horizontal walkable plane that has been rotated making it vertical would "
           u"cause this error.Check RurAviv.log for the locations of the degenerate pathing data.",
           expectedMaps, built);
    return false;
  }
  return true;
}
