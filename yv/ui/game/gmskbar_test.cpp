/*
 * Drives the real bar and slot procedures against faked neighbours and checks what comes out. A
 * test fills FakeWorld, opens a bar with Open, then clicks, drops or broadcasts. The slots' calls
 * land in the world's call list as short texts, and what they tell their skill images lands in
 * s_imageMsgs. Both lists keep the order of arrival and have to be cleared between steps. The
 * service table is shared by the fixture's tests and finds the current world through s_world.
 */
#include "yv/ui/game/gmskbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/bitarray.h"
#include "base/rtl/file.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "yv/char/cli/cchero.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlskimage.h"

namespace {

// The two agents and the fake target 33 differ, so a recorded word shows which of them was passed:
// "use 10 2" is the player's slot 2.
constexpr uint32_t PLAYER = 10, HERO = 20;

// The character client's bars and what the slots asked of their
// neighbours, as "set 3 411 0", "swap 1 4", "use 2" ...
struct FakeWorld {
  // The first index comes from Bar: 0 for the player, 1 for the hero.
  uint32_t skills[2][CHAR_SKILL_HOTKEYS] = {};  // the player's, the hero's
  uint32_t copies[2][CHAR_SKILL_HOTKEYS] = {};
  uint32_t recharge[CHAR_SKILL_HOTKEYS] = {};
  // One past the last slot, so by default no slot is active.
  uint32_t activeSlot = CHAR_SKILL_HOTKEYS;
  uint32_t mapKind = MISSION_MAP_OUTPOST;
  uint32_t ownedCopies = 1;
  // One bit for each slot that clashes: 0xC4 stands for slots 2, 6 and 7.
  uint8_t conflicts = 0;
  bool tableConflicts = false;  // the skill table's rule in place of `conflicts`
  bool hideTips = false;
  std::vector<std::string> calls;
  std::vector<std::u16string> notices;
};
// A global, because the service entries are plain function pointers and their lambdas cannot
// capture a test's own world.
FakeWorld *s_world;
// Global for the same reason, and handed out by reference. A test that fills it has to empty it
// again, or the next one inherits the unlocks.
CBitArray s_unlocks;

uint32_t Bar(uint32_t agent) {
  return agent == HERO ? 1 : 0;
}

// Joins a name and numbers with spaces: Words("swap", {1, 4}) gives "swap 1 4".
std::string Words(const char *name, std::initializer_list<uint32_t> words) {
  std::string out = name;
  for (uint32_t w : words)
    out += " " + std::to_string(w);
  return out;
}

// Built once, on first use. The entries look through s_world when they are called, so one table
// serves a new world in each test.
const GmSkillBarServices &FakeServices() {
  static const GmSkillBarServices services = [] {
    // Two steps fetch the defaults: passing null installs them and returns the table in use, then
    // putting that one back returns the defaults, which are copied. An entry not replaced below,
    // such as sealedDeckHasSkill, keeps its real function.
    const GmSkillBarServices *before = GmSkillBarSetServices(nullptr);
    GmSkillBarServices s = *GmSkillBarSetServices(before);
    s.controlledAgent = [] { return PLAYER; };
    s.activeHeroByAgent = [](uint32_t agent) -> const CharCliHero * {
      static const CharCliHero hero = {1, HERO, 0, 0, {}, 0};
      return agent == HERO ? &hero : nullptr;
    };
    s.slotGet = [](uint32_t agent, uint32_t hotKey, uint32_t *skill, uint32_t *copy) {
      *skill = s_world->skills[Bar(agent)][hotKey];
      *copy = s_world->copies[Bar(agent)][hotKey];
    };
    s.slotAdrenaline = [](uint32_t, uint32_t) { return 0u; };
    s.slotDisabled = [](uint32_t, uint32_t) { return false; };
    s.slotPending = [](uint32_t, uint32_t) { return false; };
    s.slotActive = [](uint32_t, uint32_t hotKey) { return hotKey == s_world->activeSlot; };
    s.slotRecharge = [](uint32_t, uint32_t hotKey) { return s_world->recharge[hotKey]; };
    // The character client changes the bar at once and tells every slot.
    s.slotSet = [](uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
      // The call is recorded and the bar changed before the broadcast, so slots that read their
      // contents again on the notice find the new skill.
      s_world->calls.push_back(Words("set", {hotKey, skill, copy}));
      s_world->skills[Bar(agent)][hotKey] = skill;
      s_world->copies[Bar(agent)][hotKey] = copy;
      CharCliSkillAgentNotice notice = {agent};
      FrameBroadcastMessage(UI_MSG_CHAR_SKILL_BAR, &notice, nullptr);
      return 0u;
    };
    // Records the call and leaves the bar as it was, so swap cases can check the request but not
    // the new contents.
    s.slotSwap = [](uint32_t, uint32_t a, uint32_t b) {
      s_world->calls.push_back(Words("swap", {a, b}));
    };
    s.skillCopies = [](uint32_t) { return s_world->ownedCopies; };
    s.heroToggleSkill = [](uint32_t, uint32_t hotKey) {
      s_world->calls.push_back(Words("toggle", {hotKey}));
    };
    s.heroUseSkill = [](uint32_t, uint32_t hotKey, uint32_t target) {
      s_world->calls.push_back(Words("hero use", {hotKey, target}));
      return 0u;
    };
    s.heroCancelSkill = [](uint32_t, uint32_t hotKey) {
      s_world->calls.push_back(Words("hero cancel", {hotKey}));
      return 0u;
    };
    s.callTarget = [](uint32_t kind, uint32_t agent) {
      s_world->calls.push_back(Words("call", {kind, agent}));
    };
    s.skillUnlocks = []() -> const CBitArray & { return s_unlocks; };
    // The real rule needs the bar's actual skills, while the fixed mask lets a case pick its
    // clashing slots freely.
    s.barConflicts = [](uint32_t skill, uint32_t slot, const uint32_t *skills) {
      return s_world->tableConflicts ? ConstSkillGetBarConflicts(skill, slot, skills)
                                     : s_world->conflicts;
    };
    s.mapKind = [] { return s_world->mapKind; };
    s.missionId = [] { return 7u; };
    s.isSealedDeckMap = [](uint32_t) { return 0u; };
    s.isOpenSkillMap = [](uint32_t) { return 0u; };
    s.displayCodedText = [](uint32_t type, const char16_t *text) {
      s_world->calls.push_back(Words("notice", {type}));
      // Stored as a string, so the text outlives the call.
      s_world->notices.push_back(text);
    };
    s.target = [] { return 33u; };
    // Answers 1 for flag 52 alone, and just while the test wants tooltips hidden.
    s.prefFlag = [](uint32_t pref) { return pref == 52 && s_world->hideTips ? 1u : 0u; };
    s.prefValue = [](uint32_t) { return 0u; };
    s.useHotKey = [](uint32_t agent, uint32_t hotKey) {
      s_world->calls.push_back(Words("use", {agent, hotKey}));
    };
    s.isUsableHere = [](uint32_t) { return true; };
    s.callTargetKeyDown = [] { return false; };
    // A procedure that does nothing of its own. It must not be null, since null means no tooltip
    // and the tooltip test would find none.
    s.tipSkillProc = FrameDefProc;
    return s;
  }();
  return services;
}

// What the slots told their skill images: {slot, message, words}.
struct ImageMsg {
  int32_t slot;
  uint32_t msg;
  std::vector<float> values;
};
// Holds the messages of the images in whatever bars are open, and the slot number does not tell
// two bars apart. Tests with several bars have to allow for that.
std::vector<ImageMsg> s_imageMsgs;

// Added as a class on a skill image. It notes the message and passes it on, so the image goes on
// working as usual.
int32_t RecordImage(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= GM_CTL_SKILL_IMAGE_MSG_SET_SKILL) {
    // The image is a child of its slot, so the parent's child code is the slot's number.
    ImageMsg m = {FrameGetCode(FrameGetParent(hdr->frameId)), hdr->msgId, {}};
    // Recharge and adrenaline come as a pointer to two numbers, the other messages as a value in
    // the parameter itself. The numbers are copied now because the pointer need not hold after the
    // message. Adrenaline without data is noted with no values.
    if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE && param)
      m.values = {((const float *)param)[0], ((const float *)param)[1]};
    else if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE && param)
      m.values = {(float)((const uint32_t *)param)[0], (float)((const uint32_t *)param)[1]};
    else if (hdr->msgId != GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE)
      m.values = {(float)(uintptr_t)param};
    s_imageMsgs.push_back(m);
  }
  return FrameDefProc(hdr, param, extra);
}

// Skills of the real table: one that warns when a third copy of its kind
// is removed, one that does not.
uint32_t FindSkill(bool threePerBar, uint32_t after = 0) {
  // Starts after the given id, so passing the last result finds a different skill. The answer is 0
  // when the table has no more.
  for (uint32_t id = after + 1; id < SKILLS; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    // Nameless skills could not appear in a notice, and 3068 is left out because it is placed as
    // 411, which would upset the expected ids.
    if (s->name && !(s->flags & 0x400000) && id != 3068 &&
        ((s->flags & SKILL_FLAG_THREE_PER_BAR) != 0) == threePerBar)
      return id;
  }
  return 0;
}

// The mouse layer's messages, as the toolkit delivers them.
int32_t Deliver(uint32_t frame, uint32_t msgId, void *param) {
  // Goes straight to the frame's message record, without the mouse layer, so it does not matter
  // where the frame lies or what covers it.
  return FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
}

class GmSkillBarTest : public UiCtlTest {
protected:
  // An empty archive stands for the player's: the icons are not in it.
  void SetUp() override {
    UiCtlTest::SetUp();
    uint32_t error = 0;
    // The archive is made in the scratch folder, so the base class has to be set up first.
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    RestartWithEventProps();  // the notices' texts
    // Must be set before a bar is opened, as the fake services read the world through it.
    s_world = &m_world;
    s_imageMsgs.clear();
    GmSkillBarSetServices(&FakeServices());
  }
  void TearDown() override {
    // The real services come back before this test's world goes away with the fixture.
    GmSkillBarSetServices(nullptr);
    UiCtlTest::TearDown();
    HandleCloseSafe(m_archive);
  }
  // A bar of the agent, 400 x 50, with a recorder on every skill image.
  uint32_t Open(uint32_t style, uint32_t agent = PLAYER) {
    uint32_t bar = FrameCreate(m_parent, style, 101, GmSkillBarProc, nullptr, nullptr);
    // 400 x 50 has an aspect of 8, which gives one row of eight icons of 50.
    FrameSetRect(bar, {200, 0}, {400, 50});
    FrameSendMessage(bar, SKILLBAR_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    // Child 2 of a slot is its skill image. The recorder is attached after the agent is set, so
    // whatever the images were told before that is not in the list.
    for (int32_t i = 0; i < 8; ++i)
      FrameAddClass(FrameGetChild(Slot(bar, i), 2), RecordImage, 0);
    Steps();
    return bar;
  }
  static uint32_t Slot(uint32_t bar, int32_t index) { return FrameGetChild(bar, index); }
  // Asks slot whether it takes the drag, then drops it there; the answer.
  int32_t Drop(uint32_t slot, SkillMouseOp op) {
    // A slot that refuses has to write 0. Left at -1, the answer would count as accepted and the
    // drop would follow.
    int32_t answer = -1;
    FrameDragMsg drag = {0, 0, MOUSE_OP_DRAG_SKILL, &op, 0, &answer, 0, 0};
    Deliver(slot, FRAME_MSG_DRAG_OVER, &drag);
    if (answer)
      Deliver(slot, FRAME_MSG_DROP, &drag);
    return answer;
  }
  void Click(uint32_t slot) {
    // A press alone is enough, since the slots act when the button goes down.
    FrameMouseMsg mouse = {0, 0, 10, 10, 1, 1, 0};
    Deliver(slot, FRAME_MSG_MOUSE_DOWN, &mouse);
  }
  // The values of the last image message msg of the slot.
  static std::vector<float> LastImage(int32_t slot, uint32_t msg) {
    // Searches from the newest message back. With no match the result is -1, which none of the
    // tests expects as a value.
    for (auto it = s_imageMsgs.rbegin(); it != s_imageMsgs.rend(); ++it)
      if (it->slot == slot && it->msg == msg)
        return it->values;
    return {-1};
  }

  FakeWorld m_world;
  HArchive m_archive = nullptr;
};

TEST(GmSkillBarGridTest, ColumnsFollowTheAspect) {
  // The tall case has an aspect of 0.25, with errors 0.125 and 0.25 for one and two columns, so
  // one column wins. The narrow single row is limited by its width: 80 / 8 = 10. In the tie both
  // errors are 0.1875.
  const struct {
    const char *name;
    uint32_t style;
    float width, height;
    GmSkillBarGrid expected;
  } CASES[] = {
      // Errors 3.875, 3.5, 2 and 4.
      {"wide", 0, 400, 100, {4, 2, 50}},
      {"tall", 0, 100, 400, {1, 8, 50}},
      {"one row", 0, 800, 100, {8, 1, 100}},
      {"single-row style", SKILL_BAR_STYLE_SINGLE_ROW, 800, 50, {8, 1, 50}},
      {"single-row style, narrow", SKILL_BAR_STYLE_SINGLE_ROW, 80, 50, {8, 1, 10}},
      // Aspect 0.3125 lies as near 1 column (0.125) as 2 (0.5).
      {"tie keeps the smaller count", 0, 31.25f, 100, {1, 8, 12.5f}},
      {"no height", 0, 400, 0, {8, 1, 0}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    GmSkillBarGrid grid = GmSkillBarComputeGrid(c.style, c.width, c.height);
    EXPECT_EQ(grid.columns, c.expected.columns);
    EXPECT_EQ(grid.rows, c.expected.rows);
    // Compared exactly, which works because these sizes have exact binary values.
    EXPECT_EQ(grid.iconSize, c.expected.iconSize);
  }
}

// Slot 0 takes the top row; the bar measures the grid it would lay out.
TEST_F(GmSkillBarTest, SlotsFillTheGridFromTheTopRow) {
  uint32_t bar = Open(0);
  // Twice the height changes the grid from one row of eight to two rows of four, still with icons
  // of 50. The step after it lets the layout run.
  FrameSetRect(bar, {0, 0}, {400, 100});
  Steps();
  // Heights count from the bottom, so the first four slots stand at 50 and the last four at 0.
  const FramePoint EXPECTED[8] = {{0, 50},   {50, 50},  {100, 50}, {150, 50},
                                  {0, 0},    {50, 0},   {100, 0},  {150, 0}};
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    FramePoint pos, size;
    FrameGetPlacement(Slot(bar, i), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x, EXPECTED[i].x);
    EXPECT_EQ(pos.y, EXPECTED[i].y);
    EXPECT_EQ(size.x, 50);
  }
  FramePoint dims = {};
  FrameSendMessage(bar, SKILLBAR_MSG_GET_ICON_DIMS, &dims, nullptr);
  EXPECT_EQ(dims.x, 50);
  EXPECT_EQ(dims.y, 50);
  // Four columns and two rows of 50 make 200 x 100, half of the width on offer.
  FramePoint desired;
  FrameMeasure(&desired, bar, {400, 100});
  EXPECT_EQ(desired.x, 200);
  EXPECT_EQ(desired.y, 100);
}

TEST_F(GmSkillBarTest, SkillsFromOutsideArePlaced) {
  // The skills are told apart by the three-per-bar flag: clearing one that has it is announced
  // with a notice, clearing one without it is silent. Passing an earlier result gives a second,
  // different skill.
  const uint32_t plain = FindSkill(false), warns = FindSkill(true), other = FindSkill(false, plain);
  const uint32_t warns2 = FindSkill(true, warns);
  ASSERT_TRUE(plain && warns && other && warns2);
  struct Case {
    const char *name;
    uint32_t skill;
    // What the bar holds before the drop and the copy number in each slot; the drop always goes to
    // slot 5. With copies 0 and 2 on the bar and three owned, number 1 is the lowest left.
    uint32_t onBar[8], copies[8];
    uint32_t owned;
    uint8_t conflicts;
    // The order is part of the test: slots to be emptied are cleared before the new skill goes
    // into slot 5. In the 0xC4 case slot 6 is cleared without a notice, because its skill lacks
    // the flag.
    std::vector<std::string> calls;
    bool tableConflicts = false;
  } cases[] = {
      {"into an empty bar", plain, {}, {}, 1, 0, {"set 5 " + std::to_string(plain) + " 0"}},
      {"3068 goes in as 411", 3068, {}, {}, 1, 0, {"set 5 411 0"}},
      {"a second copy takes the lowest free number",
       plain, {plain, 0, plain}, {0, 0, 2}, 3, 0, {"set 5 " + std::to_string(plain) + " 1"}},
      {"the only copy moves here",
       plain, {0, plain}, {}, 1, 0, {"set 1 0 0", "set 5 " + std::to_string(plain) + " 0"}},
      {"without copies nothing is placed", plain, {}, {}, 0, 0, {}},
      {"clashing slots are cleared in order, warned of by their kind",
       plain, {0, 0, warns, 0, 0, 0, other, warns2}, {}, 1, 0xC4,
       {"set 2 0 0", "notice 10", "set 6 0 0", "set 7 0 0", "notice 10",
        "set 5 " + std::to_string(plain) + " 0"}},
      // The server's ids past the skill table clash with nothing and are
      // never named.
      {"an id past the table stays",
       plain, {0, 0, 0, SKILLS + 5}, {}, 1, 0, {"set 5 " + std::to_string(plain) + " 0"}, true},
      {"an id past the table cleared by a clash is not named",
       plain, {0, 0, 0, SKILLS + 5}, {}, 1, 0x08,
       {"set 3 0 0", "set 5 " + std::to_string(plain) + " 0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so s_world still points at the right object.
    m_world = {};
    std::copy(std::begin(c.onBar), std::end(c.onBar), m_world.skills[0]);
    std::copy(std::begin(c.copies), std::end(c.copies), m_world.copies[0]);
    m_world.ownedCopies = c.owned;
    m_world.conflicts = c.conflicts;
    m_world.tableConflicts = c.tableConflicts;
    s_imageMsgs.clear();
    uint32_t bar = Open(SKILL_BAR_STYLE_IN_PLAY);
    // The slot answers 3 even when nothing will be placed: having no copy is found out at the
    // drop, not while dragging over.
    EXPECT_EQ(Drop(Slot(bar, 5), {c.skill, PLAYER, CHAR_SKILL_HOTKEYS}), 3);
    EXPECT_EQ(m_world.calls, c.calls);
    if (c.conflicts == 0xC4) {
      // Text 72196 names the number 3 and the cleared skill.
      ASSERT_EQ(m_world.notices.size(), 2u);
      for (uint32_t i = 0; i < 2; ++i) {
        // Notices come in slot order: slot 2 held the first warning skill and slot 7 the second.
        const uint32_t removed = i ? warns2 : warns;
        EXPECT_EQ(m_world.notices[i],
                  std::u16string(TextEncodeIdArgs(72196, TEXT_PARAM_NUM_FIRST, 3u,
                                                  TEXT_PARAM_CODED_FIRST,
                                                  TextEncodeId(ConstSkillGet(removed)->name), 0u)));
      }
    }
    // The slot shows what the character client now holds.
    if (!c.calls.empty()) {
      // The fake's broadcast makes the slot read its skill again, so the image has to show what
      // the set call stored. For 3068 that is 411.
      EXPECT_EQ(LastImage(5, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL),
                std::vector<float>{(float)m_world.skills[0][5]});
    }
    FrameDestroy(bar);
  }
}

// A hero's skills are the account's: one copy of each, none it lacks.
TEST_F(GmSkillBarTest, HeroesTakeOnlyTheAccountsSkills) {
  const uint32_t owned = FindSkill(false), lacking = FindSkill(false, owned);
  s_unlocks.SetCount(0);
  s_unlocks.BitSet(owned);
  // Zero here would stop the player from placing anything, so a successful placement shows that
  // the hero's bar went by the unlocks.
  m_world.ownedCopies = 0;  // the character's own copies do not count
  uint32_t bar = Open(0, HERO);
  // The drag is accepted although the account lacks the skill; the refusal shows in the empty call
  // list.
  EXPECT_EQ(Drop(Slot(bar, 2), {lacking, HERO, CHAR_SKILL_HOTKEYS}), 3);
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_EQ(Drop(Slot(bar, 2), {owned, HERO, CHAR_SKILL_HOTKEYS}), 3);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"set 2 " + std::to_string(owned) + " 0"});
  EXPECT_EQ(m_world.skills[1][2], owned);
  s_unlocks.SetCount(0);
  FrameDestroy(bar);
}

// Outside outposts skills trade places only inside the bar; a drop from
// another agent or of the skill already there is refused.
TEST_F(GmSkillBarTest, DropsAreAcceptedByMapSourceAndAgent) {
  // Three different skills: one in slot 1 to drag within the bar, one from outside, and one that
  // slot 4 already holds.
  const uint32_t skill = FindSkill(false), other = FindSkill(false, skill);
  const uint32_t held = FindSkill(false, other);
  const struct {
    const char *name;
    uint32_t mapKind;
    // The last number is the source slot. 1 means a drag from slot 1, which swaps; 8 is one past
    // the bar, so the skill comes from elsewhere and is set.
    SkillMouseOp op;
    int32_t answer;
    std::vector<std::string> calls;
  } CASES[] = {
      {"list drop in an outpost", MISSION_MAP_OUTPOST, {other, PLAYER, 8}, 3,
       {"set 4 " + std::to_string(other) + " 0"}},
      {"list drop in a game map", MISSION_MAP_GAME, {other, PLAYER, 8}, 0, {}},
      {"slot to slot in a game map", MISSION_MAP_GAME, {skill, PLAYER, 1}, 3, {"swap 1 4"}},
      {"slot to slot in an outpost", MISSION_MAP_OUTPOST, {skill, PLAYER, 1}, 3, {"swap 1 4"}},
      {"another agent's skill", MISSION_MAP_OUTPOST, {other, HERO, 8}, 0, {}},
      {"the skill the slot holds", MISSION_MAP_OUTPOST, {held, PLAYER, 8}, 0, {}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world = {};
    m_world.mapKind = c.mapKind;
    m_world.skills[0][1] = skill;
    m_world.skills[0][4] = held;
    uint32_t bar = Open(SKILL_BAR_STYLE_IN_PLAY);
    // Cleared after the bar is open, so the first entry is the image's answer to the drag passing
    // over it.
    s_imageMsgs.clear();
    int32_t answer = Drop(Slot(bar, 4), c.op);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(m_world.calls, c.calls);
    // The drop highlight follows the answer and goes with the drop.
    ASSERT_FALSE(s_imageMsgs.empty());
    EXPECT_EQ(s_imageMsgs[0].msg, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET);
    // An accepted drag lights the slot with 1. A refused one sends 0 and gets no drop, so the last
    // message is 0 either way.
    EXPECT_EQ(s_imageMsgs[0].values, std::vector<float>{c.answer ? 1.0f : 0.0f});
    EXPECT_EQ(LastImage(4, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET), std::vector<float>{0});
    FrameDestroy(bar);
  }
}

// A skill dragged onto the deck builder's list leaves the bar when the
// drag ends there.
TEST_F(GmSkillBarTest, SkillTakenBackByTheDeckBuilderLeavesTheSlot) {
  const uint32_t skill = FindSkill(false);
  // Answer 5 is the one that empties the source slot; after 0, a refusal, or 3, a slot's own
  // answer, the skill stays.
  for (int32_t answer : {0, 3, 5}) {
    SCOPED_TRACE(answer);
    m_world = {};
    m_world.skills[0][3] = skill;
    uint32_t bar = Open(SKILL_BAR_STYLE_IN_PLAY);
    // The reset world is an outpost, where pressing the button on a slot starts a drag instead of
    // using the skill.
    Click(Slot(bar, 3));
    EXPECT_EQ(FrameGetDragSource(), Slot(bar, 3));
    ASSERT_NE(FrameGetDragFrame(), 0u);
    // Names slot 3 as the source, the slot that "set 3 0 0" then clears.
    SkillMouseOp op = {skill, PLAYER, 3};
    FrameDragMsg end = {0, 0, MOUSE_OP_DRAG_SKILL, &op, answer, nullptr, 0, 0};
    Deliver(Slot(bar, 3), FRAME_MSG_DRAG_END, &end);
    EXPECT_EQ(m_world.calls,
              answer == 5 ? std::vector<std::string>{"set 3 0 0"} : std::vector<std::string>{});
    EXPECT_EQ(FrameGetDragFrame(), 0u);
    // The end message was delivered by hand, so the mouse layer still has to be told that its drag
    // is over.
    FrameDragCancel();
    FrameDestroy(bar);
  }
}

TEST_F(GmSkillBarTest, ClicksUseToggleOrDrag) {
  const uint32_t skill = FindSkill(false);
  // Slot 2 is the one clicked, so an active slot of 2 turns a hero's use into a cancel, while 8
  // means none is active. "hero use 2 33" carries the fake target.
  const struct {
    const char *name;
    uint32_t agent, style, mapKind, activeSlot;
    bool toggleAnswer;
    std::vector<std::string> calls;
    bool drags;
  } CASES[] = {
      {"the character's skill in play", PLAYER, SKILL_BAR_STYLE_IN_PLAY, MISSION_MAP_GAME, 8,
       false, {"use 10 2"}, false},
      {"a hero's skill in play", HERO, SKILL_BAR_STYLE_IN_PLAY, MISSION_MAP_GAME, 8, false,
       {"hero use 2 33"}, false},
      {"a hero's skill being used", HERO, SKILL_BAR_STYLE_IN_PLAY, MISSION_MAP_GAME, 2, false,
       {"hero cancel 2"}, false},
      {"a hero's skill while the commander toggles", HERO, SKILL_BAR_STYLE_IN_PLAY,
       MISSION_MAP_GAME, 8, true, {"toggle 2"}, false},
      {"in an outpost the skill is dragged", PLAYER, SKILL_BAR_STYLE_IN_PLAY,
       MISSION_MAP_OUTPOST, 8, false, {}, true},
      {"a bar out of play drags", PLAYER, 0, MISSION_MAP_GAME, 8, false, {}, true},
  };
  // Static so that the plain function Proc can reach it.
  static bool s_toggle;
  struct Toggler {
    static int32_t Proc(const FrameMsgHdr *hdr, void *param, void *extra) {
      // The slots pass the address of an answer word as the extra argument, and writing 1 there
      // makes the click toggle the hero's skill.
      if (hdr->msgId == UI_MSG_SKILL_BAR_HERO_CLICK_QUERY && extra)
        *(uint32_t *)extra = s_toggle;
      return FrameDefProc(hdr, param, extra);
    }
  };
  uint32_t commander = FrameCreate(m_parent, 0, 5, Toggler::Proc, nullptr, nullptr);
  // Registered so that the slots' broadcast query reaches this frame.
  FrameRegisterMessage(commander, UI_MSG_SKILL_BAR_HERO_CLICK_QUERY);
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world = {};
    m_world.mapKind = c.mapKind;
    m_world.activeSlot = c.activeSlot;
    m_world.skills[Bar(c.agent)][2] = skill;
    s_toggle = c.toggleAnswer;
    uint32_t bar = Open(c.style, c.agent);
    Click(Slot(bar, 2));
    EXPECT_EQ(m_world.calls, c.calls);
    EXPECT_EQ(FrameGetDragSource() == Slot(bar, 2), c.drags);
    // The drag must be gone before the empty slot is clicked, or the check for no drag source
    // would see the old one.
    FrameDragCancel();
    if (FrameGetDragFrame())
      FrameDestroyDragFrame();
    // An empty slot does nothing.
    m_world.calls.clear();
    Click(Slot(bar, 6));
    EXPECT_TRUE(m_world.calls.empty());
    EXPECT_EQ(FrameGetDragSource(), 0u);
    FrameDestroy(bar);
  }
  FrameDestroy(commander);
}

// The recharge a slot shows: nothing when ready, both values endless for a
// lock-out, else the seconds left of the larger of them and the skill's.
TEST_F(GmSkillBarTest, RechargeShowsSecondsLeftOfTheTotal) {
  const uint32_t skill = FindSkill(false);
  // The table's recharge is compared as seconds, while the service reports milliseconds.
  const float recharge = (float)ConstSkillGet(skill)->recharge;
  // One skill in three slots, told apart by the copy numbers 0, 1 and 2, so a notice for a single
  // copy can be checked.
  m_world.skills[0][0] = m_world.skills[0][1] = m_world.skills[0][2] = skill;
  m_world.copies[0][1] = 1;
  m_world.copies[0][2] = 2;
  m_world.ownedCopies = 3;
  // The largest signed value marks a lock-out and shows as infinity for both numbers, not as some
  // two million seconds.
  m_world.recharge[1] = 0x7FFFFFFF;
  // 2500 milliseconds show as 2.5 seconds left. The total is the skill's own recharge, or 2.5 if
  // that is shorter.
  m_world.recharge[2] = 2500;
  uint32_t bar = Open(0);
  CharCliSkillAgentNotice notice = {PLAYER};
  // Makes the slots report again now that the recorders are in place.
  FrameBroadcastMessage(UI_MSG_CHAR_SKILL_BAR, &notice, nullptr);
  EXPECT_EQ(LastImage(0, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE), (std::vector<float>{0, 0}));
  EXPECT_EQ(LastImage(1, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE),
            (std::vector<float>{INFINITY, INFINITY}));
  EXPECT_EQ(LastImage(2, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE),
            (std::vector<float>{2.5f, std::fmax(2.5f, recharge)}));
  // The character client's notice of a copy's recharge reaches that copy
  // only.
  CharCliSkillRechargeNotice started = {PLAYER, skill, 2, 4, 8};
  s_imageMsgs.clear();
  FrameBroadcastMessage(UI_MSG_CHAR_SKILL_RECHARGE, &started, nullptr);
  // Slots 0 and 1 hold the same skill under other copy numbers and have to stay silent. The
  // notice's 4 and 8 are passed on unchanged.
  ASSERT_EQ(s_imageMsgs.size(), 1u);
  EXPECT_EQ(s_imageMsgs[0].slot, 2);
  EXPECT_EQ(s_imageMsgs[0].values, (std::vector<float>{4, 8}));
  FrameDestroy(bar);
}

// A change of the bar that the slot has not been told of yet is taken over
// when the slot is clicked, not trusted as it stood.
TEST_F(GmSkillBarTest, SlotOutOfStepWithTheCharacterReadsItAgain) {
  const uint32_t skill = FindSkill(false);
  // In a game map a click uses the skill, so the call list shows whether the slot knew of it.
  m_world.mapKind = MISSION_MAP_GAME;
  uint32_t bar = Open(SKILL_BAR_STYLE_IN_PLAY);
  m_world.skills[0][4] = skill;  // no notice
  Click(Slot(bar, 4));
  // The same click reads the slot again and uses the skill it finds; no second click is needed.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"use 10 4"});
  EXPECT_EQ(LastImage(4, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL), std::vector<float>{(float)skill});
  // Taken away without notice: the click finds the slot empty.
  m_world.skills[0][4] = 0;
  m_world.calls.clear();
  // The other way round: trusting the old contents would use a skill that is no longer there.
  Click(Slot(bar, 4));
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_EQ(LastImage(4, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL), std::vector<float>{0});
  FrameDestroy(bar);
}

// The key bound to a slot shows on the character's own bar in play; a new
// binding follows.
TEST_F(GmSkillBarTest, KeyLabelsFollowTheBindings) {
  uint32_t table[KEY_NUM_KEYS];
  FrameGetKeyRemapTable(KEY_NUM_KEYS, table);
  // The key table is shared by the whole process, so a copy is kept and put back at the end.
  const std::vector<uint32_t> saved(table, table + KEY_NUM_KEYS);
  for (uint32_t &entry : table)
    entry = 0;
  // The table goes from key to action, and action 164 + n belongs to slot n. Two keys are bound to
  // slot 3 to see which one it shows.
  table[40] = 164 + 3;
  table[50] = 164 + 3;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);
  uint32_t bar = Open(SKILL_BAR_STYLE_IN_PLAY);
  uint32_t heroBar = Open(SKILL_BAR_STYLE_IN_PLAY, HERO);
  uint32_t idleBar = Open(0);
  // Forgets the labels sent while the bars opened, so the counts below belong to the new binding
  // alone.
  s_imageMsgs.clear();
  table[40] = 0;
  // Keys 50 and 60 now share slot 3, and the lower one is to be shown.
  table[60] = 164 + 3;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);
  // The first key bound now is 50, on the character's bar only; the
  // hero's and the idle bar show none.
  uint32_t labels[2] = {};
  // Counts what the three bars show for slot 3: key 50 in the first counter, 117 (no key) in the
  // second. Any other key also lands in the first and makes its count wrong.
  for (const ImageMsg &m : s_imageMsgs)
    if (m.msg == GM_CTL_SKILL_IMAGE_MSG_SET_KEY && m.slot == 3)
      ++labels[m.values[0] == 50 ? 0 : m.values[0] == 117 ? 1 : 0];
  EXPECT_EQ(labels[0], 1u);
  EXPECT_EQ(labels[1], 2u);
  EXPECT_EQ(LastImage(0, GM_CTL_SKILL_IMAGE_MSG_SET_KEY), std::vector<float>{117});
  // Restored while the bars still exist, so they follow the old bindings once more before they go.
  FrameSetKeyRemapTable(KEY_NUM_KEYS, saved.data());
  FrameDestroy(idleBar);
  FrameDestroy(heroBar);
  FrameDestroy(bar);
}

TEST_F(GmSkillBarTest, TooltipsFollowThePreferenceUnlessAlwaysShown) {
  const uint32_t skill = FindSkill(false);
  // The same skill on both bars, so the bars' styles are what makes their tooltips differ.
  m_world.skills[0][0] = m_world.skills[1][0] = skill;
  uint32_t bar = Open(SKILL_BAR_STYLE_IN_PLAY);
  uint32_t deck = Open(SKILL_BAR_STYLE_ALWAYS_TIPS, HERO);
  EXPECT_TRUE(FrameHasTooltip(Slot(bar, 0)));
  EXPECT_FALSE(FrameHasTooltip(Slot(bar, 1)));  // empty
  // The fake preference changes before the message goes out, so a slot finds the new state whether
  // it asks the service or reads the message.
  m_world.hideTips = true;
  const uint32_t flag[2] = {52, 1};
  FrameBroadcastMessage(PREF_MSG_FLAG, (void *)flag, nullptr);
  EXPECT_FALSE(FrameHasTooltip(Slot(bar, 0)));
  EXPECT_TRUE(FrameHasTooltip(Slot(deck, 0)));
  FrameDestroy(deck);
  FrameDestroy(bar);
}

// While the deck builder is open, the bars that open it are dimmed.
TEST_F(GmSkillBarTest, DeckBuilderButtonsDarkenWhileItIsOpen) {
  uint32_t button = Open(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON | SKILL_BAR_STYLE_IN_PLAY);
  uint32_t plain = Open(SKILL_BAR_STYLE_IN_PLAY);
  // An agent other than 0 means that the deck builder is open; the null sent later is agent 0 and
  // means closed.
  FrameBroadcastMessage(UI_MSG_SKILL_BAR_DECK_AGENT, (void *)(uintptr_t)HERO, nullptr);
  for (int32_t i = 0; i < 8; ++i) {
    // Child 0 of a slot is there only while the slot is darkened, so its existence is the test.
    EXPECT_TRUE(FrameGetChild(Slot(button, i), 0)) << i;
    EXPECT_FALSE(FrameGetChild(Slot(plain, i), 0)) << i;
  }
  EXPECT_EQ(LastImage(7, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED), std::vector<float>{1});
  FrameBroadcastMessage(UI_MSG_SKILL_BAR_DECK_AGENT, nullptr, nullptr);
  EXPECT_FALSE(FrameGetChild(Slot(button, 0), 0));
  // A click asks the game view to open the deck builder for the agent.
  static uint32_t s_opened;
  // Set again on each run, since a static keeps its value when the test is repeated in one
  // process.
  s_opened = 0;
  struct View {
    static int32_t Proc(const FrameMsgHdr *hdr, void *param, void *extra) {
      if (hdr->msgId == UI_MSG_SKILL_BAR_OPEN_DECK)
        s_opened = (uint32_t)(uintptr_t)param;
      return FrameDefProc(hdr, param, extra);
    }
  };
  uint32_t view = FrameCreate(m_parent, 0, 9, View::Proc, nullptr, nullptr);
  FrameRegisterMessage(view, UI_MSG_SKILL_BAR_OPEN_DECK);
  // The button style goes before the in-play style: the click opens the deck builder for the bar's
  // own agent and uses no skill.
  Click(Slot(button, 4));
  EXPECT_EQ(s_opened, PLAYER);
  FrameDestroy(view);
  FrameDestroy(plain);
  FrameDestroy(button);
}

// The edge the bar lies along picks its background and where its slots'
// tooltips open; in an outpost the bar is unlocked.
TEST_F(GmSkillBarTest, EdgeFollowsThePlacement) {
  static std::vector<std::vector<uint32_t>> s_modes;
  s_modes.clear();
  struct Recorder {
    static int32_t Proc(const FrameMsgHdr *hdr, void *param, void *extra) {
      // Looks at slot 0 alone, as the bar sends the same mode to its eight slots.
      if (hdr->msgId == SKILLSLOT_MSG_SET_MODE && FrameGetCode(hdr->frameId) == 0) {
        auto *mode = (const GmSkillSlotMode *)param;
        s_modes.push_back({mode->modeEdge, mode->modeType});
      }
      return FrameDefProc(hdr, param, extra);
    }
  };
  uint32_t bar = Open(SKILL_BAR_STYLE_BACKGROUND);
  // Attached after the bar is open, so the mode set at creation is not in the list.
  FrameAddClass(Slot(bar, 0), Recorder::Proc, 0);
  // The first case moves the bar away from the bottom, where Open put it, so it counts as a
  // change. The fourth alters the height but stays on the right edge and must send nothing.
  const struct {
    FramePoint pos, size;
    uint32_t edge;
  } CASES[] = {
      {{200, 500}, {400, 50}, MODE_EDGE_TOP},    {{0, 100}, {50, 400}, MODE_EDGE_LEFT},
      {{700, 100}, {50, 400}, MODE_EDGE_RIGHT}, {{700, 100}, {50, 300}, MODE_EDGE_RIGHT},
      {{200, 0}, {400, 50}, MODE_EDGE_BOTTOM},
  };
  std::vector<std::vector<uint32_t>> expected;
  for (const auto &c : CASES) {
    FrameSetRect(bar, c.pos, c.size);
    Steps();
    // Adds an entry just when the edge differs from the one before, the same rule the bar follows
    // when it is placed.
    if (expected.empty() || expected.back()[0] != c.edge)
      expected.push_back({c.edge, MODE_TYPE_UNLOCKED});
  }
  EXPECT_EQ(s_modes, expected);
  FrameDestroy(bar);
}

// The background's art follows the map kind (locked outside outposts) and
// the edge; bars without the background style draw none.
TEST_F(GmSkillBarTest, BackgroundArtFollowsMapAndEdge) {
  constexpr uint32_t LOCKED_HORZ = 0x010231AC, LOCKED_VERT = 0x010231AD;
  constexpr uint32_t UNLOCKED_HORZ = 0x010231AE, UNLOCKED_VERT = 0x010231AF;
  const std::initializer_list<uint32_t> ALL = {LOCKED_HORZ, LOCKED_VERT, UNLOCKED_HORZ,
                                               UNLOCKED_VERT};
  // The order of the cases matters. Open places each bar along the bottom first, which needs the
  // horizontal art of its map kind; an earlier case has loaded that by then, so the right and left
  // cases report the vertical art alone.
  const struct {
    const char *name;
    uint32_t style, mapKind;
    FramePoint pos, size;
    std::set<uint32_t> opened;
  } CASES[] = {
      {"outpost, bottom", SKILL_BAR_STYLE_BACKGROUND, MISSION_MAP_OUTPOST, {200, 0}, {400, 50},
       {UNLOCKED_HORZ}},
      {"game map, bottom", SKILL_BAR_STYLE_BACKGROUND, MISSION_MAP_GAME, {200, 0}, {400, 50},
       {LOCKED_HORZ}},
      {"game map, right", SKILL_BAR_STYLE_BACKGROUND, MISSION_MAP_GAME, {740, 100}, {50, 400},
       {LOCKED_VERT}},
      {"outpost, left", SKILL_BAR_STYLE_BACKGROUND, MISSION_MAP_OUTPOST, {0, 100}, {50, 400},
       {UNLOCKED_VERT}},
      {"no background", 0, MISSION_MAP_OUTPOST, {200, 0}, {400, 50}, {}},
  };
  // Each art once: loaded art stays.
  UiArtGenLoad(&m_files, "gmskbargen", m_scratch.Native("bar"));
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    // Must be set before the bar is opened, because the bar chooses locked or unlocked art at
    // creation.
    m_world.mapKind = c.mapKind;
    // The result is dropped on purpose: art opened before this point should not count for the new
    // case.
    Opened(ALL);
    uint32_t bar = Open(c.style);
    FrameSetRect(bar, c.pos, c.size);
    Steps();
    EXPECT_EQ(Opened(ALL), c.opened);
    FrameDestroy(bar);
    Steps();
  }
}

// A skill that arrives on the bar during play flashes as captured, and so
// does the slot a hint points at on the character's own bar.
TEST_F(GmSkillBarTest, NewSkillsInPlayFlash) {
  const uint32_t skill = FindSkill(false);
  for (uint32_t mapKind : {MISSION_MAP_GAME, MISSION_MAP_OUTPOST}) {
    SCOPED_TRACE(mapKind);
    m_world = {};
    m_world.mapKind = mapKind;
    uint32_t bar = Open(SKILL_BAR_STYLE_IN_PLAY);
    uint32_t heroBar = Open(SKILL_BAR_STYLE_IN_PLAY, HERO);
    // Cleared once both bars are open, so flashes can come only from the messages below.
    s_imageMsgs.clear();
    // The skill appears in slot 6 while the bar is already up, which makes it new there; skills
    // present when a bar opens are not what is tested.
    m_world.skills[0][6] = skill;
    CharCliSkillAgentNotice notice = {PLAYER};
    FrameBroadcastMessage(UI_MSG_CHAR_SKILL_BAR, &notice, nullptr);
    // The same skill again is no news.
    FrameBroadcastMessage(UI_MSG_CHAR_SKILL_BAR, &notice, nullptr);
    // Hint target 6 + slot.
    FrameBroadcastMessage(UI_MSG_SKILL_BAR_HINT_TARGET, (void *)(uintptr_t)(6 + 2), nullptr);
    std::vector<int32_t> flashed;
    for (const ImageMsg &m : s_imageMsgs)
      if (m.msg == GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE)
        flashed.push_back(m.slot);
    // In a game map slot 6 flashes once for the new skill despite two notices, then slot 2 for
    // hint target 8. In an outpost the hint alone flashes. A second 2 would mean that the hero's
    // bar had answered the hint too.
    const std::vector<int32_t> expected =
        mapKind == MISSION_MAP_GAME ? std::vector<int32_t>{6, 2} : std::vector<int32_t>{2};
    EXPECT_EQ(flashed, expected);
    FrameDestroy(heroBar);
    FrameDestroy(bar);
  }
}

}  // namespace
