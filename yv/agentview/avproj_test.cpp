/*
 * Checks projectile flights from launch to landing against fake models, a made-up ground line and
 * recorded sounds. Each test fills s_line through Profile before it creates a projectile, because
 * the terrain procedure installed by the fixture hands out whatever that vector holds at that
 * moment. Landings are seen through s_impacts, which the replaced sound call appends to. The arc
 * figures are compared with a Python version of the same solve, while the other tests step
 * ProjectilesAdvance by hand and read the fake model's state between steps.
 */
#include "yv/agentview/avproj.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/python.h"
#include "yv/agentview/avmodelfake_test.h"
#include "yv/agentview/avsound.h"
#include "yv/agentview/avstreak.h"

namespace {

// The ground under the flight: points every 96 units from the start to
// the end, at the heights a test gives by distance.
std::vector<TrnVertex> s_line;
// The y coordinate is left out, as the flights that are followed to their landing run along the x
// axis.
std::vector<std::pair<float, float>> s_impacts;  // sound position x, z

// Stops short of the end and then adds the end itself, so the last point is never doubled and the
// line is never empty. A length of 2,000 gives points at 0, 96, up to 1,920, and then 2,000.
void Profile(const float start[3], const float end[3], float (*ground)(float e)) {
  s_line.clear();
  float dx = end[0] - start[0], dy = end[1] - start[1];
  float len = std::sqrt(dx * dx + dy * dy);
  for (float e = 0; e < len; e += 96)
    s_line.push_back({start[0] + dx * e / len, start[1] + dy * e / len, ground(e)});
  s_line.push_back({end[0], end[1], ground(len)});
}

float Flat(float) {
  return 0;
}
// A wall 300 high (z grows downward) from 960 to 1,060.
float Wall(float e) {
  return e >= 960 && e <= 1060 ? -300.0f : 0.0f;
}
// With a flight of half a second over 2,000 units this would need a gravity of about 48,000, far
// beyond the limit of 7,200.
float HighWall(float e) {
  return e >= 960 && e <= 1060 ? -3000.0f : 0.0f;
}

// Projectiles, streaks and the replaced procedures are global state, so every test has to start
// and end with them reset.
class AvProjTest : public ::testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    // The procedure is a plain function pointer and its lambda cannot capture, which is why the
    // ground line is a namespace variable and not a fixture member.
    AvSetTerrainLineProc([](const float *, const float *, TArray<TrnVertex> *out) {
      for (const TrnVertex &v : s_line)
        out->Add(v);
      return !s_line.empty();
    });
    // Starts from the current services and replaces just the two calls the landing sound is
    // observed through.
    sound = AvSoundServ();
    sound.modelSoundFiles = [](HModel, uint32_t id, TArray<const char16_t *> *files) {
      if (id == 0x300F0AA8)
        files->Add(u"impact");
    };
    sound.play3d = [](const char16_t *, uint32_t, const float p[3], float) -> HSound {
      s_impacts.push_back({p[0], p[2]});
      return nullptr;
    };
    AvSetSoundApi(&sound);
    s_impacts.clear();
    AvSetStreakClassProc([](uint32_t, AvStreakClass *row) {
      *row = AvStreakClass{128, 0.5f, 0, 0, 0, 0, 200};
      return true;
    });
  }
  // The flights and streaks go first, while the fixture's fake is still alive: members are
  // destroyed after TearDown returns.
  void TearDown() override {
    ProjectilesDestroyAll();
    StreaksDestroyAll();
    AvSetStreakClassProc(nullptr);
    AvSetSoundApi(nullptr);
    AvSetTerrainLineProc(nullptr);
    HandleClose(device);
  }

  GrRecorder recorder;
  HGrDevice device = nullptr;
  AvSoundApi sound;
  AvFake fake;
};

// The expectations further down pick cases by their index in this table, so a new case belongs at
// the end.
TEST_F(AvProjTest, ArcMatchesAFloat32Copy) {
  struct Case {
    const char *what;
    float distance, endZ, flightTime;
    float (*ground)(float);
    bool made;
  } const CASES[] = {
      {"flat, 4,999 in a second", 4999, 0, 1, Flat, true},
      {"flat, 5,001", 5001, 0, 1, Flat, false},
      {"flat, 11", 11, 0, 1, Flat, false},
      {"wall, 0.2 s: never raised", 2000, 0, 0.2f, Wall, true},
      {"wall, 0.5 s: raised over it", 2000, 0, 0.5f, Wall, true},
      {"wall, 1 s: raised over it", 2000, 0, 1.0f, Wall, true},
      {"high wall: gravity at most 7,200", 2000, 0, 0.5f, HighWall, true},
      {"target below the ground", 2000, 80, 1.0f, Flat, true},
      {"slant, 0.3 s", 1500, -200, 0.3f, Wall, true},
  };
  std::ostringstream in;
  in << std::setprecision(9);
  // The pointers stay valid through the test because nothing advances the flights, so no record is
  // freed and reused.
  std::vector<const Projectile *> made;
  for (const Case &c : CASES) {
    // A diagonal shot so that both horizontal components count.
    const float start[3] = {100, 200, 0};
    // 0.6 and 0.8 form a unit vector, so the horizontal distance is the case's distance.
    const float end[3] = {100 + c.distance * 0.6f, 200 + c.distance * 0.8f, c.endZ};
    Profile(start, end, c.ground);
    Projectile *p = ProjectileCreate(u"bolt", start, end, c.flightTime, 0);
    made.push_back(p);
    in << c.flightTime << " " << start[0] << " " << start[1] << " " << start[2] << " " << end[0]
       << " " << end[1] << " " << end[2] << " " << s_line.size();
    for (const TrnVertex &v : s_line)
      in << " " << v.x << " " << v.y << " " << v.z;
    in << "\n";
  }
  // Rounds to 32 bits after every operation to follow the C++ float arithmetic step by step. The
  // input is printed with nine significant digits, which is enough to restore any 32-bit float
  // exactly.
  const char *SCRIPT = R"(
import math, struct, sys
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
for line in sys.stdin.read().strip().split('\n'):
    n = [f32(float(t)) for t in line.split()]
    T, sx, sy, sz, ex, ey, ez, count = n[:8]
    pts = [n[8 + 3 * i: 11 + 3 * i] for i in range(int(count))]
    prof = []
    for x, y, z in pts:
        dx = f32(x - sx); dy = f32(y - sy)
        prof.append([f32(math.sqrt(f32(f32(dx * dx) + f32(dy * dy)))), f32(z - sz)])
    dz = min(prof[-1][1], f32(ez - sz))
    prof[-1][1] = dz
    if dx * dx + dy * dy > 25000000 or dx * dx + dy * dy < 144:
        print('refused'); continue
    speed = f32(prof[-1][0] / T)
    g = 720.0
    w = f32(f32(dz / T) - f32(T * 720.0))
    if T > 0.25:
        for e, d in prof[1:-1]:
            t = f32(e / speed)
            l = f32(f32(e - f32(speed * T)) * f32(e * T))
            if f32(t * f32(f32(g * t) + w)) > d and l != 0:
                g = min(f32(f32(speed * f32(f32(f32(T * speed) * d) - f32(e * dz))) / l), 7200.0)
                w = f32(f32(dz / T) - f32(T * g))
    ok = abs(g) <= 7200 and abs(w) <= 5000
    print(('made' if ok else 'refused') + ' %r %r' % (g, w))
)";
  std::vector<std::string> out = PythonRun(SCRIPT, in.str());
  ASSERT_EQ(out.size(), std::size(CASES));
  for (size_t i = 0; i < std::size(CASES); ++i) {
    const Case &c = CASES[i];
    SCOPED_TRACE(c.what);
    std::istringstream line(out[i]);
    std::string verdict;
    float g = 0, w = 0;
    // A case refused for its range prints the verdict alone; g and w are then not looked at.
    line >> verdict >> g >> w;
    EXPECT_EQ(verdict == "made", c.made);
    ASSERT_EQ(made[i] != nullptr, c.made);
    if (!made[i])
      continue;
    // Exact equality is intended, so even reordering the arithmetic in ProjectileSolveArc can fail
    // here.
    EXPECT_EQ(made[i]->gravity, g);
    EXPECT_EQ(made[i]->w, w);
    float speed = std::hypot(made[i]->vx, made[i]->vy);
    EXPECT_NEAR(made[i]->vx / speed, 0.6f, 1e-6f);
  }
  // The figures the designers gave for a flat second's flight, and the
  // arcs over the wall.
  EXPECT_EQ(made[0]->gravity, 720);
  // Level ground gives w = 0 / 1 - 1 * 720.
  EXPECT_EQ(made[0]->w, -720);
  EXPECT_EQ(made[3]->gravity, 720);
  EXPECT_GT(made[4]->gravity, 720);
  EXPECT_LT(made[4]->gravity, 7200);
  EXPECT_EQ(made[6]->gravity, 7200);
  // Raised, the arc clears every point of the wall.
  for (int i : {4, 5}) {
    const Projectile *p = made[i];
    float speed = std::hypot(p->vx, p->vy);
    for (float e = 960; e <= 1060; e += 20) {
      float t = e / speed;
      // The ground line has wall points at 960 and 1,056 only. At 1,060, just past the last of
      // them, the arc is about 299.86 high, hence the tolerance of half a unit.
      EXPECT_LE(t * (p->gravity * t + p->w), -300 + 0.5f) << i << " at " << e;
    }
  }
}

TEST_F(AvProjTest, FlightTurnsTheModelAndSoundsOnArrival) {
  const float start[3] = {0, 0, 0}, end[3] = {1000, 0, 0};
  Profile(start, end, Flat);
  Projectile *p = ProjectileCreate(u"bolt", start, end, 1.0f, 0);
  ASSERT_TRUE(p);
  // Kept separately because the model is still inspected after the projectile has landed and its
  // record is free.
  FakeModel *m = AvFake::M(p->model);
  EXPECT_EQ(m->createFlags, 2u);
  ASSERT_EQ(m->playedId.size(), 1u);
  EXPECT_EQ(m->playedId[0], std::make_pair(0xF60D3909u, 6u));

  ModelRenderList list;
  ProjectilesAdvance(0.25f, &list);
  // At a quarter: x 250, z = t (g t + w) = 0.25 (180 - 720) = -135;
  // heading up at (1000, 0, -720 + 360) normalised.
  EXPECT_FLOAT_EQ(m->position[0], 250);
  EXPECT_FLOAT_EQ(m->position[2], -135);
  float len = std::hypot(1000.0f, 360.0f);
  EXPECT_FLOAT_EQ(m->forward[0], 1000 / len);
  EXPECT_FLOAT_EQ(m->forward[2], -360 / len);
  EXPECT_LT(m->up[2], 0);
  EXPECT_NEAR(m->up[0] * m->forward[0] + m->up[2] * m->forward[2], 0, 1e-6f);
  EXPECT_EQ(m->renderFlags.size(), 1u);

  ProjectilesAdvance(0.5f, &list);
  // At 0.75 seconds the vertical speed is -720 + 1,440 * 0.75 = 360, the mirror image of the climb
  // at 0.25.
  EXPECT_FLOAT_EQ(m->forward[2], 360 / len);  // coming down
  EXPECT_TRUE(s_impacts.empty());
  // The clock reaches 1.05, an overshoot of 0.05 seconds, so the impact sounds, and at the end
  // point.
  ProjectilesAdvance(0.3f, &list);
  ASSERT_EQ(s_impacts.size(), 1u);
  EXPECT_FLOAT_EQ(s_impacts[0].first, 1000);
  EXPECT_NEAR(s_impacts[0].second, 0, 1e-3f);
  EXPECT_EQ(ProjectilesActive(), 0u);
  EXPECT_EQ(m->refs, 0);

  // A stalled flight that overshot by a second lands silently; backward
  // flight faces against the velocity. The record is reused.
  Projectile *q = ProjectileCreate(u"bolt", start, end, 1.0f, PROJECTILE_BACKWARD);
  EXPECT_EQ(q, p);
  ProjectilesAdvance(0.5f, &list);
  // Half way, the vertical speed is -720 + 720 = 0, so the reversed direction is exactly level.
  EXPECT_FLOAT_EQ(AvFake::M(q->model)->forward[0], -1);
  // The clock reaches 2.0 for a flight of 1.0. The overshoot is exactly one second, the first
  // value that is silent.
  ProjectilesAdvance(1.5f, &list);
  EXPECT_EQ(s_impacts.size(), 1u);
  EXPECT_EQ(ProjectilesActive(), 0u);

  // Files still loading give nothing.
  EXPECT_FALSE(ProjectileCreate(u"!loading", start, end, 1.0f, 0));
  const float inf[3] = {HUGE_VALF, 0, 0};
  EXPECT_FALSE(ProjectileCreate(u"bolt", start, inf, 1.0f, 0));
  EXPECT_FALSE(ProjectileCreate(u"bolt", start, end, 0, 0));
}

TEST_F(AvProjTest, StreakLastsTheRestOfTheFlight) {
  const float start[3] = {0, 0, 0}, end[3] = {1000, 0, 0};
  Profile(start, end, Flat);
  Projectile *p = ProjectileCreate(u"bolt", start, end, 1.0f, 0);
  ASSERT_TRUE(p);
  // Has to precede the first advance, the step in which the streak is made.
  ProjectileSetStreak(p, 4);
  AvFake::M(p->model)->actionPoints[STREAK_ACTION_POINT] = {{{0, 0, 0}}, {{0, 0, -10}}};
  ProjectilesAdvance(0.25f, nullptr);
  ASSERT_EQ(StreaksCount(), 1u);
  ProjectilesAdvance(0.25f, nullptr);
  EXPECT_EQ(StreaksCount(), 1u);  // one, made on the first frame only
  // 0.75 s left at the first frame: all 128 segments are due by then.
  ModelRenderList list;
  StreaksAdvance(0.76f, &list);
  EXPECT_EQ(list.Count(), 1u);
}

}  // namespace
