// The game view's floating dialogs on the UI kit's recording rig, with the
// preferences module keeping their placement and open state.
#include "yv/ui/game/gmviewdlg.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/files.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

struct World {
  std::vector<std::string> calls;
  std::set<uint32_t> unavailable;  // start-menu types
  bool hasParty = true;
  uint32_t mapKind = 1;
  uint32_t target = 0;
  uint32_t now = 1000;
  std::map<uint32_t, uint32_t> agentPlayer, heroAgent, agentHero, petOwner;
  std::map<uint32_t, uint32_t> answerPet;  // frame -> the pet it answers 70 with
  std::set<uint32_t> handledPets;          // answered on 0x100001ac
  uint32_t heroAgentTold = 0;              // an agent commander's 70
  void Call(const std::string &s) { calls.push_back(s); }
};
World *g_world;

constexpr uint32_t CONTROLLED = 40;

std::string N(uint32_t v) {
  return std::to_string(v);
}

// Stacked on a dialog by a test: records the control messages it gets and
// answers 70 as a pet commander does.
int32_t RecordProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000 && g_world) {
    g_world->Call(N((uint32_t)FrameGetCode(hdr->frameId)) + " got " + N(hdr->msgId));
    if (hdr->msgId == FRAME_MSG_EX && FrameGetCode(hdr->frameId) < 18 + 7)
      g_world->heroAgentTold = (uint32_t)(uintptr_t)param;
    auto it = g_world->answerPet.find(hdr->frameId);
    if (hdr->msgId == FRAME_MSG_EX && it != g_world->answerPet.end())
      return (int32_t)it->second;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId >= 0x10000000 && g_world) {
    uint32_t value = (uint32_t)(uintptr_t)param;
    if (hdr->msgId == GM_MSG_PET_HANDLED_QUERY) {
      if (g_world->handledPets.count(value))
        *(bool *)extra = true;
    } else {
      char text[32];
      snprintf(text, sizeof text, "broadcast %08x", hdr->msgId);
      g_world->Call(text);
    }
  }
  return FrameDefProc(hdr, param, extra);
}

GmViewServices ViewServices() {
  GmViewServices s = GmViewSceneServices();
  s.mapKind = [] { return g_world->mapKind; };
  s.controlledAgent = [] { return CONTROLLED; };
  s.camSetTargetAgent = [](uint32_t) {};
  s.camReset = [] {};
  s.camSetMode = [](uint32_t, bool) {};
  s.camSetInvertY = [](bool) {};
  s.camUpdate = [](float, float *, float *, float *) {};
  s.avTick = [](float) {};
  s.avRender = [](float, TArray<HGrModel> *) {};
  s.drawWorld = [](uint32_t, float, const float *, const float *, float, bool) { return false; };
  s.playSound = [](uint32_t file, uint32_t) { g_world->Call("sound " + N(file)); };
  s.nowMs = [] { return g_world->now; };
  s.agentType = [](uint32_t agent) { return agent >= 100 ? 219u : 200u; };
  s.agentAllegiance = [](uint32_t agent) { return agent == 103 ? 3u : 1u; };
  s.prefGetWindow = PrefGetWindow;
  return s;
}

GmViewDialogServices DialogServices() {
  GmViewDialogServices s = {};
  s.startMenuCanRun = [](uint32_t type) { return !g_world->unavailable.count(type); };
  s.hasParty = [] { return g_world->hasParty; };
  s.observedPartyExists = [] { return false; };
  s.currentTarget = [] { return g_world->target; };
  s.agentPlayerId = [](uint32_t agent) {
    auto it = g_world->agentPlayer.find(agent);
    return it == g_world->agentPlayer.end() ? 0u : it->second;
  };
  s.isPvpCharacter = [] { return false; };
  s.agentName = [](uint32_t) -> const char16_t * { return u"Merchant"; };
  s.heroAgent = [](uint32_t hero) {
    auto it = g_world->heroAgent.find(hero);
    return it == g_world->heroAgent.end() ? 0u : it->second;
  };
  s.heroOfAgent = [](uint32_t agent) {
    auto it = g_world->agentHero.find(agent);
    return it == g_world->agentHero.end() ? 0u : it->second;
  };
  s.petOwner = [](uint32_t pet) {
    auto it = g_world->petOwner.find(pet);
    return it == g_world->petOwner.end() ? 0u : it->second;
  };
  return s;
}

class GmViewDlgTest : public testing::Test {
protected:
  void SetUp() override {
    g_world = &m_world;
    m_viewServices = ViewServices();
    GmViewSetServices(&m_viewServices);
    m_dialogServices = DialogServices();
    GmViewDialogSetServices(&m_dialogServices);
    UiRigOptions options = FrameRigOptions();
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    // The help guide's links build their addresses as they are made.
    UrlSetLanguage(LANGUAGE_ENGLISH);
    GmContextCreate();
    // The skill windows' lists ask the mission client: one with no map.
    static const MissionCliHost MISSION_HOST = {};
    MissionCliSetHost(&MISSION_HOST);
    GmViewSetChildProc(CONTROL_CHAT, RecordProc);
    m_parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
    m_listener = FrameCreate(0, 0, 2, ListenerProc, nullptr, nullptr);
    for (uint32_t msg :
         {GM_MSG_START_MENU_QUIT, GM_MSG_START_MENU_OPTIONS, GM_MSG_PET_HANDLED_QUERY})
      FrameRegisterMessage(m_listener, msg);
    CreateView();
  }
  void TearDown() override {
    FrameDestroy(m_parent);
    FrameDestroy(m_listener);
    m_rig->Step(16);
    PropContextSet(s_eventProps);
    GmViewSetChildProc(CONTROL_CHAT, nullptr);
    GmContextDestroy();
    MissionCliSetHost(nullptr);
    UiCtlTestStopPrefs();
    PropContextSet(m_savedProps);
    m_rig.reset();
    GmApiSetServices(nullptr);
    GmViewDialogSetServices(nullptr);
    GmViewSetServices(nullptr);
    g_world = nullptr;
  }
  void CreateView() {
    static uint32_t s_flags = 0;
    m_view = FrameCreate(m_parent, 0x80, 6, GmViewProc, &s_flags, nullptr);
    FrameSetRect(m_view, {0, 0}, {1024, 768});
    m_world.calls.clear();
  }
  uint32_t Open(uint32_t dialog) { return GmViewDialogGetFrame(m_view, dialog); }
  void Send(uint32_t msg, const void *param) { FrameBroadcastMessage(msg, (void *)param, nullptr); }
  void SendValue(uint32_t msg, uint32_t value) { Send(msg, (const void *)(uintptr_t)value); }
  void AddCommander(uint32_t hero, uint32_t slot) {
    GmContextGet()->heroCommanders.Add({hero, ~0u, slot});
  }
  uint32_t FormOf(uint32_t frame) { return (uint32_t)FrameGetRecord(frame)->formIndex; }
  // Forms exist only once loaded; these names are registered empty so that
  // binding the view to them shows.
  void RegisterForms(std::initializer_list<const char16_t *> names) {
    uint32_t holder = FrameCreate(0, 0, 3, FrameDefProc, nullptr, nullptr);
    const FrameFormControl control = {999, 0, 0, 10, 10, 0, 0, 0};
    for (const char16_t *name : names)
      FrameSetFormFromMemory(holder, name, 100, 100, 1, &control);
    FrameDestroy(holder);
  }

  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  World m_world;
  GmViewServices m_viewServices = {};
  GmViewDialogServices m_dialogServices = {};
  ScratchFolder m_scratch;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0, m_listener = 0, m_view = 0;
};

TEST(GmViewDlgDeathTest, IndexPastTheTable) {
  EXPECT_DEATH(GmViewDialogShow(1, GM_VIEW_DIALOGS, true, nullptr),
               "dialog < arrsize\\(s_floatingDialogs\\)");
  EXPECT_DEATH(GmViewDialogFromTemplate(7), "templatesDialog < arrsize\\(templateToDialogMap\\)");
  EXPECT_EQ(GmViewDialogFromTemplate(0), 46u);
  EXPECT_EQ(GmViewDialogFromTemplate(6), 52u);
}

TEST_F(GmViewDlgTest, ShowHideAndToggleRememberTheOpenState) {
  // "Quest" (39): code 57, its open state in window preference 79.
  PrefSetWindowVisible(79, false);
  uint32_t quest = GmViewDialogShow(m_view, DLG_QUEST, true, nullptr);
  ASSERT_NE(quest, 0u);
  EXPECT_EQ(FrameGetCode(quest), 57);
  EXPECT_EQ(FrameGetParent(quest), m_view);
  EXPECT_TRUE(FrameHasClass(quest, UiCtlDlgProc));
  EXPECT_TRUE(PrefIsWindowVisible(79));

  // Shown again without a create argument it is only brought forward; with
  // one it is made anew.
  EXPECT_EQ(GmViewDialogShow(m_view, DLG_QUEST, true, nullptr), quest);
  uint32_t arg = 7;
  uint32_t again = GmViewDialogShow(m_view, DLG_QUEST, true, &arg);
  EXPECT_NE(again, quest);
  EXPECT_FALSE(FrameIsValid(quest));
  EXPECT_EQ(Open(DLG_QUEST), again);

  GmViewDialogToggle(m_view, DLG_QUEST, nullptr);
  EXPECT_EQ(Open(DLG_QUEST), 0u);
  EXPECT_FALSE(PrefIsWindowVisible(79));
  GmViewDialogToggle(m_view, DLG_QUEST, nullptr);
  EXPECT_NE(Open(DLG_QUEST), 0u);
  EXPECT_TRUE(PrefIsWindowVisible(79));

  // A row that does not remember leaves its preference alone.
  PrefSetWindowVisible(83, true);
  GmViewDialogShow(m_view, DLG_SELECT_MISSION, true, nullptr);
  GmViewDialogShow(m_view, DLG_SELECT_MISSION, false, nullptr);
  EXPECT_EQ(Open(DLG_SELECT_MISSION), 0u);
  EXPECT_TRUE(PrefIsWindowVisible(83));

  // The template rows 46/47 share title and key but are two dialogs.
  uint32_t equip = GmViewDialogShow(m_view, 46, true, nullptr);
  uint32_t skill = GmViewDialogShow(m_view, 47, true, nullptr);
  EXPECT_NE(equip, skill);
  EXPECT_EQ(FrameGetCode(equip), 64);
  EXPECT_EQ(FrameGetCode(skill), 65);
}

// Rows whose window lives above the view run the class start-up installs
// at their code.
TEST_F(GmViewDlgTest, PvpItemCreateRunsTheInstalledClass) {
  static uint32_t s_created;
  s_created = 0;
  const int32_t code = (int32_t)(GM_VIEW_DIALOG_CODE_FIRST + DLG_PVP_ITEM_CREATE);
  GmViewSetChildProc(code, [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    if (hdr->msgId == FRAME_MSG_CREATE)
      s_created = hdr->frameId;
    return FrameDefProc(hdr, param, extra);
  });
  const uint32_t window = GmViewDialogShow(m_view, DLG_PVP_ITEM_CREATE, true, nullptr);
  GmViewSetChildProc(code, nullptr);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(s_created, window);
}

TEST_F(GmViewDlgTest, ADialogOpenedWhileItsCodeIsHiddenWaits) {
  GmViewSetHudShown(m_view, SHOW_TYPE_HUD, false);  // a cinematic
  uint32_t attributes = GmViewDialogShow(m_view, DLG_ATTRIBUTES, true, nullptr);
  ASSERT_NE(attributes, 0u);
  EXPECT_FALSE(FrameIsShown(attributes));
  GmViewSetHudShown(m_view, SHOW_TYPE_HUD, true);
  EXPECT_TRUE(FrameIsShown(attributes));
  EXPECT_TRUE(FrameIsShown(GmViewDialogShow(m_view, DLG_FRIENDS, true, nullptr)));
}

// The dialog's placement comes from its preference; the size that its
// dialog flags do not keep is dropped.
TEST_F(GmViewDlgTest, PlacementComesFromThePreference) {
  // Anchored left and bottom.
  PrefWindow window = {PREF_WINDOW_FLAG_SHOWN | 0x4 | 0x20, 100, 600, 400, 200};
  PrefSetWindow(79, &window);  // Quest keeps width and height (flags 89)
  PrefSetWindow(62, &window);  // Inventory keeps neither (flags 65)
  PrefPlacement expected = {};
  PrefWindowToPlacement(&window, &expected);
  ASSERT_EQ(expected.flags, (uint32_t)(FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM));
  for (uint32_t dialog : {DLG_QUEST, DLG_INVENTORY}) {
    SCOPED_TRACE(dialog);
    uint32_t frame = GmViewDialogShow(m_view, dialog, true, nullptr);
    FramePosition got = {};
    FrameGetPosition(frame, &got);
    EXPECT_EQ(got.anchorFlags, expected.flags);
    EXPECT_EQ(got.left, expected.q1);
    EXPECT_EQ(got.bottom, expected.q2);
    bool keeps = dialog == DLG_QUEST;
    EXPECT_EQ(got.right, keeps ? expected.q3 : got.left);
    EXPECT_EQ(got.top, keeps ? expected.q4 : got.bottom);
  }
}

// A window the player never placed opens centred in the view and stays
// centred as its content grows, until the player moves it.
FramePoint g_measured;
int32_t MeasuredProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MEASURE && param) {
    *((FrameMeasureRec *)param)->desired = g_measured;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GmViewDlgTest, UnplacedDialogsOpenCentred) {
  auto centre = [](uint32_t frame) {
    FramePoint pos = {0, 0}, size = {0, 0};
    FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
    return FramePoint{pos.x + size.x / 2, pos.y + size.y / 2};
  };
  g_measured = {300, 200};
  // Inventory keeps neither width nor height; Quest keeps both.
  uint32_t inventory = GmViewDialogShow(m_view, DLG_INVENTORY, true, nullptr);
  uint32_t quest = GmViewDialogShow(m_view, DLG_QUEST, true, nullptr);
  ASSERT_TRUE(inventory && quest);
  FrameAddClass(inventory, MeasuredProc, 0);
  FrameInvalidateLayout(inventory);
  m_rig->Step(16);
  m_rig->Step(16);
  for (uint32_t frame : {inventory, quest}) {
    SCOPED_TRACE(FrameGetCode(frame));
    FramePoint size = {0, 0};
    FrameGetPlacement(frame, nullptr, &size, nullptr, nullptr);
    EXPECT_GT(size.x, 0);
    EXPECT_NEAR(centre(frame).x, 512, 1);
    EXPECT_NEAR(centre(frame).y, 384, 1);
  }

  // Its content grows: centred again at the new size.
  g_measured = {500, 360};
  FrameInvalidateLayout(inventory);
  m_rig->Step(16);
  m_rig->Step(16);
  FramePoint size = {0, 0};
  FrameGetPlacement(inventory, nullptr, &size, nullptr, nullptr);
  EXPECT_GE(size.x, 500);
  EXPECT_NEAR(centre(inventory).x, 512, 1);
  EXPECT_NEAR(centre(inventory).y, 384, 1);

  // Moved by the player, it stays where it was put.
  FrameSetRectAnchored(inventory, {20, 30}, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
  g_measured = {200, 100};
  FrameInvalidateLayout(inventory);
  m_rig->Step(16);
  m_rig->Step(16);
  FramePoint pos = {0, 0};
  FrameGetPlacement(inventory, &pos, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(pos.x, 20);
  EXPECT_FLOAT_EQ(pos.y, 30);
}

TEST_F(GmViewDlgTest, MovedDialogsStoreTheirPlacement) {
  uint32_t vendor = GmViewDialogShow(m_view, DLG_VENDOR, true, nullptr);
  uint32_t quest = GmViewDialogShow(m_view, DLG_QUEST, true, nullptr);
  // A character's dialog with no agent behind it; no preference.
  const CharCliChatDialog talk = {1, 0, u"\u0108"};
  uint32_t npc = GmViewDialogShow(m_view, DLG_NPC_INTERACT, true, &talk);
  GmViewPartyToggle(m_view);
  uint32_t party = FrameGetChild(m_view, GM_VIEW_CODE_PARTY);
  ASSERT_NE(party, 0u);
  // A frame that is no child of the view is not the view's to store.
  uint32_t stranger = FrameCreate(m_parent, 0, 57, FrameDefProc, nullptr, nullptr);

  struct Case {
    uint32_t frame;
    uint32_t pref;  // 0: none stored
  } cases[] = {{quest, 79}, {vendor, 92}, {party, 72}, {npc, 0}, {stranger, 0}};
  float x = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(FrameGetCode(c.frame));
    x += 10;
    FramePoint size = {300, 200};
    FrameSetRectAnchored(c.frame, {x, 50}, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    PrefWindow before[3];
    for (uint32_t i = 0; i < 3; ++i)
      PrefGetWindow(cases[i].pref, &before[i]);
    uint32_t id = c.frame;
    Send(UI_MSG_WINDOW_MOVED, &id);
    for (uint32_t i = 0; i < 3; ++i) {
      PrefWindow now = {};
      PrefGetWindow(cases[i].pref, &now);
      if (cases[i].pref != c.pref) {
        EXPECT_TRUE(PrefWindowEqual(&now, &before[i])) << cases[i].pref;
        continue;
      }
      FramePosition position = {};
      FrameGetPosition(c.frame, &position);
      PrefPlacement placement = {position.anchorFlags, position.left, position.bottom,
                                 position.right, position.top};
      PrefWindow expected = {};
      PrefWindowFromPlacement(c.pref, &placement, &expected);
      EXPECT_TRUE(PrefWindowEqual(&now, &expected));
      EXPECT_EQ(now.p1, x);
    }
  }
}

TEST_F(GmViewDlgTest, CloseAllLeavesTheTradeWindow) {
  for (uint32_t dialog : {DLG_QUEST, DLG_TRADE, DLG_INVENTORY, DLG_VENDOR})
    ASSERT_NE(GmViewDialogShow(m_view, dialog, true, nullptr), 0u);
  m_world.calls.clear();
  GmViewDialogCloseAll(m_view);
  EXPECT_NE(Open(DLG_TRADE), 0u);
  for (uint32_t dialog : {DLG_QUEST, DLG_INVENTORY, DLG_VENDOR})
    EXPECT_EQ(Open(dialog), 0u) << dialog;
  // Closed through their closing notification: they are remembered closed.
  EXPECT_FALSE(PrefIsWindowVisible(79));
  EXPECT_FALSE(PrefIsWindowVisible(62));
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"12 got 70"});  // the chat collapses
}

TEST_F(GmViewDlgTest, ReopensWhatWasOpenWhereItsEntryIsAvailable) {
  // Open at the last leave: Quest (entry 15), Attributes (entry 1, not
  // available here), PartyMinions (no entry, reopened all the same), an
  // agent commander (no entry: its hero reopens it) and the trade window
  // (not remembered).
  for (uint32_t pref : {79u, 54u, 93u, 51u, 90u})
    PrefSetWindowVisible(pref, true);
  PrefSetWindowVisible(81, false);  // ScoreChart stays closed
  m_world.unavailable = {1};
  FrameDestroy(m_view);
  CreateView();
  std::vector<uint32_t> open;
  for (uint32_t dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
    if (Open(dialog))
      open.push_back(dialog);
  EXPECT_EQ(open, (std::vector<uint32_t>{28, DLG_QUEST}));
}

// Each start-menu entry as the start menu lists them; the oracle is that
// list, not the dialog table.
TEST_F(GmViewDlgTest, StartMenuEntriesOpenTheirDialogs) {
  const int32_t DIALOG_OF_TYPE[GM_START_MENU_TYPES] = {19, 8,  10, -1, 13, 14, 16, 17, -1,
                                                       23, 26, -1, -1, -1, 29, 39, 41};
  for (uint32_t type = 0; type < GM_START_MENU_TYPES; ++type) {
    if (DIALOG_OF_TYPE[type] < 0)
      continue;
    SCOPED_TRACE(type);
    uint32_t dialog = (uint32_t)DIALOG_OF_TYPE[type];
    GmViewDialogRunStartMenu(m_view, type);
    EXPECT_NE(Open(dialog), 0u);
    GmViewDialogRunStartMenu(m_view, type);
    EXPECT_EQ(Open(dialog), 0u);
  }

  GmViewDialogRunStartMenu(m_view, 3);
  GmViewDialogRunStartMenu(m_view, 12);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"broadcast 1000016c", "broadcast 1000016d"}));
  GmViewDialogRunStartMenu(m_view, 8);
  EXPECT_NE(FrameGetChild(m_view, CONTROL_WORLD_MAP), 0u);
  GmViewDialogRunStartMenu(m_view, 11);
  EXPECT_NE(FrameGetChild(m_view, GM_VIEW_CODE_STOP_OBSERVING), 0u);
  GmViewDialogRunStartMenu(m_view, 13);
  EXPECT_NE(FrameGetChild(m_view, GM_VIEW_CODE_PARTY), 0u);

  // An entry the start menu does not offer here does nothing.
  m_world.unavailable = {15};
  GmViewDialogRunStartMenu(m_view, 15);
  EXPECT_EQ(Open(DLG_QUEST), 0u);
}

TEST_F(GmViewDlgTest, PartyWindowToggle) {
  m_world.hasParty = false;
  GmViewPartyToggle(m_view);
  EXPECT_EQ(FrameGetChild(m_view, GM_VIEW_CODE_PARTY), 0u);

  // Opened while the mission chooser is up, it is told so.
  m_world.hasParty = true;
  uint32_t mission = GmViewDialogShow(m_view, DLG_SELECT_MISSION, true, nullptr);
  GmViewSetChildProc(GM_VIEW_CODE_PARTY, RecordProc);
  GmViewPartyToggle(m_view);
  uint32_t party = FrameGetChild(m_view, GM_VIEW_CODE_PARTY);
  ASSERT_NE(party, 0u);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"89 got 73"});
  // The mission chooser going tells it again.
  FrameDestroy(mission);
  EXPECT_EQ(m_world.calls.back(), "89 got 73");
  GmViewSetChildProc(GM_VIEW_CODE_PARTY, nullptr);

  // In a game map the toggle only brings it forward; in an outpost it closes.
  GmViewPartyToggle(m_view);
  EXPECT_EQ(FrameGetChild(m_view, GM_VIEW_CODE_PARTY), party);
  m_world.mapKind = 0;
  GmViewPartyToggle(m_view);
  EXPECT_EQ(FrameGetChild(m_view, GM_VIEW_CODE_PARTY), 0u);
}

// An observer's party window hides through its game-state bit, with the
// party frames the observer spawned; shown again it opens when absent.
TEST_F(GmViewDlgTest, ObserverPartyToggle) {
  uint32_t spawned[2];
  for (uint32_t &frame : spawned)
    frame = FrameCreate(m_view, 32, CONTROL_OBSERVER_PARTY, FrameDefProc, nullptr, nullptr);
  PrefSetFlag(36, 1);
  GmViewPartyObserverToggle(m_view);
  EXPECT_EQ(GmViewGetControlHidden(GM_VIEW_CODE_PARTY), 1u << SHOW_TYPE_GAME_STATE);
  EXPECT_EQ(PrefGetFlag(36), 0u);
  for (uint32_t frame : spawned)
    EXPECT_FALSE(FrameIsShown(frame));
  EXPECT_EQ(FrameGetChild(m_view, GM_VIEW_CODE_PARTY), 0u);

  GmViewPartyObserverToggle(m_view);
  EXPECT_EQ(GmViewGetControlHidden(GM_VIEW_CODE_PARTY), 0u);
  EXPECT_NE(PrefGetFlag(36), 0u);
  for (uint32_t frame : spawned)
    EXPECT_TRUE(FrameIsShown(frame));
  uint32_t party = FrameGetChild(m_view, GM_VIEW_CODE_PARTY);
  ASSERT_NE(party, 0u);
  EXPECT_TRUE(FrameIsShown(party));
}

TEST_F(GmViewDlgTest, VendorKindsPickTheirDialogAndForm) {
  RegisterForms({u"GmView-Vendor", u"GmView-Vendor-Big"});
  const CharCliChatDialog talk = {1, 0, u"\u0108"};
  uint32_t npcText = GmViewDialogShow(m_view, DLG_NPC_INTERACT, true, &talk);
  ASSERT_NE(npcText, 0u);

  // Kind 6 starting a conversation: the NPC pair closes, dialog 55 opens.
  CharCliVendorRecord rec = {6, 77, 0, 1};
  Send(UI_MSG_CHAR_VENDOR, &rec);
  EXPECT_FALSE(FrameIsValid(npcText));
  uint32_t npcVendor = Open(DLG_VENDOR_NPC);
  ASSERT_NE(npcVendor, 0u);
  EXPECT_EQ(Open(DLG_VENDOR), 0u);

  // Kind 8 makes the big vendor: user data 1, its form, no placement notice.
  rec = {8, 77, 0, 1};
  Send(UI_MSG_CHAR_VENDOR, &rec);
  EXPECT_EQ(Open(DLG_VENDOR_NPC), 0u);
  uint32_t vendor = Open(DLG_VENDOR);
  ASSERT_NE(vendor, 0u);
  EXPECT_EQ(FrameGetUserData(vendor), 1u);
  EXPECT_EQ(FormOf(m_view), StrHashI(u"GmView-Vendor-Big"));
  FrameAddClass(vendor, RecordProc, 0);

  // Kind 9 of the same conversation only reaches it.
  m_world.calls.clear();
  rec = {9, 77, 0, 0};
  Send(UI_MSG_CHAR_VENDOR, &rec);
  EXPECT_EQ(Open(DLG_VENDOR), vendor);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"72 got 70"});

  // Another kind in a new conversation: a new plain vendor, placed from
  // preference 92.
  PrefWindow window = {PREF_WINDOW_FLAG_SHOWN | 0x4, 30, 500, 330, 200};
  PrefSetWindow(92, &window);
  rec = {2, 78, 0, 1};
  Send(UI_MSG_CHAR_VENDOR, &rec);
  uint32_t plain = Open(DLG_VENDOR);
  ASSERT_NE(plain, 0u);
  EXPECT_NE(plain, vendor);
  EXPECT_EQ(FrameGetUserData(plain), 0u);
  EXPECT_EQ(FormOf(m_view), StrHashI(u"GmView-Vendor"));
  FramePosition position = {};
  FrameGetPosition(plain, &position);
  EXPECT_EQ(position.left, 30.0f);

  // A big kind reaching the plain vendor turns it big.
  rec = {8, 78, 0, 0};
  Send(UI_MSG_CHAR_VENDOR, &rec);
  EXPECT_EQ(Open(DLG_VENDOR), plain);
  EXPECT_EQ(FrameGetUserData(plain), 1u);
  EXPECT_EQ(FormOf(m_view), StrHashI(u"GmView-Vendor-Big"));
}

TEST_F(GmViewDlgTest, TradeOpensOnceAndItsNotificationsDriveTheButton) {
  GmApiServices api = {};
  api.playerGetNameRaw = [](uint32_t player) -> const char16_t * {
    return player == 9 ? u"Trader" : nullptr;
  };
  api.friendAdd = [](const char16_t *name, const char16_t *, uint32_t category) {
    g_world->Call((name == std::u16string(u"Trader") ? "friend Trader " : "friend ? ") +
                  N(category));
    return true;
  };
  GmApiSetServices(&api);
  m_world.agentPlayer = {{101, 9}, {102, 3}, {103, 10}};
  uint32_t words[2] = {0, 101};  // the player asked
  Send(UI_MSG_TRADE_OPENED, words);
  uint32_t trade = Open(DLG_TRADE);
  ASSERT_NE(trade, 0u);
  EXPECT_NE(Open(DLG_INVENTORY), 0u);
  EXPECT_TRUE(GmViewGetControlHidden(CONTROL_BTN_TRADE) & (1u << SHOW_TYPE_GAME_STATE));
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"friend Trader 4"});
  m_world.calls.clear();

  // A second start while trading is the server's fault: nothing changes.
  uint32_t second[2] = {1, 102};
  Send(UI_MSG_TRADE_OPENED, second);
  EXPECT_EQ(Open(DLG_TRADE), trade);
  EXPECT_TRUE(m_world.calls.empty());

  m_world.now = 5000;
  FrameNotifyParent(trade, 6, nullptr, nullptr);
  EXPECT_EQ(GmViewGetLastTradeEvent(), 5000u);

  // The window going shows the button for another player's character
  // that is no enemy.
  struct Case {
    uint32_t target;
    bool shown;
  } cases[] = {{101, true}, {102, false /* the local player */}, {103, false /* enemy */},
               {0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    Send(UI_MSG_TRADE_OPENED, second);  // asked by the partner this time
    ASSERT_NE(Open(DLG_TRADE), 0u);
    m_world.target = c.target;
    GmViewDialogShow(m_view, DLG_TRADE, false, nullptr);
    EXPECT_EQ((GmViewGetControlHidden(CONTROL_BTN_TRADE) & 1) == 0, c.shown);
  }
  ASSERT_FALSE(m_world.calls.empty());
  EXPECT_EQ(m_world.calls[0], "sound 134899");
}

TEST_F(GmViewDlgTest, InventoryNotifications) {
  uint32_t inventory = GmViewDialogShow(m_view, DLG_INVENTORY, true, nullptr);
  FrameAddClass(inventory, RecordProc, 0);
  EXPECT_EQ(FrameNotifyParent(inventory, 8, nullptr, nullptr), 0);
  GmViewDialogShow(m_view, DLG_INV_AGGREGATE, true, nullptr);
  EXPECT_EQ(FrameNotifyParent(inventory, 8, nullptr, nullptr), 1);
  EXPECT_TRUE(PrefIsWindowVisible(64));
  FrameNotifyParent(inventory, 7, nullptr, nullptr);
  EXPECT_EQ(Open(DLG_INV_AGGREGATE), 0u);
  EXPECT_FALSE(PrefIsWindowVisible(64));
  // The aggregate's coming and going reach the inventory.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"35 got 70", "35 got 71"}));
  FrameNotifyParent(inventory, 9, nullptr, nullptr);
  EXPECT_NE(Open(DLG_INV_EQUIP_SET), 0u);
}

TEST_F(GmViewDlgTest, CommandersIgnoreHeroesWithoutAGoodSlot) {
  AddCommander(5, 2);
  AddCommander(6, 9);  // a slot past the seven
  m_world.heroAgent = {{5, 150}, {6, 160}};
  m_world.agentHero = {{150, 5}, {160, 6}};

  SendValue(GM_MSG_HERO_COMMANDER_OPEN, 5);
  ASSERT_NE(Open(2), 0u);
  // Asked again, the open commander is told its hero's agent.
  FrameAddClass(Open(2), RecordProc, 0);
  SendValue(GM_MSG_HERO_COMMANDER_OPEN, 5);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"20 got 70"});
  EXPECT_EQ(m_world.heroAgentTold, 150u);
  SendValue(GM_MSG_HERO_COMMANDER_TOGGLE, 5);
  EXPECT_EQ(Open(2), 0u);
  SendValue(GM_MSG_HERO_COMMANDER_TOGGLE, 5);
  EXPECT_NE(Open(2), 0u);
  SendValue(GM_MSG_HERO_COMMANDER_CLOSE, 5);
  EXPECT_EQ(Open(2), 0u);

  // Bad slot, unknown hero, a hero without agent: nothing opens.
  m_world.heroAgent.erase(5);
  for (uint32_t msg : {GM_MSG_HERO_COMMANDER_OPEN, GM_MSG_HERO_COMMANDER_TOGGLE})
    for (uint32_t hero : {5u, 6u, 8u})
      SendValue(msg, hero);
  SendValue(GM_MSG_HERO_COMMANDER_CLOSE, 6);
  for (uint32_t dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
    EXPECT_EQ(Open(dialog), 0u) << dialog;

  // Pets: the controlled agent's in 30, a hero's in 31 + its slot; a pet
  // nobody knows, or a hero's with a bad slot, opens nothing.
  m_world.petOwner = {{70, CONTROLLED}, {71, 150}, {72, 160}};
  for (uint32_t pet : {70u, 71u, 72u, 73u})
    SendValue(GM_MSG_PET_COMMANDER_OPEN, pet);
  std::vector<uint32_t> open;
  for (uint32_t dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
    if (Open(dialog))
      open.push_back(dialog);
  EXPECT_EQ(open, (std::vector<uint32_t>{30, 33}));

  // Closing asks the pet commanders which pet they show; the toggle closes
  // when some window says it handles the pet.
  m_world.answerPet[Open(30)] = 70;
  m_world.answerPet[Open(33)] = 71;
  FrameAddClass(Open(30), RecordProc, 0);
  FrameAddClass(Open(33), RecordProc, 0);
  SendValue(GM_MSG_PET_COMMANDER_CLOSE, 71);
  EXPECT_EQ(Open(33), 0u);
  EXPECT_NE(Open(30), 0u);
  m_world.handledPets = {70};
  SendValue(GM_MSG_PET_COMMANDER_TOGGLE, 70);
  EXPECT_EQ(Open(30), 0u);
  m_world.handledPets.clear();
  SendValue(GM_MSG_PET_COMMANDER_TOGGLE, 70);
  EXPECT_NE(Open(30), 0u);
}

// The inventory's item-service windows live above the view: each dialog
// takes the class start-up installs at its code, with the view's offer.
TEST_F(GmViewDlgTest, ItemServiceDialogsTakeTheInstalledClass) {
  static const uint32_t *s_created;
  static int32_t s_code;
  const FrameProc record = [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    if (hdr->msgId == FRAME_MSG_CREATE) {
      s_code = FrameGetCode(hdr->frameId);
      s_created = param ? *(const uint32_t *const *)param : nullptr;
    }
    return FrameDefProc(hdr, param, extra);
  };
  const uint32_t offer[6] = {10, 11, 0, 0, 10, 20};
  for (uint32_t dialog : {20u, 21u, 22u, 40u}) {
    SCOPED_TRACE(dialog);
    const int32_t code = (int32_t)(GM_VIEW_DIALOG_CODE_FIRST + dialog);
    s_created = nullptr;
    s_code = -1;
    GmViewSetChildProc(code, record);
    EXPECT_TRUE(GmViewDialogShow(m_view, dialog, true, offer));
    EXPECT_EQ(s_code, code);
    EXPECT_EQ(s_created, offer);
    GmViewDialogShow(m_view, dialog, false, nullptr);
    GmViewSetChildProc(code, nullptr);
  }
}

}  // namespace
