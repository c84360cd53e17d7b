// Overlays on the flat fixture map (terrain at altitude -100 over
// 3,072 x 3,072): shapes, parameters, the pulse and the collection.
#include "engine/map/mapoverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapoverlay_internal.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnupdate.h"

namespace {

MapOverlay *Of(HMapOverlay handle) {
  return static_cast<MapOverlay *>(HandleGetObject(handle, MAP_OVERLAY_KEY));
}

// Runs each test on a generated flat map installed as the current one. SetUp may skip before
// loading it, and TearDown runs even then, which is why the members start out null.
class MapOverlayTest : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    MsProgressInit(&m_progress, nullptr, nullptr);
    std::vector<uint8_t> file = MapGen("m.make('flat', m.STAGE_BLOAT)");
    m_map = MapDataLoad(MAP_TYPE_CLIENT, u"F.map", 0, (uint32_t)file.size(), file.data(),
                        &m_progress);
    ASSERT_TRUE(m_map);
    PropContextSetSlot(PROP_SLOT_MAP, m_map);
    // Every terrain chunk counts as live without being made: the ground
    // queries take whole tiles.
    auto *terrain = static_cast<ITerrain::CTerrain *>(m_map->terrain);
    ASSERT_TRUE(terrain);
    // The rectangle runs from chunk 0 to the full dimensions on both axes.
    uint32_t *active = terrain->update.activeRect;
    active[0] = active[1] = 0;
    active[2] = terrain->chunkDimX;
    active[3] = terrain->chunkDimY;
    m_textures[0] = GrBuildSolidTexture(0xFF0000FF);
    m_textures[1] = GrBuildSolidTexture(0xFF00FF00);
  }
  void TearDown() override {
    // Overlays go first, since their destructors unlink them from a list that belongs to the map.
    for (HMapOverlay overlay : m_overlays)
      HandleClose(overlay);
    for (HGrTexture texture : m_textures)
      HandleCloseSafe(texture);
    if (m_map) {
      PropContextSetSlot(PROP_SLOT_MAP, nullptr);
      MapDataDestroy(m_map);
    }
  }
  // One layer for each flag word, two at most because m_textures holds two. The handle is recorded
  // for TearDown to close.
  HMapOverlay Circle(float radius, std::vector<uint32_t> flags = {0}) {
    HMapOverlay o = MapOverlayCreate(radius, (uint32_t)flags.size(), m_textures, flags.data());
    m_overlays.push_back(o);
    return o;
  }
  // Collects and returns the models drawn.
  std::vector<HGrModel> Collect(float elapsed) {
    TArray<HGrModel> models;
    MapOverlayListCollect(m_map->overlays, m_map, elapsed, &models);
    return std::vector<HGrModel>(models.Ptr(), models.Ptr() + models.Count());
  }
  // Sine 0 and cosine 1 leave the shape unturned.
  static void Place(HMapOverlay o, float x, float y, uint32_t map = 0) {
    const float rotation[2] = {0.0f, 1.0f};
    MapOverlaySetPosition(o, {x, y, map, nullptr}, rotation);
  }

  MapFakeModels m_models;
  MsProgress m_progress;
  MapData *m_map = nullptr;
  HGrTexture m_textures[2] = {};
  std::vector<HMapOverlay> m_overlays;
};

// Checks the derived radius, rectangle and texture scales, the minimum sizes that hold only at
// creation, and that setting the other kind of shape converts an overlay.
TEST_F(MapOverlayTest, ShapesOfCirclesAndRectangles) {
  MapOverlay *circle = Of(Circle(0.3f));
  // 0.3 is raised to 1, which gives the texture scale 0.5 / 1 checked below.
  EXPECT_EQ(circle->radius, 1.0f);
  EXPECT_EQ(std::vector<float>(circle->rect, circle->rect + 4),
            (std::vector<float>{-1, -1, 1, 1}));
  EXPECT_EQ(circle->texScaleX, 0.5f);
  EXPECT_EQ(circle->texScaleY, 0.5f);
  EXPECT_EQ(circle->colour, 0xFFFFFFFFu);
  EXPECT_EQ(circle->texFactor, 1.0f);
  MapOverlaySetRadius(m_overlays[0], 0.3f);
  EXPECT_EQ(circle->radius, 0.3f) << "no minimum once made";
  EXPECT_EQ(circle->texScaleX, 0.5f / 0.3f);

  const float thin[4] = {0, 0, 0.5f, 10};
  HMapOverlay r = MapOverlayCreateRect(thin, 1, m_textures, nullptr);
  m_overlays.push_back(r);
  MapOverlay *rect = Of(r);
  EXPECT_EQ(std::vector<float>(rect->rect, rect->rect + 4), (std::vector<float>{0, 0, 1, 10}));
  // The sides are 1 and 10 after widening, so the diagonal is the root of 101.
  EXPECT_FLOAT_EQ(rect->radius, std::sqrt(101.0f) / 2);
  EXPECT_EQ(rect->texScaleX, 1.0f);
  EXPECT_EQ(rect->texScaleY, -0.1f);
  EXPECT_FALSE(rect->flags & OVERLAY_CIRCLE);
  MapOverlaySetRect(r, thin);
  EXPECT_EQ(std::vector<float>(rect->rect, rect->rect + 4),
            (std::vector<float>{0, 0, 0.5f, 10}));
  // From here each overlay is switched to the other kind of shape.
  MapOverlaySetRadius(r, 5);
  EXPECT_TRUE(rect->flags & OVERLAY_CIRCLE);
  MapOverlaySetRect(m_overlays[0], thin);
  EXPECT_FALSE(circle->flags & OVERLAY_CIRCLE);
}

// Valid changes are made in place, invalid ones in death tests. Those run in a child process, so
// the overlay here keeps its valid values and every case starts from frequency 2 on both layers.
TEST_F(MapOverlayTest, PulsingLayersMustAgree) {
  HMapOverlay o = Circle(10, {MAP_OVERLAY_LAYER_PULSE_ALPHA, MAP_OVERLAY_LAYER_PULSE_ALPHA});
  // Both layers change in one call; changing them one at a time would fail validation in between.
  const MapOverlayParam same[2] = {{0, MAP_OVERLAY_PARAM_ALPHA_FREQUENCY, 2.0f},
                                   {1, MAP_OVERLAY_PARAM_ALPHA_FREQUENCY, 2.0f}};
  MapOverlaySetParams(o, 2, same);
  EXPECT_EQ(Of(o)->layers[1].params[MAP_OVERLAY_PARAM_ALPHA_FREQUENCY], 2.0f);
  // A layer without the pulse may hold anything there.
  HMapOverlay free = Circle(10, {MAP_OVERLAY_LAYER_PULSE_ALPHA, 0});
  const MapOverlayParam odd[2] = {{1, MAP_OVERLAY_PARAM_ALPHA_DEPTH, 7.0f},
                                  {1, MAP_OVERLAY_PARAM_ALPHA_FREQUENCY, -3.0f}};
  MapOverlaySetParams(free, 2, odd);
  struct Case {
    const char *name;
    MapOverlayParam param;
  } cases[] = {
      {"frequencies differ", {1, MAP_OVERLAY_PARAM_ALPHA_FREQUENCY, 1.0f}},
      {"depth 0", {0, MAP_OVERLAY_PARAM_ALPHA_DEPTH, 0.0f}},
      {"no such parameter", {0, MAP_OVERLAY_PARAMS, 0.0f}},
      {"no such layer", {2, 0, 0.5f}},
  };
  // The pattern is empty because the cases stop at different assertions: the first two at
  // validation, the others at the index checks.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(MapOverlaySetParams(o, 1, &c.param), "");
  }
  HMapOverlay size = Circle(10, {MAP_OVERLAY_LAYER_PULSE_SIZE});
  // The size depth may not exceed 1, although the same value would be accepted on a layer without
  // the size pulse.
  const MapOverlayParam deep = {0, MAP_OVERLAY_PARAM_SIZE_DEPTH, 1.5f};
  EXPECT_DEATH(MapOverlaySetParams(size, 1, &deep), "validated");
  EXPECT_DEATH(MapOverlaySetScale(size, 1.5f), "scale <= 1.0f");
}

// Depth 1 and frequency 0.5 give a 2 second cycle from fully transparent. Of alpha 200, time 0
// leaves 0, time 0.5 (cosine 0) leaves 100 and time 1 (cosine -1) leaves 200.
TEST_F(MapOverlayTest, OpacityPulseFollowsTheClock) {
  HMapOverlay o = Circle(50, {MAP_OVERLAY_LAYER_PULSE_ALPHA});
  const MapOverlayParam pulse[3] = {{0, MAP_OVERLAY_PARAM_ALPHA_DEPTH, 1.0f},
                                    {0, MAP_OVERLAY_PARAM_ALPHA_PHASE, 0.0f},
                                    {0, MAP_OVERLAY_PARAM_ALPHA_FREQUENCY, 0.5f}};
  MapOverlaySetParams(o, 3, pulse);
  MapOverlaySetAlpha(o, 200);
  Place(o, 1500, 1500);
  // Reads the colour held by the model, where the pulse is written, not the one stored in the
  // overlay.
  auto alpha = [&] {
    return GrModelGetSubmodel(IGrModelFromHandle(Of(o)->model), 0)->color >> 24;
  };
  ASSERT_EQ(Collect(0.0f).size(), 1u);
  EXPECT_EQ(alpha(), 0u);
  Collect(0.5f);
  EXPECT_EQ(alpha(), 100u);
  Collect(0.5f);
  EXPECT_EQ(alpha(), 200u);
  EXPECT_EQ(Of(o)->colour >> 24, 200u) << "the stored colour stays";
}

// Follows one overlay through the rebuild flag: cleared by a collection, kept while nothing can be
// seen, and settled again when it shows.
TEST_F(MapOverlayTest, CollectionRebuildsWhatChanged) {
  HMapOverlay o = Circle(50);
  Place(o, 1500, 1500);
  std::vector<HGrModel> drawn = Collect(0.1f);
  ASSERT_EQ(drawn.size(), 1u);
  HGrModel model = Of(o)->model;
  EXPECT_FALSE(Of(o)->flags & OVERLAY_REBUILD);
  // The same place with another trapezoid changes nothing.
  const float rotation[2] = {0.0f, 1.0f};
  // The pointer is a dummy that is only there to differ. The call returns before storing it.
  MapOverlaySetPosition(o, {1500, 1500, 0, reinterpret_cast<PathTrapezoid *>(8)}, rotation);
  EXPECT_FALSE(Of(o)->flags & OVERLAY_REBUILD);
  EXPECT_EQ(Of(o)->position.trapezoid, nullptr);
  // Settled ground keeps its model through a camera change.
  MapOverlayListMarkDirty(m_map->overlays);
  Collect(0.1f);
  // An equal handle shows that the model was kept, not made again.
  EXPECT_EQ(Of(o)->model, model);

  // Hidden or transparent: neither rebuilt nor drawn; the rebuild waits.
  Place(o, 500, 500);
  MapOverlayHide(o);
  EXPECT_TRUE(Collect(0.1f).empty());
  EXPECT_TRUE(Of(o)->flags & OVERLAY_REBUILD);
  MapOverlayShow(o);
  // The rebuild is still pending from the move above; alpha 0 must hold it back just as hiding
  // did.
  MapOverlaySetAlpha(o, 0);
  EXPECT_TRUE(Collect(0.1f).empty());
  EXPECT_TRUE(Of(o)->flags & OVERLAY_REBUILD);
  MapOverlaySetAlpha(o, 255);
  EXPECT_EQ(Collect(0.1f).size(), 1u);
  EXPECT_FALSE(Of(o)->flags & OVERLAY_REBUILD);

  // Off the ground: no model, nothing drawn.
  Place(o, -5000, -5000);
  EXPECT_TRUE(Collect(0.1f).empty());
  EXPECT_EQ(Of(o)->model, nullptr);

  // The clock starts again once every overlay is gone.
  EXPECT_GT(m_map->overlays->clock, 0.0);
  HandleClose(o);
  // The handle is already closed, so it must leave the list or TearDown would close it again.
  m_overlays.clear();
  // The reset happens inside a collection that finds the list empty, not when the last overlay
  // closes.
  Collect(0.1f);
  EXPECT_EQ(m_map->overlays->clock, 0.0);
}

TEST_F(MapOverlayTest, LayerWithoutTextureWaitsForOne) {
  // A texture whose file is missing arrives as null: the overlay is kept and
  // drawn from the moment its layer gets a texture.
  const HGrTexture none = nullptr;
  const uint32_t flags = 0;
  HMapOverlay o = MapOverlayCreate(50, 1, &none, &flags);
  m_overlays.push_back(o);
  Place(o, 1500, 1500);
  EXPECT_TRUE(Collect(0.1f).empty());
  // The ground was fetched although no model could be made. The next collection therefore finds it
  // unchanged and must build the model because it is missing.
  EXPECT_TRUE(Of(o)->geoset);
  MapOverlaySetLayerTexture(o, 0, m_textures[0]);
  EXPECT_EQ(Collect(0.1f).size(), 1u);
  // Taking the texture away drops the model at once, and the rebuild cannot replace it without a
  // material.
  MapOverlaySetLayerTexture(o, 0, nullptr);
  EXPECT_TRUE(Collect(0.1f).empty());
  EXPECT_EQ(Of(o)->model, nullptr);
}

// A long, narrow rectangle is drawn with a quarter turn, then one of its two layers changes
// texture and it must be drawn again.
TEST_F(MapOverlayTest, RectanglesTurnAroundTheirAnchor) {
  const float rect[4] = {-10, -100, 10, 100};
  HMapOverlay o = MapOverlayCreateRect(rect, 2, m_textures, nullptr);
  m_overlays.push_back(o);
  const float turned[2] = {1.0f, 0.0f};  // a quarter turn
  MapOverlaySetPosition(o, {1500, 1500, 0, nullptr}, turned);
  ASSERT_EQ(Collect(0.1f).size(), 1u);
  HGrTexture texture = MapOverlayGetLayerTexture(o, 1);
  // The overlay hands out a duplicate, so the textures behind the handles are compared, not the
  // handles.
  EXPECT_EQ(GrTextureFromHandle(texture), GrTextureFromHandle(m_textures[1]));
  HandleClose(texture);
  MapOverlaySetLayerTexture(o, 1, m_textures[0]);
  EXPECT_TRUE(Of(o)->flags & OVERLAY_REBUILD);
  EXPECT_EQ(Collect(0.1f).size(), 1u);
}

// Needs no map: the overlay is linked by hand and its own list pointer stays null. Its destructor
// will not unlink it, so the list is emptied by hand before both are deleted.
TEST(MapOverlayDeathTest, OverlaysLeftAtUnloadAssert) {
  MapOverlayList *list = MapOverlayListCreate();
  MapOverlay *o = new MapOverlay;
  list->head = list->tail = o;
  EXPECT_DEATH(MapOverlayListDestroy(list), "m_list.Head");
  list->head = list->tail = nullptr;
  delete o;
  MapOverlayListDestroy(list);
}

}  // namespace
