#include "yv/agentview/avstreak.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/python.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

AvStreakClass s_row;

class AvStreakTest : public ::testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    s_row = AvStreakClass{128, 0.5f, 0, 0, 0, 0, 200};
    AvSetStreakClassProc([](uint32_t, AvStreakClass *row) {
      *row = s_row;
      return true;
    });
    model = fake.NewModel();
    Move(0);
  }
  void TearDown() override {
    StreaksDestroyAll();
    AvSetStreakClassProc(nullptr);
    HandleClose(device);
  }

  // The emitter's ends at step k: A = (10k, k^2, 0), B = A + (0, 0, -50).
  void Move(int k) {
    float x = 10.0f * (float)k, y = (float)(k * k);
    model->actionPoints[STREAK_ACTION_POINT] = {{x, y, 0}, {x, y, -50}};
  }
  std::vector<StreakVertex> Vertices(Streak *s) {
    std::vector<StreakVertex> out(s->m_slotCount * STREAK_VERTICES_PER_SLOT);
    if (out.empty())
      return out;
    const void *v = GrDynasetLockVertices(s->m_dynaset, (uint32_t)out.size());
    memcpy(out.data(), v, out.size() * sizeof(StreakVertex));
    GrDynasetUnlockVertices(s->m_dynaset, s->m_boundsMin, s->m_boundsMax);
    return out;
  }

  GrRecorder recorder;
  HGrDevice device = nullptr;
  AvFake fake;
  FakeModel *model = nullptr;
};

TEST_F(AvStreakTest, NoStreakWithoutBothEmitterPoints) {
  struct Case {
    const char *what;
    bool nullModel;
    float duration;
    std::vector<ModelVec3> points;
  } const CASES[] = {
      {"no model", true, 1, {{0, 0, 0}, {0, 0, 1}}},
      {"no time", false, 0, {{0, 0, 0}, {0, 0, 1}}},
      {"no points", false, 1, {}},
      {"one point", false, 1, {{0, 0, 0}}},
      {"end B gone", false, 1, {{0, 0, 0}, {HUGE_VALF, 0, 0}}},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    model->actionPoints[STREAK_ACTION_POINT] = c.points;
    EXPECT_EQ(StreakCreate(3, c.nullModel ? nullptr : AvFake::H(model), c.duration, 0), nullptr);
    EXPECT_EQ(StreaksCount(), 0u);
  }
  EXPECT_EQ(model->refs, 1);
}

TEST_F(AvStreakTest, SegmentsFollowTheSmoothedPath) {
  HHandle h = StreakCreate(2, AvFake::H(model), 1.0f, 0);
  ASSERT_TRUE(h);
  Streak *s = StreakFromHandle(h);
  ASSERT_TRUE(s);
  EXPECT_EQ(model->refs, 2);

  // 128 segments over a second at 60 frames a second: two a frame.
  const float DT = 1.0f / 60;
  ModelRenderList list;
  std::vector<std::vector<StreakVertex>> frames;
  for (int k = 1; k <= 3; ++k) {
    Move(k);
    EXPECT_TRUE(StreaksAdvance(DT, &list));
    EXPECT_EQ(s->m_emitted, 2u * k);
    frames.push_back(Vertices(s));
  }
  EXPECT_EQ(list.Count(), 3u);

  // Frame 3's two segments (slots 4 and 5): P, L, N are the points of
  // steps 1, 2 and 3; the first ends at c(1/2), the second at N, and each
  // starts where the one before it ended. The oracle works in float32.
  const std::vector<StreakVertex> &v = frames[2];
  std::ostringstream in;
  for (int k = 1; k <= 3; ++k)
    in << 10.0f * (float)k << " " << (float)(k * k) << "\n";
  // Slot 3's end alpha after this frame's fade, and the streak alpha.
  in << (int)(v[3 * 6 + 2].colour >> 24) << " 200\n";
  const char *SCRIPT = R"(
import struct, sys
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
lines = sys.stdin.read().split('\n')
pts = [[float(t) for t in lines[i].split()] for i in range(3)]
start, alpha = [int(t) for t in lines[3].split()]
f = 0.5
h = f32(f32(f32(f32(0.75 * f) * f)) - f32(f32(f32(0.25 * f) * f) * f))
wp = f32(h - f32(f / 2)); wl = f32(1 - f32(2 * h)); wn = f32(h + f32(f / 2))
for z in (0.0, -50.0):
    P = (pts[0][0], pts[0][1], z); L = (pts[1][0], pts[1][1], z); N = (pts[2][0], pts[2][1], z)
    c = [f32(f32(f32(wp * P[i]) + f32(wl * L[i])) + f32(wn * N[i])) for i in range(3)]
    print(' '.join(repr(x) for x in c))
a = f32(f32(f * f32(alpha - start)) + start)
print(int(a + 0.5))
)";
  std::vector<std::string> out = PythonRun(SCRIPT, in.str());
  ASSERT_EQ(out.size(), 3u);
  float cA[3], cB[3];
  int alpha;
  std::istringstream(out[0]) >> cA[0] >> cA[1] >> cA[2];
  std::istringstream(out[1]) >> cB[0] >> cB[1] >> cB[2];
  alpha = std::stoi(out[2]);

  const StreakVertex *first = &v[4 * 6], *second = &v[5 * 6], *before = &v[3 * 6];
  // End A is vertex 2, end B vertex 5.
  EXPECT_EQ(first[2].x, cA[0]);
  EXPECT_EQ(first[2].y, cA[1]);
  EXPECT_EQ(first[2].z, cA[2]);
  EXPECT_EQ(first[5].x, cB[0]);
  EXPECT_EQ(first[5].y, cB[1]);
  EXPECT_EQ(first[5].z, cB[2]);
  EXPECT_EQ((int)(first[2].colour >> 24), alpha);
  EXPECT_EQ(second[2].x, 30);
  EXPECT_EQ(second[2].y, 9);
  EXPECT_EQ(second[5].z, -50);
  EXPECT_EQ(second[2].colour >> 24, 200u);
  // Start edges continue the previous end edges, B at 0 and A at 1.
  EXPECT_EQ(first[1].x, before[2].x);
  EXPECT_EQ(first[1].y, before[2].y);
  EXPECT_EQ(first[0].z, before[5].z);
  EXPECT_EQ(second[1].x, first[2].x);
  EXPECT_EQ(second[1].y, first[2].y);
  EXPECT_EQ(second[0].colour, second[3].colour);
  EXPECT_EQ(second[2].colour, second[4].colour);
  EXPECT_EQ(second[1].v, 1);
  EXPECT_EQ(second[0].v, 0);
  EXPECT_FLOAT_EQ(second[0].u, 0.5f);
  EXPECT_FLOAT_EQ(second[2].u, 0.6f);

  // The curve meets L at 0: frame 1's first segment starts at the points
  // the streak was made with.
  EXPECT_EQ(frames[0][1].x, 0);
  EXPECT_EQ(frames[0][0].z, -50);

  // The caller's handle keeps the record after the list lets it go.
  StreaksDestroyAll();
  EXPECT_EQ(StreakFromHandle(h), s);
  HandleClose(h);
  EXPECT_EQ(model->refs, 1);
}

TEST_F(AvStreakTest, DoneWhenFadedWithNothingDueOrEmitterGone) {
  // 12.8 segments a second, each gone within a frame of 0.01 s.
  s_row.lifetime = 0.01f;
  StreakCreate(0, AvFake::H(model), 10.0f, STREAK_FIRE_AND_FORGET);
  ASSERT_EQ(StreaksCount(), 1u);
  ModelRenderList list;
  EXPECT_TRUE(StreaksAdvance(1.0f / 60, &list));  // nothing due, nothing emitted
  Move(1);
  EXPECT_TRUE(StreaksAdvance(0.1f, &list));       // one segment
  EXPECT_EQ(StreaksCount(), 1u);
  EXPECT_FALSE(StreaksAdvance(0.01f, &list));     // faded, none due: done
  EXPECT_EQ(StreaksCount(), 0u);
  EXPECT_EQ(model->refs, 1);

  // A vanished emitter ends the streak while its segments still show.
  s_row.lifetime = 5;
  Move(0);
  StreakCreate(0, AvFake::H(model), 1.0f, STREAK_FIRE_AND_FORGET);
  Move(1);
  EXPECT_TRUE(StreaksAdvance(0.1f, &list));
  model->actionPoints[STREAK_ACTION_POINT][1].v[0] = HUGE_VALF;
  EXPECT_FALSE(StreaksAdvance(0.1f, &list));
  EXPECT_EQ(StreaksCount(), 0u);
}

TEST_F(AvStreakTest, FadedSlotsAreReusedLastFreedFirst) {
  s_row.lifetime = 0.01f;
  HHandle h = StreakCreate(0, AvFake::H(model), 1.0f, 0);
  Streak *s = StreakFromHandle(h);
  Move(1);
  StreaksAdvance(1.0f / 60, nullptr);
  ASSERT_EQ(s->m_slotCount, 2u);
  EXPECT_EQ(s->m_lastSegment, 1);
  // Both fade in the next frame; its two new segments take slot 1, then 0.
  Move(2);
  StreaksAdvance(1.0f / 60, nullptr);
  EXPECT_EQ(s->m_slotCount, 2u);
  EXPECT_EQ(s->m_lastSegment, 0);
  std::vector<StreakVertex> v = Vertices(s);
  EXPECT_EQ(v[0 * 6 + 2].x, 20);  // the newest ends at step 2's points
  EXPECT_EQ(v[1 * 6 + 2].colour >> 24, 200u);
  HandleClose(h);
}

}  // namespace
