/*
 * Checks the colour conversions and lookups against hand-worked values, against Python's colorsys
 * module and against the appearance counts. The unpacking tests use small case tables that include
 * the extreme bytes. The RGB test compares hex dumps line by line with the output of a Python
 * script and is skipped where Python is unavailable. The guild and team tests cover interpolation,
 * the pack and unpack round trip and out-of-range ids, and the last test walks the hair and skin
 * tables to prove their ranges are contiguous. Death tests pin the asserted preconditions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/python.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"

namespace {

TEST(ConstColor, UnpackAdjust) {
  struct Case {
    uint8_t bytes[5];
    float expected[5];
  };
  // The last row shows the upper ends, just short of the round maximum: 4 * 255 / 256 = 3.984375
  // and 2 * 255 / 256 = 1.9921875.
  const Case cases[] = {
      {{128, 64, 0, 64, 128}, {0, 1, 0, 1, 1}},
      {{0, 0, 128, 0, 0}, {-128.0f / 255.0f, 0, 3.1415927f, 0, 0}},
      {{255, 255, 255, 255, 255}, {127.0f / 255.0f, 3.984375f, 255 * 3.1415927f / 128, 3.984375f, 1.9921875f}},
  };
  for (const Case &c : cases) {
    float adjust[5];
    ConstColorUnpackAdjust(c.bytes, adjust);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(adjust[i], c.expected[i]) << i;
  }
  // The identity bytes give the identity exactly.
  const uint8_t identity[5] = {128, 64, 0, 64, 128};
  float adjust[5];
  ConstColorUnpackAdjust(identity, adjust);
  // Exact comparison is justified because these bytes reduce to 0 or to ratios of powers of two,
  // such as 4 * 64 / 256, which floats hold without rounding.
  EXPECT_EQ(adjust[0], 0.0f);
  EXPECT_EQ(adjust[1], 1.0f);
  EXPECT_EQ(adjust[2], 0.0f);
  EXPECT_EQ(adjust[3], 1.0f);
  EXPECT_EQ(adjust[4], 1.0f);
}

TEST(ConstColor, UnpackRotationScale) {
  struct Case {
    int8_t r, a, b;
    int steps;  // the rotation in steps of 0.06283186
    float x, y;
  };
  // Rotation -1 means step 99 and -100 means step 0. The scales are hundredths added to 1, so 50
  // gives 1.5 and -100 gives 0.
  const Case cases[] = {
      {0, 0, 0, 0, 1, 1},       {10, 50, -50, 10, 1.5f, 0.5f},
      {-1, -100, 27, 99, 0, 1.27f}, {-100, 0, 0, 0, 1, 1},
      {-128, 127, -128, -28, 2.27f, -0.28f},  // 8-bit wrap: -128 + 100
  };
  for (const Case &c : cases) {
    float angle, x, y;
    ConstColorUnpackRotationScale(c.r, c.a, c.b, &angle, &x, &y);
    EXPECT_FLOAT_EQ(angle, (float)c.steps * 0.06283186f) << (int)c.r;
    EXPECT_FLOAT_EQ(x, c.x) << (int)c.a;
    EXPECT_FLOAT_EQ(y, c.y) << (int)c.b;
  }
}

// Every hue and lightness at saturations below, at and above full, against
// Python's HLS conversion rounded halves to even.
TEST(ConstColor, AdjustToRgbMatchesPython) {
  if (!PythonAvailable()) GTEST_SKIP() << "no Python";
  // Must list the same values in the same order as the b3 loop in the script, because a case is
  // identified by its output line number alone.
  const int sats[] = {0, 1, 17, 32, 48, 63, 64, 200};
  const std::vector<std::string> theirs = PythonRun(
      "import colorsys\n"
      "def byte(x):\n"
      "  return min(255, max(0, round(x * 255)))\n"
      "for b3 in (0, 1, 17, 32, 48, 63, 64, 200):\n"
      "  for b2 in range(256):\n"
      "    out = []\n"
      "    for b4 in range(256):\n"
      "      r, g, b = colorsys.hls_to_rgb(b2 / 255, b4 / 510 + 0.25, min(b3 / 64, 1))\n"
      "      out.append(bytes([byte(b), byte(g), byte(r)]).hex())\n"
      "    print(''.join(out))\n");
  // One line for each pair of 8 saturation and 256 hue bytes. A wrong count has to stop the test
  // here, since line / 256 indexes sats below.
  ASSERT_EQ(theirs.size(), 8u * 256);
  int failures = 0;
  // Gives up after ten mismatching lines, so a broad break does not report up to 2048 failures.
  for (size_t line = 0; line < theirs.size() && failures < 10; ++line) {
    const uint8_t b3 = (uint8_t)sats[line / 256];
    const uint8_t b2 = (uint8_t)(line % 256);
    std::string mine;
    for (int b4 = 0; b4 < 256; ++b4) {
      // The first two bytes do not enter the RGB conversion and just hold their neutral values.
      const uint8_t packed[5] = {128, 64, b2, b3, (uint8_t)b4};
      uint8_t bgr[3];
      ConstColorAdjustToRgb(packed, bgr);
      mine += HexBytes(bgr, 3);
    }
    // A line joins the results for all 256 lightness bytes, so a failure names hue and saturation
    // but not the lightness at fault.
    if (mine != theirs[line]) {
      ++failures;
      ADD_FAILURE() << "hue byte " << (int)b2 << " saturation byte " << (int)b3;
    }
  }
}

TEST(ConstColor, GuildColors) {
  float result[5];
  // 0x7F is colour 7 at step 15, the top step, so the brightness is the upper limit of that row.
  ConstColorGetGuildColorPacked(0x7F, result);
  EXPECT_FLOAT_EQ(result[0], 0.35f);
  EXPECT_FLOAT_EQ(result[1], 1.0f);
  EXPECT_FLOAT_EQ(result[2], 2.78f);
  EXPECT_FLOAT_EQ(result[3], 0.8f);
  EXPECT_FLOAT_EQ(result[4], 0.8f);
  // Both ends of a row, then points between: {4, 5} lies a third of the way from -1.0 to 0.1, and
  // {15, 10} gives -0.2 + 0.8 * 2 / 3 = 1 / 3.
  const struct {
    uint32_t colorId, step;
    float brightness;
  } cases[] = {{0, 0, -0.4f}, {0, 15, 0.4f}, {4, 5, -1.0f + 1.1f / 3}, {15, 10, 1.0f / 3}};
  for (const auto &c : cases) {
    ConstColorGetGuildColor({c.colorId, c.step}, result);
    EXPECT_NEAR(result[0], c.brightness, 1e-6) << c.colorId << " " << c.step;
  }
  // Both halves have 16 valid values, so each byte is a valid packed colour and must survive the
  // round trip.
  for (uint32_t packed = 0; packed < 256; ++packed) {
    const ConstColorGuild guild = ConstColorUnpackGuild(packed);
    EXPECT_EQ(ConstColorPackGuild(guild), packed);
  }
  // The patterns match the text of the asserted conditions, so renaming a parameter there means
  // changing it here too.
  EXPECT_DEATH(ConstColorUnpackGuild(256), "packed < 256");
  EXPECT_DEATH(ConstColorPackGuild({16, 0}), "colorGuild.colorId < COLOR_COUNT_GUILD");
  EXPECT_DEATH(ConstColorPackGuild({0, 16}), "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
  EXPECT_DEATH(ConstColorGetGuildColor({0, 16}, result), "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
  EXPECT_DEATH(ConstColorGetGuildColor({16, 0}, result), "color.colorId < COLOR_COUNT_GUILD");
  EXPECT_DEATH(ConstColorGetGuildColor({0, 0}, nullptr), "result");
}

// Ids 8 and 1000 expect the values of id 7, the last row, whereas id 0 is an assert failure and
// not a fallback.
TEST(ConstColor, TeamColors) {
  const struct {
    uint32_t id, argb, text, name;
    float hue;
  } cases[] = {
      {1, 0xFF0000FF, 0xFF99CCFF, 2174, 3.89f}, {5, 0xFFFF00FF, 0xFFFF99FF, 2178, 4.68f},
      {7, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f},  {8, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f},
      {1000, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f},
  };
  for (const auto &c : cases) {
    uint32_t argb = 0, text = 0;
    ConstColorGetTeamColor(&argb, c.id);
    ConstColorGetTeamTextColor(&text, c.id);
    EXPECT_EQ(argb, c.argb) << c.id;
    EXPECT_EQ(text, c.text) << c.id;
    EXPECT_EQ(ConstColorGetTeamColorName(c.id), c.name) << c.id;
    EXPECT_FLOAT_EQ(ConstColorGetTeamTint(c.id)[2], c.hue) << c.id;
  }
  EXPECT_FLOAT_EQ(ConstColorGetTeamTint(5)[4], 1.09f);
  uint32_t argb;
  EXPECT_DEATH(ConstColorGetTeamColor(&argb, 0), "colorId");
  EXPECT_DEATH(ConstColorGetTeamTint(0), "colorId");
}

// The hair and skin colour ranges follow the appearance choices: one entry
// per choice of each group, laid end to end over the whole table.
TEST(ConstColor, HairAndSkinRangesFollowTheChoices) {
  struct Kind {
    const uint8_t *(*get)(uint32_t, uint32_t, uint32_t, uint32_t *);
    uint32_t (*flags)(uint32_t);
    uint32_t appearance;
    uint32_t entries;
  };
  const Kind kinds[] = {{ConstColorHairGet, ConstColorHairGetFlags, CHAR_APPEARANCE_HAIR_COLOR,
                         COLOR_HAIR_ENTRIES},
                        {ConstColorSkinGet, ConstColorSkinGetFlags, CHAR_APPEARANCE_SKIN_COLOR,
                         COLOR_SKIN_ENTRIES}};
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.appearance);
    for (uint32_t sex = 0; sex < 2; ++sex) {
      uint32_t count;
      // Offsets are measured from group 0, profession 1, the first range expected to hold entries;
      // profession 0 is expected to be empty.
      const uint8_t *base = kind.get(0, sex, 1, &count);
      uint32_t next = 0;
      for (uint32_t group = 0; group < COLOR_GROUPS; ++group) {
        for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
          const uint8_t *entries = kind.get(group, sex, profession, &count);
          uint32_t expected = 0;
          if (group < 3 && profession)
            expected = ConstCharGetAppearanceCount(kind.appearance, group, profession, sex);
          // Group 3 has a single range of two entries. It comes last in the walk, which is why the
          // flag check below looks at the final entry.
          if (group == 3 && profession == 1) expected = 2;
          EXPECT_EQ(count, expected) << group << " " << profession;
          if (!count) continue;
          // An entry takes five bytes. Its index must equal the sum of the counts so far, which
          // rules out gaps and overlaps.
          EXPECT_EQ((uint32_t)(entries - base) / 5, next) << group << " " << profession;
          next += count;
        }
      }
      // Ending on the table size shows that no entry is left outside the ranges, for either sex.
      EXPECT_EQ(next, kind.entries);
    }
    // The two extra entries are not offered at creation.
    EXPECT_EQ(kind.flags(0) & 1, 1u);
    EXPECT_EQ(kind.flags(kind.entries - 1) & 1, 0u);
  }
  uint32_t count;
  EXPECT_DEATH(ConstColorHairGet(4, 0, 1, &count), "race < arrsize\\(s_colorInfo\\)");
  EXPECT_DEATH(ConstColorSkinGet(0, 0, 11, &count), "profession < arrsize\\(s_colorInfo\\[0\\]\\)");
  EXPECT_DEATH(ConstColorHairGetFlags(COLOR_HAIR_ENTRIES), "index < arrsize\\(s_flags\\)");
  EXPECT_DEATH(ConstColorSkinGetFlags(COLOR_SKIN_ENTRIES), "index < arrsize\\(s_flags\\)");
}

}  // namespace
