/*
 * Checks the kernel weights and the resampler, first on images whose result is known in advance
 * and then against a second implementation written in Python. Scale wraps ImgScale for the image
 * tests and returns a new buffer. The cases are chosen so that both the halving loop and the
 * general loop run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgscale.h"
#include "testing/python.h"

namespace {

// The exact comparisons hold because halves, quarters and eighths have exact float forms. At t = 0
// the position sits on a source pixel, which gets weight 1 while the others add up to 0.
TEST(ImgScaleWeights, KernelValues) {
  float w[4];
  ImgScaleWeights(0.5f, 1.0f, w);
  EXPECT_EQ(w[0], -0.125f);
  EXPECT_EQ(w[1], 0.625f);
  EXPECT_EQ(w[2], 0.625f);
  EXPECT_EQ(w[3], -0.125f);
  ImgScaleWeights(0.0f, 0.75f, w);
  EXPECT_EQ(w[1], 1.0f);
  EXPECT_EQ(w[0] + w[2] + w[3], 0.0f);
  for (float a : {0.5f, 1.0f, 2.0f}) {
    // These values of t are not exact in binary, so the sum is checked with a tolerance.
    for (float t : {0.1f, 0.3f, 0.9f}) {
      ImgScaleWeights(t, a, w);
      EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f) << a << " " << t;
    }
  }
}

std::vector<uint8_t> Scale(const std::vector<uint8_t> &source, Coord2u sourceDims, Coord2u dims,
                           float sharpness) {
  // The fill value makes bytes that ImgScale fails to write stand out.
  std::vector<uint8_t> dest((size_t)dims.x * dims.y * 4, 0xEE);
  ImgScale(dest.data(), dims, source.data(), sourceDims, sharpness);
  return dest;
}

TEST(ImgScale, UniformStaysUniform) {
  std::vector<uint8_t> source;
  for (uint32_t i = 0; i < 12 * 8; ++i)
    source.insert(source.end(), {17, 130, 250, 255});
  // None of these sizes meets the conditions for the halving loop: 6 x 4 is half of 12 x 8, but 6
  // is not a power of two.
  for (Coord2u dims : {Coord2u(6, 4), Coord2u(5, 3), Coord2u(30, 1), Coord2u(12, 8)}) {
    std::vector<uint8_t> dest = Scale(source, Coord2u(12, 8), dims, 1.0f);
    // All source pixels are equal, so a prefix of the source as long as dest is the expected
    // image.
    EXPECT_EQ(dest, std::vector<uint8_t>(source.begin(), source.begin() + dest.size()))
        << dims.x << "x" << dims.y;
  }
}

// A lone opaque pixel among transparent ones of another colour lends its
// own colour to every partly transparent result.
TEST(ImgScale, TransparentPixelsDoNotBleed) {
  std::vector<uint8_t> source;
  for (uint32_t i = 0; i < 8 * 8; ++i)
    source.insert(source.end(), {255, 255, 255, 0});
  // The opaque pixel is at x = 4, y = 3.
  uint8_t *lone = &source[(3 * 8 + 4) * 4];
  lone[0] = 10, lone[1] = 200, lone[2] = 30, lone[3] = 255;
  // 4 x 4 goes through the halving loop, 5 x 7 through the general one.
  for (Coord2u dims : {Coord2u(4, 4), Coord2u(5, 7)}) {
    std::vector<uint8_t> dest = Scale(source, Coord2u(8, 8), dims, 1.0f);
    uint32_t partial = 0;
    for (size_t i = 0; i < dest.size(); i += 4) {
      // Results with alpha 0 or 255 are filtered without alpha weighting and may take on the white
      // of the neighbours.
      if (dest[i + 3] == 0 || dest[i + 3] == 255)
        continue;
      ++partial;
      EXPECT_NEAR(dest[i], 10, 1);
      EXPECT_NEAR(dest[i + 1], 200, 1);
      EXPECT_NEAR(dest[i + 2], 30, 1);
    }
    // Without this the test would pass even if no pixel had been compared.
    EXPECT_GT(partial, 0u);
  }
}

// The results agree, within one level, with a straightforward evaluation
// of the kernel in double precision: halving, shrinking, enlarging, both
// sharpnesses, taps wrapping around every edge.
TEST(ImgScale, MatchesIndependentEvaluation) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // One input line is one case: four sides, the sharpness and the source pixels in hex. One output
  // line holds its dest pixels. The wrap needs no sign correction here, because Python's remainder
  // by a positive number is not negative.
  const char *script = R"(
import sys, math
def weights(t, a):
    return [-a*t**3 + 2*a*t**2 - a*t, (2-a)*t**3 + (a-3)*t**2 + 1,
            (a-2)*t**3 + (3-2*a)*t**2 + a*t, a*t**3 - a*t**2]
def rnd(v):
    return int(math.floor(min(max(v, 0.0), 255.0) + 0.5))
for line in sys.stdin:
    f = line.split()
    sw, sh, dw, dh, a = int(f[0]), int(f[1]), int(f[2]), int(f[3]), float(f[4])
    px = [int(f[5 + i], 16) for i in range(sw * sh)]
    out = []
    for y in range(dh):
        sy = (y + 0.5) * sh / dh - 0.5
        fy = math.floor(sy); wy = weights(sy - fy, a)
        for x in range(dw):
            sx = (x + 0.5) * sw / dw - 0.5
            fx = math.floor(sx); wx = weights(sx - fx, a)
            taps = [(wy[j] * wx[i], px[((fy + j - 1) % sh) * sw + (fx + i - 1) % sw])
                    for j in range(4) for i in range(4)]
            A = min(max(sum(w * (p >> 24) for w, p in taps), 0.0), 255.0)
            alpha = rnd(A)
            value = alpha << 24
            for ch in range(3):
                if alpha in (0, 255):
                    s = sum(w * ((p >> (8 * ch)) & 255) for w, p in taps)
                else:
                    s = sum(w * (p >> 24) * ((p >> (8 * ch)) & 255) for w, p in taps) / A
                value |= rnd(s) << (8 * ch)
            out.append('%08x' % value)
    print(' '.join(out))
)";
  // Only the first two cases take the halving loop. 16 x 8 to 8 x 2 quarters the height, and 10 x
  // 10 to 5 x 5 halves to a side that is not a power of two. In the 7 x 1 case all four tap rows
  // are the same row.
  struct Case {
    Coord2u source, dest;
    float sharpness;
  } cases[] = {
      {Coord2u(16, 8), Coord2u(8, 4), 1.0f},  {Coord2u(16, 8), Coord2u(8, 4), 0.5f},
      {Coord2u(16, 8), Coord2u(8, 2), 1.0f},  {Coord2u(10, 10), Coord2u(5, 5), 1.0f},
      {Coord2u(9, 7), Coord2u(4, 11), 0.75f}, {Coord2u(5, 3), Coord2u(13, 6), 1.0f},
      {Coord2u(7, 1), Coord2u(7, 1), 1.0f},
  };
  // The fixed seed gives the same images on every run.
  std::mt19937 rng(5);
  std::ostringstream input;
  std::vector<std::vector<uint8_t>> sources;
  for (const Case &c : cases) {
    std::vector<uint8_t> source;
    input << c.source.x << ' ' << c.source.y << ' ' << c.dest.x << ' ' << c.dest.y << ' '
          << c.sharpness;
    for (uint32_t i = 0; i < c.source.x * c.source.y; ++i) {
      uint32_t pixel = (uint32_t)rng();
      uint32_t kind = rng() % 4;  // many fully transparent and fully opaque pixels
      // Kinds 2 and 3 keep their random alpha, so about half the pixels test the partly
      // transparent case.
      if (kind == 0)
        pixel &= 0x00FFFFFF;
      else if (kind == 1)
        pixel |= 0xFF000000;
      // The bytes are stored lowest first, the order in which the comparison below takes the
      // channels out of the expected value.
      source.insert(source.end(), {(uint8_t)pixel, (uint8_t)(pixel >> 8), (uint8_t)(pixel >> 16),
                                   (uint8_t)(pixel >> 24)});
      // The stream goes back to decimal, or the sides of the next case would be written in hex.
      input << ' ' << std::hex << pixel << std::dec;
    }
    input << '\n';
    sources.push_back(source);
  }
  std::vector<std::string> lines = PythonRun(script, input.str());
  // A short reply from the script stops the test here, before lines is indexed past its end.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case &c = cases[k];
    SCOPED_TRACE(testing::Message() << c.source.x << "x" << c.source.y << " -> " << c.dest.x
                                    << "x" << c.dest.y << " sharpness " << c.sharpness);
    std::vector<uint8_t> dest = Scale(sources[k], c.source, c.dest, c.sharpness);
    std::istringstream want(lines[k]);
    for (size_t i = 0; i < dest.size(); i += 4) {
      std::string hex;
      want >> hex;
      uint32_t expected = (uint32_t)strtoul(hex.c_str(), nullptr, 16);
      // Float and double sums can fall on either side of a rounding boundary, hence the tolerance
      // of one.
      for (uint32_t ch = 0; ch < 4; ++ch) {
        EXPECT_NEAR(dest[i + ch], (expected >> (8 * ch)) & 0xFF, 1)
            << "pixel " << i / 4 << " channel " << ch;
      }
    }
  }
}

}  // namespace
