/*
 * Exercises the fireworks show on a recording graphics device, reading back the vertices it fills
 * and the light commands it sends. Most tests create a show through the fixture, which fixes the
 * random sequence, and then either let it launch or hold the timers off and add particles by hand.
 * They cover launching, the shared event limit, handing over the light, quad geometry, motion and
 * the shape of bursts. The last two run the show through an environment and with a sound device.
 */
#include "engine/map/environment/envfirework.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlight.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envmodules.h"
#include "engine/sound/sndfixture_test.h"

namespace {

// Looking along +x makes the quads' sides fall on the y and z axes, so expected corners are plain
// numbers.
const float LOOK_X[3] = {1, 0, 0};

// Mirrors the 24-byte vertex the show writes; Vertices copies raw bytes into it, so the layouts
// must agree.
struct FwVertex {
  float p[3];
  uint32_t color;
  float u, v;
};

// Owns the device and the shows made through Show. A test that destroys a show itself must also
// take it out of the list.
class FireworksTest : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
  }
  void TearDown() override {
    // The shows go before the device whose resources they were created with.
    for (EnvFireworks *show : shows)
      EnvFireworksDestroy(show);
    HandleClose(device);
  }
  // Null textures give solid white materials. The reseed replaces the random seed taken at
  // creation, so runs repeat.
  EnvFireworks *Show(uint32_t mode = 0) {
    const char16_t *const textures[FIREWORK_ROWS] = {};
    EnvFireworks *show = EnvFireworksCreate(textures, nullptr, mode);
    EnvFireworksSeed(show, 1234);
    shows.push_back(show);
    return show;
  }
  // No launches: the test places its own particles.
  static void Quiet(EnvFireworks *show) {
    for (float &t : show->launchTimers)
      t = 1e9f;
  }
  static void Step(EnvFireworks *show, float dt) {
    const float focus[3] = {0, 0, 0};
    EnvFireworksUpdate(show, dt, focus, LOOK_X);
  }
  static std::vector<FwVertex> Vertices(EnvFireworks *show, uint32_t row, std::vector<uint16_t> *indices) {
    CGrDynamic *set = IGrDynasetFromHandle(show->rows[row]);
    // Buffers are sized from the set's own counts, so an empty row comes back as empty vectors.
    std::vector<FwVertex> out(set->GetVertexCount());
    std::vector<uint16_t> ix(set->GetIndexCount());
    uint32_t transformed = 0;
    set->Fill((uint32_t)out.size(), out.data(), set->GetVertexFvf(), (uint32_t)ix.size(), ix.data(), nullptr,
              nullptr, &transformed, 0);
    if (indices)
      *indices = ix;
    return out;
  }
  // The colour the light sends to the device (r, g, b scaled by intensity).
  std::vector<float> LightColor(EnvFireworks *show) {
    // Unbinding first, then clearing the record, leaves only what the new bind sends to be found
    // below.
    GrLightUnbindAll();
    rec.Clear();
    EXPECT_LT(GrLightBindSlot(GrDeviceGetId(GrDeviceFromHandle(device)), show->light, 0), GR_LIGHT_SLOTS);
    GrDeviceFlush(device);
    std::vector<const GrRecorded *> sent = rec.Find(DDI_CMD_LIGHT);
    // Callers check for three values, so a light that was not sent shows up as a failed size
    // rather than as black.
    if (sent.empty())
      return {};
    const GrRecorded *r = sent.back();
    return {r->Get<float>(16), r->Get<float>(20), r->Get<float>(24)};
  }
  // With lifetime 1, age equals the fraction of life spent. fadeIn and hold are zero, so the
  // fade-out begins at birth.
  static EnvFireworkParticle At(float x, float y, float z, float size) {
    EnvFireworkParticle p = {};
    p.position[0] = x, p.position[1] = y, p.position[2] = z;
    p.lifetime = 1;
    p.startSize = p.endSize = size;
    memset(p.color, 0xff, 4);
    return p;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  std::vector<EnvFireworks *> shows;
};

TEST_F(FireworksTest, FirstStepLaunchesOneOfEachKind) {
  // The counter spans all shows, so the test compares against a starting value instead of zero.
  uint32_t before = EnvFireworksLiveEvents();
  EnvFireworks *show = Show();
  // The timers start at zero, so one small step launches all three kinds.
  Step(show, 0.01f);
  // The flash lit its particle and ended; both rockets rise.
  EXPECT_EQ(EnvFireworksLiveEvents(), before + 2);
  ASSERT_NE(show->events, nullptr);
  EXPECT_EQ(show->events->kind, (uint32_t)FIREWORK_RING);
  ASSERT_NE(show->events->next, nullptr);
  EXPECT_EQ(show->events->next->kind, (uint32_t)FIREWORK_SPHERE);
  EXPECT_EQ(show->events->next->next, nullptr);
  ASSERT_EQ(show->particles[FIREWORK_ROW_BURST].Count(), 1u);
  const EnvFireworkParticle &flash = show->particles[FIREWORK_ROW_BURST][0];
  EXPECT_EQ(flash.carriesLight, 1u);
  EXPECT_EQ(show->lightOwned, 1u);
  // Sky points lie on the cylinder of radius 14036, on the side of
  // negative y, between the elevations pi/16 and 2pi/5.
  for (const EnvFireworkEvent *e = show->events; e; e = e->next) {
    const float *t = e->target;
    EXPECT_NEAR(std::hypot(t[0], t[1]), 14036, 0.5);
    EXPECT_LE(t[1], 0);
    // Up is negative z, so the lowest elevation gives the upper limit on z, about -2738, and the
    // highest gives the lower limit, about -13349.
    EXPECT_LE(t[2], -14036 * std::sin(3.14159265f / 16) + 0.5);
    EXPECT_GE(t[2], -14036 * std::sin(2 * 3.14159265f / 5) - 0.5);
    EXPECT_EQ(e->start[0], t[0]);
    EXPECT_EQ(e->start[2], 0);
  }
  // Next launches come after intervals within their kind's range.
  const float longest[FIREWORK_KINDS] = {5.0f, 3.0f, 3.0f};
  // The interval is a number below 1 times at most the longest value, and the step that launched
  // does not shorten the new timer.
  for (uint32_t k = 0; k < FIREWORK_KINDS; ++k) {
    EXPECT_GE(show->launchTimers[k], 0);
    EXPECT_LT(show->launchTimers[k], longest[k]);
  }
  EnvFireworksDestroy(show);
  // Cleared so that TearDown does not destroy the show a second time.
  shows.clear();
  EXPECT_EQ(EnvFireworksLiveEvents(), before);
}

TEST_F(FireworksTest, TwentiethLiveEventIsDropped) {
  uint32_t before = EnvFireworksLiveEvents();
  // The limit counts events of every show, so the sums below hold only from zero.
  ASSERT_EQ(before, 0u);
  // Nine shows with two rising rockets each make 18; their flashes are already over.
  for (int i = 0; i < 9; ++i)
    Step(Show(), 0.01f);
  ASSERT_EQ(EnvFireworksLiveEvents(), 18u);
  // The flash makes 19 and stays; the ring rocket would make 20.
  EnvFireworks *show = Show();
  Step(show, 0.01f);
  // The ring and the sphere rocket each reach 20 in turn and are dropped, because launching is
  // finished before any event steps. The flash then ends, which brings 19 back to 18.
  EXPECT_EQ(show->events, nullptr);
  EXPECT_EQ(show->particles[FIREWORK_ROW_BURST].Count(), 1u);
  EXPECT_EQ(EnvFireworksLiveEvents(), 18u);
}

TEST_F(FireworksTest, ExpiredLightParticleDarkensTheLight) {
  EnvFireworks *show = Show();
  Quiet(show);
  // The three colour bytes set below differ, so a swap between the particle's blue-first order and
  // the light's red-first order would show.
  EnvFireworkParticle p = At(1000, -2000, -3000, 100);
  p.color[0] = 0x10, p.color[1] = 0x80, p.color[2] = 0xff;  // blue, green, red
  p.lifetime = 0.5f;
  EnvFireworksAddParticle(show, FIREWORK_ROW_BURST, p, true);
  // A second claimant finds the light taken.
  EnvFireworksAddParticle(show, FIREWORK_ROW_BURST, At(0, 0, -100, 10), true);
  EXPECT_EQ(show->particles[FIREWORK_ROW_BURST][1].carriesLight, 0u);
  // Age 0.25 of 0.5 is half its life, so the fade is 0.5 and the intensity 2 x 0.5 = 1.
  Step(show, 0.25f);
  std::vector<float> lit = LightColor(show);
  ASSERT_EQ(lit.size(), 3u);
  // Red first, at intensity 2 (no fade-in, no hold: half way down).
  float f = 1 - 0.5f;
  EXPECT_NEAR(lit[0], 2 * f * 255 / 255.0f, 1e-4);
  EXPECT_NEAR(lit[1], 2 * f * 0x80 / 255.0f, 1e-4);
  EXPECT_NEAR(lit[2], 2 * f * 0x10 / 255.0f, 1e-4);

  // Age 0.75 is past the first particle's 0.5 but within the second's lifetime of 1.
  Step(show, 0.5f);
  // The surviving particle asked for the light earlier but does not inherit it; claims are made
  // only when a particle is added.
  EXPECT_EQ(show->lightOwned, 0u);
  EXPECT_EQ(show->particles[FIREWORK_ROW_BURST].Count(), 1u);
  lit = LightColor(show);
  ASSERT_EQ(lit.size(), 3u);
  EXPECT_EQ(lit, (std::vector<float>{0, 0, 0}));
  // The next claimant takes it.
  EnvFireworksAddParticle(show, FIREWORK_ROW_BURST, At(0, 0, -100, 10), true);
  EXPECT_EQ(show->particles[FIREWORK_ROW_BURST][1].carriesLight, 1u);
}

TEST_F(FireworksTest, QuadsFaceTheCameraAndFade) {
  // Each case fixes one point on the fade curve and the alpha byte that must reach the vertex.
  struct Case {
    float fadeIn, hold, age;  // lifetime 1
    uint8_t alpha;
    uint32_t vertexAlpha;
  } cases[] = {
      {0, 0.5f, 0, 0xff, 255},        // no fade-in: opaque from the start
      {0.5f, 0, 0.25f, 0xff, 127},    // floor(0.5 x 255)
      {0.25f, 0.25f, 0.375f, 0xff, 255},
      {0.25f, 0.25f, 0.75f, 0xff, 127},  // half way down the fade-out
      {0, 0.5f, 0, 0x30, 0x30},
      {0.5f, 0, 0.25f, 0x30, 23},     // 48 x 127 / 255
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fadeIn << " " << c.hold << " " << c.age);
    // A new show for each case keeps the row at a single quad.
    EnvFireworks *show = Show();
    Quiet(show);
    EnvFireworkParticle p = At(0, 0, 0, 100);
    p.color[0] = 1, p.color[1] = 2, p.color[2] = 3, p.color[3] = c.alpha;
    p.fadeIn = c.fadeIn, p.hold = c.hold, p.age = c.age;
    EnvFireworksAddParticle(show, FIREWORK_ROW_TRAIL, p, false);
    // A step of zero builds the quads without changing the age set above.
    Step(show, 0);
    std::vector<uint16_t> ix;
    std::vector<FwVertex> v = Vertices(show, FIREWORK_ROW_TRAIL, &ix);
    ASSERT_EQ(v.size(), 4u);
    for (const FwVertex &x : v)
      EXPECT_EQ(x.color, 0x030201u | c.vertexAlpha << 24);
    // Looking along +x: right is -y, up is -z; half the size each way.
    const float corners[4][5] = {
        {0, 50, -50, 0, 0}, {0, -50, -50, 1, 0}, {0, -50, 50, 1, 1}, {0, 50, 50, 0, 1}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(v[k].p[0], corners[k][0]);
      EXPECT_FLOAT_EQ(v[k].p[1], corners[k][1]);
      EXPECT_FLOAT_EQ(v[k].p[2], corners[k][2]);
      EXPECT_EQ(v[k].u, corners[k][3]);
      EXPECT_EQ(v[k].v, corners[k][4]);
    }
    EXPECT_EQ(ix, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
    // The bound holds the quad, new as it is.
    const GrBound &b = IGrDynasetFromHandle(show->rows[FIREWORK_ROW_TRAIL])->m_bound;
    // The extent is half the box: corners from -50 to 50 give 50.
    EXPECT_FLOAT_EQ(b.m_boxExtent[1], 50);
    EXPECT_FLOAT_EQ(b.m_boxExtent[2], 50);
  }
}

TEST_F(FireworksTest, ParticlesMoveGrowAndExpire) {
  EnvFireworks *show = Show();
  Quiet(show);
  // Built with size 0, then given different start and end sizes so that growth can be seen.
  EnvFireworkParticle p = At(0, 0, 0, 0);
  p.startSize = 100, p.endSize = 300, p.lifetime = 2;
  p.velocity[0] = 10;
  p.acceleration[2] = 4;
  EnvFireworksAddParticle(show, FIREWORK_ROW_SPHERE, p, false);
  // One step of a whole second makes the sums easy: x = 10 x 1 and z = 4 x 1 / 2.
  Step(show, 1);
  const EnvFireworkParticle &q = show->particles[FIREWORK_ROW_SPHERE][0];
  EXPECT_FLOAT_EQ(q.position[0], 10);
  EXPECT_FLOAT_EQ(q.position[2], 2);  // a t^2 / 2
  EXPECT_FLOAT_EQ(q.velocity[2], 4);
  std::vector<FwVertex> v = Vertices(show, FIREWORK_ROW_SPHERE, nullptr);
  ASSERT_EQ(v.size(), 4u);
  // Half way from 100 to 300 is 200, and the first corner lies half of that from the centre.
  EXPECT_FLOAT_EQ(v[0].p[1], 100);  // size 200 at half its life
  Step(show, 1);  // age 2 = lifetime: still drawn
  EXPECT_EQ(show->particles[FIREWORK_ROW_SPHERE].Count(), 1u);
  // Opened just before the step that empties the row, so a message about an empty bound would be
  // caught.
  LogQueue *log = LogQueueOpen(0);
  Step(show, 0.01f);
  EXPECT_EQ(show->particles[FIREWORK_ROW_SPHERE].Count(), 0u);
  // Empty rows have an empty bound, quietly.
  unsigned severity;
  EXPECT_EQ(LogQueueRead(log, &severity), nullptr);
  LogQueueClose(log);
  EXPECT_TRUE(Vertices(show, FIREWORK_ROW_SPHERE, nullptr).empty());
}

// Stars of a burst and the rockets' trails.
TEST_F(FireworksTest, RocketsLeaveTrailsAndBurst) {
  // A second copy, because the show's own table is local to its source. It is red first while
  // particles are blue first, so the comparison below crosses the indices.
  const uint8_t palettes[2][6][3] = {{{0x10, 0xf7, 0xff}, {0x00, 0x96, 0xe9}, {0x00, 0xd3, 0xff},
                                      {0xee, 0x45, 0x00}, {0xc8, 0x29, 0x00}, {0xf7, 0x9e, 0x00}},
                                     {{0x21, 0x87, 0x5a}, {0x07, 0xff, 0xe6}, {0x4c, 0xc8, 0x3f},
                                      {0x29, 0x89, 0x06}, {0x2c, 0xb9, 0x83}, {0xa3, 0x69, 0x90}}};
  // Mode 7 checks that any value but zero selects the second palette.
  for (uint32_t mode : {0u, 7u}) {
    SCOPED_TRACE(mode);
    EnvFireworks *show = Show(mode);
    // Zero seconds still launches, since a timer at zero has run out. Quiet comes after it, or
    // there would be no rockets to follow.
    Step(show, 0);  // launches; the rockets have not risen yet
    Quiet(show);
    // Removing the flash and freeing the light lets the ring burst be counted from zero and claim
    // the light itself.
    show->particles[FIREWORK_ROW_BURST].SetCount(0);  // the flash
    show->lightOwned = 0;
    // The flash has left the list, so its head is the ring rocket. The target is copied because
    // the event is deleted when it bursts.
    const float ringTarget[3] = {show->events->target[0], show->events->target[1], show->events->target[2]};
    // Two steps of exactly half the rise: the second ends the rise and
    // must burst.
    Step(show, 0.5f);
    // Half a second is far past the trail interval, yet each rocket leaves one puff a step: 2 now
    // and 4 after the next.
    EXPECT_EQ(show->particles[FIREWORK_ROW_TRAIL].Count(), 2u);
    EXPECT_EQ(show->particles[FIREWORK_ROW_BURST].Count(), 0u);
    Step(show, 0.5f);
    EXPECT_EQ(show->events, nullptr);
    EXPECT_EQ(show->particles[FIREWORK_ROW_TRAIL].Count(), 4u);
    const TArray<EnvFireworkParticle> &ring = show->particles[FIREWORK_ROW_BURST];
    const TArray<EnvFireworkParticle> &sphere = show->particles[FIREWORK_ROW_SPHERE];
    ASSERT_EQ(ring.Count(), 61u);  // its flash, then the stars
    ASSERT_EQ(sphere.Count(), 100u);
    EXPECT_EQ(ring[0].startSize, 250);
    // The size is 5000 x (0.8 + 0.7 r), from 4000 up to 7500 for r below 1.
    EXPECT_GE(ring[0].endSize, 4000);
    EXPECT_LT(ring[0].endSize, 7500);
    EXPECT_GE(ring[0].fadeIn, 0.05f);
    EXPECT_LT(ring[0].fadeIn, 0.15f);

    // The ring skips its flash at index 0. Its rocket comes first in the list, so its last star
    // takes the light and the sphere's goes without.
    struct Burst {
      const TArray<EnvFireworkParticle> *stars;
      uint32_t first;
      bool flat, light;
    } bursts[] = {{&ring, 1, true, true}, {&sphere, 0, false, false}};
    for (const Burst &b : bursts) {
      const TArray<EnvFireworkParticle> &stars = *b.stars;
      uint32_t count = stars.Count();
      const EnvFireworkParticle &a = stars[b.first];
      bool inPalette = false;
      for (const auto &rgb : palettes[mode ? 1 : 0])
        inPalette |= a.color[0] == rgb[2] && a.color[1] == rgb[1] && a.color[2] == rgb[0] && a.color[3] == 0xff;
      EXPECT_TRUE(inPalette);
      float speed = std::hypot(a.velocity[0], a.velocity[1], a.velocity[2]);
      if (b.flat) {
        EXPECT_GE(speed, 1199.9f);
        EXPECT_LT(speed, 2500.1f);
      } else {
        EXPECT_NEAR(speed, 2000, 0.1);
      }
      // The widest cross product with the first star is the plane's normal.
      float normal[3] = {0, 0, 0};
      // Two nearly parallel velocities give a short, imprecise product, so the longest is kept.
      // The bound leaves out the last star, which does not move.
      for (uint32_t k = b.first + 1; k + 1 < count; ++k) {
        const float *v = stars[k].velocity, *w = a.velocity;
        float n[3] = {v[1] * w[2] - v[2] * w[1], v[2] * w[0] - v[0] * w[2], v[0] * w[1] - v[1] * w[0]};
        if (std::hypot(n[0], n[1], n[2]) > std::hypot(normal[0], normal[1], normal[2]))
          memcpy(normal, n, sizeof n);
      }
      float nl = std::hypot(normal[0], normal[1], normal[2]);
      uint32_t outOfPlane = 0;
      for (uint32_t k = b.first; k + 1 < count; ++k) {
        const EnvFireworkParticle &s = stars[k];
        EXPECT_NEAR(std::hypot(s.velocity[0], s.velocity[1], s.velocity[2]), speed, 0.5);
        EXPECT_EQ(memcmp(s.color, a.color, 4), 0);
        EXPECT_EQ(s.lifetime, 2.0f);
        EXPECT_EQ(s.carriesLight, 0u);
        float along = (s.velocity[0] * normal[0] + s.velocity[1] * normal[1] + s.velocity[2] * normal[2]) / nl;
        // Allows one percent of the speed for rounding.
        outOfPlane += std::fabs(along) > 0.01f * speed;
      }
      if (b.flat)
        EXPECT_EQ(outOfPlane, 0u);
      else
        EXPECT_GT(outOfPlane, 50u);
      // The last star is invisible at the burst centre; the first burst
      // takes the light.
      const EnvFireworkParticle &last = stars[count - 1];
      EXPECT_EQ(last.startSize, 0);
      EXPECT_EQ(last.endSize, 0);
      EXPECT_EQ(last.velocity[0], 0);
      EXPECT_EQ(last.carriesLight, b.light ? 1u : 0u);
    }
    // Exact equality holds because the star has no velocity and is added after the step's
    // particles have moved.
    EXPECT_EQ(ring[60].position[0], ringTarget[0]);
    EXPECT_EQ(ring[60].position[2], ringTarget[2]);
  }
}

// The environment runs the show through its hooks and draws it after the
// clouds and the sky; the show ends with its events.
TEST_F(FireworksTest, EnvironmentRunsTheShowAndDrawsItLast) {
  // The hooks must be in place before the show begins, since the environment reaches it through
  // them; they are taken out at the end for later tests.
  EnvHooks hooks = {};
  EnvModulesFillHooks(&hooks);
  EnvSetHooks(&hooks);
  const float rect[4] = {0, 0, 6144, 6144};
  Env *env = EnvCreate(rect);
  // A cloud layer is set up so that the list holds something besides the sky for the show to
  // follow.
  EnvCloudPart &clouds = env->global.settings.cloudLayer;
  clouds.texture = EnvNameIntern(u"clouds.dds");
  clouds.altitude = 2000;
  clouds.opacity = 1;
  uint32_t before = EnvFireworksLiveEvents();
  EnvFireworksBegin(env, u"flash.dds", u"star.dds", u"trail.dds", nullptr, nullptr, nullptr, 1);
  ASSERT_NE(env->show, nullptr);
  EXPECT_EQ(static_cast<EnvFireworks *>(env->show)->mode, 1u);
  const float focus[3] = {3000, 3000, 0}, view[3] = {0, 1, 0};
  EnvUpdate(env, nullptr, 0.01f, focus, view);
  // The update was passed on to the show: its flash is over and two rockets are rising.
  EXPECT_EQ(EnvFireworksLiveEvents(), before + 2);
  TArray<HGrModel> list;
  const float eye[3] = {3000, 2000, -500};
  EnvBuildRenderList(env, eye, &list);
  ASSERT_EQ(list.Count(), 3u);  // the clouds, the sky dome, the show
  EXPECT_EQ(list[2], static_cast<EnvFireworks *>(env->show)->model);
  EnvFireworksEnd(env);
  EXPECT_EQ(env->show, nullptr);
  EXPECT_EQ(EnvFireworksLiveEvents(), before);
  list.SetCount(0);
  EnvBuildRenderList(env, eye, &list);
  EXPECT_EQ(list.Count(), 2u);
  // Ending the environment during a show ends the show too.
  EnvFireworksBegin(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  EnvUpdate(env, nullptr, 0.01f, focus, view);
  EXPECT_EQ(EnvFireworksLiveEvents(), before + 2);
  // EnvFireworksEnd is left out on purpose, so the count falls only if destroying the environment
  // ends the show.
  EnvDestroy(env);
  EXPECT_EQ(EnvFireworksLiveEvents(), before);
  EnvSetHooks(nullptr);
}

// Needs both devices: creating a show builds geometry, materials and a light even when only its
// sound is tested.
class FireworksSound : public SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
  }
  void TearDown() override {
    HandleClose(device);
    SoundTest::TearDown();
  }
  GrRecorder rec;
  HGrDevice device = nullptr;
};

TEST_F(FireworksSound, ShowStartsItsSound) {
  SndInit(1);
  AddSample(u"show.wav");
  const char16_t *const textures[FIREWORK_ROWS] = {};
  EnvFireworks *show = EnvFireworksCreate(textures, u"show.wav", 0);
  ASSERT_NE(show->sound, nullptr);
  // Runs the sound system on before the device calls are inspected.
  Frame(20);
  std::vector<RecDevCall> plays = RecDevCalls(RECDEV_OP_PLAY);
  ASSERT_EQ(plays.size(), 1u);
  // The sound plays through once instead of repeating.
  EXPECT_EQ(plays[0].flags & SND_FLAG_LOOPING, 0u);
  EXPECT_TRUE(SndIsPlaying(show->sound));
  EnvFireworksDestroy(show);
  // Without a sound the show is silent.
  show = EnvFireworksCreate(textures, nullptr, 0);
  EXPECT_EQ(show->sound, nullptr);
  EnvFireworksDestroy(show);
  Frame(20);
  // The one call recorded is the first show's; the silent show has added none.
  EXPECT_EQ(RecDevCalls(RECDEV_OP_PLAY).size(), 1u);
}

}  // namespace
