/*
 * Compares the colour conversions with Python's colorsys, feeding one list of colours to both and
 * matching the answers line by line. Every answer is then converted back to RGB, so the two
 * directions are also checked against one another. The averaging is tested on its own with a small
 * table of bytes.
 */
#include "base/services/color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/python.h"

namespace {

// A spread of colours: greys, primaries, and a grid through the cube.
std::vector<std::vector<float>> Colours() {
  std::vector<std::vector<float>> colours = {
      {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, 0.3f, 0.3f}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0.5f}};
  for (int r = 0; r <= 4; ++r)
    for (int g = 0; g <= 4; ++g)
      for (int b = 0; b <= 4; ++b)
        colours.push_back({r / 4.0f, g / 4.0f, b / 4.0f});
  return colours;
}

TEST(Color, ConversionsAgreeWithPython) {
  std::vector<std::vector<float>> colours = Colours();
  std::string input;
  // Python gets six decimals, which hold the quarters of the grid and 0.3 within the tolerances
  // below.
  for (const auto &c : colours)
    input += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  // colorsys orders hue, lightness, saturation and uses exact thirds.
  std::vector<std::string> lines = PythonRun(
      "import colorsys, sys\n"
      "for line in sys.stdin:\n"
      "    r, g, b = map(float, line.split())\n"
      "    h, l, s = colorsys.rgb_to_hls(r, g, b)\n"
      "    print(h, s, l)\n",
      input);
  // The loop indexes lines by colour, so a missing line has to end the test here.
  ASSERT_EQ(lines.size(), colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    const auto &c = colours[i];
    SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                 std::to_string(c[2]));
    double ph, ps, pl;
    ASSERT_EQ(sscanf(lines[i].c_str(), "%lf %lf %lf", &ph, &ps, &pl), 3);
    float h, s, l;
    // 2/3 and 0.666666 differ by about 0.7e-6, hence a wider hue tolerance than for the other two.
    ColorRgbToHsl(c[0], c[1], c[2], &h, &s, &l);
    // Hue 0 and 1 are the same colour.
    EXPECT_NEAR(std::min(std::abs(h - ph), 1 - std::abs(h - ph)), 0, 2e-6);
    EXPECT_NEAR(s, ps, 1e-6);
    EXPECT_NEAR(l, pl, 1e-6);

    float r, g, b;
    ColorHslToRgb(h, s, l, &r, &g, &b);
    EXPECT_NEAR(r, c[0], 1e-5);
    EXPECT_NEAR(g, c[1], 1e-5);
    EXPECT_NEAR(b, c[2], 1e-5);
  }

  float h, s, l, r, g, b;
  ColorRgbToHsl(1, 0, 0, &h, &s, &l);
  // Exact equality holds for red: dg and db are equal, so hue is exactly 0.
  EXPECT_EQ(std::vector<float>({h, s, l}), std::vector<float>({0, 1, 0.5f}));
  ColorHslToRgb(0, 0, 0.3f, &r, &g, &b);
  EXPECT_EQ(std::vector<float>({r, g, b}), std::vector<float>({0.3f, 0.3f, 0.3f}));
}

TEST(Color, AverageRoundsUp) {
  // In the third case the first bytes 255, 0, 0 have distances 0 + 255 + 255 = 510, 510 / 3 is
  // 170, and the average is 85.
  struct Case {
    std::vector<uint8_t> triples;
    std::vector<uint8_t> average;
  } cases[] = {
      {{0, 0, 0, 1, 1, 1}, {1, 1, 1}},
      {{10, 20, 30}, {10, 20, 30}},
      {{255, 0, 100, 0, 255, 101, 0, 0, 102}, {85, 85, 101}},
      {{255, 255, 255, 255, 255, 255}, {255, 255, 255}},
  };
  for (const Case &c : cases) {
    uint8_t out[3] = {};
    ColorAverageRgb((uint32_t)c.triples.size() / 3, c.triples.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), c.average);
  }
}

}  // namespace
