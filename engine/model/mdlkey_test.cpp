#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlkey.h"
#include "engine/model/mdltest_test.h"
#include "testing/python.h"

namespace {

using mdltest::Bytes;

// A track of the given times and float values of `width` floats each.
Bytes Track(const std::vector<int32_t> &times, const std::vector<float> &values) {
  Bytes b;
  for (int32_t t : times)
    mdltest::Put32(&b, (uint32_t)t);
  for (float v : values)
    mdltest::PutF(&b, v);
  return b;
}

TEST(ModelKey, FindSegmentAndKey) {
  Bytes t = Track({0, 100, 300, 400, 1000}, {});
  struct Case {
    int32_t time;
    uint32_t lo;
    float f;
    uint32_t key;
  } cases[] = {
      {-50, 0, 0.0f, 0},  {0, 0, 0.0f, 0},    {50, 0, 0.5f, 0},  {100, 1, 0.0f, 1},
      {250, 1, 0.75f, 1}, {399, 2, 0.99f, 2}, {700, 3, 0.5f, 3}, {1000, 3, 1.0f, 4},
      {5000, 3, 1.0f, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time);
    uint32_t lo = 99;
    float f = -1.0f;
    ModelKeyFindSegment(t.data(), 5, c.time, &lo, &f);
    EXPECT_EQ(lo, c.lo);
    EXPECT_FLOAT_EQ(f, c.f);
    EXPECT_EQ(ModelKeyFind(t.data(), 5, c.time), c.key);
  }
  // Two keys: the only segment.
  Bytes two = Track({10, 20}, {});
  uint32_t lo;
  float f;
  ModelKeyFindSegment(two.data(), 2, 20, &lo, &f);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(f, 1.0f);
}

// Files may hold tracks of one key: that key holds at every time, and
// nothing past it is read.
TEST(ModelKey, LoneKeyHoldsEverywhere) {
  Bytes vector = Track({50}, {1.0f, 2.0f, 3.0f});
  Bytes quat = Track({50}, {0.0f, 0.0f, 0.6f, 0.8f});
  Bytes color = Track({50}, {});
  mdltest::Put32(&color, 0x80102030);
  for (int32_t time : {-100, 50, 1000}) {
    SCOPED_TRACE(time);
    uint32_t lo = 9;
    float f = -1.0f;
    ModelKeyFindSegment(vector.data(), 1, time, &lo, &f);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(ModelKeyFind(vector.data(), 1, time), 0u);
    // Exactly sized copies: a read past the key is caught by the sanitizers.
    std::vector<uint8_t> v(vector), q(quat), c(color);
    float out[3];
    ModelKeyLerpVector(v.data(), 1, time, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(ModelKeyLerpFloat(v.data(), 1, time), 1.0f);
    float r[4];
    ModelKeyLerpRotation(q.data(), 1, time, r);
    EXPECT_NEAR(r[2], 0.6f, 1e-6f);
    EXPECT_NEAR(r[3], 0.8f, 1e-6f);
    EXPECT_EQ(ModelKeyLerpColor(c.data(), 1, time, 1.0f), 0x80102030u);
  }
}

TEST(ModelKeyDeathTest, TracksNeedAKey) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Bytes none = Track({5}, {});
  uint32_t lo;
  float f;
  EXPECT_DEATH(ModelKeyFindSegment(none.data(), 0, 5, &lo, &f), "keyCount");
  EXPECT_DEATH(ModelKeyFind(none.data(), 0, 5), "keyCount");
}

TEST(ModelKey, LerpVectorFloatAndColor) {
  Bytes v = Track({0, 1000, 2000}, {0, 10, -4, 10, 20, 4, 0, 0, 0});
  float out[3];
  ModelKeyLerpVector(v.data(), 3, 1500, out);
  EXPECT_FLOAT_EQ(out[0], 5.0f);
  EXPECT_FLOAT_EQ(out[1], 10.0f);
  EXPECT_FLOAT_EQ(out[2], 2.0f);

  Bytes fl = Track({0, 400}, {1.0f, 3.0f});
  EXPECT_FLOAT_EQ(ModelKeyLerpFloat(fl.data(), 2, 100), 1.5f);

  // Colours B, G, R, A: per byte truncated, alpha scaled before truncation.
  Bytes c;
  mdltest::Put32(&c, 0);
  mdltest::Put32(&c, 100);
  mdltest::Put32(&c, 0xFF000000u);  // A 255, black
  mdltest::Put32(&c, 0x00FF0A03u);  // A 0, R 255, G 10, B 3
  struct Case {
    int32_t time;
    float alpha;
    uint32_t argb;
  } cases[] = {
      {0, 1.0f, 0xFF000000u},
      {50, 1.0f, 0x7F7F0501u},  // 127.5 -> 127, 5, 1.5 -> 1
      {50, 0.5f, 0x3F7F0501u},  // 127.5 x 0.5 = 63.75 -> 63
      {100, 1.0f, 0x00FF0A03u},
      {0, 2.0f, 0xFF000000u},   // scaled alpha stops at 255
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.time);
    EXPECT_EQ(ModelKeyLerpColor(c.data(), 2, k.time, k.alpha), k.argb);
  }
}

// Rows are the images of the unit axes, computed by Python as q v q*.
TEST(ModelKey, QuatToMatrixMatchesPython) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  std::vector<std::string> lines = PythonRun(R"(
import math, random
random.seed(46)
def mul(a, b):
    ax, ay, az, aw = a; bx, by, bz, bw = b
    return (aw*bx + ax*bw + ay*bz - az*by, aw*by - ax*bz + ay*bw + az*bx,
            aw*bz + ax*by - ay*bx + az*bw, aw*bw - ax*bx - ay*by - az*bz)
for _ in range(50):
    q = [random.uniform(-1, 1) for _ in range(4)]
    n = math.sqrt(sum(c * c for c in q))
    q = [c / n for c in q]
    conj = (-q[0], -q[1], -q[2], q[3])
    rows = []
    for axis in ((1, 0, 0), (0, 1, 0), (0, 0, 1)):
        r = mul(mul(q, axis + (0,)), conj)
        rows += r[:3]
    print(' '.join(repr(v) for v in q + rows))
)");
  ASSERT_EQ(lines.size(), 50u);
  static const float T[3] = {1.0f, 2.0f, 3.0f};
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    std::istringstream in(line);
    double qd[4], want[9];
    for (double &v : qd)
      in >> v;
    for (double &v : want)
      in >> v;
    float q[4] = {(float)qd[0], (float)qd[1], (float)qd[2], (float)qd[3]};
    float rows[3][4];
    ModelQuatToMatrix(q, T, rows[0], rows[1], rows[2]);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rows[r][c], want[3 * r + c], 1e-6);
      EXPECT_EQ(rows[r][3], T[r]);
    }
  }
}

TEST(ModelKey, QuatBlendTakesTheShortArc) {
  // 90 degrees about z, and the same rotation with the opposite sign.
  const float s = sqrtf(0.5f);
  const float id[4] = {0, 0, 0, 1}, z90[4] = {0, 0, s, s}, z90neg[4] = {0, 0, -s, -s};
  float a[4], b[4];
  ModelQuatBlend(id, z90, 0.5f, a);
  ModelQuatBlend(id, z90neg, 0.5f, b);
  // Both are 45 degrees about z, up to the sign of the whole quaternion.
  EXPECT_NEAR(a[2], sinf(0.3926991f), 1e-4);
  EXPECT_NEAR(a[3], cosf(0.3926991f), 1e-4);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(a[i], b[i], 1e-6);
  float n = b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3];
  EXPECT_NEAR(n, 1.0f, 1e-4);

  // Far from unit length the exact normalisation applies.
  const float half[4] = {0, 0, 0, 0.5f};
  float c[4];
  ModelQuatBlend(half, half, 0.3f, c);
  EXPECT_FLOAT_EQ(c[3], 1.0f);

  float rows[3][4];
  ModelQuatBlendToMatrix(id, z90, 1.0f, rows[0], rows[1], rows[2]);
  EXPECT_NEAR(rows[0][1], 1.0f, 1e-4);  // x turns to y
  EXPECT_EQ(rows[0][3], 0.0f);

  // A rotation track blends between its keys the same way.
  Bytes r = Track({0, 100}, {0, 0, 0, 1, 0, 0, -s, -s});
  float q[4];
  ModelKeyLerpRotation(r.data(), 2, 50, q);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(q[i], a[i], 1e-6);
}

// The key search asks for key times in order; the times come from the
// file, so the loader refuses a track whose times fall with its section's
// code, and the skeleton stays empty. Equal times and lone keys load.
// Sound events (the skeleton's markers) that leave the chunk fail too.
class MdlKeyLoad : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
  }
};

TEST_F(MdlKeyLoad, TracksWhoseKeyTimesFallAreRefused) {
  struct Case {
    const char *skeleton;
    uint32_t code;  // 0: loads
  } cases[] = {
      {R"({"bone_keys": [[[0, 100], [0, 50, 100], [-5, 0]]], "colors": [[0, 5, 9]],
           "texanims": [[[0, 1], [2, 3]]], "toggle_times": [[1, 2, 3]]})", 0},
      {R"({"bone_keys": [[[0, 100, 100], [5], []]], "texanims": [[[3], [4, 4]]],
           "colors": [[7]], "toggle_times": [[10]]})", 0},
      {R"({"bone_keys": [[[0, 100, 99], [], []]]})", 12},
      {R"({"bone_keys": [[[], [], []], [[], [0, 50, 40], []]]})", 12},
      {R"({"bone_keys": [[[0, 10], [], [10, -10]]]})", 12},
      {R"({"texanims": [[[0, 10], [10, 0]]]})", 13},
      {R"({"texanims": [[[5, 0], []]]})", 13},
      {R"({"colors": [[0, 5], [5, 0]]})", 18},
      {R"({"toggle_times": [[10, 5]]})", 17},
      {R"({"sound_count": 1000})", 25},
  };
  uint32_t id = 0x5A0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.skeleton);
    mdltest::AllLog log;
    Put(++id, std::string(R"({"skeleton": )") + c.skeleton + "}");
    ModelGeometry *g = nullptr;
    ModelSkeleton *s = nullptr;
    ModelLoadFile(IdPath(id).c_str(), &g, &s, nullptr);
    ASSERT_TRUE(g && s);
    mdltest::Lines lines = log.Read();
    char hex[16];
    snprintf(hex, sizeof(hex), "%#08x", id);
    if (!c.code) {
      EXPECT_EQ(lines, mdltest::Lines{});
      EXPECT_EQ(s->desc.m_seqCount, 1u);
      continue;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "2:Model: load failed on '" + std::string(hex) + "' (" +
                            std::to_string(c.code) + ")");
    EXPECT_EQ(s->desc.m_seqCount, 0u);
    EXPECT_EQ(s->desc.animCount, 0u);
    // The geometry beside it still loads.
    EXPECT_EQ(g->PartCount(), 1u);
  }
}

}  // namespace
