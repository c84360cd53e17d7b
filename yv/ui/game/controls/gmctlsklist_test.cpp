/*
 * Tests the skill list through real frames: grouping, shared expanded states, selection, dragging,
 * layout and menu choices. A fixture builds an owner frame that records what lists notify and what
 * is broadcast, and swaps the list's services for a table of fakes. The fakes are plain function
 * pointers, so they reach the running test's Host through one global pointer, which has to be set
 * before a list is made. Tests then send messages, change preferences or simulate the mouse, step
 * the frames where layout or input must settle, and compare frames and records.
 */
#include "yv/ui/game/controls/gmctlsklist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/cchero.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlsklist_internal.h"
#include "yv/ui/uiicongen_test.h"

namespace {

constexpr uint32_t PLAYER = 100;
constexpr uint32_t HERO_AGENT = 201;  // hero 0
constexpr uint32_t OTHER_HERO_AGENT = 205;  // hero 4
// Neither the controlled agent nor one of HEROES, so state lookups find no user for it.
constexpr uint32_t STRANGER = 999;
// Indexes of the sort and view preferences that the lists follow; a test writes them directly to
// change every open list.
constexpr uint32_t PREF_SORT = 17;
constexpr uint32_t PREF_VIEW = 18;

// The characters and controls the list reaches, as a test host.
struct Host {
  // Ranks by {agent, attribute}. A missing pair makes the fake return no record, a stored 0 a
  // record with rank 0; the list has to treat both as having no ranks.
  std::map<std::pair<uint32_t, uint32_t>, int32_t> ranks;
  // The one record the attribute fake hands out; each successful lookup overwrites it, so a
  // returned pointer holds its values only until the next one.
  CharCliAttrib attrib = {};
  std::vector<SkillListGroupChange> changes;
  std::vector<SkillListEntry> selections;
  std::vector<std::pair<uint32_t, uint32_t>> cardMessages;
  // The owner's answer when a list asks whether a skill may be dragged out; 0 refuses.
  uint32_t allowDrag = 0;
  FramePoint dragSize = {56, 56};
  uint32_t playerId = 7;
  uint32_t missionId = 0;
  std::vector<SkillListSealedDeckRequest> deckRequests;
};
// Set in SetUp and cleared in TearDown. The fakes and the owner dereference it unchecked.
Host *g_host;

// The active heroes, in the order the enumeration returns them; the second field is the agent that
// the lookup compares.
const CharCliHero HEROES[] = {{0, HERO_AGENT, 0, 0, {}, 0}, {4, OTHER_HERO_AGENT, 0, 0, {}, 0}};

int32_t FakeCardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Logs the card's agent, flags and skill messages in the order of arrival, so that tests can
  // check both their values and their sequence.
  if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= FRAME_MSG_EX + 2) {
    g_host->cardMessages.push_back({hdr->msgId, (uint32_t)(uintptr_t)param});
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// A stat icon 40 wide: the row gives it at most 35.
int32_t FakeStatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE && param) {
    auto *create = *(const SkillListStatCreate **)param;
    // Keeps the stat type on the frame, so that a test can ask which stat a column was created
    // for.
    FrameSetUserData(hdr->frameId, create->statType);
  } else if (hdr->msgId == FRAME_MSG_MEASURE) {
    auto *measure = (FrameMeasureRec *)param;
    *measure->desired = {40, 16};
    // Answering here keeps the default measure from running; 40 is wider than a column, so a row
    // that fails to limit its stats shows up.
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Entries are positional and must keep the member order of GmCtlSkillListServices. The lambdas
// capture nothing, as conversion to plain function pointers requires. The two null procs leave out
// the selection background and the tooltip. For every agent the primary profession is 1 and the
// secondary 2, on which the profession cases rely.
const GmCtlSkillListServices FAKE = {
    [](uint32_t) { return true; },
    [](uint32_t) { return TextEncodeId(3); },
    [](float) { return TextEncodeId(3); },
    FakeCardProc,
    FakeStatProc,
    nullptr,
    nullptr,
    [] { return PLAYER; },
    [](uint32_t agent) -> const CharCliHero * {
      for (const CharCliHero &h : HEROES)
        if (h.agent == agent)
          return &h;
      return nullptr;
    },
    [](uint32_t *cursor) -> const CharCliHero * {
      // The cursor is an index into HEROES that starts at 0 and moves on with each hero; null ends
      // the enumeration and leaves the cursor at the end.
      return *cursor < std::size(HEROES) ? &HEROES[(*cursor)++] : nullptr;
    },
    [](uint32_t agent, uint32_t attrib) -> const CharCliAttrib * {
      auto it = g_host->ranks.find({agent, attrib});
      if (it == g_host->ranks.end())
        return nullptr;
      // The stored rank fills both rank fields, so it does not matter which of them the list
      // reads.
      g_host->attrib = {attrib, it->second, it->second, 0, 0};
      return &g_host->attrib;
    },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return 2u; },
    [] { return g_host->missionId; },
    [] { return g_host->playerId; },
};

// The first skill of the table that the predicate takes.
uint32_t FindSkill(const std::function<bool(const ConstSkill &)> &take) {
  // Starts at 1 so that a result of 0 can mean that no skill matched; callers assert on it.
  for (uint32_t id = 1; id < SKILLS; ++id)
    if (take(*ConstSkillGet(id)))
      return id;
  return 0;
}

// energyIndex points into a table of costs and is not the cost itself.
uint32_t Energy(const ConstSkill &s) {
  return *ConstSkillGetEnergy(s.energyIndex);
}

// Plays the window that hosts the lists and also listens to the broadcasts. Everything is copied
// out of the messages, so tests can read the records after the senders are done.
int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_SKILL_LIST_GROUP_CHANGED) {
    g_host->changes.push_back(*(const SkillListGroupChange *)param);
    return 1;
  }
  if (hdr->msgId == UI_MSG_SEALED_DECK_REQUEST) {
    g_host->deckRequests.push_back(*(const SkillListSealedDeckRequest *)param);
    return 1;
  }
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *rec = (const FrameNotifyRec *)param;
    // The selection comes as a pointer in a, while the two drag questions are answered by writing
    // through b.
    if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
      g_host->selections.push_back(*(const SkillListEntry *)rec->a);
    else if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOWED)
      *(uint32_t *)rec->b = g_host->allowDrag;
    else if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE)
      *(FramePoint *)rec->b = g_host->dragSize;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class GmCtlSkillListTest : public UiCtlTest {
protected:
  // gtest runs TearDown even when the archive assertion below ends this early, so the members have
  // defaults that TearDown can work with.
  void SetUp() override {
    UiCtlTest::SetUp();
    UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    // The lists encode texts on the test's thread: it shares the event
    // context's text module.
    RestartWithEventProps();
    // Has to precede the services and the first frame, whose callbacks go through g_host.
    g_host = &m_host;
    GmCtlSkillListSetServices(&FAKE);
    // The expanded states live for the whole run, so they are dropped here and in TearDown to keep
    // one test's toggles out of the next.
    GmCtlSkillListResetContext();
    m_owner = FrameCreate(m_parent, 0, 9, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
    // The owner receives the two UI messages as a registered listener, unlike the selection and
    // drag notifications, which reach it as the parent.
    FrameRegisterMessage(m_owner, UI_MSG_SKILL_LIST_GROUP_CHANGED);
    FrameRegisterMessage(m_owner, UI_MSG_SEALED_DECK_REQUEST);
  }
  void TearDown() override {
    // The base teardown runs while the fakes and g_host are still in place, because a fake called
    // after g_host is cleared would dereference null.
    UiCtlTest::TearDown();
    GmCtlSkillListSetServices(nullptr);
    GmCtlSkillListResetContext();
    g_host = nullptr;
    HandleCloseSafe(m_archive);
  }

  // Makes a list under the owner with its kind and agent set but no entries. Tests with several
  // lists pass a different child code for each. The view mode is left alone, so tests that depend
  // on icon or row size set PREF_VIEW first.
  uint32_t MakeList(uint32_t sortMethod, uint32_t prefType = 1, uint32_t agent = PLAYER,
                    FramePoint size = {400, 500}, int32_t code = 1) {
    // Set before the list exists, so it starts out in this method; since the preference is shared,
    // lists already open regroup too.
    PrefSetValue(PREF_SORT, sortMethod);
    uint32_t list = FrameCreate(m_owner, 0, code, GmCtlSkillListProc, nullptr, nullptr);
    FrameSetRect(list, {0, 0}, size);
    // Small values travel in the param pointer itself, not behind it.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (void *)(uintptr_t)prefType,
                     nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    return list;
  }
  static void Add(uint32_t list, uint32_t skill, uint32_t flags = 0) {
    SkillListEntry entry = {skill, flags};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
  }
  // Child 0 of a list is its scrolling view, and the view's page is the frame list whose item
  // codes are group keys.
  static uint32_t Groups(uint32_t list) { return CtlViewGetPage(FrameGetChild(list, 0)); }
  // Gives 0 when the list has no group with this key, which tests use to check that a group is
  // gone.
  static uint32_t Group(uint32_t list, uint32_t key) {
    return CtlFrameListGetItemFrameId(Groups(list), key);
  }
  static uint32_t Entries(uint32_t group) {
    return FrameGetChild(group, SKILL_LIST_GROUP_CHILD_ENTRIES);
  }
  // Collects item codes by walking from the first item to the next of each code until no item
  // comes back, so they stand in the frame list's own order, not in the order of adding.
  static std::vector<uint32_t> Codes(uint32_t frameList) {
    std::vector<uint32_t> codes;
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelativeItem(frameList, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      codes.push_back(code);
      CtlFrameListGetRelativeItem(frameList, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    return codes;
  }
  static SkillListEntry Selection(uint32_t list) {
    // Preset to values no answer gives, so that an unanswered message cannot pass for the {0, 0}
    // of a cleared selection.
    SkillListEntry entry = {~0u, ~0u};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
    return entry;
  }
  // Presses the left button over the frame's centre; the release comes
  // with Release.
  void Press(uint32_t frame) {
    FramePoint pos, size, screen, at;
    FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
    // Takes the frame's centre to screen coordinates; dividing by the screen size then gives the
    // fractions UiToPixel takes. On an 800 x 600 screen a centre at (200, 150) becomes (0.25,
    // 0.25).
    FrameConvertPoint(&at, frame, {size.x / 2, size.y / 2}, 0);
    FrameGetScreenSize(&screen);
    WinPoint p = m_rig->UiToPixel(at.x / screen.x, at.y / screen.y);
    m_rig->MouseMove(p.x, p.y);
    // Lets the move be handled before the button goes down, so the press finds the mouse already
    // over the frame.
    Steps(1);
    m_rig->ButtonDown(0, p.x, p.y);
    Steps(1);
    // Release uses the same pixel, so press and release happen without any movement between them.
    m_at = p;
  }
  void Release() {
    m_rig->ButtonUp(0, m_at.x, m_at.y);
    Steps(1);
  }

  Host m_host;
  WinPoint m_at = {};
  HArchive m_archive = nullptr;
  uint32_t m_owner = 0;
};

// ---- Grouping ---------------------------------------------------------------------------

TEST_F(GmCtlSkillListTest, GroupKeysAndSortCodesFollowTheSortMethod) {
  // Looks up which index stands for a cost of 10, because the skill record stores the index and
  // the group key the cost.
  uint32_t energy10 = 0;
  while (energy10 < SKILL_ENERGY_COSTS && *ConstSkillGetEnergy(energy10) != 10)
    ++energy10;
  ASSERT_LT(energy10, (uint32_t)SKILL_ENERGY_COSTS);
  const ConstSkill base = *ConstSkillGet(0);  // no attribute, no title, no cost
  // Each case is a copy of the blank skill with only the fields under test changed, so nothing
  // else can influence its key.
  auto with = [&base](const std::function<void(ConstSkill &)> &edit) {
    ConstSkill s = base;
    s.id = 1;
    edit(s);
    return s;
  };
  // In hexadecimal the expected type keys read 0x4001060B, 0x20460E0B, 0x40001607 and 0x40000A0B.
  // The second lowest byte is the type, with type 16 filed under 10. The byte above it is 1 for
  // flag bit 23 in the first and the flag word 0x46 in the second. The top digit is 4, or 2 where
  // uiValues[0] is 2. The lowest byte is the profession 7 for type 22 and 11 in the other three.
  const uint32_t typeOf6WithBit23 = ((6 + 4u * (1u << 20) + 1u * 256) * 256) + 11;
  const uint32_t typeOf14 = ((14 + 2u * (1u << 20) + 0x46u * 256) * 256) + 11;
  const uint32_t typeOf22 = ((22 + 4u * (1u << 20)) * 256) + 7;
  const uint32_t typeOf16 = ((10 + 4u * (1u << 20)) * 256) + 11;
  // Costs carry their kind in the upper half: energy 10 gives 0x2000A, and adrenaline counts in
  // steps of 25 rounded up, so 125 gives 0x10005 and 130 gives 0x10006. Activation counts
  // milliseconds, 1.25 s being 1250. Where key and sort code differ, the code ranks classes of
  // groups: attributes 0, titles 1, neither 2; or no profession 0, primary 1, secondary 2, others
  // 3, and 4 for a profession without an agent.
  const struct {
    const char *what;
    uint32_t sortMethod;
    ConstSkill skill;
    uint32_t agent, key, sortCode;
  } cases[] = {
      {"energy 10", SKILL_LIST_SORT_COST, with([&](ConstSkill &s) { s.energyIndex = (uint8_t)energy10; }),
       PLAYER, 0x2000A, 0x2000A},
      {"adrenaline 130", SKILL_LIST_SORT_COST, with([](ConstSkill &s) { s.adrenaline = 130; }),
       PLAYER, 0x10006, 0x10006},
      {"adrenaline 125", SKILL_LIST_SORT_COST, with([](ConstSkill &s) { s.adrenaline = 125; }),
       PLAYER, 0x10005, 0x10005},
      {"no cost", SKILL_LIST_SORT_COST, base, PLAYER, 0, 0},
      {"attribute 7", SKILL_LIST_SORT_ATTRIBUTE, with([](ConstSkill &s) { s.attribute = 7; }),
       PLAYER, 7, 0},
      {"title 5", SKILL_LIST_SORT_ATTRIBUTE, with([](ConstSkill &s) { s.title = 5; }), PLAYER,
       57, 1},
      {"neither", SKILL_LIST_SORT_ATTRIBUTE, base, PLAYER, 51, 2},
      {"chapter 3", SKILL_LIST_SORT_CHAPTER, with([](ConstSkill &s) { s.campaign = 3; }), PLAYER,
       3, 3},
      {"elite", SKILL_LIST_SORT_ELITE, with([](ConstSkill &s) { s.flags = 0x4; }), PLAYER, 0, 0},
      {"not elite", SKILL_LIST_SORT_ELITE, base, PLAYER, 1, 1},
      {"no profession", SKILL_LIST_SORT_PROFESSION, base, PLAYER, 0, 0},
      {"primary", SKILL_LIST_SORT_PROFESSION, with([](ConstSkill &s) { s.profession = 1; }),
       PLAYER, 1, 1},
      {"secondary", SKILL_LIST_SORT_PROFESSION, with([](ConstSkill &s) { s.profession = 2; }),
       PLAYER, 2, 2},
      {"another", SKILL_LIST_SORT_PROFESSION, with([](ConstSkill &s) { s.profession = 5; }),
       PLAYER, 5, 3},
      {"no agent", SKILL_LIST_SORT_PROFESSION, with([](ConstSkill &s) { s.profession = 5; }), 0,
       5, 4},
      {"recharge 20", SKILL_LIST_SORT_RECHARGE, with([](ConstSkill &s) { s.recharge = 20; }),
       PLAYER, 20, 20},
      {"no recharge", SKILL_LIST_SORT_RECHARGE, with([](ConstSkill &s) { s.recharge = 0x7FFFFFFF; }),
       PLAYER, 0x7FFFFFFF, 0x7FFFFFFF},
      {"type 6, bit 23", SKILL_LIST_SORT_TYPE,
       with([](ConstSkill &s) { s.type = 6; s.flags = 0x800000; }), PLAYER, typeOf6WithBit23, 0},
      {"type 14", SKILL_LIST_SORT_TYPE,
       with([](ConstSkill &s) { s.type = 14; s.uiValues[0] = 2; s.flagWords[4] = 0x46; }), PLAYER,
       typeOf14, 0},
      {"type 22", SKILL_LIST_SORT_TYPE,
       with([](ConstSkill &s) { s.type = 22; s.profession = 7; }), PLAYER, typeOf22, 0},
      {"type 16 as 10", SKILL_LIST_SORT_TYPE, with([](ConstSkill &s) { s.type = 16; }), PLAYER,
       typeOf16, 0},
      {"activation 1.25 s", SKILL_LIST_SORT_ACTIVATION,
       with([](ConstSkill &s) { s.activation = 1.25f; }), PLAYER, 1250, 1250},
      {"instant", SKILL_LIST_SORT_ACTIVATION, base, PLAYER, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SkillListGrouping g = SkillListGroupOf(c.sortMethod, &c.skill, c.agent);
    EXPECT_EQ(g.key, c.key);
    EXPECT_EQ(g.sortCode, c.sortCode);
    // A group created with a null or empty title gets no header, so every grouping has to supply
    // one.
    EXPECT_TRUE(g.title && *g.title);
  }
}

// ---- The shared expanded states -----------------------------------------------------------

TEST_F(GmCtlSkillListTest, ToggleTwiceRestoresTheStateAndBroadcastsTwice) {
  // Attribute groups of kind 1 start collapsed; everything else expanded.
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 1, SKILL_LIST_SORT_ATTRIBUTE, 7), 0u);
  // Key 57 is the group of title 5, not an attribute, so it starts expanded even in kind 1; the
  // next two checks change the kind and the sort method instead.
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 1, SKILL_LIST_SORT_ATTRIBUTE, 57), 1u);
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 2, SKILL_LIST_SORT_ATTRIBUTE, 7), 1u);
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 1, SKILL_LIST_SORT_COST, 7), 1u);

  SkillListContextToggleGroup(PLAYER, 2, SKILL_LIST_SORT_COST, 0x2000A);
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 2, SKILL_LIST_SORT_COST, 0x2000A), 0u);
  SkillListContextToggleGroup(PLAYER, 2, SKILL_LIST_SORT_COST, 0x2000A);
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 2, SKILL_LIST_SORT_COST, 0x2000A), 1u);
  ASSERT_EQ(m_host.changes.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const SkillListGroupChange &c = m_host.changes[i];
    EXPECT_EQ(c.agent, PLAYER);
    EXPECT_EQ(c.prefType, 2u);
    EXPECT_EQ(c.sortMethod, (uint32_t)SKILL_LIST_SORT_COST);
    EXPECT_EQ(c.groupKey, 0x2000Au);
    EXPECT_EQ(c.expanded, i == 0 ? 0u : 1u);
  }

  // Each character keeps its own states.
  SkillListContextToggleGroup(HERO_AGENT, 1, SKILL_LIST_SORT_ATTRIBUTE, 7);
  EXPECT_EQ(SkillListContextIsGroupExpanded(HERO_AGENT, 1, SKILL_LIST_SORT_ATTRIBUTE, 7), 1u);
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 1, SKILL_LIST_SORT_ATTRIBUTE, 7), 0u);
  EXPECT_EQ(SkillListContextIsGroupExpanded(OTHER_HERO_AGENT, 1, SKILL_LIST_SORT_ATTRIBUTE, 7), 0u);

  // Lists without agent or kind are always expanded and keep nothing.
  m_host.changes.clear();
  EXPECT_EQ(SkillListContextIsGroupExpanded(0, 1, SKILL_LIST_SORT_ATTRIBUTE, 7), 1u);
  // A list without kind is answered before the agent is looked up; with a real kind this agent
  // would trip the assertion the death test expects.
  EXPECT_EQ(SkillListContextIsGroupExpanded(STRANGER, GM_CTL_SKILL_LIST_PREF_TYPES, 0, 7), 1u);
  SkillListContextToggleGroup(0, 1, SKILL_LIST_SORT_ATTRIBUTE, 7);
  SkillListContextToggleGroup(PLAYER, GM_CTL_SKILL_LIST_PREF_TYPES, SKILL_LIST_SORT_ATTRIBUTE, 7);
  EXPECT_TRUE(m_host.changes.empty());

  // The hero's group was toggled to expanded above, so reading 0 again shows that the reset
  // brought back the default.
  GmCtlSkillListResetContext();
  EXPECT_EQ(SkillListContextIsGroupExpanded(HERO_AGENT, 1, SKILL_LIST_SORT_ATTRIBUTE, 7), 0u);
}

TEST_F(GmCtlSkillListTest, AttributeGroupsOpenAndCloseWithTheRanks) {
  // One rank above 0 for the character, one of exactly 0, and one for the first hero. The 0 must
  // cause no broadcast, because its group is already collapsed, which leaves two changes, the
  // controlled character's first.
  m_host.ranks = {{{PLAYER, 3}, 5}, {{PLAYER, 9}, 0}, {{HERO_AGENT, 12}, 2}};
  GmCtlSkillListSyncAll();
  ASSERT_EQ(m_host.changes.size(), 2u);
  EXPECT_EQ(m_host.changes[0].agent, PLAYER);
  EXPECT_EQ(m_host.changes[0].groupKey, 3u);
  EXPECT_EQ(m_host.changes[1].agent, HERO_AGENT);
  EXPECT_EQ(m_host.changes[1].groupKey, 12u);
  for (const SkillListGroupChange &c : m_host.changes) {
    EXPECT_EQ(c.prefType, 1u);
    EXPECT_EQ(c.sortMethod, (uint32_t)SKILL_LIST_SORT_ATTRIBUTE);
    EXPECT_EQ(c.expanded, 1u);
  }
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 1, 0, 3), 1u);
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 1, 0, 9), 0u);

  // Losing the ranks closes the group once.
  m_host.changes.clear();
  m_host.ranks[{HERO_AGENT, 12}] = 0;
  SkillListContextSyncAttribute(HERO_AGENT, 12);
  // The second call finds the ranked state unchanged and must not broadcast again.
  SkillListContextSyncAttribute(HERO_AGENT, 12);
  ASSERT_EQ(m_host.changes.size(), 1u);
  EXPECT_EQ(m_host.changes[0].expanded, 0u);

  // A group closed by hand stays closed until the ranked state changes.
  m_host.changes.clear();
  // Toggling closes the group, the first change. The agent sync sees ranks as before and leaves it
  // closed. Dropping to rank 0 finds it closed already and broadcasts nothing, and only the return
  // to rank 4 opens it, the second change.
  SkillListContextToggleGroup(PLAYER, 1, 0, 3);
  SkillListContextSyncAgent(PLAYER);
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 1, 0, 3), 0u);
  m_host.ranks[{PLAYER, 3}] = 0;
  SkillListContextSyncAttribute(PLAYER, 3);
  m_host.ranks[{PLAYER, 3}] = 4;
  SkillListContextSyncAttribute(PLAYER, 3);
  EXPECT_EQ(SkillListContextIsGroupExpanded(PLAYER, 1, 0, 3), 1u);
  EXPECT_EQ(m_host.changes.size(), 2u);  // the toggle and the new ranks

  // Strangers and other players' agents are not followed.
  m_host.changes.clear();
  m_host.ranks[{STRANGER, 4}] = 3;
  SkillListContextSyncAttribute(STRANGER, 4);
  SkillListContextSyncAttribute(PLAYER, CHAR_ATTRIBS);
  // Gives attribute 9 a rank that is not yet synced, so the refused record has something it could
  // have wrongly broadcast and the accepted one yields exactly one change.
  m_host.ranks[{PLAYER, 9}] = 1;
  GmCtlSkillListAgentRecord record = {PLAYER, m_host.playerId + 1};
  GmCtlSkillListSyncAgentRecord(&record);
  EXPECT_TRUE(m_host.changes.empty());
  record.playerId = m_host.playerId;
  GmCtlSkillListSyncAgentRecord(&record);
  EXPECT_EQ(m_host.changes.size(), 1u);
}

// The view syncs the lists when it is made, before the server has sent
// the character's attributes: the real client has no state for it yet.
TEST(GmCtlSkillListServicesTest, AnAgentWithoutAttributesHasNoRanks) {
  // Static so that the lambda below can return its address without capturing; it stays empty, as
  // no agent has a state.
  static TArray<AttribState *> s_noStates;
  CharCliAttribHost host = {};
  host.states = [] { return &s_noStates; };
  const CharCliAttribHost *previousHost = CharCliAttribSetHost(&host);
  // Each call returns the table it replaces. The first installs the defaults, and the second
  // restores the earlier table and so hands back the defaults, ready to be called directly.
  const GmCtlSkillListServices *previous = GmCtlSkillListSetServices(nullptr);
  const GmCtlSkillListServices *defaults = GmCtlSkillListSetServices(previous);
  EXPECT_EQ(defaults->attribGet(7, 3), nullptr);
  // The host is a local, so it must be replaced before the test returns; the check above is an
  // EXPECT so that a failure still gets here.
  CharCliAttribSetHost(previousHost);
}

// The statement runs in a child process, so installing FAKE there does not leak into other tests.
// The fakes used on this path do not touch g_host, which is why no fixture is needed. The pattern
// is the text of the asserted condition and has to change along with it.
TEST(GmCtlSkillListDeathTest, AStrangerHasNoGroupStates) {
  EXPECT_DEATH(
      {
        GmCtlSkillListSetServices(&FAKE);
        SkillListContextIsGroupExpanded(STRANGER, 1, 0, 7);
      },
      "skillListUser < SkillListContext::SKILL_LIST_USERS");
}

// ---- The list ------------------------------------------------------------------------------

TEST_F(GmCtlSkillListTest, CopiesShareTheirGroupAndTheLastGoesFirst) {
  uint32_t skill = FindSkill([](const ConstSkill &s) { return Energy(s) == 10; });
  ASSERT_TRUE(skill);
  uint32_t list = MakeList(SKILL_LIST_SORT_COST);
  for (uint32_t flags : {0u, 1u, 0u})
    Add(list, skill, flags);
  uint32_t group = Group(list, 0x2000A);
  ASSERT_TRUE(group);
  EXPECT_EQ(Codes(Groups(list)), std::vector<uint32_t>{0x2000A});
  // Item codes are the skill id plus 65536 for each earlier copy. They are sorted because the
  // order in which the copies are shown is not what is tested.
  std::vector<uint32_t> codes = Codes(Entries(group));
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<uint32_t>{skill, skill + 65536, skill + 131072}));
  SkillListEntry entry = {skill, 0};
  uint32_t copies = 0;
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, &entry, &copies);
  // Copies are counted by skill id alone: all three count, though only two carry the flags 0 given
  // in the entry.
  EXPECT_EQ(copies, 3u);

  // The first group came selected, and its first entry with it.
  ASSERT_FALSE(m_host.selections.empty());
  EXPECT_EQ(m_host.selections.back().skillId, skill);
  EXPECT_EQ(Selection(list).skillId, skill);
  ASSERT_FALSE(m_host.cardMessages.empty());
  EXPECT_EQ(m_host.cardMessages.back().first, 71u);  // the flags after the skill

  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL, (void *)(uintptr_t)skill, nullptr);
  // Removal takes the copy with the highest index, here 2, so the remaining codes have no gap.
  EXPECT_FALSE(CtlFrameListGetItemFrameId(Entries(group), skill + 131072));
  EXPECT_TRUE(CtlFrameListGetItemFrameId(Entries(group), skill + 65536));
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL, (void *)(uintptr_t)skill, nullptr);
  uint32_t empty = 0;
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
  EXPECT_EQ(empty, 0u);
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL, (void *)(uintptr_t)skill, nullptr);
  // The group goes with its last entry.
  EXPECT_FALSE(Group(list, 0x2000A));
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
  EXPECT_EQ(empty, 1u);
  // A skill id past the table is left out, not asserted.
  Add(list, SKILLS + 5);
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
  EXPECT_EQ(empty, 1u);
}

TEST_F(GmCtlSkillListTest, CostGroupsStartWithoutCostAndRegroupingKeepsTheSelection) {
  // Added as 10, 5 and no cost but expected in rising order of key. The last search also rules out
  // adrenaline, which would give a key from 0x10000 up.
  uint32_t skills[3] = {
      FindSkill([](const ConstSkill &s) { return Energy(s) == 10; }),
      FindSkill([](const ConstSkill &s) { return Energy(s) == 5; }),
      FindSkill([](const ConstSkill &s) { return Energy(s) == 0 && !s.adrenaline; }),
  };
  for (uint32_t s : skills)
    ASSERT_TRUE(s);
  uint32_t list = MakeList(SKILL_LIST_SORT_COST);
  for (uint32_t s : skills)
    Add(list, s);
  EXPECT_EQ(Codes(Groups(list)), (std::vector<uint32_t>{0, 0x20005, 0x2000A}));

  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (void *)(uintptr_t)skills[1], nullptr);
  EXPECT_EQ(Selection(list).skillId, skills[1]);
  // Selecting sends the card the skill first and its flags second, so the skill is the last
  // message but one.
  EXPECT_EQ(m_host.cardMessages.back(), (std::pair<uint32_t, uint32_t>{71, 0}));
  EXPECT_EQ(m_host.cardMessages[m_host.cardMessages.size() - 2],
            (std::pair<uint32_t, uint32_t>{72, skills[1]}));

  // Every open list follows the preference; the selected skill stays.
  PrefSetValue(PREF_SORT, SKILL_LIST_SORT_CHAPTER);
  // Under the chapter method the key is the campaign, so the expected keys are the distinct
  // campaigns in order; the three skills may share one.
  std::vector<uint32_t> chapters;
  for (uint32_t s : skills)
    chapters.push_back(ConstSkillGet(s)->campaign);
  std::sort(chapters.begin(), chapters.end());
  chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
  EXPECT_EQ(Codes(Groups(list)), chapters);
  EXPECT_EQ(Selection(list).skillId, skills[1]);
}

TEST_F(GmCtlSkillListTest, HeaderTogglesEveryListOfTheCharacterAndKind) {
  // Only a real attribute starts collapsed in kind 1, so skills grouped by title or by neither
  // would not do.
  uint32_t skill = FindSkill([](const ConstSkill &s) { return s.attribute < CHAR_ATTRIBS; });
  ASSERT_TRUE(skill);
  uint32_t key = ConstSkillGet(skill)->attribute;
  uint32_t a = MakeList(SKILL_LIST_SORT_ATTRIBUTE, 1, PLAYER, {400, 500}, 1);
  uint32_t b = MakeList(SKILL_LIST_SORT_ATTRIBUTE, 1, PLAYER, {400, 500}, 2);
  uint32_t other = MakeList(SKILL_LIST_SORT_ATTRIBUTE, 2, PLAYER, {400, 500}, 3);
  for (uint32_t list : {a, b, other})
    Add(list, skill);
  // Judges a group by whether its entries frame is shown, not by the stored state.
  auto expanded = [key](uint32_t list) { return FrameIsShown(Entries(Group(list, key))); };
  EXPECT_FALSE(expanded(a));
  EXPECT_FALSE(expanded(b));
  EXPECT_TRUE(expanded(other));

  uint32_t header = FrameGetChild(Group(a, key), SKILL_LIST_GROUP_CHILD_HEADER);
  ASSERT_TRUE(header);
  uint32_t button = FrameGetChild(header, UI_GROUP_CHILD_EXPAND);
  CtlBtnClick(button);
  EXPECT_TRUE(expanded(a));
  EXPECT_TRUE(expanded(b));
  // The list of the other kind was open from the start and must not follow the toggle.
  EXPECT_TRUE(expanded(other));
  uint32_t open = 0;
  FrameSendMessage(FrameGetChild(Group(b, key), SKILL_LIST_GROUP_CHILD_HEADER), UI_GROUP_MSG_IS_OPEN,
                   nullptr, &open);
  EXPECT_EQ(open, 1u);
  CtlBtnClick(button);
  EXPECT_FALSE(expanded(a));
  EXPECT_FALSE(expanded(b));
  // One broadcast for each click, however many lists follow it.
  ASSERT_EQ(m_host.changes.size(), 2u);
  EXPECT_EQ(m_host.changes[0].groupKey, key);
  EXPECT_EQ(m_host.changes[0].expanded, 1u);
  EXPECT_EQ(m_host.changes[1].expanded, 0u);

  // In a list without agent the header cannot close its group.
  uint32_t none = MakeList(SKILL_LIST_SORT_ATTRIBUTE, 1, 0, {400, 500}, 4);
  Add(none, skill);
  CtlBtnClick(FrameGetChild(FrameGetChild(Group(none, key), SKILL_LIST_GROUP_CHILD_HEADER),
                            UI_GROUP_CHILD_EXPAND));
  EXPECT_TRUE(expanded(none));
  FrameSendMessage(FrameGetChild(Group(none, key), SKILL_LIST_GROUP_CHILD_HEADER),
                   UI_GROUP_MSG_IS_OPEN, nullptr, &open);
  EXPECT_EQ(open, 1u);
}

TEST_F(GmCtlSkillListTest, ASkillLeavesTheListOnlyWithThePermission) {
  PrefSetValue(PREF_VIEW, SKILL_LIST_VIEW_LARGE);
  uint32_t skill = FindSkill([](const ConstSkill &s) { return Energy(s) == 10; });
  uint32_t list = MakeList(SKILL_LIST_SORT_COST, 2);
  Add(list, skill);
  // Layout settles in these steps; until then the placement read below would not be final.
  Steps(3);
  uint32_t entry = CtlFrameListGetItemFrameId(Entries(Group(list, 0x2000A)), skill);
  ASSERT_TRUE(entry);
  FramePoint pos, size;
  FrameGetPlacement(entry, &pos, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 84);
  EXPECT_EQ(size.y, 84);

  Press(entry);
  EXPECT_FALSE(FrameGetDragFrame());
  EXPECT_FALSE(FrameGetDragSource());
  Release();
  // The press selected it all the same.
  ASSERT_FALSE(m_host.selections.empty());
  EXPECT_EQ(m_host.selections.back().skillId, skill);

  m_host.allowDrag = 1;
  // Differs from the preset 56 x 56, so the size found below can only be the owner's answer.
  m_host.dragSize = {40, 30};
  // The drag starts with the press itself, as Press does not move the mouse afterwards.
  Press(entry);
  uint32_t drag = FrameGetDragFrame();
  ASSERT_TRUE(drag);
  FrameGetPlacement(drag, &pos, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 40);
  EXPECT_EQ(size.y, 30);
  EXPECT_EQ(FrameGetDragSource(), entry);
  Release();
  EXPECT_FALSE(FrameGetDragFrame());
}

TEST_F(GmCtlSkillListTest, TheCardGoesWhenTheListWouldBeTooShort) {
  uint32_t list = MakeList(SKILL_LIST_SORT_COST, 2, PLAYER, {300, 234});
  Steps(2);
  uint32_t card = FrameGetChild(list, 4);
  ASSERT_TRUE(card);
  EXPECT_TRUE(FrameIsShown(card));
  FramePoint pos, size;
  FrameGetPlacement(card, &pos, &size, nullptr, nullptr);
  // Heights count from the bottom edge: the card stands at 0 and the view starts at 145 + 3 = 148.
  EXPECT_EQ(pos.y, 0);
  EXPECT_EQ(size.y, 145);
  FramePoint viewPos, viewSize;
  FrameGetPlacement(FrameGetChild(list, 0), &viewPos, &viewSize, nullptr, nullptr);
  EXPECT_EQ(viewPos.y, 148);
  EXPECT_EQ(viewSize.y, 60);  // 234 less the 24 high buttons, 2, the card and 3

  // One less would leave the view 59 high, under the 60 it needs beside the card. The card is
  // hidden and the view takes its space: 233 - 24 - 2 = 207.
  FrameSetRect(list, {0, 0}, {300, 233});
  Steps(2);
  EXPECT_FALSE(FrameIsShown(card));
  FrameGetPlacement(FrameGetChild(list, 0), &viewPos, &viewSize, nullptr, nullptr);
  EXPECT_EQ(viewPos.y, 0);
  EXPECT_EQ(viewSize.y, 207);
}

// A choice in a menu button goes to the shared preference, which every
// open list follows; the sealed-deck button asks for a deck.
TEST_F(GmCtlSkillListTest, MenuChoicesReachEveryList) {
  // Set before the lists are made; children 1, 2 and 3 of a list are then the deck, sort and view
  // buttons.
  m_host.missionId = 796;  // a sealed-deck map
  uint32_t a = MakeList(SKILL_LIST_SORT_COST, 2, PLAYER, {400, 500}, 1);
  uint32_t b = MakeList(SKILL_LIST_SORT_COST, 2, PLAYER, {400, 500}, 2);
  uint32_t skill = FindSkill([](const ConstSkill &s) { return Energy(s) == 10; });
  for (uint32_t list : {a, b})
    Add(list, skill);
  // Sends the notification a picked menu item causes, without opening the menu. A failed assertion
  // inside ends only the lambda, not the test.
  auto choose = [](uint32_t list, int32_t button, uint32_t value) {
    uint32_t menu = FrameGetChild(FrameGetChild(list, button), 0);
    ASSERT_TRUE(menu);
    FrameNotifyParent(menu, UI_DROPMENU_NOTIFY_CHOSEN, (void *)(uintptr_t)value, nullptr);
  };
  choose(a, 2, SKILL_LIST_SORT_ELITE);
  EXPECT_EQ(PrefGetValue(PREF_SORT), (uint32_t)SKILL_LIST_SORT_ELITE);
  uint32_t eliteKey = (ConstSkillGet(skill)->flags & 0x4) ? 0 : 1;
  for (uint32_t list : {a, b})
    EXPECT_EQ(Codes(Groups(list)), std::vector<uint32_t>{eliteKey});

  choose(b, 3, SKILL_LIST_VIEW_SMALL);
  EXPECT_EQ(PrefGetValue(PREF_VIEW), (uint32_t)SKILL_LIST_VIEW_SMALL);
  Steps(2);
  // Measured in list a although the choice was made in b.
  uint32_t entry = CtlFrameListGetItemFrameId(Entries(Group(a, eliteKey)), skill);
  FramePoint pos, size;
  FrameGetPlacement(entry, &pos, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 44);

  choose(a, 1, 1);
  ASSERT_EQ(m_host.deckRequests.size(), 1u);
  EXPECT_EQ(m_host.deckRequests[0].choice, 1u);
  EXPECT_EQ(m_host.deckRequests[0].seed, PrefGetValue(34));
}

// Stats stand from the right: recharge, activation, cost, each 35 wide at
// most; a missing one leaves its column empty.
TEST_F(GmCtlSkillListTest, RowStatsKeepTheirColumns) {
  PrefSetValue(PREF_VIEW, SKILL_LIST_VIEW_ROWS);
  // Both skills cost 10 energy and so share one group. Health sacrifice and energy upkeep are
  // ruled out because they have stats of their own that could take up space in the row.
  uint32_t noRecharge = FindSkill([](const ConstSkill &s) {
    return Energy(s) == 10 && s.recharge == 0 && s.activation != 0 && !s.healthSacrifice &&
           s.valueC[0] != SKILL_VALUE_ENERGY_UPKEEP && !(s.flags & 1);
  });
  uint32_t withRecharge = FindSkill([](const ConstSkill &s) {
    return Energy(s) == 10 && s.recharge != 0 && s.activation != 0 && !s.healthSacrifice &&
           s.valueC[0] != SKILL_VALUE_ENERGY_UPKEEP && !(s.flags & 1);
  });
  ASSERT_TRUE(noRecharge);
  ASSERT_TRUE(withRecharge);
  uint32_t list = MakeList(SKILL_LIST_SORT_COST, 2);
  Add(list, noRecharge);
  Add(list, withRecharge);
  Steps(3);
  uint32_t entries = Entries(Group(list, 0x2000A));
  for (uint32_t skill : {noRecharge, withRecharge}) {
    SCOPED_TRACE(skill);
    uint32_t entry = CtlFrameListGetItemFrameId(entries, skill);
    ASSERT_TRUE(entry);
    FramePoint pos, size;
    FrameGetPlacement(entry, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.y, 26);
    float w = size.x;
    auto left = [entry](int32_t code) {
      FramePoint p, s;
      FrameGetPlacement(FrameGetChild(entry, code), &p, &s, nullptr, nullptr);
      return std::pair<float, float>{p.x, s.x};
    };
    // The right margin is 2. In a row 300 wide, recharge would start at 300 - 2 - 35 = 263,
    // activation at 228 and cost at 193, and the last two must stay there when recharge is
    // missing.
    EXPECT_EQ(left(SKILL_LIST_ENTRY_CHILD_ACTIVATION), (std::pair<float, float>{w - 2 - 70, 35}));
    EXPECT_EQ(left(SKILL_LIST_ENTRY_CHILD_COST), (std::pair<float, float>{w - 2 - 105, 35}));
    EXPECT_EQ(FrameGetUserData(FrameGetChild(entry, SKILL_LIST_ENTRY_CHILD_COST)),
              (uint32_t)SKILL_STAT_ENERGY);
    // Without a recharge the child is not created at all, so the unchanged positions above do not
    // come from a hidden frame.
    EXPECT_EQ(FrameGetChild(entry, SKILL_LIST_ENTRY_CHILD_RECHARGE) != 0,
              skill == withRecharge);
  }
}

}  // namespace
