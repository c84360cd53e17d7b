/*
 * Unpacks the compressed number streams of a model: rotation keys, normals and texture
 * coordinates. The stream readers check their reads against an end and move the caller's cursor
 * past what they used; a false result can come after part of the output was written.
 * MdlDecompRotationKeys joins several pieces: it expands a list of dwords that never falls, then
 * reads three delta-coded words per key and has AnglesToQuaternion turn them into a quaternion.
 */
#include "engine/model/mdlcodec.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"

namespace {

void PutFloat(uint8_t *p, float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  BytePutLe32(p, bits);
}

bool SignedFail(int level) {
  LogMsgA(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
  return false;
}

bool DeltaDeltaFail(int level) {
  LogMsgA(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
  return false;
}

// Row-major 3 x 3 product out = a x b.
void Multiply(float out[9], const float a[9], const float b[9]) {
  // Built in r first, so that out may be the same array as a, as in Multiply(m, m, m0).
  float r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3 + 0] * b[0 * 3 + j] + a[i * 3 + 1] * b[1 * 3 + j] +
                     a[i * 3 + 2] * b[2 * 3 + j];
  memcpy(out, r, sizeof(r));
}

// The three angles of a key as a quaternion {x, y, z, w}.
void AnglesToQuaternion(const uint16_t words[3], float q[4]) {
  float c[3], s[3];
  for (int i = 0; i < 3; ++i) {
    // k and p are the single-precision 2 pi / 65,535 and pi.
    float angle = (float)((double)words[i] * 9.587526437826455e-05 - 3.1415927410125732);
    c[i] = std::cos(angle);
    s[i] = std::sin(angle);
  }
  const float m0[9] = {1, 0, 0, 0, c[0], s[0], 0, -s[0], c[0]};
  const float m1[9] = {c[1], 0, -s[1], 0, 1, 0, s[1], 0, c[1]};
  const float m2[9] = {c[2], s[2], 0, -s[2], c[2], 0, 0, 0, 1};
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The result is m0 x m1 x m2; another order would give another rotation.
  Multiply(m, m, m0);
  Multiply(m, m, m1);
  Multiply(m, m, m2);
  float m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5], m20 = m[6],
        m21 = m[7], m22 = m[8];
  float t = m00 + m11 + m22;
  float x, y, z, w;
  // Each branch takes the root for a component that is not near zero in a rotation, which keeps
  // the division accurate. The identity has t = 3, so r = 2, w = 1 and f = 0.25.
  if (t > 0) {
    float r = std::sqrt(t + 1);
    w = r / 2;
    float f = 0.5f / r;
    x = (m12 - m21) * f;
    y = (m20 - m02) * f;
    z = (m01 - m10) * f;
  } else if (m00 > m11 && m00 > m22) {
    float r = std::sqrt(m00 - (m11 + m22) + 1);
    x = r / 2;
    float f = r ? 0.5f / r : r;
    w = (m12 - m21) * f;
    y = (m10 + m01) * f;
    z = (m20 + m02) * f;
  } else if (m11 > m22) {
    float r = std::sqrt(m11 - (m00 + m22) + 1);
    y = r / 2;
    float f = r ? 0.5f / r : r;
    w = (m20 - m02) * f;
    z = (m21 + m12) * f;
    x = (m10 + m01) * f;
  } else {
    float r = std::sqrt(m22 - (m00 + m11) + 1);
    z = r / 2;
    float f = r ? 0.5f / r : r;
    w = (m01 - m10) * f;
    x = (m20 + m02) * f;
    y = (m21 + m12) * f;
  }
  q[0] = x;
  q[1] = y;
  q[2] = z;
  q[3] = w;
}

}  // namespace

// The first byte holds 6 value bits, 0x40 for subtract and 0x80 for more; then come 7 bits, then
// 3, which fills 16. Bytes C5 02 give 5 + (2 << 6) = 133 to subtract, and from a previous 100 that
// wraps to 65,503. On failure word is untouched.
bool ExpandSignedDeltaVLEToWord(const uint8_t **cursor, const uint8_t *end, uint16_t *word,
                                uint16_t previous) {
  ASSERT(cursor && word);
  const uint8_t *p = *cursor;
  if (p >= end)
    return SignedFail(0);
  uint8_t first = *p++;
  uint32_t value = first & 0x3F;
  if (first & 0x80) {
    if (p >= end) {
      *cursor = p;
      return SignedFail(1);
    }
    uint8_t second = *p++;
    value |= (uint32_t)(second & 0x7F) << 6;
    if (second & 0x80) {
      if (p >= end) {
        *cursor = p;
        return SignedFail(2);
      }
      uint8_t third = *p++;
      if (third > 7) {
        *cursor = p;
        return SignedFail(3);
      }
      value |= (uint32_t)third << 13;
    }
  }
  *cursor = p;
  *word = (uint16_t)((first & 0x40) ? previous - value : previous + value);
  return true;
}

// Each dword is stored as its distance from a guess, the last value plus the last step. Bytes 4A
// 00 42 give 10, 20 and 32: the guesses are 0, 20 and 30, corrected by 10, 0 and 2.
bool ExpandUnsignedDeltaDeltaVLEToDword(uint8_t **out, const uint8_t **cursor, const uint8_t *end,
                                        uint32_t count) {
  ASSERT(out && cursor);
  uint32_t last1 = 0, last2 = 0;
  const uint8_t *p = *cursor;
  for (uint32_t n = 0; n < count; ++n) {
    if (p >= end) {
      *cursor = p;
      return false;
    }
    uint8_t first = *p++;
    uint32_t value = first & 0x3F;
    uint8_t more = first & 0x80;
    for (int level = 0; more; ++level) {
      if (p >= end) {
        *cursor = p;
        return DeltaDeltaFail(level);
      }
      uint8_t next = *p++;
      // By now 6 + 3 x 7 = 27 bits are in, which leaves 5, so this byte must be below 32.
      if (level == 3) {
        if (next >= 32) {
          *cursor = p;
          return DeltaDeltaFail(4);
        }
        value |= (uint32_t)next << 27;
        break;
      }
      value |= (uint32_t)(next & 0x7F) << (6 + 7 * level);
      more = next & 0x80;
    }
    ASSERT(last1 >= last2);
    uint32_t prediction = last1 + (last1 - last2);
    uint32_t word = (first & 0x40) ? prediction + value : prediction - value;
    // A value may repeat but not fall, which also keeps last1 - last2 from wrapping on the next
    // turn.
    if (word < last1) {
      *cursor = p;
      LogMsgA(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", word, last1,
              last2, value);
      return DeltaDeltaFail(5);
    }
    BytePutLe32(*out, word);
    *out += 4;
    last2 = last1;
    last1 = word;
  }
  *cursor = p;
  return true;
}

// Writes all count dwords first and then count quaternions of four floats, so out needs 20 bytes a
// key.
bool MdlDecompRotationKeys(uint8_t **out, const uint8_t **cursor, const uint8_t *end,
                           uint32_t count) {
  ASSERT(out && *out);
  if (!ExpandUnsignedDeltaDeltaVLEToDword(out, cursor, end, count))
    return false;
  uint16_t words[3] = {0, 0, 0};
  float previous[4] = {0, 0, 0, 0};
  for (uint32_t key = 0; key < count; ++key) {
    for (int i = 0; i < 3; ++i)
      if (!ExpandSignedDeltaVLEToWord(cursor, end, &words[i], words[i]))
        return false;
    float q[4];
    AnglesToQuaternion(words, q);
    float length = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!(std::fabs(1 - length) <= 0.1f)) {
      LogMsgA(2, "MdlDecompRotationKeys() key %u is not a rotation", key);
      return false;
    }
    // q and -q are the same rotation. The sign nearer to the previous key is kept, so blending
    // between neighbours takes the short way; the first key gets a w that is not negative.
    bool flip = key ? (q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] +
                       q[3] * previous[3]) < 0
                    : q[3] < 0;
    for (int i = 0; i < 4; ++i) {
      if (flip)
        q[i] = -q[i];
      previous[i] = q[i];
      PutFloat(*out + 4 * i, q[i]);
    }
    *out += 16;
  }
  return true;
}

// x takes 16 bits, y 15, and the top bit is the sign of z, whose size follows from unit length.
// There is no end to check against, so the caller must supply 4 bytes per normal.
bool MdlDecompUnpackNormals(uint32_t count, const uint8_t *packed, float *out) {
  for (uint32_t i = 0; i < count; ++i, packed += 4, out += 3) {
    uint16_t a = ByteGetLe16(packed), b = ByteGetLe16(packed + 2);
    // The factors are the single-precision 2 / 65,535 and 2 / 32,767.
    float x = (float)((double)a * 3.051804378628731e-05 - 1);
    float y = (float)((double)(b & 0x7FFF) * 6.103701889514923e-05 - 1);
    float s = x * x + y * y;
    // The sum can pass 1, as x = y = -1 gives 2, and the root below would then be NaN.
    if (s > 1)
      s = 1;
    float z = std::sqrt(1 - s);
    if (b & 0x8000)
      z = -z;
    if (!(std::fabs(z * z + s - 1) < 0.14f))
      return false;
    out[0] = x;
    out[1] = y;
    out[2] = z;
  }
  return true;
}

// After the two run counts come the run lengths for U and V, their whole parts, and two 16-bit
// fractions per pair. A whole part of -1 with fraction 32,768 gives about -0.5. The cursor moves
// only on success.
bool MdlDecompTexCoords(const uint8_t **cursor, const uint8_t *end, uint32_t pairs, float *out) {
  const uint8_t *p = *cursor;
  if (end - p < 4)
    return false;
  uint32_t runsU = ByteGetLe16(p), runsV = ByteGetLe16(p + 2);
  p += 4;
  uint64_t need = (uint64_t)(runsU + runsV) * 4 + (uint64_t)pairs * 4;
  if ((uint64_t)(end - p) < need)
    return false;
  const uint8_t *lengthsU = p, *lengthsV = p + 2 * runsU;
  const uint8_t *wholesU = lengthsV + 2 * runsV, *wholesV = wholesU + 2 * runsU;
  const uint8_t *fractions = wholesV + 2 * runsV;
  uint32_t runU = 0, runV = 0, countU = 0, countV = 0;
  for (uint32_t i = 0; i < pairs; ++i) {
    // Runs that end before the pairs do would read past their tables.
    if (runU >= runsU || runV >= runsV)
      return false;
    double wholeU = (int16_t)ByteGetLe16(wholesU + 2 * runU);
    double wholeV = (int16_t)ByteGetLe16(wholesV + 2 * runV);
    // 65,537 x 2^-32: the single-precision 1 / 65,535.
    out[2 * i] = (float)(wholeU + ByteGetLe16(fractions + 4 * i) * 1.5259021893143654e-05);
    out[2 * i + 1] = (float)(wholeV + ByteGetLe16(fractions + 4 * i + 2) * 1.5259021893143654e-05);
    // The count is at least 1 when compared, so a run of length 0 does not end and covers all
    // pairs left.
    if (++countU == ByteGetLe16(lengthsU + 2 * runU)) {
      ++runU;
      countU = 0;
    }
    if (++countV == ByteGetLe16(lengthsV + 2 * runV)) {
      ++runV;
      countV = 0;
    }
  }
  *cursor = fractions + 4 * (size_t)pairs;
  return true;
}
