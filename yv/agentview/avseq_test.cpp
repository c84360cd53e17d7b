/*
 * Checks the sequence ids, the fallback tables, the animation lookup and the movement, idle and
 * flag rules of the character view. Lookup tests build a fake model from a list of sequence ids,
 * wrap it in animation data and ask FindAnimationSequence which id and index it answers. Rule
 * tests feed tables of inputs straight to the functions, which need no model. The fixture installs
 * a global model API and remembers the data objects its helper hands out, so that teardown can
 * release them before the API is taken away.
 */
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/python.h"
#include "yv/agentview/avanim.h"
#include "yv/agentview/avmodelfake_test.h"
#include "yv/agentview/avseq.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// The answer of (animation, class) through a model holding the given ids.
class AvSeqTest : public ::testing::Test {
protected:
  // Balances each GetAnimationData made through Data with one release, and only then resets the
  // shared data and the model API, which the next test installs again.
  void TearDown() override {
    for (AvAnimData *d : m_data)
      ReleaseAnimationData(d);
    AnimationDataReleaseAll();
    AvAnimSetModelApi(nullptr);
  }

  // The model receives the ids in ascending order, so an expected index is a position in the
  // sorted list and not in the caller's list. Equal ids end up side by side and form one run.
  AvAnimData *Data(std::vector<uint32_t> ids) {
    std::sort(ids.begin(), ids.end());
    FakeModel *m = fake.NewModel();
    for (uint32_t id : ids)
      m->sequences.push_back({id, 1.0f});
    // Static because the API is handed over by address and is still in use after this call
    // returns. The model name is built from the handle's address, so two models alive at once have
    // different names.
    static const AvAnimModelApi API = {
        [](HModel h, uint32_t chars, char16_t *name) {
          char narrow[32];
          snprintf(narrow, sizeof(narrow), "m%p.mdl", (void *)h);
          uint32_t i = 0;
          // Stops one short of chars, which leaves room for the terminator written after the loop;
          // chars must be at least 1.
          for (; narrow[i] && i + 1 < chars; ++i)
            name[i] = (char16_t)narrow[i];
          name[i] = 0;
        },
        [](HModel, TArray<uint32_t> *) {}};
    AvAnimSetModelApi(&API);
    AvAnimData *d = GetAnimationData(AvFake::H(m), false);
    m_data.push_back(d);
    return d;
  }

  AvFake fake;
  std::vector<AvAnimData *> m_data;
};

TEST(AvSeqIdTest, IdIsNameCodeWithLetterInFront) {
  // Names of up to six letters: the letter in front makes seven, the most a
  // code holds. Python computes both codes from the names alone.
  const char *names[] = {"idle", "run", "attack", "zz", "kvzq", "e", "abcxyz"};
  const char letters[] = "usw hbtprcdya";
  std::string input;
  for (const char *n : names)
    for (const char *l = letters; *l; ++l)
      if (*l != ' ')
        input += std::string(n) + " " + *l + "\n";
  std::vector<std::string> lines = PythonRun(
      "import sys\n"
      "digits = dict(zip('abcdefghijklmnopqrstuvwxyz',\n"
      "  [0,1,2,3,4,5,6,7,8,9,9,10,11,12,13,14,15,16,17,18,19,15,20,21,22,21]))\n"
      "def code(name):\n"
      "  s = (name + '\\0' * 8)[:8]\n"
      "  d = [digits.get(c, 0) for c in s[:7]]\n"
      "  r = [23 if c in digits else 1 for c in s[:7]]\n"
      "  v = d[6]\n"
      "  for i in range(5, 0, -1):\n"
      "    v = (v * r[i] + d[i]) % 2**32\n"
      "  return (v * r[0] + 0x30000000 + d[0]) % 2**32\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "  name, letter = line.split()\n"
      "  base = code(name)\n"
      "  print('%08X %08X %08X' % (base, code(letter + name),\n"
      "        (23 * base + digits[letter] + 0xE0000000) % 2**32))\n",
      input);
  size_t k = 0;
  // Walks names and letters in the same order as the loop that built the input, because k pairs
  // each combination with its output line.
  for (const char *n : names)
    for (const char *l = letters; *l; ++l) {
      if (*l == ' ')
        continue;
      SCOPED_TRACE(std::string(n) + " " + *l);
      ASSERT_LT(k, lines.size());
      unsigned base = 0, withLetter = 0, formula = 0;
      ASSERT_EQ(3, sscanf(lines[k++].c_str(), "%X %X %X", &base, &withLetter, &formula));
      // A code adds 0x30000000 once, but 23 * base carries it 23 times. The surplus of 22 *
      // 0x30000000 is 0x20000000 mod 2^32, which adding 0xE0000000 cancels. For "e" with 'u': base
      // 0x30000004, and 23 * 4 + 19 = 111, so both ways give 0x3000006F.
      EXPECT_EQ(withLetter, formula);
      EXPECT_EQ(withLetter, SequenceIdMake(base, *l));
    }
}

TEST(AvSeqIdTest, FallbacksAndModelFallbacks) {
  EXPECT_EQ(0x34D2901Fu, SequenceFallback(0x34D2901F, 0));
  EXPECT_EQ(0x337C96C1u, SequenceFallback(0x34D2901F, 1));
  EXPECT_EQ(0x3712868Au, SequenceFallback(0x34D2901F, 2));
  EXPECT_EQ((uint32_t)SEQ_NONE, SequenceFallback(0x337C96C1, 2));  // empty column
  EXPECT_EQ((uint32_t)SEQ_NONE, SequenceFallback(0x12345678, 1));  // no row
  EXPECT_DEATH(SequenceFallback(0x34D2901F, 3), "attempt");

  TArray<ModelSequenceFallback> pairs;
  SequenceBuildModelFallbacks(&pairs);
  EXPECT_EQ(37u * 8, pairs.Count());  // 37 rows name a model-level fallback
  bool found = false;
  for (uint32_t i = 0; i < pairs.Count(); ++i) {
    EXPECT_EQ(0x9F04883Fu, pairs[i].fallbackId);
    found |= pairs[i].sequenceId == SequenceIdMake(0x337C96C1, 'd');
    EXPECT_NE(SequenceIdMake(0x33E46F23, 'u'), pairs[i].sequenceId);  // a row without one
  }
  EXPECT_TRUE(found);
}

TEST_F(AvSeqTest, ClassUOnlyAnswersEveryClass) {
  AvAnimData *d = Data({SequenceIdMake(0x33E46F23, 'u')});
  for (uint32_t w = 0; w < CHAR_WEAPON_CLASSES; ++w) {
    SCOPED_TRACE(w);
    // Neither start value is the expected answer, so a lookup that succeeds without writing its
    // outputs fails here.
    uint32_t id = 0;
    int32_t index = -1;
    ASSERT_TRUE(FindAnimationSequence(d, w, 2, &id, &index));
    EXPECT_EQ(SequenceIdMake(0x33E46F23, 'u'), id);
    EXPECT_EQ(0, index);
  }
}

TEST_F(AvSeqTest, PlaceholdersAndMissesStoreAbsent) {
  // Every class letter of every base a placeholder could produce is present:
  // still nothing may be found for them.
  std::vector<uint32_t> ids;
  for (uint32_t w = 0; w < CHAR_WEAPON_CLASSES; ++w)
    for (uint32_t base : {0xFFFFFFFEu, 0xFFFFFFFDu, 0xFFFFFFFCu, 0xFFFFFFFFu, 0u})
      ids.push_back(SequenceIdMake(base, CharWeaponClassGet(w).letter));
  AvAnimData *d = Data(ids);
  for (uint32_t a : {12u, 13u, 45u, 59u, 60u, 61u}) {
    SCOPED_TRACE(a);
    uint32_t id = 0;
    int32_t index = 5;
    EXPECT_FALSE(FindAnimationSequence(d, 3, a, &id, &index));
    EXPECT_EQ((uint32_t)SEQ_NONE, id);
    EXPECT_EQ(0, index);
    // Slots are laid out with the weapon class running fastest: class 3 of animation 12 is slot 3
    // + 12 * 12 = 147. A miss is stored there too, not just returned.
    EXPECT_EQ(AV_ANIM_ABSENT, d->answers[3 + 12 * a]);
  }
  // 63 is both the first index past the table and CHAR_ANIMATION_NONE, so asking for "no
  // animation" trips the assertion as well.
  EXPECT_DEATH(FindAnimationSequence(d, 0, CHAR_ANIMATIONS, nullptr, nullptr), "animation");
}

TEST_F(AvSeqTest, OwnClassOnlyOnTheFirstAttempt) {
  // Animation 44 exists only for 'u'; a sword wielder (class 1) tries only
  // 's' for it and falls through to the plain attack, which it finds for 'u'.
  AvAnimData *d = Data({SequenceIdMake(0x34D2901F, 'u'), SequenceIdMake(0x337C96C1, 'u')});
  uint32_t id = 0;
  int32_t index = 0;
  ASSERT_TRUE(FindAnimationSequence(d, 1, 44, &id, &index));
  EXPECT_EQ(SequenceIdMake(0x337C96C1, 'u'), id);
  ASSERT_TRUE(FindAnimationSequence(d, 0, 44, &id, &index));
  EXPECT_EQ(SequenceIdMake(0x34D2901F, 'u'), id);
  // Alternate bases come after every fallback of the base.
  d = Data({SequenceIdMake(0x33E3FEA7, 's'), SequenceIdMake(0x33E48D3C, 'u')});
  // The model has one base for the class's own letter 's' and the other only for 'u', and the 'u'
  // sequence wins: the order of the bases outweighs the closeness of the class.
  ASSERT_TRUE(FindAnimationSequence(d, 1, 5, &id, &index));
  EXPECT_EQ(SequenceIdMake(0x33E48D3C, 'u'), id);
}

TEST_F(AvSeqTest, AnswersNameRunsPastTheReservedSlotValues) {
  // Runs 0, 254 and 255 would collide with "not computed" and "absent" if a
  // slot held the run number itself.
  const uint32_t target = SequenceIdMake(0x33E46F23, 'u');
  // Keeps target - run + i from wrapping below zero for runs up to 256, which would break the
  // ascending order.
  ASSERT_GT(target, 300u);
  for (uint32_t run : {0u, 254u, 255u, 256u}) {
    SCOPED_TRACE(run);
    std::vector<uint32_t> out;
    // Fills the ids just below the target, one sequence each. The target then has exactly `run`
    // runs before it, and its run number equals its sequence index.
    for (uint32_t i = 0; i < run; ++i)
      out.push_back(target - run + i);
    out.push_back(target);
    AvAnimData *d = Data(out);
    ASSERT_EQ(target, d->runs[run].id);
    uint32_t id = 0;
    int32_t index = 0;
    ASSERT_TRUE(FindAnimationSequence(d, 0, 2, &id, &index));
    ASSERT_TRUE(FindAnimationSequence(d, 0, 2, &id, &index));  // from the slot
    EXPECT_EQ(target, id);
    EXPECT_EQ((int32_t)run, index);
  }
}

TEST_F(AvSeqTest, VariantsAndSequenceFacts) {
  FakeModel *m = fake.NewModel();
  m->sequences = {{5, 2.0f}, {9, 0.5f}, {9, 0.75f}, {9, 1.0f}};
  HModel h = AvFake::H(m);
  struct Case {
    uint32_t id, variant;
    int32_t index;
  } cases[] = {{7, 1, SEQ_INDEX_UNDEFINED}, {5, 3, 0}, {9, 1, 1}, {9, 3, 3}, {9, 4, 1}, {9, 6, 3}};
  // Id 9 occupies indices 1 to 3. Variants count from 1 and wrap around the run: variant 4 gives 1
  // + (4 - 1) % 3 = 1, variant 6 gives 1 + 5 % 3 = 3. An id with a single sequence answers it for
  // variant 3 too.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id * 100 + c.variant);
    EXPECT_EQ(c.index, PickVariant(h, c.id, c.variant));
  }
  for (int i = 0; i < 20; ++i) {
    int32_t v = PickVariant(h, 9, 0);
    EXPECT_TRUE(v >= 1 && v <= 3) << v;
  }
  EXPECT_EQ(2.0f, SequenceLength(h, 0));
  EXPECT_EQ(1.0f, SequenceLength(h, SEQ_INDEX_UNDEFINED));
  EXPECT_EQ(INF, SequenceEventTime(h, SEQ_INDEX_UNDEFINED, 1));
  EXPECT_EQ(INF, SequenceEventTime(h, 0, 1));  // the fake's sequences carry no events

  // A run of several sequences answers one of them at random.
  AvAnimData *d = Data({SequenceIdMake(0x33E46F23, 'u'), SequenceIdMake(0x33E46F23, 'u')});
  uint32_t id = 0;
  int32_t index = -1;
  bool seen[2] = {};
  // With both sequences equally likely, 40 draws miss one of them about once in 2^39 runs.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(FindAnimationSequence(d, 4, 2, &id, &index));
    ASSERT_TRUE(index == 0 || index == 1);
    seen[index] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(AvSeqRuleTest, AnimationFlagsFollowTheTable) {
  struct Case {
    uint32_t flags, from, to, expect;
  } cases[] = {
      {0, CHAR_ANIMATION_NONE, 2, 0},
      {0x4, CHAR_ANIMATION_NONE, 17, 0x4 | 0x8},  // loop bit is not the table's
      {0x8, 17, 41, 0x20},                        // movement off, chain on
      {0x20, 41, 3, 0x20},                        // combat idle keeps the chain
      {0x20, 41, 2, 0},                           // idle drops it
      {0x20 | 0x1, 48, 35, 0x20},                 // casting off; attack end chains
      {0x410, 56, 57, 0x410},
      {0x410 | 0x100, 57, 61, 0x100},  // trigger marks are not the table's
  };
  // Bits held by the old animation go, those of the new one come, and the chain bit survives only
  // where the new animation keeps or sets it. Going from 17 to 41 turns 0x8 into 0x20.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from * 100 + c.to);
    EXPECT_EQ(c.expect, AnimFlagsChange(c.flags, c.from, c.to));
  }
}

TEST(AvSeqRuleTest, MovementAnimationBySector) {
  const float s = 200;  // speed² 40,000: fast
  // Gives the diagonal cases the same speed as the straight ones, so only the direction differs
  // between them.
  const float d = s * 0.70710678f;
  struct Case {
    float vx, vy;
    uint32_t status, turn;
    bool player, stance;
    uint32_t expect;
  } cases[] = {
      {0, 0, 0, 0, false, false, CHAR_ANIMATION_NONE},
      {0, 0, 0, 0x2000, false, false, 31},
      {0, 0, 0, 0x4000, false, false, 32},
      {s, 0, 0, 0, false, false, 24},
      {-s, 0, 0, 0, false, false, 18},
      {d, d, 0, 0, false, false, 27},    // cross ≥ 0: sector 7
      {d, -d, 0, 0, false, false, 28},   // sector 1
      {0, s, 0, 0, false, false, 25},    // sector 6
      {0, -s, 0, 0, false, false, 26},   // sector 2
      {-d, d, 0, 0, false, false, 19},   // sector 5
      {-d, -d, 0, 0, false, false, 20},  // sector 3
      {s, 0, 0, 0, false, true, 21},
      {d, d, 0, 0, false, true, 22},
      {d, -d, 0, 0, false, true, 23},
      {315, 0, 0, 0, true, false, 30},   // 315² = 99,225
      {314, 0, 0, 0, true, false, 24},
      {149, 0, 0, 0, false, false, 17},
      {s, 0, 0x8, 0, true, false, 29},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.vx << "," << c.vy << " expect " << c.expect);
    // Facing is fixed at (1, 0), so vx is the speed along the facing and vy the speed across it.
    // 314² = 98,596 stays below the player's bound that 315² passes.
    CharMoveState st = {{c.vx, c.vy}, {1, 0}, c.turn, c.status, c.player, c.stance};
    EXPECT_EQ(c.expect, MovementAnimation(st));
  }
}

TEST(AvSeqRuleTest, IdleAnimationRules) {
  struct Case {
    bool dead;
    uint32_t status;
    bool stance, fidget;
    uint32_t r1, r2, expect;
  } cases[] = {
      {true, 0x4000, true, true, 3, 0, 61}, {false, 0x4000, true, false, 0, 0, 0},
      {false, 0x2000, false, false, 0, 0, 1}, {false, 0, true, false, 0, 4, 7},
      {false, 0, true, false, 0, 5, 3},     {false, 0, false, true, 3, 0, 7},
      {false, 0, false, true, 2, 0, 2},     {false, 0, false, false, 3, 0, 2},
  };
  // The first row sets every condition at once and death wins; in the second, status 0x4000 wins
  // over the combat stance.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expect);
    EXPECT_EQ(c.expect, IdleAnimation({c.dead, c.status, c.stance, c.fidget}, c.r1, c.r2));
  }
  // 2 pi - 3 is about 3.28, just above pi, so one turn is taken off; the next line is the mirror
  // case below -pi.
  EXPECT_FLOAT_EQ(-3.0f, WrapAngle(2 * 3.14159265f - 3.0f));
  EXPECT_FLOAT_EQ(3.0f, WrapAngle(3.0f - 2 * 3.14159265f));
  EXPECT_FLOAT_EQ(1.0f, WrapAngle(1.0f));
}

}  // namespace
