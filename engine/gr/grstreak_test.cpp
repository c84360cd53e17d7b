/*
 * Drives streak emitters through the public calls and checks the ring entries, counters, vertices,
 * indices and bounds that result. A typical test makes a streak, adds an emitter, and places it
 * with a first step of zero seconds, which lays a lone head and sets the points later steps curve
 * from. Further steps then age, drop and fade cross-sections, which Drops reads straight from the
 * ring and Draw reads through Fill. The fixture keeps every streak it makes and closes them all
 * before the device.
 */
#include "engine/gr/grstreak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grstreak_internal.h"
#include "engine/gr/testing/grrecord.h"

namespace {

const float ZERO[3] = {0, 0, 0};

// A recording device and the objects a test made.
class GrStreak : public testing::Test {
protected:
  void SetUp() override { device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr); }
  void TearDown() override {
    for (HGrStreak s : made)
      HandleClose(s);
    HandleClose(device);
  }
  HGrStreak Make() {
    HGrStreak s = GrStreakCreate(0);
    made.push_back(s);
    return s;
  }
  static CGrStreak *Obj(HGrStreak s) { return IGrStreakResolve(s); }
  // Emitters are allocated one by one and freed only with the streak, so the pointer stays good
  // across later updates and added emitters.
  static StreakEmitter *Em(HGrStreak s, uint32_t e) { return Obj(s)->m_emitters[e]; }
  // Edge A at a, edge B one unit above it, both still.
  static void Step(HGrStreak s, uint32_t e, float dt, const float a[3]) {
    // With both velocities zero, cross-sections stay where they were laid, so a test sees the path
    // and the fading without any drift.
    const float b[3] = {a[0], a[1] + 1, a[2]};
    GrStreakUpdateEmitter(s, e, dt, a, ZERO, b, ZERO);
  }
  // The live cross-sections from the oldest.
  static std::vector<StreakDrop> Drops(HGrStreak s, uint32_t e) {
    const StreakEmitter *em = Em(s, e);
    std::vector<StreakDrop> out;
    // Walks from the head with the same wrap as the ring itself: entry 0 is the tail, the last one
    // is the head at the emitter's current points.
    for (uint32_t j = 0; j < em->count; ++j)
      out.push_back(em->ring[(em->head + j) % em->capacity]);
    return out;
  }
  static void Draw(HGrStreak s, std::vector<CloudVertex> *v, std::vector<uint16_t> *ix,
                   uint32_t drawFlags = 0) {
    CGrDynamic *g = IGrStreakFromHandle(s);
    GrMatrix m;
    GrMatrixIdentity(&m);
    // Fill asserts that the counts match the object's own, so both buffers are sized from its
    // getters right before the call.
    v->assign(g->GetVertexCount(), CloudVertex{});
    ix->assign(g->GetIndexCount(), 0);
    // Starts non-zero, so that the check below proves that Fill wrote the 0.
    uint32_t transformed = 7;
    g->Fill((uint32_t)v->size(), v->data(), g->GetVertexFvf(), (uint32_t)ix->size(), ix->data(),
            &m, &m, &transformed, drawFlags);
    EXPECT_EQ(transformed, 0u);
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  std::vector<HGrStreak> made;
};
using GrStreakDeathTest = GrStreak;

TEST_F(GrStreak, OneCrossSectionIsTwoVerticesAndNoIndices) {
  HGrStreak s = Make();
  ASSERT_EQ(GrStreakAddEmitter(s, 1, 0.1f, 2, 0), 0);
  EXPECT_EQ(IGrStreakFromHandle(s)->GetVertexFvf(), 0x109u);
  EXPECT_EQ(IGrStreakFromHandle(s)->GetVertexCount(), 0u);
  const float a[3] = {1, 2, 3};
  Step(s, 0, 0, a);
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  Draw(s, &v, &ix);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(ix.size(), 0u);
  // The head: at the emitter, full colour, the texture's end at u 1.
  EXPECT_EQ(v[0].position[1], 2);
  EXPECT_EQ(v[1].position[1], 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
    // u is uScale * (time - headTime) / lifeTime + 1. The head's time equals headTime, so the
    // scale of 2 drops out.
    EXPECT_EQ(v[i].uv[0], 1);
    EXPECT_EQ(v[i].uv[1], (float)i);
  }
}

TEST_F(GrStreak, ByDistanceAtRestDropsNothingAndDoesNotFade) {
  HGrStreak s = Make();
  ASSERT_EQ(GrStreakAddEmitter(s, 1, 0.1f, 1, GR_STREAK_BY_DISTANCE), 0);
  for (int i = 0; i < 50; ++i)
    Step(s, 0, 0.1f, ZERO);
  // The first head stays as the tail, the newest is the head.
  std::vector<StreakDrop> drops = Drops(s, 0);
  // From the second update on, each one first takes back the previous head if another entry
  // remains, then pushes a new one. The count therefore settles at two instead of growing by one
  // per call.
  ASSERT_EQ(drops.size(), 2u);
  for (const StreakDrop &d : drops)
    EXPECT_EQ(d.life, 1);
  EXPECT_EQ(Em(s, 0)->totalTime, 0);

  // Moving 0.35 units drops three, whatever the time it took.
  const float a[3] = {0.35f, 0, 0};
  Step(s, 0, 10, a);
  // The old tail, drops at 0.1, 0.2 and 0.3 units, and the new head make five; the remaining 0.05
  // stays in the timer. The 10 seconds play no part.
  EXPECT_EQ(Drops(s, 0).size(), 5u);
  EXPECT_FLOAT_EQ(Em(s, 0)->totalTime, 0.3f);
}

TEST_F(GrStreak, AStillEmitterDropsEveryPeriodAndItsDropsFadeAway) {
  HGrStreak s = Make();
  ASSERT_EQ(GrStreakAddEmitter(s, 1, 0.1f, 1, 0), 0);
  const uint32_t capacity = Em(s, 0)->capacity;
  // ceil(1 / 0.1) + 3 entries: a lifetime of drops, with room for the tail, the head and one more.
  EXPECT_EQ(capacity, 13u);
  for (int i = 0; i < 100; ++i) {
    Step(s, 0, 0.05f, ZERO);
    ASSERT_LE(Em(s, 0)->count, capacity);
  }
  // totalTime counts whole periods only, so after 5 seconds rounding may leave it one period
  // behind.
  EXPECT_NEAR(Em(s, 0)->totalTime, 5.0f, 0.11f);
  // A second's worth of drops, newest brightest, the tail just faded.
  std::vector<StreakDrop> drops = Drops(s, 0);
  EXPECT_GE(drops.size(), 10u);
  EXPECT_LE(drops.size(), 13u);
  // The oldest entry goes only once the one after it has faded as well, so the ribbon ends in a
  // cross-section of life 0 and not in a visible edge.
  EXPECT_EQ(drops.front().life, 0);
  EXPECT_GT(drops[1].life, 0);
  for (size_t j = 1; j < drops.size(); ++j)
    EXPECT_GE(drops[j].life, drops[j - 1].life);
  EXPECT_EQ(drops.back().life, 1);
  EXPECT_EQ(IGrStreakFromHandle(s)->GetVertexCount(), 2 * drops.size());
}

TEST_F(GrStreak, DropsFollowTheEmittersPath) {
  // A moves along X at one unit a second, so a cross-section dropped at
  // time t lies at x = t and keeps that time for its texture coordinate.
  HGrStreak s = Make();
  ASSERT_EQ(GrStreakAddEmitter(s, 2, 0.03f, 4, GR_STREAK_TEXTURE_FIXED), 0);
  float t = 0;
  for (int i = 0; i < 20; ++i, t += 0.1f) {
    const float a[3] = {t, 0, 0};
    // The first step takes no time: it only places the emitter at x = 0.
    Step(s, 0, i ? 0.1f : 0, a);
  }
  // Skip the tail and the drops of the first moving frame, before the
  // emitter's speed was known.
  std::vector<StreakDrop> drops = Drops(s, 0);
  // Also keeps the unsigned subtraction below from wrapping.
  ASSERT_GT(drops.size(), 20u);
  for (size_t j = drops.size() - 20; j < drops.size(); ++j) {
    SCOPED_TRACE(j);
    // The curve's weights add up to 1, and for three evenly spaced points x - d, x and x + d they
    // reduce to x + d * s, a straight line. In the first moving frame both earlier points
    // coincide, so this does not hold there.
    EXPECT_NEAR(drops[j].a[0], drops[j].time, 1e-4);
    EXPECT_NEAR(drops[j].b[1], 1, 1e-5);
  }
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  Draw(s, &v, &ix);
  // The last entry is the head; the one before it is the newest real drop.
  const StreakDrop &last = drops[drops.size() - 2];
  const CloudVertex &x = v[2 * (drops.size() - 2)];
  // A fixed texture uses the drop's own time: one dropped at 1.5 s gets u = 4 * 1.5 / 2 = 3.
  EXPECT_FLOAT_EQ(x.uv[0], 4 * last.time / 2);
}

TEST_F(GrStreak, DropsDriftWithTheirVelocities) {
  HGrStreak s = Make();
  ASSERT_EQ(GrStreakAddEmitter(s, 10, 0.5f, 1, 0), 0);
  const float up[3] = {0, 0, 2};
  const float b[3] = {0, 1, 0};
  GrStreakUpdateEmitter(s, 0, 0, ZERO, up, b, ZERO);
  GrStreakUpdateEmitter(s, 0, 0.75f, ZERO, up, b, ZERO);
  // Dropped at 0.5 s, it has drifted for the 0.25 s left of the frame.
  std::vector<StreakDrop> drops = Drops(s, 0);
  // The first head as the tail, the drop at 0.5 s and the new head.
  ASSERT_EQ(drops.size(), 3u);
  // Edge A's speed of 2 over 0.25 s.
  EXPECT_FLOAT_EQ(drops[1].a[2], 0.5f);
  EXPECT_FLOAT_EQ(drops[1].life, 1 - 0.25f / 10);
  // The first head, moved over the whole frame.
  EXPECT_FLOAT_EQ(drops[0].a[2], 1.5f);
}

TEST_F(GrStreak, AStallDropsOnlyWhatWouldStillShow) {
  struct Case {
    float lifeTime, period, dt;
    uint32_t live;  // the old head, a lifetime of drops, the new head
  } cases[] = {
      {1, 0.1f, 100, 12},
      {1, 0.1f, 1e9f, 12},
      {0.05f, 1, 30, 2},  // drops live shorter than their period
      {3, 0.001f, 7, 3002},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dt);
    HGrStreak s = Make();
    ASSERT_EQ(GrStreakAddEmitter(s, c.lifeTime, c.period, 1, 0), 0);
    const float a[3] = {5, 5, 5};
    Step(s, 0, 0, ZERO);
    Step(s, 0, c.dt, a);
    const StreakEmitter *e = Em(s, 0);
    // A stall sets the timer to lifeTime plus a remainder of at most half a period either way. For
    // a lifetime of 1 and a period of 0.1 that gives about ten drops, plus the old and new heads.
    // The tolerance covers the rounding.
    EXPECT_NEAR(e->count, c.live, 2);
    EXPECT_LT(e->timer, c.period);
    // A second stall starts from a ring that already holds a lifetime of drops.
    Step(s, 0, c.dt, a);
    EXPECT_LE(e->count, e->capacity);
  }
}

TEST_F(GrStreak, RingsNeverOverflowUnderUnevenSteps) {
  HGrStreak s = Make();
  ASSERT_EQ(GrStreakAddEmitter(s, 0.5f, 0.05f, 1, 0), 0);
  ASSERT_EQ(GrStreakAddEmitter(s, 0.2f, 0.07f, 1, GR_STREAK_BY_DISTANCE), 1);
  // Mixes empty steps, steps just under and just over the first emitter's period of 0.05, and
  // stalls of several lifetimes.
  const float steps[] = {0, 0.001f, 0.3f, 0.049f, 2, 0.051f, 0.0f, 0.6f, 0.02f, 5, 0.05f, 0.1f};
  float x = 0;
  for (int round = 0; round < 20; ++round) {
    for (float dt : steps) {
      // Moving x by dt gives the by-distance emitter about the same steps in units as the other
      // gets in seconds.
      x += dt;
      const float a[3] = {x, 0, 0};
      Step(s, 0, dt, a);
      Step(s, 1, dt, a);
      uint32_t total = 0;
      for (uint32_t e = 0; e < 2; ++e) {
        ASSERT_LE(Em(s, e)->count, Em(s, e)->capacity);
        total += Em(s, e)->count;
      }
      // The total is adjusted by the difference on every update, not recounted. If it drifted,
      // GetVertexCount would be wrong and Fill would write a different number of vertices than it
      // was given room for.
      ASSERT_EQ(Obj(s)->m_totalSegments, total);
    }
  }
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  // Fill's own assertions check the counts of both emitters here.
  Draw(s, &v, &ix);
}

//----------------------------------------------------------------------------
// Output

TEST_F(GrStreak, EmittersShareOneRunOfVertexIndices) {
  // Emitters with 3, 1 and 2 cross-sections: quads within an emitter only.
  HGrStreak s = Make();
  for (int e = 0; e < 3; ++e)
    ASSERT_EQ(GrStreakAddEmitter(s, 10, 1, 1, 0), e);
  Step(s, 0, 0, ZERO);
  // A step of one full period adds a drop to the tail and the head, which makes three.
  Step(s, 0, 1, ZERO);
  Step(s, 1, 0, ZERO);
  Step(s, 2, 0, ZERO);
  // Half a period drops nothing: the first head becomes the tail and a new head follows.
  Step(s, 2, 0.5f, ZERO);
  ASSERT_EQ(Em(s, 0)->count, 3u);
  ASSERT_EQ(Em(s, 1)->count, 1u);
  ASSERT_EQ(Em(s, 2)->count, 2u);
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  Draw(s, &v, &ix);
  EXPECT_EQ(v.size(), 12u);
  // Emitter 1 has no quad but still takes vertices 6 and 7, so emitter 2 starts at 8. No index
  // pair bridges two emitters.
  EXPECT_EQ(ix, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3,  // emitter 0
                                       8, 10, 11, 8, 11, 9}));               // emitter 2
}

TEST_F(GrStreak, AlphaFadesWithLifeUnlessOpaque) {
  // Opaque ignores the colour's own alpha and writes 255. The dimmed draw halves all four
  // channels, rounding down: 0x33 becomes 0x19 and 0x99 becomes 0x4C.
  struct Case {
    uint32_t flags;
    uint32_t drawFlags;
    uint32_t tail, head;  // colours of the oldest and newest cross-sections
  } cases[] = {
      {0, 0, 0x00336699, 0x80336699},
      {GR_STREAK_OPAQUE, 0, 0xFF336699, 0xFF336699},
      {0, 0x2000, 0x0019334C, 0x4019334C},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    HGrStreak s = Make();
    ASSERT_EQ(GrStreakAddEmitter(s, 1, 0.25f, 1, c.flags), 0);
    const uint32_t color = 0x80336699;
    GrStreakSetColor(s, 0, &color);
    Step(s, 0, 0, ZERO);
    Step(s, 0, 0.5f, ZERO);
    // The first head has now lived the whole lifetime of 1, so the tail's alpha is 0. The drops
    // behind the head have lives 0.25, 0.5, 0.75 and 1.
    Step(s, 0, 0.5f, ZERO);
    std::vector<StreakDrop> drops = Drops(s, 0);
    std::vector<CloudVertex> v;
    std::vector<uint16_t> ix;
    Draw(s, &v, &ix, c.drawFlags);
    ASSERT_EQ(v.size(), 2 * drops.size());
    EXPECT_EQ(v.front().color, c.tail);
    EXPECT_EQ(v.back().color, c.head);
    // In between, floor(life x 0x80).
    if (!c.flags && !c.drawFlags) {
      for (size_t j = 0; j < drops.size(); ++j)
        EXPECT_EQ(v[2 * j].color >> 24, (uint32_t)std::floor(drops[j].life * 128));
    }
  }
}

TEST_F(GrStreak, BoundsAreTheUnionOfTheEmittersBoxes) {
  HGrStreak s = Make();
  ASSERT_EQ(GrStreakAddEmitter(s, 1, 0.1f, 1, 0), 0);
  ASSERT_EQ(GrStreakAddEmitter(s, 1, 0.1f, 1, 0), 1);
  // A reference into the object, so it shows the result of each bounds update below.
  const GrBound &bound = IGrStreakFromHandle(s)->m_bound;
  // Nothing updated yet: an empty bound, not one of infinities.
  GrStreakUpdateBounds(s);
  EXPECT_EQ(bound.m_sphereRadius, 0);
  EXPECT_EQ(bound.m_center[0], 0);
  const float a0[3] = {-2, 0, 0};
  const float a1[3] = {4, 3, 6};
  Step(s, 0, 0, a0);
  Step(s, 1, 0, a1);
  GrStreakUpdateBounds(s);
  // Step puts edge B one unit higher, so the boxes together span (-2, 0, 0) to (4, 4, 6).
  const float center[3] = {1, 2, 3};
  const float extent[3] = {3, 2, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(bound.m_center[i], center[i]);
    EXPECT_FLOAT_EQ(bound.m_boxExtent[i], extent[i]);
  }
}

//----------------------------------------------------------------------------
// Records from files

TEST_F(GrStreak, BadRecordsFailTheEmitter) {
  struct Case {
    const char *what;
    float lifeTime, period, uScale;
  } cases[] = {
      {"no period", 1, 0, 1},
      {"negative period", 1, -1, 1},
      {"period not a number", 1, NAN, 1},
      {"no lifetime", 0, 0.1f, 1},
      {"endless lifetime", INFINITY, 0.1f, 1},
      {"texture scale not a number", 1, 0.1f, NAN},
      {"more drops than 16-bit indices reach", 1, 1e-5f, 1},
  };
  HGrStreak s = Make();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // NaN is refused as well, since it fails every comparison. A period of 1e-5 would need about
    // 100003 ring entries, and all emitters together may have 32768.
    EXPECT_EQ(GrStreakAddEmitter(s, c.lifeTime, c.period, c.uScale, 0), -1);
  }
  EXPECT_EQ(Obj(s)->m_emitters.Count(), 0u);
  // The rings of all emitters together stay within the indices too.
  EXPECT_EQ(GrStreakAddEmitter(s, 1, 1.0f / 20000, 1, 0), 0);
  // The first ring took about 20003 of the 32768 entries, so a second of that size no longer fits.
  EXPECT_EQ(GrStreakAddEmitter(s, 1, 1.0f / 20000, 1, 0), -1);
  // About 12003 entries still fit. The refused emitter used up neither room nor an index, so this
  // one gets index 1.
  EXPECT_EQ(GrStreakAddEmitter(s, 1, 1.0f / 12000, 1, 0), 1);
}

TEST_F(GrStreakDeathTest, StaleCountsAndBadIndicesAssert) {
  HGrStreak s = Make();
  ASSERT_EQ(GrStreakAddEmitter(s, 1, 0.1f, 1, 0), 0);
  Step(s, 0, 0, ZERO);
  CGrDynamic *g = IGrStreakFromHandle(s);
  // Room for the four vertices that the first call claims, although the single cross-section has
  // just two.
  CloudVertex v[4];
  uint16_t ix[6];
  GrMatrix m;
  GrMatrixIdentity(&m);
  uint32_t transformed = 0;
  EXPECT_DEATH(g->Fill(4, v, 0x109, 0, ix, &m, &m, &transformed, 0), "vertexCount ==");
  // The vertex count is right this time, because Fill checks it before the format.
  EXPECT_DEATH(g->Fill(2, v, 0x009, 0, ix, &m, &m, &transformed, 0), "vertexFvf ==");
  EXPECT_DEATH(Step(s, 1, 0, ZERO), "emitter < m_emitters");
  const uint32_t color = 0;
  EXPECT_DEATH(GrStreakSetColor(s, 1, &color), "emitter < m_emitters");
}

}  // namespace
