// The map window: its camera's clamps and zoom, drops, the drag hold, the
// fixed inset camera, presses the layers take, and the layers' markers and
// hero flags.
#include "yv/ui/game/map/mapwin.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmcompass_test.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/map/mapwin_internal.h"
#include "yv/ui/game/map/mapwin_test.h"

namespace {

// The fake map: the mission's rectangle is world-map (200, 300) .. (1200,
// 1100), its game rectangle 96000 x 76800.
class MapWinTest : public GmCompassTest {
protected:
  void SetUp() override {
    GmCompassTest::SetUp();
    // Titles are coded texts: the text module's context is the rig's.
    RestartWithEventProps();
    // A world whose rectangle misses the mission's: the mission's rectangle
    // bounds the camera.
    m_map.world = {0, 4, 2, 2, 1, 256, 2, 1, 3000, 3000, 5048, 4024};
    MapWinTestViewWithoutImages();
    GmContextCreate();
    m_services.missionFlags = [] { return 0u; };
    m_services.isPvpCharacter = [] { return false; };
    GmWorldHelpSetServices(&m_services);
    m_svc = *MapWinSetServices(nullptr);
    m_svc.isPrivileged = [] { return false; };
    m_svc.mapPing = [](const CharCliPosition &) {};
    m_svc.mapTravel = [](uint32_t) {};
    MapWinSetServices(&m_svc);
  }
  void TearDown() override {
    if (m_frame)
      FrameDestroy(m_frame);
    MapWinSetServices(nullptr);
    MapViewSetServices(nullptr);
    GmContextDestroy();
    GmCompassTest::TearDown();
  }
  // A 400 x 300 window at zoom 1.
  GmMapWindow *Open(uint32_t style = 0) {
    m_frame = FrameCreate(m_parent, style, 13, MapWindowProc, nullptr, nullptr);
    FrameSetRect(m_frame, {0, 0}, {400, 300});
    Steps();
    GmMapWindow *w = MapWindowGet(m_frame);
    if (w && !(style & MAP_WINDOW_STYLE_FIXED))
      w->camera->SetZoom(1.0f);
    return w;
  }
  void Send(uint32_t msg, FrameMouseMsg mouse) { MapTestDeliver(m_frame, msg, &mouse); }
  void Update(float seconds) { MapTestDeliver(m_frame, FRAME_MSG_RENDER, &seconds); }
  // The game point of a world-map point of the fake map.
  void Game(float wx, float wy, float out[2]) const {
    out[0] = (wx - 200) * 96 + m_map.mapRect[0];
    out[1] = m_map.mapRect[3] - (wy - 300) * 96;
  }

  MapWinServices m_svc;
  uint32_t m_frame = 0;
};

TEST_F(MapWinTest, TheWheelZoomsByHalfASixthOfATurnWithinItsLimits) {
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  const struct {
    float start;
    int32_t wheel;
    float zoom;
  } CASES[] = {{1.0f, 120, 1.5f}, {3.0f, 120, 3.5f},  {3.5f, 120, 3.5f},
               {1.0f, -120, 1.0f}, {2.0f, -240, 1.0f}, {1.2f, 360, 2.7f}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.start);
    w->camera->SetZoom(c.start);
    Send(FRAME_MSG_MOUSE_WHEEL, {(uint32_t)c.wheel, 0, 0, 0, 1, 0, 0});
    EXPECT_FLOAT_EQ(w->camera->GetZoom(), c.zoom);
  }
}

TEST_F(MapWinTest, ACentreStaysInsideTheBoundsByTheVisibleSize) {
  CMapCamera camera;
  const uint32_t bounds[4] = {200, 300, 1200, 1100};
  std::memcpy(camera.m_bounds, bounds, sizeof bounds);
  const struct {
    float frame[2];
    float zoom;
    float point[2];
    float centre[2];
  } CASES[] = {
      {{400, 300}, 1, {0, 0}, {400, 450}},         // low corner: half the visible size in
      {{400, 300}, 1, {5000, 5000}, {1000, 950}},  // high corner
      {{400, 300}, 1, {700, 700}, {700, 700}},     // inside: kept
      {{400, 300}, 2, {0, 0}, {300, 375}},         // zoomed in: a smaller margin
      {{1200, 300}, 1, {0, 0}, {700, 450}},        // wider than the bounds: the middle
      {{400, 900}, 1, {0, 2000}, {400, 700}},      // taller than the bounds: the middle
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.zoom);
    camera.m_frameSize[0] = c.frame[0];
    camera.m_frameSize[1] = c.frame[1];
    camera.SetZoom(c.zoom);
    camera.SetCentre(c.point, true);
    EXPECT_FLOAT_EQ(camera.m_smoothing.current[0], c.centre[0]);
    EXPECT_FLOAT_EQ(camera.m_smoothing.current[1], c.centre[1]);
    EXPECT_FLOAT_EQ(camera.m_smoothing.target[0], c.centre[0]);
  }
  // Not at once: only the target moves.
  camera.SetZoom(1);
  camera.m_frameSize[0] = 400, camera.m_frameSize[1] = 300;
  const float far[2] = {5000, 5000};
  camera.SetCentre(far, false);
  EXPECT_FLOAT_EQ(camera.m_smoothing.target[0], 1000);
  EXPECT_FLOAT_EQ(camera.m_smoothing.current[0], 400);
}

// The world's rectangle bounds the camera where it overlaps the mission's;
// a world reaching left of or above the world map's origin is cut there,
// and one that misses the mission leaves the mission's rectangle.
TEST_F(MapWinTest, TheWorldsRectangleFromTheOriginBoundsTheCamera) {
  const struct {
    int32_t x0, y0;
    uint32_t x1, y1;
    std::array<uint32_t, 4> bounds;
  } CASES[] = {
      {-3000, -2000, 5048, 4024, {0, 0, 5048, 4024}},
      {100, 50, 5048, 4024, {100, 50, 5048, 4024}},
      {3000, 3000, 5048, 4024, {200, 300, 1200, 1100}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.x0);
    m_map.world.originX = c.x0;
    m_map.world.originY = c.y0;
    m_map.world.width = c.x1;
    m_map.world.height = c.y1;
    GmMapWindow *w = Open();
    ASSERT_TRUE(w);
    const uint32_t *b = w->camera->m_bounds;
    EXPECT_EQ((std::array<uint32_t, 4>{b[0], b[1], b[2], b[3]}), c.bounds);
    FrameDestroy(m_frame);
    m_frame = 0;
  }
}

// The drops the window reported to its parent.
std::vector<std::pair<float, float>> *s_drops;
int32_t RecordDrops(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param && s_drops) {
    auto *n = (const FrameNotifyRec *)param;
    if (n->notifyId == MAP_WINDOW_NOTIFY_DROP && n->a)
      s_drops->push_back({((const float *)n->a)[0], ((const float *)n->a)[1]});
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(MapWinTest, ADropOutsideTheCurrentMapIsRefused) {
  // The map is 100 x 100 world-map units: the window shows more.
  m_map.mapRect[2] = 9600;
  m_map.mapRect[3] = 9600;
  std::vector<std::pair<float, float>> drops;
  s_drops = &drops;
  FrameAddClass(m_parent, RecordDrops, 0);
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  w->camera->SetCentre(std::array<float, 2>{0, 0}.data(), true);  // at (400, 450)
  const struct {
    float mouse[2];
    bool inside;
  } CASES[] = {{{-0.9f, 0.9f}, true}, {{0, 0}, false}, {{-1.0f, 1.0f}, true}, {{0.9f, -0.9f}, false}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.mouse[0]);
    drops.clear();
    int32_t accept = 7;
    FrameDragMsg query = {c.mouse[0], c.mouse[1], 0, nullptr, 0, &accept, 0, 0};
    MapTestDeliver(m_frame, FRAME_MSG_DRAG_OVER, &query);
    EXPECT_EQ(accept, c.inside ? 1 : 0);
    FrameDragMsg drop = {c.mouse[0], c.mouse[1], 0, nullptr, 0, &accept, 0, 0};
    MapTestDeliver(m_frame, FRAME_MSG_DROP, &drop);
    ASSERT_EQ(drops.size(), c.inside ? 1u : 0u);
    if (c.inside) {
      // World (400 + mx * 200, 450 - my * 150) in game units.
      float game[2];
      Game(400 + c.mouse[0] * 200, 450 - c.mouse[1] * 150, game);
      EXPECT_NEAR(drops[0].first, game[0], 0.01);
      EXPECT_NEAR(drops[0].second, game[1], 0.01);
    }
  }
  // A drag of another type leaves the answer alone.
  int32_t accept = 7;
  FrameDragMsg other = {-0.9f, 0.9f, 3, nullptr, 0, &accept, 0, 0};
  MapTestDeliver(m_frame, FRAME_MSG_DRAG_OVER, &other);
  EXPECT_EQ(accept, 7);
  s_drops = nullptr;
}

TEST_F(MapWinTest, AfterADragTheCameraWaitsASecondBeforeFollowingThePlayer) {
  m_clients.controlled = 9;
  float game[2];
  Game(700, 700, game);
  m_clients.controlledAt[0] = game[0], m_clients.controlledAt[1] = game[1];
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  Send(FRAME_MSG_MOUSE_DOWN, {0, 0, 0, 0, 1, 1, 0});
  ASSERT_TRUE(w->dragging);
  Send(FRAME_MSG_MOUSE_MOVE, {0, 0, 0.5f, 0, 1, 1, 0});  // drags the map 100 units west
  EXPECT_FLOAT_EQ(w->camera->m_smoothing.current[0], 600);
  // A step of 1 game unit (0.0104 map units) starts no hold.
  m_clients.controlledAt[0] += 1;
  Update(0.1f);
  EXPECT_EQ(w->holdSeconds, 0);
  // A real step holds the camera for a second.
  m_clients.controlledAt[0] += 96;
  Update(0.1f);
  EXPECT_FLOAT_EQ(w->holdSeconds, 1.0f);
  Send(FRAME_MSG_MOUSE_UP, {0, 0, 0, 0, 1, 0, 0});
  EXPECT_FALSE(w->dragging);
  // Held: the player walks on, the camera stays.
  const float target = w->camera->m_smoothing.target[0];
  for (int i = 0; i < 4; ++i) {
    m_clients.controlledAt[0] += 96;
    Update(0.2f);
  }
  EXPECT_FLOAT_EQ(w->camera->m_smoothing.target[0], target);
  // The hold has run out: the next step re-centres.
  m_clients.controlledAt[0] += 96;
  Update(0.25f);
  EXPECT_EQ(w->holdSeconds, 0);
  EXPECT_NEAR(w->camera->m_smoothing.target[0], 700 + (1 + 6 * 96) / 96.0f, 1e-3);
}

// An observer's window shows the agents; with none about, updates follow
// each other without a draw between them (a hidden window) and the layer
// must still take the next agent.
TEST_F(MapWinTest, AnObserversAgentsLayerUpdatesEmptyAndAgain) {
  m_map.observer = true;
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  Update(0.1f);
  Update(0.1f);
  float game[2];
  Game(700, 700, game);
  m_clients.agents.push_back({12, {game[0], game[1]}});
  Update(0.1f);
  m_clients.agents.clear();
  Update(0.1f);
}

// The floating window opens as the view's dialogs do: a resizable dialog
// placed from a window preference that holds nothing yet. It must still
// come up with a size, and its camera must learn it.
TEST_F(MapWinTest, TheFloatingWindowOpensWithASizeBeforeThePlayerGivesIt) {
  m_frame = FrameCreate(m_parent, 0, 13, MapWindowProc, nullptr, u"MapWindow");
  ASSERT_TRUE(m_frame);
  FrameAddClass(m_frame, UiCtlDlgProc, UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT | 0x41);
  const FramePosition unset = {};
  FrameSetPosition(m_frame, &unset);
  Steps();
  FramePoint size = {};
  FrameGetPlacement(m_frame, nullptr, &size, nullptr, nullptr);
  EXPECT_GT(size.x, 100);
  EXPECT_GT(size.y, 100);
  GmMapWindow *w = MapWindowGet(m_frame);
  ASSERT_TRUE(w);
  EXPECT_GT(w->camera->m_frameSize[0], 0);
  EXPECT_GT(w->camera->m_frameSize[1], 0);
}

TEST_F(MapWinTest, TheInsetShowsTheMissionCentreAtZoomOneWhateverItIsAsked) {
  GmMapWindow *w = Open(MAP_WINDOW_INSET_STYLE);
  ASSERT_TRUE(w);
  // The shared zoom belongs to the tracking windows.
  CMapCamera tracking;
  tracking.SetZoom(3.0f);
  EXPECT_EQ(w->camera->GetZoom(), 1.0f);
  const float anywhere[2] = {250, 1000};
  w->camera->SetCentre(anywhere, false);
  EXPECT_FLOAT_EQ(w->camera->m_smoothing.current[0], 700);
  EXPECT_FLOAT_EQ(w->camera->m_smoothing.current[1], 700);
  Send(FRAME_MSG_MOUSE_WHEEL, {120, 0, 0, 0, 1, 0, 0});
  EXPECT_EQ(w->camera->GetZoom(), 1.0f);
  EXPECT_FALSE(w->camera->SuppressTail());
}

TEST_F(MapWinTest, APressOnAMarkerStartsNoDrag) {
  float game[2];
  Game(400, 450, game);
  AddMarker(31, game[0], game[1], 1);
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  w->camera->SetCentre(std::array<float, 2>{0, 0}.data(), true);  // (400, 450)
  Send(FRAME_MSG_MOUSE_DOWN, {0, 0, 0.05f, 0, 1, 1, 0});  // 10 units off: within 13
  EXPECT_FALSE(w->dragging);
  Send(FRAME_MSG_MOUSE_DOWN, {0, 0, 0.5f, 0.5f, 1, 1, 0});
  EXPECT_TRUE(w->dragging);
}

// Marker ids come from the server: a huge id costs one entry, the 17th
// marker opens a second page, and a marker the player has not explored keeps
// its slot, undrawn.
TEST_F(MapWinTest, MarkersAreKeptByIdInPagesOfSixteen) {
  m_map.dims[0] = 128, m_map.dims[1] = 64;  // an exploration grid with nothing explored
  float game[2];
  Game(500, 500, game);
  AddMarker(0xfffffff0u, game[0], game[1], 1);
  AddMarker(12, game[0], game[1], 0);
  for (uint32_t i = 0; i < 14; ++i)
    AddMarker(100 + i, game[0], game[1], 1);
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  CMapLayer *markers = nullptr;
  for (uint32_t i = 0; i < w->layers.Count(); ++i)
    if (MapLayerMarkersPageCount(w->layers[i]))
      markers = w->layers[i];
  ASSERT_TRUE(markers);
  EXPECT_EQ(MapLayerMarkersPageCount(markers), 1u);
  MapMarkerEntry e = {};
  ASSERT_TRUE(MapLayerMarkersGetEntry(markers, 0xfffffff0u, &e));
  EXPECT_EQ(e.slot, 0u);
  EXPECT_TRUE(e.visible);
  ASSERT_TRUE(MapLayerMarkersGetEntry(markers, 12, &e));
  EXPECT_EQ(e.slot, 1u);
  EXPECT_FALSE(e.visible);
  EXPECT_FALSE(MapLayerMarkersGetEntry(markers, 13, &e));
  // The 17th.
  AddMarker(7, game[0], game[1], 1);
  FrameSendMessage(m_frame, 0x1000008f, (void *)(uintptr_t)7, nullptr);
  EXPECT_EQ(MapLayerMarkersPageCount(markers), 2u);
  ASSERT_TRUE(MapLayerMarkersGetEntry(markers, 7, &e));
  EXPECT_EQ(e.slot, 16u);
  // A marker that vanishes keeps its slot, hidden.
  m_clients.markers.erase(m_clients.markers.begin());
  FrameSendMessage(m_frame, 0x1000008f, (void *)(uintptr_t)0xfffffff0u, nullptr);
  ASSERT_TRUE(MapLayerMarkersGetEntry(markers, 0xfffffff0u, &e));
  EXPECT_EQ(e.slot, 0u);
  EXPECT_FALSE(e.visible);
  Update(0.016f);  // builds both pages' quads and the model
}

TEST_F(MapWinTest, HeroFlagsFollowTheActiveHeroesInOrder) {
  AddHero(100, 500, 600);
  AddHero(101);
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  CMapLayer *flags = nullptr;
  float at[2];
  for (uint32_t i = 0; i < w->layers.Count(); ++i)
    if (MapLayerHeroFlagGet(w->layers[i], 1, at))
      flags = w->layers[i];
  ASSERT_TRUE(flags) << "the first hero's flag is placed";
  EXPECT_FLOAT_EQ(at[0], 500);
  EXPECT_FALSE(MapLayerHeroFlagGet(flags, 0, at)) << "no party flag: hidden";
  EXPECT_FALSE(MapLayerHeroFlagGet(flags, 2, at));
  const struct {
    uint32_t agent;
    uint32_t flag;
  } CASES[] = {{101, 2}, {100, 1}, {555, 3}};  // an agent not among the two heroes: flag 3
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.agent);
    const float x = 1000.0f + (float)c.agent;
    uint32_t record[3] = {c.agent};
    std::memcpy(&record[1], &x, 4);
    std::memcpy(&record[2], &x, 4);
    FrameSendMessage(m_frame, 0x1000009e, record, nullptr);
    ASSERT_TRUE(MapLayerHeroFlagGet(flags, c.flag, at));
    EXPECT_FLOAT_EQ(at[0], x);
  }
  const float all[2] = {70, 80};
  FrameSendMessage(m_frame, 0x1000009f, (void *)all, nullptr);
  EXPECT_TRUE(MapLayerHeroFlagGet(flags, 0, at));
  const float none[2] = {INFINITY, INFINITY};
  FrameSendMessage(m_frame, 0x1000009f, (void *)none, nullptr);
  EXPECT_FALSE(MapLayerHeroFlagGet(flags, 0, at));
}

// Mission records come from outside: one that names no world opens the map
// without its world picture, the markers still shown.
TEST_F(MapWinTest, AMissionNamingNoWorldOpensWithoutTheWorldLayer) {
  Mission()[MISSION_COL_WORLD] = 99;
  float game[2];
  Game(500, 500, game);
  AddMarker(3, game[0], game[1], 1);
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  ASSERT_EQ(w->layers.Count(), 1u);
  MapMarkerEntry e = {};
  EXPECT_TRUE(MapLayerMarkersGetEntry(w->layers[0], 3, &e));
  Update(0.016f);
}

}  // namespace

// A tile of a mission picture: the picture's blocks where it reaches, zero
// beyond its right and bottom edges. Each source block holds its own
// position, so a block copied from the wrong place shows.
TEST(MapImageTile, BlocksComeFromTheirPlaceAndTheRestIsZero) {
  struct Case {
    uint32_t width, height, column, row;
  };
  const Case cases[] = {
      {256, 256, 0, 0},  // exactly one tile
      {300, 200, 1, 0},  // 11 block columns, 50 block rows
      {520, 600, 2, 2},  // 2 block columns, 22 block rows
      {6, 6, 0, 0},      // a picture smaller than one block row
      {300, 520, 0, 1},  // a full-width tile of the second row
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.column << ", "
                                    << c.row);
    const uint32_t across = (c.width + 3) / 4, down = (c.height + 3) / 4;
    std::vector<uint8_t> blocks((size_t)across * down * 8);
    for (uint32_t y = 0; y < down; ++y)
      for (uint32_t x = 0; x < across; ++x) {
        uint8_t *b = &blocks[((size_t)y * across + x) * 8];
        const uint8_t mark[8] = {(uint8_t)x, (uint8_t)(x >> 8), (uint8_t)y, (uint8_t)(y >> 8),
                                 0xa5, 0x5a, 0xff, 0x01};
        std::memcpy(b, mark, 8);
      }
    std::vector<uint8_t> tile(MAP_IMAGE_TILE_BYTES, 0xee);
    MapCutImageTile(blocks.data(), c.width, c.height, c.column, c.row, tile.data());
    const uint8_t zero[8] = {};
    for (uint32_t ty = 0; ty < 64; ++ty)
      for (uint32_t tx = 0; tx < 64; ++tx) {
        const uint32_t x = c.column * 64 + tx, y = c.row * 64 + ty;
        const uint8_t *want =
            x < across && y < down ? &blocks[((size_t)y * across + x) * 8] : zero;
        ASSERT_EQ(std::memcmp(&tile[(ty * 64 + tx) * 8], want, 8), 0) << tx << ", " << ty;
      }
  }
}

// In mission-picture mode the picture is cut into 256-pixel tiles, and the
// border is built for the view's rectangle, again only when the view leaves
// the rectangle it was last built for. A picture that is not DXT1 shows
// nothing and stops nothing.
TEST_F(MapWinTest, TheMissionPictureIsTiledAndItsBorderFollowsTheView) {
  constexpr uint32_t PICTURE = 1907;
  auto store = [](const void *data, uint32_t bytes) {
    HFile file = FileOpenId(PICTURE, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, data, bytes);
    HandleClose(file);
  };
  std::vector<uint8_t> blocks(130 * 75 * 8, 0x5a);  // 520 x 300
  void *level = blocks.data();
  TArray<uint8_t> dds;
  ASSERT_TRUE(GrImageEncode(&dds, u"dds", &level, nullptr, GR_FORMAT_DXT1, Coord2u(520, 300), 1));
  store(dds.Ptr(), dds.Count());
  m_map.mapKind = 1;
  Mission()[MISSION_COL_FLAGS] |= 0x40000;  // shows its picture
  Mission()[MISSION_COL_MAP_IMAGE] = PICTURE;
  GmMapWindow *w = Open();
  ASSERT_TRUE(w);
  HGrModel tiles = nullptr, border = nullptr;
  float rect[4];
  ASSERT_TRUE(MapLayerMissionImageGet(w->layers[0], &tiles, &border, rect));
  ASSERT_TRUE(tiles);
  EXPECT_EQ(GrModelGetSubmodelCount(IGrModelFromHandle(tiles)), 6u);
  EXPECT_TRUE(border);
  auto visible = [w](float out[4]) {
    float r[4];
    w->camera->VisibleRect(r);
    const float display[4] = {r[0], -r[3], r[2], -r[1]};
    std::memcpy(out, display, sizeof display);
  };
  auto cached = [&](const float want[4]) {
    MapLayerMissionImageGet(w->layers[0], &tiles, &border, rect);
    EXPECT_EQ(std::vector<float>(rect, rect + 4), std::vector<float>(want, want + 4));
  };
  // At zoom 1 the view outgrows the rectangle built at creation.
  Update(0.01f);
  float wide[4];
  visible(wide);
  cached(wide);
  // Zoomed in, the view fits inside and nothing is rebuilt.
  w->camera->SetZoom(3.5f);
  Update(0.01f);
  cached(wide);
  // Panned out of it, the rectangle becomes the view's.
  const float corner[2] = {950, 780};
  w->camera->SetCentre(corner, true);
  Update(0.01f);
  float moved[4];
  visible(moved);
  ASSERT_GT(moved[2], wide[2]);
  cached(moved);

  FrameDestroy(m_frame);
  m_frame = 0;
  store("not a picture", 13);
  w = Open();
  ASSERT_TRUE(w);
  ASSERT_TRUE(MapLayerMissionImageGet(w->layers[0], &tiles, &border, rect));
  EXPECT_FALSE(tiles);
  EXPECT_FALSE(border);
}
