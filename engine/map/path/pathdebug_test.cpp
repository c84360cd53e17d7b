/*
 * Checks the debug wall model by reading back the vertices and indices of the geosets it was built
 * from. A fixture gives the path code a fixed map rectangle and level ground before each test and
 * removes both afterwards, so the expected heights are plain numbers. The tests import generated
 * path data, or create a state without maps, then toggle or build the model and look at its
 * geosets, at the handle list and at whether a model exists.
 */
#include <gtest/gtest.h>

#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathfixture_test.h"

namespace {

// The ground lies at z -50 everywhere.
class PathDebugModel : public testing::Test {
protected:
  void SetUp() override {
    PathSetMapProcs(&PROCS);
    PathSetAltitudeProc([](float, float, float) { return -50.0f; });
  }
  // The setters take no path object, so hooks left in place would carry over into later tests.
  void TearDown() override {
    PathSetMapProcs(nullptr);
    PathSetAltitudeProc(nullptr);
  }

  struct Geoset {
    uint32_t vertices;
    std::vector<uint16_t> indices;
    std::vector<float> z;  // of position-only vertices
  };
  static std::vector<Geoset> Geosets(HHandle model) {
    std::vector<Geoset> out;
    CGrModel *object = IGrModelFromHandle(model);
    for (uint32_t i = 0; i < GrModelGetSubmodelCount(object); ++i) {
      uint32_t id = IGrGeosetGetId(GrModelGetSubmodel(object, i)->geoset);
      Geoset g;
      uint32_t indexCount, used, fvf;
      const uint16_t *indices;
      const void *vertices;
      DdiGeosetGetIndices(id, &indexCount, &indices, &used);
      DdiGeosetGetVertices(id, &g.vertices, &vertices, &fvf);
      g.indices.assign(indices, indices + indexCount);
      // Only this format is three floats a vertex; a stride of 3 would misread any other.
      if (fvf == 1)
        for (uint32_t v = 0; v < g.vertices; ++v)
          g.z.push_back(static_cast<const float *>(vertices)[3 * v + 2]);
      out.push_back(g);
    }
    return out;
  }

  static constexpr PathMapProcs PROCS = {
      [] { return 0; },
      [](float rect[4]) {
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = 3072;
      },
  };
};

TEST_F(PathDebugModel, WallsAroundTheRoomAndACylinderPerObstacle) {
  PathStatePtr path = PathImportExpr(
      "m.path_body_bloated([m.path_room()], obstacles=m.path_obstacle_body(1, 1, [(1, 0)], "
      "[(50, 50, 20)]))");
  ASSERT_TRUE(path);
  PathToggleDebugModel(path.get(), 0xFF00FF00);
  ASSERT_TRUE(path->debugModel);
  std::vector<Geoset> geosets = Geosets(path->debugModel);
  // One batch of walls and one cylinder; the walls are flushed first, so geoset 0 holds them.
  ASSERT_EQ(geosets.size(), 2u);
  // Four walls, one quad each, 100 above and below the ground.
  EXPECT_EQ(geosets[0].vertices, 16u);
  ASSERT_EQ(geosets[0].indices.size(), 24u);
  EXPECT_EQ(std::vector<uint16_t>(geosets[0].indices.begin() + 6, geosets[0].indices.begin() + 12),
            (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));
  // Ground at -50 gives -50 + 100 = 50 and -50 - 100 = -150.
  for (float z : geosets[0].z)
    EXPECT_TRUE(z == 50.0f || z == -150.0f) << z;
  EXPECT_EQ(geosets[1].indices.size(), 12u * 16u);  // a 16-sided cylinder

  TArray<HHandle> list;
  PathAddDebugModel(path.get(), &list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], path->debugModel);

  // Shown again in another colour: the same model, another material.
  HHandle model = path->debugModel;
  CGrMaterial *material = GrModelGetSubmodel(IGrModelFromHandle(model), 0)->material;
  PathBuildDebugModel(path.get(), true, 0xFFFF0000);
  EXPECT_EQ(path->debugModel, model);
  EXPECT_NE(GrModelGetSubmodel(IGrModelFromHandle(model), 0)->material, material);

  PathToggleDebugModel(path.get(), 0xFF00FF00);
  EXPECT_FALSE(path->debugModel);
  list.Trunc(0);
  PathAddDebugModel(path.get(), &list);
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(PathDebugModel, LargeMapsSplitIntoBatches) {
  PathStatePtr path = PathImportExpr("m.path_body_bloated([m.path_maze(5000)])");
  ASSERT_TRUE(path);
  PathBuildDebugModel(path.get(), true, 0xFF00FF00);
  ASSERT_TRUE(path->debugModel);
  std::vector<Geoset> geosets = Geosets(path->debugModel);
  ASSERT_GE(geosets.size(), 2u);
  for (const Geoset &g : geosets) {
    // A batch is flushed by the wall that takes it past 60000 indices, so 60006 is the most it can
    // hold.
    EXPECT_LE(g.indices.size(), 60006u);
    EXPECT_EQ(g.indices.size() % 6, 0u);
    // Each wall has four vertices and six indices.
    EXPECT_EQ(g.vertices * 6, g.indices.size() * 4);
  }
  // Destroying the state closes the model.
}

TEST_F(PathDebugModel, NothingWithoutPathMaps) {
  const PathPoint2 start = {0.0f, 0.0f};
  PathStatePtr path(PathCreate(TEST_GUID, 1, &start));
  // With no maps the build returns before it makes a material or a model, so the toggle leaves the
  // handle null.
  PathToggleDebugModel(path.get(), 0xFF00FF00);
  EXPECT_FALSE(path->debugModel);
}

}  // namespace
