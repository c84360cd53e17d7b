/*
 * Checks the natural text order twice: against a table of chosen pairs, and against Python's own
 * list comparison on random texts. Both go through Compare, which widens byte strings to the
 * 16-bit text the function takes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/controls/ctltextcmp.h"
#include "testing/python.h"

namespace {

// Widens byte by byte, which is right for ASCII, the range these tests use.
std::u16string Wide(const std::string &s) {
  return std::u16string(s.begin(), s.end());
}

int32_t Compare(const std::string &a, const std::string &b) {
  return CtlTextNaturalCompare(Wide(a).c_str(), Wide(b).c_str());
}

TEST(CtlTextNaturalCompareTest, NumbersCompareByValue) {
  struct Case {
    const char *a, *b;
    int32_t expect;
  } cases[] = {
      {"a9", "a10", -1},
      {"Build 2", "Build 10", -1},
      {"build 10", "Build 10", 0},
      {"a007", "a7", 0},
      {"x", "x1", -1},
      {"", "0", -1},
      {"", "", 0},
      {"A_", "a[", 1},  // case folds to lower, as StrCmpI does
      {"v99999999999999999999", "v100000000000000000000", -1},  // past any word
      {"1a", "a", -1},  // a number before a text at the same place
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(Compare(c.a, c.b), c.expect);
    // Swapping the texts must flip the sign, and equal pairs must stay 0.
    EXPECT_EQ(Compare(c.b, c.a), -c.expect);
  }
}

// Python's list order over the text and number runs is the reference.
TEST(CtlTextNaturalCompareTest, AgreesWithPythonKey) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Rich in digits, zeros and both cases, with signs that lie between 'Z' and 'a', where the
  // direction of case folding decides the order. It has no newline, which separates the texts sent
  // to Python.
  const char ALPHABET[] = "aAbZz09 12_[.-";
  // A fixed seed gives the same texts in each run.
  std::mt19937 random(114);
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string s;
    // Lengths run from 0 to 8, so empty texts occur too.
    for (uint32_t n = random() % 9; n; --n)
      s += ALPHABET[random() % (sizeof(ALPHABET) - 1)];
    texts.push_back(s);
  }
  std::string input;
  std::vector<int32_t> ours;
  for (size_t i = 0; i < texts.size(); i += 2) {
    input += texts[i] + "\n" + texts[i + 1] + "\n";
    ours.push_back(Compare(texts[i], texts[i + 1]));
  }
  // The split on a captured digit group puts numbers at odd places, as the runs alternate in the
  // C++ code. The [:-1] drops the empty piece after the last newline.
  std::vector<std::string> expect = PythonRun(
      "import re, sys\n"
      "def key(s):\n"
      "  s = ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in s)\n"
      "  parts = re.split(r'(\\d+)', s, flags=re.A)\n"
      "  return [int(p) if i % 2 else p for i, p in enumerate(parts)]\n"
      "lines = sys.stdin.read().split('\\n')[:-1]\n"
      "for a, b in zip(lines[::2], lines[1::2]):\n"
      "  print((key(a) > key(b)) - (key(a) < key(b)))\n",
      input);
  ASSERT_EQ(expect.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE("'" + texts[2 * i] + "' / '" + texts[2 * i + 1] + "'");
    EXPECT_EQ(std::to_string(ours[i]), expect[i]);
  }
}

}  // namespace
