/*
 * Checks both readings of an item's colour word. Packed words are compared with hand-worked steps,
 * and dye tints with the same rule written in Python, which receives the material's bytes from the
 * C++ tables. The two sides therefore share the table data but not the arithmetic. Each dye case
 * is also decoded through the flag, to show that both entry points agree.
 */
#include "yv/const/tool/constitemcolor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/python.h"
#include "yv/const/const.h"

namespace {

// Compares with a tolerance of a few float steps, since the two sides may round differently; the
// label tells which case failed.
void ExpectAdjust(const float got[5], const float expected[5], const std::string &what) {
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << what << " component " << i;
}

TEST(ConstItemColor, PackedWords) {
  // The ranges and step counts are written out again here rather than read from the code under
  // test: 2 bits make 3 steps, 5 bits make 31.
  const float step[5] = {0.25f / 3, 0.75f / 3, 6.2831855f / 31, 2.214f / 31, 0.3f / 3};
  struct Case {
    uint32_t value;
    float expected[5];
  };
  // The five expected floats stand in the order brightness, contrast, hue, saturation, value. The
  // word 0 gives each field's minimum and 0xFFFF each maximum, which catches swapped shifts or
  // limits.
  const Case cases[] = {
      // The packed identity: saturation is 14 of 31 steps of 2.214.
      {57400, {0, 1, 0, 14 * step[3], 1}},
      {0, {-0.25f, 0.5f, 0, 0, 1}},
      {0xFFFF, {0, 1.25f, 6.2831855f, 2.214f, 1.3f}},
      {1u << 14 | 2u << 12 | 5u << 7 | 20u << 2 | 2u, {-0.25f + step[0], 1.0f, 5 * step[2], 20 * step[3], 1 + 2 * step[4]}},
      // Bits above the fields are not read.
      {0xFFFF0000u | 57400, {0, 1, 0, 14 * step[3], 1}},
  };
  for (const Case &c : cases) {
    float adjust[5];
    ConstItemColorDecode(c.value, 0, 0, adjust);
    ExpectAdjust(adjust, c.expected, std::to_string(c.value));
  }
  // 14 * 2.214 / 31 is about 0.9999, not exactly 1, hence the wide tolerance.
  EXPECT_NEAR(cases[0].expected[3], 1.0f, 1e-3);
}

TEST(ConstItemColor, IdentityAndBasicDyes) {
  // The same word changes meaning with the flag: 0 is the identity when dyed and 57400 when not,
  // and neither holds the other way round.
  const uint32_t cases[][3] = {
      // value, item flags, identity
      {0, ITEM_FLAG_DYED, 1}, {57400, ITEM_FLAG_DYED, 0}, {57400, 0, 1}, {0, 0, 0}, {5, ITEM_FLAG_DYED, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(ConstItemColorIsIdentity(c[0], c[1]), c[2]) << c[0] << " " << c[1];

  // An undyed item changes nothing.
  float adjust[5];
  const float identity[5] = {0, 1, 0, 1, 1};
  // The extra flag bit 1 shows that the dye flag is tested as a bit and not as the whole word.
  ConstItemColorDecode(0, ITEM_FLAG_DYED | 1, 3, adjust);
  ExpectAdjust(adjust, identity, "undyed");
  // Dye colours 0 and 1 of material 0 are the identity bytes.
  ConstItemColorDecode(1, ITEM_FLAG_DYED, 0, adjust);
  ExpectAdjust(adjust, identity, "dye 1 on material 0");

  const uint32_t basic[ITEM_COLOR_BASIC_DYES] = {9, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t i = 0; i < ITEM_COLOR_BASIC_DYES; ++i) {
    ASSERT_NE(ConstItemColorGetBasicDye(i), nullptr);
    EXPECT_EQ(*ConstItemColorGetBasicDye(i), basic[i]);
  }
  EXPECT_EQ(ConstItemColorGetBasicDye(8), nullptr);
  EXPECT_DEATH(ConstItemColorGetTint(0, 0, adjust), "packed != ITEM_COLOR_IDENTITY");
}

// Dye tints against the mixing rule written in Python: the material's
// colours through colorsys, mixed as paints, back to HLS and packed.
TEST(ConstItemColor, TintsMatchPython) {
  if (!PythonAvailable()) GTEST_SKIP() << "no Python";
  struct Case {
    uint32_t value;
    uint32_t material;
  };
  // Covers single dyes, mixes, skipped nibbles and materials past the end. 0xE2 leaves only dye 2,
  // yet still takes the mixing path because the word is above 15.
  const Case cases[] = {
      {0x5, 0},        {0xD, 7},        {0x32, 0},      {0x32, 49},     {0xE2, 0},
      {0x21, 3},       {0x1234, 12},    {0xDCBA, 20},   {0x9999, 5},    {0x102, 8},
      {0x32, 50},      {0x32, 1},       {0x32, 0xFFFFFFFF},
      // More than four colours: the first four are mixed.
      {0x123456, 30},  {0x77777777, 2},
      // No colour at all tints nothing.
      {0xE0, 0},       {0xF, 4},        {0xE, 4},       {0xFFFF, 9},    {0xF0F0F0F0, 11},
  };
  std::string input;
  for (const Case &c : cases) {
    // Repeats the fallback to material 1, so that Python gets the bytes the tint should use.
    const uint32_t material = c.material < ITEM_MATERIALS ? c.material : 1;
    input += std::to_string(c.value);
    // Sends the whole row of colours, so Python can index it directly by dye number.
    for (uint32_t color = 0; color < ITEM_COLORS; ++color)
      input += " " + HexBytes(ConstItemGetMaterialColor(material, color), 5);
    input += "\n";
  }
  // Prints one line for each case. The mix rounds the average distance from 255 down: channels 255
  // and 0 have distances 0 and 255, which average to 127 and give 128. Note that colorsys orders
  // its triples hue, lightness, saturation. Nine significant digits are enough to carry a float
  // through text unchanged.
  const std::vector<std::string> theirs = PythonRun(
      "import colorsys, math, struct, sys\n"
      "def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]\n"
      "def byte(x): return min(255, max(0, round(x)))\n"
      "def unpack(b):\n"
      "  pi = f32(3.1415927)\n"
      "  return [(b[0] - 128) / 255, 4 * b[1] / 256, 2 * b[2] * pi / 256, 4 * b[3] / 256, 2 * b[4] / 256]\n"
      "def to_rgb(b):\n"
      "  r, g, bl = colorsys.hls_to_rgb(b[2] / 255, b[4] / 510 + 0.25, min(b[3] / 64, 1))\n"
      "  return [byte(r * 255), byte(g * 255), byte(bl * 255)]\n"
      "for line in sys.stdin:\n"
      "  words = line.split()\n"
      "  value = int(words[0])\n"
      "  material = [bytes.fromhex(w) for w in words[1:]]\n"
      "  if value <= 15:\n"
      "    colors = [value] if 1 <= value <= 13 else []\n"
      "    if colors:\n"
      "      print(' '.join('%.9g' % x for x in unpack(material[value])))\n"
      "      continue\n"
      "  else:\n"
      "    colors = []\n"
      "    while True:\n"
      "      n = value & 15\n"
      "      if 1 <= n <= 13 and len(colors) < 4: colors.append(n)\n"
      "      if value < 16: break\n"
      "      value >>= 4\n"
      "  if not colors:\n"
      "    print('0 1 0 1 1')\n"
      "    continue\n"
      "  rgbs = [to_rgb(material[c]) for c in colors]\n"
      "  mix = [255 - sum(255 - rgb[k] for rgb in rgbs) // len(rgbs) for k in range(3)]\n"
      "  h, l, s = colorsys.rgb_to_hls(mix[0] / 255, mix[1] / 255, mix[2] / 255)\n"
      "  b = [sum(material[c][0] for c in colors) // len(colors),\n"
      "       (10 + sum(material[c][1] for c in colors) // len(colors)) & 255,\n"
      "       byte(h * 255), byte((s + 0.1) * 255 * 0.25), byte(l * 255)]\n"
      "  print(' '.join('%.9g' % x for x in unpack(b)))\n",
      input);
  // Stops here if the script failed or printed too little, since the loop below indexes theirs by
  // case.
  ASSERT_EQ(theirs.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    float expected[5];
    ASSERT_EQ(sscanf(theirs[i].c_str(), "%f %f %f %f %f", &expected[0], &expected[1], &expected[2],
                     &expected[3], &expected[4]),
              5);
    float adjust[5];
    ConstItemColorGetTint(cases[i].value, cases[i].material, adjust);
    ExpectAdjust(adjust, expected, std::to_string(cases[i].value) + " on " +
                                       std::to_string(cases[i].material));
    // The dye flag routes the same value here.
    float decoded[5];
    // Works for these cases because none has the value 0, which the decoder answers without
    // calling the tint function.
    ConstItemColorDecode(cases[i].value, ITEM_FLAG_DYED, cases[i].material, decoded);
    ExpectAdjust(decoded, adjust, "decoded");
  }
}

}  // namespace
