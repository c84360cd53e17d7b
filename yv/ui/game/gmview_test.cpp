/*
 * Opens the game view frame inside a UI test rig, with its services answered by lambdas over one
 * FakeWorld, and checks what the view shows, hides and asks for. A test sets fields of the fake
 * world, opens the view, then steps frames, calls the view's functions or broadcasts messages.
 * One-off requests collect in the world's calls list and per-frame work in passes, both as short
 * strings, so their order can be compared too. The lambdas reach the world through a global
 * pointer, which must be set before the view opens and stay set until it is destroyed, since
 * leaving also calls services.
 */
#include "yv/ui/game/gmview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frnc_internal.h"
#include "engine/text/text.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uikit.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmskbar.h"

namespace {

// The world the view sees, and what it asked of it, in order.
struct FakeWorld {
  bool observing = false;
  uint32_t mapKind = 1;
  uint32_t missionType = 2;
  uint32_t missionFlags = 0;
  uint32_t chapter = 1;
  uint32_t district = 0;
  uint32_t controlled = 40;
  // A preference with no entry here reads as 0, so a test lists just the ones it needs set.
  std::map<uint32_t, uint32_t> prefFlags;
  std::map<uint32_t, bool> windowShown;  // by window preference
  bool perf = false;
  bool cinematic = false;
  bool windowed = true;
  // Handed out unchanged by the camUpdate service. The listener entry keeps z of the position and
  // x of the target, so these defaults appear as "listener -200 100".
  float camPosition[3] = {0, 0, -200};
  float camTarget[3] = {100, 0, 0};
  float camFov = 1.3f;
  uint32_t picked = 0;
  std::map<uint32_t, uint32_t> agentTypes;
  std::map<uint32_t, uint32_t> allegiances;
  // The answer drawWorld gives back; the view's post-process pass and flag follow it within the
  // same frame.
  bool postProcWanted = false;
  uint32_t world = 2;
  std::vector<uint32_t> agents;  // the views the marker enumeration finds
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> members;  // agent: player, linked word
  uint32_t auxItems = 0;
  std::vector<GmViewHero> heroes;
  // One entry for each enumeration asked for. An empty list therefore proves that the view never
  // looked for agents, not just that it found none.
  std::vector<uint32_t> enumFilters;
  std::map<int32_t, GmPartyMarker> markers;  // by child code, as created
  std::vector<std::string> calls;
  std::vector<std::string> passes;  // the per-pass calls, kept apart
  void Call(const std::string &s) { calls.push_back(s); }
  void Pass(const std::string &s) { passes.push_back(s); }
};
// The service lambdas capture nothing, so this pointer is their way to the running test's world.
// It is null outside SetUp to TearDown, and a service called then would dereference null.
FakeWorld *g_world;

// Also takes bools, which convert to 0 or 1; that is why switching a camera mode off reads "cam
// mode 7 0".
std::string N(uint32_t v) {
  return std::to_string(v);
}

// Fills a service table whose lambdas read g_world when they are called, not when the table is
// built, so a test can change a field between two steps and the next frame sees it. Members not
// assigned here stay zero from the initialiser.
GmViewServices FakeServices() {
  GmViewServices s = {};
  s.missionId = [] { return 12u; };
  s.mapKind = [] { return g_world->mapKind; };
  s.missionType = [] { return g_world->missionType; };
  s.missionFlags = [] { return g_world->missionFlags; };
  s.missionChapter = [] { return g_world->chapter; };
  s.missionClientWord = [](uint32_t) { return 0u; };
  s.world = [] { return g_world->world; };
  s.district = [] { return g_world->district; };
  s.territory = [] { return 2u; };
  s.districtLanguage = [] { return 4u; };
  s.isObserving = [] { return g_world->observing; };
  s.localPlayerId = [] { return 3u; };
  s.controlledAgent = [] { return g_world->controlled; };
  s.prefFlag = [](uint32_t pref) {
    auto it = g_world->prefFlags.find(pref);
    return it == g_world->prefFlags.end() ? 0u : it->second;
  };
  // Bit 0 of the flags tells whether the window is shown. The x is the preference's own number, so
  // a placed frame reveals which preference it was placed from: the chat window, preference 4,
  // must end up at 4.0. Indexing the map adds a false entry for a preference not listed, which
  // leaves that window hidden.
  s.prefGetWindow = [](uint32_t pref, PrefWindow *window) {
    *window = {};
    window->flags = 0x4 | (g_world->windowShown[pref] ? 1 : 0);  // anchored left
    window->p1 = (float)pref;
  };
  s.paramFlag = [](uint32_t id) { return id == 22 && g_world->perf; };
  s.deviceWindowed = [] { return g_world->windowed; };
  // A fixed time, so nothing the view derives from this clock can differ from run to run.
  s.nowMs = [] { return 100000u; };
  s.chatSetInMap = [](bool on) { g_world->Call(on ? "chat in" : "chat out"); };
  s.avSetNameOptions = [](uint32_t a, uint32_t b, uint32_t c) {
    g_world->Call("names " + N(a) + " " + N(b) + " " + N(c));
  };
  s.avSetFilter = [](uint32_t f) { g_world->Call("filter " + N(f)); };
  s.avHideAll = [] { g_world->Call("hide agents"); };
  s.interfaceShown = [] { return true; };
  s.overlaysCreate = [] { g_world->Call("overlays"); };
  s.overlaysRelease = [] { g_world->Call("overlays off"); };
  s.agentTextsInit = [] { g_world->Call("texts"); };
  s.agentTextsShutdown = [] { g_world->Call("texts off"); };
  s.skillListReset = [] { g_world->Call("skill list"); };
  s.observeSelect = [](uint32_t a) { g_world->Call("observe " + N(a)); };
  s.createNameLabels = [](uint32_t) { g_world->Call("labels"); };
  s.showHint = [](uint32_t text, uint32_t kind) { g_world->Call("hint " + N(text) + " " + N(kind)); };
  s.helpGuideOpen = [](uint32_t m, uint32_t k) { g_world->Call("help " + N(m) + " " + N(k)); };
  // Accepts types 3 and 9 alone, so opening the player's view must log exactly "icon 9" and "icon
  // 3".
  s.startMenuWanted = [](uint32_t type) { return type == 3 || type == 9; };
  s.startMenuCreateIcon = [](uint32_t, uint32_t type) { g_world->Call("icon " + N(type)); };
  s.playSound = [](uint32_t f, uint32_t flags) { g_world->Call("sound " + N(f) + " " + N(flags)); };
  s.camSetTargetAgent = [](uint32_t a) { g_world->Call("cam agent " + N(a)); };
  s.camReset = [] { g_world->Call("cam reset"); };
  s.camSetMode = [](uint32_t mode, bool on) { g_world->Call("cam mode " + N(mode) + " " + N(on)); };
  s.camSetInvertY = [](bool on) { g_world->Call("cam invert " + N(on)); };
  s.camUpdate = [](float, float position[3], float target[3], float *fov) {
    g_world->Pass("cam");
    memcpy(position, g_world->camPosition, sizeof g_world->camPosition);
    memcpy(target, g_world->camTarget, sizeof g_world->camTarget);
    *fov = g_world->camFov;
  };
  // Both coordinates are cut to whole numbers to keep the recorded string free of float
  // formatting.
  s.listenerSet = [](const float p[3], const float t[3]) {
    g_world->Pass("listener " + std::to_string((int)p[2]) + " " + std::to_string((int)t[0]));
  };
  s.cinematicPlays = [] { return g_world->cinematic; };
  s.walkSetPlayer = [](uint32_t p) { g_world->Call("walk player " + N(p)); };
  s.walkReset = [] { g_world->Call("walk reset"); };
  s.walkSetDoubleTap = [](bool on) { g_world->Call("walk tap " + N(on)); };
  s.walkUpdate = [](float) { g_world->Pass("walk"); };
  s.downloadTick = [] { g_world->Pass("download"); };
  s.textTick = [](uint32_t ms) { g_world->Pass("text " + N(ms)); };
  // Returns something other than the caller's default, so a value really taken from the setting
  // can be told from a default used as it was.
  s.serverSetting = [](const char *, uint32_t def) { return def + 4; };
  s.connectionFlush = [](uint32_t ms) { g_world->Pass("flush " + N(ms)); };
  s.agentTextsTick = [](float) { g_world->Pass("agent texts"); };
  s.personTick = [](float) { g_world->Pass("person"); };
  s.avTick = [](float) { g_world->Pass("agents"); };
  s.missionProgressTick = [](float) { g_world->Pass("progress"); };
  s.drawWorld = [](uint32_t, float, const float *, const float *, float, bool toMap) {
    g_world->Pass(toMap ? "world to map" : "world");
    return g_world->postProcWanted;
  };
  s.pickAgent = [](uint32_t filter, const float *) {
    g_world->Pass("pick " + N(filter));
    return g_world->picked;
  };
  s.agentType = [](uint32_t a) { return g_world->agentTypes[a]; };
  s.agentAllegiance = [](uint32_t a) { return g_world->allegiances[a]; };
  s.mouseButtonHeld = [](uint32_t) { return false; };
  s.setHighlight = [](uint32_t a) { g_world->Pass("highlight " + N(a)); };
  s.setCursorArt = [](uint32_t, uint32_t art) { g_world->Pass("cursor " + N(art)); };
  s.postProcRender = [](bool wanted) { g_world->Pass(wanted ? "post on" : "post off"); };
  // Copies no more than max agents, as the caller's array ends there, and returns the number
  // copied rather than the number that exist.
  s.enumAgents = [](uint32_t filter, uint32_t *agents, uint32_t max) {
    g_world->enumFilters.push_back(filter);
    uint32_t n = std::min(max, (uint32_t)g_world->agents.size());
    std::copy_n(g_world->agents.begin(), n, agents);
    return n;
  };
  // An agent without an entry answers false and leaves both outputs untouched, so the caller may
  // read them after true only.
  s.partyMember = [](uint32_t agent, uint32_t *player, uint32_t *word) {
    auto found = g_world->members.find(agent);
    if (found == g_world->members.end())
      return false;
    *player = found->second.first;
    *word = found->second.second;
    return true;
  };
  // Stands in for the marker window. It copies the marker's data under the child's code, then lets
  // the base proc handle the message as for an ordinary frame.
  s.partyMarkerProc = [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    // The create message's param points at the pointer given to FrameCreate, hence the two
    // dereferences. The marker is stored by value, so the test can look at it after creation has
    // finished.
    if (hdr->msgId == FRAME_MSG_CREATE && param)
      g_world->markers[FrameGetCode(hdr->frameId)] = **(const GmPartyMarker *const *)param;
    return FrameBaseProc(hdr, param, extra);
  };
  s.blurbAddStanding = [](uint32_t blurb) {
    g_world->Call("blurb standing " + N(FrameGetCode(blurb)));
  };
  // Bag 6 is the one bag that can hold anything here, so a view asking about another bag would
  // never open the auxiliary inventory.
  s.bagItemCount = [](uint32_t bag) { return bag == 6 ? g_world->auxItems : 0u; };
  s.auxInventoryOpen = [](uint32_t) { g_world->Call("aux inventory"); };
  s.heroCount = [] { return (uint32_t)g_world->heroes.size(); };
  // The at() call throws on an index past the list, so asking for more heroes than heroCount
  // reported cannot pass unnoticed.
  s.heroGet = [](uint32_t i, GmViewHero *hero) {
    *hero = g_world->heroes.at(i);
    return true;
  };
  s.chatNotice = [](uint32_t channel, uint32_t text, const char16_t *name, uint32_t arg,
                    uint32_t count, uint32_t command) {
    std::string n;
    // Stops at once on a null or empty name. The notice then has two spaces in a row where the
    // name would be, as in "notice 11 56560  0 0 143".
    for (const char16_t *c = name; c && *c; ++c)
      n += (char)*c;
    g_world->Call("notice " + N(channel) + " " + N(text) + " " + n + " " + N(arg) + " " +
                  N(count) + " " + N(command));
  };
  return s;
}

// The first element counts the game-left messages received; the other two hold the two words of
// the latest one.
uint32_t g_leftWords[3];

// Counts a message only when it carries a param, because the two words are read through it. The
// base proc still gets the message afterwards.
int32_t LeaveListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_GAME_LEFT && param) {
    const uint32_t *words = (const uint32_t *)param;
    g_leftWords[0]++;
    g_leftWords[1] = words[0];
    g_leftWords[2] = words[1];
  }
  return FrameBaseProc(hdr, param, extra);
}

// Fixture that owns the fake world, the service table, the rig and a parent frame for the view.
// Nothing is opened in SetUp: a test first adjusts m_world and then calls Open, since much of what
// the view asks happens while it is being created.
class GmViewTest : public testing::Test {
protected:
  // The order matters: the world and services go in before any frame exists, and the rig must be
  // running before its property context can be selected and the parent created.
  void SetUp() override {
    g_world = &m_world;
    m_services = FakeServices();
    GmViewSetServices(&m_services);
    UiRigOptions options = FrameRigOptions();
    // The rig runs this while it is being built. The property context is read after FrameRigStart,
    // so it is the one current once the frame system has started; a static holds it because the
    // lambda captures nothing.
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    // Saved before the switch on the next line; the other way round, TearDown would put back the
    // rig's own context instead of the earlier one.
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    m_parent = FrameCreate(0, 0, 1, FrameBaseProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
  }
  // Destroying the parent takes the view with it, and a leaving view still calls services, so
  // g_world and the table are cleared last. The step lets the rig run once more after the
  // destruction, and the saved property context is back before the rig itself goes.
  void TearDown() override {
    if (m_rig) {
      FrameDestroy(m_parent);
      Step(16);
      PropContextSet(m_savedProps);
      m_rig.reset();
    }
    GmViewSetServices(nullptr);
    g_world = nullptr;
  }
  // Creates the view under code 6 with the creation flags passed by address. It covers the whole
  // 1024 by 768 parent, which is what the layout test's numbers are based on.
  uint32_t Open(uint32_t flags = 0) {
    uint32_t view = FrameCreate(m_parent, 0x80, 6, GmViewProc, &flags, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    return view;
  }
  // Selects the event context again after the rig's step, so that code in the test body works with
  // the same properties as before. A test that calls the rig's Run directly has to do this itself.
  void Step(uint32_t ms) {
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  // The view fills the answer in place during the broadcast. The answer starts zeroed, so a count
  // of 0 means that nobody replied.
  GmHudCustomization Customization() {
    GmHudCustomization answer = {};
    FrameBroadcastMessage(UI_MSG_HUD_CUSTOMIZE_QUERY, &answer, nullptr);
    return answer;
  }
  // A missing child is recorded as a failure of its own as well as returning false. Without that,
  // an EXPECT_FALSE on a misspelt code would pass.
  bool Shown(uint32_t view, int32_t code) {
    uint32_t child = FrameGetChild(view, code);
    EXPECT_TRUE(child) << code;
    return child && FrameIsShown(child);
  }
  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  // Tests with several cases assign a fresh value to this member. Its address stays the same, so
  // g_world and the services keep working across such a reset.
  FakeWorld m_world;
  GmViewServices m_services = {};
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
};

// What the district chooser is told and what the notice queues are made
// with, through procs standing in for the shell's windows.
std::vector<uint32_t> s_childWords;
// Records two kinds of words in one list. A creation argument is stored with 100 times the child's
// code added, so word 3 given to child 92 becomes 9203; a child created without an argument adds
// nothing. An FRAME_MSG_EX message is taken to carry four words, which are appended as they are,
// so this proc suits only children that are sent that many.
int32_t RecordChildProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE && param && *(void **)param)
    s_childWords.push_back(**(const uint32_t **)param + 100 * (uint32_t)FrameGetCode(hdr->frameId));
  else if (hdr->msgId == FRAME_MSG_EX)
    s_childWords.insert(s_childWords.end(), (const uint32_t *)param, (const uint32_t *)param + 4);
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GmViewTest, DistrictChooserAndNoticeQueuesGetTheirArguments) {
  m_world.mapKind = 0;
  m_world.district = 3;
  s_childWords.clear();
  // The procs must be in place before Open, because the children are created there, and they are
  // taken out again afterwards because they are kept outside the view and would reach later tests.
  for (int32_t code : {76, 92, 93, 95, 96})
    GmViewSetChildProc(code, RecordChildProc);
  Open();
  for (int32_t code : {76, 92, 93, 95, 96})
    GmViewSetChildProc(code, nullptr);
  // NPC speech: kind 3; hint: kind 2; the district {mission, territory,
  // language, district}; notify text: kind 0.
  EXPECT_EQ(s_childWords, (std::vector<uint32_t>{9203, 9303, 9502, 12, 2, 4, 3, 9600}));
}

// Walks through the whole player HUD: which children exist, what the customisation query answers,
// what is visible and where, and the exact list of requests made while opening.
TEST_F(GmViewTest, PlayerHudAndItsCustomization) {
  m_world.windowShown[4] = true;  // the chat window's preference says visible
  m_world.mapKind = 0;            // an outpost with a district
  m_world.district = 2;
  // Titles decode to their coded words, so each shows which text it names.
  static const FrameTextDecoderProcs ECHO = {
      [](const char16_t *coded, TextResultFunc func, uint32_t param) { func(param, coded); },
      [](TextResultFunc, uint32_t) {}};
  // Installed before Open so that titles set during creation go through it. It hands the coded
  // text straight back, which lets the titles be compared with TextEncodeId of the expected
  // number.
  FrameNcSetDecoder(&ECHO);
  uint32_t view = Open();
  EXPECT_EQ(GmViewGetId(), view);

  // Every player element exists under its name, none of the observer's.
  const struct {
    int32_t code;
    const char16_t *name;
    uint32_t title;
  } NAMED[] = {
      {11, u"Bundle", 734}, {12, u"Chat", 845}, {13, u"Compass", 735}, {14, u"DamageMonitor", 51742},
      {15, u"StClock", 78872}, {75, u"Effects", 737}, {76, u"District", 736}, {77, u"DnStat", 57883},
      {79, u"LevelProgress", 739}, {84, u"MissionProgress", 742}, {85, u"MissionStatus", 59866},
      {92, u"NpcDialogue1", 731}, {93, u"NpcDialogue2", 732}, {94, u"Blurb", 733}, {95, u"Hint", 741},
      {96, u"NotifyText", 51771}, {101, u"SkillBar", 745}, {102, u"SkillMonitor", 746}, {103, u"SkillUpkeep", 748},
      {104, u"SkillWarmup", 747}, {108, u"StatEnergy", 738}, {109, u"StatHealth", 740},
      {110, u"StartMenuBar", 749}, {111, u"Target", 750}, {112, u"BtnTrade", 39368}, {113, u"WeaponBar", 752},
  };
  for (const auto &c : NAMED) {
    uint32_t child = FrameGetChild(view, c.code);
    ASSERT_TRUE(child) << c.code;
    EXPECT_EQ(std::u16string(FrameGetTitle(child)), std::u16string(TextEncodeId(c.title)))
        << c.code;
  }
  // 86 and 88 are entries of the observer's list, so a player's view must not create them.
  for (int32_t code : {7, 86, 88})
    EXPECT_FALSE(FrameGetChild(view, code)) << code;
  EXPECT_EQ(FrameTestStyles(FrameGetChild(view, 101), 0xffff00), 0xe000u);  // outpost style
  EXPECT_TRUE(FrameGetChild(view, 1));  // cinematic effects

  GmHudCustomization answer = Customization();
  EXPECT_EQ(answer.view, view);
  ASSERT_EQ(answer.count, 26u);
  EXPECT_EQ(answer.codeTerm, 135u);
  // This order is not numeric: 77 comes before 75, and 110 before 108. The preference array is
  // parallel to it, so code 12 at index 1 belongs to preference 4; inserting into one array means
  // inserting into the other.
  const int32_t CODES[] = {11, 12, 13, 14, 15, 76, 77, 75, 79, 84, 85, 92, 93,
                           94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113};
  const uint32_t PREFS[] = {3, 4, 7, 8, 6, 10, 11, 12, 29, 14, 15, 0, 1,
                            2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34};
  for (uint32_t i = 0; i < 26; ++i) {
    EXPECT_EQ(answer.codes[i], CODES[i]) << i;
    EXPECT_EQ(answer.prefIds[i], PREFS[i]) << i;
    EXPECT_EQ(answer.alwaysShown[i] != 0, CODES[i] == 11 || CODES[i] == 85 || CODES[i] == 110)
        << i;
  }

  // Shown: the always-shown ones and the chat window the preference shows;
  // the rest hidden by the customisation bit, the trade button also by its
  // game-state bit.
  EXPECT_TRUE(Shown(view, 11));
  EXPECT_TRUE(Shown(view, 12));
  EXPECT_TRUE(Shown(view, 85));
  EXPECT_TRUE(Shown(view, 110));
  EXPECT_FALSE(Shown(view, 13));
  // The hidden byte has one bit per show type, bit 3 being customisation: 1 << 3 is 0x8. The trade
  // button adds game state, bit 0, which gives 0x9.
  EXPECT_EQ(GmViewGetControlHidden(13), 0x8);
  EXPECT_EQ(GmViewGetControlHidden(112), 0x9);
  // Placed from the preference: anchored left at its x.
  FramePosition position = {};
  FrameGetPosition(FrameGetChild(view, 12), &position);
  // The fake preference's flags for this window are 0x5, shown plus anchored left, yet the
  // position's anchor is 2. The two use different bits, and the view translates between them.
  EXPECT_EQ(position.anchorFlags, 2u);
  EXPECT_EQ(position.left, 4.0f);

  // Compared as a whole, so a call added, dropped or moved during opening fails here. Several
  // numbers come from the fake: agent 40 is the controlled one, player 3 the local one, and "help
  // 12 0" carries mission 12 and map kind 0.
  EXPECT_EQ(m_world.calls,
            (std::vector<std::string>{"chat in", "names 0 0 0", "filter 1028", "overlays", "texts",
                                      "cam agent 40", "walk player 3", "cam reset",
                                      "cam mode 7 0", "cam mode 8 0", "cam mode 9 1",
                                      "cam invert 0", "skill list", "walk reset", "walk tap 0",
                                      "blurb standing 94",
                                      "icon 9", "icon 3", "labels", "hint 32923 2",
                                      "hint 32921 0", "hint 32922 1", "help 12 0"}));
  // 0x80 and 0x400 are the bits an observer's view must leave clear. 0x10 is the one that takes
  // the place of 0x20 once the name labels exist.
  EXPECT_EQ(GmViewGetFlags(), 0x80u | 0x400u | 0x10u);
  FrameNcSetDecoder(nullptr);
}

// The observer's view builds a different set of children with its own preference numbers: chat is
// preference 5 here but 4 for a player, so the two layouts are stored apart.
TEST_F(GmViewTest, ObserverHudHasNineEntriesAndTheBarAlwaysShows) {
  m_world.observing = true;
  m_world.prefFlags = {{21, 1}, {23, 1}};
  uint32_t view = Open();
  for (int32_t code : {86, 88, 12, 14, 85, 102, 110, 111})
    EXPECT_TRUE(FrameGetChild(view, code)) << code;
  for (int32_t code : {11, 13, 75, 101, 113})
    EXPECT_FALSE(FrameGetChild(view, code)) << code;
  GmHudCustomization answer = Customization();
  ASSERT_EQ(answer.count, 9u);
  const int32_t CODES[] = {12, 14, 85, 86, 88, 102, 104, 110, 111};
  const uint32_t PREFS[] = {5, 9, 16, 18, 19, 22, 25, 27, 32};
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(answer.codes[i], CODES[i]);
    EXPECT_EQ(answer.prefIds[i], PREFS[i]);
    // Index 7 is code 110, the start menu bar, the sole entry that ignores its preference.
    EXPECT_EQ(answer.alwaysShown[i] != 0, i == 7);
  }
  EXPECT_TRUE(Shown(view, 110));
  EXPECT_FALSE(Shown(view, 12));
  // Observers watch from the observer camera and pick whom to follow.
  const std::vector<std::string> &c = m_world.calls;
  // The searches ask for presence, not position, so the order of an observer's opening calls is
  // left open. The missing "walk player 3" shows that the walking controls are not given a player.
  EXPECT_NE(std::find(c.begin(), c.end(), "cam mode 7 1"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "observe 0"), c.end());
  EXPECT_EQ(std::find(c.begin(), c.end(), "walk player 3"), c.end());
  EXPECT_EQ(GmViewGetFlags() & (0x80u | 0x400u), 0u);

  // Spawned party frames follow the party window's byte as the HUD hides,
  // found among the view's other children.
  uint32_t spawned = FrameCreate(view, 32, CONTROL_OBSERVER_PARTY, FrameBaseProc, nullptr, nullptr);
  GmViewSetHudShown(view, SHOW_TYPE_HUD, false);
  EXPECT_FALSE(FrameIsShown(spawned));
  GmViewSetHudShown(view, SHOW_TYPE_HUD, true);
  EXPECT_TRUE(FrameIsShown(spawned));
}

// Each show type owns one bit of a child's byte, and the child is visible only at zero. Game state
// and world map together make 0x1 | 0x4 = 0x5; clearing the world map leaves 0x1, so the chat
// window stays hidden until game state clears as well.
TEST_F(GmViewTest, AChildStaysHiddenUntilEveryShowTypeClears) {
  m_world.windowShown[4] = true;
  uint32_t view = Open();
  EXPECT_TRUE(Shown(view, 12));
  GmViewSetControlShown(view, 12, false, SHOW_TYPE_GAME_STATE);
  GmViewSetControlShown(view, 12, false, SHOW_TYPE_WORLD_MAP);
  EXPECT_FALSE(Shown(view, 12));
  GmViewSetControlShown(view, 12, true, SHOW_TYPE_WORLD_MAP);
  EXPECT_FALSE(Shown(view, 12));
  EXPECT_EQ(GmViewGetControlHidden(12), 0x1);
  GmViewSetControlShown(view, 12, true, SHOW_TYPE_GAME_STATE);
  EXPECT_TRUE(Shown(view, 12));
  // A code without a child keeps its byte for when one comes.
  GmViewSetControlShown(view, 20, false, SHOW_TYPE_HUD);
  EXPECT_EQ(GmViewGetControlHidden(20), 0x2);
  // 134 is the first code past the table of hidden bytes, and 4 the first show type past the last;
  // both must stop the program instead of touching memory beyond the table.
  EXPECT_DEATH(GmViewSetControlShown(view, 134, true, 0),
               "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
  EXPECT_DEATH(GmViewSetControlShown(view, 12, true, 4), "showType < SHOW_TYPES");
}

// Hides and shows the whole HUD by show type and reads the bit of all 134 codes. Most of the range
// needs no child frame for this, since the byte is kept per code.
TEST_F(GmViewTest, HudShowTypesCoverTheirOwnCodes) {
  uint32_t view = Open();
  const struct {
    uint32_t showType;
    // Both ends are included: hiding the HUD reaches codes 10 to 133, the world map the narrower
    // 11 to 131. Code 10 thus gets the first bit but not the second.
    int32_t first, last;
  } CASES[] = {{SHOW_TYPE_HUD, 10, 133}, {SHOW_TYPE_WORLD_MAP, 11, 131}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.showType);
    GmViewSetHudShown(view, c.showType, false);
    for (int32_t code = 0; code < 134; ++code) {
      bool set = (GmViewGetControlHidden(code) >> c.showType) & 1;
      EXPECT_EQ(set, code >= c.first && code <= c.last) << code;
    }
    GmViewSetHudShown(view, c.showType, true);
    for (int32_t code = 0; code < 134; ++code)
      EXPECT_FALSE((GmViewGetControlHidden(code) >> c.showType) & 1) << code;
  }
  // Customisation is decided per control from its preference, so hiding the entire HUD by that
  // type is refused.
  EXPECT_DEATH(GmViewSetHudShown(view, SHOW_TYPE_CUSTOMIZE, false),
               "No valid case for switch variable");
}

// Puts known values into the camera rig and checks that the capture message returns those, not the
// position and target the fake camUpdate supplies.
TEST_F(GmViewTest, CinematicStartsFromTheGameCamera) {
  Open();
  CCameraRig *rig = GmCamGetRig();
  float savedEye[3], savedTarget[3];
  const float savedFov = rig->m_fov.value;
  memcpy(savedEye, rig->m_eye.current, sizeof(savedEye));
  memcpy(savedTarget, rig->m_lookAt.current, sizeof(savedTarget));
  const float eye[3] = {1, 2, 3}, target[3] = {4, 5, 6};
  memcpy(rig->m_eye.current, eye, sizeof(eye));
  memcpy(rig->m_lookAt.current, target, sizeof(target));
  rig->m_fov.value = 0.8f;
  float gotEye[3] = {}, gotTarget[3] = {}, fov = 0;
  // The message carries three addresses, for eye, target and field of view in that order, and the
  // receiver writes its answer through them.
  const uintptr_t words[3] = {(uintptr_t)gotEye, (uintptr_t)gotTarget, (uintptr_t)&fov};
  FrameBroadcastMessage(UI_MSG_CINEMATIC_CAPTURE, (void *)words, nullptr);
  // The fixture does not own the rig, so its old values go back before the checks; a failed check
  // then cannot leave the test's camera behind.
  memcpy(rig->m_eye.current, savedEye, sizeof(savedEye));
  memcpy(rig->m_lookAt.current, savedTarget, sizeof(savedTarget));
  rig->m_fov.value = savedFov;
  EXPECT_EQ(std::vector<float>(gotEye, gotEye + 3), std::vector<float>(eye, eye + 3));
  EXPECT_EQ(std::vector<float>(gotTarget, gotTarget + 3), std::vector<float>(target, target + 3));
  // An exact comparison is right, as the value is copied and no arithmetic is done on it.
  EXPECT_EQ(fov, 0.8f);
}

// Follows one opening through its stages: everything waits, the cinematic starts and lifts the
// wait, the HUD is shown, and the final message creates the labels.
TEST_F(GmViewTest, PlayWithoutLoadingScreenWaitsForTheCinematic) {
  m_world.windowShown[4] = true;
  uint32_t view = Open(GM_VIEW_CREATE_NO_LOADING_SCREEN);
  // 0x40000 holds until the cinematic starts. 0x20 stands for labels still to be made and turns
  // into 0x10 when the HUD comes back.
  EXPECT_EQ(GmViewGetFlags() & 0x40030u, 0x40020u);  // HUD and labels waiting
  EXPECT_EQ(FrameTestStyles(FrameGetChild(view, 1), 0xffff), 4224u);
  EXPECT_FALSE(Shown(view, 12));
  EXPECT_FALSE(Shown(view, 110));
  // A reference, not a copy, so the later counts also see the calls that are recorded after this
  // line.
  const std::vector<std::string> &c = m_world.calls;
  EXPECT_EQ(std::find(c.begin(), c.end(), "labels"), c.end());
  // No post-processing while the HUD waits.
  Step(16);
  EXPECT_EQ(std::count(m_world.passes.begin(), m_world.passes.end(), "post off"), 0);

  // Marks the end of the opening calls, so that the comparison below covers just what the started
  // message caused.
  size_t before = c.size();
  FrameBroadcastMessage(UI_MSG_CINEMATIC_STARTED, nullptr, nullptr);
  EXPECT_EQ(GmViewGetFlags() & 0x40000u, 0u);
  // The script's camera; the player stops and the agents hide.
  EXPECT_EQ(std::vector<std::string>(c.begin() + (long)before, c.end()),
            (std::vector<std::string>{"cam mode " + N(CAM_MODE_CINEMATIC) + " 1", "walk reset",
                                      "hide agents"}));
  m_world.passes.clear();
  Step(16);
  EXPECT_EQ(std::count(m_world.passes.begin(), m_world.passes.end(), "post off"), 1);
  EXPECT_FALSE(Shown(view, 12));  // still hidden until the cinematic ends
  // The HUD's show bit and the labels are separate: this makes the children visible again, while
  // the labels appear and the cinematic camera mode ends with the message that follows.
  GmViewSetHudShown(view, SHOW_TYPE_HUD, true);
  EXPECT_TRUE(Shown(view, 12));
  EXPECT_TRUE(Shown(view, 110));
  FrameBroadcastMessage(UI_MSG_HUD_BACK, nullptr, nullptr);
  EXPECT_EQ(GmViewGetFlags() & 0x30u, 0x10u);
  EXPECT_EQ(std::count(c.begin(), c.end(), "labels"), 1);
  EXPECT_EQ(std::count(c.begin(), c.end(), "cam mode " + N(CAM_MODE_CINEMATIC) + " 0"), 1);
}

// The view may open before the server hands the character over: the
// camera follows the agent the agent view reports as controlled.
TEST_F(GmViewTest, CameraFollowsTheAgentReportedControlled) {
  Open();
  // Opening has already logged "cam agent 40" for the character controlled at that time; without
  // the clear it would hide the single new call.
  m_world.calls.clear();
  FrameBroadcastMessage(0x10000022, (void *)(uintptr_t)9, nullptr);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"cam agent 9"}));
}

// The effect strips follow the controlled agent too.
std::vector<uint32_t> s_stripAgents;
// Here the message's param is the agent's number itself, not a pointer to words. The child's code
// times 100 is added: agent 9 sent to child 75 reads 7509, and to child 103 reads 10309.
int32_t StripRecordProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_EX)
    s_stripAgents.push_back((uint32_t)(uintptr_t)param + 100 * (uint32_t)FrameGetCode(hdr->frameId));
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GmViewTest, EffectStripsFollowTheAgentReportedControlled) {
  s_stripAgents.clear();
  for (int32_t code : {CONTROL_EFFECTS, CONTROL_SKILL_UPKEEP})
    GmViewSetChildProc(code, StripRecordProc);
  Open();
  for (int32_t code : {CONTROL_EFFECTS, CONTROL_SKILL_UPKEEP})
    GmViewSetChildProc(code, nullptr);
  FrameBroadcastMessage(0x10000022, (void *)(uintptr_t)9, nullptr);
  // The list was last cleared before Open, so this also shows that opening alone sends these two
  // children no such message; otherwise agent 40 would appear as 7540.
  EXPECT_EQ(s_stripAgents, (std::vector<uint32_t>{7509, 10309}));
}

// Checks the fixed sequence of one frame's work, then the cursor's behaviour under a cinematic.
TEST_F(GmViewTest, PassesRunInOrderAndTheHoverPickOneDrawInFour) {
  m_world.agentTypes = {{50, 219}, {51, 219}, {52, 5}};
  m_world.allegiances = {{50, 3}, {51, 1}};
  Open();
  // Lets the first frame after opening pass, so that the sequence compared is that of a later,
  // ordinary frame.
  Step(16);
  m_world.passes.clear();
  Step(16);
  // Stops the test here if the list is too short, because index 4 is read next.
  ASSERT_GT(m_world.passes.size(), 4u);
  // The milliseconds passed to the text tick are not part of what is tested, so the entry is
  // checked by its prefix and then shortened for the comparison.
  EXPECT_EQ(m_world.passes[4].rfind("text ", 0), 0u);
  m_world.passes[4] = "text";
  EXPECT_EQ(m_world.passes,
            (std::vector<std::string>{"walk", "agents", "progress", "download", "text",
                                      "flush 20", "cam", "listener -200 100",
                                      "agent texts", "person", "world", "post off"}));
  // While a cinematic plays the cursor art is cleared and nothing is picked.
  m_world.cinematic = true;
  m_world.passes.clear();
  for (int i = 0; i < 4; ++i)
    Step(16);
  EXPECT_EQ(std::count(m_world.passes.begin(), m_world.passes.end(), "cursor 0"), 4);
  for (const std::string &p : m_world.passes)
    EXPECT_NE(p.rfind("pick", 0), 0u) << p;
}

TEST_F(GmViewTest, LeavingTellsTheNeighboursAndTheShell) {
  // A sibling of the view, registered for the message, so it hears what the leaving view tells
  // frames outside its own tree.
  uint32_t listener = FrameCreate(m_parent, 0, 2, LeaveListenerProc, nullptr, nullptr);
  FrameRegisterMessage(listener, UI_MSG_GAME_LEFT);
  // Sets the words to 0xffffffff first. The zeros expected below can then come only from the
  // message, not from memory that was never written.
  memset(g_leftWords, 0xff, sizeof g_leftWords);
  g_leftWords[0] = 0;
  uint32_t view = Open();
  m_world.calls.clear();
  FrameDestroy(view);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"sound 265626 65", "chat out", "walk reset",
                                                     "cam reset", "texts off", "overlays off"}));
  EXPECT_EQ(g_leftWords[0], 1u);
  EXPECT_EQ(g_leftWords[1], 0u);
  EXPECT_EQ(g_leftWords[2], 0u);
  EXPECT_EQ(GmViewGetId(), 0u);
  // An observer leaves quietly.
  m_world.observing = true;
  Open();
  m_world.calls.clear();
  FrameDestroy(GmViewGetId());
  // A player's list starts with the leaving sound; here the chat comes first, so no sound was
  // played before it.
  EXPECT_EQ(m_world.calls.front(), "chat out");
}

TEST_F(GmViewTest, ADegenerateCameraIsLoggedNotAsserted) {
  Open();
  // Opened before a frame with the good camera. As the first line read must be the frustum's
  // header, that frame is shown to have logged nothing.
  LogQueue *log = LogQueueOpen(0);
  Step(16);
  // Almost pi, a half turn: the tangent of half that angle grows without useful limit, and the
  // view volume with it.
  m_world.camFov = 3.14159265f;  // a view volume wider than the world
  Step(16);
  std::vector<std::string> lines;
  unsigned severity = 0;
  // Reading gives null once the queue is empty. The lines are narrowed character by character,
  // which is enough for the ASCII text compared here.
  while (const char16_t *line = LogQueueRead(log, &severity))
    lines.push_back(std::string(line, line + std::char_traits<char16_t>::length(line)));
  LogQueueClose(log);

  // Guards the fixed indexes below, the highest of which is 12.
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Invalid frustum:");
  EXPECT_EQ(lines[2].rfind("Position = 0.000000, 0.000000, -200.000000", 0), 0u) << lines[2];
  EXPECT_EQ(lines[12].rfind("Point 7: ", 0), 0u) << lines[12];

  // A sound camera says nothing.
  m_world.camFov = 1.3f;
  // A new queue starts empty, so a leftover line from the bad camera cannot be mistaken for one of
  // this frame.
  log = LogQueueOpen(0);
  Step(16);
  const char16_t *extraLine = LogQueueRead(log, &severity);
  EXPECT_EQ(extraLine, nullptr);
  LogQueueClose(log);
}

// The wish returned by drawing the world takes effect in the same frame: one step is enough for
// both the flag and the last pass to change, in either direction.
TEST_F(GmViewTest, PostProcessFollowsTheMap) {
  Open();
  m_world.postProcWanted = true;
  m_world.passes.clear();
  Step(16);
  EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_POST_PROCESS);
  EXPECT_EQ(m_world.passes.back(), "post on");
  m_world.postProcWanted = false;
  Step(16);
  EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_POST_PROCESS);
  EXPECT_EQ(m_world.passes.back(), "post off");
}

// Follows the map's state, kept in its frame's user data: 0 while opening, 2 once open, 1 from
// closing on. The HUD goes away only on reaching 2 and returns as soon as closing begins, without
// waiting for the fade.
TEST_F(GmViewTest, TheWorldMapHidesTheHudAndThePostProcessWhileOpen) {
  m_world.windowShown[4] = true;
  uint32_t view = Open();
  GmViewToggleWorldMap(view);
  uint32_t map = FrameGetChild(view, CONTROL_WORLD_MAP);
  ASSERT_TRUE(map);
  EXPECT_EQ(FrameGetUserData(map), 0u);  // opening
  EXPECT_TRUE(Shown(view, 12));
  // Runs the rig directly to let the opening fade finish, so the event context has to be selected
  // by hand afterwards.
  m_rig->Run(400, 60);
  PropContextSet(s_eventProps);
  EXPECT_EQ(FrameGetUserData(map), 2u);
  EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
  EXPECT_FALSE(Shown(view, 12));
  // The world map's show type is 2, so its bit is 1 << 2 = 0x4.
  EXPECT_EQ(GmViewGetControlHidden(12), 0x4);
  EXPECT_EQ(GmViewGetControlHidden(10), 0x0);  // show type 2 starts at 11

  m_world.passes.clear();
  Step(16);
  EXPECT_EQ(std::count(m_world.passes.begin(), m_world.passes.end(), "post off"), 0);
  // Once the map's own byte is set the world shows through again.
  GmViewSetControlShown(view, CONTROL_WORLD_MAP, false, SHOW_TYPE_GAME_STATE);
  Step(16);
  EXPECT_EQ(std::count(m_world.passes.begin(), m_world.passes.end(), "post off"), 1);
  // Takes the byte back, so that the toggles below work on a map hidden by nothing but its own
  // state.
  GmViewSetControlShown(view, CONTROL_WORLD_MAP, true, SHOW_TYPE_GAME_STATE);

  GmViewToggleWorldMap(view);
  EXPECT_EQ(FrameGetUserData(map), 1u);  // closing
  EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
  EXPECT_TRUE(Shown(view, 12));
  // Opening again and closing before the fade ends never hides the HUD.
  GmViewToggleWorldMap(view);
  // The same child frame is used again: the id kept from the first opening goes back to state 0.
  EXPECT_EQ(FrameGetUserData(map), 0u);
  GmViewToggleWorldMap(view);
  m_rig->Run(400, 60);
  PropContextSet(s_eventProps);
  EXPECT_EQ(FrameGetUserData(map), 1u);
  EXPECT_TRUE(Shown(view, 12));
}

// A score summary as wide as 40% of the view and 40 high.
int32_t ScoreProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    const FrameMeasureRec *rec = (const FrameMeasureRec *)param;
    *rec->desired = {rec->availWidth, 40};
    return 1;
  }
  return FrameBaseProc(hdr, param, extra);
}

TEST_F(GmViewTest, LayoutCentresTheScoreSummaryAndNamesTheForm) {
  uint32_t view = Open();
  uint32_t score = FrameCreate(view, 0, CONTROL_SCORE_SUMMARY, ScoreProc, nullptr, nullptr);
  const struct {
    bool windowed;
    uint32_t createFlags;
    // 95 units stay free under the summary: 768 - 95 - 40 = 633 is its lower left corner's y in
    // both forms. Across, 0.4 * 1024 = 409.6 leaves (1024 - 409.6) / 2 = 307.2 on either side.
    float y;
  } CASES[] = {{true, 0, 768 - 95 - 40}, {false, 0, 768 - 95 - 40}};
  for (const auto &c : CASES) {
    m_world.windowed = c.windowed;
    // The frame sizes do not change between the cases, so the layout must be marked stale for the
    // next step to compute it again.
    FrameInvalidateLayout(view);
    Step(16);
    FramePoint pos = {}, size = {};
    FrameGetPlacement(score, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.x, 0.4f * 1024);
    EXPECT_FLOAT_EQ(pos.x, (1024 - 0.4f * 1024) / 2);
    EXPECT_FLOAT_EQ(pos.y, c.y);
  }
}

}  // namespace

namespace {

size_t Count(const std::vector<std::string> &calls, const std::string &call) {
  return (size_t)std::count(calls.begin(), calls.end(), call);
}

// Opens one view per row. Markers are wanted with world 2, map kind 0, a mission type other than
// 13 or 19, and neither 0x10 nor 0x80000 in the mission flags; each failing row breaks one of
// these, and observing makes no difference to whether they appear.
TEST_F(GmViewTest, PartyMarkersInOutpostsForOtherPlayersOnly) {
  struct Case {
    uint32_t world, mapKind, missionType, missionFlags;
    bool observing, wanted;
  } const cases[] = {
      {2, 0, 2, 0, false, true},        {2, 0, 2, 0, true, true},
      {1, 0, 2, 0, false, false},       {2, 1, 2, 0, false, false},
      {2, 0, 13, 0, false, false},      {2, 0, 19, 0, false, false},
      {2, 0, 2, 0x10, false, false},    {2, 0, 2, 0x80000, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.world << " " << c.mapKind << " " << c.missionType << " "
                                    << c.missionFlags << " " << c.observing);
    m_world = {};
    m_world.world = c.world;
    m_world.mapKind = c.mapKind;
    m_world.missionType = c.missionType;
    m_world.missionFlags = c.missionFlags;
    m_world.observing = c.observing;
    // 50 and 51 belong to other players, 52 to the local player (3), 53
    // to nobody.
    m_world.agents = {50, 51, 52, 53};
    // Agent first, then its player and linked word. 53 is left out on purpose, so that partyMember
    // answers false for it.
    m_world.members = {{50, {4, 1}}, {51, {5, 2}}, {52, {3, 1}}};
    uint32_t view = Open();
    if (!c.wanted) {
      EXPECT_TRUE(m_world.enumFilters.empty());
      EXPECT_TRUE(m_world.markers.empty());
    } else {
      // 256 is 0x100, so the player's filter is the observer's with 0x2000000 added.
      EXPECT_EQ(m_world.enumFilters,
                std::vector<uint32_t>({c.observing ? 256u : 0x2000100u}));
      // Two of four agents remain: 52 is dropped because its player is 3, the local one, even when
      // observing, and 53 because it has no player.
      ASSERT_EQ(m_world.markers.size(), 2u);
      // A marker's child code is 0x4000000 plus the agent, which keeps it clear of the HUD's small
      // codes and lets it be found from the agent alone.
      GmPartyMarker a = m_world.markers[0x4000000 + 50], b = m_world.markers[0x4000000 + 51];
      EXPECT_EQ(a.playerId, 4u);
      EXPECT_EQ(a.color, 0xffffffffu);
      EXPECT_EQ(b.playerId, 5u);
      EXPECT_EQ(b.linkedWord, 2u);
      EXPECT_EQ(b.color, 0xff00ffffu);
      // A marker made again replaces the agent's old one.
      GmViewCreatePartyMarker(view, 50);
      uint32_t markers50 = 0;
      // Walks the view's children one by one, since a lookup by code would return a single frame
      // and could not reveal a duplicate.
      for (uint32_t child = FrameGetRelative(view, FRAME_RELATION_FIRST_CHILD, 0); child;
           child = FrameGetRelative(view, FRAME_RELATION_NEXT_CHILD, child))
        markers50 += FrameGetCode(child) == 0x4000000 + 50;
      EXPECT_EQ(markers50, 1u);
    }
    // The view goes away before the next row opens another, and the step lets the rig run without
    // it. TearDown would come too late for this.
    FrameDestroy(view);
    Step(16);
  }
}

// The auxiliary inventory opens only when both conditions hold, map kind 0 and something in the
// bag. The standing blurb entry is added once in all three rows.
TEST_F(GmViewTest, BlurbStandingEntryAndTheOutpostsAuxiliaryBag) {
  struct Case {
    uint32_t mapKind, auxItems;
    size_t auxOpened;
  } const cases[] = {{0, 2, 1}, {0, 0, 0}, {1, 2, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mapKind << " " << c.auxItems);
    m_world = {};
    m_world.mapKind = c.mapKind;
    m_world.auxItems = c.auxItems;
    uint32_t view = Open();
    EXPECT_EQ(Count(m_world.calls, "blurb standing 94"), 1u);
    EXPECT_EQ(Count(m_world.calls, "aux inventory"), c.auxOpened);
    FrameDestroy(view);
    Step(16);
  }
}

}  // namespace

namespace {

// Keeps the chat notices in their order and drops the other opening calls, so that the rows need
// not repeat the full list.
std::vector<std::string> Notices(const std::vector<std::string> &calls) {
  std::vector<std::string> out;
  for (const std::string &c : calls)
    if (c.rfind("notice ", 0) == 0)
      out.push_back(c);
  return out;
}

// Rows worked through: 10 of 19 passes, as 10 > 9 and 20 > 19; 10 of 20 fails, as 20 is not above
// 20; 9 of 10 fails the first condition. For 0x80000001 the double is 2 in 32 bits, below the
// total, so the comparison must not wrap. A notice string lists channel, text, name, argument,
// count and command, the count being the points left.
TEST_F(GmViewTest, HeroNoticesAtTheStartOfPlay) {
  struct Case {
    uint32_t mapKind, missionFlags;
    GmViewHero hero;
    std::vector<std::string> notices;
  } const cases[] = {
      // More than 9 left and more than half the total.
      {0, 0, {60, 1, 10, 19, false, true, u"Pebble"}, {"notice 11 1643 Pebble 56362 10 143"}},
      {0, 0, {60, 1, 10, 20, false, true, u"Pebble"}, {}},
      {0, 0, {60, 1, 9, 10, false, true, u"Pebble"}, {}},
      // A count so large that doubling it would wrap still counts.
      {0, 0, {60, 1, 0x80000001u, 0xFFFFFFFFu, false, true, u"Pebble"},
       {"notice 11 1643 Pebble 56362 2147483649 143"}},
      // Empty skill bar and no weapon are told in game maps only.
      {1, 0, {60, 1, 0, 0, true, false, u"Pebble"},
       {"notice 11 56560  0 0 143", "notice 11 56561  0 0 139"}},
      {0, 0, {60, 1, 0, 0, true, false, u"Pebble"}, {}},
      {0, 0x40000, {60, 16, 0, 0, false, true, u"Pebble"}, {"notice 11 82876  82779 0 0"}},
      {0, 0, {60, 16, 0, 0, false, true, u"Pebble"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mapKind << " " << c.hero.unspentPoints << " "
                                    << c.hero.totalPoints << " " << c.hero.kind);
    m_world = {};
    m_world.mapKind = c.mapKind;
    m_world.missionFlags = c.missionFlags;
    m_world.heroes = {c.hero};
    uint32_t view = Open();
    EXPECT_EQ(Notices(m_world.calls), c.notices);
    FrameDestroy(view);
    Step(16);
  }
}

// The skill bar is told whose skills it shows as soon as it exists.
TEST_F(GmViewTest, SkillBarIsGivenTheControlledCharacter) {
  // Static because the proc is a member of a local class, which may use the enclosing function's
  // static variables but not its ordinary ones. It therefore survives the test and is cleared at
  // the start.
  static std::vector<uint32_t> s_agents;
  s_agents.clear();
  struct Bar {
    static int32_t Proc(const FrameMsgHdr *hdr, void *param, void *extra) {
      if (hdr->msgId == SKILLBAR_MSG_SET_AGENT)
        s_agents.push_back((uint32_t)(uintptr_t)param);
      return FrameDefProc(hdr, param, extra);
    }
  };
  m_world.controlled = 57;
  GmViewSetChildProc(CONTROL_SKILL_BAR, Bar::Proc);
  Open();
  // The proc is only needed while the bar is created; the existing bar keeps it and still records
  // the message sent below.
  GmViewSetChildProc(CONTROL_SKILL_BAR, nullptr);
  EXPECT_EQ(s_agents, std::vector<uint32_t>{57});
  // The view can open before the server hands the character over: the bar
  // follows the character reported controlled afterwards.
  FrameBroadcastMessage(0x10000022, (void *)(uintptr_t)9, nullptr);
  EXPECT_EQ(s_agents, (std::vector<uint32_t>{57, 9}));
}

// A HUD element without its window keeps its place but lets the clicks
// through to the world under it.
TEST_F(GmViewTest, PlaceholdersLeaveTheMouseToTheWorld) {
  uint32_t view = Open();
  uint32_t bar = FrameGetChild(view, CONTROL_SKILL_BAR);
  ASSERT_TRUE(bar);
  // The test means something only for a bar without a window proc of its own, so it stops if
  // another test left one registered.
  ASSERT_EQ(GmViewGetChildProc(CONTROL_SKILL_BAR), nullptr);
  EXPECT_EQ(FrameGetMouseFlags(bar), 0u);
  // The view itself still takes the left button, so a click that passes through the bar has
  // somewhere to go.
  EXPECT_NE(FrameGetMouseFlags(view) & MOUSE_FLAG_LEFT, 0u);
}

// The performance display ("-perf") comes only when the player asks for
// it, and its graph with it.
TEST_F(GmViewTest, PerformanceDisplayOnlyWhenAskedFor) {
  // Keeps the proc that was registered before, whatever it was, so that the last line can restore
  // it instead of assuming null.
  FrameProc previous = GmViewSetChildProc(CONTROL_PERF, GmPerfProc);
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    m_world.perf = asked;
    uint32_t view = Open();
    uint32_t perf = FrameGetChild(view, CONTROL_PERF);
    EXPECT_EQ(perf != 0, asked);
    EXPECT_EQ(GmPerfGraphOpen(), asked);
    EXPECT_TRUE(!perf || FrameIsShown(perf));
    FrameDestroy(view);
    Step(16);
    // The graph must close with the view that opened it. This is checked after both rounds, so the
    // next one starts without a graph.
    EXPECT_FALSE(GmPerfGraphOpen());
  }
  GmViewSetChildProc(CONTROL_PERF, previous);
}

}  // namespace
