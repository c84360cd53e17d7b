// The deck builder on the UI kit's rig with the real skill list and fake
// character, account and mission answers.
#include "yv/ui/game/gmskdeck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskchoice_test.h"

namespace {

std::string N(uint32_t v) {
  return std::to_string(v);
}

// Skill records a test makes up, over the table's.
std::map<uint32_t, ConstSkill> g_skills;

const GmDeckServices FAKE = {
    [] { return GM_SK_PLAYER; },
    [](uint32_t agent) {
      return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, agent == GM_SK_PLAYER ? u"Me" : u"Hero",
                              0u);
    },
    [](uint32_t agent) { return g_skWorld->professions[agent].first; },
    [](uint32_t agent) { return g_skWorld->professions[agent].second; },
    [](uint32_t) { return (1u << 2) | (1u << 3); },
    [](uint32_t agent, uint32_t p) { g_skWorld->Call("secondary " + N(agent) + " " + N(p)); },
    [](uint32_t profession) { return 1000 + profession; },
    [](uint32_t *cursor) -> const CharCliHero * {
      return *cursor < g_skWorld->heroes.size() ? &g_skWorld->heroes[(*cursor)++] : nullptr;
    },
    [](uint32_t agent) { return GmSkFindHero(agent); },
    [](uint32_t) -> const CharCliHeroPoolEntry * { return &g_skWorld->heroData; },
    [](uint32_t) { return 5; },
    [](uint32_t) { return 100u; },
    [](uint32_t, uint32_t hotKey, uint32_t *skill, uint32_t *copy) {
      *skill = g_skWorld->bar[hotKey];
      *copy = 0;
    },
    [](uint32_t *cursor, uint32_t *skill, uint32_t *copies) {
      auto it = g_skWorld->copies.begin();
      std::advance(it, std::min<size_t>(*cursor, g_skWorld->copies.size()));
      if (it == g_skWorld->copies.end())
        return false;
      ++*cursor;
      *skill = it->first;
      *copies = it->second;
      return true;
    },
    []() -> const CBitArray & { return g_skWorld->unlocks; },
    [] { return 0u; },
    [] { return g_skWorld->missionFlags; },
    [] { return 0u; },
    [] { return g_skWorld->mapKind; },
    [] { return g_skWorld->chapter5; },
    PrefGetFlag,
    PrefSetFlag,
    [](uint32_t) { return 0u; },
    [](uint32_t, const char16_t *) { g_skWorld->Call("chat"); },
    [](uint32_t id) {
      auto it = g_skills.find(id);
      return it != g_skills.end() ? &it->second : ConstSkillGet(id);
    },
    [](uint32_t) { return 0u; },
    [](TArray<uint32_t> *deck, uint32_t seed, uint32_t, uint32_t, bool) {
      if (seed)
        for (uint32_t skill : g_skWorld->deck)
          deck->Add(skill);
    },
};

// Any skill of the table that the predicate takes, with an icon or not.
uint32_t AnySkill(const std::function<bool(const ConstSkill &)> &take) {
  for (uint32_t id = 1; id < SKILLS; ++id)
    if (take(*ConstSkillGet(id)))
      return id;
  return 0;
}

std::vector<uint32_t> g_heard;  // 0x1000018B agents

int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_DECK_AGENT)
    g_heard.push_back((uint32_t)(uintptr_t)param);
  return FrameDefProc(hdr, param, extra);
}

// A bar slot that starts a skill drag when pressed and keeps the answer it
// got when the drag ended.
uint32_t g_dragSlot = 2;
int32_t g_dragType = GM_CTL_SKILL_DRAG_TYPE;
int32_t g_dropAnswer = -1;
int32_t SlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MOUSE_DOWN) {
    GmCtlSkillDragData data = {1, GM_SK_PLAYER, g_dragSlot};
    FrameDragBegin(hdr->frameId, 0, 0, (uint32_t)g_dragType, &data, sizeof data);
    return 1;
  }
  if (hdr->msgId == FRAME_MSG_DRAG_END && param) {
    g_dropAnswer = ((const FrameDragMsg *)param)->dropAccepted;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class GmSkDeckTest : public GmSkTest {
protected:
  void SetUp() override {
    GmSkTest::SetUp();
    m_old = GmDeckSetServices(&FAKE);
    // The hero roster has tests of its own; these open the builder without it.
    static const GmDeckControlProcs NO_ROSTER = {GmSkillBarProc, nullptr, nullptr, nullptr};
    m_oldProcs = GmDeckSetControlProcs(&NO_ROSTER);
    GmContextCreate();
    g_heard.clear();
    g_skills.clear();
    m_listener = FrameCreate(m_parent, 0, 30, ListenerProc, nullptr, nullptr);
    FrameRegisterMessage(m_listener, UI_MSG_DECK_AGENT);
    auto plain = [](uint32_t profession) {
      return [profession](const ConstSkill &s) {
        return s.profession == profession && !(s.flags & 0x2080004) && s.title == SKILL_TITLE_NONE;
      };
    };
    m_general = GmSkFindSkill(plain(0));
    m_primary = GmSkFindSkill(plain(1));
    m_primary2 = GmSkFindSkill(plain(1), m_primary);
    m_heroSkill = GmSkFindSkill(plain(3));
    ASSERT_TRUE(m_general && m_primary && m_primary2 && m_heroSkill);
  }
  void TearDown() override {
    FrameDestroy(m_listener);
    GmContextDestroy();
    GmDeckSetControlProcs(m_oldProcs);
    GmDeckSetServices(m_old);
    GmSkTest::TearDown();
  }
  uint32_t Open(const uint32_t *record) {
    uint32_t frame = FrameCreate(m_parent, 0, 20, GmDeckBuilderProc, (void *)record, nullptr);
    if (frame)
      FrameSetRect(frame, {0, 0}, {600, 600});
    Steps();
    return frame;
  }
  static uint32_t Skills(uint32_t deck) { return FrameGetChild(deck, GM_DECK_CHILD_SKILLS); }
  static uint32_t List(uint32_t deck) {
    return FrameGetChild(Skills(deck), GM_DECK_SKILLS_CHILD_LIST);
  }
  std::vector<uint32_t> Fill(uint32_t agent, const GmDeckSealedDeck &sealed = {}) {
    TArray<uint32_t> skills(16);
    GmDeckFillSkills(agent, sealed, &skills);
    return std::vector<uint32_t>(skills.Ptr(), skills.Ptr() + skills.Count());
  }

  const GmDeckServices *m_old = nullptr;
  const GmDeckControlProcs *m_oldProcs = nullptr;
  uint32_t m_listener = 0;
  uint32_t m_general = 0, m_primary = 0, m_primary2 = 0, m_heroSkill = 0;
};

// Dropping a skill from a bar slot on the window takes it off the bar, in
// outposts only; skills dragged from lists are the bar's business.
TEST_F(GmSkDeckTest, BarSkillDraggedOntoTheWindowIsRemovedInOutposts) {
  struct Case {
    const char *name;
    uint32_t mapKind;
    uint32_t hotKey;
    int32_t type;
    int32_t answer;
  } cases[] = {
      {"bar slot in an outpost", 0, 2, GM_CTL_SKILL_DRAG_TYPE, GM_DECK_DRAG_REMOVE},
      {"bar slot in a game map", 1, 2, GM_CTL_SKILL_DRAG_TYPE, 0},
      {"from a skill list", 0, 8, GM_CTL_SKILL_DRAG_TYPE, 0},
      {"an item", 0, 2, 5, 0},
  };
  uint32_t record[1] = {GM_SK_PLAYER};
  uint32_t deck = Open(record);
  ASSERT_TRUE(deck);
  uint32_t slot = FrameCreate(m_parent, 0, 31, SlotProc, nullptr, nullptr);
  FrameSetRect(slot, {700, 10}, {50, 50});
  Steps();
  FramePoint root = {0, 0};
  FrameGetScreenSize(&root);
  WinPoint from = m_rig->UiToPixel(725 / root.x, 35 / root.y);
  // A point of the window's own area, above its skills pane.
  WinPoint to = m_rig->UiToPixel(300 / root.x, 595 / root.y);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_world.mapKind = c.mapKind;
    g_dragSlot = c.hotKey;
    g_dragType = c.type;
    g_dropAnswer = -1;
    m_rig->MouseMove(from.x, from.y);
    Steps(1);
    m_rig->ButtonDown(0, from.x, from.y);
    Steps(1);
    m_rig->MouseMove(to.x, to.y);
    Steps(1);
    m_rig->ButtonUp(0, to.x, to.y);
    Steps(1);
    EXPECT_EQ(g_dropAnswer, c.answer);
  }
  FrameDestroy(slot);
}

TEST_F(GmSkDeckTest, ListsForCharacterAndHeroes) {
  // A hero (3, no second) lists the account's unlocks of its profession
  // and of none, without title skills and without the flags 0x80000 and
  // 0x2000000.
  struct Made {
    uint32_t id, profession, title, flags;
    bool listed;
  } made[] = {
      {101, 0, SKILL_TITLE_NONE, 0, true},        {102, 3, SKILL_TITLE_NONE, 0x4, true},
      {103, 5, SKILL_TITLE_NONE, 0, false},       {104, 0, 7, 0, false},
      {105, 3, SKILL_TITLE_NONE, 0x80000, false}, {106, 0, SKILL_TITLE_NONE, 0x2000000, false},
  };
  std::vector<uint32_t> expected;
  for (const Made &m : made) {
    ConstSkill k = *ConstSkillGet(m.id);
    k.profession = (uint8_t)m.profession;
    k.title = (uint8_t)m.title;
    k.flags = m.flags;
    k.linkedSkill = SKILLS;
    g_skills[m.id] = k;
    m_world.unlocks.BitSet(m.id);
    if (m.listed)
      expected.push_back(m.id);
  }
  EXPECT_EQ(Fill(GM_SK_HERO_AGENT), expected);
  g_skills.clear();
  m_world.unlocks = CBitArray();

  // The character lists each copy it has.
  m_world.copies = {{m_primary, 2}, {m_general, 1}};
  std::vector<uint32_t> copies = {m_primary, m_primary, m_general};
  std::vector<uint32_t> got = Fill(GM_SK_PLAYER);
  std::sort(copies.begin(), copies.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, copies);

  // A sealed deck shows the character's professions and no elite skill of
  // the secondary one, unless every skill is to be shown.
  // Here the character is of profession 2 with 1 as its second.
  m_world.professions[GM_SK_PLAYER] = {2, 1};
  uint32_t primary = AnySkill([](const ConstSkill &k) { return k.profession == 2; });
  uint32_t secondaryElite = AnySkill([](const ConstSkill &k) { return k.profession == 1 && (k.flags & 4); });
  uint32_t stranger = AnySkill([](const ConstSkill &k) { return k.profession > 2; });
  ASSERT_TRUE(primary && secondaryElite && stranger);
  m_world.deck = {m_general, primary, m_primary, secondaryElite, stranger};
  GmDeckSealedDeck sealed = {9, 20, {1, 1, 1, 1, 1}, 0};
  EXPECT_EQ(Fill(GM_SK_PLAYER, sealed), (std::vector<uint32_t>{m_general, primary, m_primary}));
  sealed.showAll = 1;
  EXPECT_EQ(Fill(GM_SK_PLAYER, sealed), m_world.deck);

  // In a chapter-5 mission the bar itself, last slot first; an agent that
  // left the party lists nothing.
  m_world.chapter5 = true;
  m_world.bar[0] = m_primary;
  m_world.bar[6] = m_general;
  EXPECT_EQ(Fill(GM_SK_PLAYER), (std::vector<uint32_t>{m_general, m_primary}));
  m_world.chapter5 = false;
  EXPECT_TRUE(Fill(999).empty());

  // Where the mission asks for them, linked skills stand in for their
  // originals, unless a skill keeps itself.
  ConstSkill linked = *ConstSkillGet(m_primary);
  linked.linkedSkill = m_primary2;
  g_skills[m_primary] = linked;
  ConstSkill kept = *ConstSkillGet(m_general);
  kept.linkedSkill = m_primary2;
  kept.flags |= 0x400000;
  g_skills[m_general] = kept;
  m_world.copies = {{m_primary, 1}, {m_general, 1}};
  m_world.missionFlags = 0x40000;
  got = Fill(GM_SK_PLAYER);
  std::sort(got.begin(), got.end());
  std::vector<uint32_t> alternative = {m_primary2, m_general};
  std::sort(alternative.begin(), alternative.end());
  EXPECT_EQ(got, alternative);
}

TEST_F(GmSkDeckTest, SwitchingAgentsKeepsEachListPosition) {
  m_world.copies = {{m_primary, 1}, {m_primary2, 1}, {m_general, 1}};
  m_world.unlocks.BitSet(m_general);
  m_world.unlocks.BitSet(m_heroSkill);
  uint32_t record[1] = {GM_SK_PLAYER};
  uint32_t deck = Open(record);
  uint32_t list = List(deck);
  ASSERT_TRUE(list);
  Select(list, m_primary2);
  GmDeckBuilderSetAgent(deck, GM_SK_HERO_AGENT);
  Steps();
  EXPECT_EQ(Copies(list, m_primary2), 0u);
  EXPECT_EQ(Copies(list, m_heroSkill), 1u);
  Select(list, m_heroSkill);
  GmDeckBuilderSetAgent(deck, GM_SK_PLAYER);
  Steps();
  EXPECT_EQ(Selection(list).skillId, m_primary2);
  GmDeckBuilderSetAgent(deck, GM_SK_HERO_AGENT);
  Steps();
  EXPECT_EQ(Selection(list).skillId, m_heroSkill);
  // The skill bars darken for the agent edited and stop when it closes.
  FrameDestroy(deck);
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{GM_SK_PLAYER, GM_SK_HERO_AGENT, GM_SK_PLAYER,
                                            GM_SK_HERO_AGENT, 0}));
}

TEST_F(GmSkDeckTest, HeaderSwitchesBetweenTextViewAndList) {
  m_world.copies = {{m_primary, 1}};
  m_world.bar[0] = m_primary;
  PrefSetFlag(12, 0);
  uint32_t deck = Open(nullptr);
  uint32_t skills = Skills(deck);
  uint32_t header = FrameGetChild(skills, GM_DECK_SKILLS_CHILD_HEADER);
  uint32_t section = FrameGetChild(skills, GM_DECK_SKILLS_CHILD_SECTION);
  auto shown = [&] {
    return std::vector<bool>{FrameIsShown(section), FrameIsShown(List(deck))};
  };
  EXPECT_EQ(shown(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(CtlBtnIsChecked(header));
  CtlBtnClick(header);
  Steps();
  EXPECT_EQ(PrefGetFlag(12), 1u);
  EXPECT_EQ(shown(), (std::vector<bool>{false, true}));
  EXPECT_FALSE(CtlBtnIsChecked(header));
  CtlBtnClick(header);
  Steps();
  EXPECT_EQ(shown(), (std::vector<bool>{true, false}));

  // The text view: slot 0 names its skill, an empty slot says so.
  uint32_t content = FrameGetChild(section, 0);
  std::u16string first = Shown(FrameGetChild(content, GM_DECK_BAR_CHILD_TEXT_FIRST));
  std::u16string empty = Shown(FrameGetChild(content, GM_DECK_BAR_CHILD_TEXT_FIRST + 1));
  EXPECT_NE(first.find(Coded(TextEncodeId(ConstSkillGet(m_primary)->name))), std::u16string::npos);
  EXPECT_NE(empty.find(Coded(TextEncodeId(58888))), std::u16string::npos);

  // Without skills the list gives way to its notice.
  m_world.copies.clear();
  PrefSetFlag(12, 1);
  GmDeckBuilderSetAgent(deck, GM_SK_HERO_AGENT);
  Steps();
  uint32_t notice = FrameGetChild(skills, GM_DECK_SKILLS_CHILD_EMPTY);
  ASSERT_TRUE(notice);
  EXPECT_TRUE(FrameIsShown(notice));
  EXPECT_FALSE(FrameIsShown(List(deck)));
}

TEST_F(GmSkDeckTest, ProfessionChooserOffersWhatTheAgentMayTake) {
  uint32_t record[1] = {GM_SK_PLAYER};
  uint32_t deck = Open(record);
  uint32_t chooser = FrameGetChild(deck, GM_DECK_CHILD_PROFESSION);
  ASSERT_TRUE(chooser);
  // Primary 1, secondary 2, professions 2 and 3 allowed.
  ASSERT_EQ(CtlDropListGetCount(chooser), 2u);
  EXPECT_EQ(CtlDropListGetItemData(chooser, 0), 2u);
  EXPECT_EQ(CtlDropListGetItemData(chooser, 1), 3u);
  EXPECT_EQ(CtlDropListGetSelection(chooser), 0);
  EXPECT_TRUE(FrameIsEnabled(chooser));
  CtlDropListSetSelection(chooser, 1);
  FrameNotifyParent(chooser, 6, nullptr, nullptr);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"secondary 100 3"});

  // A hero may take any profession but its primary; outside outposts the
  // chooser is shut.
  m_world.mapKind = 1;
  GmDeckBuilderSetAgent(deck, GM_SK_HERO_AGENT);
  EXPECT_EQ(CtlDropListGetCount(chooser), 10u);  // none, and 1 to 10 but 3
  EXPECT_EQ(CtlDropListGetItemData(chooser, (uint32_t)CtlDropListGetSelection(chooser)), 0u);
  EXPECT_FALSE(FrameIsEnabled(chooser));

  // The skill bars ask which agent is edited.
  uint32_t answer = 0;
  FrameBroadcastMessage(UI_MSG_DECK_AGENT_QUERY, nullptr, &answer);
  EXPECT_EQ(answer, GM_SK_HERO_AGENT);
}

}  // namespace
