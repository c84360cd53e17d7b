// The DXT encoder against a second implementation in Python, block for block:
// stored textures depend on its exact output.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// Step i of 15 from a to b, exact at both ends: from 0 to 255, step 5 gives 255 * 5 / 15 = 85.
// Beyond 15 the unsigned 15 - i would wrap.
uint32_t Lerp(uint32_t a, uint32_t b, uint32_t i) {
  return (a * (15 - i) + b * i) / 15;
}

// Blocks of several kinds: noise, a real four-colour palette, gradients, two
// colours, one colour under varying alpha, and near-grey noise.
void MakeBlock(std::mt19937 &rng, uint32_t kind, uint32_t px[16]) {
  // The colours, in the order alpha, red, green, blue, and the block bytes are drawn for every
  // kind, used or not. One draw more or less changes all later blocks of the seed.
  uint32_t c[2][4];
  for (auto &color : c)
    for (uint32_t &ch : color)
      ch = rng() & 0xff;
  uint8_t block[8];
  for (uint8_t &b : block)
    b = (uint8_t)rng();
  switch (kind) {
    case 0:
      for (int i = 0; i < 16; ++i)
        px[i] = rng();
      break;
    case 1:
      // Decoding random bytes gives colours that lie exactly on a DXT palette. The decoded alpha
      // is then replaced by noise.
      ImgDxtDecodeBlock(px, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
      for (int i = 0; i < 16; ++i)
        px[i] = (px[i] & 0xffffff) | (rng() & 0xff) << 24;
      break;
    case 2:
      for (uint32_t i = 0; i < 16; ++i)
        px[i] = Argb(Lerp(c[0][0], c[1][0], i), Lerp(c[0][1], c[1][1], i),
                     Lerp(c[0][2], c[1][2], i), Lerp(c[0][3], c[1][3], i));
      break;
    case 3:
      for (int i = 0; i < 16; ++i) {
        const uint32_t *s = c[rng() & 1];
        px[i] = Argb(s[0], s[1], s[2], s[3]);
      }
      break;
    case 4:
      for (int i = 0; i < 16; ++i)
        px[i] = Argb(rng() & 0xff, c[0][1], c[0][2], c[0][3]);
      break;
    default:
      for (int i = 0; i < 16; ++i) {
        // Grey from 64 to 197, with green up to 2 above the other channels. Alpha below 40 becomes
        // 0 and above 200 becomes 255, so fully clear and fully opaque blocks turn up often.
        uint32_t v = c[0][1] / 2 + 64 + rng() % 7;
        px[i] = Argb(c[0][0] < 40 ? 0 : c[0][0] > 200 ? 255 : c[0][0], v, v + rng() % 3, v);
      }
      break;
  }
}

TEST(DxtModel, EncoderMatchesTheReference) {
  if (!PythonAvailable())
    GTEST_SKIP() << PYTHON << " is not installed: no reference encoder to compare with";
  // Alpha encoding and colour mode, passed to our encoder and also printed at the head of each
  // input line.
  static const uint32_t MODES[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 0},
                                       {3, 1}, {3, 2}, {3, 3}};
  std::mt19937 rng(2024);
  std::string input;
  std::vector<std::string> expected;
  for (const auto &mode : MODES) {
    // 30 blocks of each of the six kinds for every mode, 1440 in all.
    for (uint32_t round = 0; round < 180; ++round) {
      uint32_t px[16], words[4], count;
      MakeBlock(rng, round % 6, px);
      // The longest line has 3 + 16 * 9 = 147 characters, which leaves room to spare.
      char line[256];
      int n = snprintf(line, sizeof(line), "%u %u", mode[0], mode[1]);
      for (uint32_t p : px)
        n += snprintf(line + n, sizeof(line) - n, " %08x", p);
      input += line;
      input += "\n";
      ImgDxtEncodeBlock(words, &count, px, mode[0], mode[1]);
      std::string out;
      for (uint32_t i = 0; i < count; ++i) {
        snprintf(line, sizeof(line), "%s%08x", i ? " " : "", words[i]);
        out += line;
      }
      expected.push_back(out);
    }
  }
  // One run of the interpreter takes all the blocks. It has to print one line for each, in the
  // same order and form as ours: words of eight hex digits with a space between them.
  std::vector<std::string> output = PythonRun(
      "exec(compile(open('" + SourcePath("testing/img/dxt_model.py") +
          "').read(), 'dxt_model.py', 'exec'))\n",
      input);
  // Guards output[i] below against a script that broke off early.
  ASSERT_EQ(output.size(), expected.size());
  std::istringstream inputs(input);
  size_t mismatches = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Read on every turn, matching or not, so that the printed block stays in step with i.
    std::string in;
    std::getline(inputs, in);
    if (output[i] != expected[i] && ++mismatches <= 10)
      ADD_FAILURE() << "block " << i << " (" << in << "): ours " << expected[i] << ", reference "
                    << output[i];
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
