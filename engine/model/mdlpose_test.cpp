/*
 * Checks sequence advancing, blending, bone posing, colour tracks and toggles against results
 * worked out by hand. Each test builds a PoseFixture, which joins a model to a skeleton held in
 * memory and puts recording event procs in place for its lifetime. The procs are plain function
 * pointers and cannot capture, so what they see goes to file-level vectors, which the tables clear
 * before each case that reads them. Track, bone and toggle records are packed into byte buffers,
 * and the skeleton and geometry point straight into these, so the buffers must stay alive and
 * unmoved during the calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/grmatrix.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlpose.h"
#include "engine/model/mdlseq_internal.h"
#include "engine/model/mdltest_test.h"

namespace {

using mdltest::Bytes;

// Compares by value, so a whole vector of windows can be matched at once: a missing, extra or
// reordered window fails the case, not just a wrong bound.
struct Window {
  bool sound;
  int32_t from, to;
  bool operator==(const Window &o) const {
    return sound == o.sound && from == o.from && to == o.to;
  }
};
std::vector<Window> s_windows;

void Sounds(CModel *, const ModelSequence *, int32_t from, int32_t to) {
  s_windows.push_back({true, from, to});
}
void Attaches(CModel *, const ModelSequence *, int32_t from, int32_t to) {
  s_windows.push_back({false, from, to});
}

// A model on a skeleton of the given {start, end, loop offset} sequences.
struct PoseFixture {
  struct Range {
    uint32_t start, end, loopOffset;
  };
  // Sequence ids are index + 1, so ranges[0] plays as id 1. At least one range is required,
  // because the model starts at the beginning of the first.
  explicit PoseFixture(const std::vector<Range> &ranges) : skeleton(u"pose.mdl") {
    for (uint32_t i = 0; i < ranges.size(); ++i)
      sequences.push_back(
          {i + 1, 0, ranges[i].start, ranges[i].end, 0.0f, ranges[i].loopOffset, 0, nullptr});
    skeleton.desc.m_seqCount = (uint32_t)sequences.size();
    // Taken after the loop, since push_back may move the storage. The vector must not grow from
    // here on: the skeleton and the model's current state both point into it.
    skeleton.desc.sequences = sequences.data();
    model.m_skel = &skeleton;
    model.current = {0, sequences[0].start, &sequences[0]};
    previousProcs = ModelSetEventProcs({Sounds, Attaches, nullptr, nullptr});
    s_windows.clear();
  }
  // Puts the earlier procs back, so that later tests do not record here. The skeleton is a member
  // and a test's geometry is a local that is already destroyed by now, so both pointers are taken
  // out before the model itself is destroyed.
  ~PoseFixture() {
    ModelSetEventProcs(previousProcs);
    model.m_skel = nullptr;
    model.m_geom = nullptr;
  }
  std::vector<ModelSequence> sequences;
  ModelSkeleton skeleton;
  CModel model;
  ModelEventProcs previousProcs;
};

TEST(ModelPose, SequenceAdvanceWrapsStopsAndFires) {
  // 1 s from 1,000; the second loops from 21,000; the third is empty.
  PoseFixture f({{1000, 101000, 0}, {1000, 101000, 20000}, {500, 500, 0}});
  // Sound windows are the attach windows less the sequence start of 1,000. "Past the end": 100,000
  // + 3,000 is 2,000 beyond the end at 101,000, so the time becomes 1,000 + 2,000 = 3,000, and one
  // window pair is fired before the wrap and one after. With the loop offset the same 2,000 count
  // from 21,000. "Several loops" covers two and a half passes but fires just the first and the
  // last; the full pass between them is skipped. A frozen sequence that is not empty reports a
  // change though its time stands still.
  struct Case {
    const char *name;
    uint32_t sequence, flags, time;
    int32_t ticks;
    bool changed;
    uint32_t after;
    std::vector<Window> windows;
  } cases[] = {
      {"inside", 0, 0, 1000, 50, true, 1050, {{true, 0, 50}, {false, 1000, 1050}}},
      {"onto the end wraps, second window empty", 0, 0, 100000, 1000, true, 1000,
       {{true, 99000, 100000}, {false, 100000, 101000}}},
      {"past the end", 0, 0, 100000, 3000, true, 3000,
       {{true, 99000, 100000}, {false, 100000, 101000}, {true, 0, 2000}, {false, 1000, 3000}}},
      {"several loops", 0, 0, 1000, 250000, true, 51000,
       {{true, 0, 100000}, {false, 1000, 101000}, {true, 0, 50000}, {false, 1000, 51000}}},
      {"loop offset", 1, 0, 100000, 3000, true, 23000,
       {{true, 99000, 100000}, {false, 100000, 101000}, {true, 20000, 22000},
        {false, 21000, 23000}}},
      {"once stops at the end", 0, MODEL_PLAY_ONCE, 100000, 3000, true, 101000,
       {{true, 99000, 100000}, {false, 100000, 101000}}},
      {"once already at the end", 0, MODEL_PLAY_ONCE, 101000, 3000, false, 101000, {}},
      {"frozen", 0, MODEL_PLAY_FROZEN, 5000, 3000, true, 5000, {}},
      {"frozen empty", 2, MODEL_PLAY_FROZEN, 500, 3000, false, 500, {}},
      {"empty", 2, 0, 500, 3000, false, 500, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s_windows.clear();
    ModelSequenceState state = {c.flags, c.time, &f.sequences[c.sequence]};
    EXPECT_EQ(ModelSequenceAdvance(&f.model, &state, c.ticks), c.changed);
    EXPECT_EQ(state.time, c.after);
    EXPECT_TRUE(s_windows == c.windows);
  }
}

// A loop offset from a file that leaves nothing to loop over loops the
// whole sequence instead of dividing by zero.
TEST(ModelPose, LoopOffsetAtTheEndLoopsTheWhole) {
  // The first offset equals the length and the second exceeds it. 900 + 300 is 200 past the end,
  // and with the loop going back to the start both give 200.
  PoseFixture f({{0, 1000, 1000}, {0, 1000, 5000}});
  for (uint32_t i = 0; i < 2; ++i) {
    ModelSequenceState state = {0, 900, &f.sequences[i]};
    EXPECT_TRUE(ModelSequenceAdvance(nullptr, &state, 300));
    EXPECT_EQ(state.time, 200u);
  }
}

TEST(ModelPose, SeamBlendNearTheLoopSeam) {
  PoseFixture f({{1000, 101000, 0}, {0, 20000, 0}, {0, 100000, 10}});
  // The weight falls in a line from 0.5 at the seam to 0 at 10,000 ticks away: 6,000 is 5,000 past
  // the start, which gives 0.25. Just after the start the previous state is set to the end, and
  // just before the end to the start. Play-once sequences, one of 20,000 ticks (twice the blend
  // distance) and one with a loop offset get no blend.
  struct Case {
    uint32_t sequence, flags, time;
    float factor;
    uint32_t previousTime;
  } cases[] = {
      {0, 0, 1000, 0.5f, 101000},  {0, 0, 6000, 0.25f, 101000},
      {0, 0, 11000, 0.0f, 0},      {0, 0, 91000, 0.0f, 0},
      {0, 0, 96000, 0.25f, 1000},  {0, MODEL_PLAY_ONCE, 1000, 0.0f, 0},
      {1, 0, 0, 0.0f, 0},          {2, 0, 0, 0.0f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time);
    // Cleared so that no earlier case leaves a previous state behind; rows without a blend then
    // expect its time to stay 0.
    f.model.previous = {};
    f.model.current = {c.flags, c.time, &f.sequences[c.sequence]};
    // Zero ticks measure the weight exactly at the time set above.
    EXPECT_FLOAT_EQ(ModelAdvanceSequences(&f.model, 0), c.factor);
    EXPECT_EQ(f.model.previous.time, c.previousTime);
  }
}

TEST(ModelPose, CrossFadeAndOverlayEnd) {
  PoseFixture f({{0, 100000, 0}, {0, 100000, 0}});
  // Id 2 is the second sequence. The weights fit a fade of 20,000 ticks: 1 - 5,000 / 20,000 =
  // 0.75, then 1 - 15,000 / 20,000 = 0.25. The previous sequence keeps running while it fades out.
  ModelSeqPlayId(&f.model, 2, 0);
  EXPECT_FLOAT_EQ(ModelAdvanceSequences(&f.model, 5000), 0.75f);
  EXPECT_EQ(f.model.previous.time, 5000u);
  EXPECT_FLOAT_EQ(ModelAdvanceSequences(&f.model, 10000), 0.25f);
  // The fade ends; the seam blend does not take over in the same call.
  EXPECT_FLOAT_EQ(ModelAdvanceSequences(&f.model, 5000), 0.0f);
  EXPECT_EQ(f.model.fadeLength, 0u);

  // Half a second at weight 0.5, with ramps of 0.1 s. A second is 100,000 ticks, so 5,000 ticks
  // are half of the ramp and give 0.25; at 25,000 the ramp is over and the full 0.5 holds.
  ModelSeqOverlay(&f.model, 0, 0.0f, 0.5f, 0.1f, 0.1f, 0.5f);
  EXPECT_FLOAT_EQ(ModelAdvanceSequences(&f.model, 5000), 0.25f);
  EXPECT_FLOAT_EQ(ModelAdvanceSequences(&f.model, 20000), 0.5f);
  EXPECT_TRUE(f.model.flags & MODEL_FLAG_OVERLAY_SEQUENCE);
  // At its length the overlay ends and the seam rule applies at once.
  f.model.current.time = 0;
  // The overlay reaches its 50,000 ticks here. The current sequence moves to 25,000, outside the
  // seam distance, so the weight is 0.
  EXPECT_FLOAT_EQ(ModelAdvanceSequences(&f.model, 25000), 0.0f);
  EXPECT_FALSE(f.model.flags & MODEL_FLAG_OVERLAY_SEQUENCE);
  f.model.current.time = 0;
  EXPECT_FLOAT_EQ(ModelAdvanceSequences(&f.model, 0), 0.5f);
}

TEST(ModelPose, FinishedBlendLayersAreRemoved) {
  PoseFixture f({{0, 100000, 0}, {0, 1000, 0}});
  f.model.boneOverrides.Add({MODEL_PLAY_ONCE, 0, &f.sequences[1], 1, 1.0f});
  f.model.boneOverrides.Add({0, 0, &f.sequences[1], 2, 1.0f});
  f.model.boneOverrides.Add({MODEL_PLAY_ONCE, 500, &f.sequences[1], 3, 1.0f});
  // The third layer would reach 1,300 and is stopped at 1,000. It still moved, so it stays for
  // this call and its last pose can be shown.
  ModelAdvanceSequences(&f.model, 800);
  ASSERT_EQ(f.model.boneOverrides.Count(), 3u);
  EXPECT_EQ(f.model.boneOverrides[2].time, 1000u);
  // Cleared so that the changed flag checked below can come from nowhere but the second call.
  f.model.flags = 0;
  // The third layer can no longer move and is removed. The first stops at its end and stays one
  // more call, while the looping one wraps from 1,600 to 600. The remaining layers keep their
  // order.
  ModelAdvanceSequences(&f.model, 800);
  ASSERT_EQ(f.model.boneOverrides.Count(), 2u);
  EXPECT_EQ(f.model.boneOverrides[0].bone, 1u);
  EXPECT_EQ(f.model.boneOverrides[0].time, 1000u);
  EXPECT_EQ(f.model.boneOverrides[1].bone, 2u);
  EXPECT_EQ(f.model.boneOverrides[1].time, 600u);
  EXPECT_TRUE(f.model.flags & MODEL_FLAG_CHANGED);
}

TEST(ModelPose, ColorTrackOnSequenceTimeOrClock) {
  PoseFixture f({{0, 1000, 0}});
  // No colour track is set up yet, so the result is white with the alpha scaled: 255 * 0.5 is cut
  // to 127, or 0x7F.
  EXPECT_EQ(ModelColorTrackEval(&f.skeleton, 1, 0, 0, 0, 0.5f), 0x7FFFFFFFu);
  Bytes t;
  mdltest::Put32(&t, 0x1234);
  mdltest::Put32(&t, 2);
  // Both key times come first, then both colours. Blue runs from 0 at time 100 to 200 (0xC8) at
  // time 300, so time 200 gives 100, or 0x64.
  mdltest::Put32(&t, 100);
  mdltest::Put32(&t, 300);
  mdltest::Put32(&t, 0xFF000000u);
  mdltest::Put32(&t, 0xFF0000C8u);
  const uint8_t *tracks[] = {t.data()};
  f.skeleton.desc.named[MODEL_TRACK_COLOR] = {1, tracks};
  // Bit 2: the sequence time; else the clock within the 200-tick span.
  EXPECT_EQ(ModelColorTrackEval(&f.skeleton, 1, 0x4, 200, 0, 1.0f), 0xFF000064u);
  // The high part of the clock is a multiple of 200, so the remainder is 150. That is used as the
  // track time itself, not added to the first key: a quarter of the way from 100 to 300 gives blue
  // 50, or 0x32. The sequence time of 200 would have given 0x64.
  EXPECT_EQ(ModelColorTrackEval(&f.skeleton, 1, 0, 200, (200ull << 32) + 150, 1.0f), 0xFF000032u);
  // 50 lies before the first key, so the first colour holds.
  EXPECT_EQ(ModelColorTrackEval(&f.skeleton, 1, 0, 0, 50, 0.5f), 0x7F000000u);
}

std::vector<GrMatrix> s_points;
void Points(CModel *, uint32_t, uint32_t count, uint32_t *, uint32_t *) {
  for (uint32_t i = 0; i < count; ++i)
    s_points.push_back(*GrTransformGetMatrix(GR_TRANSFORM_WORLD));
}

// Bone 0 moves along x; bone 1, its child, turns 90 degrees about z; bone
// 2 is bone 1's sibling. Each carries one action point, which sees the
// bone's matrix before the pivot is taken back off.
TEST(ModelPose, BonesPoseDownTheHierarchy) {
  PoseFixture f({{0, 1000, 0}, {0, 1000, 0}});
  // Sine and cosine of 45 degrees, the half angle: the quaternion (0, 0, s, s) is a quarter turn
  // about z.
  const float s = sqrtf(0.5f);
  std::vector<Bytes> heads(3), keys(3);
  auto head = [&](int i, float x, float y, float z, uint32_t flags) {
    mdltest::PutF(&heads[i], x);
    mdltest::PutF(&heads[i], y);
    mdltest::PutF(&heads[i], z);
    mdltest::Put32(&heads[i], flags | 0x100);
  };
  // The three floats are the bone's pivot. Bit 0 of the flags makes a bone the sibling of the one
  // before it; without it, bone 1 becomes the child of bone 0.
  head(0, 1, 0, 0, 0);
  head(1, 0, 2, 0, 0);
  head(2, 0, 0, 3, 1);
  // {u16 position, rotation, scale counts}, then the tracks.
  auto counts = [](Bytes *b, uint32_t p, uint32_t r, uint32_t sc) {
    mdltest::Put16(b, p);
    mdltest::Put16(b, r);
    mdltest::Put16(b, sc);
  };
  // Bone 0 moves from x = 0 to x = 10 over 1,000 ticks, so at time 500 it stands at 5; its pivot
  // adds 1, which makes the 6 of the plain case.
  counts(&keys[0], 2, 0, 0);
  for (uint32_t v : {0u, 1000u})
    mdltest::Put32(&keys[0], v);
  for (float v : {0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f})
    mdltest::PutF(&keys[0], v);
  counts(&keys[1], 0, 2, 0);
  for (uint32_t v : {0u, 1000u})
    mdltest::Put32(&keys[1], v);
  // Both keys hold the same rotation, so the turn does not depend on the time.
  for (int k = 0; k < 2; ++k)
    for (float v : {0.0f, 0.0f, s, s})
      mdltest::PutF(&keys[1], v);
  counts(&keys[2], 0, 0, 0);
  // Filled once the buffers are complete, because appending to them may move their bytes.
  ModelTrack tracks[3];
  for (int i = 0; i < 3; ++i)
    tracks[i] = {heads[i].data(), keys[i].data()};
  f.skeleton.desc.animCount = 3;
  f.skeleton.desc.boneTracks = tracks;
  f.model.current.time = 500;
  ModelEventProcs procs = {nullptr, nullptr, Points, nullptr};
  ModelEventProcs previous = ModelSetEventProcs(procs);
  static const float IDENTITY[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

  struct Case {
    const char *name;
    float layerWeight;
    float bone0x;
  } cases[] = {{"plain", 0.0f, 6.0f}, {"blend layer half way to the end", 0.5f, 8.5f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    f.model.boneOverrides.Clear();
    // The layer holds bone 0 at the end of its track, x = 10. Half way from 5 to 10 is 7.5, and
    // the pivot makes it 8.5.
    if (c.layerWeight != 0.0f)
      f.model.boneOverrides.Add({0, 1000, &f.sequences[1], 0, c.layerWeight});
    s_points.clear();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrMatrix before = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    ModelPoseSkeleton(&f.model, 0.0f, IDENTITY, IDENTITY, 0);
    // Every push was popped.
    EXPECT_EQ(memcmp(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m, before.m, sizeof(before.m)), 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ASSERT_EQ(s_points.size(), 3u);
    // Bone 0's offset without its pivot. Its children must start from this; they would stand 1 too
    // far along x if the pivot were left on the matrix.
    float base = c.bone0x - 1.0f;
    EXPECT_FLOAT_EQ(s_points[0].m[0][3], c.bone0x);
    EXPECT_FLOAT_EQ(s_points[1].m[0][3], base);
    EXPECT_FLOAT_EQ(s_points[1].m[1][3], 2.0f);
    EXPECT_NEAR(fabsf(s_points[1].m[0][1]), 1.0f, 1e-5);  // turned a quarter about z
    EXPECT_NEAR(s_points[1].m[0][0], 0.0f, 1e-5);
    // Bone 2 shares the parent's movement but neither the turn nor the y pivot of bone 1, so its
    // axes stay straight and just its own z pivot shows.
    EXPECT_FLOAT_EQ(s_points[2].m[0][3], base);
    EXPECT_FLOAT_EQ(s_points[2].m[1][3], 0.0f);
    EXPECT_FLOAT_EQ(s_points[2].m[2][3], 3.0f);
    EXPECT_FLOAT_EQ(s_points[2].m[0][0], 1.0f);
  }
  ModelSetEventProcs(previous);
}

// Toggle 0 shows cloud 0 on odd keys; toggle 1, its child, shows action
// point 0 from its first key; toggle 2 has no keys and hides cloud 1 for
// good; toggle 3 names an action of no known type and a cloud out of range.
TEST(ModelPose, TogglesFollowKeysAndParents) {
  PoseFixture f({{0, 1000, 0}});
  // A toggle without a parent names its own index, as 0, 2 and 3 do here. The last key passed
  // decides the state: an odd key index means on, and invert swaps that.
  auto toggle = [](uint32_t parent, uint32_t invert, std::vector<uint32_t> times) {
    Bytes b;
    mdltest::Put32(&b, parent);
    mdltest::Put32(&b, (uint32_t)times.size());
    mdltest::Put32(&b, invert);
    for (uint32_t t : times)
      mdltest::Put32(&b, t);
    return b;
  };
  auto actions = [](std::vector<std::pair<uint32_t, uint32_t>> list) {
    Bytes b;
    mdltest::Put32(&b, (uint32_t)list.size());
    for (auto [type, index] : list) {
      mdltest::Put32(&b, type);
      mdltest::Put32(&b, index);
    }
    return b;
  };
  std::vector<Bytes> toggles = {toggle(0, 0, {0, 100, 200}), toggle(0, 1, {0, 1000}),
                                toggle(2, 0, {}), toggle(3, 1, {0, 5})};
  std::vector<Bytes> lists = {actions({{2, 0}}), actions({{3, 0}}), actions({{2, 1}}),
                              actions({{9, 0}, {2, 7}})};
  std::vector<const uint8_t *> tp, lp;
  for (int i = 0; i < 4; ++i) {
    tp.push_back(toggles[i].data());
    lp.push_back(lists[i].data());
  }
  f.skeleton.desc.toggleCount = 4;
  f.skeleton.desc.toggles = tp.data();
  f.skeleton.desc.actionPointCount = 1;
  ModelGeometry geometry(u"pose.mdl");
  geometry.desc.cloudCount = 2;
  geometry.desc.toggleActionCount = 4;
  geometry.desc.toggleActions = lp.data();
  // Everything starts visible, so the first case proves that the toggles really hide things.
  ModelCloudInstance clouds[2] = {{1, nullptr}, {1, nullptr}};
  ModelActionPoint point = {};
  point.visible = 1;
  f.model.m_geom = &geometry;
  f.model.clouds = clouds;
  f.model.m_actionPoints = &point;

  struct Case {
    uint32_t time;
    uint32_t cloud0, point, cloud1, mask;
  } cases[] = {{50, 0, 0, 0, 0x0}, {150, 1, 1, 0, 0x3}, {250, 0, 0, 0, 0x0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time);
    f.model.current.time = c.time;
    ModelAnimateToggles(&f.model);
    EXPECT_EQ(clouds[0].enabled, c.cloud0);
    EXPECT_EQ(point.visible, c.point);
    EXPECT_EQ(clouds[1].enabled, c.cloud1);
    EXPECT_EQ(f.model.visibilityMask, 0xFFFFFFF0u | c.mask);  // bits past the toggles stay
  }
  // The arrays are locals that are destroyed before the fixture, so the model must not keep
  // pointers to them.
  f.model.clouds = nullptr;
  f.model.m_actionPoints = nullptr;
}

}  // namespace
