/*
 * Checks the constant tables through their public lookups, comparing them with literal values and
 * checking what happens at and past the edges of each range. Lookups either fall back to a default
 * or 0, or stop on an assert, and the tests pin down which does which. The costume test also goes
 * round trip, from a set to its part or model and back to a set.
 */
#include "yv/const/programmer/programmer.h"

#include <gtest/gtest.h>

namespace {

TEST(ConstProgrammer, GuildTables) {
  EXPECT_EQ(ConstGuildGetEmblemCount(), 174u);
  // Two of the 174 entries do not count as valid, so the two counts must not be swapped.
  EXPECT_EQ(ConstGuildGetValidEmblemCount(), 172u);
  // Past the end gives the default entry, the same for any such index.
  EXPECT_EQ(ConstGuildGetEmblemFile(174), ConstGuildGetEmblemFile(100000));
  // The shape table has no extra default entry at its end, unlike emblems and trims; index 9 reads
  // as shape 0.
  EXPECT_EQ(ConstGuildGetCapeShape(9), ConstGuildGetCapeShape(0));
  EXPECT_EQ(ConstGuildGetCapeTrim(32), ConstGuildGetCapeTrim(0xFFFFFFFF));
  const uint32_t prices[GUILD_SERVICES] = {1000,   10000, 100000, 50000, 100000,
                                           100000, 25000, 50000,  100000, 10000,
                                           25000,  10000, 10000,  10000,  10000};
  for (uint32_t s = 0; s < GUILD_SERVICES; ++s) {
    // Starts non-zero so that the check below proves the call wrote the 0.
    uint32_t second = 7;
    EXPECT_EQ(ConstGuildGetService(s, &second), prices[s]);
    EXPECT_EQ(second, 0u);
  }
  uint32_t second;
  EXPECT_DEATH(ConstGuildGetService(GUILD_SERVICES, &second), "service < GUILD_SERVICES");
}

TEST(ConstProgrammer, ObserveAndTournamentNames) {
  // Types 1 to 13 run in step with their names (2684 + 12 = 2696); 0, 25 to 99 and 103 share the
  // fallback 100298.
  const uint32_t cases[][2] = {{1, 2684},   {13, 2696},  {14, 34457}, {15, 59961},
                               {24, 59962}, {25, 100298}, {99, 100298}, {100, 2697},
                               {101, 2698}, {102, 31743}, {0, 100298}, {103, 100298}};
  for (const auto &c : cases) EXPECT_EQ(ConstObserveGetTypeName(c[0]), c[1]) << c[0];
  EXPECT_EQ(ConstObserveGetCategoryName(7), 65454u);
  EXPECT_EQ(ConstTournamentGetTicketName(0), 59135u);
  EXPECT_EQ(ConstTournamentGetTicketName(1), 75506u);
  EXPECT_EQ(ConstTournamentGetTicketName(31), 81921u);
  EXPECT_DEATH(ConstTournamentGetTicketName(32), "index < arrsize\\(s_ticketName\\)");
}

TEST(ConstProgrammer, CostumeSets) {
  const uint32_t hatAura[][2] = {{1, 44}, {12, 41}, {49, 43}, {50, 42}, {59, 44}};
  for (const auto &c : hatAura) EXPECT_EQ(ConstCostumeGetHatKey(c[0]), c[1]) << c[0];
  EXPECT_EQ(ConstCostumeGetBodyKey(1), 44u);
  EXPECT_EQ(ConstCostumeGetBodyKey(21), 44u);
  EXPECT_EQ(ConstCostumeGetBodyKey(22), 0u);
  EXPECT_EQ(ConstCostumeGetBodyPart(23, 3, 9), 0u);
  // Each set is found by its own slot-3 part; the first set wins a tie.
  for (uint32_t set = 1; set <= 21; ++set) {
    const uint32_t part = ConstCostumeGetBodyPart(set, 3, 4);
    const uint32_t found = ConstCostumeFindBodySet(part, 4);
    ASSERT_NE(found, 0u);
    // Sets may share a part, so the search may return a lower number than the one it started from.
    EXPECT_LE(found, set);
    EXPECT_EQ(ConstCostumeGetBodyPart(found, 3, 4), part);
  }
  const uint32_t model = ConstCostumeGetHatModel(30, 0);
  EXPECT_EQ(ConstCostumeGetHatModel(ConstCostumeFindHatSet(model, 0), 0), model);
  EXPECT_EQ(ConstCostumeFindHatSet(0xFFFFFFFF, 0), 0u);
  // Column 10 passes the profession bound but holds no sets.
  EXPECT_EQ(ConstCostumeFindBodySet(0, 10), 0u);
  EXPECT_DEATH(ConstCostumeFindHatSet(1, 11), "profession < CHAR_PROFESSIONS");
  EXPECT_DEATH(ConstCostumeGetBodyKey(24), "set - 1 < COSTUME_BODY_COUNT");
  EXPECT_DEATH(ConstCostumeGetBodyPart(1, 4, 0), "slot < 4");
  // Set numbers start at 1: 0 - 1 wraps to a huge unsigned value, so one comparison rejects both
  // ends.
  EXPECT_DEATH(ConstCostumeGetHatKey(0), "set - 1 < COSTUME_HAT_COUNT");
}

}  // namespace
