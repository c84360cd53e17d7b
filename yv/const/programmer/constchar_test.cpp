/*
 * Tests the character and account constants against literal expected values. Plain lookups are
 * driven from tables of function pointers, with death tests for indexes out of range. The
 * appearance code is tested twice: against written lists of resolved choices, and by a round trip
 * through counts, maps and totals. The weekly picks run on a fake clock, so their results do not
 * depend on the day of the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/time.h"
#include "testing/time/fakeclock.h"
#include "yv/const/programmer/programmer.h"

namespace {

TEST(ConstChar, NameTables) {
  struct Case {
    // The lookups listed here share this signature, so one loop can drive them all.
    uint32_t (*get)(uint32_t);
    uint32_t index;
    uint32_t text;
  };
  const Case cases[] = {
      {ConstCharGetProfessionName, 0, 2040},        {ConstCharGetProfessionName, 10, 31549},
      {ConstCharGetProfessionAbbrev, 9, 31553},     {ConstCharGetProfessionDescription, 10, 34524},
      {ConstCharGetProfessionChapter, 6, 0},        {ConstCharGetProfessionChapter, 7, 2},
      {ConstCharGetProfessionChapter, 10, 3},       {ConstCharGetConditionName, 8, 24984},
      {ConstCharGetDamageName, 4, 2006},            {ConstCharGetDamageName, 11, 2005},
      {ConstCharGetDamageName, 13, 2009},           {ConstCharGetDamageNameWord, 7, 2022},
      {ConstCharGetDamageNameWord, 13, 2022},       {ConstCharGetFactionName, 3, 95122},
      {ConstCharGetKindName, 0, 2039},              {ConstCharGetKindSlayingName, 11, 2403},
      {ConstCharGetMissionMedalName, 2, 33635},     {ConstCharGetMissionMedalName, 3, 33634},
      {ConstCharGetMercenaryHero, 7, 35},
  };
  for (const Case &c : cases) EXPECT_EQ(c.get(c.index), c.text) << c.index;

  struct Death {
    uint32_t (*get)(uint32_t);
    uint32_t index;
    // A regular expression searched for in the output of the dying process, which is why the
    // parentheses are escaped.
    const char *message;
  };
  // The indexes are mostly the first one past each table, to pin the exact bound. The damage word
  // case names s_charDamage, because that is the table its assert measures.
  const Death deaths[] = {
      {ConstCharGetProfessionName, 11, "profession < arrsize\\(s_charProfession\\)"},
      {ConstCharGetProfessionChapter, 11, "profession < arrsize\\(s_profChapter\\)"},
      {ConstCharGetDamageNameWord, 14, "damage < arrsize\\(s_charDamage\\)"},
      {ConstCharGetKindSlayingName, 12, "kind < arrsize\\(s_charKindSlaying\\)"},
      {ConstCharGetMissionMedalName, 0, "missionMedal != CHAR_MISSION_MEDAL_NONE"},
      {ConstCharGetMissionMedalName, 4, "missionMedal < arrsize\\(s_charMissionMedal\\)"},
      {ConstCharGetMercenaryHero, 8, "id < 8"},
  };
  for (const Death &d : deaths) EXPECT_DEATH(d.get(d.index), d.message) << d.message;

  EXPECT_EQ(ConstCharIsNonTag(0x6e6f6e63), 1u);
  EXPECT_EQ(ConstCharIsNonTag(0x6e6f6e6e), 1u);
  // Differs from the first tag only by one in the last byte, so a comparison of the leading bytes
  // alone would fail here.
  EXPECT_EQ(ConstCharIsNonTag(0x6e6f6e64), 0u);
}

TEST(ConstChar, AppearanceCounts) {
  // The first column is the appearance value passed to the function, not a row of the count table:
  // 1 is hair colour, 2 hair style and 7 skin colour. Values 3 and 6 have no choices and must
  // count 0.
  const uint32_t cases[][5] = {
      // kind, group, profession, sex, count
      {0, 0, 1, 1, 16}, {0, 1, 6, 1, 8},  {0, 2, 9, 0, 10}, {0, 0, 7, 0, 0},
      {1, 1, 7, 1, 7},  {1, 2, 8, 0, 0},  {2, 2, 10, 0, 12}, {2, 1, 3, 1, 10},
      {7, 0, 6, 1, 9},  {3, 0, 1, 0, 0},  {6, 2, 5, 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ConstCharGetAppearanceCount(c[0], c[1], c[2], c[3]), c[4])
        << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
  EXPECT_DEATH(ConstCharGetAppearanceCount(8, 0, 1, 0), "appearance < CHAR_APPEARANCES");
  EXPECT_DEATH(ConstCharGetAppearanceCount(0, 3, 1, 0), "chapter < 3");
  EXPECT_DEATH(ConstCharGetAppearanceCount(0, 0, 0, 0), "profession");
  EXPECT_DEATH(ConstCharGetAppearanceCount(0, 0, 11, 0), "profession < CHAR_PROFESSIONS");
  EXPECT_DEATH(ConstCharGetAppearanceCount(0, 0, 1, 2), "sex <= 1");
}

// The run lists as the character screen documents them: per global index,
// group * 100 + local.
std::vector<uint32_t> Runs(std::initializer_list<std::initializer_list<uint32_t>> runs) {
  std::vector<uint32_t> out;
  for (const auto &run : runs) {
    auto it = run.begin();
    // The first number of a run is its group and the rest are locals: {1, 0, 1, 6, 7} becomes 100,
    // 101, 106, 107.
    const uint32_t group = *it++;
    for (; it != run.end(); ++it) out.push_back(group * 100 + *it);
  }
  return out;
}

// Picks the resolver by test kind so that one loop can cover all three. Sex matters for hair
// styles alone.
void Resolve(int kind, uint32_t index, uint32_t profession, uint32_t sex, uint32_t *local,
             uint32_t *group) {
  if (kind == 0) ConstCharResolveHairColor(index, profession, local, group);
  if (kind == 1) ConstCharResolveSkinColor(index, profession, local, group);
  if (kind == 2) ConstCharResolveHairStyle(index, profession, local, group, sex);
}

// Counterpart of Resolve above, with the same kind numbers.
uint32_t Map(int kind, uint32_t local, uint32_t group, uint32_t profession, uint32_t sex) {
  if (kind == 0) return ConstCharMapHairColor(local, group, profession);
  if (kind == 1) return ConstCharMapSkinColor(local, group, profession);
  return ConstCharMapHairStyle(local, group, profession, sex);
}

TEST(ConstChar, AppearanceResolvesDocumentedRuns) {
  struct Case {
    int kind;  // 0 hair colour, 1 skin colour, 2 hair style
    uint32_t profession, sex;
    // Position in this list is the global index. Locals missing from a run repeat an earlier look:
    // for hair colours of profession 2, group 1 skips locals 2 to 5, which map to 4, 0, 2 and 3.
    std::vector<uint32_t> runs;
  };
  const Case cases[] = {
      {0, 2, 0, Runs({{0, 0, 1, 2, 3, 4, 5, 6}, {1, 0, 1, 6, 7},
                      {2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}})},
      {0, 5, 0, Runs({{0, 0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 2, 3, 5, 6, 7},
                      {2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}})},
      {1, 1, 0, Runs({{0, 0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 6},
                      {2, 0, 1, 2, 3, 4, 5, 6, 7}})},
      {1, 5, 0, Runs({{0, 0, 1, 2, 3, 4, 5}, {1, 0, 1, 2, 3, 4}, {2, 0, 1, 2, 3, 4, 5, 6}})},
      {2, 1, 0, Runs({{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 0, 1, 2, 3, 4, 5, 6, 7, 8},
                      {2, 0, 2, 3, 4, 5, 6, 7, 8}})},
      {2, 3, 0, Runs({{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 1, 2, 3, 4, 5, 6, 7},
                      {2, 1, 2, 3, 4, 5, 6, 7, 8, 9}})},
      {2, 3, 1, Runs({{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 0, 1, 2, 3, 4, 5, 7, 8, 9},
                      {2, 0, 1, 2, 4, 5, 6, 7}})},
      {2, 4, 1, Runs({{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                      {2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}})},
      {2, 7, 0, Runs({{1, 0, 1, 2, 3, 4, 5, 6, 7}})},
      {2, 9, 1, Runs({{2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " profession " << c.profession
                                    << " sex " << c.sex);
    // Runs past 32 on purpose, to cover the indexes that are read as 0.
    for (uint32_t index = 0; index < 40; ++index) {
      // Values no resolver gives for these indexes, so an output left unwritten shows up.
      uint32_t local = 999, group = 99;
      Resolve(c.kind, index, c.profession, c.sex, &local, &group);
      // 32 and above read as 0.
      const uint32_t g = index < 32 ? index : 0;
      if (g < c.runs.size()) {
        EXPECT_EQ(group * 100 + local, c.runs[g]) << index;
      } else {
        // Past the last choice the index comes back as the local, and the group must still hold
        // its preset value.
        EXPECT_EQ(local, g) << index;
        EXPECT_EQ(group, 99u) << index;
      }
    }
  }
  // Later chapters' colours run to 31 in their own group.
  uint32_t local = 0, group = 0;
  // Profession 8 has only 7 hair colours, yet index 31 gets a group, because colours are limited
  // by the index range and not by the count.
  ConstCharResolveHairColor(31, 8, &local, &group);
  EXPECT_EQ(local, 31u);
  EXPECT_EQ(group, 1u);
  ConstCharResolveSkinColor(20, 10, &local, &group);
  EXPECT_EQ(local, 20u);
  EXPECT_EQ(group, 2u);
}

// Every choice of every group maps to a global index below the profession's
// total, the totals are covered exactly, and each index resolves to a
// choice that maps back to it.
TEST(ConstChar, AppearanceMapsAndTotalsAgree) {
  for (int kind = 0; kind < 3; ++kind) {
    // Translates the test's kind into the appearance value that the count function expects.
    const uint32_t appearance = kind == 0 ? 1 : kind == 1 ? 7 : 2;
    // Colours do not depend on sex, so one pass is enough for them.
    for (uint32_t sex = 0; sex < (kind == 2 ? 2u : 1u); ++sex) {
      for (uint32_t profession = 1; profession < 11; ++profession) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " profession " << profession
                                        << " sex " << sex);
        // Create count A belongs to hair colours, C to skin colours and B to hair styles.
        const uint32_t total = kind == 0   ? ConstCharGetCreateCountA(profession)
                               : kind == 1 ? ConstCharGetCreateCountC(profession)
                                           : ConstCharGetCreateCountB(profession, sex);
        std::vector<bool> seen(total);
        for (uint32_t group = 0; group < 3; ++group) {
          const uint32_t count = ConstCharGetAppearanceCount(appearance, group, profession, sex);
          for (uint32_t l = 0; l < count; ++l) {
            const uint32_t global = Map(kind, l, group, profession, sex);
            // Has to stop the test on failure, since the value indexes `seen` on the next line.
            ASSERT_LT(global, total) << group << " " << l;
            seen[global] = true;
          }
        }
        for (uint32_t g = 0; g < total; ++g) {
          // A total that is too high would leave an index that no choice maps to.
          EXPECT_TRUE(seen[g]) << g;
          uint32_t local = 999, group = 99;
          Resolve(kind, g, profession, sex, &local, &group);
          // A group still at 99 means no choice was found, and it must not reach Map, which
          // asserts on it.
          ASSERT_LT(group, 3u) << g;
          // Compares global indexes, not locals, because several choices may share a look and
          // Resolve reports only the first.
          EXPECT_EQ(Map(kind, local, group, profession, sex), g);
        }
      }
    }
  }
  // The second choice of that group is the first group-0 style.
  EXPECT_EQ(ConstCharMapHairStyle(1, 2, 1, 0), 0u);
  // The last choice of group 2 shares its look with the first choice of group 1, so the result is
  // 6 and not a new index.
  EXPECT_EQ(ConstCharMapSkinColor(7, 2, 5), 6u);
  // The profession is checked before group 0 returns its local unchanged, so even the identity
  // needs a valid one.
  EXPECT_DEATH(ConstCharMapHairColor(0, 0, 0), "profession");
  // HC3_1 has five entries, which makes local 5 the first one past its end.
  EXPECT_DEATH(ConstCharMapHairColor(5, 1, 3), "local < map.count");
}

TEST(ConstChar, WeeklyRotations) {
  FakeClockScope clock;
  // One minute in FILETIME units of 100 nanoseconds: 60 * 10,000,000.
  const uint64_t MINUTE = 600000000ull;
  struct Case {
    uint64_t minute;
    uint32_t a, b;
  };
  // After nine weeks the two lists are out of step: 9 % 9 = 0 gives 12, while 9 % 6 = 3 gives 92.
  // For the wrapped week 426088 the remainders are 1 and 4, which give 130 and 6.
  const Case cases[] = {
      {222660, 12, 28},
      {222660 + 10079, 12, 28},
      {222660 + 10080, 130, 9},
      {222660 + 5 * 10080, 129, 30},
      {222660 + 8 * 10080, 128, 14},
      {222660 + 9 * 10080, 12, 92},
      // Before the first week the unsigned difference wraps to week 426088.
      {222659, 130, 6},
  };
  for (const Case &c : cases) {
    // Sets the fake clock so that TimeGetMinutes reads c.minute.
    FakeClockScope::fileTime = TIME_EPOCH_FILETIME + c.minute * MINUTE;
    EXPECT_EQ(ConstCharGetWeeklyRotationA(), c.a) << c.minute;
    EXPECT_EQ(ConstCharGetWeeklyRotationB(), c.b) << c.minute;
  }
}

TEST(ConstAccount, FeaturesPromotionsAndOffers) {
  // 100298 is the text for features without a name. Feature 131 is the last valid one, and 132
  // must die.
  const uint32_t features[][2] = {{0, 100298}, {1, 2073}, {2, 2074}, {44, 2074}, {3, 2075},
                                  {45, 2075},  {4, 2077}, {5, 2076}, {36, 78987}, {131, 100298}};
  for (const auto &c : features) EXPECT_EQ(ConstAccountGetFeatureName(c[0]), c[1]) << c[0];
  EXPECT_DEATH(ConstAccountGetFeatureName(132), "accountFeature < ACCOUNT_FEATURES");

  EXPECT_EQ(ConstAccountGetPromotionName(7, 0), 57877u);
  EXPECT_EQ(ConstAccountGetPromotionValue(2), 205456u);
  EXPECT_EQ(ConstAccountGetPromotionValue(9), 257830u);
  // The offer kind is tested first: no promotion is needed for it.
  EXPECT_EQ(ConstAccountGetPromotionName(ACCOUNT_PROMOTIONS, 79), 82764u);
  // Kind 78 has no name text of its own, so the same index now reaches the assert.
  EXPECT_DEATH(ConstAccountGetPromotionName(ACCOUNT_PROMOTIONS, 78), "promotion < ACCOUNT_PROMOTIONS");
  // Kind 80 has no description of its own and falls back to the table's 73491.
  const uint32_t descriptions[][2] = {{79, 82766}, {81, 88083}, {82, 88082}, {80, 73491}};
  for (const auto &c : descriptions) EXPECT_EQ(ConstAccountGetPromotionDescription(0, c[0]), c[1]);
  // For descriptions the index is checked first, so kind 79 does not excuse a bad promotion.
  EXPECT_DEATH(ConstAccountGetPromotionDescription(10, 79), "promotion < ACCOUNT_PROMOTIONS");

  // Kinds 77 and 98 lie just outside the special ranges and must give the default texts; 97 is the
  // last kind with text 82405 but has no item.
  const uint32_t offers[][5] = {
      // kind, text A, text B, text C, item
      {77, 81955, 81953, 81954, 0},      {78, 82404, 82799, 82800, 0},
      {79, 82405, 81953, 81954, 345011}, {80, 82405, 81953, 81954, 344388},
      {81, 82405, 81953, 81954, 359267}, {82, 82405, 81953, 81954, 359265},
      {97, 82405, 81953, 81954, 0},      {98, 81955, 81953, 81954, 0},
  };
  for (const auto &c : offers) {
    EXPECT_EQ(ConstAccountGetOfferTextA(c[0]), c[1]) << c[0];
    EXPECT_EQ(ConstAccountGetOfferTextB(c[0]), c[2]) << c[0];
    EXPECT_EQ(ConstAccountGetOfferTextC(c[0]), c[3]) << c[0];
    EXPECT_EQ(ConstAccountGetOfferItem(c[0]), c[4]) << c[0];
  }
}

}  // namespace
