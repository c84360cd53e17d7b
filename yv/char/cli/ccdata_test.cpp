/*
 * Checks the appearance word, the value, attribute and experience lookups, and the pools with
 * their per-agent records. The lookups are compared with fixed tables, or with each other where
 * one must be the inverse of the other. The pool tests build a pool by hand, move the time
 * argument forward themselves and compare exact floats, so no clock is involved. The agent tests
 * then feed event numbers and messages and look at the pools they leave behind; their steps build
 * on each other, so the order within a test matters.
 */
#include "yv/char/cli/ccdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/rtl/prop.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// Checks encoding, then the round trip through a word with every slot filled, then that the slots
// share no bit. Values too wide for a slot are cut, not refused: hair style 70 is stored as 70 -
// 64 = 6, and race 7 as 3.
TEST(CharData, AppearanceSlots) {
  struct Case {
    uint32_t slot, value, word;
  };
  // Each slot keeps only its own bits, in its own place.
  const Case cases[] = {
      {CHAR_APPEARANCE_HAIR_STYLE, 70, 6u << 24}, {CHAR_APPEARANCE_FACE, 31, 31u << 15},
      {CHAR_APPEARANCE_HAIR_COLOR, 33, 1u << 10}, {CHAR_APPEARANCE_PROFESSION, 10, 10u << 20},
      {CHAR_APPEARANCE_RACE, 7, 3u << 30},        {CHAR_APPEARANCE_BODY, 0x1F, 0xFu << 1},
      {CHAR_APPEARANCE_SEX, 3, 1u},               {CHAR_APPEARANCE_SKIN_COLOR, 20, 20u << 5},
  };
  // Collects the encoded words, so that the decoding below has to pick each slot out from among
  // set neighbours.
  uint32_t all = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(CharDataAppearanceEncodeSlot(c.slot, c.value), c.word);
    all |= c.word;
  }
  for (const Case &c : cases)
    EXPECT_EQ(CharDataAppearanceEncodeSlot(c.slot, CharDataAppearanceDecodeSlot(c.slot, all)), c.word)
        << c.slot;
  // The slots tile the word without overlap.
  uint32_t covered = 0;
  for (uint32_t slot = 0; slot < CHAR_APPEARANCE_SLOTS; ++slot) {
    // Encoding all ones yields exactly the slot's mask in its place, which makes overlaps and gaps
    // visible.
    const uint32_t bits = CharDataAppearanceEncodeSlot(slot, 0xFFFFFFFF);
    EXPECT_EQ(covered & bits, 0u) << slot;
    covered |= bits;
  }
  // No bit of the word is left without a slot; a new slot would have to take bits from an existing
  // one.
  EXPECT_EQ(covered, 0xFFFFFFFFu);
  // Slot numbers run from 0 to 7; 8 is the first that the bounds assertion stops.
  EXPECT_DEATH(CharDataAppearanceEncodeSlot(8, 0), "slot < arrsize\\(s_appearanceSlot\\)");
}

// Indexes past the end of the rising part are legal and keep yielding 1000, up to the largest
// uint32_t.
TEST(CharData, ValueTable) {
  EXPECT_EQ(CharDataGetValueTable(0), 50u);
  EXPECT_EQ(CharDataGetValueTable(14), 475u);
  EXPECT_EQ(CharDataGetValueTable(20), 1000u);
  EXPECT_EQ(CharDataGetValueTable(25), 1000u);
  EXPECT_EQ(CharDataGetValueTable(0xFFFFFFFF), 1000u);
}

// The next cost is the table entry one rank up, not the difference: rank 7 costs 7 and its next
// cost is 9. The top rank has no next one and answers -1, while a rank beyond it fails the
// assertion in both functions.
TEST(CharData, AttributeCosts) {
  const int32_t cost[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
  const int32_t next[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};
  for (uint32_t rank = 0; rank <= CHAR_ATTRIB_RANK_MAX; ++rank) {
    EXPECT_EQ(CharDataAttribGetCost(rank), cost[rank]) << rank;
    EXPECT_EQ(CharDataAttribGetNextCost(rank), next[rank]) << rank;
  }
  EXPECT_DEATH(CharDataAttribGetCost(13), "level < arrsize\\(s_attribPoints\\)");
  EXPECT_DEATH(CharDataAttribGetNextCost(13), "level < arrsize\\(s_attribPoints\\)");
}

// Up to 22 skills the requirement is 300 * n * n + 1700 * n, so 21 gives 132300 + 35700 = 168000.
// From 22 on each skill adds a flat 15000, as 182600 to 197600 shows. At 286341 the sum would be
// 4294967600, which does not fit 32 bits, so the result stays at the largest uint32_t.
TEST(CharData, ExperienceRequirements) {
  const uint32_t cases[][2] = {{0, 0},           {1, 2000},         {2, 4600},
                               {21, 168000},     {22, 182600},      {23, 197600},
                               {286341, 4294967295u}, {0xFFFFFFFF, 4294967295u}};
  for (const auto &c : cases) EXPECT_EQ(CharDataExperienceGetSkillRequirement(c[0]), c[1]) << c[0];
}

TEST(CharData, ExperienceBoundsAgreeWithTheRequirements) {
  uint32_t low = 0, high = 0;
  // One point short of the requirement for 22 still counts as 21. The low bound belongs to the
  // skill count, the high bound to the next one.
  EXPECT_EQ(CharDataExperienceGetSkillBounds(182599, &low, &high), 21u);
  EXPECT_EQ(low, 168000u);
  EXPECT_EQ(high, 182600u);
  // Every experience through the quadratic part and past its end, and the
  // top of the range, lands between its bounds.
  uint32_t skills = 0;
  // Walks every value and keeps its own count, so the bounds function is checked against the
  // requirement function and not against a copy of its formula. One increment per step is enough
  // because requirements lie at least 2000 apart.
  for (uint32_t experience = 0; experience < 400000; ++experience) {
    if (experience >= CharDataExperienceGetSkillRequirement(skills + 1)) ++skills;
    // ASSERT stops at the first mismatch, where EXPECT could report up to 400000 of them.
    ASSERT_EQ(CharDataExperienceGetSkillBounds(experience, &low, &high), skills) << experience;
    ASSERT_EQ(low, CharDataExperienceGetSkillRequirement(skills));
  }
  for (uint32_t experience : {4294900000u, 4294967294u, 4294967295u}) {
    const uint32_t s = CharDataExperienceGetSkillBounds(experience, &low, &high);
    EXPECT_LE(low, experience);
    // At the top the high bound is capped at 4294967295 and can equal the experience, so it is not
    // strictly greater here.
    EXPECT_GE(high, experience);
    // Inverse of the linear part, 15000 * s - 147400. The sum needs 64 bits: 4294967295 + 147400
    // would wrap in 32.
    EXPECT_EQ(s, (uint32_t)(((uint64_t)experience + 147400) / 15000));
  }
}

// ---- Pools

CharPool MakePool(float value, float max, float regen, uint32_t time) {
  CharPool pool;
  pool.value = value;
  pool.max = max;
  pool.regen = regen;
  pool.time = time;
  return pool;
}

// Each case is evaluated twice: by the read, which must leave the pool's value alone, and by the
// update, which must store the same result together with the new time.
TEST(CharPool, Evaluation) {
  struct Case {
    const char *what;
    CharPool pool;
    uint32_t t;
    float expect;
  };
  // Rates are per second and times in milliseconds: 10 + 2 * 2.5 = 15 in the first case. In the
  // last, 0xFFFFFC18 lies 1000 ms before the counter wraps, so 1500 is 2500 ms later and the
  // result is 15 again.
  const Case cases[] = {
      {"regenerates", MakePool(10, 100, 2, 1000), 3500, 15},
      {"stops at max", MakePool(90, 100, 20, 1000), 3000, 100},
      {"degenerates to 0, not below", MakePool(10, 100, -20, 1000), 2000, 0},
      {"below 0 does not sink", MakePool(-5, 100, -1, 1000), 9000, -5},
      {"below 0 still regenerates", MakePool(-5, 100, 1, 1000), 3000, -3},
      {"time wraps", MakePool(10, 100, 2, 0xFFFFFC18), 1500, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The update writes to its pool, so it works on a copy and the case keeps the starting value
    // for comparison.
    CharPool pool = c.pool;
    EXPECT_EQ(CharPoolGetValue(&pool, c.t), c.expect);
    EXPECT_EQ(pool.value, c.pool.value);
    EXPECT_EQ(CharPoolUpdate(&pool, c.t), c.expect);
    EXPECT_EQ(pool.value, c.expect);
    EXPECT_EQ(pool.time, c.t);
  }
}

TEST(CharPool, Changes) {
  CharPool pool;
  CharPoolInit(&pool);
  EXPECT_EQ(pool.value, 1.0f);
  EXPECT_EQ(pool.max, 1.0f);

  struct RangeCase {
    uint32_t range;
    bool adjust;
    float expect;
  };
  // With adjust the value moves by as much as the maximum: from 80 of 100, a range of 150 gives
  // 130 and one of 50 gives 30. Without it the value stays at 80, even above a new maximum of 50,
  // until a later evaluation bounds it.
  const RangeCase ranges[] = {{150, true, 130}, {50, true, 30}, {110, true, 90},
                              {150, false, 80}, {50, false, 80}};
  for (const RangeCase &c : ranges) {
    SCOPED_TRACE(testing::Message() << c.range << ' ' << c.adjust);
    pool = MakePool(80, 100, 0, 1000);
    EXPECT_EQ(CharPoolSetRange(&pool, 2000, c.range, c.adjust), 1u);
    EXPECT_EQ(pool.value, c.expect);
    EXPECT_EQ(pool.max, (float)c.range);
    EXPECT_EQ(pool.time, 2000u);
  }
  // The same maximum changes nothing, not even the time.
  pool = MakePool(80, 100, 5, 1000);
  EXPECT_EQ(CharPoolSetRange(&pool, 2000, 100, true), 0u);
  EXPECT_EQ(pool.time, 1000u);
  EXPECT_EQ(CharPoolSetRegen(&pool, 2000, 5), 0u);
  EXPECT_EQ(pool.time, 1000u);
  // A new rate first settles the value earned at the old one.
  EXPECT_EQ(CharPoolSetRegen(&pool, 3000, -1), 1u);
  // Two seconds at the old rate of 5 lift 80 to 90; the rate of -1 counts only from 3000 on.
  EXPECT_EQ(pool.value, 90.0f);
  EXPECT_EQ(pool.regen, -1.0f);

  pool = MakePool(10, 100, 0, 0);
  // The base is passed in and replaces the pool's own value. 10 - 30 stops at 0 with the low clamp
  // and gives -20 without it; a base already at -20 stays there under the clamp.
  EXPECT_EQ(CharPoolAdd(&pool, 500, 10, -30, true), 0.0f);
  EXPECT_EQ(CharPoolAdd(&pool, 500, 10, -30, false), -20.0f);
  EXPECT_EQ(CharPoolAdd(&pool, 500, -20, -5, true), -20.0f);
  EXPECT_EQ(CharPoolAdd(&pool, 500, 90, 30, false), 100.0f);
  CharPoolSetValue(&pool, 600, 250);
  EXPECT_EQ(pool.value, 100.0f);
  CharPoolSetFraction(&pool, 700, 0.25f);
  EXPECT_EQ(pool.value, 25.0f);
  EXPECT_EQ(pool.time, 700u);
  EXPECT_DEATH(CharPoolSetFraction(&pool, 700, 1.5f), "fraction <= 1.0f");
  EXPECT_DEATH(CharPoolSetRange(&pool, 700, 0, true), "range > 0");
}

// The agent's pools as the server's events leave them.
TEST(CharCliAgentPools, Events) {
  CharCliAgentPools pools;
  CharCliAgentPoolsInit(&pools);
  EXPECT_EQ(pools.flags, 0u);
  // The initial pools hold 1 of 1, so raising the maximum to 480 lifts the value by 479 and fills
  // the pool. Event 41 also sets the range of the second pool.
  CharCliAgentPoolsOnIntEvent(&pools, 1000, 41, 480);
  CharCliAgentPoolsOnIntEvent(&pools, 1000, 42, 50);
  EXPECT_EQ(pools.health.max, 480.0f);
  EXPECT_EQ(pools.health.value, 480.0f);
  EXPECT_EQ(pools.second.max, 480.0f);
  EXPECT_EQ(pools.energy.value, 50.0f);

  CharCliAgentPoolsOnFloatEvent(&pools, 1000, 33, 0.5f);
  EXPECT_EQ(pools.health.value, 240.0f);
  CharCliAgentPoolsOnFloatEvent(&pools, 1000, 43, 0.01f);  // 4.8 per second
  // Five seconds at 0.01 * 480 = 4.8 add 24 to 240.
  EXPECT_FLOAT_EQ(CharPoolGetValue(&pools.health, 6000), 264.0f);
  CharCliAgentPoolsSetSecond(&pools, 1000, 0.25f, 0.0f);
  EXPECT_EQ(pools.second.value, 120.0f);
  // Healing starts from the lower of health and the second pool.
  CharCliAgentPoolsOnFloatEvent(&pools, 1000, 52, 0.125f);
  // Health is at 240 and the second pool at 120, so the sum is 120 + 0.125 * 480 = 180.
  EXPECT_EQ(pools.health.value, 180.0f);
  CharCliAgentPoolsOnFloatEvent(&pools, 1000, 16, -2.0f);
  // -2 times the maximum of 50 would give -50, but a positive pool stops at 0.
  EXPECT_EQ(pools.energy.value, 0.0f);
  CharCliAgentPoolsOnIntEvent(&pools, 1000, 32, 0);
  EXPECT_EQ(pools.energy.value, 50.0f);
  CharCliAgentPoolsOnFloatEvent(&pools, 1000, 44, -0.1f);
  EXPECT_EQ(pools.energy.regen, -5.0f);
  // 99 is no pool event and must leave the energy as it was.
  CharCliAgentPoolsOnFloatEvent(&pools, 1000, 99, 0.5f);
  EXPECT_EQ(pools.energy.value, 50.0f);

  // Death empties every pool, and later ranges no longer lift the value.
  CharCliAgentPoolsSetStatus(&pools, 2000, CHAR_STATUS_DEAD);
  for (const CharPool *pool : {&pools.health, &pools.second, &pools.energy}) {
    EXPECT_EQ(pool->value, 0.0f);
    EXPECT_EQ(pool->regen, 0.0f);
  }
  CharCliAgentPoolsOnIntEvent(&pools, 3000, 41, 600);
  EXPECT_EQ(pools.health.max, 600.0f);
  EXPECT_EQ(pools.health.value, 0.0f);
}

TEST(CharCliAgentPools, ServerValuesThePoolRulesRefuseAreDropped) {
  CharCliAgentPools pools;
  CharCliAgentPoolsInit(&pools);
  CharCliAgentPoolsOnIntEvent(&pools, 1000, 41, 100);
  CharCliAgentPoolsOnIntEvent(&pools, 1000, 42, 100);
  const CharCliAgentPools before = pools;
  CharCliAgentPoolsOnIntEvent(&pools, 2000, 41, 0);
  CharCliAgentPoolsOnIntEvent(&pools, 2000, 42, 0);
  CharCliAgentPoolsOnFloatEvent(&pools, 2000, 33, 1.5f);
  CharCliAgentPoolsOnFloatEvent(&pools, 2000, 34, NAN);
  CharCliAgentPoolsOnFloatEvent(&pools, 2000, 43, INFINITY);
  CharCliAgentPoolsSetSecond(&pools, 2000, NAN, 0.0f);
  // Comparing the whole record also covers the times, so a dropped event must not even move a
  // pool's clock to 2000.
  EXPECT_EQ(memcmp(&before, &pools, sizeof pools), 0);
}

TEST(CharCliAgentPools, GrowOnDemandAndTakeTheirMessages) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  CharCliAgentPools *pools = CharCliAgentPoolsGet(12);
  // Asking for agent 12 creates the records 0 to 12, and each must come out initialised, not just
  // the last.
  EXPECT_EQ(CharCliGetContext()->agentPools.Count(), 13u);
  for (uint32_t agent = 0; agent <= 12; ++agent) {
    EXPECT_EQ(CharCliAgentPoolsGet(agent)->energy.max, 1.0f);
    EXPECT_EQ(CharCliAgentPoolsGet(agent)->flags, 0u);
  }
  CharCliAgentPoolsOnIntEvent(pools, 0, 41, 200);

  // A message carries plain 32-bit words, so the floats travel as their bit patterns.
  uint32_t second[3] = {12, 0, 0};
  const float a = 0.5f, b = -0.25f;
  memcpy(&second[1], &a, 4);
  memcpy(&second[2], &b, 4);
  const CharRecvCall call158 = {158, "CharCliAgentPool", 3, second, 0, nullptr};
  EXPECT_TRUE(CharCliAgentPoolsRecv(&call158, 1000));
  // The range of 200 set above turns 0.5 into 100 and a rate of -0.25 into -50 per second.
  EXPECT_EQ(CharCliAgentPoolsGet(12)->second.value, 100.0f);
  EXPECT_EQ(CharCliAgentPoolsGet(12)->second.regen, -50.0f);
  const uint32_t status[2] = {12, CHAR_STATUS_DEAD};
  const CharRecvCall call241 = {241, "AvCharQueueStatus", 2, status, 0, nullptr};
  // A status message is applied, yet the answer is false, so the caller does not treat it as
  // finished.
  EXPECT_FALSE(CharCliAgentPoolsRecv(&call241, 1000));
  EXPECT_EQ(CharCliAgentPoolsGet(12)->flags, CHAR_STATUS_DEAD);
  EXPECT_EQ(CharCliAgentPoolsGet(12)->health.value, 0.0f);
  const CharRecvCall other = {57, "AttribSetPointsAvailable", 2, status, 0, nullptr};
  EXPECT_FALSE(CharCliAgentPoolsRecv(&other, 1000));
  EXPECT_DEATH(CharCliAgentPoolsGet(CHAR_MAX_AGENT_ID + 1), "agent <= CHAR_MAX_AGENT_ID");

  // The context is taken out of use before it is destroyed.
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

}  // namespace
