/*
 * Turns "tok" bytes into polygons and answers the geometric questions asked of them. PeMeshRead
 * checks and stores the polygons, then has FindWalls derive the unshared edges and the corners
 * where they turn right, so the queries need a mesh whose read succeeded. Visibility and the first
 * wall both cut a segment where it meets walls and test the middle of each piece against the
 * polygons. The shortest path is a graph search over start, goal and the right-turning corners,
 * with visibility deciding which of them join. Cells and heights are looked up per polygon,
 * without the walls.
 */
#include "platform/pathengine/pemesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "base/rtl/byteorder.h"
#include "platform/pathengine/pathengine.h"

namespace {

// The signature, the version and the polygon count, four bytes each.
constexpr uint32_t HEADER_BYTES = 12;
constexpr uint32_t CORNER_BYTES = 12;
constexpr double PI2 = 6.283185307179586;
// Distances below this many units count as touching.
constexpr double TOUCH = 1e-6;

// Positive when b points to the left of a, negative to the right, zero when they are parallel.
// Coordinates within +-0x1FFFFF differ by less than 2^22, so each product stays below 2^44 and the
// result is exact in 64 bits.
int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  return ax * by - ay * bx;
}

bool InRange(int32_t v) {
  return v >= -PE_MESH_MAX_COORD && v <= PE_MESH_MAX_COORD;
}

// Strictly convex, counter-clockwise and winding once.
bool Convex(const std::vector<PeMeshPoint> &c) {
  // PeMeshRead has made sure of at least three corners before this runs.
  const size_t n = c.size();
  double turning = 0;
  for (size_t i = 0; i < n; ++i) {
    const PeMeshPoint &a = c[i], &b = c[(i + 1) % n], &d = c[(i + 2) % n];
    int64_t ex = (int64_t)b.x - a.x, ey = (int64_t)b.y - a.y;
    int64_t fx = (int64_t)d.x - b.x, fy = (int64_t)d.y - b.y;
    // Zero is refused as well, which rules out corners in a straight line and repeated corners.
    // Later code divides by edge lengths and relies on none being zero.
    if (Cross(ex, ey, fx, fy) <= 0)
      return false;
    turning += std::atan2((double)Cross(ex, ey, fx, fy), (double)(ex * fx + ey * fy));
  }
  // The turns of a closed outline add up to a whole multiple of 2 pi, so a wide tolerance is
  // enough. A five-pointed star turns left at each corner yet adds up to 4 pi, about 12.57, and
  // fails here.
  return std::fabs(turning - PI2) < 0.5;
}

// An edge is a wall when no polygon has the same edge in the opposite direction. The match is on x
// and y only, heights play no part, and both ends must be equal, so an edge that covers just part
// of another does not cancel it.
void FindWalls(PeMesh *mesh) {
  typedef std::array<int32_t, 4> Edge;
  std::map<Edge, uint32_t> edges;
  for (const PeMeshPolygon &p : mesh->polygons)
    for (size_t i = 0; i < p.corners.size(); ++i) {
      const PeMeshPoint &a = p.corners[i], &b = p.corners[(i + 1) % p.corners.size()];
      ++edges[{a.x, a.y, b.x, b.y}];
    }
  // Wall indices by starting point. It is a multimap because several walls can start at one point,
  // as where two polygons touch only at a corner.
  std::multimap<std::pair<int32_t, int32_t>, size_t> starts;
  for (const auto &[e, count] : edges) {
    if (edges.count({e[2], e[3], e[0], e[1]}))
      continue;
    starts.insert({{e[0], e[1]}, mesh->walls.size()});
    mesh->walls.push_back({{e[0], e[1]}, {e[2], e[3]}});
  }
  for (const PeMeshWall &w : mesh->walls) {
    auto range = starts.equal_range({w.b[0], w.b[1]});
    for (auto it = range.first; it != range.second; ++it) {
      const PeMeshWall &next = mesh->walls[it->second];
      // The walkable side is on the left, so a right turn means the area bends round this corner.
      // With (200, 100) -> (100, 100) followed by (100, 100) -> (100, 200) the cross product is
      // -100 * 100 - 0 * 0 = -10,000, and (100, 100) is kept.
      if (Cross((int64_t)w.b[0] - w.a[0], (int64_t)w.b[1] - w.a[1],
                (int64_t)next.b[0] - next.a[0], (int64_t)next.b[1] - next.a[1]) < 0) {
        mesh->reflex.push_back({w.b[0], w.b[1]});
        break;
      }
    }
  }
  // Two walls ending at the same corner would add it twice. Sorting brings equal corners together,
  // which std::unique needs, and each one then becomes a single node of the path search.
  std::sort(mesh->reflex.begin(), mesh->reflex.end());
  mesh->reflex.erase(std::unique(mesh->reflex.begin(), mesh->reflex.end()), mesh->reflex.end());
}

// Inside the polygon, edges included, within the touching distance.
bool InPolygon(const PeMeshPolygon &p, double x, double y) {
  // The box rules out most far polygons before any square root is taken.
  if (x < p.box[0] - TOUCH || x > p.box[2] + TOUCH || y < p.box[1] - TOUCH ||
      y > p.box[3] + TOUCH)
    return false;
  const size_t n = p.corners.size();
  for (size_t i = 0; i < n; ++i) {
    const PeMeshPoint &a = p.corners[i], &b = p.corners[(i + 1) % n];
    double ex = (double)b.x - a.x, ey = (double)b.y - a.y;
    // The distance from the edge's line, positive on the left. Dividing by the edge length makes
    // it a length in map units, so TOUCH means the same for short and long edges.
    double side = (ex * (y - a.y) - ey * (x - a.x)) / std::sqrt(ex * ex + ey * ey);
    if (side < -TOUCH)
      return false;
  }
  return true;
}

// Works in x and y alone: a point counts as inside when at least one polygon holds it, at whatever
// height.
bool Inside(const PeMesh &mesh, double x, double y) {
  for (const PeMeshPolygon &p : mesh.polygons)
    if (InPolygon(p, x, y))
      return true;
  return false;
}

// The fractions along p -> q where the segment meets a wall, with 0 and 1,
// sorted.
std::vector<double> Meetings(const PeMesh &mesh, double px, double py, double qx, double qy) {
  // The two ends are present from the start, so callers always get at least one piece, even when p
  // and q are the same point.
  std::vector<double> ts = {0.0, 1.0};
  const double dx = qx - px, dy = qy - py;
  const double dd = dx * dx + dy * dy;
  for (const PeMeshWall &w : mesh.walls) {
    const double ex = (double)w.b[0] - w.a[0], ey = (double)w.b[1] - w.a[1];
    const double ax = w.a[0] - px, ay = w.a[1] - py;
    const double denom = dx * ey - dy * ex;
    const double el = std::sqrt(ex * ex + ey * ey);
    // The cross product grows with both lengths, so the limit is scaled by them and only the angle
    // decides what counts as parallel. With p equal to q both sides are zero and neither branch
    // adds anything.
    if (std::fabs(denom) > 1e-12 * el * std::sqrt(dd)) {
      // t is the fraction along p -> q and s the fraction along the wall. From (150, 50) to (150,
      // 150) against the wall (200, 100) -> (100, 100), denom is 10,000 and both come out as 5,000
      // / 10,000 = 0.5, the point (150, 100).
      double t = (ax * ey - ay * ex) / denom;
      double s = (ax * dy - ay * dx) / denom;
      // The touching distance turned into fractions of each length, so that a segment ending just
      // short of a wall still meets it.
      double tTouch = TOUCH / std::sqrt(dd), sTouch = TOUCH / el;
      if (t >= -tTouch && t <= 1 + tTouch && s >= -sTouch && s <= 1 + sTouch)
        ts.push_back(std::min(std::max(t, 0.0), 1.0));
    } else if (dd > 0 && std::fabs(ax * dy - ay * dx) / std::sqrt(dd) <= TOUCH) {
      // Along the wall: its ends split the segment.
      const double ends[2][2] = {{ax, ay}, {ax + ex, ay + ey}};
      for (const double *o : ends) {
        // The wall's end projected onto the segment, as a fraction of its length.
        double t = (o[0] * dx + o[1] * dy) / dd;
        if (t > 0 && t < 1)
          ts.push_back(t);
      }
    }
  }
  std::sort(ts.begin(), ts.end());
  return ts;
}

}  // namespace

// On failure *mesh may still hold the polygons read so far, without walls, so it must not be
// queried.
bool PeMeshRead(const uint8_t *data, uint32_t bytes, PeMesh *mesh, std::string *error) {
  *mesh = PeMesh();
  if (!data || bytes < HEADER_BYTES) {
    *error = "short header";
    return false;
  }
  if (ByteGetLe32(data) != PE_MESH_SIGNATURE || ByteGetLe32(data + 4) != PE_MESH_VERSION) {
    *error = "not a mesh of this version";
    return false;
  }
  uint32_t count = ByteGetLe32(data + 8);
  if (!count || count > PE_MESH_MAX_POLYGONS) {
    *error = "polygon count out of range";
    return false;
  }
  const uint8_t *p = data + HEADER_BYTES, *end = data + bytes;
  for (uint32_t i = 0; i < count; ++i) {
    // Each size is checked before the bytes are read, so p never passes end.
    if (end - p < 4) {
      *error = "data ends in a polygon";
      return false;
    }
    uint32_t n = ByteGetLe32(p);
    p += 4;
    if (n < 3 || n > PE_MESH_MAX_CORNERS) {
      *error = "corner count out of range";
      return false;
    }
    if ((uint64_t)(end - p) < (uint64_t)n * CORNER_BYTES) {
      *error = "data ends in a polygon";
      return false;
    }
    PeMeshPolygon polygon;
    for (uint32_t k = 0; k < n; ++k, p += CORNER_BYTES) {
      PeMeshPoint c = {(int32_t)ByteGetLe32(p), (int32_t)ByteGetLe32(p + 4),
                       (int32_t)ByteGetLe32(p + 8)};
      // Checked before Convex, whose 64-bit products rely on this range.
      if (!InRange(c.x) || !InRange(c.y) || !InRange(c.z)) {
        *error = "coordinate out of range";
        return false;
      }
      polygon.corners.push_back(c);
    }
    if (!Convex(polygon.corners)) {
      *error = "polygon not convex and counter-clockwise";
      return false;
    }
    polygon.box[0] = polygon.box[2] = polygon.corners[0].x;
    polygon.box[1] = polygon.box[3] = polygon.corners[0].y;
    for (const PeMeshPoint &c : polygon.corners) {
      polygon.box[0] = std::min(polygon.box[0], c.x);
      polygon.box[1] = std::min(polygon.box[1], c.y);
      polygon.box[2] = std::max(polygon.box[2], c.x);
      polygon.box[3] = std::max(polygon.box[3], c.y);
    }
    mesh->polygons.push_back(std::move(polygon));
  }
  if (p != end) {
    *error = "bytes after the last polygon";
    return false;
  }
  // Last, since an edge counts as a wall only once all polygons are known.
  FindWalls(mesh);
  return true;
}

// Checks nothing, so it also writes meshes that PeMeshRead refuses. Positions are kept as offsets
// because resize may move the buffer.
std::vector<uint8_t> PeMeshWrite(const std::vector<std::vector<PeMeshPoint>> &polygons) {
  std::vector<uint8_t> out(HEADER_BYTES);
  BytePutLe32(out.data(), PE_MESH_SIGNATURE);
  BytePutLe32(out.data() + 4, PE_MESH_VERSION);
  BytePutLe32(out.data() + 8, (uint32_t)polygons.size());
  for (const auto &polygon : polygons) {
    size_t at = out.size();
    out.resize(at + 4 + polygon.size() * CORNER_BYTES);
    BytePutLe32(out.data() + at, (uint32_t)polygon.size());
    at += 4;
    for (const PeMeshPoint &c : polygon) {
      BytePutLe32(out.data() + at, (uint32_t)c.x);
      BytePutLe32(out.data() + at + 4, (uint32_t)c.y);
      BytePutLe32(out.data() + at + 8, (uint32_t)c.z);
      at += CORNER_BYTES;
    }
  }
  return out;
}

// The cell must be a valid polygon index; -1 must be sorted out by the caller.
float PeMeshHeight(const PeMesh &mesh, int32_t cell, int32_t x, int32_t y) {
  const std::vector<PeMeshPoint> &c = mesh.polygons[(size_t)cell].corners;
  // The fan from the first corner; the triangle that holds the point.
  double best = -std::numeric_limits<double>::infinity();
  double height = c[0].z;
  for (size_t i = 1; i + 1 < c.size(); ++i) {
    const PeMeshPoint &a = c[0], &b = c[i], &d = c[i + 1];
    // Twice the triangle's area, above zero because the corners are strictly convex and
    // counter-clockwise.
    double det = (double)(b.x - a.x) * (d.y - a.y) - (double)(d.x - a.x) * (b.y - a.y);
    double u = ((double)(x - a.x) * (d.y - a.y) - (double)(d.x - a.x) * (y - a.y)) / det;
    double v = ((double)(b.x - a.x) * (y - a.y) - (double)(x - a.x) * (b.y - a.y)) / det;
    double w = 1 - u - v;
    // The smallest weight is negative outside the triangle, so the largest such value picks the
    // triangle holding the point. On a ramp with corners (0, 0, 0), (1000, 0, 100) and (1000, 100,
    // 100), the point (500, 50) has u = 0, v = 0.5 and w = 0.5, giving height 50.
    double worst = std::min(std::min(u, v), w);
    if (worst > best) {
      best = worst;
      height = w * a.z + u * b.z + v * d.z;
    }
  }
  return (float)height;
}

// Looks through all polygons and keeps the highest surface not above z. The edge test is exact in
// integers, without the touching distance that InPolygon allows.
int32_t PeMeshCellAt(const PeMesh &mesh, int32_t x, int32_t y, int32_t z) {
  int32_t found = -1;
  float foundHeight = 0;
  for (size_t i = 0; i < mesh.polygons.size(); ++i) {
    const PeMeshPolygon &p = mesh.polygons[i];
    if (x < p.box[0] || x > p.box[2] || y < p.box[1] || y > p.box[3])
      continue;
    bool in = true;
    for (size_t k = 0; k < p.corners.size() && in; ++k) {
      const PeMeshPoint &a = p.corners[k], &b = p.corners[(k + 1) % p.corners.size()];
      in = Cross((int64_t)b.x - a.x, (int64_t)b.y - a.y, (int64_t)x - a.x, (int64_t)y - a.y) >= 0;
    }
    if (!in)
      continue;
    float h = PeMeshHeight(mesh, (int32_t)i, x, y);
    // The found < 0 test lets the first candidate in even below height 0. Equal heights keep the
    // earlier polygon, which settles points on a shared edge.
    if (h <= (float)z && (found < 0 || h > foundHeight)) {
      found = (int32_t)i;
      foundHeight = h;
    }
  }
  return found;
}

bool PeMeshVisible(const PeMesh &mesh, double px, double py, double qx, double qy) {
  if (!Inside(mesh, px, py) || !Inside(mesh, qx, qy))
    return false;
  std::vector<double> ts = Meetings(mesh, px, py, qx, qy);
  for (size_t i = 0; i + 1 < ts.size(); ++i) {
    // Walls that share an end give the same fraction twice; the empty piece between them has no
    // middle worth testing.
    if (ts[i + 1] - ts[i] < 1e-12)
      continue;
    // No wall is met between two neighbouring fractions, so the middle speaks for the whole piece.
    // A segment that only touches a corner stays visible.
    double t = (ts[i] + ts[i + 1]) / 2;
    if (!Inside(mesh, px + t * (qx - px), py + t * (qy - py)))
      return false;
  }
  return true;
}

// *wall is written only when the result is true.
bool PeMeshFirstWall(const PeMesh &mesh, double px, double py, double qx, double qy,
                     PeMeshWall *wall) {
  const double dx = qx - px, dy = qy - py;
  if (dx == 0 && dy == 0)
    return false;
  std::vector<double> ts = Meetings(mesh, px, py, qx, qy);
  for (size_t i = 0; i + 1 < ts.size(); ++i) {
    if (ts[i + 1] - ts[i] < 1e-12)
      continue;
    double t = (ts[i] + ts[i + 1]) / 2;
    if (Inside(mesh, px + t * dx, py + t * dy))
      continue;
    // The segment leaves at ts[i]: the wall there it crosses outward, the
    // most squarely crossed when several meet.
    const double cx = px + ts[i] * dx, cy = py + ts[i] * dy;
    const PeMeshWall *best = nullptr;
    double bestCross = 0;
    for (const PeMeshWall &w : mesh.walls) {
      double ex = (double)w.b[0] - w.a[0], ey = (double)w.b[1] - w.a[1];
      double el = std::sqrt(ex * ex + ey * ey);
      double s = ((cx - w.a[0]) * ex + (cy - w.a[1]) * ey) / (el * el);
      double off = std::fabs(ex * (cy - w.a[1]) - ey * (cx - w.a[0])) / el;
      if (s < -TOUCH / el || s > 1 + TOUCH / el || off > TOUCH)
        continue;
      // The sine of the angle from the wall to the movement: negative when moving from its left to
      // its right, which is outward, and -1 when square on. The smallest value therefore wins.
      double cross = (ex * dy - ey * dx) / (el * std::sqrt(dx * dx + dy * dy));
      if (!best || cross < bestCross) {
        best = &w;
        bestCross = cross;
      }
    }
    if (!best)
      return false;
    *wall = *best;
    return true;
  }
  return false;
}

// Dijkstra's search, with a plain scan for the nearest open node instead of a heap. Its cost grows
// with the square of the number of corners, times the visibility tests.
bool PeMeshShortestPath(const PeMesh &mesh, int32_t px, int32_t py, int32_t qx, int32_t qy,
                        std::vector<std::pair<int32_t, int32_t>> *path) {
  path->clear();
  if (!Inside(mesh, px, py) || !Inside(mesh, qx, qy))
    return false;
  if (px == qx && py == qy) {
    path->push_back({px, py});
    return true;
  }
  // Nodes: start, goal, then the reflex corners.
  std::vector<std::pair<int32_t, int32_t>> nodes = {{px, py}, {qx, qy}};
  nodes.insert(nodes.end(), mesh.reflex.begin(), mesh.reflex.end());
  const size_t n = nodes.size();
  std::vector<double> dist(n, std::numeric_limits<double>::infinity());
  // n stands for no predecessor.
  std::vector<size_t> from(n, n);
  std::vector<bool> done(n, false);
  dist[0] = 0;
  for (;;) {
    size_t u = n;
    for (size_t i = 0; i < n; ++i)
      if (!done[i] && dist[i] < std::numeric_limits<double>::infinity() &&
          (u == n || dist[i] < dist[u]))
        u = i;
    // Either nothing more can be reached or the goal is the nearest open node, whose distance is
    // then final. Ties go to the lower index, so a goal standing on a corner is settled before
    // that corner.
    if (u == n || u == 1)
      break;
    done[u] = true;
    for (size_t v = 0; v < n; ++v) {
      if (done[v])
        continue;
      double ex = (double)nodes[v].first - nodes[u].first;
      double ey = (double)nodes[v].second - nodes[u].second;
      double d = dist[u] + std::sqrt(ex * ex + ey * ey);
      // The cheap length comparison comes first, because the visibility test goes through the
      // walls and polygons.
      if (d >= dist[v] ||
          !PeMeshVisible(mesh, nodes[u].first, nodes[u].second, nodes[v].first, nodes[v].second))
        continue;
      dist[v] = d;
      from[v] = u;
    }
  }
  if (from[1] == n)
    return false;
  // Follows the predecessors from the goal back to the start, hence the reversal below.
  for (size_t v = 1;; v = from[v]) {
    path->push_back(nodes[v]);
    if (v == 0)
      break;
  }
  std::reverse(path->begin(), path->end());
  return true;
}
