/*
 * Checks the big number class with fixed cases and with random operands whose results are compared
 * with Python's integers. Numbers go in through SetWords and come out through Words for direct
 * comparison, or through Hex for the Python runs. Those tests build input lines and expected
 * results side by side, and the script must print in the order in which the results were pushed.
 * The generators have fixed seeds, so a failure can be repeated. The death tests match assertion
 * text, so rewording an assertion breaks them.
 */
#include "base/services/bignum.h"

#include <gtest/gtest.h>

#include "testing/python.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

typedef CBigNum::Val Val;

// Hands over the words as they lie in memory, which fits SetBytes on a little-endian machine. An
// empty vector may pass a null pointer, allowed because the byte count is then 0.
void SetWords(CBigNum *n, std::vector<Val> words) {
  n->SetBytes((uint32_t)(words.size() * 4), words.data());
}

// Copies exactly the counted words, so comparing the result also checks normalisation: a leftover
// zero top word makes the vectors differ.
std::vector<Val> Words(const CBigNum &n) {
  return std::vector<Val>(n.Ptr(), n.Ptr() + n.Count());
}

// Little-endian hex of the word image: what Python reads with
// int.from_bytes(bytes.fromhex(h), 'little').
std::string Hex(const CBigNum &n) {
  uint32_t bytes;
  const uint8_t *p = n.GetBytes(&bytes);
  std::string s;
  char b[3];
  for (uint32_t k = 0; k < bytes; ++k) {
    snprintf(b, sizeof(b), "%02x", p[k]);
    s += b;
  }
  // Zero has no words and so no bytes; "00" keeps its field from vanishing from the input line and
  // equals what the scripts print for zero.
  return s.empty() ? "00" : s;
}


// Random operands with the shapes that break carries and estimates: plain
// random words, runs of all-ones and zero words, and small top words.
void RandomNumber(std::mt19937 *rng, uint32_t words, CBigNum *out) {
  // words must be at least 1, since the top word is accessed below.
  std::vector<Val> w(words);
  // Shapes 1 and 2 overwrite about five words in eight with all-ones or zero; shape 3 changes the
  // top word alone.
  uint32_t shape = (*rng)() % 4;
  for (Val &x : w) {
    uint32_t pick = (*rng)() % 8;
    if (shape == 1 && pick < 5)
      x = 0xffffffff;
    else if (shape == 2 && pick < 5)
      x = 0;
    else
      x = (*rng)();
  }
  if (shape == 3)
    w.back() = 1 + (*rng)() % 3;
  // Keeps the number at exactly the requested size, and nonzero, so it can serve as a divisor or
  // modulus.
  if (!w.back())
    w.back() = 1;
  SetWords(out, w);
}

TEST(BigNum, BytesRoundTrip) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<Val> words;
  } cases[] = {
      {{}, {}},
      {{0, 0, 0}, {}},
      {{1, 2, 3, 4, 5}, {0x04030201, 5}},
      {{1, 2, 3, 4, 0, 0, 0, 0, 0}, {0x04030201}},
      {{0, 0, 0, 0, 0x80}, {0, 0x80}},
  };
  for (const Case &c : cases) {
    CBigNum n;
    n.SetBytes((uint32_t)c.in.size(), c.in.data());
    EXPECT_EQ(Words(n), c.words);
    // Starts at a wrong value so that the empty cases fail if GetBytes leaves the count unset.
    uint32_t bytes = 99;
    const uint8_t *p = n.GetBytes(&bytes);
    ASSERT_EQ(bytes, 4 * c.words.size());
    // Bytes past the input are padding of the last word: five input bytes give an image of eight,
    // the last three 0.
    for (uint32_t k = 0; k < bytes; ++k)
      EXPECT_EQ(p[k], k < c.in.size() ? c.in[k] : 0);
  }
}

TEST(BigNum, CompareOrdersByCountThenFromTheTop) {
  struct Case {
    std::vector<Val> a, b;
    int expect;
  } cases[] = {
      {{}, {}, 0},
      {{}, {1}, -1},
      {{5, 1}, {0xffffffff}, 1},
      {{1, 2}, {2, 2}, -1},
      {{9, 3}, {0, 3}, 1},
      {{7, 7}, {7, 7}, 0},
  };
  // Swapping the operands must flip the sign. {5, 1} beats {0xffffffff} by having more words,
  // while {9, 3} and {0, 3} tie at the top and are decided by the low word.
  for (const Case &c : cases) {
    CBigNum a, b;
    SetWords(&a, c.a);
    SetWords(&b, c.b);
    EXPECT_EQ(a.Compare(b), c.expect);
    EXPECT_EQ(b.Compare(a), -c.expect);
  }
}

TEST(BigNum, SmallValueOperations) {
  CBigNum n, m;
  n.SetU32(0);
  EXPECT_EQ(n.Count(), 0u);
  // Shifted left by 1 this is 0x100000002, so the top bit carries into a new word. Shifting that
  // right by 2 gives 0x40000000, and the emptied top word must go.
  n.SetU32(0x80000001);
  n.ShiftLeft(n, 1);
  EXPECT_EQ(Words(n), (std::vector<Val>{2, 1}));
  n.ShiftRight(n, 2);
  EXPECT_EQ(Words(n), (std::vector<Val>{0x40000000}));
  // A shift by 0 is an edge of its own: taking the carry with a shift by 32 - 0 would be undefined
  // for a 32-bit word.
  m.ShiftLeft(n, 0);
  EXPECT_EQ(Words(m), Words(n));

  struct Range {
    uint32_t first, count;
    std::vector<Val> words;
  } ranges[] = {
      {0, 0, {}},        {7, 0, {}},           {0, 1, {1}},
      {4, 8, {0xff0}},   {30, 4, {0xc0000000, 3}}, {32, 32, {0, 0xffffffff}},
  };
  // Bits 30 to 33 straddle two words, giving 0xc0000000 and 3; a count of 0 gives zero wherever
  // the range starts.
  for (const Range &r : ranges) {
    n.SetBitRange(r.first, r.count);
    EXPECT_EQ(Words(n), r.words) << r.first << " " << r.count;
  }

  // Trim drops the zero top words that Trunc leaves.
  SetWords(&n, {5, 0x100, 7});
  n.Trunc(2);
  n[1] = 0;
  n.Trim(2);
  EXPECT_EQ(Words(n), (std::vector<Val>{5}));
}

TEST(BigNum, DivModByLargerNumberAndEdgeShapes) {
  CBigNum a, b, r, q;
  SetWords(&a, {1, 2});
  SetWords(&b, {1, 3});
  CBigNum::DivMod(a, b, &r, &q);
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_EQ(Words(r), Words(a));

  // Outputs may be the operands themselves, and either may be left out.
  SetWords(&a, {0, 0, 1});  // 2^64
  b.SetU32(10);
  // 2^64 = 10 * 0x1999999999999999 + 6. The quotient replaces the numerator here, and the
  // remainder replaces the denominator in the second call.
  CBigNum::DivMod(a, b, nullptr, &a);
  EXPECT_EQ(Words(a), (std::vector<Val>{0x99999999, 0x19999999}));
  SetWords(&a, {0, 0, 1});
  CBigNum::DivMod(a, b, &b, nullptr);
  EXPECT_EQ(Words(b), (std::vector<Val>{6}));
}

TEST(BigNum, BorrowedBlockMovesToTheHeapWhenOutgrown) {
  Val block[2] = {0xdead, 0xbeef};
  {
    CBigNum n(block, 2);
    n.SetU32(7);
    EXPECT_EQ(n.Ptr(), block);
    // 200 bits are six full words and 8 bits more, hence 0xff in the seventh.
    n.SetBitRange(0, 200);  // 7 words: leaves the block
    EXPECT_NE(n.Ptr(), block);
    EXPECT_EQ(n.Count(), 7u);
    EXPECT_EQ(n[6], 0xffu);
    // The number moved out, wiping the block behind it, which is never
    // freed (the sanitizer build would see it).
    EXPECT_EQ(block[0], 0u);
    // Marks the block after the move; the mark must outlast the destructor, which shows that the
    // number no longer touches memory it has left.
    block[0] = 0xdead;
  }
  EXPECT_EQ(block[0], 0xdeadu);

  // The words are secrets: a number that ends leaves its block clean, also
  // beyond the words still counted.
  Val kept[4] = {};
  {
    CBigNum n(kept, 4);
    // The 16 characters fill all four words. Trunc then leaves three of them uncounted but still
    // holding data, which the destructor must wipe as well.
    n.SetBytes(16, "secret exponent!");
    n.Trunc(1);
  }
  EXPECT_EQ(kept[0] | kept[1] | kept[2] | kept[3], 0u);
}

// Products, shifts and divisions against Python's integers on random
// operands of 512 and 2048 bits and mixed sizes.
TEST(BigNum, ArithmeticMatchesPython) {
  std::mt19937 rng(1234);
  // {3, 7} makes the numerator smaller than the denominator, so the quotient is 0; {5, 1} divides
  // by a single word.
  struct Sizes {
    uint32_t a, b;
  } sizes[] = {{16, 16}, {64, 64}, {32, 16}, {128, 64}, {64, 2}, {5, 1}, {3, 7}, {300, 70}};
  std::string input;
  std::vector<std::string> expect;
  for (int round = 0; round < 12; ++round) {
    for (const Sizes &s : sizes) {
      CBigNum a, b, t, r, q;
      RandomNumber(&rng, s.a, &a);
      RandomNumber(&rng, s.b, &b);
      uint32_t shift = rng() % 32;
      input += Hex(a) + " " + Hex(b) + " " + std::to_string(shift) + "\n";
      // Six results are pushed per input line, in the order of the script's tuple: product,
      // square, left shift, right shift, quotient, remainder.
      t.Mul(a, b);
      expect.push_back(Hex(t));
      t.Square(a);
      expect.push_back(Hex(t));
      t.ShiftLeft(a, shift);
      expect.push_back(Hex(t));
      t.ShiftRight(a, shift);
      expect.push_back(Hex(t));
      CBigNum::DivMod(a, b, &r, &q);
      expect.push_back(Hex(q));
      expect.push_back(Hex(r));
    }
  }
  // hx pads to whole words as Hex does, since the results are compared as text: 2^32 has 33 bits
  // and prints as eight bytes.
  static const char script[] = R"(
import sys
def num(h): return int.from_bytes(bytes.fromhex(h), 'little')
def hx(n):
    if n == 0: return '00'
    w = (n.bit_length() + 31) // 32
    return n.to_bytes(4 * w, 'little').hex()
for line in sys.stdin:
    a, b, s = line.split()
    a, b, s = num(a), num(b), int(s)
    q, r = divmod(a, b)
    for v in (a * b, a * a, a << s, a >> s, q, r): print(hx(v))
)";
  std::vector<std::string> got = PythonRun(script, input);
  ASSERT_EQ(got.size(), expect.size());
  // Dividing by 6 recovers the input line: k = 50 is case 8, result 2, the left shift for the
  // first size pair of the second round.
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_EQ(expect[k], got[k]) << "case " << k / 6 << " result " << k % 6;
}

TEST(BigNum, ModPowMatchesPython) {
  std::mt19937 rng(99);
  std::string input;
  std::vector<std::string> expect;
  // Several bases have more words than the modulus and so exceed it, which tests their reduction.
  struct Sizes {
    uint32_t base, exponent, modulus;
  } sizes[] = {{16, 16, 16}, {64, 64, 64}, {64, 1, 64}, {20, 16, 16}, {3, 5, 2}, {150, 2, 64}};
  for (int round = 0; round < 4; ++round) {
    for (const Sizes &s : sizes) {
      CBigNum b, e, m, r;
      RandomNumber(&rng, s.base, &b);
      RandomNumber(&rng, s.exponent, &e);
      RandomNumber(&rng, s.modulus, &m);
      // 65537 is the usual RSA public exponent, with just bits 0 and 16 set.
      if (s.exponent == 1)
        e.SetU32(65537);
      r.ModPow(b, e, m);
      input += Hex(b) + " " + Hex(e) + " " + Hex(m) + "\n";
      expect.push_back(Hex(r));
    }
  }
  static const char script[] = R"(
import sys
def num(h): return int.from_bytes(bytes.fromhex(h), 'little')
def hx(n):
    if n == 0: return '00'
    w = (n.bit_length() + 31) // 32
    return n.to_bytes(4 * w, 'little').hex()
for line in sys.stdin:
    b, e, m = map(num, line.split())
    print(hx(pow(b, e, m)))
)";
  std::vector<std::string> got = PythonRun(script, input);
  ASSERT_EQ(got.size(), expect.size());
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_EQ(expect[k], got[k]) << "case " << k;
}

TEST(BigNum, ModPowOperandsMayBeTheResult) {
  // 4^13 mod 497 is 445: 4^8 leaves 429, times 4^4 leaves 484, times 4 leaves 445. Each of the
  // three calls overwrites a different operand, so a result stored before its operands were last
  // read would show.
  CBigNum b, e, m, expect, n;
  b.SetU32(4);
  e.SetU32(13);
  m.SetU32(497);
  expect.SetU32(445);
  n.Copy(b);
  n.ModPow(n, e, m);
  EXPECT_EQ(n.Compare(expect), 0);
  n.Copy(e);
  n.ModPow(b, n, m);
  EXPECT_EQ(n.Compare(expect), 0);
  n.Copy(m);
  n.ModPow(b, e, n);
  EXPECT_EQ(n.Compare(expect), 0);

  // An empty exponent gives 1; a zero base or a modulus of 1 gives 0.
  e.SetU32(0);
  n.ModPow(b, e, m);
  EXPECT_EQ(Words(n), (std::vector<Val>{1}));
  e.SetU32(5);
  n.SetU32(0);
  n.ModPow(n, e, m);
  EXPECT_EQ(n.Count(), 0u);
  m.SetU32(1);
  n.ModPow(b, e, m);
  EXPECT_EQ(n.Count(), 0u);
}

TEST(BigNum, SetRandomIsBoundedSpreadAndAdvancesTheSeed) {
  for (uint32_t bits : {1u, 31u, 32u, 33u, 512u}) {
    CBigNum seed, n;
    SetWords(&seed, {1, 2, 3, 4, 5});
    n.SetRandom(bits, &seed);
    ASSERT_LE(n.Count(), (bits + 31) / 32);
    // Applies when the top word is partial and present. For 33 bits that word may be at most 1, so
    // shifting it right by 1 must leave 0.
    if (bits % 32 && n.Count() == (bits + 31) / 32) {
      EXPECT_EQ(n[n.Count() - 1] >> (bits % 32), 0u) << bits;
    }
  }

  // The same seed gives the same number; the advanced seed a new one.
  CBigNum seed1, seed2, n1, n2, n3;
  SetWords(&seed1, {11, 22, 33, 44, 55});
  SetWords(&seed2, {11, 22, 33, 44, 55});
  n1.SetRandom(512, &seed1);
  n2.SetRandom(512, &seed2);
  EXPECT_EQ(n1.Compare(n2), 0);
  EXPECT_NE(Words(seed1), (std::vector<Val>{11, 22, 33, 44, 55}));
  n3.SetRandom(512, &seed1);
  EXPECT_NE(n3.Compare(n1), 0);

  // An empty seed serves as one word.
  CBigNum empty;
  n1.SetRandom(64, &empty);
  // Expects the top word to come out nonzero; a zero one would be dropped and lower the count.
  EXPECT_EQ(n1.Count(), 2u);
  EXPECT_EQ(empty.Count(), 1u);

  // Every bit position comes out set about half the time.
  std::vector<int> ones(512);
  CBigNum seed;
  SetWords(&seed, {0x12345678, 0x9abcdef0, 7, 8, 9});
  const int draws = 400;
  for (int k = 0; k < draws; ++k) {
    n1.SetRandom(512, &seed);
    // Bits above the counted words are zero, so leaving them out does not distort the tally.
    for (uint32_t bit = 0; bit < 32 * n1.Count(); ++bit)
      ones[bit] += (n1[bit / 32] >> (bit % 32)) & 1;
  }
  for (uint32_t bit = 0; bit < 512; ++bit) {
    // With 400 fair draws the mean is 200 and the standard deviation 10; the limits of 120 and 280
    // lie eight deviations away.
    EXPECT_GT(ones[bit], draws * 3 / 10) << bit;
    EXPECT_LT(ones[bit], draws * 7 / 10) << bit;
  }
}

TEST(BigNumDeathTest, Preconditions) {
  CBigNum a, b, unnormalised;
  a.SetU32(5);
  // Trunc does not normalise, so this ends up as a single zero word, the form that Compare must
  // refuse on either side.
  SetWords(&unnormalised, {0, 1});
  unnormalised.Trunc(1);
  // Each statement runs in a child process, so a keeps its value 5 and b stays zero for the later
  // checks. The patterns are regular expressions, hence the escapes.
  EXPECT_EXIT(a.SetBytes(3, nullptr), testing::ExitedWithCode(1), "data \\|\\| !bytes");
  EXPECT_EXIT(a.Trim(2), testing::ExitedWithCode(1), "count <= Count\\(\\)");
  EXPECT_EXIT(a.ShiftLeft(a, 32), testing::ExitedWithCode(1), "b < 8 \\* sizeof\\(Val\\)");
  EXPECT_EXIT(CBigNum::DivMod(a, b, &a, nullptr), testing::ExitedWithCode(1),
              "b.Count\\(\\) && b\\[b.Count\\(\\) - 1\\]");
  EXPECT_EXIT(CBigNum::DivMod(a, a, &b, &b), testing::ExitedWithCode(1), "instance != remainder");
  EXPECT_EXIT(b.Mod(a, a), testing::ExitedWithCode(1),
              "MathHighBitPos\\(b\\[b.Count\\(\\) - 1\\]\\) == 8 \\* sizeof\\(Val\\) - 1");
  EXPECT_EXIT(unnormalised.Compare(a), testing::ExitedWithCode(1),
              "!thisCount \\|\\| \\(\\*this\\)\\[thisCount - 1\\]");
  EXPECT_EXIT(a.Compare(unnormalised), testing::ExitedWithCode(1), "!compCount \\|\\| a\\[compCount - 1\\]");
  EXPECT_EXIT(a.SetRandom(32, &a), testing::ExitedWithCode(1), "seed != this");
}

}  // namespace
