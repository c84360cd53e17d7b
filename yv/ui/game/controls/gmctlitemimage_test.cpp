/*
 * Checks the drawing rules of the item image and the colour pick as pure functions, without
 * creating any frame. Small tables cover the stack digits, key labels, style cells, tints and
 * swatch grid. The texture rectangles and the swatch spring are instead computed a second time by
 * a Python script that receives the same input on stdin. Both sides print each float as its bit
 * pattern, so a result that differs in the last bit fails. The two Python tests are skipped where
 * Python is not available.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/python.h"
#include "yv/ui/game/controls/gmctlcolorpick_internal.h"
#include "yv/ui/game/controls/gmctlitemimage_internal.h"

namespace {

// Gives the float's bits as eight hex digits, most significant first, which is what Python's
// big-endian '>f' packing prints, so the two texts can be compared directly.
std::string Hex(float f) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof f);
  memcpy(&bits, &f, sizeof bits);
  char text[16];
  snprintf(text, sizeof text, "%08x", bits);
  return text;
}

TEST(GmCtlItemImageTest, StackCountDigits) {
  struct {
    uint32_t count;
    std::vector<uint32_t> digits;
  } cases[] = {
      {0, {}},          {1, {}},           {7, {7}},          {10, {1, 0}},
      {250, {2, 5, 0}}, {1000, {1, 0, 0, 0}}, {9999, {9, 9, 9, 9}},
      // Four digit models: larger counts show as 9999.
      {10000, {9, 9, 9, 9}}, {0xFFFFFFFF, {9, 9, 9, 9}},
  };
  // Only the first n entries are compared, since the function leaves the rest of the array
  // untouched.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    uint32_t digits[GM_CTL_ITEM_DIGITS] = {};
    const uint32_t n = GmCtlItemImageStackDigits(c.count, digits);
    EXPECT_EQ(std::vector<uint32_t>(digits, digits + n), c.digits);
  }
}

TEST(GmCtlItemImageTest, KeyLabelCells) {
  struct {
    uint32_t code, cell;
  } cases[] = {
      {49, 0}, {57, 8}, {48, 9}, {95, 9}, {32, 10}, {43, 21}, {96, 0}, {104, 8},
      {0, GM_CTL_ITEM_KEY_LABEL_NONE}, {44, GM_CTL_ITEM_KEY_LABEL_NONE},
      {58, GM_CTL_ITEM_KEY_LABEL_NONE}, {105, GM_CTL_ITEM_KEY_LABEL_NONE},
  };
  // The table holds both ends of each accepted range and codes just outside them: 43 is the last
  // of its range and 44 shows nothing, 104 is the last keypad code and 105 shows nothing.
  for (const auto &c : cases)
    EXPECT_EQ(GmCtlItemImageKeyLabelCell(c.code), c.cell) << c.code;
}

TEST(GmCtlItemImageTest, StyleChoosesCellsAndTint) {
  const uint32_t NONE = GM_CTL_ITEM_KEY_LABEL_NONE;
  struct {
    uint32_t style, background, frame;
  } cases[] = {
      {0, 0, 0},        {0x1, NONE, 0},     {0x2, NONE, 0},    {0x4, 3, 3},
      {0x1004, 2, 3},   {0x1001, NONE, 0},  {0x8, 0, 2},       {0x808, 0, 2},
      {0x800, 0, 1},    {0x80c, 3, 3},
  };
  // The combined styles pin down the precedence: 0x1004 takes the alternative background but the
  // dimmed frame, because the two functions test their flags independently.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(GmCtlItemImageBackgroundCell(c.style), c.background);
    EXPECT_EQ(GmCtlItemImageFrameCell(c.style), c.frame);
  }
  EXPECT_EQ(GmCtlItemImageTint(0x10), 0xFF00FF00u);
  EXPECT_EQ(GmCtlItemImageTint(0x10000010), 0xFFED1C24u);
  // Both 0x400000 and 0x20000 are set here, and the first one wins.
  EXPECT_EQ(GmCtlItemImageTint(0x420000), 0xFFAF78FFu);
  EXPECT_EQ(GmCtlItemImageTint(0x20000), 0xFFFFD232u);
  // Without 0x10 this bit has no effect.
  EXPECT_EQ(GmCtlItemImageTint(0x10000000), 0xFFFFFFFFu);
}

// Every cell of the state, label and digit sheets against Python's exact
// arithmetic rounded to single precision.
TEST(GmCtlItemImageTest, CellUvMatchesPython) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // These are the same three grids that the control cuts its sheets into; the procedures' file
  // holds its own copy of the numbers, so a change there has to be repeated here.
  struct Sheet {
    uint32_t w, h, cw, ch;
    bool inset;
  } sheets[] = {{128, 128, 52, 64, true}, {128, 128, 24, 24, true}, {128, 64, 20, 20, false}};
  std::string input, ours;
  for (const Sheet &s : sheets) {
    // Rounds down in both directions like the function under test, which gives 4, 25 and 18 cells
    // for the three sheets.
    const uint32_t cells = (s.w / s.cw) * (s.h / s.ch);
    for (uint32_t i = 0; i < cells; ++i) {
      input += std::to_string(s.w) + " " + std::to_string(s.h) + " " + std::to_string(s.cw) +
               " " + std::to_string(s.ch) + " " + std::to_string(s.inset) + " " +
               std::to_string(i) + "\n";
      const GmCtlCellUv uv = GmCtlItemImageCellUv(s.w, s.h, s.cw, s.ch, i, s.inset);
      // Four groups of eight digits, three spaces and a newline make 36 characters for each cell,
      // the length that the check of the first cell cuts off below.
      ours += Hex(uv.u0) + " " + Hex(uv.v0) + " " + Hex(uv.u1) + " " + Hex(uv.v1) + "\n";
    }
  }
  const std::vector<std::string> lines = PythonRun(R"(
import struct, sys
from fractions import Fraction
def f32(v):
    return struct.pack('>f', float(v)).hex()
for line in sys.stdin:
    w, h, cw, ch, inset, i = map(int, line.split())
    cols = w // cw
    x, y = i % cols * cw, i // cols * ch
    e = Fraction(1, 2) if inset else 0
    print(f32(Fraction(x + e, w)), f32(Fraction(y + e, h)),
          f32(Fraction(x + cw - e, w)), f32(Fraction(y + ch - e, h)))
)", input);
  std::string theirs;
  for (const std::string &line : lines)
    theirs += line + "\n";
  EXPECT_EQ(ours, theirs);
  // The state sheet is a 2 x 2 grid, the digit sheet 6 x 3.
  EXPECT_EQ(ours.substr(0, 36), Hex(0.5f / 128) + " " + Hex(0.5f / 128) + " " +
                                    Hex(51.5f / 128) + " " + Hex(63.5f / 128) + "\n");
  // Index 4 is the first one past the 2 x 2 grid.
  EXPECT_DEATH(GmCtlItemImageCellUv(128, 128, 52, 64, 4, true),
               "imageIndex < \\(imageCounts.x \\* imageCounts.y\\)");
  // Six columns by three rows make 17 the last valid index.
  EXPECT_DEATH(GmCtlItemImageCellUv(128, 64, 20, 20, 18, false), "imageIndex");
}

TEST(GmCtlColorPickTest, GridFillsRowsFromTheTop) {
  // The column count rounds up so that everything fits: 11 swatches in 2 rows need 6 columns. A
  // row count of 0 puts all the swatches in one row.
  EXPECT_EQ(GmCtlColorPickColumns(10, 2), 5u);
  EXPECT_EQ(GmCtlColorPickColumns(11, 2), 6u);
  EXPECT_EQ(GmCtlColorPickColumns(3, 0), 3u);
  // 10 swatches in 2 rows of a 200 x 100 palette: cells of 40 (the width
  // decides), the first row at the top.
  struct {
    uint32_t index;
    float x, y;
  } cases[] = {{0, 0, 60}, {4, 160, 60}, {5, 0, 20}, {9, 160, 20}};
  for (const auto &c : cases) {
    const GmCtlSwatchCell cell = GmCtlColorPickCell(10, 2, 200, 100, c.index);
    EXPECT_EQ(cell.size, 40) << c.index;
    EXPECT_EQ(cell.x, c.x) << c.index;
    EXPECT_EQ(cell.y, c.y) << c.index;
  }
  // Here the height decides: 60 / 2 = 30 is less than 500 / 5 = 100.
  EXPECT_EQ(GmCtlColorPickCell(10, 2, 500, 60, 0).size, 30);
}

// The spring's steps against the same arithmetic in Python, each operation
// rounded to single precision.
TEST(GmCtlColorPickTest, SpringMatchesPythonFloat32) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const float steps[] = {0.016f, 0.016f, 0.033f, 0.1f, 0.5f, 0.001f, 0.016f};
  // The script starts from its own literals, 0.85 moving towards 1.0, so the two scale constants
  // have to equal them.
  GmCtlSwatchSpring spring = {GM_CTL_SWATCH_SCALE_REST, GM_CTL_SWATCH_SCALE_LIT, 0};
  std::string input, ours;
  // The spring carries its state from one step to the next on both sides, so a rounding difference
  // in an early step also shows in the later lines.
  for (float dt : steps) {
    input += Hex(dt) + "\n";
    GmCtlColorPickSpringStep(&spring, dt);
    ours += Hex(spring.current) + " " + Hex(spring.velocity) + "\n";
  }
  const std::vector<std::string> lines = PythonRun(R"(
import struct, sys
def f(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]
def h(v):
    return struct.pack('>f', v).hex()
cur, target, vel = f(0.85), f(1.0), f(0.0)
w = f(f(2.0) / f(0.075))
for line in sys.stdin:
    dt = struct.unpack('>f', bytes.fromhex(line.strip()))[0]
    x = f(w * dt)
    x2 = f(x * x)
    k = f(1.0 / f(f(f(1.0 + x) + f(x2 / 2.0)) + f(f(x2 * x) / 6.0)))
    d = f(cur - target)
    t = f(dt * f(vel + f(w * d)))
    cur = f(target + f(k * f(d + t)))
    vel = f(k * f(vel - f(w * t)))
    print(h(cur), h(vel))
)", input);
  std::string theirs;
  for (const std::string &line : lines)
    theirs += line + "\n";
  EXPECT_EQ(ours, theirs);
  // It settles on the target without passing it.
  EXPECT_LE(spring.current, 1.0f);
  // The steps add up to 0.682 seconds, enough to come within a hundredth of the target.
  EXPECT_GT(spring.current, 0.99f);
}

}  // namespace
