/*
 * Runs the context generator and the stand-alone CRandomLcg against two kinds of expectation: a
 * Python transcription of both algorithms, and values worked out by hand. For the first, each side
 * draws two million numbers in the same order, folds them into hashes and compares only the
 * hashes. The remaining tests cover zero seeds, empty and full-width ranges, and the upper bound
 * of the floats. The free functions share state that outlives a test, so tests that reseed it
 * finish with RandomSeed(0, 0).
 */
#include "base/rtl/random.h"

#include <cinttypes>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "testing/python.h"

namespace {

// Comparing bit patterns makes the float checks exact: a result off by one unit in the last place
// changes the digest.
uint32_t Bits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return bits;
}

// An order-sensitive hash that takes whole 32-bit values, not single bytes. The script's Fnv masks
// its input to 32 bits, so a negative range result enters both hashes as the same number.
struct Digest {
  uint64_t h = 0xcbf29ce484222325ull;
  void Add(uint32_t v) { h = (h ^ v) * 0x100000001b3ull; }
};

// Written from the generators' definitions, separately from our code.
const char TRANSCRIPTION[] = R"(
import struct
M = 0xFFFFFFFF
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def bits(x): return struct.unpack('<I', struct.pack('<f', x))[0]

class Mwc:
    def __init__(self, a, b):
        self.s0 = a or 0x1F123BB5
        self.s1 = b or 0x159A55E5
    def u(self):
        self.s1 = 36969 * (self.s1 & 0xFFFF) + (self.s1 >> 16)
        if self.s1 == 0: self.s1 = 0x159A55E5
        self.s0 = 18000 * (self.s0 & 0xFFFF) + (self.s0 >> 16)
        if self.s0 == 0: self.s0 = 0x1F123BB5
        return ((self.s1 & 0xFFFF) * 65536 + self.s0) % 2**32
    def float(self):
        return f32(f32(self.u()) * (2.0**-32 - 2.0**-56))

class Lcg:
    def __init__(self, seed): self.x = seed or 123459876
    def next(self):
        x = 48271 * (self.x % 44488) - 3399 * (self.x // 44488)
        if x < 0: x += 2**31
        if x == 0: x = 123459876
        self.x = x
        return x

class Fnv:
    def __init__(self): self.h = 0xcbf29ce484222325
    def add(self, v): self.h = ((self.h ^ (v & M)) * 0x100000001b3) % 2**64

g, d = Mwc(0x12345678, 0), Fnv()
for i in range(1000000):
    k = i % 4
    if k == 0: d.add(g.u())
    elif k == 1:
        low, high = -500 + i % 7, 1000 + i % 1234
        d.add(low + g.u() % (high - low))
    elif k == 2: d.add(bits(g.float()))
    else: d.add(bits(f32(-2.5 + f32(g.float() * 9.75))))
print('%016x' % d.h)

g, d = Lcg(0), Fnv()
for i in range(1000000):
    k = i % 3
    if k == 0: d.add(g.next())
    elif k == 1: d.add(bits(f32(g.next() * 2.0**-31)))
    else: d.add(-3 + g.next() % (17 + i % 100 + 3 + 1))
print('%016x' % d.h)
)";

}  // namespace

// The four kinds of call are interleaved on one generator, so a function that drew more or fewer
// numbers than its transcription would shift every later value as well.
TEST(Random, GeneratorsMatchAnIndependentTranscription) {
  char ours[64];
  Digest context;
  RandomSeed(0x12345678, 0);
  for (uint32_t i = 0; i < 1000000; ++i) {
    switch (i % 4) {
    case 0: context.Add(RandomUnsigned()); break;
    // Both bounds move with i, so the modulus keeps changing: i = 1 gives [-499, 1001), a span of
    // 1500.
    case 1: context.Add((uint32_t)RandomRange(-500 + (int32_t)(i % 7), 1000 + (int32_t)(i % 1234))); break;
    case 2: context.Add(Bits(RandomFloat())); break;
    default: context.Add(Bits(RandomFloatRange(-2.5f, 7.25f))); break;
    }
  }
  Digest lcg;
  CRandomLcg generator;
  generator.Init(0);
  for (uint32_t i = 0; i < 1000000; ++i) {
    switch (i % 3) {
    case 0: lcg.Add(generator.Next()); break;
    case 1: lcg.Add(Bits(generator.NextFloat())); break;
    // Both ends count here, hence the extra + 1 in the script's modulus: i = 2 gives -3 to 19,
    // which is 23 values.
    default: lcg.Add((uint32_t)generator.Range(-3, 17 + (int32_t)(i % 100))); break;
    }
  }
  snprintf(ours, sizeof(ours), "%016" PRIx64 " %016" PRIx64, context.h, lcg.h);
  std::vector<std::string> expected = PythonRun(TRANSCRIPTION);
  // Stops the test before expected[0] and expected[1] are read from a vector that may be shorter.
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(ours, expected[0] + " " + expected[1]);
  RandomSeed(0, 0);
}

TEST(Random, SeedsAndDefaults) {
  RandomSeed(0, 0);
  uint32_t first = RandomUnsigned();
  RandomSeed(0x1F123BB5, 0x159A55E5);
  EXPECT_EQ(RandomUnsigned(), first) << "a zero seed takes the default";
  // One step from the defaults, by hand.
  uint32_t s1 = 36969 * 0x55E5 + 0x159A, s0 = 18000 * 0x3BB5 + 0x1F12;
  // The low half of s1 becomes the high half of the result and s0 is added whole, with any carry
  // out of bit 31 dropped.
  EXPECT_EQ(first, ((s1 & 0xFFFF) << 16) + s0);

  // Each property context has a generator of its own.
  PropContext *context = PropContextCreate(0);
  // The new context exists but is not current yet, so this seeds the outer generator and leaves
  // the new one at its defaults.
  RandomSeed(7, 9);
  uint32_t outer = RandomUnsigned();
  PropContextSet(context);
  EXPECT_EQ(RandomUnsigned(), first) << "a new context starts at the defaults";
  PropContextSet(nullptr);
  RandomSeed(7, 9);
  EXPECT_EQ(RandomUnsigned(), outer);
  // The context was deselected above, so it is not the current one when it is destroyed.
  PropContextDestroy(context);
  RandomSeed(0, 0);
}

TEST(Random, RangesAndFloats) {
  RandomSeed(3, 4);
  for (int i = 0; i < 100000; ++i) {
    int32_t r = RandomRange(-5, 5);
    ASSERT_GE(r, -5);
    ASSERT_LT(r, 5);
    float f = RandomFloatRange(2.0f, 3.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LT(f, 3.0f);
  }
  // Empty ranges give their low end instead of dividing by zero.
  EXPECT_EQ(RandomRange(5, 5), 5);
  EXPECT_EQ(RandomRange(5, -5), 5);
  // The span is 2^32 - 1, too wide for int32_t. Every int32_t passes the comparison, so the point
  // is that the call returns.
  EXPECT_GE(RandomRange(INT32_MIN, INT32_MAX), INT32_MIN);
  RandomSeed(0, 0);
}

TEST(Random, LcgEdges) {
  CRandomLcg generator;
  generator.Init(0);
  EXPECT_EQ(generator.m_seed, 123459876u);
  // The plain 64-bit product modulo 2^31 - 1; the product is about 5.96e12 and would not fit in 32
  // bits.
  EXPECT_EQ(generator.Next(), (uint32_t)(48271ull * 123459876 % 0x7FFFFFFF));
  // A state whose next value would be 0 restarts at the default.
  generator.m_state = 0;
  // Init replaces a zero seed, so the test has to write the zero state itself. Multiplying 0 gives
  // 0 again, which would hold the generator there without the restart.
  EXPECT_EQ(generator.Next(), 123459876u);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(generator.Range(5, 5), 5);
  EXPECT_EQ(generator.Range(9, 2), 9);
  generator.Init(1);
  for (int i = 0; i < 100000; ++i) {
    int32_t r = generator.Range(-2, 2);
    ASSERT_GE(r, -2);
    ASSERT_LE(r, 2);
  }
  // Counting both ends this range has 2^32 values, a count that wraps to 0 in 32 bits.
  generator.Range(INT32_MIN, INT32_MAX);  // the whole range: no division by zero
}

TEST(Random, FloatNeverReachesOne) {
  // 0xFFFFFFFF converts to 2^32; the scale keeps it below 1.
  RandomSeed(0, 0);
  float largest = 0;
  for (int i = 0; i < 2000000; ++i)
    largest = std::max(largest, RandomFloat());
  EXPECT_LT(largest, 1.0f);
  // The scale is 2^-32 - 2^-56, so the largest product is 1 - 2^-24, the float just below 1.
  EXPECT_LT((float)0xFFFFFFFFu * 0x1.fffffep-33f, 1.0f);
  RandomSeed(0, 0);
}

// The statement runs in a child process, so selecting the bare context there does not disturb the
// generator used by other tests.
TEST(RandomDeathTest, MissingGeneratorAsserts) {
  EXPECT_EXIT(
      {
        PropContextSet(PropContextCreate(PROP_CONTEXT_BARE));
        RandomUnsigned();
      },
      testing::ExitedWithCode(1), "context");
}
