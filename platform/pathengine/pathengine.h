// The path-finding library's interface: a shared object of its own, loaded
// at run time from the program's folder. Its one entry, PE_ENTRY_NAME,
// takes the caller's error handler and returns the root interface, whose
// operations make agent shapes, load meshes and answer queries on them.
//
// Units are whole map units; heights grow upward. A position carries the
// mesh cell it lies in, -1 when it is off the mesh.
//
// Mesh format "tok" (little-endian): a union of convex polygons.
//   u32 signature 0x48534D50 (the bytes "PMSH"), u32 version 1,
//   u32 polygon count (1 to PE_MESH_MAX_POLYGONS), then per polygon:
//   u32 corner count n (3 to PE_MESH_MAX_CORNERS), n x {i32 x, i32 y, i32 z}.
// Every coordinate lies within +-PE_MESH_MAX_COORD; the corners of each
// polygon turn strictly counter-clockwise (x right, y up); polygons that
// meet share whole edges, which then run opposite ways. Nothing follows
// the last polygon. Walls are the edges no other polygon shares.
//
// Threads: one caller at a time.
#pragma once

#include <cstdint>

constexpr char PE_LIBRARY_FILE_NAME[] = "PathEngine.so";
constexpr char PE_ENTRY_NAME[] = "PathEngineEntry";
constexpr uint32_t PE_INTERFACE_VERSION = 1;

constexpr uint32_t PE_MESH_SIGNATURE = 0x48534D50;
constexpr uint32_t PE_MESH_VERSION = 1;
constexpr uint32_t PE_MESH_MAX_POLYGONS = 4096;
constexpr uint32_t PE_MESH_MAX_CORNERS = 64;
constexpr int32_t PE_MESH_MAX_COORD = 0x1FFFFF;

struct PeLibPosition {
  int32_t x, y;
  int32_t cell;  // -1 off the mesh
};

struct PeLibShape;
struct PeLibMesh;
struct PeLibPath;

// The caller's handler of the library's errors: a type ("NonFatal",
// "Fatal"), a description and name/value attribute pairs ended by a null.
// Returning 0 lets the library go on.
struct PeLibErrorHandler {
  int32_t (*handle)(PeLibErrorHandler *self, const char *type, const char *description,
                    const char *const *attributes);
};

struct PeLibInterface {
  uint32_t version;  // PE_INTERFACE_VERSION
  void (*release)(PeLibInterface *root);

  // A convex shape of count points {x, y} round the agent's origin, or
  // null (reported) when the points are not strictly convex.
  PeLibShape *(*newShape)(PeLibInterface *root, uint32_t count, const int32_t *coords);
  void (*releaseShape)(PeLibShape *shape);

  // A mesh from bytes of the format named ("tok" only); options may be
  // null. Null, reported, when the bytes are not a valid mesh.
  PeLibMesh *(*loadMesh)(PeLibInterface *root, const char *format, const void *data,
                         uint32_t bytes, const char *const *options);
  void (*releaseMesh)(PeLibMesh *mesh);
  // The preparations the queries for a shape need; collision first.
  void (*generateCollisionPreprocessFor)(PeLibMesh *mesh, PeLibShape *shape,
                                         const char *const *options);
  void (*generatePathfindPreprocessFor)(PeLibMesh *mesh, PeLibShape *shape,
                                        const char *const *options);

  // The position at (x, y) on the highest surface at or below height z.
  PeLibPosition (*positionFor3D)(PeLibMesh *mesh, int32_t x, int32_t y, int32_t z);
  float (*heightAtPosition)(PeLibMesh *mesh, PeLibPosition position);
  // The shortest path for the shape, start and goal included; null when
  // none exists.
  PeLibPath *(*findShortestPath)(PeLibMesh *mesh, PeLibShape *shape, PeLibPosition start,
                                 PeLibPosition goal);
  // A smoothed copy, or null when none is made.
  PeLibPath *(*generateSmoothedPath)(PeLibMesh *mesh, PeLibShape *shape, PeLibPath *path,
                                     int32_t sectionLength, float turnRatio1, float turnRatio2);
  uint32_t (*pathSize)(PeLibPath *path);
  PeLibPosition (*pathPosition)(PeLibPath *path, uint32_t index);
  void (*releasePath)(PeLibPath *path);
  // The first wall the shape meets moving in a straight line from start to
  // (x, y): true with the wall from (edge[0], edge[1]) to (edge[2],
  // edge[3]), the walkable side on its left.
  bool (*firstCollision)(PeLibMesh *mesh, PeLibShape *shape, PeLibPosition start, int32_t x,
                         int32_t y, int32_t edge[4]);
};

typedef PeLibInterface *(*PeLibEntry)(PeLibErrorHandler *handler);
