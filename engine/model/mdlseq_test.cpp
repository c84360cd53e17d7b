/*
 * Checks sequence lookup, playing, fading, overlays, blend layers and followers. Most tests call
 * the internal functions on a model and skeleton built in memory by SeqFixture, and move the fade
 * clock by hand instead of running the pose code. The last two go through the public calls on a
 * model created from a generated file, and are skipped without Python. The fallback table belongs
 * to the process: one test installs it and it stays in place for tests that run later in the same
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rtl/log.h"
#include "engine/model/mdlseq_internal.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdltest_test.h"

namespace {

using mdltest::AllLog;
using mdltest::Bytes;
using mdltest::Lines;

// A skeleton of hand-made sequences and deformer lists, and a model on it.
struct SeqFixture {
  // Entry i starts at 1000 x (i + 1) and lasts 100000 ticks, one second, so entry 1 runs from 2000
  // to 102000 and no two entries share a start. The ids must be given in ascending order for the
  // binary search. The model begins on entry 0.
  explicit SeqFixture(const std::vector<uint32_t> &ids) : skeleton(u"seq.mdl") {
    for (uint32_t i = 0; i < ids.size(); ++i)
      sequences.push_back({ids[i], 0, 1000u * (i + 1), 1000u * (i + 1) + 100000u, 0.5f * i, 0, 0,
                           nullptr});
    skeleton.desc.m_seqCount = (uint32_t)sequences.size();
    skeleton.desc.sequences = sequences.data();
    model.m_skel = &skeleton;
    model.current = {0, sequences.empty() ? 0 : sequences[0].start,
                     sequences.empty() ? nullptr : &sequences[0]};
  }
  // Detaches the skeleton, which is a member here and not the model's, before the members are
  // destroyed.
  ~SeqFixture() { model.m_skel = nullptr; }
  // One deformer list {0, id, variant, bones...} per call, in order.
  void AddDeformers(uint32_t id, uint32_t variant, const std::vector<uint32_t> &bones) {
    Bytes b;
    mdltest::Put32(&b, 0);
    mdltest::Put32(&b, id);
    mdltest::Put32(&b, variant);
    mdltest::Put32(&b, (uint32_t)bones.size());
    // Stored from 1, as ModelSeqBlend expects when it subtracts 1.
    for (uint32_t bone : bones)
      mdltest::Put32(&b, bone + 1);
    lists.push_back(b);
    // Growing heads can move its storage, so it is refilled and the description pointed at it
    // again on each call. Lists must be added in ascending order of id and variant, since they are
    // binary searched.
    heads.clear();
    for (const Bytes &l : lists)
      heads.push_back(l.data());
    skeleton.desc.deformerCount = (uint32_t)heads.size();
    skeleton.desc.deformers = heads.data();
  }
  // Moves only the fade clock; the times of current and previous stand still.
  void Elapse(int32_t ticks) { model.fadeClock += (uint32_t)ticks; }

  // The description and the model point into this vector, so it must not grow after the
  // constructor.
  std::vector<ModelSequence> sequences;
  std::vector<Bytes> lists;
  std::vector<const uint8_t *> heads;
  ModelSkeleton skeleton;
  CModel model;
};

TEST(ModelSequence, FindGivesCountAndPlace) {
  SeqFixture f({5, 9, 9, 12});
  // A miss reports where the id would stand: 10 belongs before 12 at index 3, 13 after everything
  // at 4, and 4 at 0.
  struct Case {
    uint32_t id, count, first;
  } cases[] = {{9, 2, 1}, {10, 0, 3}, {13, 0, 4}, {5, 1, 0}, {4, 0, 0}, {12, 1, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    // Starting from 99 shows that both outputs are written on a miss as well.
    uint32_t count = 99, first = 99;
    EXPECT_EQ(ModelSeqFind(&f.skeleton, c.id, &count, &first), c.count != 0);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(first, c.first);
  }
}

// One table for the process: 7 falls back to 5; 8 to 6, which itself only
// falls back further, and 11 to none.
TEST(ModelSequence, FallbackTakesOneStep) {
  static const ModelSequenceFallback pairs[] = {
      {7, 5}, {8, 6}, {6, 5}, {11, MODEL_SEQUENCE_NO_FALLBACK}};
  ModelSetSequenceFallbacks(4, pairs);
  // Neither 6 nor 8 is here, so 8 leads to 6 and stops. Following 6 on to 5 would play 5 instead
  // of the expected entry 0, id 3. Id 42 has no pair at all and ends at entry 0 too.
  SeqFixture f({3, 5, 9});
  struct Case {
    uint32_t id, played;
  } cases[] = {{7, 5}, {8, 3}, {11, 3}, {9, 9}, {42, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    // Starting each case on id 9 makes a play that does nothing visible wherever 3 or 5 is
    // expected.
    f.model.current.sequence = &f.sequences[2];
    ModelSeqPlayId(&f.model, c.id, MODEL_PLAY_SWITCH);
    EXPECT_EQ(f.model.current.sequence->id, c.played);
  }
  // The death test runs in a child process, so the table installed above stays as it is in this
  // one.
  EXPECT_DEATH(ModelSetSequenceFallbacks(4, pairs), "!s_fallback");
}

TEST(ModelSequence, PlayStartsTimeAndCrossFade) {
  SeqFixture f({1, 2});
  ModelSeqPlayId(&f.model, 2, MODEL_PLAY_BACKWARD);
  EXPECT_EQ(f.model.current.time, f.sequences[1].end);
  EXPECT_EQ(f.model.current.playFlags, MODEL_PLAY_BACKWARD);
  // The sequence that was running becomes the one to fade from.
  EXPECT_EQ(f.model.previous.sequence, &f.sequences[0]);
  EXPECT_EQ(f.model.fadeLength, 20000u);
  EXPECT_EQ(f.model.fadeOutLength, 20000u);
  EXPECT_EQ(f.model.fadeInLength, 0u);
  EXPECT_FLOAT_EQ(f.model.fadeWeight, 1.0f);
  EXPECT_TRUE(f.model.flags & MODEL_FLAG_CHANGED);

  // Keep: the same sequence only takes the flags, the time goes on.
  f.model.current.time += 500;
  uint32_t time = f.model.current.time;
  ModelSeqPlayId(&f.model, 2, MODEL_PLAY_KEEP | MODEL_PLAY_ONCE);
  EXPECT_EQ(f.model.current.time, time);
  EXPECT_EQ(f.model.current.playFlags, MODEL_PLAY_KEEP | MODEL_PLAY_ONCE);

  // Without keep the same sequence restarts, fading from itself.
  f.Elapse(20000);
  ModelSeqPlayId(&f.model, 2, 0);
  EXPECT_EQ(f.model.current.time, f.sequences[1].start);
  EXPECT_EQ(f.model.previous.sequence, &f.sequences[1]);
  // The outgoing time is carried over, so the pose fades from where the sequence stood and not
  // from its start.
  EXPECT_EQ(f.model.previous.time, time);
  EXPECT_EQ(f.model.fadeClock, 0u);

  // Switch clears the fade.
  ModelSeqPlayId(&f.model, 1, MODEL_PLAY_SWITCH);
  EXPECT_EQ(f.model.fadeLength, 0u);
  EXPECT_FLOAT_EQ(f.model.fadeWeight, 0.0f);
}

// A third sequence is played at two points of a 20000 tick fade from 1 to 2. At 5000 the factor is
// 1 - 5000/20000 = 0.75, so 1 is still the one to fade from. At 15000 it is 0.25, so 2 takes its
// place.
TEST(ModelSequence, SecondPlayKeepsOrRestartsTheFade) {
  struct Case {
    int32_t after;
    float factor;
    uint32_t previousId;
  } cases[] = {{5000, 0.75f, 1}, {15000, 0.25f, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.after);
    SeqFixture f({1, 2, 3});
    ModelSeqPlayId(&f.model, 2, 0);
    f.Elapse(c.after);
    EXPECT_FLOAT_EQ(ModelFadeFactor(&f.model), c.factor);
    ModelSeqPlayId(&f.model, 3, 0);
    EXPECT_EQ(f.model.current.sequence->id, 3u);
    EXPECT_EQ(f.model.previous.sequence->id, c.previousId);
  }
}

TEST(ModelSequence, FadeFactorRampsInAndOut) {
  SeqFixture f({1});
  f.model.fadeLength = 1000;
  f.model.fadeInLength = 200;
  f.model.fadeOutLength = 400;
  // Covers both ramps and their edges: 100/200 on the way in, full weight from 200 to 600, and 1 -
  // 200/400 on the way out at 800.
  struct Case {
    uint32_t elapsed;
    float factor;
  } cases[] = {{0, 0.0f}, {100, 0.5f}, {200, 1.0f}, {600, 1.0f}, {800, 0.5f}, {1000, 0.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.elapsed);
    f.model.fadeClock = c.elapsed;
    EXPECT_FLOAT_EQ(ModelFadeFactor(&f.model), c.factor);
  }
}

TEST(ModelSequence, OverlaySetsFadeAndGivesWay) {
  SeqFixture f({1, 2, 3});
  // Ramps of 0.6 s and 0.5 s exceed the blend time of 1 s. The pattern is a regular expression, so
  // the plus sign is escaped.
  EXPECT_DEATH(ModelSeqOverlay(&f.model, 1, 0.0f, 1.0f, 0.6f, 0.5f, 1.0f),
               "rampInTime\\+rampOutTime<=blendTime");
  EXPECT_DEATH(ModelSeqOverlay(&f.model, 1, 0.0f, 1.0f, 0.1f, 0.1f, 0.0f), "blendRatio > 0");
  // Index 3 is the first one past the three entries.
  EXPECT_DEATH(ModelSeqOverlay(&f.model, 3, 0.0f, 1.0f, 0.1f, 0.1f, 1.0f), "seqIndex <");

  // An offset past the end stops at the end.
  EXPECT_EQ(ModelSeqOverlay(&f.model, 1, 5.0f, 1.0f, 0.2f, 0.4f, 0.8f), 0u);
  EXPECT_TRUE(f.model.flags & MODEL_FLAG_OVERLAY_SEQUENCE);
  EXPECT_EQ(f.model.previous.sequence, &f.sequences[1]);
  EXPECT_EQ(f.model.previous.time, f.sequences[1].end);
  EXPECT_EQ(f.model.fadeLength, 100000u);
  EXPECT_EQ(f.model.fadeInLength, 20000u);
  EXPECT_EQ(f.model.fadeOutLength, 40000u);
  EXPECT_FLOAT_EQ(f.model.fadeWeight, 0.8f);

  // A second overlay while one runs is ignored.
  ModelSeqOverlay(&f.model, 2, 0.0f, 1.0f, 0.2f, 0.4f, 0.8f);
  EXPECT_EQ(f.model.previous.sequence, &f.sequences[1]);

  // Ramping in at 0.5 x 0.8 = 0.4 < 0.5: the overlay gives way to a short fade.
  f.model.fadeClock = 10000;
  // The new weight is 1 - 0.4 = 0.6 and the length 0.4 x 20000 = 8000 ticks. Previous becomes
  // entry 0, which had stayed current underneath the overlay.
  ModelSeqPlayId(&f.model, 3, 0);
  EXPECT_EQ(f.model.previous.sequence, &f.sequences[0]);
  EXPECT_FLOAT_EQ(f.model.fadeWeight, 0.6f);
  EXPECT_EQ(f.model.fadeLength, 8000u);
  EXPECT_EQ(f.model.fadeOutLength, 8000u);
  EXPECT_EQ(f.model.fadeInLength, 0u);
  EXPECT_EQ(f.model.current.sequence, &f.sequences[2]);
}

TEST(ModelSequence, BlendLayersFromDeformers) {
  SeqFixture f({4, 6, 8});
  f.AddDeformers(4, 0, {7});
  f.AddDeformers(6, 0, {5, 2, 9});
  // A second variant of id 6. Its bone 1 must not get a layer, since only the first list of an id
  // is used.
  f.AddDeformers(6, 1, {1});
  ModelSeqBlend(&f.model, 4, 0.5f, 0);
  // The weight of 2 is cut to 1. The bones are listed as 5, 2, 9, so the order checked below comes
  // from the sort across both sequences.
  ModelSeqBlend(&f.model, 6, 2.0f, MODEL_PLAY_ONCE);
  TArray<ModelBoneOverride> &layers = f.model.boneOverrides;
  ASSERT_EQ(layers.Count(), 4u);
  const uint32_t bones[] = {2, 5, 7, 9};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layers[i].bone, bones[i]);
    bool six = layers[i].sequence == &f.sequences[1];
    EXPECT_EQ(six, bones[i] != 7);
    EXPECT_FLOAT_EQ(layers[i].weight, six ? 1.0f : 0.5f);
  }

  // Positions clamp to the sequence's ends.
  struct Case {
    float position;
    uint32_t time;
  } cases[] = {{1.5f, f.sequences[1].end}, {-1.0f, f.sequences[1].start},
               {0.25f, f.sequences[1].start + 25000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.position);
    ModelSeqSetBlendPosition(&f.model, 6, c.position);
    // The layer on bone 7 belongs to id 4 and has to keep its own start time while the others
    // move.
    for (uint32_t i = 0; i < layers.Count(); ++i)
      EXPECT_EQ(layers[i].time, bones[i] == 7 ? f.sequences[0].start : c.time);
  }

  // Blending again restarts the layers; keep leaves their time.
  ModelSeqBlend(&f.model, 6, 0.1f, MODEL_PLAY_KEEP);
  EXPECT_EQ(layers[0].time, f.sequences[1].start + 25000);
  EXPECT_FLOAT_EQ(layers[0].weight, 1.0f);
  ModelSeqBlend(&f.model, 6, 0.1f, 0);
  EXPECT_EQ(layers[0].time, f.sequences[1].start);
  // Still four: the repeated calls changed the existing layers and added none.
  EXPECT_EQ(layers.Count(), 4u);

  ModelSeqRemoveBlend(&f.model, 6);
  ASSERT_EQ(layers.Count(), 1u);
  EXPECT_EQ(layers[0].bone, 7u);
}

TEST(ModelSequence, BlendWithoutDeformersLogs) {
  SeqFixture f({4, 6});
  f.AddDeformers(4, 0, {1});
  LogQueue *log = LogQueueOpen(0);
  // Id 5 is no sequence of this skeleton, while id 6 is one but has no deformer list. The second
  // case logs the variant after a colon.
  ModelSeqBlend(&f.model, 5, 1.0f, 0);
  ModelSeqBlend(&f.model, 6, 1.0f, 0);
  std::vector<std::string> lines;
  unsigned severity;
  while (const char16_t *m = LogQueueRead(log, &severity)) {
    std::string line;
    // Narrowing each unit is enough here because the expected lines are plain ASCII.
    for (const char16_t *c = m; *c; ++c)
      line += (char)*c;
    lines.push_back(line);
  }
  LogQueueClose(log);
  EXPECT_EQ(f.model.boneOverrides.Count(), 0u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "model seq.mdl has no deformers for sequence 0x5");
  EXPECT_EQ(lines[1], "model seq.mdl has no deformers for sequence 0x6:0");
}

TEST(ModelSequence, FollowersPlayTheParentsId) {
  // Id 2 is entry 1 in the parent but entry 0 in the follower, so the index could not be passed on
  // in its place.
  SeqFixture parent({1, 2});
  SeqFixture follower({2, 3});
  SeqFixture keeper({1, 2});
  SeqFixture own({1, 2});
  follower.model.flags = MODEL_FLAG_FOLLOW_SEQUENCE;
  keeper.model.flags = MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_SELF_ENDING;
  // Already on id 2 at a time that is no start of an entry. Keep applies only because the parent
  // plays this same sequence.
  keeper.model.current = {MODEL_PLAY_ONCE, 1234, &keeper.sequences[1]};
  TArray<CModel *> children;
  children.Add(&follower.model);
  children.Add(&keeper.model);
  children.Add(&own.model);
  // The point's id is 0, not the one that keeps time, so the keep flag seen below comes from the
  // self-ending child alone.
  ModelActionPoint point = {};
  point.children = &children;
  parent.skeleton.desc.actionPointCount = 1;
  parent.model.m_actionPoints = &point;

  ModelSeqPlayId(&parent.model, 2, 0);
  EXPECT_EQ(follower.model.current.sequence, &follower.sequences[0]);
  // The self-ending child keeps its time and takes the keep flag.
  EXPECT_EQ(keeper.model.current.time, 1234u);
  EXPECT_EQ(keeper.model.current.playFlags, MODEL_PLAY_ONCE | MODEL_PLAY_KEEP);
  EXPECT_EQ(own.model.current.sequence, &own.sequences[0]);
  // The point and the child array are destroyed before the parent, so its pointer to them is
  // cleared first.
  parent.model.m_actionPoints = nullptr;
}

class ModelSequenceFile : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    // Skipping before the base SetUp means nothing is set up, and the test body does not run.
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
  }
};

TEST_F(ModelSequenceFile, PublicCallsReadTheSkeleton) {
  // Each sequence is given as id, start and end in ticks. Id 9 appears twice so that count, index
  // and id can be told apart.
  HModel model = Create(Put(0x461, R"({"skeleton": {"sequences": [[5, 0, 1000], [9, 1000, 51000], [9, 51000, 60000]]}})"));
  uint32_t count = 0, first = 0;
  ModelFindSequence(model, 9, &count, &first);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(first, 1u);
  ModelSequenceInfo info;
  ModelGetSequenceInfo(model, 1, &info);
  EXPECT_EQ(info.id, 9u);
  EXPECT_FLOAT_EQ(info.duration, 0.5f);
  TArray<uint32_t> ids;
  ModelEnumSequences(model, &ids);
  ASSERT_EQ(ids.Count(), 3u);
  EXPECT_EQ(ids[2], 9u);
  // Index 2 is the second entry of id 9, which a play by id would pass over for index 1. The
  // switch flag is no backward flag, so the time is that entry's start.
  ModelPlaySequenceIndex(model, 2, MODEL_PLAY_SWITCH);
  EXPECT_EQ(ModelFromHandle(model)->current.time, 51000u);
  EXPECT_DEATH(ModelPlaySequenceIndex(model, 3, 0), "seqIndex < m_skel->m_seqCount");

  // Opened before the call so that it catches the line. Index 3 is one past the end and is
  // answered with entry 0, whose id is 5.
  AllLog log;
  ModelGetSequenceInfo(model, 3, &info);
  EXPECT_EQ(info.id, 5u);
  Lines lines = log.Read();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "2:Attempt to query invalid sequence 3 on model 0x000461"),
            lines.end());
  // Count still holds 2 from the search above, so the 0 shows that it is cleared for an index out
  // of range.
  EXPECT_EQ(ModelGetSequenceEvents(model, 3, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

// Without sequences there is no entry to answer for: zeros, not entry 0.
TEST_F(ModelSequenceFile, NoSequencesGiveZeros) {
  HModel model = Create(Put(0x462, R"({"skeleton": {"sequences": []}})"));
  // Filled with other values first, so the zeros below must have been written by the call.
  ModelSequenceInfo info = {7, 1.0f, 1.0f};
  ModelGetSequenceInfo(model, 0, &info);
  EXPECT_EQ(info.id, 0u);
  EXPECT_EQ(info.duration, 0.0f);
  EXPECT_EQ(info.d, 0.0f);
  uint32_t count = 9, first = 9;
  ModelFindSequence(model, 3, &count, &first);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ModelGetSequenceEvents(model, 0, &count), nullptr);
  TArray<uint32_t> ids;
  ModelEnumSequences(model, &ids);
  EXPECT_EQ(ids.Count(), 0u);
  // These calls have to return before they reach entry 0. For the play by index that also means
  // before its range check, which index 3 would fail.
  ModelPlaySequence(model, 3, 0);
  ModelPlaySequenceIndex(model, 3, 0);
  ModelBlendSequence(model, 3, 1.0f, 0);
}

}  // namespace
