/*
 * Checks the numbers, type lines, descriptions, ranks and target choice that the skill helpers
 * give. Expected texts are built with the same coded-text calls the helpers' results are written
 * in, so two strings match only when their ids, parameters and joins agree. The fixture supplies a
 * text context and a mission client without a map, and the tests set the concise preference
 * themselves because the type line depends on it. The fallback tests open a log queue before the
 * call and drain it afterwards. The target test runs without the fixture, on function pointers
 * that read a small made-up world.
 */
#include "yv/ui/game/gmskhelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmskhelpers_internal.h"

namespace {

constexpr uint32_t PREF_CONCISE = 50;
// Bits of a skill's flags as the cases combine them. The alternative line of type 6 has its own
// bit, 0x800000, written out in its cases.
constexpr uint32_t TOUCH = 0x2, ELITE = 0x4, HALF = 0x8;

// Copies the result at once, because coded strings are scratch results and a later text call may
// reuse their memory. Null becomes an empty string.
std::u16string Coded(const char16_t *text) {
  return text ? std::u16string(text) : std::u16string();
}

// Coded strings join with the text module's own separator.
std::u16string Cat(const std::u16string &a, const std::u16string &b) {
  return Coded(TextConcatCoded(a.c_str(), b.c_str()));
}
std::u16string Green(const std::u16string &number);

// Text 8 carries a literal string as its one parameter; the 0 ends the argument list.
std::u16string Literal(const char16_t *text) {
  return Coded(TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text, 0u));
}
std::u16string Number(uint32_t n) {
  return Coded(TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, n, 0u));
}
// Text 859 takes two numbers in consecutive parameters, the low one first.
std::u16string Pair(uint32_t low, uint32_t high) {
  return Coded(TextEncodeIdArgs(859, TEXT_PARAM_NUM_FIRST, low, TEXT_PARAM_NUM_FIRST + 1, high, 0u));
}

// The colour tags are literals joined around the number, first the opening one and then the
// closing one. Coded strings are compared unit by unit, so the joins must nest in this order too.
std::u16string Green(const std::u16string &number) {
  return Cat(Cat(Literal(u"<c=#8fff8f>"), number), Literal(u"</c>"));
}

// The lines logged since the queue opened, one per line, and the queue closed.
std::string DrainLog(LogQueue *log) {
  std::string lines;
  unsigned severity = 0;
  while (const char16_t *line = LogQueueRead(log, &severity)) {
    // Narrowing each unit is enough here: the tests only search the lines for plain ASCII
    // fragments.
    for (const char16_t *p = line; *p; ++p)
      lines += (char)*p;
    lines += '\n';
  }
  // The queue ends here, so a caller must not read or close it again.
  LogQueueClose(log);
  return lines;
}

// Starts from the table's skill 0, so every field other than type and flags has that row's value.
// A test that depends on another field has to set it.
ConstSkill Skill(uint32_t type, uint32_t flags) {
  ConstSkill s = *ConstSkillGet(0);
  s.type = type;
  s.flags = flags;
  return s;
}
// An attack is type 14, whose line also depends on the compatibility mask in flagWords[4] and the
// combo state in uiValues[0].
ConstSkill Attack(uint32_t compat, uint32_t combo, uint32_t flags) {
  ConstSkill s = Skill(14, flags);
  s.flagWords[4] = compat;
  s.uiValues[0] = (uint8_t)combo;
  return s;
}

// The text calls need the rig's text context on the test's thread.
class GmSkillHelpersTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // A mission client with no map: no chapter, no map rules.
    static const MissionCliHost HOST = {};
    // The host is static because the mission client is given its address and uses it after SetUp
    // returns.
    MissionCliSetHost(&HOST);
  }
  void TearDown() override {
    // The host is taken away before the base fixture tears down the rest, the reverse of SetUp.
    MissionCliSetHost(nullptr);
    UiCtlTest::TearDown();
  }
};

// Expected numbers from v0 + round((v15 - v0) * r / 15), never below 0.
TEST_F(GmSkillHelpersTest, ValuesScaleWithTheRanks) {
  // From 10 to 40 at rank 12 the value is 10 + 30 * 12 / 15 = 34, and from 40 to 10 it is 40 - 24
  // = 16. From 5 to -25 at rank 15 it would be -25 and is held at 0. From 0 to 1 at rank 8 it is
  // 0.53, which rounds to 1.
  struct Case {
    const char *name;
    int32_t v0, v15;
    uint32_t low, high;
    std::u16string expected;
  } cases[] = {
      {"fixed value", 10, 10, 0, 12, Number(10)},
      {"scaling range", 10, 40, 0, 12, Green(Pair(10, 34))},
      {"one rank of a scaling value", 10, 40, 15, 15, Green(Number(40))},
      {"falling value", 40, 10, 0, 12, Green(Pair(40, 16))},
      {"never below 0", 5, -25, 0, 15, Green(Pair(5, 0))},
      {"rounds to the nearest", 0, 1, 8, 8, Green(Number(1))},
  };
  TextWordArray buffer;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Coded(GmSkillFormatValue(&buffer, c.v0, c.v15, c.low, c.high)), c.expected);
    // The buffer holds what was returned, and nothing of the last value.
    EXPECT_EQ(Coded(buffer.Ptr()), c.expected);
  }
}

TEST_F(GmSkillHelpersTest, TypeLineFollowsTypeFlagsAndPreference) {
  // Touch and half range count only with the concise preference on and plain off; plain drops the
  // elite line as well. Types 17 and 18 give 1, the empty text, while type 30 and the unknown
  // attack values give 3, the missing text. Type 29 takes its line for other chapters because the
  // fixture's mission client has none.
  struct Case {
    const char *name;
    ConstSkill skill;
    bool concise, plain;
    uint32_t expected;
  } cases[] = {
      {"plain type", Skill(4, 0), true, false, 948},
      {"elite", Skill(4, ELITE), true, false, 949},
      {"elite half range", Skill(4, ELITE | HALF), true, false, 71977},
      {"elite touch", Skill(4, ELITE | TOUCH), true, false, 64889},
      {"full descriptions ignore touch and half range", Skill(4, TOUCH | HALF), false, false, 948},
      {"plain drops the variants", Skill(4, ELITE | TOUCH), true, true, 948},
      {"alternative line", Skill(6, 0x800000), true, false, 92313},
      {"alternative elite line", Skill(6, 0x800000 | ELITE), true, false, 92312},
      {"touch of type 6 as plain", Skill(6, TOUCH | ELITE), true, false, 951},
      {"no line for type 17", Skill(17, 0), true, false, 1},
      {"no line for type 18", Skill(18, 0), true, false, 1},
      {"type 29 outside chapter 5", Skill(29, 0), true, false, 51773},
      {"unknown type", Skill(30, 0), true, false, 3},
      {"attack, elite touch", Attack(0x40, 0, ELITE | TOUCH), true, false, 71974},
      {"attack, elite touch, full", Attack(0x40, 0, ELITE | TOUCH), false, false, 36633},
      {"attack, half range", Attack(0x02, 0, HALF), true, false, 64883},
      {"attack, combo state 2", Attack(0x08, 2, ELITE), true, false, 930},
      {"attack, combo state 3", Attack(0xB9, 3, 0), true, false, 919},
      {"attack, unknown compatibility", Attack(0x03, 0, 0), true, false, 3},
      {"attack, unknown combo", Attack(0x01, 1, 0), true, false, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The helper reads the preference itself and takes no argument for it, so it is set anew for
    // each case.
    PrefSetFlag(PREF_CONCISE, c.concise);
    EXPECT_EQ(GmSkillGetTypeTextIdOf(c.skill, c.plain), c.expected);
  }
  // Type 22 is chosen by title first: title 40 gives 73527. Without a title the profession
  // decides, so 8 gives 935 and 3, which has no line, gives the missing text.
  ConstSkill global = Skill(22, ELITE);
  global.title = 40;
  EXPECT_EQ(GmSkillGetTypeTextIdOf(global, false), 73527u);
  global.title = SKILL_TITLE_NONE;
  global.profession = 8;
  EXPECT_EQ(GmSkillGetTypeTextIdOf(global, false), 935u);
  global.profession = 3;
  EXPECT_EQ(GmSkillGetTypeTextIdOf(global, false), 3u);
}

// Skills come from the tables and the server: a flag whose line the type
// lacks is logged and left out, never the end of the program.
TEST_F(GmSkillHelpersTest, FlagsATypeHasNoLineForFallBackAndAreLogged) {
  // Each case pairs the line that remains with a fragment of what is logged. Touch and half range
  // together cancel each other but leave elite alone: type 4 gives 948 without elite and 949 with
  // it.
  struct Case {
    const char *name;
    ConstSkill skill;
    uint32_t expected;
    const char *logged;
  } cases[] = {
      {"elite without an elite line", Skill(1, ELITE), 34036, "no elite line"},
      {"elite touch without either line", Skill(1, ELITE | TOUCH), 34036, "no touch line"},
      {"half range without its line", Skill(3, HALF), 956, "no half range line"},
      {"elite half range keeps the elite line", Skill(3, ELITE | HALF), 957, "no half range line"},
      {"touch and half range together", Skill(4, TOUCH | HALF), 948, "both half range and touch"},
      {"elite touch and half range together", Skill(4, ELITE | TOUCH | HALF), 949,
       "both half range and touch"},
      {"attack half range without its line", Attack(0x40, 0, HALF), 36632, "no half range line"},
      {"attack elite half range", Attack(0x40, 0, ELITE | HALF), 36633, "no half range line"},
      {"combo attack touch", Attack(0x08, 1, TOUCH), 927, "no touch line"},
  };
  // Touch and half range are looked at only for concise descriptions, so the preference must be on
  // for their faults to appear.
  PrefSetFlag(PREF_CONCISE, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh queue for each case keeps one case's log line from satisfying the next.
    LogQueue *log = LogQueueOpen(0);
    EXPECT_EQ(GmSkillGetTypeTextIdOf(c.skill, false), c.expected);
    const std::string lines = DrainLog(log);
    EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
  }
  // For a title skill of type 22 the touch flag changes nothing: the id is the same as with elite
  // alone.
  ConstSkill global = Skill(22, ELITE | TOUCH);
  global.title = 40;
  EXPECT_EQ(GmSkillGetTypeTextIdOf(global, false), 73527u);
}

// The skill table itself gives no skill a flag its type has no line for:
// the skill bar and the trainer show its cards.
TEST_F(GmSkillHelpersTest, EverySkillOfTheTableHasItsTypeLine) {
  // With the preference off, touch and half range would be ignored and this test could not find a
  // missing line for them.
  PrefSetFlag(PREF_CONCISE, 1);
  LogQueue *log = LogQueueOpen(0);
  for (uint32_t id = 0; id < SKILLS; ++id)
    GmSkillGetTypeTextIdOf(*ConstSkillGet(id), false);
  const std::string lines = DrainLog(log);
  // Only these four fragments fail the test. Other logged lines, such as one for a type without
  // any text, are let through.
  for (const char *fault : {"no elite line", "no touch line", "no half range line", "both half"})
    EXPECT_EQ(lines.find(fault), std::string::npos) << lines;
}

TEST_F(GmSkillHelpersTest, DescriptionJoinsTypeLineTextAndRequirement) {
  PrefSetFlag(PREF_CONCISE, 0);
  ConstSkill s = Skill(4, 0);
  // Each pair holds the values at rank 0 and rank 15. The first scales, so ranks 0 to 12 show 10
  // and 34 in green; the other two are fixed and show one number.
  s.valueA[0] = 10, s.valueA[1] = 40;
  s.valueB[0] = s.valueB[1] = 5;
  s.valueC[0] = s.valueC[1] = 0;
  s.attribute = 3;
  // The two description ids differ so that picking the wrong one for concise = false would change
  // the result.
  s.description = 1111;
  s.conciseDescription = 2222;
  // Three buffers, because all three formatted values must still be intact when the description is
  // encoded from them.
  TextWordArray a, b, c;
  const std::u16string values = Coded(TextEncodeIdArgs(
      1111, 10u, GmSkillFormatValue(&a, 10, 40, 0, 12), 11u, GmSkillFormatValue(&b, 5, 5, 0, 12), 12u,
      GmSkillFormatValue(&c, 0, 0, 0, 12), 0u));
  const std::u16string needs =
      Coded(TextEncodeIdArgs(878, 10u, TextEncodeId(ConstAttribGetName(3)), 0u));
  EXPECT_EQ(Coded(GmSkillGetDescriptionOf(s, 0, 12, false)),
            Coded(TextEncodeIdArgs(876, 10u, TextEncodeId(948), 11u, values.c_str(), 12u,
                                   needs.c_str(), 0u)));
  // Without a type line and without an attribute: two parameters.
  s.type = 17;
  // Type 17 has no type line, so the frame text changes from 876 to 877. The values move to
  // parameter 10, and the empty text 1 fills the place of the requirement.
  s.attribute = SKILL_ATTRIBUTE_NONE;
  EXPECT_EQ(Coded(GmSkillGetDescriptionOf(s, 0, 12, false)),
            Coded(TextEncodeIdArgs(877, 10u, values.c_str(), 11u, TextEncodeId(1), 0u)));
  // Skill ids past the table come from the server: no description.
  EXPECT_EQ(Coded(GmSkillGetDescription(SKILLS, 0, 12, false)), Coded(TextEncodeId(1)));
  // SKILLS is the first id past the table and 0xFFFFFFFF the last possible one; both get the empty
  // text.
  EXPECT_EQ(Coded(GmSkillGetDescriptionRange(0xFFFFFFFF)), Coded(TextEncodeId(1)));
  EXPECT_EQ(GmSkillGetAgentRank(SKILLS + 5, 1), 0u);
  EXPECT_TRUE(GmSkillIsUsableHere(SKILLS));
}

TEST_F(GmSkillHelpersTest, RangeRunsToTwelveForAttributesAndFifteenForTitles) {
  // Skills of the table whose first value scales far enough for rank 12
  // and rank 15 to differ.
  auto find = [](bool title) {
    for (uint32_t id = 1; id < SKILLS; ++id) {
      const ConstSkill *s = ConstSkillGet(id);
      // A difference of 5 is the least that always tells the ranks apart: rank 12 adds 4 and rank
      // 15 adds 5. A first value of at least 0 keeps the floor at 0 from hiding it.
      if ((s->title != SKILL_TITLE_NONE) == title && s->valueA[0] >= 0 &&
          s->valueA[1] >= s->valueA[0] + 5)
        return id;
    }
    // SKILLS stands for no match. The attribute skill is required below, while the title checks
    // are skipped if the table has no fitting skill.
    return (uint32_t)SKILLS;
  };
  const uint32_t attributeSkill = find(false), titleSkill = find(true);
  PrefSetFlag(PREF_CONCISE, 0);
  ASSERT_LT(attributeSkill, SKILLS);
  EXPECT_EQ(Coded(GmSkillGetDescriptionRange(attributeSkill)),
            Coded(GmSkillGetDescription(attributeSkill, 0, 12, false)));
  // The inequality proves that the range stops at 12; equality alone would also hold for a skill
  // that shows the same text at both ranks.
  EXPECT_NE(Coded(GmSkillGetDescriptionRange(attributeSkill)),
            Coded(GmSkillGetDescription(attributeSkill, 0, 15, false)));
  if (titleSkill < SKILLS) {
    EXPECT_EQ(Coded(GmSkillGetDescriptionRange(titleSkill)),
              Coded(GmSkillGetDescription(titleSkill, 0, 15, false)));
    EXPECT_NE(Coded(GmSkillGetDescriptionRange(titleSkill)),
              Coded(GmSkillGetDescription(titleSkill, 0, 12, false)));
  }
  PrefSetFlag(PREF_CONCISE, 1);
  EXPECT_EQ(Coded(GmSkillGetDescriptionAtRank(attributeSkill, 7)),
            Coded(GmSkillGetDescription(attributeSkill, 7, 7, true)));
}

TEST_F(GmSkillHelpersTest, QuartersShowWholeUnitsAndAFractionSign) {
  // With whole units the sign is joined to the number; without them it is joined to the empty text
  // 1, so 0.5 has no leading 0. A value of 0 or less gives text 1 alone.
  struct Case {
    float value;
    std::u16string expected;
  } cases[] = {
      {1.25f, Coded(TextConcatIdArgs(TextEncodeIdArgs(4, 1u, 1u, 0u), 8, 7u, u"\u00BC", 0u))},
      {0.5f, Coded(TextConcatIdArgs(TextEncodeId(1), 8, 7u, u"\u00BD", 0u))},    // VULGAR FRACTION ONE HALF
      {0.1f, Coded(TextConcatIdArgs(TextEncodeId(1), 8, 7u, u"\u00BC", 0u))},    // ONE QUARTER
      {0.75f, Coded(TextConcatIdArgs(TextEncodeId(1), 8, 7u, u"\u00BE", 0u))},   // THREE QUARTERS
      {2.0f, Number(2)},
      {0.0f, Coded(TextEncodeId(1))},
      {-3.0f, Coded(TextEncodeId(1))},  // shown as 0, not a fault
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Coded(GmSkillFormatQuarters(c.value)), c.expected);
  }
}

TEST_F(GmSkillHelpersTest, TitleTierGivesRankUpToFifteen) {
  CharCliTitle title = {};
  title.words[6] = 16;
  struct Case {
    // The rank is cut down, not rounded: 30 * 4 / 16 = 7.5 gives 7. A value of 8 gives exactly 15,
    // and 10 gives 18.75, which is capped at 15.
    uint32_t word, value, divisor, expected;
  } cases[] = {
      {0, 8, 16, 15}, {0, 10, 16, 15}, {0, 4, 16, 7}, {0, 0, 16, 0},
      {1, 8, 16, 0},   // a marked tier ranks nothing
      {0, 8, 0, 0},    // a divisor of 0 from the server
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " / " << c.divisor);
    // The divisor is read from words[6] of the title, so each case writes its own there.
    title.words[6] = c.divisor;
    CharCliTitleTier tier = {c.word, c.value, nullptr};
    EXPECT_EQ(GmSkillRankOfTitleTier(title, tier), c.expected);
  }
}

struct TargetWorld {
  uint32_t manual, autoTarget;
  std::vector<uint32_t> valid, fitting;
};
// The choice takes plain function pointers, which cannot capture anything, so the current world is
// reached through this pointer.
TargetWorld *g_world;

TEST(GmSkillTargetTest, ManualThenSelfThenAutomatic) {
  static const GmSkillTargetProcs PROCS = {
      [] { return g_world->manual; },
      [] { return g_world->autoTarget; },
      [](uint32_t a) { return std::count(g_world->valid.begin(), g_world->valid.end(), a) > 0; },
      [](uint32_t, uint32_t a) {
        return std::count(g_world->fitting.begin(), g_world->fitting.end(), a) > 0;
      },
  };
  constexpr uint32_t SELF = 5, MANUAL = 6, AUTO = 7;
  // Agent 5 is in no valid list, yet the second case picks it: the agent itself only has to fit. A
  // valid manual target is returned even when nothing fits, whereas an invalid one gives 0.
  struct Case {
    const char *name;
    TargetWorld world;
    GmSkillTargetChoice expected;
  } cases[] = {
      {"manual fits", {MANUAL, AUTO, {MANUAL, AUTO}, {MANUAL, SELF, AUTO}}, {MANUAL, false}},
      {"self before automatic", {MANUAL, AUTO, {MANUAL, AUTO}, {SELF, AUTO}}, {SELF, false}},
      {"automatic becomes manual", {MANUAL, AUTO, {MANUAL, AUTO}, {AUTO}}, {AUTO, true}},
      {"a stale manual target is none", {MANUAL, AUTO, {AUTO}, {MANUAL}}, {0, false}},
      {"nothing fits: the manual one", {MANUAL, AUTO, {MANUAL, AUTO}, {}}, {MANUAL, false}},
      {"an invalid automatic target", {0, AUTO, {}, {AUTO}}, {0, false}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_world = &c.world;
    GmSkillTargetChoice got = GmSkillChooseTarget(SELF, 3, PROCS);
    EXPECT_EQ(got.target, c.expected.target);
    EXPECT_EQ(got.becomesManual, c.expected.becomesManual);
  }
  // The pointer refers to a case local to this test, so it must not outlive it.
  g_world = nullptr;
}

}  // namespace
