// A map loaded with a Props chunk and a CubeMap chunk whose props are real
// models: the map's ray query, picking and cube maps reach them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapoverlay_internal.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathwalk_fixture_test.h"
#include "engine/map/props/props.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeo.h"
#include "engine/model/mdlfixture_test.h"

namespace {

constexpr uint32_t DECK_FILE = 0x500;
constexpr float DECK = -120.0f;  // prop 0's walkable layer (its origin at -140)
constexpr float GROUND = -100.0f;  // the flat fixture's terrain altitude

class MapPropsTest : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the generators";
    ModelFixture::SetUp();
    std::u16string deck =
        Put(DECK_FILE, R"({"skeleton": {"cylinders": [[0, 60, 50, 0]]},
                           "geometry": {"collision": [20.0]}})");
    char name[32];
    snprintf(name, sizeof(name), "'\\u%04x\\u%04x'", deck[0], deck[1]);
    // The deck's layer lies 20 below its origin. Prop 0: its deck 20
    // above the ground; prop 1: its deck 20 below it;
    // props 2 and 3 stacked 100 apart, 3 the lower, with the cube-map flag.
    std::string expr = std::string("m.build(m.fixture_flat(m.STAGE_BLOAT) + [") +
                       "[m.PROPS, m.TYPE_DATA, m.props_body(m.STAGE_BLOAT, ["
                       "(0, (2100.0, 500.0, -140.0), 0, []),"
                       "(0, (1500.0, 1500.0, -100.0), 0, []),"
                       "(0, (2500.0, 2500.0, -300.0), 0, []),"
                       "(0, (2500.0, 2500.0, -200.0), 0x20, [])], [(77, 1)])],"
                       "[m.PROPS, m.TYPE_LIST, m.name_list([" + name + "])],"
                       "[19, m.TYPE_DATA, m.struct.pack('<IIBHB', 0x45425543, 2, 0, 0, 255)]"
                       "], m.STAGE_BLOAT)";
    std::vector<uint8_t> file = MapGen(expr);
    ASSERT_FALSE(file.empty());
    MsProgressInit(&m_progress, nullptr, nullptr);
    m_map = MapDataLoad(MAP_TYPE_CLIENT, u"P.map", 0, (uint32_t)file.size(), file.data(),
                        &m_progress);
    ASSERT_TRUE(m_map);
    ASSERT_TRUE(m_map->props);
    ASSERT_EQ(PropsGetCount(Props()), 4u);
    // Path map 1 is prop 0's deck.
    PathFixMap ground, deckMap;
    ground.traps = {PathFixBox(0, 0, 3000, 3000)};
    deckMap.traps = {PathFixBox(2050, 450, 2150, 550)};
    std::vector<uint8_t> chunk = PathFixWriter().Write({ground, deckMap}, {0, 0});
    m_ownPath = m_map->path;
    m_map->path = PathDataImport(m_guid, (uint32_t)chunk.size(), chunk.data(), nullptr);
    ASSERT_TRUE(m_map->path);
    PropContextSetSlot(PROP_SLOT_MAP, m_map);
  }
  void TearDown() override {
    if (m_map) {
      PropContextSetSlot(PROP_SLOT_MAP, nullptr);
      if (m_map->path)
        PathDestroy(static_cast<PathState *>(m_map->path));
      m_map->path = m_ownPath;
      MapDataDestroy(m_map);
    }
    ModelFixture::TearDown();
  }
  ::Props *Props() { return static_cast<::Props *>(m_map->props); }
  // The map's frame for the props: the view, then the main pass.
  void Draw(const float eye[3], const float target[3], float farDistance) {
    float dir[3];
    const float up[3] = {0, 0, -1};
    MapSetView(0.1f, eye, target, up, dir);
    PropsSetView(Props(), eye, target, farDistance);
    TArray<HGrModel> models;
    PropsRender(Props(), PROPS_PASS_MAIN, 0.1f, m_map->viewCount, &models, nullptr);
  }

  MapFakeModels m_fakeModels;
  MsProgress m_progress;
  MapData *m_map = nullptr;
  void *m_ownPath = nullptr;
  const uint32_t m_guid[4] = {1, 2, 3, 4};
};

TEST_F(MapPropsTest, RaysMeetTheNearerOfDeckAndGround) {
  const float eye[3] = {1500, 1500, -3000}, target[3] = {1600, 1500, 0};
  Draw(eye, target, 30000);
  struct Case {
    const char *name;
    float x, y;
    float z;
    uint32_t pathMap;
  } cases[] = {
      {"deck above the ground", 2100, 500, DECK,
       PathFindMapForProp(static_cast<PathState *>(m_map->path), 0, 0)},
      {"deck below the ground", 1500, 1500, GROUND, 0},
  };
  EXPECT_EQ(cases[0].pathMap, 1u);
  const float down[3] = {0, 0, 1};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const float origin[3] = {c.x, c.y, -1000};
    float hit[3];
    uint32_t pathMap = 99;
    ASSERT_TRUE(MapQueryRayIntersect(origin, down, hit, &pathMap));
    EXPECT_NEAR(hit[2], c.z, 0.01f);
    EXPECT_EQ(pathMap, c.pathMap);
  }
  // The deck's altitude through the map: prop 0's layer on path map 1.
  EXPECT_NEAR(MapGetAltitude({2100, 500, 1, nullptr}, 0), DECK, 0.01f);
}

TEST_F(MapPropsTest, PickingTakesTheNearestPropDrawnThisFrame) {
  // From below, looking up through the stacked props' triangles.
  const float origin[3] = {2500.2f, 2500.2f, 500}, up[3] = {0, 0, -1};
  const float eye[3] = {2500, 2400, -1000}, target[3] = {2500, 2500, -200};
  Draw(eye, target, 30000);
  float distance = 5000;
  uint32_t index = 99;
  ASSERT_TRUE(MapPickProp(origin, up, &distance, &index));
  EXPECT_EQ(index, 3u);
  EXPECT_NEAR(distance, 700.0f, 0.01f);
  EXPECT_TRUE(MapGetPropName(3));
  // A frame whose view holds no prop (the eye off the map): nothing to pick.
  const float away[3] = {-5000, -5000, -1000}, there[3] = {-4900, -5000, 0};
  Draw(away, there, 1000);
  distance = 5000;
  EXPECT_FALSE(MapPickProp(origin, up, &distance, &index));
  EXPECT_EQ(index, 0u);
}

TEST_F(MapPropsTest, CubeMapsOfTheMap) {
  EXPECT_EQ(MapGetCubeMapTexture(0), nullptr);
  EXPECT_EQ(MapGetCubeMapTexture(1), nullptr) << "no samples";
  const float point[3] = {0, 0, 0};
  HHandle grey = MapGetNearestCubeMap(point);
  ASSERT_TRUE(grey);
  // The flagged prop is made with the map's nearest cube map as blit 4.
  const float eye[3] = {2500, 2400, -1000}, target[3] = {2500, 2500, -200};
  Draw(eye, target, 30000);
  HModel shiny = PropsGetModel(Props(), 3), plain = PropsGetModel(Props(), 2);
  ASSERT_TRUE(shiny && plain);
  HGrTexture texture = nullptr;
  ModelGetTexture(shiny, 4, &texture, nullptr);
  ASSERT_TRUE(texture);
  EXPECT_EQ(GrTextureFromHandle(texture), GrTextureFromHandle(grey));
  HandleClose(texture);
  ModelGetTexture(plain, 4, &texture, nullptr);
  EXPECT_EQ(texture, nullptr);
  HandleClose(shiny);
  HandleClose(plain);
}

// An overlay anchored on path map 1 lies on prop 0's walkable layer, not
// on the terrain; before the prop has a model it stays as it was.
TEST_F(MapPropsTest, OverlaysOnAPropLayerTakeItsGround) {
  HGrTexture texture = GrBuildSolidTexture(0xFFFFFFFF);
  HMapOverlay overlay = MapOverlayCreate(30, 1, &texture, nullptr);
  auto *o = static_cast<MapOverlay *>(HandleGetObject(overlay, MAP_OVERLAY_KEY));
  const float rotation[2] = {0, 1};
  MapOverlaySetPosition(overlay, {2100, 500, 1, nullptr}, rotation);
  TArray<HGrModel> models;
  MapOverlayListCollect(m_map->overlays, m_map, 0.1f, &models);
  EXPECT_EQ(models.Count(), 0u);
  EXPECT_EQ(o->geoset, nullptr);

  const float eye[3] = {1500, 1500, -3000}, target[3] = {1600, 1500, 0};
  Draw(eye, target, 30000);
  MapOverlaySetPosition(overlay, {2101, 500, 1, nullptr}, rotation);
  MapOverlayListCollect(m_map->overlays, m_map, 0.1f, &models);
  ASSERT_EQ(models.Count(), 1u);
  ASSERT_TRUE(o->geoset);
  // The deck's one triangle, at the deck's altitude.
  EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(o->geoset)), 3u);
  HandleClose(overlay);
  HandleClose(texture);
}

}  // namespace
