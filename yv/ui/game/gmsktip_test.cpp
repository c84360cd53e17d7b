/*
 * Each test builds real tooltip frames under the base fixture's listener, runs Steps() so that
 * texts arrive and layout settles, and reads the child frames' texts and rectangles back. Expected
 * numbers come from the skill table and its own scaling function, so no test depends on a fixed
 * skill id. Texts come from a string table that a test must fill before it creates a tip. Ranks
 * live in a fake attribute store, and storing one tells an open tip nothing: the test has to
 * broadcast the notice itself. The hosts and the key map are global, so the fixture puts them in
 * place before each test and takes them out again afterwards.
 */
#include "yv/ui/game/gmsktip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"
#include "yv/ui/game/controls/gmctlskstat.h"
#include "yv/ui/game/gmskhelpers.h"

namespace {

// The two ids must differ from each other and from 99, which a test below uses as an agent that
// was not created.
constexpr uint32_t AGENT = 7, OTHER_AGENT = 8;
constexpr uint32_t PREF_CONCISE = 50;
// The text between the description and the hint; the hint test sets it to a visible mark.
constexpr uint32_t TEXT_PARAGRAPH = 7;

// The character client's attributes, held by the test; their change
// notices are the test's to broadcast.
struct AttribFake {
  TArray<AttribState *> states{1};
  // Reported as the primary profession of whichever agent is asked about, so both test agents
  // share it.
  uint32_t profession = 1;
};
// The host's lambdas capture nothing and so cannot reach the fixture; this pointer leads them to
// the running test's fake.
AttribFake *s_attribs;
const CharCliAttribHost ATTRIB_HOST = {
    [] { return &s_attribs->states; },
    [](uint32_t, uint32_t *primary, uint32_t *secondary) {
      *primary = s_attribs->profession;
      *secondary = 0;
    },
    [](uint32_t, const void *) {},
    [](bool, uint32_t, uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, const uint32_t *, const uint32_t *) {},
};

// The stats a skill record calls for, by the record's fields.
std::set<int32_t> StatsOf(const ConstSkill &s) {
  // The numbers are the child codes of the stat icons, so the set can be held directly against
  // FrameGetChild.
  std::set<int32_t> stats;
  if (s.adrenaline)
    stats.insert(1);
  // The record holds an index, not the cost, so the looked-up amount is what has to be nonzero.
  if (*ConstSkillGetEnergy(s.energyIndex))
    stats.insert(3);
  if (s.healthSacrifice)
    stats.insert(4);
  if (s.secondCost && (s.flags & 1))
    stats.insert(9);
  // Both 0 and 0x7FFFFFFF stand for a skill without a recharge stat.
  if (s.recharge != 0 && s.recharge != 0x7FFFFFFF)
    stats.insert(6);
  if (s.activation != 0)
    stats.insert(5);
  if (s.valueC[0] == 0x20000)
    stats.insert(7);
  return stats;
}

// An attribute skill whose first value scales with the rank.
bool ScalingAttributeSkill(const ConstSkill &s) {
  // Unequal ends alone do not promise different numbers at ranks 4 and 10, which the test of the
  // open tip moves between and tells apart by the text.
  return s.title == SKILL_TITLE_NONE && s.attribute < 45 && s.valueA[0] != s.valueA[1] &&
         ConstSkillScaleByRank(4, s.valueA[0], s.valueA[1]) !=
             ConstSkillScaleByRank(10, s.valueA[0], s.valueA[1]);
}

class GmTipSkillTest : public GmCtlCardTest {
protected:
  void SetUp() override {
    GmCtlCardTest::SetUp();
    // Starts each test on the full description, the one the templates mark with a D.
    PrefSetFlag(PREF_CONCISE, 0);
    static const MissionCliHost HOST = {};
    MissionCliSetHost(&HOST);
    // Set before the host is installed, because its callbacks read through this pointer without a
    // null test. TearDown goes the other way round.
    s_attribs = &m_attribs;
    CharCliAttribSetHost(&ATTRIB_HOST);
    // A snapshot for TearDown, since the hint test rewrites the global key map.
    FrameGetKeyRemapTable(KEY_NUM_KEYS, m_keys);
  }
  void TearDown() override {
    FrameSetKeyRemapTable(KEY_NUM_KEYS, m_keys);
    CharCliAttribStatesClear(&m_attribs.states);
    CharCliAttribSetHost(nullptr);
    s_attribs = nullptr;
    MissionCliSetHost(nullptr);
    GmCtlCardTest::TearDown();
  }
  uint32_t MakeTip(uint32_t skill, uint32_t flags, uint32_t powerType, uint32_t agent,
                   uint32_t rank) {
    // The record is a local that dies on return while the tip lives on, so the tip cannot rely on
    // its address.
    TipSkillMsgCreate create = {skill, flags, powerType, agent, rank};
    return FrameCreate(m_listener, 0, 5, GmTipSkillProc, &create, nullptr);
  }
  std::u16string Shown(uint32_t tip, int32_t child) {
    TArray<char16_t> text;
    CtlTextMlGetText(FrameGetChild(tip, child), &text);
    // An empty array gives an empty string here, as its pointer must not be read as text. Call
    // Steps() first, or the text may not have arrived.
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }
  std::u16string Description(uint32_t tip) { return Shown(tip, GM_TIP_SKILL_CHILD_DESCRIPTION); }
  // The templates a skill's description goes through: the description
  // text shows its first value, numbers and ranges plainly.
  void DescriptionTemplates(const ConstSkill &s) {
    // The leading letter tells the two descriptions apart. With these templates a value of 9 reads
    // "D9", and a range from 5 to 20 reads "D5-20".
    m_table.Set(0, s.description, u"D%str1%");
    m_table.Set(0, s.conciseDescription, u"C%str1%");
    m_table.Set(0, 876, u"%str2%");
    m_table.Set(0, 877, u"%str1%");
    m_table.Set(0, 4, u"%num1%");
    m_table.Set(0, 859, u"%num1%-%num2%");
    m_table.Set(0, 8, u"");
  }
  static std::u16string Number(int32_t n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
  }
  // A skill of an attribute that both agents' profession has, with its
  // description templates; 0 when the table has none.
  uint32_t AgentSkill() {
    const uint32_t id = GmCtlCardFindSkill(ScalingAttributeSkill);
    if (!id)
      return 0;
    const ConstSkill &s = *ConstSkillGet(id);
    DescriptionTemplates(s);
    // The remainder plus one stays within 1 to 9, so attribute 13 gives profession 5. It is set
    // before the agents exist, so the host reports it from their creation on.
    m_attribs.profession = s.attribute % 9 + 1;
    CharCliAttribCreate(AGENT, 0, 0);
    CharCliAttribCreate(OTHER_AGENT, 0, 0);
    return id;
  }
  // The first value at a rank, as the descriptions show it.
  static std::u16string Value(const ConstSkill &s, uint32_t rank) {
    return Number(ConstSkillScaleByRank(rank, s.valueA[0], s.valueA[1]));
  }
  void SetRank(uint32_t agent, uint32_t attrib, int32_t rank) {
    // Stores the same number in both rank arguments and sends no notice, which lets a test look at
    // a tip whose agent has changed unannounced.
    CharCliAttribSet(agent, attrib, rank, rank);
  }
  static void Notice(uint32_t agent, uint32_t attrib) {
    // The record names the attribute and leaves the rest 0, so a tip shows the right number only
    // if it reads the rank from the store and not from the notice.
    const CharCliAttrib record = {attrib, 0, 0, 0, 0};
    CharCliAttribChangeNotice notice = {agent, &record};
    FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_CHANGED, &notice, nullptr);
  }

  AttribFake m_attribs;
  uint32_t m_keys[KEY_NUM_KEYS] = {};
};

// Stats sit at the high-x end of the title line from the recharge on,
// reaching 4 above it; the description starts 5 below the taller of them.
TEST_F(GmTipSkillTest, StatsFollowTheRecordAndLineUpBesideTheTitle) {
  // Energy, activation and recharge together guarantee at least three icons, enough to check how
  // neighbours line up.
  uint32_t full = GmCtlCardFindSkill([](const ConstSkill &s) {
    return *ConstSkillGetEnergy(s.energyIndex) && s.activation != 0 && s.recharge != 0 &&
           s.recharge != 0x7FFFFFFF;
  });
  ASSERT_TRUE(full) << "the skill table has no such skill";
  const ConstSkill &skill = *ConstSkillGet(full);
  m_table.Set(0, skill.name, u"The skill");
  DescriptionTemplates(skill);
  uint32_t tip = MakeTip(full, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0);
  const std::set<int32_t> stats = StatsOf(skill);
  // Checks absence as well as presence: codes 0, 2 and 8 are never in the set, so a child there
  // fails.
  for (int32_t code = 0; code < GM_TIP_SKILL_CHILD_STAT_TERM; ++code)
    EXPECT_EQ(FrameGetChild(tip, code) != 0, stats.count(code) != 0) << code;
  // Measured once the texts are in, as the toolkit does before showing it.
  Steps();
  FramePoint size = {};
  FrameMeasure(&size, tip, FramePoint{0, 0});
  // The tip gets exactly the size it measured, so the checks below also show whether its layout
  // fits that size.
  FrameSetRect(tip, {50, 50}, size);
  Steps();
  EXPECT_EQ(Shown(tip, GM_TIP_SKILL_CHILD_TITLE), u"The skill");

  const FrameRect title = RectOf(FrameGetChild(tip, GM_TIP_SKILL_CHILD_TITLE));
  const FrameRect description = RectOf(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION));
  // A negative right edge means that no stat has been seen yet, so the first one has no neighbour
  // to touch.
  float right = -1, statHeight = 0;
  // Walks from high x to low x, so each icon's x1 must meet the x0 of the one before it.
  for (int32_t code : {6, 5, 1, 3, 9, 4, 7}) {
    if (!stats.count(code))
      continue;
    SCOPED_TRACE(code);
    const FrameRect r = RectOf(FrameGetChild(tip, code));
    if (right >= 0) {
      EXPECT_FLOAT_EQ(r.x1, right);
    }
    EXPECT_GE(r.x1 - r.x0, 35);
    EXPECT_FLOAT_EQ(r.y1, title.y1 + 4);
    EXPECT_GE(r.x0, title.x1) << "a stat covers the title";
    right = r.x0;
    // Leaves out the 4 units above the title: an icon 21 high counts as 17.
    statHeight = std::max(statHeight, r.y1 - r.y0 - 4);
  }
  EXPECT_FLOAT_EQ(title.x0, 0);
  EXPECT_FLOAT_EQ(description.x0, 0);
  // With a title 16 high and a stat height of 17, the description's top lies 17 + 5 = 22 below the
  // title's top.
  EXPECT_FLOAT_EQ(description.y1, title.y1 - std::max(title.y1 - title.y0, statHeight) - 5);
  // Heights grow upwards, so a negative y0 would run out below the tip; the small slack absorbs
  // float rounding.
  EXPECT_GE(description.y0, -0.01f) << "the measured height holds the description";
  FrameDestroy(tip);
}

// A tip with a short title line is as wide as its description laid out
// 200 wide; the children are the title, the description and the stats.
TEST_F(GmTipSkillTest, ShortTitleLineTakesTheDescriptionsWidth) {
  uint32_t fewest = 0;
  // Starts at 1 because 0 means none found yet. The strict comparison keeps the lowest id among
  // equals.
  for (uint32_t id = 1; id < SKILLS; ++id)
    if (!fewest || StatsOf(*ConstSkillGet(id)).size() < StatsOf(*ConstSkillGet(fewest)).size())
      fewest = id;
  const ConstSkill &skill = *ConstSkillGet(fewest);
  ASSERT_LE(StatsOf(skill).size(), 2u) << "the skill table has no such skill";
  DescriptionTemplates(skill);
  // Replaces the short text that DescriptionTemplates has just set, so it has to come after that
  // call.
  m_table.Set(0, skill.description,
              u"A description long enough to wrap several times at two hundred units: "
              u"the tooltip takes that width, not the short title's. %str1%");
  m_table.Set(0, skill.name, u"T");
  uint32_t tip = MakeTip(fewest, 0, GM_TIP_SKILL_POWER_RANK, 0, 3);
  Steps();
  std::set<int32_t> children, expected = StatsOf(skill);
  expected.insert(GM_TIP_SKILL_CHILD_DESCRIPTION);
  expected.insert(GM_TIP_SKILL_CHILD_TITLE);
  for (uint32_t child = FrameGetRelative(tip, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(tip, FRAME_RELATION_NEXT_CHILD, child))
    children.insert(FrameGetCode(child));
  EXPECT_EQ(children, expected);
  FramePoint wanted = {}, description = {};
  FrameRect insets = {};
  FrameMeasure(&wanted, tip, FramePoint{0, 0});
  FrameGetInsets(&insets, tip);
  // The tip's measure includes its insets and the description's does not, so they come off before
  // the two are compared.
  wanted.x -= insets.x0 + insets.x1;
  wanted.y -= insets.y0 + insets.y1;
  FrameMeasure(&description, FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), FramePoint{200, 0});
  // Guards the comparison below, which would say little if the text had not arrived and measured
  // next to nothing.
  EXPECT_GT(description.x, 100);
  EXPECT_FLOAT_EQ(wanted.x, description.x);
  EXPECT_GT(wanted.y, description.y);
  FrameDestroy(tip);
}

// The rank the description shows: the agent's, the whole range, or the
// record's.
TEST_F(GmTipSkillTest, DescriptionShowsTheRankThePowerTypeNames) {
  const uint32_t id = AgentSkill();
  ASSERT_TRUE(id) << "the skill table has no such skill";
  const ConstSkill &s = *ConstSkillGet(id);
  SetRank(AGENT, s.attribute, 9);
  // Checks the fake store before any tip exists, so a failure here points at the fixture and not
  // at the tooltip.
  ASSERT_EQ(GmSkillGetAgentRank(id, AGENT), 9u) << "the agent's rank did not take";
  auto value = [&](uint32_t rank) { return Value(s, rank); };
  // OTHER_AGENT exists without a rank and 99 does not exist, yet both must read as rank 0. The
  // last case gives an agent of rank 9 and still expects 14, so the record's rank wins.
  const struct {
    const char *what;
    uint32_t powerType, agent, rank;
    std::u16string shown;
  } cases[] = {
      {"the agent's rank", GM_TIP_SKILL_POWER_AGENT, AGENT, 0, u"D" + value(9)},
      {"an agent without the attribute", GM_TIP_SKILL_POWER_AGENT, OTHER_AGENT, 0, u"D" + value(0)},
      {"an unknown agent", GM_TIP_SKILL_POWER_AGENT, 99, 0, u"D" + value(0)},
      {"the whole range", GM_TIP_SKILL_POWER_RANGE, AGENT, 0, u"D" + value(0) + u"-" + value(12)},
      {"the record's rank", GM_TIP_SKILL_POWER_RANK, AGENT, 14, u"D" + value(14)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t tip = MakeTip(id, 0, c.powerType, c.agent, c.rank);
    Steps();
    EXPECT_EQ(Description(tip), c.shown);
    FrameDestroy(tip);
  }
}

// An open tip rewrites its numbers when its agent's attribute of the skill
// changes, and its text when the concise preference does.
TEST_F(GmTipSkillTest, OpenTipFollowsItsAgentAndTheConcisePreference) {
  const uint32_t id = AgentSkill();
  ASSERT_TRUE(id) << "the skill table has no such skill";
  const ConstSkill &s = *ConstSkillGet(id);
  SetRank(AGENT, s.attribute, 4);
  auto value = [&](uint32_t rank) { return Value(s, rank); };
  uint32_t own = MakeTip(id, 0, GM_TIP_SKILL_POWER_AGENT, AGENT, 0);
  // The control: it names the same agent but a fixed rank, so the attribute notice must leave it
  // at rank 2.
  uint32_t fixed = MakeTip(id, 0, GM_TIP_SKILL_POWER_RANK, AGENT, 2);
  Steps();
  ASSERT_EQ(Description(own), u"D" + value(4));

  SetRank(AGENT, s.attribute, 10);
  Notice(OTHER_AGENT, s.attribute);
  // The remainder wraps attribute 44 to 0, so the notice names a valid attribute that is not the
  // skill's.
  Notice(AGENT, (s.attribute + 1) % 45);
  Steps();
  EXPECT_EQ(Description(own), u"D" + value(4)) << "another agent or attribute changed";
  Notice(AGENT, s.attribute);
  Steps();
  EXPECT_EQ(Description(own), u"D" + value(10));
  EXPECT_EQ(Description(fixed), u"D" + value(2));
  // A title change reads the ranks again when it is the skill's title.
  SetRank(AGENT, s.attribute, 6);
  // The message carries the title id itself in the pointer. This one does not match, so the tip
  // must stay at 10 although the store already holds 6.
  FrameBroadcastMessage(UI_MSG_CHAR_TITLE_CHANGED, (void *)(uintptr_t)(s.title + 1), nullptr);
  Steps();
  EXPECT_EQ(Description(own), u"D" + value(10));
  FrameBroadcastMessage(UI_MSG_CHAR_TITLE_CHANGED, (void *)(uintptr_t)s.title, nullptr);
  Steps();
  EXPECT_EQ(Description(own), u"D" + value(6));

  // Setting the flag is enough for both tips to change text; each keeps the rank it showed before.
  PrefSetFlag(PREF_CONCISE, 1);
  Steps();
  EXPECT_EQ(Description(own), u"C" + value(6));
  EXPECT_EQ(Description(fixed), u"C" + value(2));
  PrefSetFlag(PREF_CONCISE, 0);
  Steps();
  EXPECT_EQ(Description(fixed), u"D" + value(2));
  FrameDestroy(own);
  FrameDestroy(fixed);
}

// A hero's slot adds the hint with the name of the first key bound to the
// toggle command, or the command's own name while none is.
TEST_F(GmTipSkillTest, HintNamesTheKeyBoundToTheToggle) {
  const uint32_t id = AgentSkill();
  ASSERT_TRUE(id) << "the skill table has no such skill";
  m_table.Set(0, TEXT_PARAGRAPH, u"|");
  m_table.Set(0, GM_TIP_SKILL_TEXT_DISABLE_AI_HINT, u"off %str1%");
  m_table.Set(0, GM_TIP_SKILL_TEXT_ENABLE_AI_HINT, u"on %str1%");
  // Must follow AgentSkill, whose templates blank text 8, and precede the decoding of the plain
  // text, so that both sides use the same table.
  m_table.Set(0, 8, u"%str1%");
  const std::u16string plain = Decode(GmSkillGetDescriptionAtRank(id, 5));
  const std::u16string commandName = Decode(ConstKeyGetName(GM_TIP_SKILL_KEY_TOGGLE_AI));
  uint32_t keys[KEY_NUM_KEYS];
  std::copy(std::begin(m_keys), std::end(m_keys), keys);
  // The table is indexed by key and holds commands. Clearing the toggle's bindings leaves the
  // cases in control of which keys carry it.
  for (uint32_t &k : keys)
    if (k == GM_TIP_SKILL_KEY_TOGGLE_AI)
      k = 0;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, keys);
  // The rows build on one another: key 65 stays bound from the first row, so the row that binds 66
  // has two keys and expects the lower one, A. The last row clears both.
  const struct {
    const char *what;
    uint32_t flags;
    uint32_t boundKey;  // 0: none
    std::u16string shown;
  } cases[] = {
      {"no hint", 0, 65, plain},
      {"disabled by the player", TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT, 65,
       plain + u"|off A"},
      {"disabled slot of a hero", TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT, 65, plain + u"|on A"},
      {"the first of two keys", TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT, 66, plain + u"|on A"},
      {"no key bound", TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT, 0, plain + u"|on " + commandName},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.boundKey)
      keys[c.boundKey] = GM_TIP_SKILL_KEY_TOGGLE_AI;
    else
      keys[65] = keys[66] = 0;
    FrameSetKeyRemapTable(KEY_NUM_KEYS, keys);
    uint32_t tip = MakeTip(id, c.flags, GM_TIP_SKILL_POWER_RANK, 0, 5);
    Steps();
    EXPECT_EQ(Description(tip), c.shown);
    FrameDestroy(tip);
  }
}

using GmTipSkillDeathTest = GmTipSkillTest;

TEST_F(GmTipSkillDeathTest, BadRecordsAssert) {
  uint32_t id = GmCtlCardFindSkill(ScalingAttributeSkill);
  ASSERT_TRUE(id);
  // Each statement runs in a child process, so its abort leaves this one able to go on. The
  // records break one rule each: no skill, a power type past the last, both hints at once, and no
  // record.
  EXPECT_DEATH(MakeTip(0, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0), "m_skillId");
  EXPECT_DEATH(MakeTip(id, 0, 3, 0, 0), "No valid case for switch variable 'm_powerType'");
  EXPECT_DEATH(MakeTip(id, 3, GM_TIP_SKILL_POWER_RANGE, 0, 0),
               "FLAG_SHOW_ENABLE_AI_HINT");
  EXPECT_DEATH(FrameCreate(m_listener, 0, 5, GmTipSkillProc, nullptr, nullptr), "createParam");
}

}  // namespace
