/*
 * Checks the model codecs in two ways. Random inputs go through the C++ decoders and, as hex lines
 * on standard input, through a small Python decoder; each side prints its result as text and the
 * two lists are compared line by line. Hand-worked cases then pin down exact values, how far the
 * cursor moves, what is logged on failure and which inputs fail. The Run helpers take one byte
 * string holding the parameters followed by the code, so both decoders start from the same bytes.
 */
#include "engine/model/mdlcodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/model/mdltest_test.h"
#include "testing/python.h"

namespace {

using mdltest::Bytes;
using mdltest::LogCapture;

// An independent decoder of the codecs, from their byte layouts.
const char *kPythonDecoder = R"PY(
import sys, struct, math
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def signed(b, i, prev):
    if i >= len(b): return None
    first = b[i]; i += 1; v = first & 0x3F
    if first & 0x80:
        if i >= len(b): return None
        s = b[i]; i += 1; v |= (s & 0x7F) << 6
        if s & 0x80:
            if i >= len(b) or b[i] > 7: return None
            v |= b[i] << 13; i += 1
    return ((prev - v) if first & 0x40 else (prev + v)) & 0xFFFF, i
def ddelta(b, i, count):
    l1 = l2 = 0; out = []
    for _ in range(count):
        if i >= len(b): return None
        first = b[i]; i += 1; v = first & 0x3F; more = first & 0x80; shift = 6; n = 1
        while more:
            if i >= len(b): return None
            c = b[i]; i += 1; n += 1
            if n == 5:
                if c >= 32: return None
                v |= c << 27; break
            v |= (c & 0x7F) << shift; shift += 7; more = c & 0x80
        pred = (l1 + (l1 - l2)) & 0xFFFFFFFF
        w = ((pred + v) if first & 0x40 else (pred - v)) & 0xFFFFFFFF
        if w < l1: return None
        out.append(w); l2 = l1; l1 = w
    return out, i
def normal(a, b):
    x = f32(a * 3.051804378628731e-05 - 1); y = f32((b & 0x7FFF) * 6.103701889514923e-05 - 1)
    s = f32(f32(x * x) + f32(y * y)); s = min(s, 1.0)
    z = f32(math.sqrt(f32(1 - s)))
    return x, y, (-z if b & 0x8000 else z)
for line in sys.stdin:
    kind, hexdata = line.split()
    b = bytes.fromhex(hexdata)
    if kind == 's':
        r = signed(b[2:], 0, b[0] | b[1] << 8)
        print('fail' if r is None else '%d %d' % r)
    elif kind == 'd':
        r = ddelta(b[1:], 0, b[0])
        print('fail' if r is None else ' '.join(map(str, r[0])) + ' / %d' % r[1])
    elif kind == 'n':
        a, c = struct.unpack('<HH', b)
        print('%.9g %.9g %.9g' % normal(a, c))
)PY";

std::string Hex(const Bytes &b) {
  return HexBytes(b.data(), b.size());
}

// The first two bytes of the input are the previous word, low byte first, and the code follows.
// The result is the word and the bytes consumed, not counting those two, to match what the Python
// side prints. The input must hold at least two bytes.
std::string RunSigned(const Bytes &in) {
  uint16_t prev = (uint16_t)(in[0] | in[1] << 8), word = 0;
  const uint8_t *p = in.data() + 2, *end = in.data() + in.size();
  if (!ExpandSignedDeltaVLEToWord(&p, end, &word, prev))
    return "fail";
  return std::to_string(word) + " " + std::to_string(p - in.data() - 2);
}

// The first byte is the count and the codes follow. A failure gives only "fail", so words decoded
// before it are not compared here.
std::string RunDeltaDelta(const Bytes &in) {
  uint32_t count = in[0];
  // The spare word keeps the buffer from being empty when count is 0.
  std::vector<uint8_t> out(4 * count + 4, 0xCC);
  uint8_t *o = out.data();
  const uint8_t *p = in.data() + 1, *end = in.data() + in.size();
  if (!ExpandUnsignedDeltaDeltaVLEToDword(&o, &p, end, count))
    return "fail";
  std::string s;
  for (uint32_t i = 0; i < count; ++i)
    s += (i ? " " : "") + std::to_string(mdltest::Get32(out, 4 * i));
  // The output pointer must end just past the last word, 4 bytes for each.
  EXPECT_EQ(o, out.data() + 4 * count);
  return s + " / " + std::to_string(p - in.data() - 1);
}

std::string RunNormal(const Bytes &in) {
  float v[3];
  EXPECT_TRUE(MdlDecompUnpackNormals(1, in.data(), v));
  char text[96];
  // Nine significant digits tell any two floats apart, so equal text means equal values. A
  // negative zero prints as -0, which makes the sign bit of z part of the comparison.
  snprintf(text, sizeof(text), "%.9g %.9g %.9g", v[0], v[1], v[2]);
  return text;
}

TEST(MdlCodec, AgreesWithAnIndependentDecoder) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  // The fixed seed gives the same cases on every run, so a failing case number can be found again.
  std::mt19937 rng(44);
  std::string input;
  std::vector<std::string> ours;
  for (int i = 0; i < 400; ++i) {
    // These two bytes are the previous word. None to three code bytes follow, so an empty code is
    // tried too.
    Bytes b = {(uint8_t)rng(), (uint8_t)rng()};
    // Mostly short codes, some cut short or with a wrong third byte.
    for (uint32_t n = rng() % 4; n; --n)
      b.push_back((uint8_t)((rng() % 5) ? rng() : (rng() % 8)));
    // Each input line is pushed together with our own result. Line i of the Python output
    // therefore belongs to ours[i], and the order of the two must not drift apart.
    input += "s " + Hex(b) + "\n";
    ours.push_back(RunSigned(b));
  }
  for (int i = 0; i < 300; ++i) {
    // Small steps of a rising sequence, as stored key times are.
    uint32_t count = rng() % 6;
    Bytes b = {(uint8_t)count};
    for (uint32_t k = 0, n = rng() % 12; k < n; ++k) {
      uint32_t c = rng();
      // Two bytes in three keep the continuation bit and the low three bits and get 0x40 set. Read
      // as a first byte that adds 0 to 7 to the prediction, so the sequence does not fall; the
      // other bytes are left random and may make it fail.
      b.push_back((uint8_t)((rng() % 3) ? (c & 0xC7) | 0x40 : c));
    }
    input += "d " + Hex(b) + "\n";
    ours.push_back(RunDeltaDelta(b));
  }
  for (int i = 0; i < 300; ++i) {
    // The first three corners put x and y at the ends of their range, where the sum of squares is
    // about 2 and must be clamped to 1 before the square root. The last has x near 0 and y at 1.
    static const uint32_t corners[] = {0, 0x80000000u, 0xFFFFFFFFu, 0x7FFF7FFFu};
    Bytes b;
    mdltest::Put32(&b, i < 4 ? corners[i] : (uint32_t)rng());
    input += "n " + Hex(b) + "\n";
    ours.push_back(RunNormal(b));
  }
  std::vector<std::string> theirs = PythonRun(kPythonDecoder, input);
  // Stops the test here on a length mismatch, because the loop below indexes both lists.
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(ours[i], theirs[i]) << "case " << i;
}

// Bit 6 of the first byte means subtract and bit 7 means another byte follows. {0x81, 0x02} is 1 +
// (2 << 6) = 129, so 100 becomes 229. {0xC0, 0x80, 0x07} subtracts 7 << 13 = 57,344 and wraps to
// 8,292. A third byte of 8 would need a 17th bit and fails.
TEST(MdlCodec, SignedDeltaCases) {
  struct Case {
    Bytes in;
    uint16_t previous;
    int32_t want;  // -1: fails
    const char *message;
  } cases[] = {
      {{0x05}, 100, 105, nullptr},
      {{0x45}, 100, 95, nullptr},
      {{0x81, 0x02}, 100, 229, nullptr},
      {{0xC0, 0x80, 0x07}, 100, (100 - 57344 + 65536) & 0xFFFF, nullptr},
      {{0x80, 0x80, 0x08}, 100, -1, "ExpandSignedDeltaVLEToWord() parse error lvl(3)"},
      {{}, 0, -1, "ExpandSignedDeltaVLEToWord() parse error lvl(0)"},
      {{0x80}, 0, -1, "ExpandSignedDeltaVLEToWord() parse error lvl(1)"},
      {{0x80, 0x80}, 0, -1, "ExpandSignedDeltaVLEToWord() parse error lvl(2)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    // A fresh capture for each case, so the lines compared below come from this call alone. A
    // successful decode must log nothing.
    LogCapture log;
    uint16_t word = 0;
    const uint8_t *p = c.in.data();
    bool ok = ExpandSignedDeltaVLEToWord(&p, c.in.data() + c.in.size(), &word, c.previous);
    EXPECT_EQ(ok, c.want >= 0);
    if (ok) {
      EXPECT_EQ(word, c.want);
    }
    std::vector<std::string> lines = log.Lines();
    if (c.message)
      EXPECT_EQ(lines, std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(lines.empty());
  }
}

// Each word is predicted as the last one plus the last step. 0x4A adds 10 to 0, 0x40 adds nothing
// to the predicted 20, and 0x41 adds 1 to the predicted 30, giving 10, 20, 31. 0x0F subtracts 15
// from 20, and 5 is below 10, so it fails. Data that ends between codes fails without a message,
// while data that ends inside a code logs one. A fifth byte may be at most 0x1F, which lands in
// the top five bits.
TEST(MdlCodec, DeltaDeltaCases) {
  struct Case {
    Bytes in;
    uint32_t count;
    std::vector<uint32_t> want;  // words before the failure
    bool ok;
    std::vector<std::string> messages;
  } cases[] = {
      {{0x4A, 0x40, 0x41}, 3, {10, 20, 31}, true, {}},
      {{0x4A, 0x0F},
       2,
       {10},
       false,
       {"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 5 10 0 15",
        "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)"}},
      {{0x4A, 0x40}, 3, {10, 20}, false, {}},
      {{0x01}, 1, {4294967295u}, true, {}},
      {{}, 0, {}, true, {}},
      {{0xC0, 0x80, 0x80, 0x80, 0x1F}, 1, {0xF8000000u}, true, {}},
      {{0xC0, 0x80, 0x80, 0x80, 0x20},
       1,
       {},
       false,
       {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(4)"}},
      {{0xC0, 0x80}, 1, {}, false, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(1)"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    LogCapture log;
    Bytes out(4 * c.count + 4, 0);
    uint8_t *o = out.data();
    const uint8_t *p = c.in.data();
    EXPECT_EQ(ExpandUnsignedDeltaDeltaVLEToDword(&o, &p, c.in.data() + c.in.size(), c.count), c.ok);
    // Words decoded before a failure stay in the output, so they are checked for failing cases as
    // well.
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(mdltest::Get32(out, 4 * i), c.want[i]);
    EXPECT_EQ(log.Lines(), c.messages);
  }
}

// The input holds both time codes first, then three angle codes for each key, each a delta from
// the same angle of the key before.
TEST(MdlCodec, RotationKeys) {
  // Times 10, 20; the first key all zero words (every angle -pi), the
  // second a quarter turn on the first angle.
  Bytes in = {0x4A, 0x40, 0x00, 0x00, 0x00};
  in.push_back(0x80 | 0x00);  // +16,384 = 0x4000
  in.push_back(0x80);
  in.push_back(0x02);
  in.push_back(0x00);
  in.push_back(0x00);
  // Two keys take 2 x 4 bytes of times and 2 x 16 bytes of quaternions, so the quaternions start
  // at byte 8.
  Bytes out(40, 0);
  uint8_t *o = out.data();
  const uint8_t *p = in.data();
  ASSERT_TRUE(MdlDecompRotationKeys(&o, &p, in.data() + in.size(), 2));
  EXPECT_EQ(o, out.data() + 40);
  EXPECT_EQ(p, in.data() + in.size());
  EXPECT_EQ(mdltest::Get32(out, 0), 10u);
  EXPECT_EQ(mdltest::Get32(out, 4), 20u);
  float q[8];
  for (int i = 0; i < 8; ++i)
    q[i] = mdltest::GetF(out, 8 + 4 * i);
  EXPECT_NEAR(q[0], 0, 1e-6);
  EXPECT_NEAR(q[1], 0, 1e-6);
  EXPECT_NEAR(q[2], 0, 1e-6);
  EXPECT_NEAR(q[3], 1, 1e-6);
  // Angle 0 moves from -pi to about -pi/2: a half-angle of pi/4 about x,
  // kept on the first key's hemisphere.
  float len = q[4] * q[4] + q[5] * q[5] + q[6] * q[6] + q[7] * q[7];
  EXPECT_NEAR(len, 1, 1e-5);
  // Only the size of x is checked, since its sign depends on the direction of the turn. The sign
  // of w is fixed by the check on the next line.
  EXPECT_NEAR(std::fabs(q[4]), std::sqrt(0.5f), 1e-3);
  EXPECT_NEAR(q[7], std::sqrt(0.5f), 1e-3);
  EXPECT_NEAR(q[5], 0, 1e-5);
  EXPECT_NEAR(q[6], 0, 1e-5);

  // A cut angle word fails the keys.
  LogCapture log;
  o = out.data();
  p = in.data();
  // One byte less removes the whole last angle code, so the reader finds no first byte and reports
  // level 0.
  EXPECT_FALSE(MdlDecompRotationKeys(&o, &p, in.data() + in.size() - 1, 2));
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"ExpandSignedDeltaVLEToWord() parse error lvl(0)"});
}

// Zero fractions give x = y = -1. The squares add up to 2, are clamped to 1 and leave z = 0, which
// the top bit of the second word turns into -0.
TEST(MdlCodec, PackedNormalAtTheCorner) {
  Bytes in = {0, 0, 0x00, 0x80};
  float v[3];
  ASSERT_TRUE(MdlDecompUnpackNormals(1, in.data(), v));
  EXPECT_EQ(v[0], -1.0f);
  EXPECT_EQ(v[1], -1.0f);
  EXPECT_EQ(v[2], 0.0f);
  // -0.0f compares equal to 0.0f, so only signbit shows that the sign was applied.
  EXPECT_TRUE(std::signbit(v[2]));
}

// The data is the number of U runs and V runs, the U run lengths, the V run lengths, the whole
// parts in the same order, then one (u, v) fraction pair for each output pair.
TEST(MdlCodec, RunLengthTexCoords) {
  // U runs {3, 1} with whole parts {0, -1}; one V run of 4 with whole 2.
  Bytes in;
  mdltest::Put16(&in, 2);
  mdltest::Put16(&in, 1);
  mdltest::Put16(&in, 3);
  mdltest::Put16(&in, 1);
  mdltest::Put16(&in, 4);
  mdltest::Put16(&in, 0);
  mdltest::Put16(&in, 0xFFFF);
  mdltest::Put16(&in, 2);
  for (uint32_t i = 0; i < 4; ++i) {
    mdltest::Put16(&in, 0);
    // A fraction of 65,535 counts as a full 1, so the last v is 2 + 1 = 3, while the last u is -1
    // + 0.
    mdltest::Put16(&in, i == 3 ? 65535 : 0);
  }
  float out[8];
  const uint8_t *p = in.data();
  ASSERT_TRUE(MdlDecompTexCoords(&p, in.data() + in.size(), 4, out));
  EXPECT_EQ(p, in.data() + in.size());
  const float want[8] = {0, 2, 0, 2, 0, 2, -1, 3};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(out[i], want[i]) << i;
  // Runs that end before the pairs do, and data cut short, fail.
  p = in.data();
  // The runs cover four pairs, so a fifth has no whole part to take.
  EXPECT_FALSE(MdlDecompTexCoords(&p, in.data() + in.size(), 5, out));
  p = in.data();
  EXPECT_FALSE(MdlDecompTexCoords(&p, in.data() + in.size() - 1, 4, out));
}

}  // namespace
