/*
 * Deals sealed decks and compares them with a second deal in Python and with the s_sealedDeck
 * tables. SetsJson sends those tables to the script, so both sides draw from the same data and
 * differ only in the code that deals. Build and Join turn one C++ deal into the text form the
 * script prints. The other tests need no Python: they check block layout, primary and secondary
 * counts, small sizes, the skill lookup against the deal, and the map ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/python.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer_internal.h"

using namespace ConstData;

namespace {

// The TArray starts empty and the builder appends, so the result holds exactly one deal; Ptr() to
// Term() is copied as a half-open range.
std::vector<uint32_t> Build(uint32_t seed, uint32_t size, uint32_t profession, bool primaryOnly) {
  TArray<uint32_t> deck;
  ConstSealedDeckBuild(&deck, seed, size, profession, primaryOnly);
  return std::vector<uint32_t>(deck.Ptr(), deck.Term());
}

// Writes no spaces, because the result is compared as a string with json.dumps using the
// separators ',' and ':'. An empty list gives "[]", which is also what the script prints for seed
// 0.
std::string Join(const uint32_t *list, uint32_t count) {
  std::string out = "[";
  for (uint32_t i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(list[i]);
  return out + "]";
}

std::string Join(const std::vector<uint32_t> &v) {
  return Join(v.data(), (uint32_t)v.size());
}

// The deal written again in Python, with its own copy of the generator:
// Schrage's step in 32 bits, a negative result moved up by 2^31, and the
// default seed for 0.
const char *const PYTHON_DEAL = R"(
import sys, json
DEFAULT = 123459876
class Lcg:
    def __init__(self, seed):
        self.state = seed or DEFAULT
    def next(self):
        s = self.state
        x = (48271 * s - (s // 44488) * 0x7FFFFFFF) & 0xFFFFFFFF
        if x & 0x80000000:
            x = (x + 0x80000000) & 0xFFFFFFFF
        if x == 0:
            x = DEFAULT
        self.state = x
        return x
def pick(deck, main, oneofs, seed, n):
    if n == 0:
        return
    rng = Lcg(seed)
    pool = []
    for one in oneofs:
        if not one:
            continue
        r = rng.next() % len(one)
        if n:
            deck.append(one[r])
            n -= 1
        pool += [s for i, s in enumerate(one) if i != r]
    pool += main
    taken = 0
    while taken < n and pool:
        deck.append(pool.pop(rng.next() % len(pool)))
        taken += 1
sets = json.loads(sys.stdin.readline())
for line in sys.stdin:
    seed, size, prof, primary_only = map(int, line.split())
    deck = []
    if seed:
        rng = Lcg(seed)
        draws = [rng.next() for _ in range(20)]
        for k, s in enumerate(sets):
            if prof != 11 and prof != s['profession']:
                continue
            if size == 20:
                primary, secondary = s['split']
            else:
                primary, secondary = size - size // 4, size // 4
            fixed = [f for f in s['fixed'] if f != 3433]
            deck += fixed
            pick(deck, s['main'], s['oneof'], draws[k], max(primary - len(fixed), 0))
            if not primary_only:
                pick(deck, s['secondary'], [], draws[10 + k], secondary)
        if prof in (0, 11):
            deck += [0, 2]
    print(json.dumps(deck, separators=(',', ':')))
)";

// The whole table must stay on one line: the script reads it with a single readline and takes each
// later line as a case.
std::string SetsJson() {
  std::string json = "[";
  // Table order matters, since the script seeds set k with draws k and 10 + k by position.
  for (uint32_t k = 0; k < arrsize(s_sealedDeck); ++k) {
    const SealedDeckSet &set = s_sealedDeck[k];
    json += k ? "," : "";
    // Both fixed slots are written, filler included; the script drops the filler by value before
    // it counts them.
    json += "{\"profession\":" + std::to_string(set.profession) + ",\"fixed\":" +
            Join(set.fixed, 2) + ",\"main\":" + Join(set.main, set.mainCount) + ",\"oneof\":[" +
            Join(set.oneOf[0], set.oneOfCount[0]) + "," + Join(set.oneOf[1], set.oneOfCount[1]) +
            "],\"secondary\":" + Join(set.secondary, set.secondaryCount) + ",\"split\":[" +
            std::to_string(set.primary20) + "," + std::to_string(set.secondary20) + "]}";
  }
  return json + "]";
}

TEST(ConstSealedDeck, DealsMatchPython) {
  if (!PythonAvailable()) GTEST_SKIP() << "no Python";
  struct Case {
    uint32_t seed, size, profession;
    bool primaryOnly;
  };
  // Size 20 takes its split from the table, while other sizes put a quarter, rounded down, into
  // the secondary picks: 12 gives 9 and 3, 2 gives 2 and 0. Sizes 1 and 2 can be smaller than the
  // fixed skills alone.
  std::vector<Case> cases;
  // 44488 is the first seed whose quotient s // 44488 is 1: 48271 * 44488 - 0x7FFFFFFF is -3399,
  // so the top bit is set and the correction gives 2147480249.
  for (uint32_t seed : {1u, 12345u, 0x7FFFFFFEu, 0xFFFFFFFFu, 44488u})
    for (uint32_t size : {20u, 12u, 40u, 2u, 1u})
      for (uint32_t profession : {11u, 0u, 7u, 2u, 8u, 3u})
        cases.push_back({seed, size, profession, false});
  // The grid above leaves out some professions and has primaryOnly off throughout, so this loop
  // runs all ten both ways.
  for (uint32_t profession = 1; profession <= 10; ++profession) {
    cases.push_back({987654321, 20, profession, false});
    cases.push_back({987654321, 20, profession, true});
  }
  // Seed 0 must deal nothing, not even the common skills that profession 11 otherwise gets.
  cases.push_back({0, 20, 11, false});
  std::string input = SetsJson() + "\n";
  // std::to_string turns the bool into 0 or 1, which the script reads as an integer like the other
  // fields.
  for (const Case &c : cases)
    input += std::to_string(c.seed) + " " + std::to_string(c.size) + " " +
             std::to_string(c.profession) + " " + std::to_string(c.primaryOnly) + "\n";
  const std::vector<std::string> theirs = PythonRun(PYTHON_DEAL, input);
  // Stops the test when the script printed too few lines, because the loop below indexes theirs by
  // case.
  ASSERT_EQ(theirs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    EXPECT_EQ(Join(Build(c.seed, c.size, c.profession, c.primaryOnly)), theirs[i])
        << "seed " << c.seed << " size " << c.size << " profession " << c.profession
        << " primary only " << c.primaryOnly;
  }
}

TEST(ConstSealedDeck, StandardDeckOfAllProfessions) {
  const std::vector<uint32_t> deck = Build(20240601, 20, SEALED_DECK_ALL_PROFESSIONS, false);
  // Leaving out the secondary picks must not disturb the primary ones. In the script all 20 seeds
  // are drawn before any set is dealt, 0 to 9 for primaries and 10 to 19 for secondaries, so
  // skipping a pick shifts no other draw.
  const std::vector<uint32_t> primaries = Build(20240601, 20, SEALED_DECK_ALL_PROFESSIONS, true);
  // Ten blocks of 20 to 25 skills, then the two common skills.
  size_t at = 0, primaryAt = 0;
  for (uint32_t k = 0; k < arrsize(s_sealedDeck); ++k) {
    const SealedDeckSet &set = s_sealedDeck[k];
    const uint32_t block = set.primary20 + set.secondary20;
    EXPECT_GE(block, 20u);
    EXPECT_LE(block, 25u);
    // The primary picks come out the same without the secondary ones.
    for (uint32_t i = 0; i < set.primary20; ++i)
      EXPECT_EQ(deck[at + i], primaries[primaryAt + i]) << set.profession << " " << i;
    // The two cursors move by different steps: only the full deck has secondary picks to pass
    // over.
    at += block;
    primaryAt += set.primary20;
  }
  // After the last block, at is the sum of all the blocks, so just the common skills 0 and 2 may
  // remain.
  ASSERT_EQ(deck.size(), at + 2);
  EXPECT_EQ(deck[at], 0u);
  EXPECT_EQ(deck[at + 1], 2u);
  ASSERT_EQ(primaries.size(), primaryAt + 2);

  // Seed 0 gives an empty deck, whereas a real seed with no profession still gives the two common
  // skills.
  EXPECT_TRUE(Build(0, 20, SEALED_DECK_ALL_PROFESSIONS, false).empty());
  EXPECT_EQ(Build(5, 20, CHAR_PROFESSION_NONE, false), (std::vector<uint32_t>{0, 2}));
}

TEST(ConstSealedDeck, Splits) {
  // Rows are profession, primary, secondary at size 20. The sum need not be 20: profession 5 gets
  // 20 + 5 = 25.
  const uint32_t standard[][3] = {{7, 17, 3}, {5, 20, 5}, {3, 16, 4}, {2, 19, 4}, {9, 17, 3}};
  for (const auto &c : standard) {
    EXPECT_EQ(ConstSealedDeckGetPrimaryCount(20, c[0]), c[1]);
    EXPECT_EQ(ConstSealedDeckGetSecondaryCount(20, c[0]), c[2]);
  }
  // Rows are size, primary, secondary. The secondary count rounds down and the primary count takes
  // the rest: 21 gives 5 and 16, and 3 gives 0 and 3.
  const uint32_t other[][3] = {{12, 9, 3}, {40, 30, 10}, {3, 3, 0}, {0, 0, 0}, {21, 16, 5}};
  for (const auto &c : other) {
    EXPECT_EQ(ConstSealedDeckGetPrimaryCount(c[0], 4), c[1]) << c[0];
    EXPECT_EQ(ConstSealedDeckGetSecondaryCount(c[0], 4), c[2]) << c[0];
  }
  // The count functions take a single profession, so both 0 and 11 assert, although the builder
  // accepts them.
  EXPECT_DEATH(ConstSealedDeckGetPrimaryCount(20, 0), "profession != CHAR_PROFESSION_NONE");
  EXPECT_DEATH(ConstSealedDeckGetSecondaryCount(20, 11), "profession < CHAR_PROFESSIONS");
}

// A deck smaller than a profession's fixed and one-of skills deals no more
// than those: the count of pool draws never wraps below zero.
TEST(ConstSealedDeck, SmallDecksStayInBounds) {
  for (uint32_t profession = 1; profession <= 10; ++profession) {
    uint32_t fixed = 0;
    // A fixed slot holding SKILLS is unused and does not count.
    for (const SealedDeckSet &set : s_sealedDeck)
      if (set.profession == profession)
        fixed = (set.fixed[0] != SKILLS) + (set.fixed[1] != SKILLS);
    for (uint32_t size = 0; size < 8; ++size) {
      const size_t dealt = Build(77, size, profession, false).size();
      // Fixed skills are dealt whole even when the primary share is smaller. With two of them and
      // size 1, the bound is max(1 - 0, 2) + 0 = 2.
      EXPECT_LE(dealt, std::max(size - size / 4, fixed) + size / 4) << profession << " " << size;
    }
  }
}

TEST(ConstSealedDeck, HasSkillAgreesWithTheDeal) {
  for (uint32_t seed : {3u, 99999u}) {
    for (uint32_t k = 0; k < arrsize(s_sealedDeck); ++k) {
      const SealedDeckSet &set = s_sealedDeck[k];
      SCOPED_TRACE(testing::Message() << "seed " << seed << " profession " << set.profession);
      const std::vector<uint32_t> deck = Build(seed, 20, set.profession, false);
      // The split below relies on this length. A deck for one profession carries no common skills,
      // so its primary picks are followed directly by the secondary ones.
      ASSERT_EQ(deck.size(), set.primary20 + set.secondary20);
      const std::vector<uint32_t> primary(deck.begin(), deck.begin() + set.primary20);
      const std::vector<uint32_t> secondary(deck.begin() + set.primary20, deck.end());
      auto in = [](const std::vector<uint32_t> &v, uint32_t s) {
        return std::find(v.begin(), v.end(), s) != v.end();
      };
      // Every candidate skill of the profession, and two that are none.
      std::vector<uint32_t> candidates(set.main, set.main + set.mainCount);
      candidates.insert(candidates.end(), set.secondary, set.secondary + set.secondaryCount);
      for (uint32_t l = 0; l < 2; ++l)
        candidates.insert(candidates.end(), set.oneOf[l], set.oneOf[l] + set.oneOfCount[l]);
      // This can add the SKILLS filler, which the loop below skips.
      for (uint32_t f : set.fixed) candidates.push_back(f);
      candidates.push_back(0);
      candidates.push_back(2);
      for (uint32_t skill : candidates) {
        if (skill == SKILLS) continue;
        EXPECT_EQ(ConstSealedDeckHasSkill(skill, seed, set.profession, false), in(primary, skill))
            << skill;
        EXPECT_EQ(ConstSealedDeckHasSkill(skill, seed, set.profession, true), in(secondary, skill))
            << skill;
      }
    }
  }
  // With seed 0 any skill counts as dealt. With profession 0 only the common skills do, so 2 is
  // found and 1 is not.
  EXPECT_EQ(ConstSealedDeckHasSkill(1234, 0, 5, false), 1u);
  EXPECT_EQ(ConstSealedDeckHasSkill(2, 8, 0, false), 1u);
  EXPECT_EQ(ConstSealedDeckHasSkill(1, 8, 0, false), 0u);
  EXPECT_DEATH(ConstSealedDeckHasSkill(1, 8, 11, false), "profession < CHAR_PROFESSIONS");
}

TEST(ConstSealedDeck, Maps) {
  // Rows sit on both sides of each range end: 823 and 836 are deck maps while 822 and 837 are not,
  // and 721 and 725 are open skill maps while 720 and 726 are not.
  const uint32_t cases[][3] = {
      // map, deck map, open skill map
      {796, 1, 0}, {822, 0, 0}, {823, 1, 0}, {836, 1, 0}, {837, 0, 0},
      {720, 0, 0}, {721, 0, 1}, {725, 0, 1}, {726, 0, 0}, {0, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ConstSealedDeckIsDeckMap(c[0]), c[1]) << c[0];
    EXPECT_EQ(ConstSealedDeckIsOpenSkillMap(c[0]), c[2]) << c[0];
  }
}

}  // namespace
