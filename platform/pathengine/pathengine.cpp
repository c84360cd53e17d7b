// The path-finding library: the root interface over the mesh of pemesh.
#include "platform/pathengine/pathengine.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/pathengine/pemesh.h"

// Offers the mesh routines of pemesh as a table of function pointers, with handles for shapes,
// meshes and paths. PathEngineEntry fills the table; the caller then makes a shape, loads a mesh,
// runs the collision preprocess and after it the path-finding one, and only then can ask for
// paths. Handles are allocated here and belong to the caller until given to the matching release
// function. Errors are told to the caller's handler, and a query then returns null, false or zero.
struct PeLibShape {
  std::vector<int32_t> coords;
};

struct PeLibMesh {
  PeMesh mesh;
  // Copied from the root, so calls on a mesh do not need the root any more; the handler itself
  // must outlive the mesh.
  PeLibErrorHandler *handler;
  // The shape last preprocessed for this mesh. The pointer is borrowed and only compared, so a
  // second shape replaces the first, and queries for the first are then refused.
  const PeLibShape *collisionFor = nullptr;
  const PeLibShape *pathfindFor = nullptr;
};

struct PeLibPath {
  std::vector<PeLibPosition> positions;
};

namespace {

struct Root {
  PeLibInterface iface;  // first: the caller holds a pointer to it
  PeLibErrorHandler *handler;
};

void Report(PeLibErrorHandler *handler, const char *description) {
  if (handler && handler->handle)
    handler->handle(handler, "NonFatal", description, nullptr);
}

void Release(PeLibInterface *root) {
  // The cast back is valid because iface is the first member of Root.
  delete reinterpret_cast<Root *>(root);
}

PeLibShape *NewShape(PeLibInterface *root, uint32_t count, const int32_t *coords) {
  // Strictly convex, turning either way.
  int sign = 0;
  bool ok = count >= 3 && count <= 64 && coords;
  for (uint32_t i = 0; ok && i < count; ++i) {
    const int32_t *a = coords + 2 * i, *b = coords + 2 * ((i + 1) % count),
                  *c = coords + 2 * ((i + 2) % count);
    // The turn at three successive corners, wrapping round the end. For (0,0), (10,0), (10,10) it
    // is 10 * 10 - 0 * 0 = 100, a positive turn. Zero means corners in line or repeated and is
    // refused, as is a change of sign.
    int64_t cross = ((int64_t)b[0] - a[0]) * ((int64_t)c[1] - b[1]) -
                    ((int64_t)b[1] - a[1]) * ((int64_t)c[0] - b[0]);
    int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    ok = s != 0 && (!sign || s == sign);
    sign = s;
  }
  if (!ok) {
    Report(reinterpret_cast<Root *>(root)->handler, "Shape is not convex.");
    return nullptr;
  }
  return new PeLibShape{std::vector<int32_t>(coords, coords + 2 * count)};
}

void ReleaseShape(PeLibShape *shape) {
  delete shape;
}

PeLibMesh *LoadMesh(PeLibInterface *root, const char *format, const void *data, uint32_t bytes,
                    const char *const *) {
  PeLibErrorHandler *handler = reinterpret_cast<Root *>(root)->handler;
  if (!format || std::strcmp(format, "tok") != 0) {
    Report(handler, "Unknown mesh format.");
    return nullptr;
  }
  auto *mesh = new PeLibMesh();
  mesh->handler = handler;
  std::string error;
  if (!PeMeshRead(static_cast<const uint8_t *>(data), bytes, &mesh->mesh, &error)) {
    // The joined string lives only until Report returns, so a handler that keeps the text has to
    // copy it.
    Report(handler, ("Mesh data is invalid: " + error + ".").c_str());
    delete mesh;
    return nullptr;
  }
  return mesh;
}

void ReleaseMesh(PeLibMesh *mesh) {
  delete mesh;
}

void CollisionPreprocess(PeLibMesh *mesh, PeLibShape *shape, const char *const *) {
  mesh->collisionFor = shape;
}

void PathfindPreprocess(PeLibMesh *mesh, PeLibShape *shape, const char *const *) {
  // Pathfinding must name the same shape as the latest collision preprocess; otherwise pathfindFor
  // keeps its old value.
  if (mesh->collisionFor != shape) {
    Report(mesh->handler, "Pathfind preprocess needs the collision preprocess first.");
    return;
  }
  mesh->pathfindFor = shape;
}

PeLibPosition PositionFor3D(PeLibMesh *mesh, int32_t x, int32_t y, int32_t z) {
  return {x, y, PeMeshCellAt(mesh->mesh, x, y, z)};
}

bool ValidPosition(const PeLibMesh *mesh, PeLibPosition p) {
  // Checks the cell number alone, not whether x and y lie in that cell. The sign is tested first,
  // since a negative cell would turn into a huge size_t.
  return p.cell >= 0 && (size_t)p.cell < mesh->mesh.polygons.size();
}

float HeightAt(PeLibMesh *mesh, PeLibPosition p) {
  if (!ValidPosition(mesh, p)) {
    Report(mesh->handler, "Position is off the mesh.");
    return 0.0f;
  }
  return PeMeshHeight(mesh->mesh, p.cell, p.x, p.y);
}

PeLibPath *FindShortestPath(PeLibMesh *mesh, PeLibShape *shape, PeLibPosition start,
                            PeLibPosition goal) {
  // Both pointers start as null, so without the second test a null shape would match a mesh that
  // was never preprocessed.
  if (mesh->pathfindFor != shape || !shape) {
    Report(mesh->handler, "Shape is not preprocessed for path finding.");
    return nullptr;
  }
  if (!ValidPosition(mesh, start) || !ValidPosition(mesh, goal)) {
    Report(mesh->handler, "Position is off the mesh.");
    return nullptr;
  }
  std::vector<std::pair<int32_t, int32_t>> points;
  // No path is not an error: null comes back without a report.
  if (!PeMeshShortestPath(mesh->mesh, start.x, start.y, goal.x, goal.y, &points))
    return nullptr;
  auto *path = new PeLibPath();
  // The search yields only x and y, so the cell of each corner is looked up again.
  for (const auto &[x, y] : points)
    path->positions.push_back({x, y, PeMeshCellAt(mesh->mesh, x, y, PE_MESH_MAX_COORD)});
  return path;
}

// Paths are already straight between their corners: nothing smoother is
// made.
PeLibPath *SmoothPath(PeLibMesh *, PeLibShape *, PeLibPath *, int32_t, float, float) {
  return nullptr;
}

uint32_t PathSize(PeLibPath *path) {
  return (uint32_t)path->positions.size();
}

PeLibPosition PathPosition(PeLibPath *path, uint32_t index) {
  // An index past the end gives cell -1, which ValidPosition refuses if it is passed on.
  if (index >= path->positions.size())
    return {0, 0, -1};
  return path->positions[index];
}

void ReleasePath(PeLibPath *path) {
  delete path;
}

bool FirstCollision(PeLibMesh *mesh, PeLibShape *shape, PeLibPosition start, int32_t x, int32_t y,
                    int32_t edge[4]) {
  if (mesh->collisionFor != shape || !shape) {
    Report(mesh->handler, "Shape is not preprocessed for collision.");
    return false;
  }
  if (!ValidPosition(mesh, start)) {
    Report(mesh->handler, "Position is off the mesh.");
    return false;
  }
  PeMeshWall wall;
  // False here means that no wall was found, and it is not reported. The caller's edge is written
  // only on success, as x and y of one end and then of the other.
  if (!PeMeshFirstWall(mesh->mesh, start.x, start.y, x, y, &wall))
    return false;
  edge[0] = wall.a[0];
  edge[1] = wall.a[1];
  edge[2] = wall.b[0];
  edge[3] = wall.b[1];
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PeLibInterface *PathEngineEntry(
    PeLibErrorHandler *handler) {
  // Each call makes a separate root, which the caller frees through release. The handler may be
  // null, as Report tests it.
  auto *root = new Root();
  root->handler = handler;
  PeLibInterface &i = root->iface;
  i.version = PE_INTERFACE_VERSION;
  i.release = Release;
  i.newShape = NewShape;
  i.releaseShape = ReleaseShape;
  i.loadMesh = LoadMesh;
  i.releaseMesh = ReleaseMesh;
  i.generateCollisionPreprocessFor = CollisionPreprocess;
  i.generatePathfindPreprocessFor = PathfindPreprocess;
  i.positionFor3D = PositionFor3D;
  i.heightAtPosition = HeightAt;
  i.findShortestPath = FindShortestPath;
  i.generateSmoothedPath = SmoothPath;
  i.pathSize = PathSize;
  i.pathPosition = PathPosition;
  i.releasePath = ReleasePath;
  i.firstCollision = FirstCollision;
  return &root->iface;
}
