// Location labels of each kind and the travel panel pointing at the
// selected one, drawn by the OpenGL device with the tags' plain art and
// the skin, and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <cstring>

#include "base/rtl/bitarray.h"
#include "base/rtl/random.h"
#include "engine/event/event.h"
#include "engine/frame/frplace.h"
#include "yv/const/const.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/maptag.h"
#include "yv/ui/game/map/maptravel.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uidistrict.h"

namespace {

// Draws nine location labels and one travel panel from a made-up mission table, then compares the
// result with a stored picture. The test fills the table, installs services that read it, opens
// the OpenGL device and only then creates frames, because creating the panel already asks those
// services. The services are plain function pointers that cannot capture locals, so they reach the
// table through the pointer g. The services installed for labels, panel, thumbnails and interface
// are put back by AtEnd handlers.
struct World {
  ConstMissionClientData missions[MISSIONS] = {};
  CBitArray a, b;
  uint32_t faction[MISSIONS] = {};
};
World *g;

// Fills the frame with one flat colour when layer bit 1 is dirty. The message goes on to
// FrameDefProc in either case, so default handling still runs after the fill.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff6a5a3c, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using MapTagRender = UiRenderTest;

TEST_F(MapTagRender, TagsAndTravelPanelOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "maptaggen", m_scratch.Native("tags"));
  UiArtGenLoad(&m_files, "uiicongen", m_scratch.Native("icons"));
  StartArt("uiskingen", "skin");
  static World world;
  g = &world;
  // mission, world, type, flags, name; finished bits; faction.
  const struct {
    uint32_t mission, world, type, flags;
    const char16_t *name;
    bool a, b;
    uint32_t faction;
  } PLACES[] = {
      {20, 0, 1, 0, u"Harbour Town", false, false, 4},
      {21, 0, 5, 0, u"Old Quarry", false, false, 4},
      {22, 0, 5, 0, u"Fen Crossing", true, true, 4},
      {23, 2, 5, 0, u"Jade Keep", false, false, 1},
      {24, 2, 9, 0, u"Salt Fort", false, false, 0},
      {25, 0, 4, 0, u"Guild Hall", false, false, 4},
      {26, 7, 5, 0, u"Unknown Land", false, false, 4},
      {27, 4, 5, 0, u"Sand Gate", true, false, 4},
      {374, 0, 1, 0x8000000, u"Gateway", false, false, 4},
  };
  UiStringTable &table = Texts();
  for (const auto &p : PLACES) {
    // The word positions must match those the travel panel reads: 1 world, 3 type, 4 flags, 29
    // name, 30 description. Text ids are derived from the mission, so mission 20 is named by text
    // 9020 and described by text 9520. Word 10 stays 0, which makes the panel skip the owner
    // lookup and hide the tabard.
    uint32_t *w = world.missions[p.mission].words;
    w[1] = p.world, w[3] = p.type, w[4] = p.flags, w[29] = 9000 + p.mission;
    w[30] = 9500 + p.mission;
    table.Set(0, 9000 + p.mission, p.name);
    if (p.a)
      world.a.BitSet(p.mission);
    if (p.b)
      world.b.BitSet(p.mission);
    world.faction[p.mission] = p.faction;
  }
  world.missions[20].words[4] = 0;
  // Mission 20 is the one the panel opens for, so its description is the one that needs a text.
  table.Set(0, 9520, u"A busy port where the ships of three seas put in.");
  for (auto [id, text] : {std::pair<uint32_t, const char16_t *>{24, u"Cancel"}, {687, u"Travel"},
                          {697, u"Ports"}})
    table.Set(0, id, text);

  MapTagServices tags = {};
  tags.missionData = [](uint32_t m) -> const ConstMissionClientData * { return &g->missions[m]; };
  tags.locationType = [](uint32_t m) { return g->missions[m].words[3]; };
  tags.locationFlags = [](uint32_t) -> uint64_t {
    return MAP_LOCATION_TRAVEL | MAP_LOCATION_POINT | MAP_LOCATION_TAG;
  };
  tags.locationState = [](uint32_t m) { return g->faction[m]; };
  tags.activeChallengeMap = [] { return 22u; };
  tags.partyModeFlag = [] { return false; };
  tags.bitsA = []() -> const CBitArray * { return &g->a; };
  tags.bitsB = []() -> const CBitArray * { return &g->b; };
  tags.mapOwner = [](uint32_t) -> const GuildCliMission * { return nullptr; };
  MapTagSetServices(&tags);
  AtEnd([] { MapTagSetServices(nullptr); });
  // The port list member stays null, so the panel's default stays in place. It is not asked here,
  // since mission 20 lacks the hub flag.
  MapTravelServices travel = {};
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
  UiServices *ui = UiServicesEdit();
  ui->gcGetAccountTerritory = [] { return 0u; };
  ui->gcGetTerritory = [] { return 0u; };
  ui->territoryIsReachable = [](uint32_t, int32_t) { return true; };
  ui->mapGetType = [](uint32_t) { return 0u; };
  // MISSIONS is one past the last table index, so the current mission matches none of the places.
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

  // The AtEnd handlers are registered before this point, so a skipped run has them in place as
  // well.
  if (!StartGl(true, 640, 480))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // The pulse starts after a random wait: the same one every run.
  RandomSeed(7, 11);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const uint32_t map = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(map, {0, 0}, screen);
  for (uint32_t i = 0; i < std::size(PLACES); ++i) {
    const uint32_t mission = PLACES[i].mission;
    const uint32_t label =
        FrameCreate(map, 0, (int32_t)mission, MapLocationLabelProc, (void *)&mission, nullptr);
    // Five labels to a row, 120 apart, with y growing upwards. Index 8, mission 374, lands in
    // column 3 of the second row, at x 380 and 210 below the top of the screen.
    FrameSetRect(label, {20.0f + (i % 5) * 120, screen.y - 110 - (i / 5) * 100.0f}, {110, 90});
  }
  // The town is selected and the panel opens below it.
  FrameSendMessage(FrameGetChild(map, 20), MAP_TAG_MSG_SELECT, (void *)1, nullptr);
  // The point is the centre of the town's label: 20 + 110 / 2 = 75 across, and 110 - 90 / 2 = 65
  // below the top. It lies left of and above the panel.
  const MapTravelCreate create = {20, 75, screen.y - 65};
  const uint32_t panel = FrameCreate(map, 0, 5, MapTravelProc, (void *)&create, nullptr);
  ASSERT_TRUE(panel);
  FrameSetRect(panel, {200, 20}, {360, 240});
  Steps(16);
  ExpectPicture("yv/ui/game/map/location_tags.png");
  FrameDestroy(map);
}

}  // namespace
