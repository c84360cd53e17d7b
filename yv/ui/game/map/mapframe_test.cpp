// The world map frame: the zoom transitions, travelling from a label or the
// travel panel, and the close timer after travelling.
#include "yv/ui/game/map/mapframe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "base/rtl/bitarray.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "yv/ui/game/gmcompass_test.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/map/maptag.h"
#include "yv/ui/game/map/maptravel.h"
#include "yv/ui/game/map/mapwin.h"
#include "yv/ui/game/map/mapwin_test.h"
#include "yv/ui/uigame.h"

namespace {

constexpr uint32_t WORLD = 1;
constexpr uint32_t PLACE = 40;        // a town
constexpr uint32_t HALL = 41;         // the guild's hall
constexpr uint32_t REPLACED = 42;     // replaced by PLACE
constexpr uint32_t NOT_TRAVEL = 43;   // known, but not a destination
constexpr uint32_t BAD_SUCCESSOR = 44;

// What the label and panel stand-ins and the UI shell's side saw.
struct Seen {
  // The value is the message's param taken as a plain number: 1 while names are hidden, 0 once the
  // detailed view shows them.
  std::map<uint32_t, uintptr_t> overview;  // label frame: last MAP_TAG_MSG_SELECT
  // Each entry is map, territory, language, district, in the order Shell stores them.
  std::vector<std::array<uint32_t, 4>> districtTravels;
  // Pointers are kept, not the bytes behind them, so a test can check that the very same key
  // object was handed over.
  std::vector<const void *> keyTravels;
  uint32_t closeMessages = 0;
};
// Frame procedures are plain functions without a fixture pointer, so they record through this
// global. It is valid only between SetUp and TearDown.
Seen *s_seen;

// At creation the param points to the create argument, which itself points to the mission id,
// hence the double dereference. The id is kept as user data, so a label made for 40 later answers
// 40 when the map asks for its mission.
int32_t FakeLabel(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE && param)
    FrameSetUserData(hdr->frameId, **(const uint32_t *const *)param);
  if (hdr->msgId == MAP_TAG_MSG_GET_MISSION && param) {
    *(uint32_t *)param = FrameGetUserData(hdr->frameId);
    return 1;
  }
  if (hdr->msgId == MAP_TAG_MSG_SELECT) {
    s_seen->overview[hdr->frameId] = (uintptr_t)param;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Stands in for the travel panel: it remembers the mission it was opened for and puts it into the
// destination it reports. District 2 differs from the 0 of a double-click, so a test can tell
// which path made the request.
int32_t FakePanel(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE && param)
    FrameSetUserData(hdr->frameId, (*(const MapTravelCreate *const *)param)->mission);
  if (hdr->msgId == MAP_TRAVEL_MSG_DESTINATION && param) {
    *(TravelDestination *)param = {5, 2, FrameGetUserData(hdr->frameId), 3};
    return 1;
  }
  // A fixed size of 100 by 50 lets the placement test compute the expected position exactly.
  if (hdr->msgId == FRAME_MSG_MEASURE && param) {
    *((FrameMeasureRec *)param)->desired = {100, 50};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// The UI shell's side of travelling.
int32_t Shell(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_TRAVEL_DISTRICT && param) {
    auto *t = (const UiDistrictTravel *)param;
    s_seen->districtTravels.push_back(
        {t->mapId, (uint32_t)t->territory, (uint32_t)t->language, t->district});
    return 1;
  }
  if (hdr->msgId == UI_MSG_TRAVEL_KEY) {
    s_seen->keyTravels.push_back(param);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Added on top of the close button's own class. It only counts, then passes the message on through
// FrameDefProc.
int32_t CloseSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_EX)
    ++s_seen->closeMessages;
  return FrameDefProc(hdr, param, extra);
}

const uint8_t GUILD_GUID[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Static because the locationBits lambda captures nothing and so cannot reach a fixture member.
// AddPlace fills it and TearDown empties it, or places would leak into the next test.
CBitArray s_known;

class WorldMapTest : public GmCompassTest {
protected:
  void SetUp() override {
    GmCompassTest::SetUp();
    // Titles are coded texts: the text module's context is the rig's.
    RestartWithEventProps();
    s_seen = &m_seen;
    // A world of 4096 x 3072 map units: wider than 2048, so it zooms.
    m_map.world = {0, 8, 6, 2, 2, 256, 2, 2, 0, 0, 4096, 3072};
    AddPlace(PLACE, 1, 0, 600, 700);
    AddPlace(HALL, 4, 0, 900, 700);
    AddPlace(REPLACED, 1, 0x8000000, 650, 700);
    // A request for 42 must therefore come out as one for 40.
    m_map.missions[REPLACED].words[MISSION_COL_SUCCESSOR] = PLACE;
    AddPlace(NOT_TRAVEL, 1, 0x10000, 700, 700);
    AddPlace(BAD_SUCCESSOR, 1, 0x8000000, 750, 700);
    // MISSIONS serves as a successor that cannot be used, so travel is expected to keep 44 itself.
    m_map.missions[BAD_SUCCESSOR].words[MISSION_COL_SUCCESSOR] = MISSIONS;
    m_services.locationBits = []() -> const CBitArray * { return &s_known; };
    GmWorldHelpSetServices(&m_services);
    MapWinTestViewWithoutImages();
    GmContextCreate();
    m_services.missionFlags = [] { return 0u; };
    m_services.isPvpCharacter = [] { return false; };
    GmWorldHelpSetServices(&m_services);
    // Starting from a copy of the table returned here leaves the entries not replaced below with
    // their existing values.
    m_svc = *MapWinSetServices(nullptr);
    m_svc.preferredDistrict = [](uint32_t, int32_t *territory, int32_t *language) {
      *territory = 3;
      *language = 5;
    };
    m_svc.guildGuid = []() -> const uint8_t * { return GUILD_GUID; };
    m_svc.guildHall = [] { return HALL; };
    // An empty list means the map gets no places from this service; the tests create the labels
    // they need through Label.
    m_svc.worldMissions = [](uint32_t, uint32_t *count) -> const uint32_t * {
      *count = 0;
      return nullptr;
    };
    m_svc.isGameMaster = [] { return false; };
    m_svc.prefFlag = [](uint32_t) { return 0u; };
    m_svc.setPrefFlag = [](uint32_t, uint32_t) {};
    MapWinSetServices(&m_svc);
    const WorldMapProcs procs = {FakeLabel, FakePanel};
    // The member outlives SetUp, so the pointer passed on the next line stays valid for the whole
    // test, which the local would not.
    m_procs = procs;
    WorldMapSetProcs(&m_procs);
    // The shell is a sibling of the map under the same parent. It has to be registered for both
    // travel messages, or the requests would not be recorded.
    m_shell = FrameCreate(m_parent, 0, 2, Shell, nullptr, nullptr);
    FrameRegisterMessage(m_shell, UI_MSG_TRAVEL_DISTRICT);
    FrameRegisterMessage(m_shell, UI_MSG_TRAVEL_KEY);
  }
  void TearDown() override {
    if (m_frame)
      FrameDestroy(m_frame);
    WorldMapSetProcs(nullptr);
    MapWinSetServices(nullptr);
    MapViewSetServices(nullptr);
    GmContextDestroy();
    s_known = CBitArray();
    s_seen = nullptr;
    GmCompassTest::TearDown();
  }
  // Fills only the columns these tests depend on and marks the place as known. A mission not added
  // here has no bit in s_known.
  void AddPlace(uint32_t mission, uint32_t type, uint32_t flags, uint32_t x, uint32_t y) {
    uint32_t *w = m_map.missions[mission].words;
    w[MISSION_COL_WORLD] = WORLD;
    w[MISSION_COL_TYPE] = type;
    w[MISSION_COL_FLAGS] = flags;
    w[MISSION_COL_POINT_X] = x;
    w[MISSION_COL_POINT_Y] = y;
    s_known.BitSet(mission);
  }
  // The 800 by 600 size matters: the expected visible width in detail and the panel position are
  // worked out from it.
  uint32_t Open() {
    const uint32_t world = WORLD;
    m_frame = FrameCreate(m_parent, 0xa0, 133, WorldMapProc, (void *)&world, nullptr);
    FrameSetRect(m_frame, {0, 0}, {800, 600});
    Steps();
    return m_frame;
  }
  // The child code is 8 plus the mission, so PLACE gets 48. The address of the parameter is enough
  // because FakeLabel reads it during creation.
  uint32_t Label(uint32_t mission) {
    return FrameCreate(m_frame, 256, WORLD_MAP_CHILD_TAG_FIRST + (int32_t)mission, FakeLabel,
                       (void *)&mission, nullptr);
  }
  WorldMapState State() {
    WorldMapState s = {};
    EXPECT_TRUE(WorldMapGetState(m_frame, &s));
    return s;
  }
  // Delivered straight to the map frame, so a transition advances by exactly this much without
  // running the rig's clock.
  void Tick(float seconds) {
    FrameTickRec tick = {seconds, seconds, nullptr};
    MapTestDeliver(m_frame, FRAME_MSG_TICK, &tick);
  }
  // The button is sent both as an index and as a bit: button 0 gives mask 1, button 1 gives mask
  // 2.
  void Press(uint32_t button, float x = 0, float y = 0) {
    FrameMouseMsg mouse = {button, 0, x, y, 1, 1u << button, 0};
    MapTestDeliver(m_frame, FRAME_MSG_MOUSE_DOWN, &mouse);
  }

  Seen m_seen;
  MapWinServices m_svc;
  WorldMapProcs m_procs;
  uint32_t m_shell = 0;
  uint32_t m_frame = 0;
};

// detail = 3t^2 - 2t^3 of the progress, over 0.4 s, in eight steps of 0.05 s.
const float SMOOTH_STEP[8] = {0.04296875f, 0.15625f, 0.31640625f, 0.5f,
                              0.68359375f, 0.84375f, 0.95703125f, 1.0f};

// One full round trip: overview, zooming in, detail, zooming out, overview. The label must be
// disabled during both transitions and enabled again only on the tick that ends each of them.
TEST_F(WorldMapTest, ZoomingInAndOutTakesPointFourSecondsOnASmoothStepWithTagsHidden) {
  m_map.observer = true;  // no player position: the map opens on the whole world
  Open();
  const uint32_t label = Label(PLACE);
  ASSERT_TRUE(label);
  EXPECT_EQ(State().state, (uint32_t)WORLD_MAP_OVERVIEW);
  EXPECT_EQ(State().detail, 0.0f);

  // From the overview the press alone starts the zoom; the way back also needs the hold timer.
  Press(0, 0.5f, 0.5f);
  EXPECT_EQ(State().state, (uint32_t)WORLD_MAP_ZOOMING_IN);
  EXPECT_FALSE(FrameIsEnabled(label));
  EXPECT_EQ(m_seen.overview[label], 1u);  // names hidden while zooming
  EXPECT_TRUE(FrameIsFading(label));
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    Tick(0.05f);
    const WorldMapState s = State();
    // Entry i belongs to progress (i + 1) / 8. After the first tick t = 0.05 / 0.4 = 0.125, and 3
    // * 0.015625 - 2 * 0.001953125 = 0.04296875.
    EXPECT_NEAR(s.detail, SMOOTH_STEP[i], 1e-5);
    EXPECT_EQ(s.state, i < 7 ? (uint32_t)WORLD_MAP_ZOOMING_IN : (uint32_t)WORLD_MAP_DETAIL);
    EXPECT_EQ(FrameIsEnabled(label), i == 7);
  }
  // In detail one map unit is one pixel.
  const WorldMapState detail = State();
  EXPECT_NEAR(detail.visible[2] - detail.visible[0], 800, 1e-3);
  EXPECT_EQ(m_seen.overview[label], 0u);

  // A left press held for 0.2 s without moving zooms back out.
  Press(0, 0.1f, 0.1f);
  FrameTimerMsg timer = {1, 0.2f};
  // Handing the timer message over directly stands for the 0.2 s hold, so no rig time has to pass.
  MapTestDeliver(m_frame, FRAME_MSG_TIMER, &timer);
  EXPECT_EQ(State().state, (uint32_t)WORLD_MAP_ZOOMING_OUT);
  EXPECT_FALSE(FrameIsEnabled(label));
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    Tick(0.05f);
    const WorldMapState s = State();
    // Zooming out runs the same curve backwards: the first tick leaves 7/8 and expects entry 6,
    // the seventh expects entry 0. The last tick would index -1, so its 0 is written out.
    EXPECT_NEAR(s.detail, i < 7 ? SMOOTH_STEP[6 - i] : 0.0f, 1e-5);
    EXPECT_EQ(s.state, i < 7 ? (uint32_t)WORLD_MAP_ZOOMING_OUT : (uint32_t)WORLD_MAP_OVERVIEW);
  }
  EXPECT_TRUE(FrameIsEnabled(label));
  EXPECT_EQ(m_seen.overview[label], 1u);
  // The whole world fills the frame again.
  const WorldMapState overview = State();
  // World and frame are both 4:3, so 3072 / 600 and 4096 / 800 both give 5.12 units per pixel and
  // the whole world fits without a margin.
  EXPECT_NEAR(overview.visible[3] - overview.visible[1], 3072, 1e-2);
}

// The size is set before Open because the map picks its first state from it. 2048 by 2048 is the
// limit case that still does not zoom.
TEST_F(WorldMapTest, ASmallWorldOpensInDetailAndALeftClickDoesNothing) {
  m_map.observer = true;
  m_map.world.width = 2048;
  m_map.world.height = 2048;
  Open();
  EXPECT_EQ(State().state, (uint32_t)WORLD_MAP_DETAIL);
  Press(0, 0.2f, 0.2f);
  FrameTimerMsg timer = {1, 0.2f};
  MapTestDeliver(m_frame, FRAME_MSG_TIMER, &timer);
  // Press, hold timer and tick together are what starts zooming out in a larger world, so an
  // unchanged state here shows that the whole sequence is ignored.
  Tick(0.05f);
  EXPECT_EQ(State().state, (uint32_t)WORLD_MAP_DETAIL);
  EXPECT_EQ(State().detail, 1.0f);
}

TEST_F(WorldMapTest, DoubleClickingALabelTravelsAndTheMapClosesHalfASecondLater) {
  Open();
  const uint32_t close = FrameGetChild(m_frame, WORLD_MAP_CHILD_CLOSE);
  ASSERT_TRUE(close);
  FrameAddClass(close, CloseSpy, 0);
  const struct {
    uint32_t mission;
    std::vector<std::array<uint32_t, 4>> district;
    bool key;
  } CASES[] = {
      {PLACE, {{PLACE, 3, 5, 0}}, false},
      {REPLACED, {{PLACE, 3, 5, 0}}, false},  // the successor
      {BAD_SUCCESSOR, {{BAD_SUCCESSOR, 3, 5, 0}}, false},  // logged, kept
      {HALL, {}, true},                        // the guild's own key
      {NOT_TRAVEL, {}, false},
  };
  // Territory 3 and language 5 come from the preferredDistrict service, and a double-click asks
  // for district 0. The hall yields a key request instead, and the place that is no destination
  // yields neither.
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.mission);
    m_seen.districtTravels.clear();
    m_seen.keyTravels.clear();
    const uint32_t label = Label(c.mission);
    FrameNotifyParent(label, MAP_TAG_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
    EXPECT_EQ(m_seen.districtTravels, c.district);
    // An assertion rather than an expectation, because the next check reads element 0.
    ASSERT_EQ(m_seen.keyTravels.size(), c.key ? 1u : 0u);
    if (c.key) {
      EXPECT_EQ(m_seen.keyTravels[0], (const void *)GUILD_GUID);
    }
    // Frees the child code, which the PLACE label created after the loop uses again.
    FrameDestroy(label);
  }
  // Control message 70 reaches the close button 0.5 s after travelling.
  m_seen.closeMessages = 0;
  // The loop's travels have already started the close timer. Stopping it makes the half second
  // count from the double-click below.
  FrameKillTimer(m_frame, 0);
  const uint32_t label = Label(PLACE);
  FrameNotifyParent(label, MAP_TAG_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
  // The first run stops at 450 ms, short of the half second; the second reaches 550 ms and must
  // bring exactly one message.
  m_rig->Run(450, 100);
  PropContextSet(s_eventProps);
  EXPECT_EQ(m_seen.closeMessages, 0u);
  m_rig->Run(100, 100);
  PropContextSet(s_eventProps);
  EXPECT_EQ(m_seen.closeMessages, 1u);
}

TEST_F(WorldMapTest, TheTravelPanelOpensBesideAClickedLabelAndTravelsWhereItSays) {
  Open();
  const uint32_t label = Label(REPLACED);
  FrameNotifyParent(label, MAP_TAG_NOTIFY_CLICK, nullptr, nullptr);
  const uint32_t panel = FrameGetChild(m_frame, WORLD_MAP_CHILD_TRAVEL);
  ASSERT_TRUE(panel);
  Steps();
  // On the side facing the frame's centre, 28 pixels from the place.
  FramePoint pos = {}, size = {};
  FrameGetPlacement(panel, &pos, &size, nullptr, nullptr);
  const WorldMapState s = State();
  // Turns the place's map position into frame pixels: its share of the visible rectangle times the
  // frame size. If all 4096 units were visible, x = 650 would land at about 127.
  const float px = (650 - s.visible[0]) / (s.visible[2] - s.visible[0]) * 800;
  // Map y and frame y run in opposite directions, hence the 1 minus.
  const float py = (1 - (700 - s.visible[1]) / (s.visible[3] - s.visible[1])) * 600;
  // In the left half the panel's near edge lies 28 right of the place. In the right half the
  // panel's own width of 100 is taken off too, so the gap stays 28. The vertical check does the
  // same with height 50.
  EXPECT_NEAR(pos.x, px < 400 ? px + 28 : px - 100 - 28, 0.01);
  EXPECT_NEAR(pos.y, py < 300 ? py + 28 : py - 50 - 28, 0.01);
  EXPECT_EQ(size.x, 100);
  // Travel: the panel's choice, the replaced place's successor.
  FrameNotifyParent(panel, MAP_TRAVEL_NOTIFY_TRAVEL, nullptr, nullptr);
  // District 2 can only come from the panel, while the map is the successor 40 although the panel
  // reported 42.
  const std::vector<std::array<uint32_t, 4>> want = {{PLACE, 3, 5, 2}};
  EXPECT_EQ(m_seen.districtTravels, want);
  EXPECT_FALSE(FrameGetChild(m_frame, WORLD_MAP_CHILD_TRAVEL));
  // A place the player may not travel to opens no panel.
  FrameNotifyParent(Label(NOT_TRAVEL + 100), MAP_TAG_NOTIFY_CLICK, nullptr, nullptr);
  // Mission 143 was not given to AddPlace, so it is unknown. The check relies on the earlier panel
  // having closed after its travel.
  EXPECT_FALSE(FrameGetChild(m_frame, WORLD_MAP_CHILD_TRAVEL));
}

}  // namespace
