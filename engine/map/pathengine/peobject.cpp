/*
 * Binds a path library loaded at run time to one agent shape and one mesh, and answers position
 * and shortest path queries on them. Creation fills the object only once the module, its entry and
 * its interface version have all been accepted; otherwise the object stays zeroed. A mesh must be
 * loaded before any query, since the queries assert it and hand both mesh and shape to the
 * library. Destruction gives back what the library made before the module with its code is
 * unloaded.
 */
#include "engine/map/pathengine/peobject.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osdll.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

namespace {

// The agent: a convex hexagon round its origin.
const int32_t AGENT_SHAPE[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};

constexpr int32_t POSITION_HEIGHT = 50000;
constexpr int32_t SMOOTH_SECTION = 20;
constexpr float SMOOTH_TURN1 = 0.3f, SMOOTH_TURN2 = 0.4f;

int32_t HandleError(PeLibErrorHandler *, const char *type, const char *description,
                    const char *const *) {
  LogMsg(2, u"Path error (%S): %S", type ? type : "", description ? description : "");
  return 0;
}

}  // namespace

void PeObjectCreate(PeObject *object, const char16_t *folder) {
  ASSERT(object && folder);
  *object = PeObject{};
  // By its full path in the program's folder, never by a bare name that
  // the loader would look for elsewhere.
  char16_t name[MAX_PATH], path[MAX_PATH];
  // The count from sizeof takes in the terminating zero, so the widened name needs no terminator
  // of its own.
  for (uint32_t i = 0; i < sizeof(PE_LIBRARY_FILE_NAME); ++i)
    name[i] = (char16_t)PE_LIBRARY_FILE_NAME[i];
  PathCombine(path, folder, name, MAX_PATH);
  uint32_t error;
  OsDll *module = OsDllLoad(path, &error);
  if (!module)
    return;
  auto entry = reinterpret_cast<PeLibEntry>(OsDllGetProc(module, PE_ENTRY_NAME));
  if (!entry) {
    OsDllFree(module, &error);
    return;
  }
  auto *handler = new PeErrorHandler();
  handler->handle = HandleError;
  PeLibInterface *iface = entry(handler);
  // The interface is released before the handler it was given is deleted, and the module is freed
  // last because release runs code inside it.
  if (!iface || iface->version != PE_INTERFACE_VERSION) {
    LogMsg(2, u"Path error (%S): %S", "NonFatal", "Library interface of another version.");
    if (iface && iface->release)
      iface->release(iface);
    delete handler;
    OsDllFree(module, &error);
    return;
  }
  object->module = module;
  object->entry = entry;
  object->errorHandler = handler;
  object->iface = iface;
  object->shape = iface->newShape(iface, 6, AGENT_SHAPE);
}

bool PeObjectLoadMesh(PeObject *object, uint32_t bytes, const void *data) {
  ASSERT(object);
  // With no interface a map still loads, only without a mesh, so callers must check the mesh
  // before they ask for positions or paths.
  if (!bytes || !object->iface)
    return true;
  if (!object->shape)
    return false;
  PeLibInterface *i = object->iface;
  object->mesh = i->loadMesh(i, "tok", data, bytes, nullptr);
  if (!object->mesh)
    return false;
  // Preprocessing is done for this exact pair of mesh and shape, the same pair that
  // PeObjectFindPath passes to its searches.
  i->generateCollisionPreprocessFor(object->mesh, object->shape, nullptr);
  i->generatePathfindPreprocessFor(object->mesh, object->shape, nullptr);
  return true;
}

void PeObjectDestroy(PeObject *object) {
  ASSERT(object);
  if (PeLibInterface *i = object->iface) {
    if (object->mesh)
      i->releaseMesh(object->mesh);
    if (object->shape)
      i->releaseShape(object->shape);
    i->release(i);
  }
  delete object->errorHandler;
  if (object->module) {
    uint32_t error;
    OsDllFree(object->module, &error);
  }
  *object = PeObject{};
}

PeLibPosition PeObjectPosition(PeObject *object, float x, float y) {
  ASSERT(object && object->mesh);
  // Points from outside may lie anywhere: only those within the mesh's
  // range are rounded and looked up.
  const float limit = (float)PE_MESH_MAX_COORD;
  // The test is negated so that a NaN, which fails every comparison, is turned away here too and
  // never reaches the rounding.
  if (!(std::fabs(x) <= limit && std::fabs(y) <= limit))
    return {0, 0, -1};
  return object->iface->positionFor3D(object->mesh, MathRoundToInt(x), MathRoundToInt(y),
                                      POSITION_HEIGHT);
}

uint32_t PeObjectFindPath(PeObject *object, const float start[2], const float goal[2], bool smooth,
                          uint32_t maxCount, float (*points)[2]) {
  ASSERT(object && object->mesh);
  PeLibInterface *i = object->iface;
  PeLibPosition from = PeObjectPosition(object, start[0], start[1]);
  PeLibPosition to = PeObjectPosition(object, goal[0], goal[1]);
  // Either end off the mesh gives no path, the same result 0 as a search that finds none.
  if (from.cell < 0 || to.cell < 0)
    return 0;
  PeLibPath *path = i->findShortestPath(object->mesh, object->shape, from, to);
  if (!path)
    return 0;
  if (smooth) {
    // When smoothing yields nothing the plain path stays in use; otherwise it is released here, so
    // that just one path is left to release at the end.
    if (PeLibPath *smoothed = i->generateSmoothedPath(object->mesh, object->shape, path,
                                                      SMOOTH_SECTION, SMOOTH_TURN1, SMOOTH_TURN2)) {
      i->releasePath(path);
      path = smoothed;
    }
  }
  // A path longer than the caller's array is cut at its far end: with 12 corners and room for 8,
  // the first 8 are written and 8 is returned.
  uint32_t count = i->pathSize(path);
  if (count > maxCount)
    count = maxCount;
  for (uint32_t k = 0; k < count; ++k) {
    PeLibPosition p = i->pathPosition(path, k);
    points[k][0] = (float)p.x;
    points[k][1] = (float)p.y;
  }
  i->releasePath(path);
  return count;
}
