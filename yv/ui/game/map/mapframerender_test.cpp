// The world map over the generated small world: parchment and satellite
// with partial exploration, the frontier between two factions, location
// labels, the player's marker and the travel panel beside a clicked label,
// drawn by the OpenGL device and compared with the picture kept beside this
// file.
#include <gtest/gtest.h>

#include <cstring>

#include "base/rtl/random.h"
#include "engine/event/event.h"
#include "engine/frame/frplace.h"
#include "yv/const/const.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/map/mapframe.h"
#include "yv/ui/game/map/maptag.h"
#include "yv/ui/game/map/maptravel.h"
#include "yv/ui/game/map/mapview_test.h"
#include "yv/ui/game/map/mapwin.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uidistrict.h"

namespace {

constexpr uint32_t HERE = 30;  // the map the player is on
// File scope, because the service lambdas below capture nothing and hand out its address. An AtEnd
// callback empties it again so that the known places don't carry over.
CBitArray s_known;

using MapFrameRender = UiRenderTest;
class MapFrameRenderWorld : public MapViewFakes {};

TEST_F(MapFrameRender, TheWorldMapWithLabelsFrontierAndTravelPanelOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "maptaggen", m_scratch.Native("tags"));
  UiArtGenLoad(&m_files, "uiicongen", m_scratch.Native("icons"));
  UiArtGenLoad(&m_files, "gmcompassgen", m_scratch.Native("compass"));
  StartArt("uiskingen", "skin");
  // The archive is closed in the test's own context, once the device is gone.
  static MapFrameRenderWorld fakes;
  // The static outlives the test body, which the captureless AtEnd lambda and the fakes' users
  // need. Assigning a fresh object makes a repeated run start from the same state as the first.
  fakes = MapFrameRenderWorld();
  fakes.Install(&m_files, &m_scratch);
  AtEnd([] { fakes.Restore(); });
  // The view's own textures come from the archive: the ramp, the drifting
  // clouds and their shadows, the paper grain, trail, markers and ribbons.
  for (uint32_t id = 7100001; id <= 7100009; ++id)
    UiIconTestStoreInArchive(m_files, id);
  MapViewFakeWorld &m_world = fakes.m_world;
  GmWorldHelpServices &m_help = fakes.m_help;
  // Places of two factions west and east, the player's own in between.
  const struct {
    uint32_t mission, type, faction, x, y;
    const char16_t *name;
  } PLACES[] = {
      {20, 1, 0, 760, 420, u"Harbour Town"}, {21, 5, 0, 820, 640, u"Old Quarry"},
      {22, 5, 1, 1260, 380, u"Jade Keep"},   {23, 5, 1, 1300, 620, u"Salt Fort"},
      {HERE, 1, 0, 1000, 520, u"Fen Crossing"},
  };
  UiStringTable &table = Texts();
  // The mission id does three jobs here: it indexes the records, marks the place as known and
  // picks the name string. Harbour Town is mission 20, so its label is string 9020. The columns
  // are written after AddMap, so these values replace whatever it put there.
  for (const auto &p : PLACES) {
    fakes.AddMap(p.mission, p.faction, p.x, p.y);
    uint32_t *w = m_world.records[p.mission].words;
    w[MISSION_COL_WORLD] = WM_WORLD, w[MISSION_COL_TYPE] = p.type;
    w[MISSION_COL_NAME] = 9000 + p.mission;
    table.Set(0, 9000 + p.mission, p.name);
    s_known.BitSet(p.mission);
  }
  // The square on the world map that the player's map covers: 100 units a side, centred on Fen
  // Crossing's point (1000, 520). The copy fills four consecutive columns starting at
  // MISSION_COL_RECT_B.
  const uint32_t here[4] = {950, 470, 1050, 570};
  std::memcpy(m_world.records[HERE].words + MISSION_COL_RECT_B, here, sizeof here);
  for (auto [id, text] : {std::pair<uint32_t, const char16_t *>{24, u"Cancel"}, {687, u"Travel"},
                          {697, u"Ports"}, {40, u"Close"}, {688, u"%str1%"}, {2, u" - "},
                          {698, u"World Map"}})
    table.Set(0, id, text);
  // The explored band around the player's map.
  for (uint32_t y = 0; y < m_world.dims[1]; ++y)
    for (uint32_t x = 0; x < m_world.dims[0]; ++x)
      fakes.SetExplored(x, y, x >= 24 && x <= 44 && y >= 8 && y <= 24);

  m_help.missionId = [] { return HERE; };
  m_help.mapKind = [] { return 1u; };
  m_help.world = [] { return WM_WORLD; };
  m_help.isObserver = [] { return false; };
  m_help.isPvpCharacter = [] { return false; };
  m_help.missionFlags = [] { return 0u; };
  m_help.locationBits = []() -> const CBitArray * { return &s_known; };
  // The player's map is 9600 units a side, and the compass position below is placed within it.
  // 4800 is half way across 950 to 1050, giving 1000. 3840 is 0.4 of the height measured up from
  // 570, giving 530, so y runs the opposite way on the two maps.
  m_help.mapRect = [](float rect[4]) {
    const float r[4] = {0, 0, 9600, 9600};
    std::memcpy(rect, r, sizeof r);
  };
  GmWorldHelpSetServices(&m_help);
  static GmCompassServices compass;
  // The table is copied before the entries below are replaced, so the entries this test doesn't
  // name keep the values they had. It is static because its address is registered until an AtEnd
  // callback withdraws it.
  compass = *GmCompassSetServices(nullptr);
  compass.controlledAgent = [] { return 5u; };
  compass.validate = [](uint32_t) { return true; };
  compass.position = [](float out[3], uint32_t) {
    out[0] = 4800, out[1] = 3840, out[2] = 0;  // world-map (1000, 530)
  };
  // A unit vector, since 0.36 + 0.64 = 1, and off both axes, so a marker that ignored the
  // direction or swapped its axes would show in the picture.
  compass.viewDirection = [](float out[3], uint32_t) {
    out[0] = 0.6f, out[1] = 0.8f, out[2] = 0;
  };
  compass.challengeActive = [](uint32_t *, CharCliPosition *, uint32_t *) { return false; };
  GmCompassSetServices(&compass);
  static MapWinServices win;
  win = *MapWinSetServices(nullptr);
  win.isGameMaster = [] { return false; };
  win.guildHall = [] { return 0u; };
  win.prefFlag = [](uint32_t) { return 0u; };
  win.setPrefFlag = [](uint32_t, uint32_t) {};
  // The world argument is ignored, as all the fake maps are in one world. The pointer leads into
  // the fakes' own vector, so no map may be added while a caller still holds it.
  win.worldMissions = [](uint32_t, uint32_t *count) -> const uint32_t * {
    *count = (uint32_t)MapViewFakes::s_world->missions.size();
    return MapViewFakes::s_world->missions.data();
  };
  MapWinSetServices(&win);
  AtEnd([] {
    MapWinSetServices(nullptr);
    GmCompassSetServices(nullptr);
    s_known = CBitArray();
  });
  static MapTagServices tags;
  // Unlike the compass and window tables, this one starts empty, as does the travel table below. A
  // service that the labels newly come to call has to be added here, or its entry is null.
  tags = {};
  tags.missionData = [](uint32_t m) -> const ConstMissionClientData * {
    return &MapViewFakes::s_world->records[m];
  };
  tags.locationType = [](uint32_t m) { return MapViewFakes::s_world->records[m].words[3]; };
  tags.locationFlags = [](uint32_t) -> uint64_t {
    return MAP_LOCATION_TRAVEL | MAP_LOCATION_POINT | MAP_LOCATION_TAG;
  };
  tags.locationState = [](uint32_t m) { return MapViewFakes::s_world->states[m]; };
  tags.activeChallengeMap = [] { return (uint32_t)MISSIONS; };
  tags.partyModeFlag = [] { return false; };
  // Both sets are the same five known places, so no label differs from another because of them.
  tags.bitsA = []() -> const CBitArray * { return &s_known; };
  tags.bitsB = []() -> const CBitArray * { return &s_known; };
  tags.mapOwner = [](uint32_t) -> const GuildCliMission * { return nullptr; };
  MapTagSetServices(&tags);
  AtEnd([] { MapTagSetServices(nullptr); });
  static MapTravelServices travel;
  travel = {};
  // Borrowed from the label table, which therefore has to be filled in first.
  travel.missionData = tags.missionData;
  travel.mapOwner = tags.mapOwner;
  travel.preferredDistrict = [](uint32_t, int32_t *territory, int32_t *language) {
    *territory = 0;
    *language = 0;
  };
  MapTravelSetServices(&travel);
  AtEnd([] { MapTravelSetServices(nullptr); });
  UiMapThumbnailSetFileProc([](uint32_t) { return (uint32_t)UI_MAP_THUMB_ART_DEFAULT; });
  AtEnd([] { UiMapThumbnailSetFileProc(nullptr); });
  // These entries are edited in place instead of in a copy, so UiResetServices undoes them at the
  // end. They are set before DistrictCountsCreate so that anything it calls already finds the
  // fakes.
  UiServices *ui = UiServicesEdit();
  ui->gcGetAccountTerritory = [] { return 0u; };
  ui->gcGetTerritory = [] { return 0u; };
  ui->territoryIsReachable = [](uint32_t, int32_t) { return true; };
  ui->mapGetType = [](uint32_t) { return 0u; };
  ui->mcGetMissionId = [] { return (uint32_t)MISSIONS; };
  ui->mcGetGameType = [](uint32_t) { return 4u; };
  ui->eventRegister = [](uint32_t, EventProc) {};
  ui->eventUnregister = [](uint32_t, EventProc) {};
  ui->gcIsAuthConnected = [] { return true; };
  ui->gcRequestDistrictCounts = [](uint32_t, uint32_t, uint32_t) {};
  DistrictCountsCreate();
  AtEnd([] {
    DistrictCountsDestroy();
    UiResetServices();
  });

  // The services are in place before the device starts. Their AtEnd callbacks are already queued
  // too, so a skip on a machine without OpenGL still removes them.
  if (!StartGl(true, 640, 480))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  GmContextCreate();
  AtEnd([] { GmContextDestroy(); });
  // A fixed seed makes whatever draws random numbers repeat from run to run, without which the
  // picture could not be compared.
  RandomSeed(7, 11);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const uint32_t world = WM_WORLD;
  const uint32_t map = FrameCreate(0, 0xa0, 133, WorldMapProc, (void *)&world, nullptr);
  ASSERT_TRUE(map);
  FrameSetRect(map, {0, 0}, screen);
  // The frame gets some passes to settle before its labels are looked up.
  Steps(16);
  // The player clicks the town west of the map.
  const uint32_t town = FrameGetChild(map, WORLD_MAP_CHILD_TAG_FIRST + 20);
  ASSERT_TRUE(town) << "the town has a label";
  // The click is sent as the label's own notification, so the test depends on no mouse position.
  // The panel has to exist as soon as this returns, before any further step.
  FrameNotifyParent(town, MAP_TAG_NOTIFY_CLICK, nullptr, nullptr);
  ASSERT_TRUE(FrameGetChild(map, WORLD_MAP_CHILD_TRAVEL));
  // Every chunk in sight loads (one a pass) and fades in.
  Steps(20, true, 50);
  ExpectPicture("yv/ui/game/map/world_map_frame.png");
  // The map goes while the services it was built on are still registered, because the AtEnd
  // callbacks run after the body.
  FrameDestroy(map);
}

}  // namespace
