/*
 * Checks the template rules for can-apply, apply and capture against a made-up game instead of the
 * live clients. A table of small functions stands in for the services: its queries read one World
 * record, and its requests are written as strings into that record's call list. The fixture
 * installs the table before a test and puts the former one back afterwards, so a test fills in the
 * World, calls a rule, then compares flags, decoded text, captured records or the call list.
 * Because the list is compared whole, the order and the arguments of the requests are checked as
 * well.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "yv/account/accttemplate.h"
#include "yv/char/cli/ccattr.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/templates/templates.h"

namespace {

// These numbers appear literally in the expected call strings, where 7 or 70 marks the own
// character and 9 or 90 the hero.
constexpr uint32_t OWN = 7, HERO = 9, INVENTORY_OWN = 70, INVENTORY_HERO = 90;

// The character, mission and item clients as far as the rules ask them.
struct World {
  bool observer = false;
  uint32_t mapKind = 0;
  bool pvpCharacter = false;
  std::map<uint32_t, uint32_t> primary = {{OWN, 3}, {HERO, 5}};
  std::map<uint32_t, uint32_t> secondary = {{OWN, 0}, {HERO, 0}};
  // Bit n stands for profession n. The default value allows secondary 3 and refuses 6.
  uint32_t secondaryBits = 1u << 3;  // the own character's unlocked professions
  bool usesSecondary = false;
  // The fake enumeration hands out pointers into this vector, so it must not grow while a capture
  // is running.
  std::vector<CharCliAttrib> attribs;
  uint32_t bar[8] = {};
  std::map<uint32_t, ConstSkill> skills;
  // An item or unlock missing from these maps reads as 11, the value the rules take for no
  // profession.
  std::map<uint32_t, uint32_t> pvpItemProfession, unlockProfession;
  // The fake ignores which inventory is asked, so the own character and the hero wear the same
  // items.
  std::map<uint32_t, uint32_t> worn;  // slot -> item of the agent's inventory
  std::map<uint32_t, ItemCliData> items;
  std::map<uint32_t, uint32_t> pvpIndex;
  ItemCliEquipTemplate equipTemplate = {};
  bool hasEquipTemplate = false;
  std::vector<std::string> calls;
};
// The lambdas in the service table capture nothing, so they reach the running test's World through
// this pointer. It is set only between SetUp and TearDown.
World *s_world;

// Gives "[4 40]" for two words and "[]" for a count of zero, in which case the pointer is not
// read.
std::string Words(uint32_t count, const uint32_t *words) {
  std::string s = "[";
  for (uint32_t i = 0; i < count; ++i)
    s += (i ? " " : "") + std::to_string(words[i]);
  return s + "]";
}

uint32_t Lookup(const std::map<uint32_t, uint32_t> &map, uint32_t key, uint32_t none) {
  auto it = map.find(key);
  return it == map.end() ? none : it->second;
}

// The entries are matched to the members of TemplatesServices by position, in the same order as
// the default table. Neighbours with the same signature, such as primary and secondary profession,
// could be swapped without a compile error.
const TemplatesServices FAKE = {
    [] { return s_world->observer; },
    [] { return s_world->mapKind; },
    [] { return OWN; },
    [] { return s_world->pvpCharacter; },
    [](uint32_t agent) { return Lookup(s_world->primary, agent, 0); },
    [](uint32_t agent) { return Lookup(s_world->secondary, agent, 0); },
    [](uint32_t agent) { return agent == OWN ? s_world->secondaryBits : 0u; },
    [](uint32_t agent) -> const char16_t * {
      // Static, so the returned pointer outlives the call; the next call overwrites it. The name
      // is wrapped in coded text 900 because the rules drop a name that does not validate as
      // coded.
      static std::u16string name;
      name = TextEncodeIdArgs(900, TEXT_PARAM_LITERAL_FIRST, agent == HERO ? u"Tahl" : u"Me", 0u);
      return name.c_str();
    },
    [](uint32_t, uint32_t *cursor) -> const CharCliAttrib * {
      // Moves the cursor on with each attribute and ends the caller's loop with null.
      return *cursor < s_world->attribs.size() ? &s_world->attribs[(*cursor)++] : nullptr;
    },
    [](uint32_t, uint32_t slot, uint32_t *skill, uint32_t *copy) {
      *skill = s_world->bar[slot];
      *copy = 0;
    },
    [](uint32_t skill) -> const ConstSkill * {
      // Null for a skill without a record makes the normalising step keep the skill's number.
      auto it = s_world->skills.find(skill);
      return it == s_world->skills.end() ? nullptr : &it->second;
    },
    [](uint32_t item) { return Lookup(s_world->pvpItemProfession, item, 11); },
    [](uint32_t unlock) { return Lookup(s_world->unlockProfession, unlock, 11); },
    [](const AccountTemplateDataSkill &) { return s_world->usesSecondary; },
    [](AccountTemplateDataSkill *data) {
      // Records the call but leaves the data alone, so a capture keeps the secondary profession it
      // read.
      s_world->calls.push_back("FixSecondary(" + std::to_string(data->profSecondary) + ")");
    },
    [](uint32_t agent, uint32_t profession) {
      s_world->calls.push_back("SetSecondaryProfession(" + std::to_string(agent) + ", " +
                               std::to_string(profession) + ")");
    },
    [](uint32_t agent, uint32_t count, const uint32_t *ids, const uint32_t *values) {
      s_world->calls.push_back("AttribSetValues(" + std::to_string(agent) + ", " +
                               Words(count, ids) + ", " + Words(count, values) + ")");
    },
    [](uint32_t agent, uint32_t count, const uint32_t *skills) {
      s_world->calls.push_back("SkillBarLoad(" + std::to_string(agent) + ", " +
                               Words(count, skills) + ")");
      return 0u;
    },
    [](uint32_t agent) { return agent == OWN ? INVENTORY_OWN : agent == HERO ? INVENTORY_HERO : 0u; },
    [](uint32_t, uint32_t slot, uint32_t *shown) {
      *shown = 1;
      return Lookup(s_world->worn, slot, 0);
    },
    [](uint32_t item) -> const ItemCliData * {
      // A worn item without data counts as an ordinary one, which the apply rule leaves in place.
      auto it = s_world->items.find(item);
      return it == s_world->items.end() ? nullptr : &it->second;
    },
    [](uint32_t item) { return Lookup(s_world->pvpIndex, item, 0); },
    [](uint32_t inventory, uint32_t pvpItem, uint32_t count, const uint32_t *unlocks,
       uint32_t color, uint32_t slot, uint32_t flag) {
      s_world->calls.push_back("CreatePvpItem(" + std::to_string(inventory) + ", " +
                               std::to_string(pvpItem) + ", " + Words(count, unlocks) + ", " +
                               std::to_string(color) + ", " + std::to_string(slot) + ", " +
                               std::to_string(flag) + ")");
    },
    [](uint32_t, ItemCliEquipTemplate *out) {
      *out = s_world->equipTemplate;
      // The record is copied out even when the answer is false; the caller has to go by the return
      // value.
      return s_world->hasEquipTemplate;
    },
    [](uint32_t type) { s_world->calls.push_back("Rescan(" + std::to_string(type) + ")"); },
};

// The rig only gives the text module its context.
class TemplatesRulesTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_world = &m_world;
    // The former table is kept so that TearDown can put it back for whatever runs next.
    m_old = TemplatesSetServices(&FAKE);
    m_table.Set(0, 900, u"%str1%");
    // The arguments are the template's profession, the target's own profession and the agent's
    // name, in that order.
    m_table.Set(0, TEMPLATES_TEXT_WRONG_PROFESSION, u"%str1% is not %str2% (%str3%)");
    m_table.Set(0, TEMPLATES_TEXT_NO_SECONDARY, u"no %str1%");
    // Professions 0 to 10 read as P0 to P10, so an expected text shows directly which number was
    // passed.
    for (uint32_t p = 0; p < 11; ++p)
      m_table.Set(0, ConstCharGetProfessionName(p), u"P" + Num(p));
  }
  void TearDown() override {
    // Restored before the World pointer is cleared, since the fake functions use that pointer
    // without checking it.
    TemplatesSetServices(m_old);
    s_world = nullptr;
    UiCtlTest::TearDown();
  }
  static std::u16string Num(uint32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
  // The text a coded string reads as; "-" for none.
  std::u16string Read(const char16_t *coded) {
    if (!coded)
      return u"-";
    // Static because the callback captures nothing and could not reach an ordinary local.
    static std::u16string s_text;
    // Stays in place if the callback does not run, which keeps a failed decode apart from "-", the
    // mark for no text.
    s_text = u"?";
    m_table.Decode(coded, [](uint32_t, const char16_t *text) { s_text = text; }, 0);
    m_table.Update(0);
    return s_text;
  }
  // The attributes and the skills 100 to 107 are spelled out in the expected calls of the apply
  // test; change them together.
  static AccountTemplateDataSkill Skill(uint32_t primary, uint32_t secondary) {
    AccountTemplateDataSkill t = {};
    t.profPrimary = primary;
    t.profSecondary = secondary;
    t.attribCount = 2;
    t.attrib[0] = 4, t.attribValue[0] = 12;
    t.attrib[1] = 40, t.attribValue[1] = 3;
    for (uint32_t i = 0; i < 8; ++i)
      t.skill[i] = 100 + i;
    return t;
  }
  static AccountTemplateEquipItem Item(uint32_t slot, uint32_t pvpItem,
                                       std::vector<uint32_t> upgrades = {}, uint32_t color = 0) {
    // The upgrade count comes from the list, which must fit the record's upgrade array.
    AccountTemplateEquipItem item = {slot, pvpItem, (uint32_t)upgrades.size(), {}, color};
    for (uint32_t i = 0; i < upgrades.size(); ++i)
      item.upgrade[i] = upgrades[i];
    return item;
  }
  static AccountTemplateDataEquip Equip(std::vector<AccountTemplateEquipItem> items) {
    AccountTemplateDataEquip t = {};
    t.itemCount = (uint32_t)items.size();
    for (uint32_t i = 0; i < items.size(); ++i)
      t.item[i] = items[i];
    return t;
  }

  // The test framework builds a new fixture for each test, so changes to the World do not carry
  // over.
  World m_world;
  const TemplatesServices *m_old = nullptr;
};

TEST_F(TemplatesRulesTest, SkillCanApplyGivesReasonsAndText) {
  struct Case {
    const char *name;
    uint32_t agent, mapKind;
    bool observer, usesSecondary;
    uint32_t primary, secondary;
    bool ok;
    uint32_t flags;
    std::u16string text;
  };
  // Flag 0x1 is the location, 0x2 the secondary and 0x10 the primary profession. In the 0x13 case
  // the map is 2, primary 4 is not 3 and bit 6 is not set, so all three are raised, yet the text
  // names the profession only. Secondary 40 must be refused before it is used as a shift count on
  // a 32-bit word.
  const Case cases[] = {
      {"own, outpost, matching", OWN, 0, false, false, 3, 0, true, 0, u"-"},
      {"explorable area", OWN, 1, false, false, 3, 0, false, 0x1, u"-"},
      {"observing wins over the profession", HERO, 0, true, false, 1, 0, false, 0x1, u"-"},
      {"hero of another profession", HERO, 0, false, false, 3, 0, false, 0x10,
       u"P3 is not P5 (Tahl)"},
      {"secondary the own character lacks", OWN, 0, false, true, 3, 6, false, 0x2, u"no P6"},
      {"secondary it has", OWN, 0, false, true, 3, 3, true, 0, u"-"},
      {"a hero takes any secondary", HERO, 0, false, true, 5, 6, true, 0, u"-"},
      {"unused secondary is not asked", OWN, 0, false, false, 3, 6, true, 0, u"-"},
      {"both reasons, profession first", OWN, 2, false, true, 4, 6, false, 0x13,
       u"P4 is not P3 (Me)"},
      {"primary past the table", OWN, 0, false, false, 12, 0, false, 0x10, u"-"},
      {"secondary past the table", OWN, 0, false, true, 3, 40, false, 0x10, u"-"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_world.mapKind = c.mapKind;
    m_world.observer = c.observer;
    m_world.usesSecondary = c.usesSecondary;
    const AccountTemplateDataSkill t = Skill(c.primary, c.secondary);
    // A value no rule produces, so a case expecting 0 also proves that the flags were written.
    uint32_t flags = 0xdead;
    EXPECT_EQ(TemplatesSkillsCanApply(c.agent, t, &flags), c.ok);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(TemplatesSkillsCanApply(c.agent, t, nullptr), c.ok);
    EXPECT_EQ(Read(TemplatesGetCanApplyErrorText(c.agent, flags, c.primary, c.secondary)),
              c.text);
  }
}

TEST_F(TemplatesRulesTest, EquipmentCanApplyFollowsTheArmour) {
  // The hero is of profession 5: item 20 suits it, item 21 does not, and item 22 has no
  // profession.
  m_world.pvpItemProfession = {{20, 5}, {21, 4}, {22, 11}};
  m_world.unlockProfession = {{300, 4}, {301, 5}};
  struct Case {
    const char *name;
    uint32_t agent;
    bool pvpCharacter;
    uint32_t mapKind;
    AccountTemplateDataEquip data;
    bool ok;
    uint32_t flags, profession;
  };
  // Upgrades are read from the last: for {300, 301}, 301 gives 5 and matches, then 300 gives 4,
  // raises 0x10 and remains as the reported profession. A value of 11 does not replace an earlier
  // one, so items 20 and 22 together report 5. The own character that is not PvP is refused with
  // flags 0, as no flag stands for that reason.
  const Case cases[] = {
      {"own character, not PvP", OWN, false, 0, Equip({Item(2, 20)}), false, 0, 11},
      {"own PvP character", OWN, true, 0, Equip({}), true, 0, 11},
      {"hero, its own armour", HERO, false, 0, Equip({Item(2, 20), Item(3, 22)}), true, 0, 5},
      {"hero, another's armour", HERO, false, 0, Equip({Item(4, 21)}), false, 0x10, 4},
      {"weapons are of no profession", HERO, false, 0, Equip({Item(0, 21), Item(1, 21)}), true, 0,
       11},
      {"upgrades, last to first", HERO, false, 0, Equip({Item(5, 0, {300, 301})}), false, 0x10, 4},
      {"upgrades of the hero's", HERO, false, 0, Equip({Item(5, 0, {301})}), true, 0, 5},
      {"outside an outpost", HERO, false, 1, Equip({Item(2, 20)}), false, 0x1, 5},
      {"slots past the record", HERO, false, 0,
       Equip({Item(40, 21), Item(2, 0, {301, 301, 301})}), true, 0, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_world.pvpCharacter = c.pvpCharacter;
    m_world.mapKind = c.mapKind;
    uint32_t flags = 0xdead, profession = 0xdead;
    EXPECT_EQ(TemplatesEquipmentCanApply(c.agent, c.data, &flags, &profession), c.ok);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(profession, c.profession);
  }
  // An item count past the record reads no further than the record.
  AccountTemplateDataEquip wide = Equip({Item(2, 20)});
  // The count is cut to the record's size, and the zeroed entries that follow name slot 0, which
  // is not armour, so the answer stays true.
  wide.itemCount = 1000;
  EXPECT_TRUE(TemplatesEquipmentCanApply(HERO, wide, nullptr, nullptr));
  // The armour's profession names the refusal.
  EXPECT_EQ(Read(TemplatesGetCanApplyErrorText(HERO, 0x10, 4, 0)), u"P4 is not P5 (Tahl)");
  // Observing answers before the own-character rule.
  m_world.observer = true;
  // The last case left the own character as not PvP, which alone would give flags 0; reading 0x1
  // shows that observing was tested first.
  uint32_t flags = 0;
  EXPECT_FALSE(TemplatesEquipmentCanApply(OWN, Equip({}), &flags, nullptr));
  EXPECT_EQ(flags, 0x1u);
}

TEST_F(TemplatesRulesTest, SkillApplySendsOnlyWhatWasAllowed) {
  AccountTemplateDataSkill t = Skill(3, 6);
  m_world.usesSecondary = true;
  // Unlocks profession 6 alone, the template's secondary, so the can-apply check passes.
  m_world.secondaryBits = 1u << 6;
  EXPECT_TRUE(TemplatesSkillsApply(OWN, t));
  // The secondary profession is requested first, then the attributes, then the skill bar.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{
                               "SetSecondaryProfession(7, 6)",
                               "AttribSetValues(7, [4 40], [12 3])",
                               "SkillBarLoad(7, [100 101 102 103 104 105 106 107])",
                           }));
  // Without the secondary in use it is left as it is.
  m_world.calls.clear();
  m_world.usesSecondary = false;
  EXPECT_TRUE(TemplatesSkillsApply(OWN, t));
  EXPECT_EQ(m_world.calls.size(), 2u);
  // A refusal sends nothing.
  m_world.calls.clear();
  // The hero is refused for its profession, 5 against 3; the own character below matches and is
  // refused for the map alone.
  EXPECT_FALSE(TemplatesSkillsApply(HERO, t));
  m_world.mapKind = 1;
  EXPECT_FALSE(TemplatesSkillsApply(OWN, t));
  EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(TemplatesRulesTest, EquipmentApplyLeavesOrdinaryItemsAlone) {
  m_world.pvpCharacter = true;
  m_world.pvpItemProfession = {{20, 3}};
  // The sixth value is the flags word, and the bit set here is the one the apply rule tests as
  // ITEM_FLAG_PVP.
  m_world.items[501] = {0, 0, 0, 0, 0, 0x10000000};  // a PvP item
  m_world.items[502] = {0, 0, 0, 0, 0, 0};           // one the player found
  m_world.pvpIndex[501] = 33;
  m_world.worn = {{2, 501}, {3, 502}};
  // For the own character, slot 2 names no item, so the index 33 of worn item 501 is used. Slot 5
  // has neither a named nor a worn item and is skipped.
  const AccountTemplateDataEquip t = Equip({
      Item(2, 0, {310, 311}, 5),  // keeps the worn PvP item, new upgrades and colour
      Item(3, 20, {}, 2),         // an ordinary item stays
      Item(4, 20, {312}, 7),      // an empty slot gets the item
      Item(5, 0, {}, 0),          // nothing to make for the own character
  });
  EXPECT_TRUE(TemplatesEquipmentApply(OWN, t));
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{
                               "CreatePvpItem(70, 33, [310 311], 5, 2, 255)",
                               "CreatePvpItem(70, 20, [312], 7, 4, 255)",
                           }));
  // A hero is dressed as the template says, an entry without an item too.
  m_world.calls.clear();
  // Item 20 is armour of profession 3, so the hero must be of that profession to pass the check.
  // Its entries without an item are sent with item 0, as the worn item's index is looked up for
  // the own character only.
  m_world.primary[HERO] = 3;
  EXPECT_TRUE(TemplatesEquipmentApply(HERO, t));
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{
                               "CreatePvpItem(90, 0, [310 311], 5, 2, 255)",
                               "CreatePvpItem(90, 20, [312], 7, 4, 255)",
                               "CreatePvpItem(90, 0, [], 0, 5, 255)",
                           }));
  // A refusal sends nothing.
  m_world.calls.clear();
  m_world.pvpCharacter = false;
  EXPECT_FALSE(TemplatesEquipmentApply(OWN, t));
  EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(TemplatesRulesTest, CaptureStoresNormalisedSkillsAndBoughtRanks) {
  ConstSkill pvp = {};
  pvp.flags = 0x400000;
  pvp.linkedSkill = 250;
  ConstSkill unlinked = pvp;
  // A link equal to SKILLS means there is no counterpart, so skill 1201 is kept despite its PvP
  // flag.
  unlinked.linkedSkill = SKILLS;
  ConstSkill plain = {};
  plain.linkedSkill = 260;  // names a skill but is no PvP version
  m_world.skills = {{1200, pvp}, {1201, unlinked}, {1202, plain}};
  m_world.primary[OWN] = 3;
  m_world.secondary[OWN] = 6;
  // The first value is the id and the second the bought rank. Attribute 4 is stored with 12, not
  // 14, and attribute 5 is left out because its bought rank is 0.
  m_world.attribs = {{4, 12, 14, 0, 0}, {5, 0, 1, 0, 0}, {40, 2, 2, 0, 0}};
  // Slot by slot: 1200 follows its link to 250, 3068 becomes 411 without needing a record, 1201
  // and 1202 stay, and SKILLS + 5 is past the table and becomes 0.
  const uint32_t bar[8] = {1200, 0, 3068, 1201, 1202, 7, SKILLS + 5, 8};
  std::copy(bar, bar + 8, m_world.bar);

  AccountTemplateDataSkill t = {};
  ASSERT_TRUE(TemplatesSkillsFromAgent(OWN, &t));
  EXPECT_EQ(t.profPrimary, 3u);
  EXPECT_EQ(t.profSecondary, 6u);
  ASSERT_EQ(t.attribCount, 2u);
  EXPECT_EQ(Words(2, t.attrib), "[4 40]");
  EXPECT_EQ(Words(2, t.attribValue), "[12 2]");
  EXPECT_EQ(Words(8, t.skill), "[250 0 411 1201 1202 7 0 8]");
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"FixSecondary(6)"});
  EXPECT_EQ(TemplatesNormalizeSkill(3068), 411u);
}

// A template code holds eleven attributes; a capture that could not be
// saved or shared is refused.
TEST_F(TemplatesRulesTest, CaptureRefusesMoreAttributesThanACodeHolds) {
  // Twelve attributes with a bought rank of 1; the capture stops at the twelfth, when eleven are
  // already stored.
  for (uint32_t i = 0; i < 12; ++i)
    m_world.attribs.push_back({i, 1, 1, 0, 0});
  AccountTemplateDataSkill t = {};
  // A marker that must survive: the capture fills a local record and copies it out only on
  // success.
  t.profPrimary = 77;
  // Opened before the capture so that the refusal's message can be read from it.
  LogQueue *log = LogQueueOpen(0);
  EXPECT_FALSE(TemplatesSkillsFromAgent(OWN, &t));
  EXPECT_EQ(t.profPrimary, 77u);  // untouched
  unsigned severity = 0;
  const char16_t *line = LogQueueRead(log, &severity);
  ASSERT_TRUE(line);
  EXPECT_NE(std::u16string(line).find(u"more than 11 attributes"), std::u16string::npos);
  LogQueueClose(log);
  // Eleven fit, and the record they make is one the encoder takes.
  m_world.attribs.pop_back();
  EXPECT_TRUE(TemplatesSkillsFromAgent(OWN, &t));
  EXPECT_EQ(t.attribCount, 11u);
  TArray<char16_t> code;
  AccountTemplateEncodeSkill(t, &code);
  EXPECT_GT(code.Count(), 1u);
  // An attribute the game does not have is refused too.
  m_world.attribs.back().id = 51;
  EXPECT_FALSE(TemplatesSkillsFromAgent(OWN, &t));
}

TEST_F(TemplatesRulesTest, EquipmentCaptureLeavesOutCostumes) {
  AccountTemplateDataEquip t = {};
  // A marker showing that a failed capture leaves the caller's record as it was.
  t.itemCount = 5;
  EXPECT_FALSE(TemplatesEquipmentFromInventory(INVENTORY_OWN, &t));
  EXPECT_EQ(t.itemCount, 5u);  // nothing arrived yet

  m_world.hasEquipTemplate = true;
  m_world.equipTemplate.count = 7;
  // The values are slot, PvP item, upgrade count, upgrades and colour. Entries 1 and 2 are the
  // costume slots 7 and 8, dropped before the check against the tables.
  m_world.equipTemplate.entries[0] = {2, 20, 2, {310, 311, 0}, 5};
  m_world.equipTemplate.entries[1] = {7, 21, 0, {}, 0};
  m_world.equipTemplate.entries[2] = {8, 22, 0, {}, 0};
  m_world.equipTemplate.entries[3] = {0, 23, 3, {312, 313, 314}, 3};
  // What the server may send that no template holds.
  m_world.equipTemplate.entries[4] = {9, 24, 0, {}, 0};
  // Item 340 and, in the next entry, upgrade 390 lie past their tables. Such an entry is skipped
  // and the rest of the capture goes on.
  m_world.equipTemplate.entries[5] = {3, 340, 0, {}, 0};
  m_world.equipTemplate.entries[6] = {4, 25, 1, {390}, 0};
  ASSERT_TRUE(TemplatesEquipmentFromInventory(INVENTORY_OWN, &t));
  ASSERT_EQ(t.itemCount, 2u);
  EXPECT_EQ(t.item[0].slot, 2u);
  EXPECT_EQ(t.item[0].pvpItem, 20u);
  EXPECT_EQ(Words(t.item[0].upgradeCount, t.item[0].upgrade), "[310 311]");
  EXPECT_EQ(t.item[0].color, 5u);
  EXPECT_EQ(t.item[1].pvpItem, 23u);
  EXPECT_EQ(Words(t.item[1].upgradeCount, t.item[1].upgrade), "[312 313 314]");
  // The count and the colour past the tables too.
  m_world.equipTemplate.count = 2;
  // Four upgrades are one more than an entry holds. Entry 0 is otherwise valid, so its colour 14
  // alone rules it out.
  m_world.equipTemplate.entries[1] = {5, 26, 4, {1, 2, 3}, 0};
  m_world.equipTemplate.entries[0].option = 14;
  ASSERT_TRUE(TemplatesEquipmentFromInventory(INVENTORY_OWN, &t));
  // Dropping every entry still counts as success, and the empty result replaces the two items
  // captured before.
  EXPECT_EQ(t.itemCount, 0u);
  // The count is cut to the size of the entry array before the loop, so nothing past it is read.
  m_world.equipTemplate.count = 1000;
  EXPECT_TRUE(TemplatesEquipmentFromInventory(INVENTORY_OWN, &t));
}

}  // namespace
