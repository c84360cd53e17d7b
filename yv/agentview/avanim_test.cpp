/*
 * Exercises the animation record cache through fake models, a fake clock and a substituted model
 * table. The fixture installs callbacks that read file names and action points from its own maps,
 * and each test builds models, fetches their records and checks runs, reference counts or lookups.
 * The cache is global and outlives a fixture, so every test must release what it fetched before
 * the destructor empties the cache.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/time/fakeclock.h"
#include "yv/agentview/avanim.h"
#include "yv/agentview/avmodelfake_test.h"
#include "yv/agentview/avseq.h"

namespace {

// Models with a file name and action-point ids of the test's choosing.
class AvAnimTest : public ::testing::Test {
protected:
  AvAnimTest() {
    // The table holds plain function pointers, so its lambdas cannot capture the fixture and reach
    // it through this static.
    s_self = this;
    static const AvAnimModelApi API = {
        [](HModel h, uint32_t chars, char16_t *name) {
          const std::u16string &s = s_self->names[h];
          uint32_t i = 0;
          for (; i < s.size() && i + 1 < chars; ++i)
            name[i] = s[i];
          name[i] = 0;
        },
        [](HModel h, TArray<uint32_t> *ids) {
          for (uint32_t id : s_self->points[h])
            ids->Add(id);
        }};
    AvAnimSetModelApi(&API);
  }
  ~AvAnimTest() override {
    // Frees idle records only; one still referenced would stay cached for the next test.
    AnimationDataReleaseAll();
    AvAnimSetModelApi(nullptr);
    s_self = nullptr;
  }

  HModel Model(const char16_t *name, std::vector<uint32_t> ids) {
    FakeModel *m = fake.NewModel();
    for (uint32_t id : ids)
      m->sequences.push_back({id, 1.0f});
    HModel h = AvFake::H(m);
    names[h] = name;
    return h;
  }

  static inline AvAnimTest *s_self;
  FakeClockScope clock;
  AvFake fake;
  std::map<HModel, std::u16string> names;
  std::map<HModel, std::vector<uint32_t>> points;
};

TEST_F(AvAnimTest, RunsEmotesAndActionPoints) {
  // Emote ids qualify only when in the client's list and of the 'e' digit.
  const uint32_t emote = 0x3036F616;
  ASSERT_EQ(4u, (emote - 0x30000000u) % 23);
  // Gives four runs starting at indices 0, 2, 3 and 4. The id 0x3000001B passes the remainder test
  // but is not a listed emote, so only the last run counts as one.
  HModel h = Model(u"a.mdl", {5, 5, 7, 0x30000004 + 23, emote, emote});
  points[h] = {9, 3, 6};
  AvAnimData *d = GetAnimationData(h, true);
  ASSERT_EQ(4u, d->runs.Count());
  EXPECT_EQ(5u, d->runs[0].id);
  EXPECT_EQ(2u, d->runs[0].count);
  EXPECT_EQ(2u, d->runs[1].first);
  EXPECT_EQ(4u, d->runs[3].first);
  EXPECT_EQ(2u, d->runs[3].count);
  ASSERT_EQ(1u, d->emoteIds.Count());
  EXPECT_EQ(emote, d->emoteIds[0]);
  ASSERT_EQ(3u, d->actionPointIds.Count());
  EXPECT_EQ(3u, d->actionPointIds[0]);
  EXPECT_EQ(9u, d->actionPointIds[2]);
  ReleaseAnimationData(d);
}

TEST_F(AvAnimTest, SharedByFileNameAndKeptAMinute) {
  HModel a = Model(u"Chars\\Hero.mdl", {1});
  HModel b = Model(u"chars\\HERO.MDL", {1});
  AvAnimData *da = GetAnimationData(a, false);
  AvAnimData *db = GetAnimationData(b, false);
  EXPECT_EQ(da, db);
  // Two users plus the cache's own reference.
  EXPECT_EQ(3, da->refCount);
  ReleaseAnimationData(da);
  ReleaseAnimationData(db);
  EXPECT_EQ(1u, AnimationDataCount());

  // Idle for 60 s is not yet too long; the sweep after that frees it.
  HModel other = Model(u"other.mdl", {});
  FakeClockScope::Advance(60000);
  ReleaseAnimationData(GetAnimationData(other, false));
  EXPECT_EQ(2u, AnimationDataCount());
  // The sweep now sees the hero record idle for 75001 ms and frees it, while the other record,
  // idle for 15001 ms, stays.
  FakeClockScope::Advance(15001);
  AvAnimData *again = GetAnimationData(other, false);
  EXPECT_EQ(1u, AnimationDataCount());
  // Back in use: not freed at map unload.
  AnimationDataReleaseAll();
  EXPECT_EQ(1u, AnimationDataCount());
  ReleaseAnimationData(again);
  AnimationDataReleaseAll();
  EXPECT_EQ(0u, AnimationDataCount());
}

TEST_F(AvAnimTest, ModelsThatCannotAnswer) {
  // No sequences: every answer becomes "absent" on first use.
  AvAnimData *empty = GetAnimationData(Model(u"empty.mdl", {}), false);
  EXPECT_EQ(0u, empty->runs.Count());
  for (uint32_t a = 0; a < CHAR_ANIMATIONS; ++a) {
    uint32_t id = 0;
    int32_t index = 0;
    EXPECT_FALSE(FindAnimationSequence(empty, 0, a, &id, &index));
    // Each animation has 12 neighbouring slots, one per weapon class, so 12 * a is the slot of
    // class 0.
    EXPECT_EQ(AV_ANIM_ABSENT, empty->answers[12 * a]);
  }
  // Ids out of order cannot be searched: the model answers nothing rather
  // than answering wrongly.
  const uint32_t idle = SequenceIdMake(0x33E46F23, 'u');
  AvAnimData *bad = GetAnimationData(Model(u"bad.mdl", {idle, 3}), false);
  EXPECT_EQ(0u, bad->runs.Count());
  ReleaseAnimationData(empty);
  ReleaseAnimationData(bad);
}

TEST_F(AvAnimTest, FindAnimationBaseTriesFourLetters) {
  const uint32_t base = 0x337C96C1;
  struct Case {
    uint32_t weaponClass;
    char letter;
    uint32_t found;
  } cases[] = {{3, 'h', 1}, {3, 'b', 1}, {3, 'u', 1}, {3, 'w', 0}, {7, 's', 1}, {7, 'w', 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.weaponClass << c.letter);
    // Each case needs its own file name, such as fh3 or fs7; a repeated name would return the
    // earlier case's cached record.
    std::u16string name = u"f";
    name += (char16_t)c.letter;
    name += (char16_t)('0' + c.weaponClass);
    // The leading 4 puts the wanted run at index 1, so a hit differs from the 0 written on a miss.
    AvAnimData *d = GetAnimationData(Model(name.c_str(), {4, SequenceIdMake(base, c.letter)}),
                                     false);
    uint32_t first = 99;
    EXPECT_EQ(c.found, FindAnimationBase(d, c.weaponClass, base, &first));
    EXPECT_EQ(c.found ? 1u : 0u, first);
    ReleaseAnimationData(d);
  }
}

}  // namespace
