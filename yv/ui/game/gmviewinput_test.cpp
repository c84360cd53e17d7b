/*
 * Drives the view's mouse, keyboard, drag and child notifications through GmViewInputProc and
 * checks what input asks of its neighbours. The service tables are replaced by lambdas that read
 * their answers from one Fake and append their requests to it as text, so a test compares whole
 * call lists, order included. A second frame listens for the UI broadcasts and stores them in the
 * same Fake. SetUp has to install the tables and the key remap table before the view is attached,
 * and TearDown puts back what outlives a test. A few tests go through the rig's window instead of
 * calling the procedure directly.
 */
#include "yv/ui/game/gmviewinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/map/map.h"
#include "engine/model/mdlmat.h"
#include "base/rtl/prop.h"
#include "base/services/url.h"
#include "engine/frame/frame.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/files.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uitext.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/game/gmwalk.h"

namespace gmviewinput_test {

constexpr uint32_t PLAYER = 7;
// Two rules turn players into agents here: the movement fake maps PLAYER to this agent, while the
// input fake's playerAgent adds 100 to any id. Player 7 is therefore agent 40 for walking but 107
// for selection.
constexpr uint32_t CONTROLLED = 40;

// What input asked of the world, in order.
struct Fake {
  bool observing = false;
  bool cinematic = false;
  uint32_t mapKind = 1;
  uint32_t missionId = 12;
  // The agent the pick reports under the cursor; 0 stands for bare ground and lets a click go on
  // to walking.
  uint32_t picked = 0;
  float pickPoint[2] = {};
  // Written by the pickAgent fake alone, so a value still 0 after a click proves that no pick was
  // made. Tests that rely on this set it back to 0 first.
  uint32_t pickFilter = 0;
  uint32_t manualTarget = 0;
  // Where the ray cast lands on the ground; a walk there is recorded as "move to 300 200".
  float hit[3] = {300, 200, 0};
  uint32_t target = 0;
  uint32_t highlight = 0;
  uint32_t agentType = 219;
  uint32_t allegiance = 1;
  uint32_t defaultAction = 1;
  // 0 means nobody is dead. It may also be CONTROLLED, which tests the rules for a dead player.
  uint32_t deadAgent = 0;
  bool callTargetKey = false;
  bool gameMaster = false;
  uint32_t missionType = 1;
  uint32_t missionFlags = 0;
  uint32_t chapter = 0;
  uint32_t now = 100000;
  uint32_t gold = 0;
  uint32_t quantity = 1;
  uint32_t itemFlags = 0;
  uint32_t itemViewFlags = 0;
  // Starts at a value none of the tests expects, so a mask of 0 that input really set differs from
  // a mask that was never set.
  uint32_t nameMask = 0xdead;
  bool pvp = false;
  // Indexed by preference number. The reading fake answers 0 from 100 up, but prefSetFlag writes
  // without a range check, so a test that reaches a higher preference has to enlarge the array.
  uint32_t prefs[100] = {};
  std::vector<uint32_t> unavailableMenus;
  // The local party: {kind, id}; players' agents are id + 100.
  std::vector<std::pair<uint32_t, uint32_t>> party;
  uint32_t commanderHero[7] = {};
  bool skillActive = false;
  // Requests in the order they were made. SetUp empties this list after attaching the view but
  // leaves selects and broadcasts alone, so tests that compare those clear them first.
  std::vector<std::string> calls;
  std::vector<UiMsgGameSelect> selects;
  std::vector<std::vector<uint32_t>> broadcasts;  // {msg, words...}
  std::vector<std::pair<uint32_t, float>> stateEffects;
  void Call(const std::string &s) { calls.push_back(s); }
};
// The tables hold plain function pointers, so their lambdas cannot capture anything and reach the
// running test's state through this global. It is valid from the start of SetUp to the end of
// TearDown.
Fake *g_fake;

std::string N(uint32_t v) {
  return std::to_string(v);
}

// Fills every member of the table, because a null member would fall back to the real entry and
// reach the game's own neighbours. A member added to GmViewInputHost needs a fake here as well.
GmViewInputHost FakeHost() {
  GmViewInputHost h = {};
  h.getTarget = [] { return g_fake->target; };
  h.getHighlight = [] { return g_fake->highlight; };
  h.getManualTarget = [] { return g_fake->manualTarget; };
  h.getAutoTarget = [] { return 0u; };
  // Records the request without changing g_fake->target. A test that needs a follow-up state, such
  // as a target that is gone, has to set the field itself.
  h.setTarget = [](uint32_t a) { g_fake->Call("target " + N(a)); };
  h.setHighlight = [](uint32_t a) { g_fake->Call("highlight " + N(a)); };
  h.targetNearest = [](uint32_t m) { g_fake->Call("nearest " + N(m)); return 0u; };
  h.targetNext = [](uint32_t m) { g_fake->Call("next " + N(m)); return 0u; };
  h.targetPrevious = [](uint32_t m) { g_fake->Call("previous " + N(m)); return 0u; };
  h.targetScreenRight = [](uint32_t m) { g_fake->Call("right " + N(m)); return 0u; };
  h.targetScreenLeft = [](uint32_t m) { g_fake->Call("left " + N(m)); return 0u; };
  h.targetClear = [] { g_fake->Call("clear cycle"); };
  h.agentValid = [](uint32_t a) { return a != 0; };
  h.canReportPlayer = [](uint32_t) { return false; };
  h.canReportAgent = [](uint32_t) { return true; };
  h.agentPlayerId = [](uint32_t) { return 0u; };
  h.playerAgent = [](uint32_t p) { return p + 100; };
  h.reportPlayer = [](uint32_t p) { g_fake->Call("report player " + N(p)); };
  h.reportAgent = [](uint32_t a) { g_fake->Call("report " + N(a)); };
  h.walkTo = [](uint32_t a) { g_fake->Call("walk to " + N(a)); };
  h.actionDefault = [](uint32_t) { return g_fake->defaultAction; };
  // The suffix appears only for a single click, so "act 0 9 single" and "act 0 9" tell an attack
  // by one click from one by double click or key.
  h.actionPerform = [](uint32_t action, uint32_t a, bool single) {
    g_fake->Call("act " + N(action) + " " + N(a) + (single ? " single" : ""));
  };
  h.callTargetKeyDown = [] { return g_fake->callTargetKey; };
  h.callTarget = [](uint32_t kind, uint32_t a) { g_fake->Call("call " + N(kind) + " " + N(a)); };
  h.agentDead = [](uint32_t a) { return a != 0 && a == g_fake->deadAgent; };
  h.agentKnown = [](uint32_t) { return true; };
  h.privileged = [] { return false; };
  h.gameMaster = [] { return g_fake->gameMaster; };
  h.pvpCharacter = [] { return g_fake->pvp; };
  // Follows the table's contract: false past the end, with kind and id left untouched. Input can
  // find the party's size only by asking until it gets false.
  h.partyMember = [](uint32_t position, uint32_t *kind, uint32_t *id) {
    if (position >= g_fake->party.size())
      return false;
    *kind = g_fake->party[position].first;
    *id = g_fake->party[position].second;
    return true;
  };
  h.partyCalledAgent = [] { return 0u; };
  h.commanderHero = [](uint32_t slot) { return slot < 7 ? g_fake->commanderHero[slot] : 0u; };
  // Agents of heroes are the hero id plus 500, so hero 5 acts as agent 505; 0 stays 0 for an empty
  // commander slot. Agent 505 is also the one owner with a pet, agent 77.
  h.heroAgent = [](uint32_t hero) { return hero ? hero + 500 : 0u; };
  h.petOf = [](uint32_t owner) { return owner == 505 ? 77u : 0u; };
  // Slot 7 is the one empty skill slot, which lets the last key of a hero's row show that a
  // missing skill is passed over.
  h.skillInSlot = [](uint32_t, uint32_t slot) { return slot != 7; };
  h.skillSlotActive = [](uint32_t, uint32_t) { return g_fake->skillActive; };
  h.heroToggleSkill = [](uint32_t a, uint32_t s) { g_fake->Call("toggle " + N(a) + " " + N(s)); };
  h.heroUseSkill = [](uint32_t a, uint32_t s, uint32_t t) {
    g_fake->Call("use " + N(a) + " " + N(s) + " " + N(t));
  };
  h.heroCancelSkill = [](uint32_t a, uint32_t s) { g_fake->Call("cancel " + N(a) + " " + N(s)); };
  h.skillUseHotKey = [](uint32_t a, uint32_t s) { g_fake->Call("skill " + N(a) + " " + N(s)); };
  h.actionCancel = [] { g_fake->Call("action cancel"); };
  h.syncPosition = [] { g_fake->Call("sync"); };
  h.dropBundle = [] { g_fake->Call("drop bundle"); };
  h.dropGold = [](uint32_t amount) { g_fake->Call("drop gold " + N(amount)); };
  h.dropItem = [](uint32_t item) { g_fake->Call("drop item " + N(item)); };
  h.dropItemCount = [](uint32_t item, uint32_t n) {
    g_fake->Call("drop item " + N(item) + " x" + N(n));
  };
  h.dialogSendValue = [](uint32_t a, uint32_t v) { g_fake->Call("send value " + N(a) + " " + N(v)); };
  h.sendChatText = [](const char16_t *) { g_fake->Call("chat text"); };
  h.quit = [] { g_fake->Call("quit"); };
  h.gold = [] { return g_fake->gold; };
  h.itemKnown = [](uint32_t item) { return item != 0; };
  h.itemFlags = [](uint32_t) { return g_fake->itemFlags; };
  h.itemQuantity = [](uint32_t) { return g_fake->quantity; };
  h.itemName = [](uint32_t) -> const char16_t * { return nullptr; };
  h.itemViewFlags = [](uint32_t) { return g_fake->itemViewFlags; };
  h.setNameMask = [](uint32_t mask) { g_fake->nameMask = mask; };
  h.prefSetFlag = [](uint32_t pref, uint32_t value) { g_fake->prefs[pref] = value; };
  return h;
}

// Starts from a copy of the table in force and replaces what input depends on, so services not
// named here keep working as they were. It must be called before the result is installed.
GmViewServices FakeServices() {
  GmViewServices s = GmViewSvc();
  s.isObserving = [] { return g_fake->observing; };
  s.cinematicPlays = [] { return g_fake->cinematic; };
  s.mapKind = [] { return g_fake->mapKind; };
  s.missionId = [] { return g_fake->missionId; };
  s.controlledAgent = [] { return CONTROLLED; };
  s.agentType = [](uint32_t) { return g_fake->agentType; };
  s.agentAllegiance = [](uint32_t) { return g_fake->allegiance; };
  s.missionType = [] { return g_fake->missionType; };
  s.missionFlags = [] { return g_fake->missionFlags; };
  s.missionChapter = [] { return g_fake->chapter; };
  s.nowMs = [] { return g_fake->now; };
  s.prefFlag = [](uint32_t pref) { return pref < 100 ? g_fake->prefs[pref] : 0u; };
  s.localPlayerId = [] { return PLAYER; };
  // Notes the filter and the point before answering, so tests can check which kinds of agents a
  // click looks for and where, apart from what it finds.
  s.pickAgent = [](uint32_t filter, const float point[2]) {
    g_fake->pickFilter = filter;
    g_fake->pickPoint[0] = point[0];
    g_fake->pickPoint[1] = point[1];
    return g_fake->picked;
  };
  return s;
}

// Movement stands still but for the walks it is asked for.
GmWalkHost FakeWalk() {
  // Copies the current movement table, then cuts it off from the world: the character rests at the
  // origin facing +x, and timers, markers and rotation do nothing. moveDirection and moveToPoint
  // are what leave a trace in the call list.
  GmWalkHost w = *GmWalkServices();
  w.nowMs = [] { return 1000u; };
  w.playerAgent = [](uint32_t p) { return p == PLAYER ? CONTROLLED : 0u; };
  w.agentValid = [](uint32_t a) { return a == CONTROLLED; };
  w.agentPosition = [](uint32_t, AgentPoint *out) { *out = {0, 0, 0, 0}; };
  w.agentVelocity = [](uint32_t, float out[3]) { out[0] = out[1] = out[2] = 0; };
  w.controlledFlag = [] { return 0u; };
  w.getFacing = [](float out[2]) { out[0] = 1, out[1] = 0; };
  w.setFacing = [](const float[2]) {};
  w.moveDirection = [](const float d[2], float, int32_t f, int32_t s, bool) {
    // The direction's x is rounded to a whole number, so small float differences cannot change the
    // recorded text.
    g_fake->Call("move dir " + std::to_string(f) + " " + std::to_string(s) + " " +
                 std::to_string((int)std::lround(d[0])));
  };
  w.moveToPoint = [](const AgentPoint &p) {
    g_fake->Call("move to " + std::to_string((int)p.x) + " " + std::to_string((int)p.y));
  };
  w.setRotation = [](float) {};
  w.syncPosition = [] {};
  w.viewDirection = [](float out[3]) { out[0] = 1, out[1] = 0, out[2] = 0; };
  w.setCameraMode = [](uint32_t, uint32_t) {};
  w.isFreeLook = [] { return false; };
  w.noteKeyMove = [] {};
  // Always hits, at the point the test chose. When a walk is missing from the call list, a rule
  // must have prevented it, not a ray that found no ground.
  w.castRay = [](const float[2], float hit[3], int32_t *plane) {
    for (int i = 0; i < 3; ++i)
      hit[i] = g_fake->hit[i];
    *plane = 0;
    return true;
  };
  w.showGroundMarker = [](const GmWalkPoint &) {};
  w.timerAdd = [](float, uint32_t) {};
  w.timerRemove = [](uint32_t) {};
  return w;
}

// The view's input as the game view hands it over; the screen effects it
// asks of its own switchboard are noted.
int32_t InputViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Caught before input sees it, since the view sends this message to itself. The record is an
  // effect number followed by a float; the float's bits are copied out with memcpy because the
  // words are read as integers.
  if (hdr->msgId == GM_MSG_STATE_EFFECT && param) {
    const uint32_t *words = (const uint32_t *)param;
    float strength;
    memcpy(&strength, words + 1, sizeof strength);
    g_fake->stateEffects.push_back({words[0], strength});
    return 1;
  }
  // Mirrors how the game view uses input: a message input reports as handled ends here, the rest
  // goes on to the frame's default handling.
  if (GmViewInputProc(hdr->frameId, hdr->msgId, param))
    return 1;
  return FrameBaseProc(hdr, param, extra);
}

// The broadcasts of input: selections, hints, commanders, templates.
constexpr uint32_t LISTENED[] = {UI_MSG_GAME_SELECT,         UI_MSG_GAME_SELECT_PLAYER,
                                 UI_MSG_GAME_HINT,           GM_MSG_HERO_COMMANDER_TOGGLE,
                                 GM_MSG_PET_COMMANDER_TOGGLE, UI_MSG_TRADE_WITH,
                                 UI_MSG_STOP_OBSERVING,      UI_MSG_TEMPLATE_SKILLS,
                                 UI_MSG_TEMPLATE_EQUIP,      UI_MSG_TEMPLATE_HIDE};
// Sorts broadcasts by how they carry their data. Agent selections go to selects; records are
// unpacked into words after the message id; single values are taken from the param pointer itself.
// Reading a single value as a record would dereference an agent number.
int32_t SelectListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_GAME_SELECT && param)
    g_fake->selects.push_back(*(const UiMsgGameSelect *)param);
  if (hdr->msgId == UI_MSG_GAME_SELECT_PLAYER && param) {
    const UiMsgGameSelect *s = (const UiMsgGameSelect *)param;
    g_fake->broadcasts.push_back({hdr->msgId, s->selectFlags, s->agent});
  } else if (hdr->msgId == UI_MSG_GAME_HINT && param) {
    const uint32_t *w = (const uint32_t *)param;
    g_fake->broadcasts.push_back({hdr->msgId, w[0], w[1], w[2], w[3], w[4]});
  } else if (hdr->msgId == UI_MSG_TEMPLATE_SKILLS || hdr->msgId == UI_MSG_TEMPLATE_EQUIP) {
    const uint32_t *w = (const uint32_t *)param;
    g_fake->broadcasts.push_back({hdr->msgId, w[0], w[1]});
  } else if (hdr->msgId != UI_MSG_GAME_SELECT) {
    // The frame also receives its own life-cycle messages, creation among them. The lookup keeps
    // those out of the list, so exact comparisons of broadcasts hold.
    for (uint32_t msg : LISTENED)
      if (msg == hdr->msgId)
        g_fake->broadcasts.push_back({hdr->msgId, (uint32_t)(uintptr_t)param});
  }
  return FrameBaseProc(hdr, param, extra);
}

// Builds a view with input attached, a listener, and fakes for the world around them. The helpers
// below wrap the raw message records, and most of them also require that input reports the message
// as handled.
class GmViewInputTest : public testing::Test {
protected:
  // The order matters: g_fake comes first because the fakes read it, the tables come before the
  // view because attaching already uses them, and the rig comes before any frame is created.
  void SetUp() override {
    g_fake = &m_fake;
    // The help guide's links build their addresses as they are made.
    UrlSetLanguage(LANGUAGE_ENGLISH);
    m_services = FakeServices();
    GmViewSetServices(&m_services);
    m_host = FakeHost();
    m_oldHost = GmViewInputSetHost(&m_host);
    m_dialogs = {};
    // Answers no for the start-menu types a test lists and yes for the others, so with an empty
    // list no dialog key is held back.
    m_dialogs.startMenuCanRun = [](uint32_t type) {
      for (uint32_t t : g_fake->unavailableMenus)
        if (t == type)
          return false;
      return true;
    };
    GmViewDialogSetServices(&m_dialogs);
    m_walk = FakeWalk();
    m_oldWalk = GmWalkSetHost(&m_walk);
    GmWalkReset();
    GmWalkSetPlayer(PLAYER);
    UiRigOptions options = FrameRigOptions();
    // Runs while the rig starts. The property context current at that moment is kept in a static,
    // which a lambda without captures can write, and the test later works under that context.
    options.start = [](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    // The test's own context is saved and the one from the rig's start made current, so code
    // called directly from the test sees the properties that start-up filled. TearDown puts the
    // saved one back.
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    // The floating dialogs remember whether they are open.
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    // The deck builder the keys open asks the mission client and keeps its
    // list positions in the game context.
    static const MissionCliHost MISSION_HOST = {};
    MissionCliSetHost(&MISSION_HOST);
    GmContextCreate();
    // With the game context the help guide opens its groups and their links.
    UrlSetLanguage(LANGUAGE_ENGLISH);
    // Has to precede GmViewInputAttach, which binds command codes; this table is what ties those
    // codes to the player's keys, so 'W' from the window can arrive as the walk command.
    FrameSetKeyRemapTable(CONST_KEY_BINDINGS, ConstKeyGetDefaultBindings());
    m_view = FrameCreate(0, 0x80, 1, InputViewProc, nullptr, nullptr);
    FrameSetRect(m_view, {0, 0}, {1024, 768});
    FrameSetMouseFlags(m_view, 47, 0);
    m_listener = FrameCreate(0, 0, 2, SelectListenerProc, nullptr, nullptr);
    // Broadcasts reach a frame for the messages it registered. A new message to be checked belongs
    // in LISTENED, which serves both here and as the filter in SelectListenerProc.
    for (uint32_t msg : LISTENED)
      FrameRegisterMessage(m_listener, msg);
    GmViewInputAttach(m_view);
    Step(16);
    // Drops whatever attaching and the first step asked of the fakes, so a test that compares the
    // list without clearing it starts from empty.
    m_fake.calls.clear();
  }
  // Frames go first, while the contexts and fakes their procedures may call still exist; g_fake is
  // cleared last for the same reason. The real tables return only after the movement state has
  // been reset against the fake one.
  void TearDown() override {
    FrameDestroy(m_view);
    FrameDestroy(m_listener);
    Step(16);
    GmContextDestroy();
    MissionCliSetHost(nullptr);
    UiCtlTestStopPrefs();
    PropContextSet(m_savedProps);
    m_rig.reset();
    // The view flags and the camera modes are not tied to a frame: their functions take no view.
    // Left set, a held-back interaction or a mouse look would carry over into the next test.
    GmViewModifyFlags(0, ~0u);
    GmCamSetMode(CAM_MODE_MOUSE_LOOK, 0);
    GmCamSetMode(CAM_MODE_FLY, 0);
    GmWalkReset();
    GmWalkSetHost(m_oldWalk);
    GmViewInputSetHost(m_oldHost);
    GmViewDialogSetServices(nullptr);
    GmViewSetServices(nullptr);
    g_fake = nullptr;
  }
  // Puts the property context back after the rig has run, so the code a test calls next still
  // finds the start-up properties.
  void Step(uint32_t ms) {
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  // Hands the record straight to input, past the frame system's hit test and capture. Coordinates
  // are already -1..1 of the view with y up, held is the mask of buttons down, and the last word
  // of the record is the modifier mask, 0 here.
  void Mouse(uint32_t msg, uint32_t button, uint32_t held, float x, float y,
             uint32_t doubleClick = 0) {
    FrameMouseMsg m = {button, doubleClick, x, y, 1, held, 0};
    EXPECT_TRUE(GmViewInputProc(m_view, msg, &m));
  }
  // Skips the remap table, so the key is a command code as input sees it, or a plain key for the
  // game master's tools.
  void Key(uint32_t msg, uint32_t key, uint32_t modifiers = 0) {
    FrameKeyRec k = {key, 0, modifiers};
    EXPECT_TRUE(GmViewInputProc(m_view, msg, &k));
  }
  void Press(uint32_t key, uint32_t modifiers = 0) {
    Key(FRAME_MSG_KEY_DOWN, key, modifiers);
    Key(FRAME_MSG_KEY_UP, key, modifiers);
  }
  // The preset of -7 is no valid answer, so a query that leaves the answer alone can be told from
  // one that refuses with 0.
  int32_t DragQuery(uint32_t type, const void *data, int32_t preset = -7) {
    int32_t answer = preset;
    FrameDragMsg drag = {0.25f, 0.5f, type, data, 0, &answer, 0, 0};
    EXPECT_TRUE(GmViewInputProc(m_view, FRAME_MSG_DRAG_OVER, &drag));
    return answer;
  }
  // Unlike a query, a drop carries the answer already given as a value and has no place to write a
  // new one. Passing 0 plays a drop that the query had refused.
  void Drop(uint32_t type, const void *data, int32_t answer) {
    FrameDragMsg drag = {0.25f, 0.5f, type, data, answer, nullptr, 0, 0};
    EXPECT_TRUE(GmViewInputProc(m_view, FRAME_MSG_DROP, &drag));
  }
  // Fills in the child's frame as the frame system would; it is 0 when no such child is open,
  // which lets a test confirm something without building its control. The result is not checked.
  void Notify(int32_t code, uint32_t id, void *a = nullptr) {
    FrameNotifyRec n = {FrameGetChild(m_view, code), code, id, a, nullptr};
    GmViewInputProc(m_view, FRAME_MSG_CHILD_NOTIFY, &n);
  }
  bool Open(int32_t code) { return FrameGetChild(m_view, code) != 0; }
  static inline PropContext *s_eventProps = nullptr;
  UiStringTable m_table;  // coded texts decode through it
  ScratchFolder m_scratch;
  PropContext *m_savedProps = nullptr;
  Fake m_fake;
  GmViewServices m_services = {};
  GmViewDialogServices m_dialogs = {};
  GmViewInputHost m_host = {};
  const GmViewInputHost *m_oldHost = nullptr;
  GmWalkHost m_walk = {};
  const GmWalkHost *m_oldWalk = nullptr;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_view = 0;
  uint32_t m_listener = 0;
};

// A left click picks at the point it was made, as -1..1 of the view with y
// up; an agent found is selected, else the character walks to the ground
// unless the world, the view or the mission rules that out.
TEST_F(GmViewInputTest, LeftClickSelectsAnAgentOrWalksToTheGround) {
  struct Case {
    const char *name;
    uint32_t picked;
    uint32_t doubleClick;
    bool observing;
    uint32_t viewFlags;
    uint32_t missionId;
    bool cinematic;
    std::vector<std::string> calls;
    uint32_t selectFlags;  // 0: no selection broadcast
  };
  const Case cases[] = {
      {"ground", 0, 0, false, 0, 12, false, {"move to 300 200"}, 0},
      {"agent", 9, 0, false, 0, 12, false, {"target 9", "report 9"}, 2},
      {"agent, double", 9, 1, false, 0, 12, false, {"target 9", "report 9", "act 1 9"}, 3},
      {"ground, observing", 0, 0, true, 0, 12, false, {}, 0},
      {"ground, no click moves", 0, 0, false, GM_VIEW_FLAG_NO_CLICK_MOVE, 12, false, {}, 0},
      {"ground, interaction held", 0, 0, false, GM_VIEW_FLAG_NO_INTERACT, 12, false, {}, 0},
      {"ground, mission without", 0, 0, false, 0, 467, false, {}, 0},
      {"ground, cinematic", 0, 0, false, 0, 12, true, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_fake.picked = c.picked;
    m_fake.observing = c.observing;
    m_fake.missionId = c.missionId;
    m_fake.cinematic = c.cinematic;
    m_fake.calls.clear();
    m_fake.selects.clear();
    m_fake.pickFilter = 0;
    GmViewModifyFlags(c.viewFlags, ~0u);
    // Each case starts without a walk left over from the one before, which could otherwise change
    // what the next ground click asks for.
    GmWalkStopSend();
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 1, 0.5f, -0.5f, c.doubleClick);
    Mouse(FRAME_MSG_MOUSE_UP, 0, 0, 0.5f, -0.5f);
    EXPECT_EQ(m_fake.calls, c.calls);
    // The broadcast carries 2 for a click and 3 for a double click, which is FLAG_DUE_TO_CLICK
    // joined with FLAG_DBL_CLICK. Ground clicks must send nothing at all, even when they walk.
    if (c.selectFlags) {
      ASSERT_EQ(m_fake.selects.size(), 1u);
      EXPECT_EQ(m_fake.selects[0].selectFlags, c.selectFlags);
      EXPECT_EQ(m_fake.selects[0].agent, c.picked);
    } else {
      EXPECT_TRUE(m_fake.selects.empty());
    }
    // In a cinematic the click never gets as far as the pick, so the point would still be that of
    // an earlier case.
    if (!c.cinematic) {
      // The two filters are 0x40026db and 0x60026db: observing takes out the bit 0x2000000 and
      // changes nothing else.
      EXPECT_EQ(m_fake.pickFilter, c.observing ? 67118811u : 100673243u);
      EXPECT_FLOAT_EQ(m_fake.pickPoint[0], 0.5f);
      EXPECT_FLOAT_EQ(m_fake.pickPoint[1], -0.5f);
    }
  }
}

// The player's own keys and buttons, from the window through the frame
// system: W walks while held, the right button turns the camera while held,
// a click on the ground walks there.
TEST_F(GmViewInputTest, KeysAndButtonsFromTheWindowReachTheView) {
  GmWalkState state;
  m_rig->Key('W', true);
  Step(16);
  GmWalkGetState(&state);
  EXPECT_TRUE(state.keyForward);
  m_rig->Key('W', false);
  Step(16);
  GmWalkGetState(&state);
  EXPECT_FALSE(state.keyForward);

  // Button 2 is the right one. The camera turns for as long as it is down, so the mode is checked
  // both during the hold and after the release.
  m_rig->ButtonDown(2, 500, 300);
  Step(16);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_MOUSE_LOOK), 1u);
  // The left button while the right is held steers: no pick, no walk.
  m_rig->ButtonDown(0, 500, 300);
  Step(16);
  // No click has been made yet in this test, so a filter of 0 shows that the left press was taken
  // as steering before any pick.
  EXPECT_EQ(m_fake.pickFilter, 0u);
  EXPECT_TRUE(m_fake.calls.empty());
  m_rig->ButtonUp(0, 500, 300);
  m_rig->ButtonUp(2, 500, 300);
  Step(16);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_MOUSE_LOOK), 0u);

  m_fake.calls.clear();
  // The window point at 0.75, 0.25 of the view becomes 0.75 * 2 - 1 = 0.5 and 0.25 * 2 - 1 = -0.5.
  // The trip through pixels costs some precision, hence the tolerance below.
  WinPoint at = m_rig->UiToPixel(0.75f, 0.25f);
  m_rig->Click(0, at.x, at.y);
  Step(16);
  EXPECT_EQ(m_fake.calls, std::vector<std::string>{"move to 300 200"});
  EXPECT_NEAR(m_fake.pickPoint[0], 0.5f, 0.01f);
  EXPECT_NEAR(m_fake.pickPoint[1], -0.5f, 0.01f);
}

// The view may open before the player is known: the character handed over
// starts movement, and the view still sees the message.
TEST_F(GmViewInputTest, ControlledCharacterStartsMovement) {
  GmWalkSetPlayer(0);
  uint32_t agent = CONTROLLED;
  // The agent travels as the param itself, not as a pointer to it. False is required because input
  // only listens in on this message and the view has its own work to do with it.
  EXPECT_FALSE(GmViewInputProc(m_view, 0x10000022, (void *)(uintptr_t)agent));
  GmWalkState state;
  GmWalkGetState(&state);
  EXPECT_EQ(state.player, PLAYER);
  GmWalkSetPlayer(0);
  // An observer does not steer the character, so the same message must leave the movement player
  // at 0.
  m_fake.observing = true;
  GmViewInputProc(m_view, 0x10000022, (void *)(uintptr_t)agent);
  GmWalkGetState(&state);
  EXPECT_EQ(state.player, 0u);
}

// One pass observes and the other plays a cinematic, so each condition must stop the walk by
// itself. The key messages still count as handled, as the helper demands; they merely do not set
// the movement state.
TEST_F(GmViewInputTest, MovementKeysWaitOutObserversAndCinematics) {
  GmWalkState state;
  for (bool observing : {true, false}) {
    m_fake.observing = observing;
    m_fake.cinematic = !observing;
    Key(FRAME_MSG_KEY_DOWN, WALK_CMD_FORWARD);
    GmWalkGetState(&state);
    EXPECT_FALSE(state.keyForward) << observing;
    Key(FRAME_MSG_KEY_UP, WALK_CMD_FORWARD);
  }
}

// In a game map the cycling keys look for 8200 (0x2008), in an outpost for 33554433 (0x2000001).
// Modifier bit 4 turns the direction round: 149 goes forward and 158 back, and with the bit each
// does the other's work. Comparing the whole list also shows that the release asks for nothing.
TEST_F(GmViewInputTest, TargetKeysUseTheFilterOfTheMap) {
  struct Case {
    uint32_t mapKind;
    uint32_t key;
    uint32_t modifiers;
    const char *call;
  };
  const Case cases[] = {
      {1, 149, 0, "next 8200"},         {0, 149, 0, "next 33554433"},
      {1, 149, 4, "previous 8200"},     {1, 158, 0, "previous 8200"},
      {1, 158, 4, "next 8200"},         {0, 147, 0, "nearest 33554433"},
      {1, 305, 0, "right 8200"},        {1, 306, 0, "left 8200"},
      {1, 227, 0, "target 0"},          {1, 160, 0, "target 40"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.mapKind));
    m_fake.mapKind = c.mapKind;
    m_fake.calls.clear();
    Key(FRAME_MSG_KEY_DOWN, c.key, c.modifiers);
    Key(FRAME_MSG_KEY_UP, c.key, c.modifiers);
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{c.call});
  }
}

// A selection makes the target and reports it; a double click acts on it,
// but not while key 208 holds interaction back.
TEST_F(GmViewInputTest, SelectionTargetsReportsAndActsOnDoubleClick) {
  struct Case {
    uint32_t flags;
    bool hold208;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {2, false, {"target 9", "report 9"}},
      {3, false, {"target 9", "report 9", "act 1 9"}},
      {4, false, {"target 9", "report 9"}},
      {3, true, {"target 9"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + (c.hold208 ? " held" : ""));
    // Pressed before the list is cleared, so only the selection itself is compared. While the key
    // is down the target is still set, but it is neither reported nor acted on.
    if (c.hold208)
      Key(FRAME_MSG_KEY_DOWN, 208);
    m_fake.calls.clear();
    UiMsgGameSelect select = {c.flags, 9};
    EXPECT_TRUE(GmViewInputProc(m_view, UI_MSG_GAME_SELECT, &select));
    EXPECT_EQ(m_fake.calls, c.calls);
    if (c.hold208)
      Key(FRAME_MSG_KEY_UP, 208);
    // Checked after every case: the release has to lift the flag, or later clicks would go on
    // selecting without acting.
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_NO_INTERACT);
  }
  // The player's form selects the player's agent.
  m_fake.calls.clear();
  // Player 5 becomes agent 105 through the fake. The fake allows reports of agents but not of
  // players, so the report names the agent.
  UiMsgGameSelect player = {4, 5};
  EXPECT_TRUE(GmViewInputProc(m_view, UI_MSG_GAME_SELECT_PLAYER, &player));
  EXPECT_EQ(m_fake.calls, (std::vector<std::string>{"target 105", "report 105"}));
}

// Which clicks and keys act on an agent, and with which world action.
TEST_F(GmViewInputTest, InteractionFollowsTheClickTheTargetAndTheView) {
  struct Case {
    const char *name;
    uint32_t flags;  // selectFlags of the call
    uint32_t alternative;
    uint32_t type, allegiance, defaultAction;
    uint32_t viewFlags;
    uint32_t dead;  // agent reported dead
    bool callKey;
    std::vector<std::string> calls;
  };
  // Numbers in the results are world actions. A single click on a character acts for allegiance 3
  // and 6 and merely selects for 1, 2, 4 and 5, while an item acts at once. Default action 6 means
  // there is none, so with the call key held a live agent is called with kind 10 and a dead one
  // with kind 0. The interact key replaces attack and action 2 by 1 but leaves trade, 4, as it is.
  const Case cases[] = {
      {"single click on a friend selects", 2, 0, 219, 1, 1, 0, 0, false, {}},
      {"single click on an ally selects", 2, 0, 219, 2, 0, 0, 0, false, {}},
      {"single click on a neutral selects", 2, 0, 219, 4, 1, 0, 0, false, {}},
      {"single click on a minion selects", 2, 0, 219, 5, 1, 0, 0, false, {}},
      {"double click on a friend acts", 3, 0, 219, 1, 1, 0, 0, false, {"act 1 9"}},
      {"single click on an enemy acts", 2, 0, 219, 3, 0, 0, 0, false, {"act 0 9 single"}},
      {"single click on a spirit acts", 2, 0, 219, 6, 2, 0, 0, false, {"act 2 9 single"}},
      {"single click on an item acts", 2, 0, 512, 0, 5, 0, 0, false, {"act 5 9 single"}},
      {"single clicks only select", 2, 0, 219, 3, 0, GM_VIEW_FLAG_SELECT_ONLY, 0, false, {}},
      {"keys still act with single clicks off", 0, 0, 219, 3, 0, GM_VIEW_FLAG_SELECT_ONLY, 0,
       false, {"act 0 9"}},
      {"held back by key 208", 3, 0, 219, 3, 0, GM_VIEW_FLAG_NO_INTERACT, 0, false, {}},
      {"the player dead", 3, 0, 219, 3, 0, 0, CONTROLLED, false, {}},
      {"nothing to do, call key held", 0, 0, 219, 1, 6, 0, 0, true, {"call 10 9"}},
      {"dead agent, call key held", 0, 0, 219, 1, 6, 0, 9, true, {"call 0 9"}},
      {"single click, call key held", 2, 0, 219, 1, 1, 0, 0, true, {}},
      {"interact key never attacks", 0, 1, 219, 3, 0, 0, 0, false, {"act 1 9"}},
      {"interact key keeps a trade", 0, 1, 219, 1, 4, 0, 0, false, {"act 4 9"}},
      {"interact key on a spirit", 0, 1, 219, 6, 2, 0, 0, false, {"act 1 9"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_fake.agentType = c.type;
    m_fake.allegiance = c.allegiance;
    m_fake.defaultAction = c.defaultAction;
    m_fake.deadAgent = c.dead;
    m_fake.callTargetKey = c.callKey;
    GmViewModifyFlags(c.viewFlags, ~0u);
    m_fake.calls.clear();
    GmViewInteract(9, c.alternative, c.flags);
    EXPECT_EQ(m_fake.calls, c.calls);
  }
  // The controlled character itself is never acted on.
  GmViewModifyFlags(0, ~0u);
  m_fake.calls.clear();
  GmViewInteract(CONTROLLED, 0, 3);
  EXPECT_TRUE(m_fake.calls.empty());
}

// Guards two preconditions of GmViewInteract: a double click must also carry FLAG_DUE_TO_CLICK,
// and a selection marked FLAG_NO_INTERACT must not be passed on to it. The text is matched against
// the fault's message, so it has to name the flag.
TEST_F(GmViewInputTest, DoubleClickWithoutClickIsAFault) {
  EXPECT_DEATH(GmViewInteract(9, 0, UiMsgGameSelect::FLAG_DBL_CLICK), "FLAG_DBL_CLICK");
  EXPECT_DEATH(GmViewInteract(9, 0, UiMsgGameSelect::FLAG_NO_INTERACT), "FLAG_NO_INTERACT");
}

// Five attack clicks in quick succession, where fighting needs a weapon
// drawn, bring up the hint once; the counter then starts again.
TEST_F(GmViewInputTest, RepeatedAttackClicksBringTheHint) {
  struct Case {
    uint32_t missionType, missionFlags;
    bool hidden;
    bool hint;
  };
  // Mission types 7 and 11 count attack clicks here, type 4 does not, and mission flag 0x40000
  // switches counting off. With the hint control hidden the clicks still count, but the fifth
  // brings nothing.
  const Case cases[] = {
      {7, 0, false, true},  {11, 0x1, false, true}, {7, 0x40000, false, false},
      {4, 0, false, false}, {7, 0, true, false},
  };
  m_fake.allegiance = 3;
  m_fake.defaultAction = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.missionType) + " " + std::to_string(c.missionFlags) +
                 (c.hidden ? " hidden" : ""));
    m_fake.missionType = c.missionType;
    m_fake.missionFlags = c.missionFlags;
    GmViewSetControlShown(m_view, CONTROL_HINT, !c.hidden, SHOW_TYPE_CUSTOMIZE);
    *GmViewInteractAttempts() = 0;
    m_fake.broadcasts.clear();
    // Repeats the counting rule for this table alone: the hidden case counts too, which is why the
    // hidden field is left out.
    bool counted = c.missionType != 4 && !(c.missionFlags & 0x40000);
    for (int i = 0; i < 4; ++i)
      GmViewInteract(9, 0, 3);
    EXPECT_TRUE(m_fake.broadcasts.empty());
    EXPECT_EQ(*GmViewInteractAttempts(), counted ? 4.0f : 0.0f);
    GmViewInteract(9, 0, 3);
    if (c.hint)
      EXPECT_EQ(m_fake.broadcasts,
                (std::vector<std::vector<uint32_t>>{{0x100000df, 0x10000000, 2243, 0, 15000, 18}}));
    else
      EXPECT_TRUE(m_fake.broadcasts.empty());
    // Zero for three reasons: the hint was shown and the counter restarted, the hint was hidden
    // and it restarted all the same, or nothing was ever counted.
    EXPECT_EQ(*GmViewInteractAttempts(), 0.0f);
  }
  GmViewSetControlShown(m_view, CONTROL_HINT, true, SHOW_TYPE_CUSTOMIZE);
  // Four clicks, then a fifth after the counter decayed below four: no hint.
  m_fake.missionType = 7;
  m_fake.missionFlags = 0;
  *GmViewInteractAttempts() = 0;
  m_fake.broadcasts.clear();
  for (int i = 0; i < 4; ++i)
    GmViewInteract(9, 0, 3);
  EXPECT_EQ(*GmViewInteractAttempts(), 4.0f);
  *GmViewInteractAttempts() -= 1.5f;
  // The counter goes from 4 to 2.5 by the decay and to 3.5 by this click, short of the five that
  // bring the hint.
  GmViewInteract(9, 0, 3);
  EXPECT_TRUE(m_fake.broadcasts.empty());
}

// Keys that toggle a floating dialog: a press opens it, the next closes it.
TEST_F(GmViewInputTest, DialogKeysToggleTheirDialogs) {
  struct Case {
    uint32_t key;
    uint32_t dialog;
  };
  const Case cases[] = {{138, 8},  {139, 17}, {142, 39}, {143, 10}, {182, 23}, {184, 19},
                        {185, 13}, {186, 14}, {189, 41}, {228, 16}, {253, 28}, {194, 26}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    // Floating dialogs are children of the view at 18 plus their number, so dialog 8 of key 138 is
    // child 26.
    int32_t code = 18 + (int32_t)c.dialog;
    Press(c.key);
    EXPECT_TRUE(Open(code));
    Press(c.key);
    EXPECT_FALSE(Open(code));
  }
  // A key whose start-menu entries are all unavailable does nothing.
  m_fake.unavailableMenus = {7};
  Press(139);
  EXPECT_FALSE(Open(18 + 17));
  m_fake.unavailableMenus.clear();
  // The PvP item window opens for PvP characters in outposts only.
  m_fake.mapKind = 1;
  // Being a PvP character is not enough: the first press comes in a game map and must leave the
  // window shut, the second in an outpost opens it.
  m_fake.pvp = true;
  Press(218);
  EXPECT_FALSE(Open(18 + 38));
  m_fake.mapKind = 0;
  Press(218);
  EXPECT_TRUE(Open(18 + 38));
}

// Key 302 lets go of a manual target first; only without one does it close
// the floating dialogs, and the trade dialog stays.
TEST_F(GmViewInputTest, ClearKeyDropsTheTargetBeforeClosingDialogs) {
  GmViewDialogShow(m_view, 8, true, nullptr);
  GmViewDialogShow(m_view, 53, true, nullptr);
  m_fake.manualTarget = 9;
  Press(302);
  EXPECT_EQ(m_fake.calls, (std::vector<std::string>{"clear cycle", "target 0", "highlight 0"}));
  EXPECT_TRUE(Open(18 + 8));
  // Cleared by hand, since the fake only records "target 0". The second press then finds no manual
  // target and goes on to the dialogs, without any further request to the fakes.
  m_fake.manualTarget = 0;
  m_fake.calls.clear();
  Press(302);
  EXPECT_TRUE(m_fake.calls.empty());
  EXPECT_FALSE(Open(18 + 8));
  EXPECT_TRUE(Open(18 + 53));
}

// Filters again follow the place: key 188 loses the bit 0x2000000 when observing and asks for 160
// in an outpost. Filter 0x1000600 contains 0x200 and 0x400, the item and gadget types. Keys 164 to
// 171 map to skill slots 0 to 7, so 171 - 164 = 7 fires the last slot. Cancelling asks for two
// things in a fixed order, the cancel and then the position sync.
TEST_F(GmViewInputTest, TargetAndActionKeys) {
  struct Case {
    uint32_t key;
    uint32_t modifiers;
    bool observing;
    uint32_t mapKind;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {188, 0, false, 1, {"nearest 167772307"}},  // 0xa000093
      {188, 0, true, 1, {"nearest 134217875"}},   // 0x8000093
      {188, 0, false, 0, {"nearest 160"}},
      {195, 0, false, 1, {"nearest 16778752"}},   // 0x1000600
      {196, 0, false, 1, {"next 16778752"}},
      {196, 4, false, 1, {"previous 16778752"}},
      {197, 0, false, 1, {"previous 16778752"}},
      {164, 0, false, 1, {"skill 40 0"}},
      {171, 0, false, 1, {"skill 40 7"}},
      {175, 0, false, 1, {"action cancel", "sync"}},
      {205, 0, false, 1, {"drop bundle"}},
      {128, 0, false, 1, {"act 1 9"}},
  };
  m_fake.target = 9;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    m_fake.observing = c.observing;
    m_fake.mapKind = c.mapKind;
    m_fake.calls.clear();
    Press(c.key, c.modifiers);
    EXPECT_EQ(m_fake.calls, c.calls);
  }
  // Nothing reaches the table during a cinematic.
  m_fake.observing = false;
  m_fake.cinematic = true;
  m_fake.calls.clear();
  // Key 128 acted on target 9 in the table above; here the target is the same, so the cinematic
  // alone keeps it quiet.
  Press(128);
  EXPECT_TRUE(m_fake.calls.empty());
}

// Hero skill keys: a row of eight per commander slot; key 208 turns them
// into toggles, and only game maps use or cancel.
TEST_F(GmViewInputTest, HeroSkillKeysUseTheCommandersHero) {
  m_fake.commanderHero[0] = 5;
  m_fake.commanderHero[3] = 6;
  m_fake.commanderHero[6] = 38;
  m_fake.target = 9;
  struct Case {
    uint32_t key;
    bool hold208;
    uint32_t mapKind;
    bool active;
    std::vector<std::string> calls;
  };
  // The rows are not one unbroken block. Commander 0 starts at 229 and commander 1 at 237, but
  // commander 3 starts at 262, after other commands such as 253, which opens a dialog. From there
  // it is eight keys a row again, so 286 = 262 + 3 * 8 is the first skill of commander 6.
  const Case cases[] = {
      {229, false, 1, false, {"use 505 0 9"}},
      {236, false, 1, false, {}},  // slot 7 holds no skill
      {230, false, 1, true, {"cancel 505 1"}},
      {230, false, 0, false, {}},
      {230, true, 0, false, {"toggle 505 1"}},
      {262, false, 1, false, {"use 506 0 9"}},
      {269, true, 1, false, {}},
      {237, false, 1, false, {}},  // commander 1 holds no hero
      {286, false, 1, false, {}},  // hero 38 is no hero
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    // The fake would give hero 38 the agent 538, so the empty result for key 286 has to come from
    // input's own check of the hero id.
    m_fake.mapKind = c.mapKind;
    m_fake.skillActive = c.active;
    if (c.hold208)
      Key(FRAME_MSG_KEY_DOWN, 208);
    m_fake.calls.clear();
    Press(c.key);
    if (c.hold208)
      Key(FRAME_MSG_KEY_UP, 208);
    EXPECT_EQ(m_fake.calls, c.calls);
  }
  // Commander and pet keys name the slot's hero and its pet.
  m_fake.broadcasts.clear();
  Press(220);
  Press(294);
  Press(224);
  // Commander 1 has no hero and so no pet; this key must add nothing, which leaves three
  // broadcasts for four presses.
  Press(225);
  EXPECT_EQ(m_fake.broadcasts,
            (std::vector<std::vector<uint32_t>>{{0x10000199, 5}, {0x10000199, 6}, {0x100001af, 77}}));
}

// Name groups: held keys invert the preference, releasing restores it, and
// the mask follows the map and observing.
TEST_F(GmViewInputTest, NameDisplayKeysSetTheMask) {
  struct Case {
    uint32_t key;
    uint32_t mapKind;
    bool observing;
    uint32_t prefA, prefB;
    uint32_t held, released;
  };
  // Key 137 drives group A, 148 group B and 304 both. Key 304 does not invert but shows both
  // groups: with B preferred, holding it still gives 0xa000693 | 8200, and releasing it returns to
  // 8200. Observing takes the bit 0x2000000 out of group A, and in an outpost the group becomes
  // 1696 (0x6a0).
  const Case cases[] = {
      {137, 1, false, 0, 0, 0xa000693, 0},
      {137, 1, true, 0, 0, 0x8000693, 0},
      {137, 0, false, 0, 0, 1696, 0},
      {137, 1, false, 1, 0, 0, 0xa000693},
      {148, 1, false, 0, 0, 8200, 0},
      {148, 0, false, 0, 1, 0, 0x2000001},
      {304, 1, false, 0, 0, 0xa000693 | 8200, 0},
      {304, 1, false, 0, 1, 0xa000693 | 8200, 8200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.mapKind));
    m_fake.mapKind = c.mapKind;
    m_fake.observing = c.observing;
    m_fake.prefs[89] = c.prefA;
    m_fake.prefs[90] = c.prefB;
    // The current display is kept in the view flags, so they are set to match the preferences;
    // input would otherwise start from a display that contradicts them.
    GmViewModifyFlags((c.prefA ? GM_VIEW_FLAG_NAMES_A : 0u) | (c.prefB ? GM_VIEW_FLAG_NAMES_B : 0u),
                      ~0u);
    Key(FRAME_MSG_KEY_DOWN, c.key);
    EXPECT_EQ(m_fake.nameMask, c.held);
    Key(FRAME_MSG_KEY_UP, c.key);
    EXPECT_EQ(m_fake.nameMask, c.released);
  }
}

// Party keys select members without acting on them: players by their
// player id, others by agent; the step keys skip members out of reach.
TEST_F(GmViewInputTest, PartyKeysSelectMembers) {
  // Player 7 is the local player (agent 40 through the fake: 7 + 100 is
  // not valid, so the controlled agent stands for it below).
  m_fake.party = {{0, 7}, {1, 0}, {1, 301}, {0, 8}, {2, 55}};
  // Lets input recognise the controlled agent as player 7 and so find its own place in the party,
  // from which the step keys start.
  m_host.agentPlayerId = [](uint32_t a) { return a == CONTROLLED ? PLAYER : 0u; };
  // Player 8 is reachable because its agent is 8 + 100 = 108, while agent 55 and agent 0 are out
  // of reach for the step keys.
  m_host.agentValid = [](uint32_t a) { return a == CONTROLLED || a == 301 || a == 108; };
  GmViewInputSetHost(&m_host);
  m_fake.broadcasts.clear();
  m_fake.selects.clear();
  // Key 150 is the first member, so 152 is the third and 154 the fifth. The ninth member has key
  // 198, away from that row, because 158 already cycles targets.
  Press(150);  // player 7
  Press(152);  // agent 301
  Press(154);  // kind 2: nothing
  Press(198);  // member 8: none
  ASSERT_EQ(m_fake.selects.size(), 1u);
  EXPECT_EQ(m_fake.selects[0].selectFlags, 4u);
  EXPECT_EQ(m_fake.selects[0].agent, 301u);
  EXPECT_EQ(m_fake.broadcasts[0], (std::vector<uint32_t>{0x100000b2, 4, 7}));

  // From the player forward: agent 0 is skipped, 301 is next.
  m_fake.selects.clear();
  m_fake.broadcasts.clear();
  Press(202);
  ASSERT_EQ(m_fake.selects.size(), 1u);
  EXPECT_EQ(m_fake.selects[0].agent, 301u);
  // Backward from the player wraps past kind 2 (its agent 55 is not valid)
  // to player 8.
  Press(202, 4);
  EXPECT_EQ(m_fake.broadcasts.back(), (std::vector<uint32_t>{0x100000b2, 4, 8}));
  // Dead, the walk starts at the target and skips nothing.
  m_fake.deadAgent = CONTROLLED;
  // Member 301 is the third in the list, so one step back reaches the second, whose agent is 0. A
  // living player would pass over it; here it is selected as it is.
  m_fake.target = 301;
  m_fake.selects.clear();
  Press(202, 4);
  ASSERT_EQ(m_fake.selects.size(), 1u);
  EXPECT_EQ(m_fake.selects[0].agent, 0u);
}

// The drop query answers by drag type and where play is.
TEST_F(GmViewInputTest, DragQueryAnswersByTypeAndMap) {
  struct Case {
    const char *name;
    uint32_t type;
    uint32_t mapKind;
    bool cinematic;
    uint32_t itemFlags;
    uint32_t payload[3];
    int32_t answer;
  };
  // An answer of 0 refuses the drop, and types 3, 5, 6, 7 and 8 accept with 5. Items and gold are
  // taken in game maps outside cinematics, type 8 in outposts unless its third word is 8. Item
  // flag 0x100 keeps an item from being dropped. Type 2 is left unanswered, so the preset of -7
  // survives.
  const Case cases[] = {
      {"anything", 0, 1, false, 0, {}, 1},
      {"gold in a game map", 3, 1, false, 0, {}, 5},
      {"gold in an outpost", 3, 0, false, 0, {}, 0},
      {"gold in a cinematic", 3, 1, true, 0, {}, 0},
      {"item", 5, 1, false, 0, {12}, 5},
      {"item kept", 5, 1, false, 0x100, {12}, 0},
      {"item in an outpost", 5, 0, false, 0, {12}, 0},
      {"bag", 6, 1, false, 0, {13}, 5},
      {"bag without item", 6, 1, false, 0, {0}, 0},
      {"book page", 1, 1, false, 0, {}, 0},
      {"type 7", 7, 0, false, 0, {}, 5},
      {"type 8 in an outpost", 8, 0, false, 0, {0, 0, 3}, 5},
      {"type 8 word 8", 8, 0, false, 0, {0, 0, 8}, 0},
      {"type 8 in a game map", 8, 1, false, 0, {0, 0, 3}, 0},
      {"type 9", 9, 1, false, 0, {}, 9},
      {"type 10", 10, 1, false, 0, {}, 10},
      {"other types leave the answer", 2, 1, false, 0, {}, -7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_fake.mapKind = c.mapKind;
    m_fake.cinematic = c.cinematic;
    m_fake.itemFlags = c.itemFlags;
    EXPECT_EQ(DragQuery(c.type, c.payload), c.answer);
  }
  // Hovering with a payload: the highlighted item must take it.
  m_fake.cinematic = false;
  GmViewModifyFlags(0, ~0u);
  // Agent 31 under the cursor is an item whose view flags contain 0x10, and the payload is
  // accepted with the type's own number, 15. With flag 0x8 instead, or with a character under the
  // cursor, the answer is 0.
  m_fake.highlight = 31;
  m_fake.agentType = 512;
  uint32_t value = 4;
  m_fake.itemViewFlags = 0x10;
  EXPECT_EQ(DragQuery(15, &value), 15);
  EXPECT_EQ(GmViewGetFlags() & 0x301u, 0x301u);
  float hover[2];
  // The query stores the drag point as the hover point, so the view can highlight what lies under
  // a payload although no ordinary mouse move arrives during a drag.
  GmViewGetHoverPoint(hover);
  EXPECT_FLOAT_EQ(hover[0], 0.25f);
  EXPECT_FLOAT_EQ(hover[1], 0.5f);
  m_fake.itemViewFlags = 0x8;
  EXPECT_EQ(DragQuery(15, &value), 0);
  m_fake.itemViewFlags = 0x10;
  m_fake.agentType = 219;
  EXPECT_EQ(DragQuery(15, &value), 0);
  m_fake.agentType = 512;
  // The drop sends the payload's value to the highlighted agent. The list was empty since SetUp,
  // so this also shows that none of the queries above sent anything.
  Drop(15, &value, 15);
  EXPECT_EQ(m_fake.calls, std::vector<std::string>{"send value 31 4"});
}

// What a drop on the world asks for: a single gold piece or item goes at
// once, amounts and stacks ask how many, and a drop just after a trade asks
// whether it was meant.
TEST_F(GmViewInputTest, DropsAskBeforeLettingGo) {
  // Static because the recording procedure below is a plain function pointer without captures, and
  // cleared at once because a static outlives a repeated run of the test.
  static std::vector<std::vector<uint32_t>> s_created;
  s_created.clear();
  // The create message's param points at a pointer to the create record. The first two words are
  // noted with the child's code: prompt and button text for gold, item id and button text for
  // items. This checks the records without building the real dialogs.
  auto record = [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    if (hdr->msgId == FRAME_MSG_CREATE && param && *(void **)param) {
      const uint32_t *w = *(const uint32_t *const *)param;
      s_created.push_back({w[0], w[1], hdr->frameId ? (uint32_t)FrameGetCode(hdr->frameId) : 0u});
    }
    return FrameDefProc(hdr, param, extra);
  };
  FrameProc oldGold = GmViewSetChildProc(CONTROL_GOLD_DROP, record);
  FrameProc oldItem = GmViewSetChildProc(CONTROL_ITEM_DROP, record);

  m_fake.gold = 1;
  Drop(3, nullptr, 5);
  EXPECT_EQ(m_fake.calls, std::vector<std::string>{"drop gold 1"});
  m_fake.gold = 500;
  Drop(3, nullptr, 5);
  // The answer 0 marks a refused drop. The creation list at the end holds a single gold dialog,
  // which shows that this call opened none.
  Drop(3, nullptr, 0);  // refused: no drop
  ASSERT_TRUE(Open(CONTROL_GOLD_DROP));
  uint32_t amount = 250;
  Notify(CONTROL_GOLD_DROP, 6, &amount);

  m_fake.calls.clear();
  m_fake.quantity = 3;
  uint32_t item = 12;
  Drop(5, &item, 5);
  ASSERT_TRUE(Open(CONTROL_ITEM_DROP));
  // The item dialog confirms with two words, the item and the count, so a part of the stack of
  // three can be dropped.
  uint32_t part[2] = {12, 2};
  Notify(CONTROL_ITEM_DROP, 6, part);
  EXPECT_EQ(m_fake.calls, std::vector<std::string>{"drop item 12 x2"});
  EXPECT_EQ(s_created, (std::vector<std::vector<uint32_t>>{{809, 808, 105}, {12, 806, 106}}));

  // A single item: within a minute of the last trade event it asks.
  m_fake.quantity = 1;
  struct Case {
    uint32_t sinceTrade;
    bool asks;
  };
  // The limit is exclusive: 59999 ms after the last trade event still asks, 60000 no longer does,
  // and the very moment of the event, 0, asks as well.
  for (const Case &c : {Case{59999, true}, Case{60000, false}, Case{0, true}}) {
    SCOPED_TRACE(c.sinceTrade);
    m_fake.now = GmViewGetLastTradeEvent() + c.sinceTrade;
    m_fake.calls.clear();
    // Removes the question of the case before, so the child found below can only be the one this
    // drop opened.
    GmViewDestroyAllChildren(m_view, CONTROL_DROP_QUESTION);
    Drop(6, &item, 5);
    uint32_t question = FrameGetChild(m_view, CONTROL_DROP_QUESTION);
    if (!c.asks) {
      EXPECT_EQ(m_fake.calls, std::vector<std::string>{"drop item 12"});
      EXPECT_EQ(question, 0u);
      continue;
    }
    EXPECT_TRUE(m_fake.calls.empty());
    ASSERT_NE(question, 0u);
    // The question keeps the item id in its user data, which is how the later confirmation knows
    // what to drop; the notification itself brings no data.
    EXPECT_EQ(FrameGetUserData(question), 12u);
    Notify(CONTROL_DROP_QUESTION, 7);  // cancelled
    EXPECT_TRUE(m_fake.calls.empty());
    // Code 11 is the confirmation. The cancel before it must not have dropped anything, and now
    // the item goes exactly once.
    Notify(CONTROL_DROP_QUESTION, 11);
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{"drop item 12"});
  }
  GmViewSetChildProc(CONTROL_GOLD_DROP, oldGold);
  GmViewSetChildProc(CONTROL_ITEM_DROP, oldItem);
}

// The question names the item and says why it asks: a trade under way, as
// the trade dialog says, or one that just ended.
TEST_F(GmViewInputTest, DropQuestionSaysWhyItAsks) {
  m_table.Set(0, 20, u"Sword");
  m_table.Set(0, 1111, u"Trading: drop %str1%?");
  m_table.Set(0, 1112, u"Just traded: drop %str1%?");
  m_host.itemName = [](uint32_t) -> const char16_t * {
    // A coded text of one word that refers to entry 20 of the string table, followed by the
    // terminator. Decoding it yields "Sword", which takes the place of %str1%.
    static const char16_t CODED[] = {(char16_t)(UI_WORD_VALUE_BASE + 20), 0};
    return CODED;
  };
  GmViewInputSetHost(&m_host);
  // Stands in for the trade dialog: it answers message 71 with 1, which input takes as a trade
  // under way. Other messages get the default treatment.
  auto trade = [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    if (hdr->msgId == 71 && extra) {
      *(uint32_t *)extra = 1;
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  };
  auto question = [&] {
    uint32_t box = FrameGetChild(m_view, CONTROL_DROP_QUESTION);
    if (!box)
      return std::u16string(u"(none)");
    // Texts are decoded over several frames, so the table and the rig are stepped together a few
    // times before the box is read. Read at once, the text could still be empty.
    for (int i = 0; i < 4; ++i) {
      m_table.Update(16);
      Step(16);
    }
    TArray<char16_t> text;
    CtlTextMlGetText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_TEXT)), &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  };
  uint32_t item = 12;
  m_fake.now = GmViewGetLastTradeEvent() + 30000;
  Drop(5, &item, 5);
  EXPECT_EQ(question(), u"Just traded: drop Sword?");
  GmViewDestroyAllChildren(m_view, CONTROL_DROP_QUESTION);

  uint32_t dialog = FrameCreate(m_view, 0, 18 + 53, trade, nullptr, nullptr);
  // Far beyond the minute that follows a trade, so the open dialog is the only reason left to ask,
  // and the wording has to change with it.
  m_fake.now = GmViewGetLastTradeEvent() + 1000000;
  Drop(5, &item, 5);
  EXPECT_EQ(question(), u"Trading: drop Sword?");
  EXPECT_TRUE(m_fake.calls.empty());
  FrameDestroy(dialog);
}

// Each notification goes in without the control being open. Code 11 confirms a message box, 6 is a
// plain control's press. Stopping to observe sends 0 as its param, while trading sends the current
// target, agent 9, as the param itself. A press on the level progress opens floating dialog 10. A
// gold amount that is null is a fault, not a drop of nothing.
TEST_F(GmViewInputTest, ChildConfirmations) {
  Notify(CONTROL_NOTIFY_TEXT, 11);
  EXPECT_EQ(m_fake.calls, std::vector<std::string>{"quit"});
  m_fake.broadcasts.clear();
  Notify(87, 11);
  m_fake.target = 9;
  Notify(CONTROL_BTN_TRADE, 6);
  EXPECT_EQ(m_fake.broadcasts,
            (std::vector<std::vector<uint32_t>>{{0x10000178, 0}, {0x100001a0, 9}}));
  Notify(CONTROL_LEVEL_PROGRESS, 6);
  EXPECT_TRUE(Open(18 + 10));
  EXPECT_DEATH(Notify(CONTROL_GOLD_DROP, 6, nullptr), "param.notifyData");
}

// A game master's keys act only with exactly Ctrl+Shift; other modifiers
// fall through to the ordinary keys.
TEST_F(GmViewInputTest, GameMasterKeysWantCtrlShift) {
  m_fake.gameMaster = true;
  // The view was attached while the player was no game master. The old bindings are removed and
  // made again, as happens when privileges change.
  FrameUnregisterAllKeys(m_view);
  GmViewInputBindKeys(m_view);
  // Modifiers are a mask in which 6 is Ctrl+Shift. Neither 2, a part of it, nor 7, which adds Alt,
  // may switch the fly camera.
  Press(70, 2);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_FLY), 0u);
  Press(70, 7);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_FLY), 0u);
  Press(70, 6);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_FLY), 1u);
  Press(70, 6);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_FLY), 0u);

  // The quick toggle holds while the key is down.
  m_fake.prefs[50] = 1;
  Key(FRAME_MSG_KEY_DOWN, 68, 6);
  EXPECT_EQ(m_fake.prefs[50], 0u);
  EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_SKILLS);
  m_fake.prefs[50] = 0;
  // The release comes without modifiers, as when Ctrl and Shift are let go first. It must still
  // end the hold, or the preference would stay reversed.
  Key(FRAME_MSG_KEY_UP, 68, 0);
  EXPECT_EQ(m_fake.prefs[50], 1u);
  EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_SKILLS);

  // The skill-use lines come and go with their flag.
  Press(76, 6);
  EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LINES);
  Press(76, 6);
  EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LINES);

  // Screen effect presets 0 to 8 at full strength, then a fade.
  for (int i = 0; i < 11; ++i)
    Press(38, 6);
  // Eleven presses make one full round and a step: nine presets, the tenth press fades to strength
  // 0, and the eleventh starts again at preset 0.
  ASSERT_EQ(m_fake.stateEffects.size(), 11u);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(m_fake.stateEffects[i].first, i);
    EXPECT_EQ(m_fake.stateEffects[i].second, 1.0f);
  }
  EXPECT_EQ(m_fake.stateEffects[9].second, 0.0f);
  EXPECT_EQ(m_fake.stateEffects[10], (std::pair<uint32_t, float>{0, 1.0f}));

  // The developer windows open and close.
  Press(36, 6);
  Press(37, 6);
  EXPECT_TRUE(Open(16));
  EXPECT_TRUE(Open(17));
  Press(36, 6);
  Press(37, 6);
  EXPECT_FALSE(Open(16));
  EXPECT_FALSE(Open(17));

  // The model look flips and flips back; the map's displays wait for a map.
  const int32_t variant = ModelGetMaterialVariant();
  Press(35, 6);
  EXPECT_NE(ModelGetMaterialVariant(), variant);
  Press(35, 6);
  EXPECT_EQ(ModelGetMaterialVariant(), variant);
  // These keys work on a map's displays. With none created, each press must still be handled and
  // must leave the process running; key 33 comes twice to cover both directions of a toggle.
  ASSERT_FALSE(MapIsCreated());
  for (uint32_t key : {33u, 39u, 75u, 79u, 80u, 33u})
    Press(key, 6);

  m_fake.calls.clear();
  Press(41, 6);
  Press(90, 6);
  EXPECT_EQ(m_fake.calls, (std::vector<std::string>{"chat text", "chat text"}));
}

// Alt+Ctrl+Shift and a click: a privileged player's camera follows the
// character picked; anyone else just clicks.
TEST_F(GmViewInputTest, PrivilegedClickMovesTheCamera) {
  static uint32_t s_followed;
  s_followed = 0;
  // Not part of the shared fakes, so it is added to the table here and the table installed again
  // before the clicks.
  m_services.camSetTargetAgent = [](uint32_t agent) { s_followed = agent; };
  GmViewSetServices(&m_services);
  m_fake.picked = 9;
  for (bool privileged : {false, true}) {
    SCOPED_TRACE(privileged);
    // The unary plus turns each lambda into a function pointer. Two different lambda types have no
    // common type for the conditional otherwise.
    m_host.privileged = privileged ? +[] { return true; } : +[] { return false; };
    GmViewInputSetHost(&m_host);
    m_fake.selects.clear();
    // The last word, 7, is all three modifiers. Only the press is sent: for an ordinary player the
    // selection is already made when the button goes down, not when it comes up.
    FrameMouseMsg m = {0, 0, 0.5f, -0.5f, 1, 1, 7};
    GmViewInputProc(m_view, FRAME_MSG_MOUSE_DOWN, &m);
    EXPECT_EQ(s_followed, privileged ? 9u : 0u);
    // The privileged pick looks for 219 alone, the character type, so items and gadgets under the
    // cursor cannot become the camera's target.
    EXPECT_EQ(m_fake.pickFilter, privileged ? 219u : 100673243u);
    EXPECT_EQ(m_fake.selects.size(), privileged ? 0u : 1u);
  }
}

// Each record holds a load flag and the agent, here always the controlled one. Key 210 sends the
// skill message with load 0, key 213 the equipment message with load 0 and key 212 the same with
// load 1. Key 209 is pressed before the character counts as PvP and must send nothing, so four
// presses give three broadcasts.
TEST_F(GmViewInputTest, TemplateKeys) {
  m_fake.broadcasts.clear();
  Press(210);  // kind 3
  Press(213);  // kind 6
  Press(209);  // PvP only
  m_fake.pvp = true;
  Press(212);  // kind 5
  EXPECT_EQ(m_fake.broadcasts, (std::vector<std::vector<uint32_t>>{
                                   {0x100001b6, 0, CONTROLLED},
                                   {0x100001b8, 0, CONTROLLED},
                                   {0x100001b8, 1, CONTROLLED}}));
}

}  // namespace gmviewinput_test
