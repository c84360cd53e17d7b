#include "yv/ui/uicardselect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/python.h"

namespace {

// The arc, the spline through it and the arc positions, written once more
// in Python (doubles) as the reference.
const char *ORACLE = R"PY(
import math, sys
def arc(cw, end, mid, vw, v):
    n = v - 1; e = cw / 2 + vw / 2; pts = []
    for i in range(n):
        g = i / (n - 1) * math.pi if n > 1 else 0.0
        pts.append((-e * math.cos(g), 0.0, end + e * (mid - end) * math.sin(g)))
    return pts
def spline(p, t):
    n = len(p); s = t * (n - 1); i0 = math.floor(s); i1 = math.ceil(s)
    q = [p[max(i0 - 1, 0)], p[i0], p[i1], p[i1 + 1 if i1 + 1 < n else i1]]
    u = s - i0; pos = []; tan = []
    for k in range(3):
        p0, p1, p2, p3 = (x[k] for x in q)
        a = (3 * p1 + p3 - p0 - 3 * p2) / 2; b = (2 * p2 + p0) - (5 * p1 + p3) / 2
        c = (p2 - p0) / 2; d = p1
        pos.append(((a * u + b) * u + c) * u + d); tan.append((3 * a * u + 2 * b) * u + c)
    return pos + tan
for line in sys.stdin:
    f = line.split()
    if f[0] == 'arc':
        cw, end, mid, vw = map(float, f[1:5]); v = int(f[5])
        print(' '.join('%.9g' % c for pt in arc(cw, end, mid, vw, v) for c in pt))
    elif f[0] == 'spline':
        cw, end, mid, vw = map(float, f[1:5]); v = int(f[5]); t = float(f[6])
        print(' '.join('%.9g' % c for c in spline(arc(cw, end, mid, vw, v), t)))
    elif f[0] == 't':
        i, count, v = map(int, f[1:4]); scroll = float(f[4])
        print('%.9g' % (0.5 - (count - 1) * 0.5 / (v - 1) + i / (v - 1) + scroll))
    elif f[0] == 'm':
        count, v = map(int, f[1:3])
        print('%.9g' % (((count - 1) * 0.5 - (0.5 * v - 2)) / (v - 1)))
    elif f[0] == 'spot':
        out = []
        for y in range(32):
            for x in range(32):
                dx = (x / 32 - 0.5) * 2; dy = (y / 32 - 0.5) * 2
                out.append(str(math.floor(200 * max(0.0, 1 - math.sqrt(dx * dx + dy * dy)) ** 2)))
        print(' '.join(out))
)PY";

std::vector<double> Numbers(const std::string &line) {
  std::vector<double> out;
  const char *p = line.c_str();
  char *end;
  for (double v = strtod(p, &end); end != p; v = strtod(p, &end)) {
    out.push_back(v);
    p = end;
  }
  return out;
}

struct ArcCase {
  CardSelectParams params;
  float viewWidth;
};

// The card shapes the screens use.
const ArcCase ARCS[] = {
    {{0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5}, 2.0f},
    {{0.333f, 1.3f, 0.0f, 0.989f, 1.0f, 8}, 2.0f},
    {{0.4f, 0.3f, -0.2f, 0.0f, 1.0f, 10}, 1.7f},
    {{0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4}, 2.0f},
    {{0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 3}, 2.0f},
};

TEST(CardSelectGeometry, ArcAndSplineMatchReference) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  std::string input;
  const float ts[] = {0.0f, 0.1f, 0.25f, 0.333f, 0.5f, 0.77f, 0.999f, 1.0f};
  for (const ArcCase &c : ARCS) {
    char line[200];
    snprintf(line, sizeof(line), "arc %.9g %.9g %.9g %.9g %u\n", c.params.cardWidth,
             c.params.endDepth, c.params.middleDepth, c.viewWidth, c.params.visibleCards);
    input += line;
    for (float t : ts) {
      snprintf(line, sizeof(line), "spline %.9g %.9g %.9g %.9g %u %.9g\n", c.params.cardWidth,
               c.params.endDepth, c.params.middleDepth, c.viewWidth, c.params.visibleCards, t);
      input += line;
    }
  }
  std::vector<std::string> lines = PythonRunOnce(ORACLE, input);
  size_t at = 0;
  for (const ArcCase &c : ARCS) {
    SCOPED_TRACE(c.params.visibleCards);
    uint32_t n = c.params.visibleCards - 1;
    std::vector<float> points(3 * n);
    CardSelectBuildArc(c.params, c.viewWidth, points.data());
    ASSERT_LT(at, lines.size());
    std::vector<double> want = Numbers(lines[at++]);
    ASSERT_EQ(want.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k)
      EXPECT_NEAR(points[k], want[k], 1e-5) << "point value " << k;
    for (float t : ts) {
      SCOPED_TRACE(t);
      float pos[3], tan[3];
      CardSelectSpline(points.data(), n, t, pos, tan);
      std::vector<double> w = Numbers(lines[at++]);
      ASSERT_EQ(w.size(), 6u);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(pos[k], w[k], 1e-5);
        EXPECT_NEAR(tan[k], w[3 + k], 1e-4);
      }
    }
  }
}

TEST(CardSelectGeometry, ArcPositionsAndScrollLimit) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  struct Case {
    uint32_t count, visible;
    float scroll;
  };
  const Case cases[] = {{3, 5, 0.0f}, {10, 4, 0.0f}, {10, 4, -1.5f}, {8, 8, 0.2f}, {1, 2, 0.0f}};
  std::string input;
  for (const Case &c : cases) {
    char line[100];
    for (uint32_t i = 0; i < c.count; ++i) {
      snprintf(line, sizeof(line), "t %u %u %u %.9g\n", i, c.count, c.visible, c.scroll);
      input += line;
    }
    snprintf(line, sizeof(line), "m %u %u\n", c.count, c.visible);
    input += line;
  }
  std::vector<std::string> lines = PythonRunOnce(ORACLE, input);
  size_t at = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of " << c.visible);
    for (uint32_t i = 0; i < c.count; ++i)
      EXPECT_NEAR(CardSelectArcT(i, c.count, c.visible, c.scroll), Numbers(lines[at++])[0], 1e-6);
    EXPECT_NEAR(CardSelectScrollLimit(c.count, c.visible), Numbers(lines[at++])[0], 1e-6);
  }
  // The two rows the screens rely on.
  EXPECT_FLOAT_EQ(CardSelectArcT(0, 3, 5, 0), 0.25f);
  EXPECT_FLOAT_EQ(CardSelectArcT(1, 3, 5, 0), 0.5f);
  EXPECT_FLOAT_EQ(CardSelectArcT(2, 3, 5, 0), 0.75f);
  EXPECT_FLOAT_EQ(CardSelectScrollLimit(10, 4), 1.5f);
}

TEST(CardSelectGeometry, SpotTextureMatchesReference) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  std::vector<std::string> lines = PythonRunOnce(ORACLE, "spot\n");
  ASSERT_EQ(lines.size(), 1u);
  std::vector<double> want = Numbers(lines[0]);
  ASSERT_EQ(want.size(), 32u * 32u);
  uint32_t pixels[32 * 32];
  CardSelectMakeSpot(pixels);
  for (uint32_t i = 0; i < 32 * 32; ++i) {
    uint32_t l = (uint32_t)want[i];
    EXPECT_EQ(pixels[i], 0xff000000u | l << 16 | l << 8 | l) << "x " << i % 32 << " y " << i / 32;
  }
}

}  // namespace
