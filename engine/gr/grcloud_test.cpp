/*
 * Exercises particle clouds from creation to drawn vertices: ramps, flipbooks, emission, motion,
 * obstacles, refused values and mesh emitters. Tests drive a cloud through its public calls, then
 * read its particle, table and emitter arrays directly through the internal object. Particles
 * arrive either by being placed in the array by hand, which gives exact numbers to check, or by
 * emission during an update, where mostly ranges are checked. Drawing tests ask the cloud for its
 * vertex and index counts, fill buffers of just that size and inspect them. The fixture supplies a
 * device, a fixed random seed and an identity world transform, and closes the clouds before the
 * device.
 */
#include "engine/gr/grcloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/random.h"
#include "engine/gr/grcloud_internal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

const float ZERO[3] = {0, 0, 0};
// GrCloudRange is a minimum and a maximum, so {2, 1} is inverted. The internal CloudRange is a
// minimum and an extent, so there {2, 1} means 2 to 3.
const GrCloudRange NONE = {0, 0};
// Serves as the mass range of the emitters here; a mass range that starts at 0 is refused.
const GrCloudRange ONE = {1, 1};

// A recording device, a fixed random sequence and the clouds a test made.
class GrCloud : public testing::Test {
protected:
  // The fixed seed makes the emitted positions and submodel choices repeat from run to run.
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    RandomSeed(12345, 678);
    // A save point of our own, so that the world transform is left as
    // the test found it for the tests that follow in this process.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  }
  // Undoes SetUp: the clouds go first, while their device still exists, and the pop restores the
  // world transform that was saved there.
  void TearDown() override {
    for (HGrCloud c : made)
      HandleClose(c);
    HandleClose(device);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  // Returns null when creation is refused, which the tests of bad values rely on. Only real
  // handles are remembered, so TearDown has no null to close.
  HGrCloud Make(GrCloudRange lifetime, uint32_t flags = 0, const float accel[3] = ZERO,
                float drag = 0, float size = 1) {
    // No rebirth here: probability 0 goes with a null rebirth cloud, while a nonzero probability
    // with a null cloud is refused.
    HGrCloud cloud = GrCloudCreate(0, size, ZERO, accel, drag, &lifetime, 0, nullptr, flags);
    if (cloud)
      made.push_back(cloud);
    return cloud;
  }
  // An emitter at the origin with no spread: every particle starts at the
  // emitter with velocity v.
  int32_t AddPoint(HGrCloud cloud, float period, const float v[3] = ZERO) {
    // The ranges after the velocity are inherit, radial, random and mass. The result is the
    // emitter's index, or -1 when the emitter is refused.
    return GrCloudAddEmitter(cloud, GR_CLOUD_EMITTER_SPHERE, period, &NONE, v, &NONE, &NONE,
                             &NONE, &ONE);
  }
  static CGrCloud *Obj(HGrCloud cloud) { return IGrCloudResolve(cloud); }
  static uint32_t Count(HGrCloud cloud) { return Obj(cloud)->m_particleArray.Count(); }
  // One particle at p with velocity v, as if just born.
  static void Put(HGrCloud cloud, const float p[3], const float v[3], float lifetime = 100) {
    // Values follow the field order of CloudParticle. The acceleration is zero even if the cloud
    // has one, so a test that wants gravity must set it on the particle itself.
    CloudParticle particle = {{p[0], p[1], p[2]}, {v[0], v[1], v[2]}, {0, 0, 0}, 1, 0,
                              lifetime, 0};
    Obj(cloud)->m_particleArray.Add(particle);
  }
  // The cloud's vertices and indices for an identity object and view.
  static void Draw(HGrCloud cloud, std::vector<CloudVertex> *v, std::vector<uint16_t> *ix,
                   uint32_t drawFlags = 0, const GrMatrix *object = nullptr) {
    CGrDynamic *g = IGrCloudFromHandle(cloud);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    // Both counts are taken right before Fill, which asserts that they match the cloud's present
    // particles. A particle added in between would make them stale.
    v->assign(g->GetVertexCount(), CloudVertex{});
    ix->assign(g->GetIndexCount(), 0);
    // Starts at 0 so that the 1 expected below must have been written by Fill.
    uint32_t transformed = 0;
    // The view is the identity, so the vertices come out in world space and tests can compare them
    // with particle positions directly.
    g->Fill((uint32_t)v->size(), v->data(), g->GetVertexFvf(), (uint32_t)ix->size(), ix->data(),
            object ? object : &identity, &identity, &transformed, drawFlags);
    EXPECT_EQ(transformed, 1u);
  }

  // As a member it is built before SetUp creates the recording device and destroyed after TearDown
  // has closed it.
  GrRecorder rec;
  HGrDevice device = nullptr;
  std::vector<HGrCloud> made;
};
using GrCloudDeathTest = GrCloud;

//----------------------------------------------------------------------------
// Ramps and looks

TEST_F(GrCloud, RampTableLengthFollowsLifetime) {
  // The length is 60 entries a second plus one, up to 256, and the rate is (entries - 1) /
  // lifetime. For 10 s, 601 entries are cut to 256 and the rate drops to 255 / 10 = 25.5. For 4.25
  // s, 255 + 1 just reaches the limit and the rate is still 60.
  struct Case {
    float lifetimeMax;
    uint32_t entries;
    float rate;
  } cases[] = {
      {10, 256, 25.5f},    // capped
      {1, 61, 60},         // 60 a second, plus the entry at age 0
      {0.01f, 1, 0},       // too short for a second entry
      {4.25f, 256, 255 / 4.25f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lifetimeMax);
    // A value no case expects, so the 0 of the one-entry case has to be stored by the call.
    float rate = -1;
    EXPECT_EQ(CloudRampLength(c.lifetimeMax, GR_CLOUD_RAMP_MAX_ENTRIES, &rate), c.entries);
    EXPECT_FLOAT_EQ(rate, c.rate);
  }
  // Through a cloud: a two-key colour ramp builds a table of that length.
  HGrCloud cloud = Make({1, 10});
  // The lifetime runs from 1 to 10 s, and the table is sized for the longest life, 10 s, so that
  // the oldest particle still has an entry.
  const float times[2] = {0, 10};
  const uint32_t colors[2] = {0xFF000000, 0x00FFFFFF};
  GrCloudSetColorRamp(cloud, 2, times, colors);
  EXPECT_EQ(Obj(cloud)->colorTable.Count(), 256u);
  EXPECT_FLOAT_EQ(Obj(cloud)->rampRate, 25.5f);
}

TEST_F(GrCloud, ColourRampInterpolatesEachChannel) {
  // Keys at 0.5 and 1.5 s; the table samples ages j / 60 over a 2 s life.
  HGrCloud cloud = Make({2, 2});
  const float times[2] = {0.5f, 1.5f};
  const uint32_t colors[2] = {0x10FF0080, 0x90008000};
  GrCloudSetColorRamp(cloud, 2, times, colors);
  const TArray<uint32_t> &table = Obj(cloud)->colorTable;
  // 2 s at 60 a second plus the entry at age 0. This is an assert because entry 120 is read below.
  ASSERT_EQ(table.Count(), 121u);
  // Entry j stands for age j / 60, so entry 45 is 0.75 s, a quarter of the way from the key at 0.5
  // to the one at 1.5. Alpha then goes from 0x10 a quarter of 0x80 upward, to 0x30. Ages outside
  // the keys hold the nearest key's colour.
  struct Case {
    uint32_t entry;
    uint32_t color;
  } cases[] = {
      {0, 0x10FF0080},    // before the first key
      {30, 0x10FF0080},   // on it
      {60, 0x50804040},   // halfway: 0x10+0x40, 0xFF/2 rounded, 0x80/2, 0x80/2
      {45, 0x30BF2060},   // a quarter: 0x30, 191.25, 0x20, 0x60
      {90, 0x90008000},   // on the last
      {120, 0x90008000},  // after it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(table[c.entry], c.color);
  }
}

TEST_F(GrCloud, WithoutRampsParticlesAreWhiteAtTheirSize) {
  HGrCloud cloud = Make({5, 5}, GR_CLOUD_QUAD_GEOMETRY, ZERO, 0, 2);
  const float p[3] = {10, 20, 30};
  Put(cloud, p, ZERO);
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  Draw(cloud, &v, &ix);
  ASSERT_EQ(v.size(), 4u);
  ASSERT_EQ(ix.size(), 6u);
  // Corners run from the upper left, with Y up, to the upper right, lower right and lower left.
  // The uv pairs follow the same order with v growing downward.
  const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(v[j].color, 0xFFFFFFFFu);
    // Half the edge (the size, 2) either side of the particle.
    // The edge scale is the fast square root of 1.
    EXPECT_NEAR(v[j].position[0], 10 + corner[j][0], 1e-2);
    EXPECT_NEAR(v[j].position[1], 20 + corner[j][1], 1e-2);
    EXPECT_FLOAT_EQ(v[j].position[2], 30);
    EXPECT_EQ(v[j].uv[0], uv[j][0]);
    EXPECT_EQ(v[j].uv[1], uv[j][1]);
  }
  // Two triangles share the diagonal from corner 1 to corner 3, and both wind the same way.
  EXPECT_EQ(ix, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
  // A dimmed draw halves every channel, alpha too.
  Draw(cloud, &v, &ix, 0x2000);
  // 0xFF halves to 127.5, which is rounded down to 0x7F in each byte.
  EXPECT_EQ(v[0].color, 0x7F7F7F7Fu);
}

TEST_F(GrCloud, RampOrderDecidesTheTables) {
  const float times[3] = {0, 0.5f, 1};
  const float scales[3] = {1, 4, 2};
  const uint32_t colors[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  {
    SCOPED_TRACE("one-key scale, then a colour ramp");
    HGrCloud cloud = Make({1, 1});
    // One key needs no table: its value, 4, replaces the particle size, and the colour ramp that
    // follows must not create a scale table.
    GrCloudSetScaleRamp(cloud, 1, times, scales + 1);
    GrCloudSetColorRamp(cloud, 3, times, colors);
    EXPECT_EQ(Obj(cloud)->colorTable.Count(), 61u);
    EXPECT_EQ(Obj(cloud)->scaleTable.Count(), 0u);
    EXPECT_EQ(Obj(cloud)->particleSize, 4);
  }
  {
    SCOPED_TRACE("one-key colour, then a scale ramp");
    HGrCloud cloud = Make({1, 1});
    GrCloudSetColorRamp(cloud, 1, times, colors + 1);
    EXPECT_EQ(Obj(cloud)->colorTable.Count(), 1u);
    // The scale ramp needs 61 entries, so the single colour has to be repeated to the same length.
    // One rampRate serves both tables, and an age must find an entry in each.
    GrCloudSetScaleRamp(cloud, 3, times, scales);
    const CGrCloud *c = Obj(cloud);
    ASSERT_EQ(c->colorTable.Count(), 61u);
    ASSERT_EQ(c->scaleTable.Count(), 61u);
    for (uint32_t j = 0; j < 61; ++j)
      EXPECT_EQ(c->colorTable[j], 0xFF00FF00u);
    // Entry 15 is age 0.25 s, halfway between scale 1 at 0 s and scale 4 at 0.5 s.
    EXPECT_FLOAT_EQ(c->scaleTable[15], 2.5f);
    EXPECT_EQ(c->particleSize, 4);  // the largest key pads the bounds
  }
  {
    SCOPED_TRACE("a one-key colour ramp with a scale table keeps the length");
    HGrCloud cloud = Make({1, 1});
    GrCloudSetScaleRamp(cloud, 3, times, scales);
    // The reverse order of the case above: a lone colour key must not shrink the colour table
    // below the 61 entries the scale table already has.
    GrCloudSetColorRamp(cloud, 1, times, colors);
    EXPECT_EQ(Obj(cloud)->colorTable.Count(), 61u);
  }
}

TEST_F(GrCloud, ParticleShowsItsAgesEntry) {
  HGrCloud cloud = Make({1, 1}, GR_CLOUD_QUAD_GEOMETRY);
  const float times[2] = {0, 1};
  const float scales[2] = {2, 8};
  const uint32_t colors[2] = {0xFF000000, 0xFF0000FF};
  GrCloudSetColorRamp(cloud, 2, times, colors);
  GrCloudSetScaleRamp(cloud, 2, times, scales);
  const float p[3] = {0, 0, 0};
  Put(cloud, p, ZERO);
  // Halfway through the ramps the blue is 127.5, rounded to 0x80, and the scale is 5, so the upper
  // right corner lies 2.5 from the centre.
  Obj(cloud)->m_particleArray[0].age = 0.5f;  // entry 30
  Put(cloud, p, ZERO);
  // Drawing does not age or remove particles, so this one is still drawn. It takes the last entry:
  // full blue and scale 8, half of which is 4.
  Obj(cloud)->m_particleArray[1].age = 7;  // beyond the table: its last entry
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  Draw(cloud, &v, &ix);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0].color, 0xFF000080u);
  EXPECT_NEAR(v[1].position[0], 2.5f, 2e-2);  // half of 5
  EXPECT_EQ(v[4].color, 0xFF0000FFu);
  EXPECT_NEAR(v[5].position[0], 4, 2e-2);
}

TEST_F(GrCloud, FlipbookShowsTheCellOfTheAge) {
  HGrCloud cloud = Make({5, 5});
  GrCloudSetFlipbook(cloud, 4, 4, 0, 16, 8);
  // The cloud was made without the quad flag, so setting the flipbook turned it on. The single
  // triangles have uv outside 0 to 1, which would reach beyond one cell.
  EXPECT_TRUE(Obj(cloud)->m_flags & GR_CLOUD_QUAD_GEOMETRY);
  const float p[3] = {0, 0, 0};
  // The frame is age times 8, wrapped at 16 frames, and a cell is a quarter of the texture each
  // way. Age 0.375 gives frame 3, the fourth column of the top row; age 1 gives frame 8, the first
  // column of the third row.
  struct Case {
    float age;
    float u0, v0;
  } cases[] = {
      {1, 0, 0.5f},           // cell 8
      {0, 0, 0},              // cell 0
      {0.375f, 0.75f, 0},     // cell 3
      {2.0f, 0, 0},           // 16 frames wrap to cell 0
  };
  for (const Case &c : cases) {
    Put(cloud, p, ZERO);
    // Top is the particle Put has just appended, so the array keeps the order of the cases and
    // case n owns vertices 4n to 4n + 3.
    Obj(cloud)->m_particleArray.Top()->age = c.age;
  }
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  Draw(cloud, &v, &ix);
  for (uint32_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].age);
    EXPECT_FLOAT_EQ(v[4 * n].uv[0], cases[n].u0);
    EXPECT_FLOAT_EQ(v[4 * n].uv[1], cases[n].v0);
    // Vertex 2 is the corner opposite vertex 0, so its uv lies exactly one cell further on in both
    // directions.
    EXPECT_FLOAT_EQ(v[4 * n + 2].uv[0], cases[n].u0 + 0.25f);
    EXPECT_FLOAT_EQ(v[4 * n + 2].uv[1], cases[n].v0 + 0.25f);
  }
  // Cells and frames of zero are refused, the flipbook kept.
  GrCloudSetFlipbook(cloud, 0, 4, 0, 16, 8);
  GrCloudSetFlipbook(cloud, 4, 4, 0, 0, 8);
  EXPECT_EQ(Obj(cloud)->flipbook->flipbookCount, 16u);
}

TEST_F(GrCloud, TrianglesEncloseTheSquare) {
  HGrCloud cloud = Make({5, 5}, 0, ZERO, 0, 2);
  const float p[3] = {1, 2, 3};
  Put(cloud, p, ZERO);
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  GrMatrix object;
  GrMatrixIdentity(&object);
  object.m[0][0] = object.m[1][1] = object.m[2][2] = 0.5f;  // s = 0.5, s' = 1
  // The elements were written by hand, so the flag that says the matrix scales has to be set by
  // hand too.
  object.flags = GR_MATRIX_SCALE;
  Draw(cloud, &v, &ix, 0, &object);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_TRUE(ix.empty());
  // The object matrix takes the particle to (0.5, 1, 1.5), and the edge becomes 2 * 0.5 = 1. The
  // apex lies 1.5 edges above the centre, and the base is 2 edges wide, half an edge below it.
  // Half an edge above the centre the triangle is exactly one edge wide, so it touches the
  // square's upper corners. The uv run beyond 0 to 1 so that the square itself gets exactly that
  // range.
  const float want[3][3] = {{0.5f, 2.5f, 1.5f}, {1.5f, 0.5f, 1.5f}, {-0.5f, 0.5f, 1.5f}};
  const float uv[3][2] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(v[j].position[i], want[j][i], 1e-2);  // fast square root
    EXPECT_EQ(v[j].uv[0], uv[j][0]);
    EXPECT_EQ(v[j].uv[1], uv[j][1]);
  }
}

TEST_F(GrCloud, SortedDrawPutsFarthestFirst) {
  HGrCloud cloud = Make({5, 5}, GR_CLOUD_QUAD_GEOMETRY);
  // The depths are unsorted, with negative values and a repeated 5. Equal depths may come in
  // either order, hence the comparison below allows equality.
  const float depths[] = {3, -7, 12, 0, 5, 5, -1, 9, 2};
  for (float z : depths) {
    const float p[3] = {0, 0, z};
    Put(cloud, p, ZERO);
  }
  std::vector<CloudVertex> v;
  std::vector<uint16_t> ix;
  Draw(cloud, &v, &ix, 0x40000);
  // Looking at the first vertex of each quad is enough, since a quad's corners share the depth of
  // its particle.
  for (uint32_t n = 1; n < std::size(depths); ++n)
    EXPECT_GE(v[4 * (n - 1)].position[2], v[4 * n].position[2]) << n;
}

TEST_F(GrCloudDeathTest, FillWithStaleCountsAsserts) {
  HGrCloud cloud = Make({5, 5}, GR_CLOUD_QUAD_GEOMETRY);
  const float p[3] = {0, 0, 0};
  Put(cloud, p, ZERO);
  CGrDynamic *g = IGrCloudFromHandle(cloud);
  // One particle needs 4 vertices and 6 indices; the buffers hold enough for two, which are the
  // stale counts passed first.
  CloudVertex v[8];
  uint16_t ix[12];
  GrMatrix m;
  GrMatrixIdentity(&m);
  uint32_t transformed;
  // The text is matched against what the dying process prints, so it tells which assert fired. The
  // second call has the right counts and differs only in the vertex format.
  EXPECT_DEATH(g->Fill(8, v, 0x109, 12, ix, &m, &m, &transformed, 0), "vertexCount ==");
  EXPECT_DEATH(g->Fill(4, v, 0x009, 6, ix, &m, &m, &transformed, 0), "vertexFvf ==");
}

//----------------------------------------------------------------------------
// Emission and motion

TEST_F(GrCloud, FirstUpdateEmitsAndLongPausesDoNotFlood) {
  // With a 2 s life and a 0.5 s period about four particles can be alive at once. The bounds of 3
  // to 5 leave room for where the emissions fall within the frame.
  HGrCloud cloud = Make({2, 2});
  ASSERT_EQ(AddPoint(cloud, 0.5f), 0);
  const uint32_t on = 1;
  EXPECT_EQ(GrCloudUpdate(cloud, 0.01f, nullptr, 1, &on), 1u);
  EXPECT_EQ(Count(cloud), 1u);
  // A 30 s pause: particles older than their 2 s life are never made.
  GrCloudUpdate(cloud, 30, nullptr, 1, &on);
  EXPECT_GE(Count(cloud), 3u);
  EXPECT_LE(Count(cloud), 5u);
  // A stall far beyond float precision of the timer ends too.
  GrCloudUpdate(cloud, 1e30f, nullptr, 1, &on);
  EXPECT_LE(Count(cloud), 5u);
  // An emitter whose flag is off keeps its time.
  const uint32_t off = 0;
  // Nothing replaces the particles that die, and 10 s outlasts every 2 s life, so the cloud ends
  // empty.
  GrCloudUpdate(cloud, 10, nullptr, 1, &off);
  EXPECT_EQ(Count(cloud), 0u);
}

TEST_F(GrCloud, TinyPeriodIsBoundedPerUpdate) {
  // The life of 100 s is far longer than the update, so no emission is skipped for age. A period
  // of 1e-30 would ask for some 1e30 particles, and only the limit per update stops it.
  HGrCloud cloud = Make({100, 100});
  ASSERT_EQ(AddPoint(cloud, 1e-30f), 0);
  const uint32_t on = 1;
  GrCloudUpdate(cloud, 1, nullptr, 1, &on);
  EXPECT_EQ(Count(cloud), GR_CLOUD_MAX_EMISSIONS);
}

TEST_F(GrCloud, ParticlesMoveUnderForcesAndDrag) {
  const float gravity[3] = {0, 0, -10};
  HGrCloud cloud = Make({10, 10}, 0, gravity, 0.5f);
  const float p[3] = {0, 0, 100};
  const float v[3] = {4, 0, 0};
  Put(cloud, p, v);
  // Put leaves the particle's acceleration at zero. The velocity of -1 after 0.1 s, not -2, shows
  // that the cloud's own acceleration is not added a second time during the update.
  Obj(cloud)->m_particleArray[0].acceleration[2] = -10;
  GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
  // dv = (a - k v) h; p += (v + dv / 2) h.
  const CloudParticle &q = Obj(cloud)->m_particleArray[0];
  // Along X, dv = (0 - 0.5 * 4) * 0.1 = -0.2, and the particle moves at the mean velocity 3.9 for
  // 0.1 s. Along Z, dv = -1 and the move is -0.05.
  EXPECT_FLOAT_EQ(q.velocity[0], 4 - 0.2f);
  EXPECT_FLOAT_EQ(q.position[0], (4 - 0.1f) * 0.1f);
  EXPECT_FLOAT_EQ(q.velocity[2], -1);
  EXPECT_FLOAT_EQ(q.position[2], 100 - 0.05f);
  EXPECT_FLOAT_EQ(q.age, 0.1f);
  // The bound covers the particle with 1.5 sizes either side.
  const GrBound &b = Obj(cloud)->m_bound;
  for (int i = 0; i < 3; ++i) {
    // The particle size is 1, and 1.5 sizes is how far the apex of a particle drawn as a triangle
    // reaches. The last check keeps the box from being needlessly large.
    EXPECT_LE(b.m_center[i] - b.m_boxExtent[i], q.position[i] - 1.5f + 1e-4f);
    EXPECT_GE(b.m_center[i] + b.m_boxExtent[i], q.position[i] + 1.5f - 1e-4f);
    EXPECT_LE(b.m_boxExtent[i], 1.5f + 0.5f);
  }
  // dt 0 moves nothing; ageing out empties the cloud.
  EXPECT_EQ(GrCloudUpdate(cloud, 0, nullptr, 0, nullptr), 1u);
  EXPECT_FLOAT_EQ(Obj(cloud)->m_particleArray[0].age, 0.1f);
  EXPECT_EQ(GrCloudUpdate(cloud, 100, nullptr, 0, nullptr), 0u);
}

TEST_F(GrCloud, EmitterPathAndVelocity) {
  HGrCloud cloud = Make({10, 10});
  const float v[3] = {0, 0, 1};
  const GrCloudRange inherit = {1, 1};
  ASSERT_EQ(GrCloudAddEmitter(cloud, GR_CLOUD_EMITTER_SPHERE, 0.25f, &NONE, v, &inherit, &NONE,
                              &NONE, &ONE),
            0);
  // Places the emitter at the identity transform before its first update, so the movement below
  // starts from the origin.
  GrCloudSetEmitterTransform(cloud, 0);
  const uint32_t on = 1;
  GrCloudUpdate(cloud, 0.01f, nullptr, 1, &on);
  ASSERT_EQ(Count(cloud), 1u);
  // Moves at 8 units a second along X: four particles over 1 s, born on
  // the path and carrying its velocity.
  const float step[3] = {8, 0, 0};
  // The new place must be set before the update, which spreads the births along the way from the
  // old place to the new one.
  GrTransformTranslate(2, step);
  GrCloudSetEmitterTransform(cloud, 0);
  GrCloudUpdate(cloud, 1, nullptr, 1, &on);
  ASSERT_EQ(Count(cloud), 5u);
  const CloudParticle *newest = nullptr;
  // Particle 0 comes from the first update, when the emitter was still at rest, so it is left out.
  for (uint32_t n = 1; n < 5; ++n) {
    const CloudParticle &q = Obj(cloud)->m_particleArray[n];
    SCOPED_TRACE(n);
    EXPECT_GT(q.position[0], 0);
    EXPECT_GT(q.velocity[0], 0);
    EXPECT_FLOAT_EQ(q.velocity[2], 1);
    if (!newest || q.age < newest->age)
      newest = &q;
  }
  // The newest was born 0.01 s before the end of the frame, next to the
  // emitter's new place.
  EXPECT_NEAR(newest->age, 0.01f, 1e-4);
  // Born at 0.99 s, at x = 7.92, it covers another 0.08 with the inherited speed of 8. Without
  // inheritance it would miss the tolerance.
  EXPECT_NEAR(newest->position[0], 8, 0.02f);
}

TEST_F(GrCloud, ShapesSpreadWithinTheirSize) {
  const GrCloudRange size = {1, 2};
  // The size is at most 2, which bounds the radius, but a rectangle's corner can be sqrt(2 * 2 + 2
  // * 2) = 2.83 away. The particles have no velocity, so their positions are still the places
  // where they were born.
  struct Case {
    uint32_t shape;
    float maxRadius;
    bool flat;  // in the X-Y plane
  } cases[] = {
      {GR_CLOUD_EMITTER_DISC, 2, true},
      {GR_CLOUD_EMITTER_LINE, 2, true},
      {GR_CLOUD_EMITTER_RECT, 2.9f, true},
      {GR_CLOUD_EMITTER_SPHERE, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shape);
    HGrCloud cloud = Make({10, 10});
    ASSERT_EQ(GrCloudAddEmitter(cloud, c.shape, 0.01f, &size, ZERO, &NONE, &NONE, &NONE, &ONE),
              0);
    const uint32_t on = 1;
    GrCloudUpdate(cloud, 0.5f, nullptr, 1, &on);
    // 0.5 s at a period of 0.01 s makes about 50 particles, enough for the spread to show.
    ASSERT_GE(Count(cloud), 40u);
    float spreadZ = 0;
    for (uint32_t n = 0; n < Count(cloud); ++n) {
      const float *q = Obj(cloud)->m_particleArray[n].position;
      EXPECT_LE(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), c.maxRadius * 1.01f);
      spreadZ = std::max(spreadZ, std::fabs(q[2]));
    }
    if (c.flat)
      EXPECT_EQ(spreadZ, 0);
    else
      EXPECT_GT(spreadZ, 0.5f);
  }
}

TEST_F(GrCloud, RandomVectorStaysInItsRange) {
  // These are internal ranges of a minimum and an extent: lengths 0 to 3 for the ball, 2 to 3 for
  // the shell.
  const CloudRange ball = {0, 3};
  const CloudRange shell = {2, 1};
  for (int i = 0; i < 200; ++i) {
    float v[3];
    CloudRandomVector(v, ball);
    EXPECT_LE(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 9.0f);
    CloudRandomVector(v, shell);
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_GE(length, 2 * 0.99f);  // the fast square root is close, not exact
    EXPECT_LE(length, 3 * 1.01f);
    const float up[3] = {0, 0, 1};
    CloudRandomVectorHemisphere(v, shell, up);
    // The hemisphere lies around the given direction, so no vector may point below the plane it
    // stands on.
    EXPECT_GE(v[2], 0);
    uint32_t r = GrEffectRand();
    EXPECT_LE(r, GR_EFFECT_RAND_MAX);
  }
}

TEST_F(GrCloud, ObstaclesCatchCrossingParticles) {
  // The floor z = 0 faces up; particles fall from z 1 at 20 a second for
  // 0.1 s and cross it halfway.
  const float floorPlane[1][4] = {{0, 0, 1, 0}};
  const float p[3] = {0, 0, 1};
  const float down[3] = {0, 0, -20};
  struct Case {
    const char *name;
    uint32_t type;
    float damping;
    bool alive;
    float z, vz;
  } cases[] = {
      {"bounce", GR_CLOUD_OBSTACLE_BOUNCE, 0, true, 0, 0},
      {"slide", GR_CLOUD_OBSTACLE_SLIDE, 0, true, 0, 0},
      {"stop", GR_CLOUD_OBSTACLE_STOP, 0, true, 0, 0},
      {"kill", GR_CLOUD_OBSTACLE_KILL, 0, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrCloud cloud = Make({10, 10});
    GrCloudSetObstacles(cloud, 1, floorPlane, &c.type, &c.damping);
    Put(cloud, p, down);
    GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
    ASSERT_EQ(Count(cloud), c.alive ? 1u : 0u);
    // A killed particle leaves the array empty, so there is no element 0 to look at.
    if (!c.alive)
      continue;
    // Whatever the response, nothing ends below the floor.
    const CloudParticle &q = Obj(cloud)->m_particleArray[0];
    EXPECT_GE(q.position[2], -1e-5f);
    EXPECT_LE(q.position[2], 1);
  }
  {
    SCOPED_TRACE("stop rests at the contact point");
    const float gravity[3] = {0, 0, -10};
    HGrCloud cloud = Make({10, 10}, 0, gravity);
    const uint32_t stop = GR_CLOUD_OBSTACLE_STOP;
    const float damping = 0;
    GrCloudSetObstacles(cloud, 1, floorPlane, &stop, &damping);
    const float side[3] = {3, 0, -20};
    Put(cloud, p, side);
    Obj(cloud)->m_particleArray[0].acceleration[2] = -10;
    // The steps after the contact still have the downward acceleration, and the particle must
    // neither sink nor slide under it.
    for (int i = 0; i < 5; ++i)
      GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
    const CloudParticle &q = Obj(cloud)->m_particleArray[0];
    EXPECT_NEAR(q.position[2], 0, 1e-5);
    // Contact when z reaches 0: t = 1 / 2.05 of the first step.
    EXPECT_NEAR(q.position[0], 0.3f / 2.05f, 1e-4);
    EXPECT_EQ(q.velocity[0], 0);
  }
  {
    SCOPED_TRACE("on the plane or parallel to it passes");
    HGrCloud cloud = Make({10, 10});
    // With a killing obstacle, a crossing found by mistake shows up as a missing particle.
    const uint32_t kill = GR_CLOUD_OBSTACLE_KILL;
    const float damping = 0;
    GrCloudSetObstacles(cloud, 1, floorPlane, &kill, &damping);
    // Starts at distance 0 and moves down: only a particle that begins in front of the plane can
    // cross it.
    const float onPlane[3] = {0, 0, 0};
    const float above[3] = {0, 0, 1};
    const float along[3] = {5, 0, 0};
    Put(cloud, onPlane, down);
    Put(cloud, above, along);
    GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
    EXPECT_EQ(Count(cloud), 2u);
  }
  {
    SCOPED_TRACE("bounce reflects the velocity");
    HGrCloud cloud = Make({10, 10});
    const uint32_t bounce = GR_CLOUD_OBSTACLE_BOUNCE;
    const float damping = 0.5f;
    GrCloudSetObstacles(cloud, 1, floorPlane, &bounce, &damping);
    const float slanted[3] = {0, 0, -20};
    Put(cloud, p, slanted);
    // A slow approach: the velocity after contact still points into the
    // floor, so only the reflection turns it.
    Obj(cloud)->m_particleArray[0].position[2] = 0.5f;
    // At 6 units a second the step covers 0.6 from a height of 0.5, so it would end 0.1 below the
    // floor.
    Obj(cloud)->m_particleArray[0].velocity[2] = -0.6f / 0.1f;
    GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
    const CloudParticle &q = Obj(cloud)->m_particleArray[0];
    EXPECT_GT(q.velocity[2], 0);
    EXPECT_GE(q.position[2], 0);
  }
}

TEST_F(GrCloud, StopEmittersReportsTheLongestLifeLeft) {
  HGrCloud cloud = Make({3, 3});
  // Without particles there is no life left to wait for.
  EXPECT_EQ(GrCloudStopEmitters(cloud), 0);
  ASSERT_EQ(AddPoint(cloud, 1), 0);
  const uint32_t on = 1;
  GrCloudUpdate(cloud, 0.5f, nullptr, 1, &on);
  // The particle was born at the start of the 0.5 s update, so 2.5 s of its 3 s remain.
  EXPECT_FLOAT_EQ(GrCloudStopEmitters(cloud), 2.5f);
  EXPECT_EQ(Obj(cloud)->emitters.Count(), 0u);
  // The particle lives on; nothing more is emitted.
  EXPECT_EQ(GrCloudUpdate(cloud, 2, nullptr, 1, &on), 1u);
  EXPECT_EQ(GrCloudUpdate(cloud, 1, nullptr, 1, &on), 0u);
}

TEST_F(GrCloud, UpdateCountsParticles) {
  HGrCloud cloud = Make({3, 3});
  const float p[3] = {0, 0, 0};
  Put(cloud, p, ZERO);
  Put(cloud, p, ZERO);
  // The counter runs on through the period and may already hold counts, so only the difference is
  // checked.
  uint64_t before = GrPerfGetCounter(GR_COUNTER_PARTICLES, GR_PERIOD_CURRENT);
  GrCloudUpdate(cloud, 0, nullptr, 0, nullptr);
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_PARTICLES, GR_PERIOD_CURRENT), before + 2);
}

//----------------------------------------------------------------------------
// Values from files

TEST_F(GrCloud, BadValuesFailTheCloudNotTheProcess) {
  // Each range breaks one rule: a maximum below the minimum, a NaN, and a minimum of 0, which
  // neither lifetime nor mass may have.
  const GrCloudRange inverted = {2, 1};
  const GrCloudRange notANumber = {NAN, 1};
  const GrCloudRange zero = {0, 1};
  EXPECT_EQ(Make(zero), nullptr);
  EXPECT_EQ(Make(inverted), nullptr);
  EXPECT_EQ(Make(notANumber), nullptr);
  const GrCloudRange life = {1, 1};
  EXPECT_EQ(GrCloudCreate(0, 1, ZERO, ZERO, 0, &life, 0.5f, nullptr, 0), nullptr);

  HGrCloud cloud = Make({1, 1});
  // Each row spoils a single argument and keeps the others valid, so a refusal can have only one
  // cause.
  struct Case {
    const char *name;
    uint32_t shape;
    float period;
    const GrCloudRange *size;
    const GrCloudRange *mass;
  } cases[] = {
      {"period 0", GR_CLOUD_EMITTER_DISC, 0, &NONE, &ONE},
      {"negative period", GR_CLOUD_EMITTER_DISC, -1, &NONE, &ONE},
      {"NaN period", GR_CLOUD_EMITTER_DISC, NAN, &NONE, &ONE},
      {"infinite period", GR_CLOUD_EMITTER_DISC, INFINITY, &NONE, &ONE},
      {"mass 0", GR_CLOUD_EMITTER_DISC, 1, &NONE, &zero},
      {"inverted size", GR_CLOUD_EMITTER_DISC, 1, &inverted, &ONE},
      {"unknown shape", 9, 1, &NONE, &ONE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GrCloudAddEmitter(cloud, c.shape, c.period, c.size, ZERO, &NONE, &NONE, &NONE,
                                c.mass),
              -1);
  }
  EXPECT_EQ(Obj(cloud)->emitters.Count(), 0u);

  // Obstacles with an unknown type are refused whole.
  const float planes[2][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}};
  const uint32_t good[2] = {0, 1};
  const uint32_t bad[2] = {0, 7};
  const float dampings[2] = {0, 0};
  // The valid pair goes in first, so that the refused pair, whose first type is valid, would show
  // if it replaced even part of it.
  GrCloudSetObstacles(cloud, 2, planes, good, dampings);
  GrCloudSetObstacles(cloud, 2, planes, bad, dampings);
  EXPECT_EQ(Obj(cloud)->obstacles.Count(), 2u);
  EXPECT_EQ(Obj(cloud)->obstacles[1].type, 1u);

  // Ramps without keys or with keys out of order change nothing.
  const float times[2] = {1, 0};
  // A new cloud has a one-entry white table. These colours differ from white, so a ramp that was
  // wrongly accepted would be seen.
  const uint32_t colors[2] = {1, 2};
  GrCloudSetColorRamp(cloud, 0, times, colors);
  GrCloudSetColorRamp(cloud, 2, times, colors);
  GrCloudSetColorRamp(cloud, 2, nullptr, colors);
  EXPECT_EQ(Obj(cloud)->colorTable.Count(), 1u);
  EXPECT_EQ(Obj(cloud)->colorTable[0], 0xFFFFFFFFu);

  // Emitter indices out of range are ignored.
  GrCloudSetEmitterTransform(cloud, 5);
  const uint32_t submodel = 0;
  GrCloudSetEmitterModel(cloud, 5, nullptr, 1, &submodel);
  // This is what the -1 from a refused GrCloudAddEmitter becomes when it is passed on as an index.
  GrCloudSetEmitterModel(cloud, (uint32_t)-1, nullptr, 1, &submodel);
}

//----------------------------------------------------------------------------
// Mesh emitters

// A stand-in model: an id object of the model type with one geoset.
class FakeModel : public GrIdObject {
public:
  FakeModel() : GrIdObject(DDI_ID_MODEL) {}
  GrIdObject *geometry = nullptr;
  GrMatrix matrix;
};

// One submodel, so index 0 is valid and the index 3 used by the test is not.
uint32_t FakeCount(GrIdObject *) {
  return 1;
}
// Hands out a pointer into the model itself, which is good only as long as the model lives.
void FakeTransforms(GrIdObject *model, uint32_t, uint32_t *count, const GrMatrix **matrices) {
  *count = 1;
  *matrices = &static_cast<FakeModel *>(model)->matrix;
}
GrIdObject *FakeGeometry(GrIdObject *model, uint32_t) {
  return static_cast<FakeModel *>(model)->geometry;
}

TEST_F(GrCloud, MeshEmitterSpawnsOnTheModelsVertices) {
  const GrCloudModelProcs procs = {FakeCount, FakeTransforms, FakeGeometry};
  // Keeps the procs that were installed, because they are shared by the whole process and the test
  // of a real model needs them back.
  const GrCloudModelProcs modelUnit = GrCloudSetModelProcs(&procs);
  struct Vertex {
    float p[3];
    float n[3];
  } vertices[2] = {{{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}};
  const uint16_t indices[3] = {0, 1, 0};
  HGrGeoset geoset =
      GrGeosetCreate(2, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 3, indices, 0);
  ASSERT_TRUE(geoset);
  auto *model = new FakeModel;
  model->geometry = GrIdGet(DDI_ID_GEOSET, IGrGeosetGetId(IGrGeosetFromHandle(geoset)));
  GrMatrixIdentity(&model->matrix);
  // The translation is in the last column, so this raises the model along Z.
  model->matrix.m[2][3] = 10;  // the model stands 10 up
  HHandle modelHandle = HandleCreate(model, "HGrModel", HandleKey("grmd"), nullptr, nullptr);

  const GrCloudRange size = {0, 0.5f};
  HGrCloud cloud = Make({10, 10});
  ASSERT_EQ(GrCloudAddEmitter(cloud, GR_CLOUD_EMITTER_MESH, 0.1f, &size, ZERO, &NONE, &NONE,
                              &NONE, &ONE),
            0);
  const uint32_t submodels[2] = {0, 3};  // 3 is not in the model
  GrCloudSetEmitterModel(cloud, 0, modelHandle, 2, submodels);
  // The cloud holds its own reference.
  HandleClose(modelHandle);
  // Each emission pass picks one submodel for all its particles.
  const uint32_t on = 1;
  // 40 updates of 0.2 s make 8 s, less than the 10 s life, so every particle is still there to be
  // counted. With 40 passes both submodels get picked.
  for (int i = 0; i < 40; ++i)
    GrCloudUpdate(cloud, 0.2f, nullptr, 1, &on);
  uint32_t onMesh = 0, onPath = 0;
  for (uint32_t n = 0; n < Count(cloud); ++n) {
    const float *q = Obj(cloud)->m_particleArray[n].position;
    // Both normals point along +Z and particles spawn on the normal's side, so those from the mesh
    // are at 10 or above. Those from the emitter's own path stay at 0.
    if (q[2] >= 10) {
      // Around a vertex, on the normal's side.
      ++onMesh;
      EXPECT_LE(q[2], 10.5f);
      EXPECT_TRUE(std::fabs(q[0] - 1) <= 0.5f || std::fabs(q[1] - 1) <= 0.5f);
    } else {
      ++onPath;
      EXPECT_EQ(q[2], 0);
    }
  }
  EXPECT_GT(onMesh, 0u);
  EXPECT_GT(onPath, 0u);  // the missing submodel spawns on the path
  // Drops the emitter and its fake model while the fake procs are still installed, so the real
  // procs are never asked about it.
  GrCloudStopEmitters(cloud);
  GrCloudSetModelProcs(&modelUnit);
  HandleClose(geoset);
}

// The model unit's own procs, installed at start-up: particles come from a
// real model's vertices placed by its world transform.
TEST_F(GrCloud, MeshEmitterSpawnsOnARealModel) {
  struct Vertex {
    float p[3];
    float n[3];
  } vertices[3] = {{{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 0}, {0, 0, 1}}};
  const uint16_t indices[3] = {0, 1, 2};
  HGrGeoset geoset =
      GrGeosetCreate(3, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 3, indices, 0);
  ASSERT_TRUE(geoset);
  Coord2u dims(4, 4);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  // 4 by 4 texels of 4 bytes each.
  memset(bits[0], 0x7f, 64);
  HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
  GrImageFree(bits);
  const uint32_t op = 0;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
  // A pointer to a geoset handle does not convert to a pointer to HHandle, so the array of one
  // needs a variable of the general type.
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  ASSERT_TRUE(model);
  GrMatrix up;
  GrMatrixIdentity(&up);
  up.m[2][3] = 10;
  GrTransformLoad(GR_TRANSFORM_WORLD, &up);
  // The model takes the world transform current at this call, so the raised matrix is loaded
  // before it and the identity restored after it. The emitter itself then stays at the origin, and
  // a height of 10 can only come from the model.
  GrModelSetTransform(model, 0);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);

  const GrCloudRange size = {0, 0.5f};
  HGrCloud cloud = Make({10, 10});
  ASSERT_EQ(GrCloudAddEmitter(cloud, GR_CLOUD_EMITTER_MESH, 0.1f, &size, ZERO, &NONE, &NONE,
                              &NONE, &ONE),
            0);
  const uint32_t submodel = 0;
  GrCloudSetEmitterModel(cloud, 0, model, 1, &submodel);
  HandleClose(model);
  const uint32_t on = 1;
  for (int i = 0; i < 20; ++i)
    GrCloudUpdate(cloud, 0.2f, nullptr, 1, &on);
  ASSERT_GT(Count(cloud), 0u);
  for (uint32_t n = 0; n < Count(cloud); ++n) {
    const float *q = Obj(cloud)->m_particleArray[n].position;
    // The only submodel exists, so unlike in the test above no particle may fall back to the
    // emitter's path at z = 0.
    EXPECT_GE(q[2], 10.0f);
    EXPECT_LE(q[2], 10.5f);
  }
  GrCloudStopEmitters(cloud);
  HandleClose(material);
  HandleClose(texture);
  HandleClose(geoset);
}

}  // namespace
