/*
 * Checks the order of the sibling callbacks, what a reset clears and keeps, and the assertions
 * around a missing or second record. The fixture swaps every sibling and the skill-list reset for
 * fakes that append a name to one list, which the first test compares whole. Tear-down destroys
 * the record while the fakes are still installed, then puts the saved siblings back.
 */
#include "yv/ui/game/gmcontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fakes become plain function pointers and so cannot capture the fixture; they reach its list
// through this pointer.
std::vector<std::string> *g_calls;

class GmContextTest : public testing::Test {
protected:
  void SetUp() override {
    g_calls = &m_calls;
// A macro because the name is joined to the string literals at compile time, which leaves the
// lambdas without captures.
#define SIBLING(index, name)                                              \
  m_saved[index] = GmContextSetSibling(index, {[] { g_calls->push_back("create " name); }, \
                              [] { g_calls->push_back("destroy " name); }, \
                              [] { g_calls->push_back("reset " name); }})
    SIBLING(GM_SIBLING_AUTO_TOURNAMENT, "tourn");
    SIBLING(GM_SIBLING_GUILD, "guild");
    SIBLING(GM_SIBLING_HELP_GUIDE, "help");
    SIBLING(GM_SIBLING_OBSERVER, "observer");
    SIBLING(GM_SIBLING_PERSON, "person");
#undef SIBLING
    GmContextSetSkillListReset([] { g_calls->push_back("skill list"); });
  }
  void TearDown() override {
    // Comes first so that the destroy callbacks still write to a live list; g_calls is cleared
    // last.
    GmContextDestroy();
    // The real siblings go back for the tests that follow.
    for (uint32_t i = 0; i < GM_SIBLINGS; ++i)
      GmContextSetSibling(i, m_saved[i]);
    GmContextSetSkillListReset(nullptr);
    g_calls = nullptr;
  }
  std::vector<std::string> m_calls;
  GmSiblingContext m_saved[GM_SIBLINGS] = {};
};

TEST_F(GmContextTest, SiblingsFollowInOneOrder) {
  GmContextCreate();
  GmContextReset();
  GmContextDestroy();
  const std::vector<std::string> EXPECTED = {
      // creation resets the record (and the siblings) before creating them
      "reset tourn", "reset guild", "reset help", "reset observer", "reset person", "skill list",
      "create tourn", "create guild", "create help", "create observer", "create person",
      "reset tourn", "reset guild", "reset help", "reset observer", "reset person", "skill list",
      "destroy tourn", "destroy guild", "destroy help", "destroy observer", "destroy person",
  };
  EXPECT_EQ(m_calls, EXPECTED);
  m_calls.clear();
  GmContextDestroy();  // nothing left: the siblings see to their own absence
  // One destroy call for each of the five siblings, though no record exists.
  EXPECT_EQ(m_calls.size(), 5u);
}

TEST_F(GmContextTest, ResetKeepsStorageAndEmptiesTheRecord) {
  GmContextCreate();
  GmContext *c = GmContextGet();
  EXPECT_GE(c->heroCommanders.m_alloc, 7u);
  EXPECT_EQ(c->heroCommanders.Count(), 0u);
  EXPECT_EQ(c->mapZoom, 1.0f);
  EXPECT_EQ(c->partyBattleType, 11);
  ASSERT_EQ(c->battleName15.Count(), 1u);
  EXPECT_EQ(c->battleName15[0], 0u);
  ASSERT_EQ(c->battleName4.Count(), 1u);

  // Nine entries exceed the seven reserved at creation, so the storage may grow. The pointers and
  // the allocation size are read only afterwards, to compare them across the reset.
  for (uint32_t i = 0; i < 9; ++i)
    c->heroCommanders.Add({i + 1, 0xFFFFFFFF, i % 7});
  c->deckState[3] = 4;
  c->heroCommanderSlot[6] = 9;
  c->mapZoom = 2.5f;
  c->partyBattleType = 3;
  c->battleName15.SetCount(4);
  c->battleName15[0] = u'a';
  c->partySearchTab = 2;
  const GmHeroCommander *commanders = c->heroCommanders.Ptr();
  uint32_t alloc = c->heroCommanders.m_alloc;
  const uint16_t *name = c->battleName15.Ptr();

  GmContextReset();
  EXPECT_EQ(c->heroCommanders.Count(), 0u);
  EXPECT_EQ(c->heroCommanders.Ptr(), commanders);
  EXPECT_EQ(c->heroCommanders.m_alloc, alloc);
  EXPECT_EQ(c->battleName15.Ptr(), name);
  ASSERT_EQ(c->battleName15.Count(), 1u);
  EXPECT_EQ(c->battleName15[0], 0u);
  EXPECT_EQ(c->deckState[3], 0u);
  EXPECT_EQ(c->heroCommanderSlot[6], 0u);
  EXPECT_EQ(c->mapZoom, 1.0f);
  EXPECT_EQ(c->partyBattleType, 11);
  EXPECT_EQ(c->partySearchTab, 0u);
}

TEST_F(GmContextTest, OneContextAndNoAccessWithout) {
  // The death tests run their statement in a child process, so the state of this one is unchanged
  // and the creation below starts from nothing.
  EXPECT_DEATH(GmContextGet(), "s_context");
  EXPECT_DEATH(GmContextReset(), "s_context");
  GmContextCreate();
  EXPECT_DEATH(GmContextCreate(), "!s_context");
}

}  // namespace
