/*
 * Checks the skill card by sending it skills, agents and flags and reading back the children,
 * texts and form it ends up with. The stat choice is also tested directly on hand-made records.
 * g_cardFakes is the shared state: tests set the rank, availability and drag answers there before
 * acting, and read the notifications the card's parent heard. The drag tests press and release the
 * mouse through the rig, so they cover the whole path from a button to the drag frame.
 */
#include "yv/ui/game/controls/gmctlskcard.h"

#include <gtest/gtest.h>

#include "base/rtl/array.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frmouse.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccstat.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/controls/gmctlskstat.h"

namespace {

// Marks a missing child; it cannot be mistaken for the icon indices 1 to 3 that the tests expect.
constexpr uint32_t NO_STAT = ~0u;

class GmCtlSkillCardTest : public GmCtlCardTest {
protected:
  uint32_t MakeCard() {
    // The parent is the fixture's listener, so the card's drag questions end up in
    // g_cardFakes.heard and are answered from g_cardFakes.
    uint32_t card = FrameCreate(m_listener, 0, 4, GmCtlSkillCardProc, nullptr, nullptr);
    FrameSetRect(card, {100, 100}, {300, 145});
    return card;
  }
  // The stat type a card's child shows, by its icon; NO_STAT without it.
  static uint32_t StatIcon(uint32_t card, int32_t code) {
    uint32_t stat = FrameGetChild(card, code);
    if (!stat)
      return NO_STAT;
    return (uint32_t)CtlImageListGetIndex(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON));
  }
  static std::u16string ShownText(uint32_t frame) {
    TArray<char16_t> text;
    CtlTextGetText(frame, &text);
    // An empty array gives an empty string without its pointer being read.
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }
  static std::u16string Description(uint32_t card) {
    TArray<char16_t> text;
    // The text is the page inside the scroll view, so it is read through the view and with the
    // markup text's own getter.
    CtlTextMlGetText(CtlViewGetPage(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION)),
                     &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }
};

// A record of the skill table's shape with the stat fields given.
ConstSkill Record(uint8_t energyIndex, uint16_t adrenaline, float activation, uint32_t recharge,
                  uint32_t upkeep, uint8_t sacrifice, uint8_t overcast, uint32_t flags) {
  // Starts from record 0, so fields not passed in keep that record's values; the eight below are
  // the ones GmCtlSkillCardChooseStats reads.
  ConstSkill s = *ConstSkillGet(0);
  s.energyIndex = energyIndex;
  s.adrenaline = adrenaline;
  s.activation = activation;
  s.recharge = recharge;
  s.valueC[0] = upkeep;
  s.healthSacrifice = sacrifice;
  s.secondCost = overcast;
  s.flags = flags;
  return s;
}

TEST_F(GmCtlSkillCardTest, StatsChosenByTheSkillsCostsAndTimes) {
  // The expected rows use the stat types as plain numbers: 1 adrenaline, 3 energy, 4 health
  // sacrifice, 5 activation, 6 recharge, 7 energy upkeep and 9 overcast. The first argument of
  // Record is an energy index, so the rows with 1, 5 and 10 rely on non-zero costs at those
  // entries.
  constexpr uint32_t NONE = GM_CTL_SKILL_STAT_TYPES, UPKEEP = SKILL_VALUE_ENERGY_UPKEEP;
  const struct {
    const char *what;
    ConstSkill skill;
    uint32_t types[4];
  } cases[] = {
      {"cost and recharge, no activation", Record(10, 0, 0, 20, 0, 0, 0, 0), {3, NONE, 6, NONE}},
      {"adrenaline and activation", Record(0, 130, 0.75f, 0, 0, 0, 0, 0), {1, 5, NONE, NONE}},
      {"recharge 0x7FFFFFFF is none", Record(1, 0, 1, 0x7FFFFFFF, 0, 0, 0, 0), {3, 5, NONE, NONE}},
      {"energy upkeep", Record(5, 0, 0, 0, UPKEEP, 0, 0, 0x1), {3, NONE, NONE, 7}},
      {"health sacrifice before overcast",
       Record(0, 0, 0, 0, 0, 10, 5, 0x1),
       {NONE, NONE, NONE, 4}},
      {"overcast with flag 0x1", Record(0, 0, 0, 0, 0, 0, 5, 0x1), {NONE, NONE, NONE, 9}},
      {"overcast without flag 0x1", Record(0, 0, 0, 0, 0, 0, 5, 0x4), {NONE, NONE, NONE, NONE}},
      {"nothing", Record(0, 0, 0, 0, 0, 0, 0, 0), {NONE, NONE, NONE, NONE}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t types[4];
    GmCtlSkillCardChooseStats(c.skill, types);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(types[i], c.types[i]) << "child " << i + 1;
  }
}

// The card makes the children the record asks for, each with its stat's
// icon, and removes them for the next skill.
TEST_F(GmCtlSkillCardTest, StatChildrenFollowTheSkill) {
  // The skills are searched for by their properties instead of named by id, so the test does not
  // depend on where the table keeps them.
  uint32_t full = GmCtlCardFindSkill([](const ConstSkill &s) {
    return *ConstSkillGetEnergy(s.energyIndex) && s.activation != 0 && s.recharge != 0 &&
           s.recharge != 0x7FFFFFFF;
  });
  uint32_t bare = GmCtlCardFindSkill([](const ConstSkill &s) {
    return !*ConstSkillGetEnergy(s.energyIndex) && !s.adrenaline && s.recharge == 0;
  });
  ASSERT_TRUE(full && bare) << "the table holds no such skills";
  uint32_t card = MakeCard();
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, full);
  // These are image indices, not stat types: the energy cost has type 3 but icon 1.
  EXPECT_EQ(StatIcon(card, GM_CTL_SKILL_CARD_CHILD_COST), 1u);
  EXPECT_EQ(StatIcon(card, GM_CTL_SKILL_CARD_CHILD_ACTIVATION), 2u);
  EXPECT_EQ(StatIcon(card, GM_CTL_SKILL_CARD_CHILD_RECHARGE), 3u);
  EXPECT_EQ(StatIcon(card, GM_CTL_SKILL_CARD_CHILD_UPKEEP), NO_STAT);
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, bare);
  EXPECT_EQ(StatIcon(card, GM_CTL_SKILL_CARD_CHILD_COST), NO_STAT);
  EXPECT_EQ(StatIcon(card, GM_CTL_SKILL_CARD_CHILD_ACTIVATION), 2u);
  EXPECT_EQ(StatIcon(card, GM_CTL_SKILL_CARD_CHILD_RECHARGE), NO_STAT);
  // No skill: no stats.
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, 0);
  for (int32_t code = GM_CTL_SKILL_CARD_CHILD_COST; code <= GM_CTL_SKILL_CARD_CHILD_UPKEEP; ++code)
    EXPECT_FALSE(FrameGetChild(card, code)) << code;
  // A skill from past the table is shown as none.
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, full);
  // The full skill is set just before, so there are stats to remove; the id past the table becomes
  // 0 and takes them away.
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, SKILLS + 5);
  EXPECT_FALSE(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_COST));
  Steps();
}

using GmCtlSkillCardDeathTest = GmCtlSkillCardTest;

TEST_F(GmCtlSkillCardDeathTest, ClashingCostsAssert) {
  uint32_t types[4];
  // The record pairs energy index 10 with an adrenaline cost of 50. The expected text is a regular
  // expression, hence the escaped parentheses.
  EXPECT_DEATH(GmCtlSkillCardChooseStats(Record(10, 50, 0, 0, 0, 0, 0, 0), types),
               "!\\(energyCost && skillData.adrenaline\\)");
  EXPECT_DEATH(
      GmCtlSkillCardChooseStats(Record(0, 0, 0, 0, SKILL_VALUE_ENERGY_UPKEEP, 5, 0, 0), types),
      "!\\(hasEnergyUpkeep && skillData.healthSacrifice\\)");
}

// Every skill of the table passes the card's stat checks.
TEST_F(GmCtlSkillCardTest, EverySkillOfTheTableCanBeShown) {
  uint32_t card = MakeCard();
  // Starts at 1 because 0 is no skill. There is nothing to compare: a record with clashing costs
  // would stop the run at an assertion.
  for (uint32_t id = 1; id < SKILLS; ++id)
    Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, id);
  Steps();
}

TEST_F(GmCtlSkillCardTest, TagFlagsShowTheTagAndSwitchTheForm) {
  const FrameFormControl control = {GM_CTL_SKILL_CARD_CHILD_TAG, 10, 10, 100, 20, 0, 0, 0};
  FormClearAll();  // forms live for the run
  // The two forms differ just in width, 301 and 302, so the width read back tells which one the
  // card uses.
  FormRegister(u"GmCtlSkList-Description-Tag", 301, 145, 1, &control);
  FormRegister(u"GmCtlSkList-Description-NoTag", 302, 145, 1, &control);
  uint32_t skill = GmCtlCardFindSkill([](const ConstSkill &) { return true; });
  uint32_t card = MakeCard();
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
  uint32_t tag = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_TAG);
  auto form = [&] {
    uint32_t size[2] = {};
    FormGetDefSize(FrameGetRecord(card), size);
    return size[0];
  };
  // The rows run on one card. 0x7 sets both tag flags and must show tag A; the last row has no
  // text to compare because the hidden tag still holds the previous one.
  const struct {
    uint32_t flags;
    bool shown;
    const char16_t *text;
    uint32_t form;
  } steps[] = {
      {0x1, false, u"", 302},     {0x3, true, u"tag A", 301}, {0x5, true, u"tag B", 301},
      {0x7, true, u"tag A", 301}, {0x0, false, nullptr, 302},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.flags);
    Send(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, s.flags);
    Steps();
    EXPECT_EQ(FrameIsShown(tag), s.shown);
    if (s.text) {
      EXPECT_EQ(ShownText(tag), s.text);
    }
    EXPECT_EQ(form(), s.form);
  }
  // The card goes before the forms it names, and the forms are cleared so that later tests are not
  // laid out by them.
  FrameDestroy(card);
  FormClearAll();
}

// The description is the one at the agent's rank while the card has an
// agent; the broadcasts about that rank, a title and the description
// style ask for it again, others do not.
TEST_F(GmCtlSkillCardTest, DescriptionFollowsAgentAndBroadcasts) {
  // A skill without an attribute would give the attribute broadcasts below nothing to match.
  uint32_t skill =
      GmCtlCardFindSkill([](const ConstSkill &s) { return s.attribute != SKILL_ATTRIBUTE_NONE; });
  ASSERT_TRUE(skill);
  const ConstSkill &s = *ConstSkillGet(skill);
  m_table.Set(0, s.name, u"Skill name");
  uint32_t card = MakeCard();
  Steps();
  EXPECT_EQ(Description(card), u"");
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
  Steps();
  EXPECT_EQ(Description(card), u"plain description");
  EXPECT_EQ(ShownText(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_NAME)), u"Skill name");
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, 42);
  Steps();
  EXPECT_EQ(Description(card), u"description at rank 7");
  const std::string atRank = "at rank " + std::to_string(skill) + " 7";
  g_cardFakes.asked.clear();

  // Each notice that must be ignored differs from the matching one in a single respect: the agent
  // is 43 instead of 42, or the attribute id is one higher.
  CharCliAttrib attrib = {s.attribute, 9, 9, 0, 0}, other = {(uint32_t)s.attribute + 1, 9, 9, 0, 0};
  CharCliAttribChangeNotice mine = {42, &attrib}, otherAgent = {43, &attrib},
                            otherAttrib = {42, &other};
  uint32_t concise[2] = {50, 1}, unrelated[2] = {51, 1};
  const struct {
    const char *what;
    uint32_t msg;
    void *param;
    bool refresh;
  } broadcasts[] = {
      {"the agent's attribute", UI_MSG_CHAR_ATTRIB_CHANGED, &mine, true},
      {"another agent", UI_MSG_CHAR_ATTRIB_CHANGED, &otherAgent, false},
      {"another attribute", UI_MSG_CHAR_ATTRIB_CHANGED, &otherAttrib, false},
      {"the skill's title", UI_MSG_CHAR_TITLE_CHANGED, (void *)(uintptr_t)s.title, true},
      {"another title", UI_MSG_CHAR_TITLE_CHANGED, (void *)(uintptr_t)(s.title + 1), false},
      {"concise descriptions", PREF_MSG_FLAG, concise, true},
      {"another preference", PREF_MSG_FLAG, unrelated, false},
  };
  for (const auto &b : broadcasts) {
    SCOPED_TRACE(b.what);
    // The rank changes before the broadcast, so a refresh shows in the text: rank 3 must appear
    // where one is expected, and where none is, the text must stay at 7 instead of turning to 5.
    g_cardFakes.rank = b.refresh ? 3 : 5;
    FrameBroadcastMessage(b.msg, b.param, nullptr);
    Steps();
    EXPECT_EQ(Description(card), b.refresh ? u"description at rank 3" : u"description at rank 7");
    g_cardFakes.rank = 7;
    // The title broadcast makes the card ask again with rank 7, so the next row starts from the
    // same text.
    FrameBroadcastMessage(UI_MSG_CHAR_TITLE_CHANGED, (void *)(uintptr_t)s.title, nullptr);
  }
}

// The availability reaches the icon as its unavailable mark.
TEST_F(GmCtlSkillCardTest, UnavailableSkillMarksTheIcon) {
  uint32_t a = GmCtlCardFindSkill([](const ConstSkill &) { return true; });
  // A second skill is needed because the card ignores a skill it already shows, and would not ask
  // for the availability again.
  uint32_t b = GmCtlCardFindSkill([a](const ConstSkill &s) { return s.id != a; });
  uint32_t card = MakeCard();
  uint32_t icon = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_ICON);
  g_cardFakes.available = false;
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, a);
  EXPECT_TRUE(FrameGetChild(icon, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE));
  g_cardFakes.available = true;
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, b);
  EXPECT_FALSE(FrameGetChild(icon, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE));
  Steps();
}

class GmCtlSkillCardDragTest : public GmCtlSkillCardTest {
protected:
  // The card's centre in window pixels.
  WinPoint Centre(uint32_t card) {
    FramePoint screen, centre;
    FrameGetScreenSize(&screen);
    // 150, 72 is the middle of the 300 x 145 card. The converted point is divided by the screen
    // size, and the rig turns that fraction into window pixels.
    FrameConvertPoint(&centre, card, FramePoint{150, 72}, 0);
    return m_rig->UiToPixel(centre.x / screen.x, centre.y / screen.y);
  }
  void Press(uint32_t card) {
    WinPoint at = Centre(card);
    m_rig->ButtonDown(0, at.x, at.y);
    Steps(1);
  }
  void Release(uint32_t card) {
    WinPoint at = Centre(card);
    m_rig->ButtonUp(0, at.x, at.y);
    Steps(2);
  }
};

TEST_F(GmCtlSkillCardDragTest, DragsTheSkillOnlyWhenAllowed) {
  uint32_t skill = GmCtlCardFindSkill([](const ConstSkill &) { return true; });
  uint32_t card = MakeCard();
  Steps();
  // No skill: no questions.
  Press(card);
  Release(card);
  // Without a skill the card returns before it asks the parent anything.
  EXPECT_TRUE(g_cardFakes.heard.empty());
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
  Send(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, 42);
  Steps();
  // Refused: the permission was asked, nothing else.
  Press(card);
  // A single notification: after a refusal the size is not asked for.
  ASSERT_EQ(g_cardFakes.heard.size(), 1u);
  EXPECT_EQ(g_cardFakes.heard[0].notifyId, (uint32_t)GM_CTL_SKILL_CARD_NOTIFY_DRAG_PERMISSION);
  EXPECT_EQ(g_cardFakes.heard[0].a, skill);
  EXPECT_FALSE(FrameGetDragFrame());
  EXPECT_FALSE(FrameGetDragSource());
  Release(card);
  // Allowed, at the size the parent chose.
  g_cardFakes.heard.clear();
  g_cardFakes.allowDrag = 1;
  // Differs from the preset 56 x 56, so the size check below shows that the parent's answer was
  // used.
  g_cardFakes.dragSize = {40, 30};
  Press(card);
  ASSERT_EQ(g_cardFakes.heard.size(), 2u);
  EXPECT_EQ(g_cardFakes.heard[1].notifyId, (uint32_t)GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE);
  uint32_t drag = FrameGetDragFrame();
  ASSERT_TRUE(drag);
  EXPECT_EQ(FrameGetDragSource(), card);
  FramePoint size;
  FrameGetPlacement(drag, nullptr, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 40);
  EXPECT_EQ(size.y, 30);
  GmCtlSkillImageIconModel icon = {};
  FrameSendMessage(drag, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, &icon);
  EXPECT_TRUE(icon.model);
  // The icon model comes back as a handle that the test must close.
  HandleCloseSafe(icon.model);
  // The drag's end takes the image away.
  Release(card);
  EXPECT_FALSE(FrameGetDragFrame());
  // A parent that removes the card while it is asked ends the drag there.
  g_cardFakes.destroyOnPermission = true;
  Press(card);
  EXPECT_FALSE(FrameIsValid(card));
  EXPECT_FALSE(FrameGetDragFrame());
}

}  // namespace
