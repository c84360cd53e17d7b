#include "engine/gr/grgeo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

const float ORIGIN[3] = {0, 0, 0};
const float AHEAD[3] = {0, 0, 1};

struct GroupedVertex {
  float x, y, z;
  uint32_t group;
};

// Plain positions.
std::vector<float> Points(std::initializer_list<std::initializer_list<float>> points) {
  std::vector<float> out;
  for (auto &p : points)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The world transform starts at the identity for every test and is left as
// it was found.
class GrGeoset : public testing::Test {
protected:
  void SetUp() override {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  }
  void TearDown() override {
    for (HGrGeoset g : made)
      HandleClose(g);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  HGrGeoset Keep(HGrGeoset g) {
    if (g)
      made.push_back(g);
    return g;
  }
  HGrGeoset Make(const std::vector<float> &points, const std::vector<uint16_t> &indices) {
    return Keep(GrGeosetCreate((uint32_t)points.size() / 3, GR_FVF_POSITION, points.data(),
                               (uint32_t)indices.size(), indices.data(), 0));
  }
  std::vector<HGrGeoset> made;
};

TEST_F(GrGeoset, CreationCountsGroupsAndTransforms) {
  std::vector<float> tri = Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const uint16_t idx[3] = {0, 1, 2};
  CGrGeoset *plain = IGrGeosetFromHandle(
      Keep(GrGeosetCreateGrouped(3, GR_FVF_POSITION, tri.data(), 3, idx, 0, nullptr, 0, nullptr, 0)));
  EXPECT_EQ(IGrGeosetGetGroupCount(plain), 1u);
  EXPECT_EQ(IGrGeosetGetTransformRange(plain), 1u);
  EXPECT_EQ(IGrGeosetGetIndexCount(plain), 3u);
  EXPECT_EQ(IGrGeosetGetVertexCount(plain), 3u);

  // Two groups, the second using two transforms; transform indices given
  // for fewer entries than groups are filled with 0.
  const GroupedVertex v[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 0, 1}};
  const uint32_t perGroup[2] = {1, 2};
  const uint32_t transforms[3] = {4, 9, 2};
  CGrGeoset *grouped = IGrGeosetFromHandle(Keep(GrGeosetCreateGrouped(
      4, GR_FVF_POSITION | GR_FVF_GROUP, v, 3, idx, 2, perGroup, 3, transforms, 0)));
  EXPECT_EQ(IGrGeosetGetGroupCount(grouped), 2u);
  EXPECT_EQ(IGrGeosetGetTransformRange(grouped), 10u);
  const uint32_t *counts, *indices;
  IGrGeosetGetGroupTransforms(grouped, &counts, &indices);
  EXPECT_EQ(counts[1], 2u);
  EXPECT_EQ(indices[2], 2u);
  CGrGeoset *short_ = IGrGeosetFromHandle(Keep(GrGeosetCreateGrouped(
      4, GR_FVF_POSITION | GR_FVF_GROUP, v, 3, idx, 2, nullptr, 1, transforms, 0)));
  IGrGeosetGetGroupTransforms(short_, &counts, &indices);
  EXPECT_EQ(indices[0], 4u);
  EXPECT_EQ(indices[1], 0u);
  EXPECT_EQ(IGrGeosetGetTransformRange(short_), 5u);

  GrBound bounds[2];
  IGrGeosetGetGroupBounds(grouped, bounds);
  EXPECT_FLOAT_EQ(bounds[0].m_center[0], 0.5f);
  EXPECT_FLOAT_EQ(bounds[0].m_center[1], 0);
  EXPECT_FLOAT_EQ(bounds[1].m_center[1], 1);
  EXPECT_FLOAT_EQ(bounds[1].m_boxExtent[0], 0.5f);
}

TEST_F(GrGeoset, MalformedGeometryIsRefused) {
  const GroupedVertex v[3] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const uint16_t good[3] = {0, 1, 2}, bad[3] = {0, 1, 3};
  const uint32_t zero[2] = {1, 0};
  const uint32_t grouped = GR_FVF_POSITION | GR_FVF_GROUP;
  struct Case {
    const char *name;
    uint32_t fvf;
    const uint16_t *indices;
    uint32_t groups;
    const uint32_t *perGroup;
  } cases[] = {
      {"index beyond the vertices", grouped, bad, 2, nullptr},
      {"group index beyond the groups", grouped, good, 1, nullptr},
      {"groups without group indices", GR_FVF_POSITION | GR_FVF_NORMAL, good, 2, nullptr},
      {"no positions", GR_FVF_GROUP | GR_FVF_NORMAL, good, 2, nullptr},
      {"a group without transforms", grouped, good, 2, zero},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Handed-over buffers are freed with the refusal (the leak checker of
    // the sanitizer build sees to that).
    void *vertices = MEM_ALLOC(3 * GrFvfGetVertexSize(c.fvf), 0);
    std::memcpy(vertices, v, sizeof v);
    void *indices = MEM_DUP(c.indices, 6, 0);
    EXPECT_EQ(GrGeosetCreateGrouped(3, c.fvf, vertices, 3, (const uint16_t *)indices, c.groups,
                                    c.perGroup, 0, nullptr,
                                    GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES),
              nullptr);
  }
  EXPECT_TRUE(IGrGeosetCreate(3, GR_FVF_POSITION, v, 3, bad, 0) == nullptr);

  HGrGeoset g = Keep(GrGeosetCreateGrouped(3, grouped, v, 3, good, 2, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(g);
  EXPECT_EQ(GrGeosetCreateFromGeoset(g, 3, bad, 0), nullptr);
  EXPECT_FALSE(GrGeosetSetIndices(g, 3, good, 4, 0));  // more in use than there are
  EXPECT_FALSE(GrGeosetSetIndices(g, 3, good, 2, 0));  // index 2 no longer in use
  EXPECT_EQ(IGrGeosetGetVertexCount(IGrGeosetFromHandle(g)), 3u);
}

TEST_F(GrGeoset, SetIndicesNarrowsTheGroupsAndTellsTheDevices) {
  GrRecorder rec;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  const DdiCoreCallbacks *table = rec.Callbacks();
  ASSERT_TRUE(table);
  std::vector<GroupedVertex> v;
  for (uint32_t i = 0; i < 30; ++i)
    v.push_back({(float)i, 0, 0, i / 10});
  const uint16_t all[3] = {0, 10, 29};
  HGrGeoset g = Keep(GrGeosetCreateGrouped(30, GR_FVF_POSITION | GR_FVF_GROUP, v.data(), 3, all, 3,
                                           nullptr, 0, nullptr, 0));
  CGrGeoset *ptr = IGrGeosetFromHandle(g);
  uint32_t id = IGrGeosetGetId(ptr);
  uint32_t deviceId = GrDeviceGetId(GrDeviceFromHandle(device));

  const uint16_t few[3] = {0, 1, 2};
  struct Case {
    uint32_t vertexCount, groups;
  } cases[] = {{15, 2}, {20, 3}, {9, 1}, {0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.vertexCount);
    DdiIdAddDeviceRef(deviceId, DDI_ID_GEOSET, id);
    rec.Clear();
    uint16_t *given = (uint16_t *)MEM_DUP(few, sizeof few, 0);
    uint32_t indexCount = c.vertexCount ? 3 : 0;
    ASSERT_TRUE(GrGeosetSetIndices(g, indexCount, given, c.vertexCount, GR_GEOSET_TAKE_INDICES));
    EXPECT_EQ(IGrGeosetGetGroupCount(ptr), c.groups);
    GrDeviceSubmit(GrDeviceFromHandle(device));
    auto releases = rec.Find(DDI_CMD_RELEASE);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0]->arg, DDI_ID_GEOSET);
    EXPECT_EQ(releases[0]->Get<uint32_t>(12), id);

    // The back end reads the new indices; the vertices stay whole.
    uint32_t count, inUse, total, fvf;
    const uint16_t *indices;
    const void *vertices;
    table->geosetGetIndices(id, &count, &indices, &inUse);
    table->geosetGetVertices(id, &total, &vertices, &fvf);
    EXPECT_EQ(count, indexCount);
    EXPECT_EQ(inUse, c.vertexCount);
    EXPECT_EQ(total, 30u);
    EXPECT_EQ(fvf, GR_FVF_POSITION | GR_FVF_GROUP);
    EXPECT_EQ(std::memcmp(vertices, v.data(), 30 * sizeof(GroupedVertex)), 0);
  }
  HandleClose(made.back());
  made.pop_back();
  HandleClose(device);
}

//----------------------------------------------------------------------------
// Queries. The ray runs from the origin along +z, so ray space is world
// space.

// The plane z = 10 - x, wide enough to hold every contact below and wound
// to face the origin. The thin ray meets it at 10; a cylinder of radius r
// first touches it at x = r, z = 10 - r; a cone of slope s at x = s z,
// z = 10 / (1 + s).
const std::vector<float> SLOPE = Points({{-8, -20, 18}, {0.5f, 30, 9.5f}, {9, -20, 1}});

TEST_F(GrGeoset, ShapesMeetATiltedPlaneWhereGeometrySays) {
  HGrGeoset g = Make(SLOPE, {0, 1, 2});
  struct Case {
    const char *name;
    bool cylinder;
    float size, want;
  } cases[] = {
      {"thin ray", false, 0, 10},
      {"cone of slope 0.5", false, 0.5f, 10 / 1.5f},
      {"cone of slope 0.25", false, 0.25f, 10 / 1.25f},
      {"cylinder of radius 2", true, 2, 8},
      {"cylinder of radius 0.5", true, 0.5f, 9.5f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    float dist = 100;
    bool hit = c.cylinder ? GrGeosetIntersectCylinder(g, ORIGIN, AHEAD, c.size, &dist)
                          : GrGeosetIntersectCone(g, ORIGIN, AHEAD, c.size, &dist);
    EXPECT_TRUE(hit);
    EXPECT_NEAR(dist, c.want, 1e-4);
    // The distance only ever decreases.
    float nearer = c.want - 1;
    EXPECT_FALSE(c.cylinder ? GrGeosetIntersectCylinder(g, ORIGIN, AHEAD, c.size, &nearer)
                            : GrGeosetIntersectCone(g, ORIGIN, AHEAD, c.size, &nearer));
    EXPECT_EQ(nearer, c.want - 1);
  }
}

TEST_F(GrGeoset, ThinRayCases) {
  // A triangle square to the ray at z = 5, facing the origin, around the
  // ray; the same behind the origin; the same wound the other way; one
  // beside the ray; one whose plane holds the ray.
  struct Case {
    const char *name;
    std::vector<float> points;
    float start, want;
  } cases[] = {
      {"square on", Points({{-1, -1, 5}, {0, 2, 5}, {1, -1, 5}}), 100, 5},
      {"behind the origin", Points({{-1, -1, -5}, {0, 2, -5}, {1, -1, -5}}), 100, 100},
      {"facing away", Points({{-1, -1, 5}, {1, -1, 5}, {0, 2, 5}}), 100, 100},
      {"farther than the best so far", Points({{-1, -1, 5}, {0, 2, 5}, {1, -1, 5}}), 4, 4},
      {"beside the ray", Points({{1, -1, 5}, {2, 2, 5}, {3, -1, 5}}), 100, 100},
      {"edge on: the nearest corner", Points({{-1, -1, 4}, {1, 1, 6}, {-1, -1, 9}}), 100, 4},
      {"no area", Points({{0, 0, 4}, {0, 0, 6}, {0, 0, 9}}), 100, 100},
      {"a corner that is not a number", Points({{-1, -1, NAN}, {0, 2, 5}, {1, -1, 5}}), 100, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrGeoset g = Make(c.points, {0, 1, 2});
    float dist = c.start;
    EXPECT_EQ(GrGeosetIntersectCone(g, ORIGIN, AHEAD, 0, &dist), c.want != c.start);
    EXPECT_FLOAT_EQ(dist, c.want);
  }
}

TEST_F(GrGeoset, ConeAndCylinderReachTrianglesBesideTheRay) {
  // A triangle square to the ray at z = 5 whose nearest edge is 1 from the
  // ray: a cone reaches it when its radius at 5 (5 s) is at least 1.
  HGrGeoset g = Make(Points({{1, -1, 5}, {1, 1, 5}, {3, 0, 5}}), {0, 1, 2});
  struct Case {
    bool cylinder;
    float size;
    bool hit;
  } cases[] = {{false, 0.3f, true}, {false, 0.15f, false}, {true, 1.5f, true}, {true, 0.9f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.cylinder ? "cylinder " : "cone ") << c.size);
    float dist = 100;
    EXPECT_EQ(c.cylinder ? GrGeosetIntersectCylinder(g, ORIGIN, AHEAD, c.size, &dist)
                         : GrGeosetIntersectCone(g, ORIGIN, AHEAD, c.size, &dist),
              c.hit);
    EXPECT_FLOAT_EQ(dist, c.hit ? 5 : 100);
  }
  // Wholly inside a wide cylinder: the nearest corner.
  HGrGeoset inside = Make(Points({{-1, -1, 7}, {0, 1, 6}, {1, -1, 8}}), {0, 1, 2});
  float dist = 100;
  EXPECT_TRUE(GrGeosetIntersectCylinder(inside, ORIGIN, AHEAD, 5, &dist));
  EXPECT_FLOAT_EQ(dist, 6);
}

TEST_F(GrGeoset, GroupsMoveByTheirOwnMatrices) {
  // Two copies of a triangle at z = 5 around the ray, one per group.
  std::vector<GroupedVertex> v = {{-1, -1, 5, 0}, {0, 2, 5, 0}, {1, -1, 5, 0},
                                  {-1, -1, 5, 1}, {0, 2, 5, 1}, {1, -1, 5, 1}};
  const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
  HGrGeoset g = Keep(GrGeosetCreateGrouped(6, GR_FVF_POSITION | GR_FVF_GROUP, v.data(), 6, idx, 2,
                                           nullptr, 0, nullptr, 0));
  // Group 0 moved aside, group 1 moved 3 nearer.
  GrMatrix matrices[2];
  GrMatrixIdentity(&matrices[0]);
  GrMatrixIdentity(&matrices[1]);
  matrices[0].m[0][3] = 50;
  matrices[1].m[2][3] = -3;
  float dist = 100;
  EXPECT_TRUE(IGrGeosetIntersectCone(IGrGeosetFromHandle(g), matrices, ORIGIN, AHEAD, 0, &dist));
  EXPECT_FLOAT_EQ(dist, 2);

  // The same through the world transform: its current matrix and the one
  // after it in the stack.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoad(GR_TRANSFORM_WORLD, &matrices[0]);
  const_cast<GrMatrix *>(GrTransformGetMatrix(GR_TRANSFORM_WORLD))[1] = matrices[1];
  dist = 100;
  EXPECT_TRUE(GrGeosetIntersectCone(g, ORIGIN, AHEAD, 0, &dist));
  EXPECT_FLOAT_EQ(dist, 2);

  // With only group 0 in use, group 1 is not looked at.
  ASSERT_TRUE(GrGeosetSetIndices(g, 3, idx, 3, 0));
  dist = 100;
  EXPECT_FALSE(GrGeosetIntersectCone(g, ORIGIN, AHEAD, 0, &dist));
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

TEST_F(GrGeoset, GatherCollectsTouchedTrianglesInTheirOwnCoordinates) {
  // Three triangles square to the ray: around it at 5, around it at 9, and
  // 3 beside it at 7.
  std::vector<float> points = Points({{-1, -1, 5}, {0, 2, 5}, {1, -1, 5},
                                      {-1, -1, 9}, {0, 2, 9}, {1, -1, 9},
                                      {2, -1, 7}, {3, 2, 7}, {4, -1, 7}});
  HGrGeoset g = Make(points, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  GrMatrix shift;
  GrMatrixIdentity(&shift);
  shift.m[2][3] = 1;  // world positions differ from the geoset's own
  GrTransformLoad(GR_TRANSFORM_WORLD, &shift);

  TArray<float> out;
  GrGeosetGatherTriangles(g, ORIGIN, AHEAD, 0, &out);
  ASSERT_EQ(out.Count(), 18u);
  EXPECT_EQ(std::memcmp(out.Ptr(), points.data(), 18 * sizeof(float)), 0);

  out.Trunc(0);
  GrGeosetGatherTriangles(g, ORIGIN, AHEAD, 2.5f, &out);  // the cylinder reaches the third
  EXPECT_EQ(out.Count(), 27u);

  const float up[3] = {0, 1, 0};
  out.Trunc(0);
  out.Add(-1);
  GrGeosetGatherTriangles(g, ORIGIN, up, 0, &out);
  ASSERT_EQ(out.Count(), 1u);
  EXPECT_EQ(out[0], -1);
}

//----------------------------------------------------------------------------
// Building merged geometry

TEST_F(GrGeoset, AppendAndTexCoordFill) {
  struct Vertex {
    float x, y, z, u, v;
  };
  const Vertex source[3] = {{1, 2, 3, 0, 0}, {5, 2, 3, 1, 0}, {1, 8, 3, 0, 1}};
  const uint16_t idx[3] = {0, 2, 1};
  const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
  CGrGeoset *g = IGrGeosetCreate(3, fvf, source, 3, idx, 0);
  ASSERT_TRUE(g);

  Vertex dest[5] = {};
  uint16_t indices[5] = {};
  uint32_t base = 2, pos = 1;
  GrMatrix texShift;
  const float u[3] = {1, 0, 0.5f}, v[3] = {0, 1, 0.25f};
  GrMatrixFromTexRows(&texShift, u, v);
  IGrGeosetAppend(g, dest, fvf, indices, &base, &pos, nullptr, &texShift);
  EXPECT_EQ(base, 5u);
  EXPECT_EQ(pos, 4u);
  const uint16_t wantIndices[5] = {0, 2, 4, 3, 0};
  EXPECT_EQ(std::memcmp(indices, wantIndices, sizeof indices), 0);
  EXPECT_EQ(dest[3].x, 5);
  EXPECT_FLOAT_EQ(dest[3].u, 1.5f);
  EXPECT_FLOAT_EQ(dest[4].v, 1.25f);

  // A destination with a second set the geoset lacks: the mean of the
  // destination's x and y, a given pair, or zeros.
  struct Wide {
    float x, y, z, u0, v0, u1, v1;
  } wide[3] = {{1, 2, 3, 9, 9, 9, 9}, {5, 2, 3, 9, 9, 9, 9}, {1, 8, 3, 9, 9, 9, 9}};
  const uint32_t wideFvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
  IGrGeosetFillTexCoord(g, wide, wideFvf, sizeof(Wide), nullptr, 1);
  for (const Wide &w : wide) {
    EXPECT_FLOAT_EQ(w.u1, 7.0f / 3);
    EXPECT_FLOAT_EQ(w.v1, 4);
    EXPECT_EQ(w.u0, 9);  // set 0 belongs to the geoset
  }
  const float pair[2] = {0.25f, 0.75f};
  IGrGeosetFillTexCoord(g, wide, wideFvf, sizeof(Wide), pair, 1);
  EXPECT_EQ(wide[2].u1, 0.25f);
  EXPECT_EQ(wide[2].v1, 0.75f);
  IGrGeosetClearTexCoord(g, wide, wideFvf, sizeof(Wide), 0);  // the geoset has set 0
  EXPECT_EQ(wide[0].u0, 9);
  IGrGeosetClearTexCoord(g, wide, wideFvf, sizeof(Wide), 1);
  EXPECT_EQ(wide[1].u1, 0);
  EXPECT_EQ(wide[1].v1, 0);
  IGrGeosetRelease(g);
}

TEST(GrGeosetDeathTest, StaleIdsAndMissingSets) {
  uint32_t n, m;
  const uint16_t *indices;
  EXPECT_DEATH(DdiGeosetGetIndices(5000, &n, &indices, &m), "ptr");
  const float p[3] = {0, 0, 0};
  CGrGeoset *g = IGrGeosetCreate(1, GR_FVF_POSITION, p, 0, nullptr, 0);
  float dest[3];
  EXPECT_DEATH(IGrGeosetFillTexCoord(g, dest, GR_FVF_POSITION, 12, nullptr, 0), "texCoord < texCount");
  IGrGeosetRelease(g);
}

}  // namespace
