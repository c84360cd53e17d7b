/*
 * Opens the matrix card dialog with three requested cells, then reads its card, clicks its keypad
 * and checks the calls and notes collected in m_world. The pure helpers for cell numbering, key
 * positions and shuffling are tested without a dialog. Shuffling is tested twice over: the
 * laid-out keys are read back into slots, and the shuffle itself is run 100000 times with a seeded
 * generator and judged by a chi-square test in Python. That last test is skipped where Python is
 * not available.
 */
#include <cmath>
#include <random>
#include <set>

#include "base/rtl/array.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "testing/python.h"
#include "yv/ui/account/actdlg_fixture_test.h"
#include "yv/ui/account/actmatrixcard.h"

namespace {

using MatrixCardTest = ActDlgTest;

// The Count check keeps an empty array from being read as a terminated string, so an unmarked item
// compares equal to u"".
std::u16string CellText(uint32_t card, int32_t item) {
  TArray<char16_t> text;
  CtlTextGetText(FrameGetChild(card, item), &text);
  return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}

// The card's items form a 10 x 10 grid whose row 0 and column 0 hold labels, so cell c of the
// inner 9 x 9 grid is item (c / 9 + 1) * 10 + c % 9 + 1. Cell 40 is row 4, column 4, which gives
// 55. From 81 on the answer is -1.
TEST(MatrixCardCells, RequestedCellsMapToCardItems) {
  const struct {
    uint32_t cell;
    int32_t item;
  } CASES[] = {{0, 11}, {8, 19}, {9, 21}, {40, 55}, {80, 99}, {81, -1}, {0xFFFFFFFF, -1}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(MatrixCardCellItem(c.cell), c.item);
  }
}

TEST_F(MatrixCardTest, CardShowsLabelsAndMarks) {
  const struct {
    uint32_t cells[3];
    std::vector<std::pair<int32_t, std::u16string>> items;
  } CASES[] = {
      {{0, 40, 80}, {{11, u"1"}, {55, u"2"}, {99, u"3"}, {10, u"1"}, {90, u"9"}, {1, u"A"},
                     {9, u"I"}, {0, u""}, {12, u""}}},
      // The same cell twice: the later mark wins.
      {{5, 5, 7}, {{16, u"2"}, {18, u"3"}}},
  };
  // A mark is the 1-based position of the cell in the request: {5, 5, 7} first puts 1 and then 2
  // on item 16, and 3 on item 18.
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.cells[0]);
    const uint32_t *cells = c.cells;
    uint32_t dlg = Open(ActMatrixCardProc, (void *)cells, {460, 400});
    uint32_t card = FrameGetChild(dlg, MATRIX_CHILD_CARD);
    ASSERT_TRUE(card);
    for (const auto &[item, text] : c.items)
      EXPECT_EQ(CellText(card, item), text) << item;
    // The card is a 10 x 10 grid from the top left.
    FramePoint corner = Placement(FrameGetChild(card, 0)), last = Placement(FrameGetChild(card, 99));
    EXPECT_FLOAT_EQ(corner.x, 0);
    EXPECT_FLOAT_EQ(corner.y, 256 - 25.6f);
    EXPECT_FLOAT_EQ(last.x, 256 - 25.6f);
    // A relative comparison is of no use next to zero, so the bottom row gets an absolute
    // tolerance.
    EXPECT_NEAR(last.y, 0, 1e-3);
    EXPECT_TRUE(m_world.calls.empty());
    FrameDestroy(dlg);
  }
}

TEST_F(MatrixCardTest, CellOffTheCardIsRefusedWithAnErrorBox) {
  // Cell 0 is valid and comes before the bad 81, so an empty item 11 shows that one bad cell keeps
  // the good ones unmarked too.
  const uint32_t cells[3] = {0, 81, 2};
  uint32_t dlg = Open(ActMatrixCardProc, (void *)cells, {460, 400});
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"error box 7 kind 191 code 81"});
  // Nothing is marked, and closing the box gives the dialog up.
  EXPECT_EQ(CellText(FrameGetChild(dlg, MATRIX_CHILD_CARD), 11), u"");
  FrameNotifyParent(FrameGetChild(dlg, MATRIX_CHILD_ERROR_BOX), 6, nullptr, nullptr);
  ASSERT_EQ(m_world.notes.size(), 1u);
  EXPECT_EQ(m_world.notes[0].id, MATRIX_NOTIFY_CANCEL);
}

TEST_F(MatrixCardTest, KeypadTypesTheAnswerUpToTenDigits) {
  m_world.noteTexts = true;
  const uint32_t cells[3] = {1, 2, 3};
  uint32_t dlg = Open(ActMatrixCardProc, (void *)cells, {460, 400});
  uint32_t keypad = FrameGetChild(dlg, MATRIX_CHILD_KEYPAD);
  uint32_t answer = FrameGetChild(dlg, MATRIX_CHILD_ANSWER);
  uint32_t confirm = FrameGetChild(dlg, MATRIX_CHILD_CONFIRM);
  EXPECT_FALSE(FrameIsEnabled(confirm));
  for (int32_t d : {3, 1, 4})
    Click(FrameGetChild(keypad, d));
  EXPECT_EQ(EditText(answer), u"314");
  EXPECT_TRUE(FrameIsEnabled(confirm));
  Click(FrameGetChild(keypad, MATRIX_KEY_CLEAR));
  EXPECT_EQ(EditText(answer), u"");
  EXPECT_FALSE(FrameIsEnabled(confirm));

  // A full answer takes no further digit.
  for (int32_t d = 0; d < 12; ++d)
    Click(FrameGetChild(keypad, d % 10));
  EXPECT_EQ(EditText(answer), u"0123456789");
  // Confirming sends the answer and then empties the field, which disables the button again. The
  // single note also proves that typing and clearing sent none.
  Click(confirm);
  ASSERT_EQ(m_world.notes.size(), 1u);
  EXPECT_EQ(m_world.notes[0].id, MATRIX_NOTIFY_ANSWER);
  EXPECT_EQ(m_world.notes[0].text, u"0123456789");
  EXPECT_EQ(EditText(answer), u"");
  EXPECT_FALSE(FrameIsEnabled(confirm));

  Click(FrameGetChild(dlg, MATRIX_CHILD_CANCEL));
  EXPECT_EQ(m_world.notes.back().id, MATRIX_NOTIFY_CANCEL);
}

TEST_F(MatrixCardTest, KeysTakeShuffledSlotsAndMoveOnEveryLayout) {
  const uint32_t cells[3] = {1, 2, 3};
  uint32_t dlg = Open(ActMatrixCardProc, (void *)cells, {460, 400});
  uint32_t keypad = FrameGetChild(dlg, MATRIX_CHILD_KEYPAD);
  FramePoint size = {};
  FrameGetPlacement(keypad, nullptr, &size, nullptr, nullptr);
  // Keys are 32 wide with a gap of half a line of text: three columns and two gaps across, four
  // rows and three gaps down.
  float half = FrameGetFontHeight(keypad) / 2;
  EXPECT_FLOAT_EQ(size.x, 2 * half + 96);
  EXPECT_FLOAT_EQ(size.y, 3 * half + 128);
  float d = 32 + half;
  std::set<std::vector<uint32_t>> layouts;
  for (int pass = 0; pass < 4; ++pass) {
    std::vector<uint32_t> slots;
    for (int32_t digit = 0; digit < 10; ++digit) {
      // With half = 8 the pitch d is 40 and the height 152. Slot 5 then lies at x = 80, y = 72,
      // which reads back as column 2, row 1.
      FramePoint pos = Placement(FrameGetChild(keypad, digit));
      // x = d (s mod 3), y = h - d (s / 3 + 1)
      uint32_t column = (uint32_t)std::lround(pos.x / d);
      uint32_t row = (uint32_t)std::lround((size.y - pos.y) / d) - 1;
      uint32_t slot = row * 3 + column;
      EXPECT_LT(column, 3u);
      FramePoint want = MatrixCardKeyPosition(slot, d, size.y);
      EXPECT_FLOAT_EQ(pos.x, want.x) << digit;
      EXPECT_FLOAT_EQ(pos.y, want.y) << digit;
      slots.push_back(slot);
    }
    // Ten distinct slots with 9 as the largest can only be 0 to 9, so no key shares a slot or
    // takes the clear key's place, slot 10.
    std::set<uint32_t> distinct(slots.begin(), slots.end());
    EXPECT_EQ(distinct.size(), 10u);
    EXPECT_EQ(*distinct.rbegin(), 9u);
    layouts.insert(slots);
    FramePoint clear = Placement(FrameGetChild(keypad, MATRIX_KEY_CLEAR));
    EXPECT_FLOAT_EQ(clear.x, d);
    EXPECT_FLOAT_EQ(clear.y, size.y - 4 * d);
    FrameInvalidateLayout(dlg);
    Step();
  }
  // Four shuffles of ten keys that all agree happen once in 10!^3.
  EXPECT_GT(layouts.size(), 1u);
}

// Digit-by-slot counts over many layouts, judged by Python.
double ChiSquarePValue(const uint32_t counts[10][10]) {
  std::string input;
  for (int d = 0; d < 10; ++d)
    for (int s = 0; s < 10; ++s)
      input += std::to_string(counts[d][s]) + " ";
  // The expected count n is the mean of the 100 cells. Fixed row and column totals leave 9 * 9 =
  // 81 degrees of freedom, hence a = 81 / 2. The series converges well below a + 1, the continued
  // fraction above it.
  const char *script = R"(
import math, sys
c = [int(v) for v in sys.stdin.read().split()]
n = sum(c) / 100
x = sum((o - n) ** 2 / n for o in c)
a, z = 81 / 2, x / 2
# Regularized upper incomplete gamma Q(a, z).
if z == 0:
    q = 1.0
elif z < a + 1:
    term = total = 1 / a
    k = a
    while term > total * 1e-15:
        k += 1
        term *= z / k
        total += term
    q = 1 - total * math.exp(-z + a * math.log(z) - math.lgamma(a))
else:
    b = z + 1 - a
    cc, d = 1e300, 1 / b
    h = d
    i = 1
    while True:
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = 1 / d if d else 1e300
        cc = b + an / cc
        cc = cc if cc else 1e-300
        delta = d * cc
        h *= delta
        i += 1
        if abs(delta - 1) < 1e-15:
            break
    q = math.exp(-z + a * math.log(z) - math.lgamma(a)) * h
print(repr(q))
)";
  std::vector<std::string> out = PythonRun(script, input);
  // No p-value is negative, so -1 makes the check of the fair shuffle fail when the script printed
  // nothing.
  return out.empty() ? -1 : std::stod(out[0]);
}

// The distribution includes both ends, so bound must be at least 1; 0 would wrap to the full
// 32-bit range.
uint32_t SeededDraw(uint32_t bound, void *user) {
  return std::uniform_int_distribution<uint32_t>(0, bound - 1)(*(std::mt19937 *)user);
}

TEST(MatrixCardShuffle, SlotsAreUniform) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  std::mt19937 fair(17), biased(17);
  uint32_t counts[10][10] = {}, biasedCounts[10][10] = {};
  for (int layout = 0; layout < 100000; ++layout) {
    uint8_t slot[10];
    MatrixCardShuffle(slot, SeededDraw, &fair);
    for (int d = 0; d < 10; ++d)
      ++counts[d][slot[d]];
    // Swapping each place with one of 0..8 never leaves 9 last.
    uint8_t order[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Place 9 is untouched until the last swap, which then always moves the 9 away.
    // biasedCounts[9][9] stays 0 where 10000 is expected and alone adds 10000 to the statistic, so
    // this run shows that the test can detect a bias.
    for (int i = 0; i < 10; ++i)
      std::swap(order[i], order[SeededDraw(9, &biased)]);
    for (int d = 0; d < 10; ++d)
      ++biasedCounts[d][order[d]];
  }
  EXPECT_GT(ChiSquarePValue(counts), 0.001);
  EXPECT_LT(ChiSquarePValue(biasedCounts), 0.001);
}

TEST(MatrixCardShuffle, SystemDrawStaysInItsBound) {
  std::set<uint32_t> seen;
  // A given value is missed by 400 fair draws with a chance of 0.9^400, about 5e-19.
  for (int i = 0; i < 400; ++i) {
    uint32_t v = MatrixDrawSystem(10, nullptr);
    ASSERT_LT(v, 10u);
    seen.insert(v);
    ASSERT_EQ(MatrixDrawSystem(1, nullptr), 0u);
  }
  EXPECT_EQ(seen.size(), 10u);
}

}  // namespace
