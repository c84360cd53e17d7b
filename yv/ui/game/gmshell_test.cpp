/*
 * Checks the shell entry points by comparing what they return with fixed tables, with the
 * character client's bit sets or with the helper that does the work. The map tests make a property
 * context for the thread, write progress bits into the character client's sets and ask for the
 * kind a map is shown as. The icon cache and camera tests work on state that outlives a test, so
 * they give back their references or put the old settings back. The text tests need a mission host
 * and pick their skills from the real skill table.
 */
#include "yv/ui/game/gmshell.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/rtl/prop.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prconst.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmskhelpers.h"

namespace {

typedef std::vector<std::pair<int32_t, int32_t>> Pairs;

// The stored values of the skill list's sort methods put "by attribute"
// last; the other tables keep their numbers and give the default first.
TEST(GmShellTest, ValueMappingsOfTheMappedPreferences) {
  // Pairs are {client value, stored value} in table order. Preference 17 shows the shift: client
  // value 3 is stored as 7, and 4 to 7 are stored one lower, as 3 to 6.
  const struct {
    uint32_t pref;
    Pairs pairs;
  } cases[] = {
      {0, {{1, 0}, {0, 1}}},
      {16, {{2, 2}, {0, 0}, {1, 1}}},
      {17, {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}},
      {18, {{2, 2}, {0, 0}, {1, 1}}},
      {3, {}},
      {15, {}},
      {19, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pref);
    // Both outputs start with stale values, so a call that leaves one untouched is noticed. For an
    // unmapped preference the count has to become 0 and the table null.
    static const PrefValueMapping STALE[] = {{9, 9}};
    const PrefValueMapping *table = STALE;
    uint32_t count = 99;
    GmPrefGetValueMapping(c.pref, &table, &count);
    Pairs got;
    for (uint32_t i = 0; i < count; ++i)
      got.push_back({table[i].clientValue, table[i].storedValue});
    EXPECT_EQ(got, c.pairs);
    if (c.pairs.empty()) {
      EXPECT_EQ(table, nullptr);
    }
  }
}

// The character client's bit sets live in the calling thread's context.
class GmMapKindTest : public testing::Test {
protected:
  // The context must be current before the character client is asked for its own, because that
  // call takes no argument and answers for the calling thread.
  void SetUp() override {
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    c = CharCliGetContext();
  }
  // The thread lets go of the context before it is destroyed, so no destroyed context stays
  // current.
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }
  // A record of the map table's shape: world, kind, flags, prerequisite.
  static ConstMissionClientData Map(uint32_t world, uint32_t kind, uint32_t flags,
                                    uint32_t prerequisite) {
    // The words not set here stay 0, so a case depends on its four arguments alone.
    ConstMissionClientData map = {};
    map.words[1] = world;
    map.words[3] = kind;
    map.words[4] = flags;
    map.words[14] = prerequisite;
    return map;
  }

  PropContext *m_context = nullptr;
  CharCliContext *c = nullptr;
};

TEST_F(GmMapKindTest, CampaignGateNeedsAllThreeBitsInEitherSet) {
  // Bits 20 to 22 of word 3, which are bits 116 to 118 of the whole set; together they make the
  // mask 0x700000. In the last case 0xFF8FFFFF has every bit but these three.
  constexpr uint32_t B1 = 0x100000, B2 = 0x200000, B3 = 0x400000;
  const struct {
    const char *what;
    uint32_t a, alt;  // word 3 of each set; 0: the set is shorter
    uint32_t kind;
  } cases[] = {
      {"no progress", 0, 0, 10},
      {"all in the first set", B1 | B2 | B3, 0, 5},
      {"all in the second set", 0, B1 | B2 | B3, 5},
      {"split between the sets", B1 | B3, B2, 5},
      {"one missing", B1 | B2, B1, 10},
      {"other bits of word 3", 0xFF8FFFFF, 0x000FFFFF, 10},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    // The context lives through the whole loop, so bits of the case before would otherwise count
    // in this one.
    c->missionBits[0].Clear();
    c->missionBits[2].Clear();
    // A zero word is not written, which leaves the set empty and makes the code under test cope
    // with a set that has no word 3.
    if (k.a)
      c->missionBits[0].SetBits(96, 32, k.a);
    if (k.alt)
      c->missionBits[2].SetBits(96, 32, k.alt);
    // Map 38 is decided by its id: the record passed next has kind 2, yet 5 or 10 is still
    // expected.
    EXPECT_EQ(GmMapGetDisplayKind(38), k.kind);
    // Whatever the table says of the map.
    EXPECT_EQ(GmMapGetDisplayKindOf(38, Map(4, 2, 0x100, 1)), k.kind);
  }
}

TEST_F(GmMapKindTest, GatedMapsShowLockedUntilTheirPrerequisite) {
  constexpr uint32_t MAP = 200, FLAG = 77;
  // A map of world 4 or 5 with flag bit 0x100 shows as 10 until its prerequisite flag or one of
  // its mission bits is set, then as its record's kind, here 2. Flags 0x101 gate as well, so the
  // bit is tested and not the whole word.
  const struct {
    const char *what;
    ConstMissionClientData map;
    bool flagSet;
    uint32_t missionState;  // 0 none, 1 the second set's bit, 2 the first set's
    uint32_t kind;
  } cases[] = {
      {"gated, nothing done", Map(4, 2, 0x100, FLAG), false, 0, 10},
      {"world 5", Map(5, 2, 0x101, FLAG), false, 0, 10},
      {"prerequisite flag set", Map(4, 2, 0x100, FLAG), true, 0, 2},
      {"map begun", Map(4, 2, 0x100, FLAG), false, 1, 2},
      {"map done", Map(5, 2, 0x100, FLAG), false, 2, 2},
      {"no prerequisite", Map(4, 2, 0x100, 1440), false, 0, 2},
      {"not flagged", Map(4, 2, 0x200, FLAG), false, 0, 2},
      {"other world", Map(3, 14, 0x100, FLAG), false, 0, 14},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    c->flagBits.Clear();
    c->missionBits[0].Clear();
    c->missionBits[1].Clear();
    if (k.flagSet)
      c->flagBits.BitSet(FLAG);
    // State 2 marks the map in set 0 and state 1 in set 1; either one opens it.
    if (k.missionState)
      c->missionBits[k.missionState == 2 ? 0 : 1].BitSet(MAP);
    EXPECT_EQ(GmMapGetDisplayKindOf(MAP, k.map), k.kind);
  }
  // The table's maps by their own records; ids from past the table none.
  for (uint32_t map : {0u, 1u, 38u, MISSIONS - 1})
    EXPECT_EQ(GmMapGetDisplayKind(map), GmMapGetDisplayKindOf(map, *ConstMissionGetClientData(map)));
  // MISSIONS is the first id past the table, since MISSIONS - 1 was still looked up above.
  EXPECT_EQ(GmMapGetDisplayKind(MISSIONS), 0u);
  EXPECT_EQ(GmMapGetDisplayKind(0xFFFFFFFF), 0u);
}

// The cache's life: references pair, and a preload of nothing needs no
// cache.
TEST(GmShellTest, SkillIconCacheReferencesPair) {
  // No reference is held yet, and the null list is accepted because the count is 0; with a count
  // of 2 the same null asserts further down.
  GmCtlSkillImageCachePreload(0, nullptr);
  GmCtlSkillImageCacheAddRef();
  GmCtlSkillImageCacheAddRef();
  GmCtlSkillImageCacheTrim();
  // The count goes 1, 2, 1 here, so the next trim still finds a cache.
  GmCtlSkillImageCacheRelease();
  GmCtlSkillImageCacheTrim();  // still there
  GmCtlSkillImageCacheRelease();
  // Death tests run their statement in a child process, so the count here stays 0 and the next
  // add-reference starts a new cache.
  EXPECT_DEATH(GmCtlSkillImageCacheRelease(), "s_iconTextureCacheReferenceCount");
  EXPECT_DEATH(GmCtlSkillImageCacheTrim(), "Controls::SkillImage::s_iconTextureCache");
  GmCtlSkillImageCacheAddRef();
  EXPECT_DEATH(GmCtlSkillImageCachePreload(2, nullptr), "iconFileIdFirst");
  GmCtlSkillImageCacheRelease();
}

TEST(GmShellTest, CameraSettingsReachTheCamera) {
  // The settings outlive the test, so they are kept here and put back at the end.
  const float fov = GmCamGetFovSetting(), speed = GmCamGetRotationSpeed();
  GmApiSetCameraFov(90);
  GmApiSetCameraRotationSpeed(1.5f);
  // The setter takes degrees and the getter gives radians: 90 becomes pi / 2. Restoring the old
  // value therefore has to convert it back to degrees.
  EXPECT_FLOAT_EQ(GmCamGetFovSetting(), 3.1415927f / 2);
  EXPECT_FLOAT_EQ(GmCamGetRotationSpeed(), 1.5f);
  GmCamSetFov(fov * 180 / 3.1415927f);
  GmCamSetRotationSpeed(speed);
}

// The concise text runs over ranks 0 to 12 for attribute skills and 0 to
// 15 for title skills.
class GmShellTextTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // Static, because the mission client is handed its address and the host has to last until
    // TearDown removes it.
    static const MissionCliHost HOST = {};
    MissionCliSetHost(&HOST);
  }
  void TearDown() override {
    MissionCliSetHost(nullptr);
    UiCtlTest::TearDown();
  }
};

TEST_F(GmShellTextTest, ConciseTextCoversTheSkillsRanks) {
  uint32_t attribute = 0, title = 0;
  // Takes the first skill of each sort from the table, starting at 1, and stops once both are
  // found.
  for (uint32_t id = 1; id < SKILLS && !(attribute && title); ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    // A skill whose first two values are equal may read the same over 0 to 12 as over 0 to 15, and
    // the inequality below could not tell the two ranges apart.
    if (s->valueA[0] == s->valueA[1])
      continue;
    if (s->title == SKILL_TITLE_NONE && !attribute)
      attribute = id;
    if (s->title != SKILL_TITLE_NONE && !title)
      title = id;
  }
  ASSERT_TRUE(attribute && title) << "the skill table has no such skills";
  // Copies the text at once, as the result is a scratch string that the second call of a
  // comparison may overwrite.
  auto S = [](const char16_t *coded) { return std::u16string(coded); };
  for (bool concise : {true, false}) {
    SCOPED_TRACE(concise);
    EXPECT_EQ(S(GmApiGetSkillConciseText(attribute, concise)),
              S(GmSkillGetDescription(attribute, 0, 12, concise)));
    EXPECT_NE(S(GmApiGetSkillConciseText(attribute, concise)),
              S(GmSkillGetDescription(attribute, 0, 15, concise)));
    EXPECT_EQ(S(GmApiGetSkillConciseText(title, concise)),
              S(GmSkillGetDescription(title, 0, 15, concise)));
  }
  EXPECT_EQ(S(GmApiGetSkillConciseText(SKILLS + 1, true)), S(TextEncodeId(GM_SKILL_TEXT_EMPTY)));
}

}  // namespace
