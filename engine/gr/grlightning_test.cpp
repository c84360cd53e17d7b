/*
 * Exercises lightning objects through the public calls and checks the result in their internal
 * state and in the vertices they write. The fixture makes a recording device, seeds the random
 * sequence and closes the objects made; MakePair sets up the usual one source and one target, and
 * Draw calls Fill directly with buffers of the reported sizes. Starting timers and shapes are
 * random, so several tests check ranges or sets instead of single values. Some write a timer or an
 * age straight into the object to reach a state at once.
 */
#include "engine/gr/grlightning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "base/rtl/random.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlightning_internal.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/testing/grrecord.h"

namespace {

const float ORIGIN[3] = {0, 0, 0};
// A range of zero size puts a bolt's end exactly on the endpoint's position, so coordinates can be
// checked directly.
const GrCloudRange POINT = {0, 0};
// Equal limits take the chance out of lifetimes: each bolt lives one second.
const GrCloudRange LIFE = {1, 1};

// The defaults give a straight, still bolt with one inner point, so a test shows only the values
// it depends on.
struct Params {
  GrCloudRange lifetime = LIFE;
  float flickerRate = 0;
  uint32_t numSegments = 1;
  float scrollRate = 0;
  float textureLength = 5;
  float halfWidth = 1;
  float jitter = 0;
  uint32_t flags = 0;
};

// A recording device, a fixed random sequence and the objects a test made.
class GrLightning : public testing::Test {
protected:
  void SetUp() override {
    // The device is made before the lightning objects, and TearDown closes it after them.
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    RandomSeed(4242, 77);
  }
  void TearDown() override {
    for (HGrLightning l : made)
      HandleClose(l);
    HandleClose(device);
  }
  HGrLightning Make(const Params &p = Params()) {
    HGrLightning l = GrLightningCreate(0, &p.lifetime, p.flickerRate, p.numSegments, p.scrollRate,
                                       p.textureLength, p.halfWidth, p.jitter, p.flags);
    // A refused object is not recorded, so TearDown has no null handle to close.
    if (l)
      made.push_back(l);
    return l;
  }
  // A point source at the origin aimed at one point target at `at`.
  HGrLightning MakePair(const Params &p, float period, const float at[3]) {
    HGrLightning l = Make(p);
    // The source comes first and its mask already names all 32 target bits, so it can hit the
    // target added after it.
    EXPECT_EQ(GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, period, &POINT, ORIGIN, ~0u), 0);
    EXPECT_EQ(GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, &POINT, at), 0);
    return l;
  }
  static CGrLightning *Obj(HGrLightning l) { return IGrLightningResolve(l); }
  static uint32_t Bolts(HGrLightning l) { return Obj(l)->m_bolts.Count(); }
  // Vertices and indices seen from an eye at `eye` with an identity object.
  static void Draw(HGrLightning l, std::vector<CloudVertex> *v, std::vector<uint16_t> *ix,
                   const float eye[3], uint32_t drawFlags = 0) {
    CGrDynamic *g = IGrLightningFromHandle(l);
    GrMatrix object, view;
    GrMatrixIdentity(&object);
    GrMatrixIdentity(&view);
    // A view matrix that shifts the world by -eye is the one whose inverse takes the origin back
    // to eye, the point Fill works out.
    for (int i = 0; i < 3; ++i)
      view.m[i][3] = -eye[i];
    v->assign(g->GetVertexCount(), CloudVertex{});
    ix->assign(g->GetIndexCount(), 0);
    // Starts at a value other than 0, so the check below shows that Fill wrote it.
    uint32_t transformed = 7;
    g->Fill((uint32_t)v->size(), v->data(), g->GetVertexFvf(), (uint32_t)ix->size(), ix->data(),
            &object, &view, &transformed, drawFlags);
    EXPECT_EQ(transformed, 0u);
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  std::vector<HGrLightning> made;
};
using GrLightningDeathTest = GrLightning;

//----------------------------------------------------------------------------
// Geometry

TEST_F(GrLightning, OneSegmentBoltIsTwoTrianglesFacingTheEye) {
  // The bolt runs along +X with the eye above its middle on +Z. The side vector is then +Y, which
  // puts the middle pair at y = 1 and y = -1 for a half width of 1.
  const float target[3] = {10, 0, 0};
  HGrLightning l = MakePair(Params(), 0.5f, target);
  EXPECT_EQ(IGrLightningFromHandle(l)->GetVertexFvf(), 0x109u);
  // The source's timer starts below its period: half a second fires once.
  EXPECT_EQ(GrLightningUpdate(l, 0.5f, 1, 1), 1u);
  ASSERT_EQ(Bolts(l), 1u);

  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  const float eye[3] = {5, 0, 10};
  Draw(l, &v, &ix, eye);
  ASSERT_EQ(v.size(), 4u);
  ASSERT_EQ(ix.size(), 6u);
  // Start tip, the pair at the middle across the view, end tip; the
  // texture runs one repeat per 5 units.
  struct Expect {
    float x, y, tu, tv;
  } expect[4] = {{0, 0, 0, 0.5f}, {5, 1, 1, 0}, {5, -1, 1, 1}, {10, 0, 2, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The side vector is normalised by the fast reciprocal square root.
    EXPECT_NEAR(v[i].position[0], expect[i].x, 1e-5);
    // Y alone carries the side vector and its approximate scaling, hence the wider tolerance.
    EXPECT_NEAR(v[i].position[1], expect[i].y, 1.0 / 128);
    EXPECT_NEAR(v[i].position[2], 0, 1e-5);
    EXPECT_FLOAT_EQ(v[i].uv[0], expect[i].tu);
    EXPECT_FLOAT_EQ(v[i].uv[1], expect[i].tv);
    EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
  }
  // With one inner point there are just the two tip triangles, and they share the edge between
  // vertices 1 and 2.
  EXPECT_EQ(ix, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
}

TEST_F(GrLightning, IndicesStitchEveryBoltOnItsOwnVertices) {
  Params p;
  p.numSegments = 3;
  const float target[3] = {0, 8, 0};
  HGrLightning l = MakePair(p, 0.5f, target);
  // Each step equals the period, so each fires one bolt. The first is 0.5 s old after the second
  // step and lives for 1 s, so both are there to draw.
  GrLightningUpdate(l, 0.5f, 1, 1);
  GrLightningUpdate(l, 0.5f, 1, 1);
  ASSERT_EQ(Bolts(l), 2u);
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  const float eye[3] = {0, 0, 20};
  Draw(l, &v, &ix, eye);
  ASSERT_EQ(v.size(), 16u);
  // Three inner points give 8 vertices and 18 indices: the start tip, two gaps of two triangles
  // and the end tip. The second bolt repeats the pattern 8 higher.
  const std::vector<uint16_t> bolt = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7};
  ASSERT_EQ(ix.size(), 2 * bolt.size());
  for (size_t i = 0; i < bolt.size(); ++i) {
    EXPECT_EQ(ix[i], bolt[i]);
    EXPECT_EQ(ix[bolt.size() + i], bolt[i] + 8);
  }
}

TEST_F(GrLightning, DisplacementStaysWithinTheJitterAndEndsPinned) {
  Params p;
  p.numSegments = 7;
  p.jitter = 0.25f;
  p.flickerRate = 20;
  const float target[3] = {0, 0, 10};
  HGrLightning l = MakePair(p, 0.01f, target);
  GrLightningUpdate(l, 0.1f, 1, 1);
  ASSERT_GT(Bolts(l), 0u);
  bool bent = false;
  for (uint32_t b = 0; b < Bolts(l); ++b) {
    const float *o = Obj(l)->m_bolts[b].offsets;
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1], 0);
    // Seven inner points and two ends make points 0 to 8, so floats 16 and 17 belong to the last
    // end.
    EXPECT_EQ(o[16], 0);
    EXPECT_EQ(o[17], 0);
    // Halving the span each level, the displacements add up to at most
    // jitter x (1 + 1/2 + 1/4 ...) times the whole span.
    for (int i = 2; i < 16; ++i) {
      // The levels add up to 0.25 x (8/7 + 4/7 + 2/7) = 0.5, below the 0.57 allowed here.
      EXPECT_LE(std::fabs(o[i]), 2 * p.jitter * 8 / 7);
      bent |= o[i] != 0;
    }
  }
  EXPECT_TRUE(bent);
}

TEST_F(GrLightning, ColourFollowsTheRampAndHalvesWhenDimmed) {
  Params p;
  p.lifetime = {2, 2};
  const float target[3] = {4, 0, 0};
  HGrLightning l = MakePair(p, 0.5f, target);
  // 2 s at 60 a second would be 121 entries; bolts keep 16.
  const float times[2] = {0, 2};
  const uint32_t colors[2] = {0xFF000000, 0x0000FF00};
  GrLightningSetColorRamp(l, 2, times, colors);
  ASSERT_EQ(Obj(l)->colorTable.Count(), 16u);
  // 15 steps over the 2 s life make 7.5 entries a second.
  EXPECT_FLOAT_EQ(Obj(l)->rampRate, 7.5f);
  EXPECT_EQ(Obj(l)->colorTable[15], 0x0000FF00u);

  GrLightningUpdate(l, 0.5f, 1, 1);
  ASSERT_EQ(Bolts(l), 1u);
  // Setting the age directly saves updates that might fire or drop bolts.
  Obj(l)->m_bolts[0].age = 1;  // entry round(7.5) = 8 of 15 steps
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  const float eye[3] = {0, 0, 10};
  Draw(l, &v, &ix, eye);
  const uint32_t mid = Obj(l)->colorTable[8];
  EXPECT_EQ(mid, 0x77008800u);  // 255 x 7/15 = 119, 255 x 8/15 = 136
  for (const CloudVertex &x : v)
    EXPECT_EQ(x.color, mid);
  Draw(l, &v, &ix, eye, 0x2000);
  // Alpha is halved with the colours: 0x77 (119) becomes 0x3B (59), and 0x88 becomes 0x44.
  EXPECT_EQ(v[0].color, 0x3B004400u);

  // One key colours every bolt alike.
  const uint32_t red = 0xFFFF0000;
  // The two-key table is replaced, which shows that a shorter ramp also resets the rate.
  GrLightningSetColorRamp(l, 1, times, &red);
  EXPECT_EQ(Obj(l)->colorTable.Count(), 1u);
  EXPECT_EQ(Obj(l)->rampRate, 0);
}

//----------------------------------------------------------------------------
// Firing, ageing and moving

TEST_F(GrLightning, AStallFiresAtMostOneSecondOfBolts) {
  // Whatever the starting timer, 3 s count as 1 s: two bolts of a 0.5 s
  // source at most, never six.
  const float target[3] = {1, 0, 0};
  // Several seeds try different starting timers. A timer of 0 plus the capped second fires once,
  // because a timer equal to the period does not fire; any later start fires twice.
  for (uint32_t seed : {1u, 2u, 99u, 1234u, 65535u}) {
    SCOPED_TRACE(seed);
    RandomSeed(seed, seed * 7);
    Params p;
    // Long enough that no bolt dies, so the count of live bolts is the count of shots.
    p.lifetime = {10, 10};
    HGrLightning l = MakePair(p, 0.5f, target);
    GrLightningUpdate(l, 3, 1, 1);
    EXPECT_GE(Bolts(l), 1u);
    EXPECT_LE(Bolts(l), 2u);
  }
  // Bolts age by the capped step too: one of 1.5 s outlives a 3 s stall.
  Params p;
  p.lifetime = {1.5f, 1.5f};
  HGrLightning l = MakePair(p, 0.5f, target);
  GrLightningUpdate(l, 0.5f, 1, 1);
  ASSERT_EQ(Bolts(l), 1u);
  // Both masks are 0, so nothing new fires and only ageing is tested.
  EXPECT_EQ(GrLightningUpdate(l, 3, 0, 0), 1u);
  EXPECT_FLOAT_EQ(Obj(l)->m_bolts[0].age, 1);
}

TEST_F(GrLightning, PeriodsAreFlooredSoNoUpdateLoopsWithoutBound) {
  const float target[3] = {1, 0, 0};
  Params p;
  p.lifetime = {10, 10};
  HGrLightning l = MakePair(p, 0, target);
  EXPECT_FLOAT_EQ(Obj(l)->m_sources[0].period, GR_LIGHTNING_MIN_PERIOD);
  GrLightningUpdate(l, 1, 1, 1);
  // One second at 0.01 s is about 100 shots; the starting timer and float rounding can shift that
  // by one.
  EXPECT_LE(Bolts(l), 101u);
  EXPECT_GE(Bolts(l), 99u);

  // A period set to 0, below 0 or not a number later takes the same floor,
  // and a timer grown under a huge period cannot run away once it drops.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  GrLightningSetSource(l, 0, GR_LIGHTNING_SHAPE_SPHERE, 1e30f, &POINT, ORIGIN, ~0u);
  // Written directly, since updates of at most a second could not bring the timer this far. Only
  // the first pass of the loop meets it, as its update already cuts the timer down to a remainder.
  Obj(l)->m_sources[0].timer = 9e29f;
  for (float period : {0.0f, -5.0f, nan}) {
    SCOPED_TRACE(period);
    GrLightningSetSource(l, 0, GR_LIGHTNING_SHAPE_SPHERE, period, &POINT, ORIGIN, ~0u);
    EXPECT_FLOAT_EQ(Obj(l)->m_sources[0].period, GR_LIGHTNING_MIN_PERIOD);
    GrLightningUpdate(l, 0.001f, 1, 1);
    EXPECT_LE(Obj(l)->m_sources[0].timer, GR_LIGHTNING_MIN_PERIOD);
  }
  // No time at all for steps that are negative or not a number.
  uint32_t before = Bolts(l);
  // Both steps count as 0, and a timer at or below its period stays there, so no shot is due.
  for (float dt : {-1.0f, nan}) {
    GrLightningUpdate(l, dt, 1, 1);
    EXPECT_EQ(Bolts(l), before);
  }
}

TEST_F(GrLightning, TargetsAreChosenAmongThoseBothMasksAllow) {
  // A target can be hit only if it is in both masks and exists, so each expected set is the
  // intersection of the three.
  struct Case {
    uint32_t sourceMask;  // targets the source may hit
    uint32_t updateMask;  // targets the update lets be hit
    std::set<uint32_t> hit;
  } cases[] = {
      {0x7, 0x7, {0, 1, 2}},
      {0x5, ~0u, {0, 2}},
      {0x7, 0x2, {1}},
      {0x3, 0x4, {}},
      {0x8, ~0u, {}},  // no fourth target
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sourceMask);
    Params p;
    p.lifetime = {10, 10};
    HGrLightning l = Make(p);
    // The shortest period gives about 100 shots in the single update, enough that an allowed
    // target is very unlikely to be missed.
    ASSERT_EQ(GrLightningAddSource(l, 2, 0.01f, &POINT, ORIGIN, c.sourceMask), 0);
    for (int t = 0; t < 3; ++t) {
      // Targets stand at x = 1, 2 and 3, so the end of a bolt tells which one it reached and can
      // be compared with targetIndex.
      const float at[3] = {(float)t + 1, 0, 0};
      ASSERT_EQ(GrLightningAddTarget(l, 2, &POINT, at), t);
    }
    // Mask bits of sources that do not exist are ignored.
    GrLightningUpdate(l, 1, ~0u, c.updateMask);
    std::set<uint32_t> hit;
    for (uint32_t b = 0; b < Bolts(l); ++b) {
      const LightningBolt &bolt = Obj(l)->m_bolts[b];
      hit.insert(bolt.targetIndex);
      EXPECT_FLOAT_EQ(bolt.end[0], (float)bolt.targetIndex + 1);
    }
    // For cases without a common target the set is empty because no bolt was made at all.
    EXPECT_EQ(hit, c.hit);
  }
}

TEST_F(GrLightning, EndpointsLieOnTheirShapes) {
  const GrCloudRange ring = {2, 3};
  const float source[3] = {0, 0, 0};
  // The target lies straight up the Z axis, so the sign of z shows whether an end leans toward the
  // other.
  const float target[3] = {0, 0, 50};
  struct Case {
    uint32_t shape;
  } cases[] = {{GR_LIGHTNING_SHAPE_DISC}, {GR_LIGHTNING_SHAPE_HEMISPHERE},
               {GR_LIGHTNING_SHAPE_SPHERE}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shape);
    Params p;
    p.lifetime = {10, 10};
    HGrLightning l = Make(p);
    GrLightningAddSource(l, c.shape, 0.01f, &ring, source, 1);
    GrLightningAddTarget(l, c.shape, &ring, target);
    GrLightningUpdate(l, 1, 1, 1);
    ASSERT_GT(Bolts(l), 50u);
    bool below = false;
    for (uint32_t b = 0; b < Bolts(l); ++b) {
      const LightningBolt &bolt = Obj(l)->m_bolts[b];
      float s[3], e[3];
      for (int i = 0; i < 3; ++i) {
        s[i] = bolt.start[i] - source[i];
        e[i] = bolt.end[i] - target[i];
      }
      for (const float *d : {s, e}) {
        float r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The slack allows for small errors in the computed lengths.
        EXPECT_GE(r, 2 - 0.02f);
        EXPECT_LE(r, 3 + 0.02f);
      }
      if (c.shape == GR_LIGHTNING_SHAPE_DISC) {
        EXPECT_EQ(s[2], 0);
        EXPECT_EQ(e[2], 0);
      }
      if (c.shape == GR_LIGHTNING_SHAPE_HEMISPHERE) {
        // Each end leans toward the other.
        EXPECT_GE(s[2], 0);
        EXPECT_LE(e[2], 0);
      }
      below |= s[2] < 0;
    }
    // Disc starts have z = 0 and hemisphere starts z >= 0. Only a full sphere puts some of the
    // many starts below.
    EXPECT_EQ(below, c.shape == GR_LIGHTNING_SHAPE_SPHERE);
  }
}

TEST_F(GrLightning, BoltsDieAfterTheirLifetimeAndLeaveTheirBuffers) {
  Params p;
  p.lifetime = {0.3f, 0.3f};
  const float target[3] = {0, 5, 0};
  HGrLightning l = MakePair(p, 0.25f, target);
  EXPECT_EQ(GrLightningUpdate(l, 0.25f, 1, 1), 1u);
  ASSERT_EQ(Bolts(l), 1u);
  // Only the address is kept, to recognise the buffer when it comes back.
  const float *buffer = Obj(l)->m_bolts[0].offsets;
  // Sources off: the bolt ages out and its buffer waits for the next one.
  EXPECT_EQ(GrLightningUpdate(l, 0.2f, 0, 1), 1u);
  // The bolt reaches 0.4 s here, past its 0.3 s; after the step before it was at 0.2 s and still
  // alive.
  EXPECT_EQ(GrLightningUpdate(l, 0.2f, 0, 1), 0u);
  EXPECT_EQ(Bolts(l), 0u);
  ASSERT_EQ(Obj(l)->freeOffsets.Count(), 1u);
  // The source's timer stood still while it was masked off. This step is 0.05 s longer than the
  // period, so a starting timer above 0.2 would fire twice: the single bolt depends on the seed.
  GrLightningUpdate(l, 0.3f, 1, 1);
  ASSERT_EQ(Bolts(l), 1u);
  EXPECT_EQ(Obj(l)->m_bolts[0].offsets, buffer);
  EXPECT_EQ(Obj(l)->freeOffsets.Count(), 0u);
}

TEST_F(GrLightning, BoundsCoverTheLiveBolts) {
  const float target[3] = {4, -2, 6};
  HGrLightning l = MakePair(Params(), 0.5f, target);
  GrLightningUpdate(l, 0.5f, 1, 1);
  // Bounds are taken before new bolts fire: the next update shows it.
  GrLightningUpdate(l, 0.01f, 0, 0);
  const GrBound &bound = IGrLightningFromHandle(l)->m_bound;
  // Halfway between the ends (0, 0, 0) and (4, -2, 6), with half the distance on each axis as the
  // extent.
  const float center[3] = {2, -1, 3};
  const float extent[3] = {2, 1, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(bound.m_center[i], center[i]);
    EXPECT_FLOAT_EQ(bound.m_boxExtent[i], extent[i]);
  }
}

TEST_F(GrLightning, MovingEndpointsDragTheirBoltsAndKeepTheirShapes) {
  Params p;
  p.numSegments = 4;
  p.jitter = 0.2f;
  p.lifetime = {5, 5};
  const float target[3] = {10, 0, 0};
  HGrLightning l = MakePair(p, 0.5f, target);
  GrLightningUpdate(l, 0.5f, 1, 1);
  ASSERT_EQ(Bolts(l), 1u);
  // Copying the bolt copies only the pointer to its offsets, so the 12 floats (4 inner points and
  // 2 ends) are saved separately.
  const LightningBolt before = Obj(l)->m_bolts[0];
  const std::vector<float> shape(before.offsets, before.offsets + 12);

  const float movedTarget[3] = {10, 3, 1};
  const float movedSource[3] = {-1, 0, 2};
  GrLightningSetTarget(l, 0, 2, &POINT, movedTarget);
  // The source moves from the origin, so the shift of the bolt's start is movedSource itself.
  GrLightningSetSource(l, 0, 2, 0.5f, &POINT, movedSource, ~0u);
  const LightningBolt &after = Obj(l)->m_bolts[0];
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(after.end[i], before.end[i] + movedTarget[i] - target[i]);
    EXPECT_FLOAT_EQ(after.start[i], before.start[i] + movedSource[i]);
  }
  // Without flicker the shape stays for the bolt's whole life.
  GrLightningUpdate(l, 1, 0, 0);
  // The bolt is now 2 s old out of 5, so it is still in slot 0 and the reference after still reads
  // it.
  GrLightningUpdate(l, 1, 0, 0);
  ASSERT_EQ(Bolts(l), 1u);
  EXPECT_EQ(std::vector<float>(after.offsets, after.offsets + 12), shape);
}

TEST_F(GrLightning, FlickerReshapesOncePerPeriod) {
  Params p;
  p.numSegments = 2;
  p.jitter = 0.5f;
  p.lifetime = {5, 5};
  p.flickerRate = 4;  // every 0.25 s
  const float target[3] = {10, 0, 0};
  HGrLightning l = MakePair(p, 0.5f, target);
  // Reshaping comes before firing within an update, so the new bolt keeps the shape it was fired
  // with while the timer is set back to 0.25.
  GrLightningUpdate(l, 0.5f, 1, 1);  // the first reshaping is due too
  ASSERT_EQ(Bolts(l), 1u);
  // A reshaping writes into the same buffer, so o goes on showing the current shape while first
  // holds a copy of the old one.
  const float *o = Obj(l)->m_bolts[0].offsets;
  std::vector<float> first(o, o + 8);
  EXPECT_FLOAT_EQ(Obj(l)->flickerTimer, 0.25f);
  // 0.05 s short of the next reshaping.
  GrLightningUpdate(l, 0.2f, 0, 0);
  EXPECT_EQ(std::vector<float>(o, o + 8), first);
  float value = Obj(l)->flickerValue;
  EXPECT_GE(value, -1);
  EXPECT_LE(value, 1);
  // A long frame reshapes once, with no catch-up.
  GrLightningUpdate(l, 1, 0, 0);
  EXPECT_NE(std::vector<float>(o, o + 8), first);
  EXPECT_FLOAT_EQ(Obj(l)->flickerTimer, 0.25f);
}

//----------------------------------------------------------------------------
// Records from files

TEST_F(GrLightning, BadRecordsFailTheEffect) {
  struct Case {
    const char *what;
    Params p;
  } cases[] = {
      {"no inner point", [] { Params p; p.numSegments = 0; return p; }()},
      {"more than 16-bit indices reach", [] { Params p; p.numSegments = 40000; return p; }()},
      {"no texture length", [] { Params p; p.textureLength = 0; return p; }()},
      {"negative texture length", [] { Params p; p.textureLength = -1; return p; }()},
      {"jitter not a number", [] { Params p; p.jitter = NAN; return p; }()},
      {"lifetime min above max", [] { Params p; p.lifetime = {2, 1}; return p; }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Make(c.p), nullptr);
  }

  HGrLightning l = Make();
  ASSERT_NE(l, nullptr);
  const GrCloudRange backwards = {3, 1};
  const float far[3] = {NAN, 0, 0};
  // 3 is the first value past the known shapes. The next two calls have a valid shape, so they
  // reach the range and position checks.
  EXPECT_EQ(GrLightningAddSource(l, 3, 1, &POINT, ORIGIN, 1), -1);
  EXPECT_EQ(GrLightningAddSource(l, 0, 1, &backwards, ORIGIN, 1), -1);
  EXPECT_EQ(GrLightningAddSource(l, 0, 1, &POINT, far, 1), -1);
  EXPECT_EQ(GrLightningAddTarget(l, 7, &POINT, ORIGIN), -1);
  EXPECT_EQ(Obj(l)->m_sources.Count(), 0u);
  for (int32_t t = 0; t < 32; ++t)
    ASSERT_EQ(GrLightningAddTarget(l, 0, &POINT, ORIGIN), t);
  // Valid in itself and refused only because all 32 places are taken.
  EXPECT_EQ(GrLightningAddTarget(l, 0, &POINT, ORIGIN), -1);
  EXPECT_EQ(Obj(l)->m_targets.Count(), 32u);

  // A refused move leaves the endpoint as it was.
  ASSERT_EQ(GrLightningAddSource(l, 1, 1, &POINT, ORIGIN, 1), 0);
  const float there[3] = {5, 5, 5};
  // The shape is bad here and the range in the next call; the position is good in both, so a
  // partial store would show up as a 5.
  GrLightningSetSource(l, 0, 9, 1, &POINT, there, 1);
  GrLightningSetTarget(l, 0, 2, &backwards, there);
  EXPECT_EQ(Obj(l)->m_sources[0].shape, 1u);
  EXPECT_EQ(Obj(l)->m_sources[0].position[0], 0);
  EXPECT_EQ(Obj(l)->m_targets[0].position[0], 0);

  // Ramp keys out of order change nothing.
  const float times[2] = {1, 0};
  const uint32_t colors[2] = {1, 2};
  GrLightningSetColorRamp(l, 2, times, colors);
  GrLightningSetColorRamp(l, 0, times, colors);
  // The single white entry from creation is still there after both refusals.
  EXPECT_EQ(Obj(l)->colorTable.Count(), 1u);
  EXPECT_EQ(Obj(l)->colorTable[0], 0xFFFFFFFFu);
}

TEST_F(GrLightning, BoltsStopWhereSixteenBitIndicesEnd) {
  // 2 x 16383 + 2 = 32768 vertices a bolt: two fit, a third would not.
  Params p;
  p.numSegments = 16383;
  p.lifetime = {10, 10};
  const float target[3] = {1, 0, 0};
  HGrLightning l = MakePair(p, 0.01f, target);
  // About 100 shots fall due, but a third bolt would need 98304 vertices, so the rest are dropped.
  GrLightningUpdate(l, 1, 1, 1);
  EXPECT_EQ(Bolts(l), 2u);
  EXPECT_EQ(IGrLightningFromHandle(l)->GetVertexCount(), 65536u);
}

TEST_F(GrLightningDeathTest, StaleCountsAndBadIndicesAssert) {
  const float target[3] = {1, 0, 0};
  HGrLightning l = MakePair(Params(), 0.5f, target);
  GrLightningUpdate(l, 0.5f, 1, 1);
  CGrDynamic *g = IGrLightningFromHandle(l);
  // Room for two bolts while only one lives, so 8 and 12 are the counts a caller would hold from a
  // different frame.
  CloudVertex v[8];
  uint16_t ix[12];
  GrMatrix m;
  GrMatrixIdentity(&m);
  uint32_t transformed = 0;
  EXPECT_DEATH(g->Fill(8, v, 0x109, 12, ix, &m, &m, &transformed, 0), "vertexCount ==");
  // The counts are right for one bolt this time, leaving the vertex format as the only mismatch.
  EXPECT_DEATH(g->Fill(4, v, 0x009, 6, ix, &m, &m, &transformed, 0), "vertexFvf ==");
  // Only index 0 exists for sources and targets. Each death check runs in a child process, so the
  // object is intact for the next one.
  EXPECT_DEATH(GrLightningSetSource(l, 1, 0, 1, &POINT, ORIGIN, 1), "index < m_sources");
  EXPECT_DEATH(GrLightningSetTarget(l, 1, 0, &POINT, ORIGIN), "index < m_targets");
}

}  // namespace
