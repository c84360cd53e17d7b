// Floats and numbers: the plain float's fade and life, the sideways slide
// of floats over one agent, the digits of numbers and their textures, the
// floater splines against a Python Catmull-Rom transcription, and the base
// scale by camera distance.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/frfade.h"
#include "engine/text/text.h"
#include "testing/python.h"
#include "yv/ui/game/agenttext/at_test.h"
#include "yv/ui/uiicon.h"

namespace {

using AtFloatTest = AtTest;

TEST_F(AtFloatTest, PlainFloatAlphaAlongItsPath) {
  const struct {
    uint32_t style;
    float travelled;
    uint32_t alpha;
  } cases[] = {
      {1, 0, 0},     {1, 6.25f, 128}, {1, 12.5f, 255}, {1, 25, 255}, {1, 37.5f, 255},
      {1, 43.75f, 128}, {1, 50, 0},   {0, 1.25f, 128}, {0, 2.5f, 255}, {0, 25, 255},
      {0, 37.5f, 128},  {0, 50, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.travelled);
    EXPECT_EQ(AtFloatAlpha(c.style, c.travelled), c.alpha);
  }
}

class AtFloatFramesTest : public AtTest {
protected:
  void SetUp() override {
    AtTest::SetUp();
    m_table.Set(0, 8, u"%str1%");
    PutAgent(3, 0, 0, true);
  }
  uint32_t MakeFloat(uint32_t styleFlag, const char16_t *text = u"Miss") {
    const char16_t *coded = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text, 0u);
    AtFloatCreate rec = {3, 0, coded, 0xffffffff, 0, styleFlag};
    return FrameCreate(m_view, 0, 0x1000003, AtFloatProc, &rec, nullptr);
  }
};

// Style 1 rises 25 pixels a second and goes at 50 (2 s); style 0 at 40 a
// second lives 1.25 s.
TEST_F(AtFloatFramesTest, FloatsLiveTheirTravel) {
  for (auto [flag, ticks] : {std::pair{0u, 8}, {1u, 5}}) {
    Tick(0.25f);  // the smoothing settles
    SCOPED_TRACE(flag);
    uint32_t f = MakeFloat(flag);
    ASSERT_TRUE(f);
    for (int i = 0; i < ticks; ++i)
      Tick(0.25f);
    EXPECT_TRUE(FrameIsValid(f));
    Tick(0.25f);
    EXPECT_FALSE(FrameIsValid(f));
    EXPECT_FALSE(AtFloatList().Head());
  }
}

// Of floats shown at once over one agent the second slides left by the
// overlap plus 4, the third right.
TEST_F(AtFloatFramesTest, FloatsSlideApart) {
  uint32_t first = MakeFloat(0);
  FramePoint size = {0, 0};
  FrameMeasure(&size, first, FramePoint{0, 0});
  float w = size.x + 3;
  uint32_t second = MakeFloat(0), third = MakeFloat(0);
  Tick(0.1f);
  float x = Position(first).x;
  EXPECT_NEAR(Position(second).x, x - w - 4, 1e-3);
  EXPECT_NEAR(Position(third).x, x + w + 4, 1e-3);
  EXPECT_NEAR(Position(second).y, Position(first).y, 1e-3);
  for (uint32_t f : {first, second, third})
    FrameDestroy(f);
}

TEST(AtNumberTest, GlyphsAndWidth) {
  const struct {
    int32_t value;
    std::vector<uint32_t> glyphs;
  } cases[] = {
      {0, {0}},
      {7, {11, 7}},
      {-120, {10, 1, 2, 0}},
      {999, {11, 9, 9, 9}},
      {1000, {11, 1, 0, 0, 0}},
      {123456, {11, 2, 3, 4, 5, 6}},
      {-2147483647 - 1, {10, 8, 3, 6, 4, 8}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    AtNumberGlyphs g;
    AtNumberLayout(c.value, &g);
    EXPECT_EQ(std::vector<uint32_t>(g.glyphs, g.glyphs + g.count), c.glyphs);
    EXPECT_EQ(g.width, 16.0f * (float)c.glyphs.size());
    EXPECT_EQ(g.firstLeft, -8.0f * (float)c.glyphs.size());
  }
  for (uint32_t glyph = 0; glyph < 12; ++glyph) {
    float r[4];
    AtNumberGlyphRect(glyph, r);
    EXPECT_EQ(r[0], (float)(glyph % 4) * 0.25f);
    EXPECT_EQ(r[1], (float)(glyph / 4) * 0.25f);
    EXPECT_EQ(r[2], r[0] + 0.25f);
    EXPECT_EQ(r[3], r[1] + 0.25f);
  }
}

TEST_F(AtFloatTest, DigitTextures) {
  g_atWorld.agents[20] = {{0, 0, 0}, 0, 0, 1};  // a friend
  g_atWorld.agents[21] = {{0, 0, 0}, 0, 0, 3};  // an enemy
  const struct {
    uint32_t kind;
    int32_t value;
    uint32_t other;
    uint32_t file;
  } cases[] = {
      {0, 5, 0, 265565},    {0, -50, 20, 265568}, {0, -50, 0, 265567}, {0, -50, 21, 265567},
      {0, 0, 99, 265567},   {2, -50, 20, 265566}, {1, 5, 0, 265569},   {7, -5, 20, 265569},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.value << " " << c.other);
    EXPECT_EQ(AtNumberTextureFile(c.kind, c.value, c.other), c.file);
  }
}

const char *const SPLINE_ORACLE = R"(
import sys
def curve(keys, t, smooth):
    if not keys:
        return 0.0
    idx = next((i for i, k in enumerate(keys) if k[0] >= t), len(keys))
    if idx == len(keys) or len(keys) == 1:
        return keys[-1][1]
    i = max(idx - 1, 0)
    if t < keys[i][0]:
        return keys[i][1]
    span = keys[i + 1][0] - keys[i][0]
    b = (t - keys[i][0]) / span if span else 0.0
    p1, p2 = keys[i][1], keys[i + 1][1]
    if not smooth:
        return p1 + b * (p2 - p1)
    p0 = keys[i - 1][1] if i else keys[0][1]
    p3 = keys[i + 2][1] if i + 2 < len(keys) else p2
    # Catmull-Rom through p0..p3
    return 0.5 * (2 * p1 + (p2 - p0) * b + (2 * p0 - 5 * p1 + 4 * p2 - p3) * b * b
                  + (3 * p1 - p0 - 3 * p2 + p3) * b ** 3)
splines = [
    [([(0, 0.757401)], True),
     ([(0, 0.001), (0.200865, 0.37137), (0.424039, 1), (0.837391, 1),
       (1.080876, 0.37137), (1.25, 0)], True),
     ([(0, 42.102146), (1.25, 150)], False)],
    [([(0, 0.757401), (0.07879, 1.230104), (0.248886, 0.88414)], True),
     ([(0, 1), (1.12, 1), (1.25, 0)], True),
     ([(0, 42.102146), (1.25, 150)], True)],
    [([(0, 0.432134), (0.218691, 0.757401)], False),
     ([(0, 1), (1.12, 1), (1.25, 0)], False),
     ([(0, 22.102146)], False)],
]
for line in sys.stdin.read().split('\n'):
    if line:
        s, t = line.split()
        print(' '.join('%.7f' % curve(k, float(t), sm) for k, sm in splines[int(s)]))
)";

// The three splines at key times, between them, before the first and past
// the last key, against the transcription.
TEST(AtSplineTest, CurvesMatchTheTranscription) {
  const float TIMES[] = {-0.1f, 0,    0.05f, 0.1f, 0.2f,  0.3f, 0.424039f,
                         0.6f,  1.0f, 1.1f,  1.2f, 1.25f, 2.0f};
  std::ostringstream input;
  for (uint32_t s = 0; s < 3; ++s)
    for (float t : TIMES)
      input << s << ' ' << std::to_string(t) << '\n';
  std::vector<std::string> lines = PythonRunShared(SPLINE_ORACLE, input.str());
  ASSERT_EQ(lines.size(), 3 * std::size(TIMES));
  size_t n = 0;
  for (uint32_t s = 0; s < 3; ++s)
    for (float t : TIMES) {
      SCOPED_TRACE(testing::Message() << s << " at " << t);
      std::istringstream expected(lines[n++]);
      float v[3];
      AtModelFloatSplineValues(s, std::stof(std::to_string(t)), v);
      for (float got : v) {
        double want = 0;
        expected >> want;
        // 1e-5 of the curve's scale: offsets run to 150 pixels.
        EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want) / 10));
      }
    }
  const AtCurveKey none[1] = {};
  EXPECT_EQ(AtModelFloatCurveValue(none, 0, 0.5f, true), 0);
}

// A number's box follows the base scale: 1.5 at 1,000 units with the size
// preference at 100, 0.2 raised to 0.5 at 3,000; an icon beside the digits
// widens it by 42.
TEST_F(AtFloatTest, NumberScalesWithTheCameraDistance) {
  g_atWorld.agents[3] = {{0, 0, 13}, 0, 0, 0};
  // The game view makes the icon overlays before the agent texts start.
  UiIconInit();
  const struct {
    float distance;
    uint32_t iconMode;
    float width;
  } cases[] = {{1000, 0, 64 * 1.5f}, {3000, 0, 64 * 0.5f}, {1000, 1, (64 + 42) * 1.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " " << c.iconMode);
    g_atWorld.camera[2] = 13 - c.distance;
    AtNumberCreate rec = {3, 0, nullptr, 0, 0, 0, c.iconMode ? 12u : 0u, c.iconMode, 0, -120};
    uint32_t number = FrameCreate(m_view, 0, 0x1000003, AtModelNumberProc, &rec, nullptr);
    ASSERT_TRUE(number);
    FramePoint size = {0, 0};
    FrameMeasure(&size, number, FramePoint{0, 0});
    EXPECT_NEAR(size.x, c.width, 1e-3);
    EXPECT_NEAR(size.y, 52 * (c.distance == 1000 ? 1.5f : 0.5f), 1e-3);
    FrameDestroy(number);
  }
  UiIconShutdown();
}

// Numbers above 0 rise on spline 0, the rest pop on spline 1; both go when
// their spline ends.
TEST_F(AtFloatTest, NumbersEndWithTheirSpline) {
  g_atWorld.agents[3] = {{0, 0, 13}, 0, 0, 0};
  for (int32_t value : {25, 0}) {
    SCOPED_TRACE(value);
    AtNumberCreate rec = {3, 0, nullptr, 0, 0, 0, 0, 0, 0, value};
    uint32_t number = FrameCreate(m_view, 0, 0x1000003, AtModelNumberProc, &rec, nullptr);
    for (int i = 0; i < 4; ++i)
      Tick(0.25f);
    EXPECT_TRUE(FrameIsValid(number));
    if (value > 0) {
      EXPECT_GT(FrameGetOpacity(number), 0.2f);  // fading out
      EXPECT_LT(FrameGetOpacity(number), 0.8f);
    } else {
      EXPECT_EQ(FrameGetOpacity(number), 1.0f);
    }
    // Gone once the spline's 1.25 s have passed.
    Tick(0.25f);
    Tick(0.25f);
    EXPECT_FALSE(FrameIsValid(number));
  }
}

}  // namespace
