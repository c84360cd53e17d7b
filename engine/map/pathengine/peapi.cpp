/*
 * Answers altitude, path and walk queries through the library held in a PeObject and turns the
 * results into PathPos points. PeCreate or PeLoad makes the object, PeIsLoaded must hold before a
 * query, and PeDestroy frees it. Altitude and walk queries first turn their floats into a library
 * position, whose negative cell means off the mesh. The folder is shared state, read when an
 * object is created.
 */
#include "engine/map/pathengine/peapi.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/rtl/math.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/map/pathengine/peobject.h"

namespace {

// Only the pointer is kept, so the string must outlive every PeCreate or PeLoad that is to use it.
const char16_t *s_folder;

void Write(int32_t x, int32_t y, uint32_t maxCount, uint32_t *count, PathPos *points) {
  if (*count < maxCount)
    points[(*count)++] = {(float)x, (float)y, 0, nullptr};
}

// Whole units toward the target; false when the target leaves the mesh's
// range, which no walk reaches.
bool Target(const PeLibPosition &p, double dx, double dy, int32_t q[2]) {
  const double limit = PE_MESH_MAX_COORD;
  double x = p.x + dx, y = p.y + dy;
  // The test is negated so that NaN, which fails both comparisons, is refused as well.
  if (!(std::fabs(x) <= limit && std::fabs(y) <= limit))
    return false;
  q[0] = MathRoundToInt((float)x);
  q[1] = MathRoundToInt((float)y);
  return true;
}

}  // namespace

void PeSetFolder(const char16_t *folder) {
  s_folder = folder;
}

PeObject *PeCreate() {
  auto *object = new PeObject();
  char16_t folder[MAX_PATH];
  if (s_folder)
    StrCopy(folder, s_folder, MAX_PATH);
  else
    PathGetProgramDir(folder, MAX_PATH);
  PeObjectCreate(object, folder);
  return object;
}

PeObject *PeLoad(uint32_t bytes, const void *data) {
  ASSERT(!bytes || data);
  PeObject *object = PeCreate();
  // A refused mesh leaves the caller with null and nothing to destroy, so the object is freed
  // here.
  if (!PeObjectLoadMesh(object, bytes, data)) {
    PeDestroy(object);
    return nullptr;
  }
  return object;
}

void PeDestroy(PeObject *object) {
  if (!object)
    return;
  PeObjectDestroy(object);
  delete object;
}

bool PeIsLoaded(const PeObject *object) {
  return object && object->mesh;
}

bool PeQueryAltitude(PeObject *object, const PathPos &point, float *altitude) {
  ASSERT(PeIsLoaded(object) && altitude);
  PeLibPosition p = PeObjectPosition(object, point.x, point.y);
  if (p.cell < 0) {
    *altitude = 0;
    return false;
  }
  // The library's heights grow upward, the map's altitudes downward.
  *altitude = -object->iface->heightAtPosition(object->mesh, p);
  return true;
}

void PeFindPath(PeObject *object, const PathPos &start, const PathPos &goal, bool smooth, float,
                uint32_t maxCount, uint32_t *count, PathPos *points) {
  ASSERT(PeIsLoaded(object) && count && (points || !maxCount));
  *count = 0;
  if (!maxCount)
    return;
  float(*corners)[2] = new float[maxCount][2];
  const float from[2] = {start.x, start.y}, to[2] = {goal.x, goal.y};
  uint32_t n = PeObjectFindPath(object, from, to, smooth, maxCount, corners);
  for (uint32_t i = 0; i < n; ++i)
    points[i] = {corners[i][0], corners[i][1], 0, nullptr};
  *count = n;
  delete[] corners;
}

void PeTraceDirection(PeObject *object, const PathPos &start, const float displacement[2],
                      bool stop, uint32_t maxCount, uint32_t *count, PathPos *points) {
  ASSERT(PeIsLoaded(object) && count && displacement && (points || !maxCount));
  PeLibInterface *lib = object->iface;
  *count = 0;
  PeLibPosition p = PeObjectPosition(object, start.x, start.y);
  if (p.cell < 0)
    return;
  double dx = displacement[0], dy = displacement[1];
  // Pass 0 walks the displacement, pass 1 the part of the rest that runs along the wall. From
  // (500, 500) by (1000, 200) against a wall at x = 1000, pass 0 writes (1000, 600) with (500,
  // 100) left over; pass 1 walks (0, 100) and writes (1000, 700).
  for (int pass = 0; pass < 2; ++pass) {
    int32_t q[2];
    if (!Target(p, dx, dy, q))
      return;
    int32_t edge[4];
    if (!lib->firstCollision(object->mesh, object->shape, p, q[0], q[1], edge)) {
      Write(q[0], q[1], maxCount, count, points);
      return;
    }
    // Where the line p -> q crosses the wall a -> b, truncated to whole
    // units; a crossing left outside the wall is moved one unit in.
    const int64_t ax = edge[0], ay = edge[1];
    const int64_t ex = (int64_t)edge[2] - edge[0], ey = (int64_t)edge[3] - edge[1];
    const double lx = (double)q[0] - p.x, ly = (double)q[1] - p.y;
    const double denom = lx * (double)ey - ly * (double)ex;
    double cx = q[0], cy = q[1];
    // A zero denominator means the walk is parallel to the wall; the target then stands in for the
    // crossing.
    if (denom != 0) {
      double t = (((double)ax - p.x) * (double)ey - ((double)ay - p.y) * (double)ex) / denom;
      cx = p.x + t * lx;
      cy = p.y + t * ly;
    }
    int64_t c[2] = {(int64_t)cx, (int64_t)cy};
    // True when c lies to the right of a -> b, the outer side. For a = (600, 1000), b = (500,
    // -1000), c = (550, 1) it compares 100,000 > 99,900; the wall is steep and goes down, so x
    // becomes 551.
    if ((c[0] - ax) * ey > (c[1] - ay) * ex) {
      if (std::llabs(ex) < std::llabs(ey))
        c[0] += ey >= 1 ? -1 : 1;
      else
        c[1] += ex < 0 ? -1 : 1;
    }
    Write((int32_t)c[0], (int32_t)c[1], maxCount, count, points);
    if (stop || pass == 1)
      return;
    // The rest of the way, slid along the wall.
    const double rx = (double)q[0] - (double)c[0], ry = (double)q[1] - (double)c[1];
    // Projects the rest onto the wall as a fraction of the wall's length; the sign lets the slide
    // go either way.
    const double along = (rx * (double)ex + ry * (double)ey) / ((double)ex * ex + (double)ey * ey);
    dx = along * (double)ex;
    dy = along * (double)ey;
    p = PeObjectPosition(object, (float)c[0], (float)c[1]);
    if (p.cell < 0)
      return;
  }
}
