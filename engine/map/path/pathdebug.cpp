// The debug wall model of the path maps: every wall of path map 0 as a
// vertical quad 100 units above and below the ground, obstacles as
// cylinders.
#include <cstring>

#include "base/os/exe/heap.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/path/pathapi.h"

namespace {

constexpr float WALL_HALF_HEIGHT = 100.0f;
constexpr float ALTITUDE_REFERENCE = 10.0f;
// A batch is flushed once it holds more than this, so it tops out at 10001 walls: 60006 indices
// and 40004 vertices. Indices are 16-bit, so a limit that let a batch pass 65536 vertices would
// wrap them.
constexpr uint32_t BATCH_INDICES = 60000;
constexpr uint32_t CYLINDER_SEGMENTS = 16;
constexpr uint32_t MATERIAL_TEXTURE_OP = 7;
constexpr int32_t MATERIAL_NO_TRANSFORM = -1;
constexpr uint32_t MATERIAL_FLAGS = 128;

struct Segment {
  PathPoint2 a;
  PathPoint2 b;
};

void Add(TArray<Segment> *out, float ax, float ay, float bx, float by) {
  out->Add({{ax, ay}, {bx, by}});
}

HGrMaterial MakeMaterial(uint32_t color) {
  HGrTexture texture = GrBuildSolidTexture(color);
  const uint32_t op = MATERIAL_TEXTURE_OP;
  const int32_t transform = MATERIAL_NO_TRANSFORM;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, nullptr, nullptr, &transform, MATERIAL_FLAGS, 0);
  HandleCloseSafe(texture);
  return material;
}

// Walls gathered for one geoset: three floats a vertex, four vertices and six indices a wall.
// Indices count from the batch's own first vertex, so both arrays must be emptied together.
struct Batch {
  TArray<float> vertices{4096};
  TArray<uint16_t> indices{4096};
};

// Hands the batch's arrays to a new geoset.
void Flush(Batch *batch, TArray<HHandle> *geosets) {
  if (!batch->indices.Count())
    return;
  // The geoset takes over the buffers it is given, so it gets copies and the batch keeps its own
  // arrays for the next walls.
  void *vertices = MEM_DUP(batch->vertices.Ptr(), batch->vertices.Bytes(), 0);
  void *indices = MEM_DUP(batch->indices.Ptr(), batch->indices.Bytes(), 0);
  HGrGeoset geoset = GrGeosetCreate(batch->vertices.Count() / 3, GR_FVF_POSITION, vertices,
                                    batch->indices.Count(), static_cast<uint16_t *>(indices),
                                    GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
  if (geoset)
    geosets->Add(geoset);
  batch->vertices.Trunc(0);
  batch->indices.Trunc(0);
}

void AddWall(Batch *batch, const Segment &s) {
  float za = PathMapQueryAltitude(s.a.x, s.a.y, ALTITUDE_REFERENCE);
  float zb = PathMapQueryAltitude(s.b.x, s.b.y, ALTITUDE_REFERENCE);
  // base is read before the vertices go in, so the indices point at this wall: the second wall of
  // a batch has base 4 and indices 4, 5, 6, 4, 6, 7.
  uint16_t base = (uint16_t)(batch->vertices.Count() / 3);
  const float quad[12] = {s.a.x, s.a.y, za + WALL_HALF_HEIGHT, s.a.x, s.a.y, za - WALL_HALF_HEIGHT,
                          s.b.x, s.b.y, zb - WALL_HALF_HEIGHT, s.b.x, s.b.y, zb + WALL_HALF_HEIGHT};
  batch->vertices.Append(quad, 12);
  const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
  for (uint16_t corner : corners)
    batch->indices.Add((uint16_t)(base + corner));
}

// The walls of one trapezoid: sides that are no portal, open top and
// bottom edges, and the stretches of the top edge that no trapezoid above
// covers (shared edges are drawn once, from below).
void PathAddTrapezoidOutline(const PathTrapezoid *trap, TArray<Segment> *out) {
  ASSERT_MSG(trap, "trap");
  const PathTrapezoid &t = *trap;
  if (t.portalLeft == PATH_PORTAL_NONE && (t.topLeftX != t.bottomLeftX || t.topY != t.bottomY))
    Add(out, t.topLeftX, t.topY, t.bottomLeftX, t.bottomY);
  if (t.portalRight == PATH_PORTAL_NONE && (t.topRightX != t.bottomRightX || t.topY != t.bottomY))
    Add(out, t.topRightX, t.topY, t.bottomRightX, t.bottomY);
  bool portals = t.portalLeft != PATH_PORTAL_NONE && t.portalRight != PATH_PORTAL_NONE;
  if (!t.above[0]) {
    // With both sides portals and the top shrunk to a point, the bottom edge is emitted in place
    // of the top; the block for below mirrors this for a bottom shrunk to a point.
    if (t.topLeftX == t.topRightX && portals)
      Add(out, t.bottomLeftX, t.bottomY, t.bottomRightX, t.bottomY);
    else
      Add(out, t.topLeftX, t.topY, t.topRightX, t.topY);
  }
  if (!t.below[0]) {
    if (t.bottomLeftX == t.bottomRightX && portals)
      Add(out, t.topLeftX, t.topY, t.topRightX, t.topY);
    else
      Add(out, t.bottomLeftX, t.bottomY, t.bottomRightX, t.bottomY);
  }
  if (t.above[0]) {
    // x is where the uncovered part of the top edge begins, which takes the neighbours to be
    // listed from left to right. With a top from 0 to 10 and neighbours spanning 2 to 5 and 5 to
    // 8, the walls are 0 to 2 and 8 to 10.
    float x = t.topLeftX;
    for (const PathTrapezoid *above : t.above) {
      if (!above)
        continue;
      if (above->bottomLeftX != x)
        Add(out, x, t.topY, above->bottomLeftX, t.topY);
      x = above->bottomRightX;
    }
    if (x != t.topRightX)
      Add(out, x, t.topY, t.topRightX, t.topY);
  }
}

}  // namespace

// Hides, recolours or builds, depending on show and on whether a model exists. An existing model
// keeps its geometry, so a change to the maps or obstacles shows only after hiding and building
// again.
void PathBuildDebugModel(PathState *path, bool show, uint32_t color) {
  if (!show) {
    HandleCloseSafe(path->debugModel);
    path->debugModel = nullptr;
    return;
  }
  const PathStaticData &data = *path->staticData;
  if (!data.map.Count())
    return;
  HGrMaterial material = MakeMaterial(color);
  if (path->debugModel) {
    GrModelSetMaterial(path->debugModel, material);
    HandleCloseSafe(material);
    return;
  }
  TArray<Segment> segments{256};
  const PathMap &ground = data.map[0];
  for (uint32_t i = 0; i < ground.trapezoidCount; ++i)
    PathAddTrapezoidOutline(&ground.trapezoids[i], &segments);
  TArray<HHandle> geosets{16};
  Batch batch;
  for (uint32_t i = 0; i < segments.Count(); ++i) {
    AddWall(&batch, segments[i]);
    if (batch.indices.Count() > BATCH_INDICES)
      Flush(&batch, &geosets);
  }
  Flush(&batch, &geosets);
  const TArray<PathObstacle> &obstacles = data.obstacles.obstacles;
  for (uint32_t i = 0; i < obstacles.Count(); ++i) {
    const PathObstacle &o = obstacles[i];
    const float centre[2] = {o.x, o.y};
    float z = PathMapQueryAltitude(o.x, o.y, ALTITUDE_REFERENCE);
    // Cylinders run from ground height to 100 above it; unlike the walls they do not reach below.
    const float zRange[2] = {z + WALL_HALF_HEIGHT, z};
    if (HGrGeoset cylinder = GrBuildRingGeoset(centre, o.radius, zRange, CYLINDER_SEGMENTS))
      geosets.Add(cylinder);
  }
  // Without walls and cylinders there is no model, and debugModel stays null.
  if (geosets.Count()) {
    TArray<HGrMaterial> materials{16};
    for (uint32_t i = 0; i < geosets.Count(); ++i)
      materials.Add(material);
    path->debugModel =
        GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    if (path->debugModel) {
      // The vertices are already world coordinates, so the model's transform is set while the
      // world matrix is identity; push and pop leave the caller's matrix as it was.
      GrTransformPush(GR_TRANSFORM_WORLD);
      GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
      GrModelSetTransform(path->debugModel, 0);
      GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
  }
  for (uint32_t i = 0; i < geosets.Count(); ++i)
    HandleClose(geosets[i]);
  HandleCloseSafe(material);
}

void PathToggleDebugModel(PathState *path, uint32_t color) {
  PathBuildDebugModel(path, !path->debugModel, color);
}

// The list gets the path's own handle, with no duplicate made here. Hiding the model closes that
// handle, so a list filled earlier has to be rebuilt afterwards.
void PathAddDebugModel(const PathState *path, TArray<HHandle> *models) {
  if (path->debugModel)
    models->Add(path->debugModel);
}
