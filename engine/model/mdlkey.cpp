// Key search by bisection and interpolation read in place, allocation-free.
#include "engine/model/mdlkey.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"

namespace {

// The cast back to signed keeps times before zero in order; compared unsigned, -5 would sort after
// every positive time.
int32_t TimeAt(const uint8_t *times, uint32_t i) {
  return (int32_t)ByteGetLe32(times + 4 * i);
}

float FloatAt(const uint8_t *p) {
  uint32_t bits = ByteGetLe32(p);
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

// lo of times[lo] <= time < times[lo + 1], for times[0] <= time < times[last].
uint32_t Bisect(const uint8_t *times, uint32_t keyCount, int32_t time) {
  // Each step keeps times[lo] <= time < times[hi]. For times 0, 100, 300, 400, 1000 and time 250,
  // mid 2 lowers hi to 2, mid 1 raises lo to 1, and the answer is 1.
  uint32_t lo = 0, hi = keyCount - 1;
  while (hi - lo >= 2) {
    uint32_t mid = lo + (hi - lo) / 2;
    // An equal time moves lo up, so among equal keys the last one is found.
    if (time < TimeAt(times, mid))
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

}  // namespace

void ModelKeyFindSegment(const uint8_t *times, uint32_t keyCount, int32_t time, uint32_t *lo,
                         float *f) {
  ASSERT_MSG(keyCount, "keyCount");
  // The lone key must leave here, since keyCount - 2 below would wrap around.
  if (keyCount == 1 || time <= TimeAt(times, 0)) {
    *lo = 0;
    *f = 0.0f;
    return;
  }
  // Returning the last but one key with fraction 1 keeps lo + 1 a valid key for callers that read
  // both ends.
  if (time >= TimeAt(times, keyCount - 1)) {
    *lo = keyCount - 2;
    *f = 1.0f;
    return;
  }
  uint32_t at = Bisect(times, keyCount, time);
  // Bisect ends on times[at] <= time < times[at + 1], so equal neighbours are not chosen and the
  // divisor is above zero. The differences are taken in 64 bits because two i32 times can lie
  // further apart than an i32 holds.
  int32_t t0 = TimeAt(times, at), t1 = TimeAt(times, at + 1);
  ASSERT_MSG(t1 > t0, "keyTimes[lo+1]>keyTimes[lo]");
  *lo = at;
  *f = (float)((int64_t)time - t0) / (float)((int64_t)t1 - t0);
}

uint32_t ModelKeyFind(const uint8_t *times, uint32_t keyCount, int32_t time) {
  ASSERT_MSG(keyCount, "keyCount");
  // Testing the end first makes a run of equal last times yield its last index, and gives Bisect
  // the range it requires.
  if (time >= TimeAt(times, keyCount - 1))
    return keyCount - 1;
  if (time < TimeAt(times, 0))
    return 0;
  return Bisect(times, keyCount, time);
}

void ModelKeyLerpVector(const uint8_t *keys, uint32_t keyCount, int32_t time, float out[3]) {
  uint32_t lo;
  float f;
  ModelKeyFindSegment(keys, keyCount, time, &lo, &f);
  // The values follow keyCount times of 4 bytes. With a lone key b is a itself, so nothing behind
  // it is read.
  const uint8_t *a = keys + 4 * keyCount + 12 * lo, *b = keyCount > 1 ? a + 12 : a;
  for (int i = 0; i < 3; ++i) {
    float x = FloatAt(a + 4 * i), y = FloatAt(b + 4 * i);
    out[i] = x + f * (y - x);
  }
}

float ModelKeyLerpFloat(const uint8_t *keys, uint32_t keyCount, int32_t time) {
  uint32_t lo;
  float f;
  ModelKeyFindSegment(keys, keyCount, time, &lo, &f);
  const uint8_t *a = keys + 4 * keyCount + 4 * lo;
  float x = FloatAt(a), y = keyCount > 1 ? FloatAt(a + 4) : x;
  return x + f * (y - x);
}

uint32_t ModelKeyLerpColor(const uint8_t *keys, uint32_t keyCount, int32_t time, float alphaFactor) {
  uint32_t lo;
  float f;
  ModelKeyFindSegment(keys, keyCount, time, &lo, &f);
  const uint8_t *a = keys + 4 * keyCount + 4 * lo, *b = keyCount > 1 ? a + 4 : a;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    // Bytes are blended as floats: from 255 to 0 halfway is 127.5, which an alphaFactor of 0.5
    // turns into 63.75, stored as 63.
    float v = (float)a[i] + f * ((float)b[i] - (float)a[i]);
    if (i == 3)
      v *= alphaFactor;
    // Byte conversions truncate; a factor above 1 must not wrap the byte.
    int32_t byte = (int32_t)v;
    byte = byte < 0 ? 0 : (byte > 255 ? 255 : byte);
    out |= (uint32_t)byte << (8 * i);
  }
  return out;
}

void ModelKeyLerpRotation(const uint8_t *keys, uint32_t keyCount, int32_t time, float q[4]) {
  uint32_t lo;
  float f;
  ModelKeyFindSegment(keys, keyCount, time, &lo, &f);
  const uint8_t *a = keys + 4 * keyCount + 16 * lo, *b = keyCount > 1 ? a + 16 : a;
  float qa[4], qb[4];
  for (int i = 0; i < 4; ++i) {
    qa[i] = FloatAt(a + 4 * i);
    qb[i] = FloatAt(b + 4 * i);
  }
  // Even a lone key passes through the blend, so the result is renormalised at every time.
  ModelQuatBlend(qa, qb, f, q);
}

void ModelQuatBlend(const float a[4], const float b[4], float t, float q[4]) {
  // q and -q are the same rotation; a negative dot product means b lies on the far side, so its
  // weight changes sign while ta keeps the plain 1 - t.
  float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float tb = dot < 0.0f ? -t : t;
  float ta = 1.0f - t;
  for (int i = 0; i < 4; ++i)
    q[i] = ta * a[i] + tb * b[i];
  float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // Near unit length one polynomial step of 1/sqrt is exact enough.
  float r;
  if (s >= 0.9f && s <= 1.1f) {
    // This equals two Newton steps for 1/sqrt(s) from a guess of 1. For s = 0.9, u is 2.1 and r
    // about 1.05407, against the exact 1.05409.
    float u = 3.0f - s;
    r = (12.0f - u * u * s) * 0.0625f * u;
  } else {
    // Keys far apart get here: halfway from no turn to 90 degrees s is about 0.85.
    r = 1.0f / sqrtf(s);
  }
  for (int i = 0; i < 4; ++i)
    q[i] *= r;
}

// Expects q at unit length. The rows are the images of the axes: 90 degrees about z gives row0 =
// (0, 1, 0).
void ModelQuatToMatrix(const float q[4], const float translation[3], float row0[4], float row1[4],
                       float row2[4]) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  float x2 = 2.0f * x, y2 = 2.0f * y, z2 = 2.0f * z;
  row0[0] = 1.0f - (y * y2 + z * z2);
  row0[1] = x * y2 + w * z2;
  row0[2] = x * z2 - w * y2;
  row0[3] = translation[0];
  row1[0] = x * y2 - w * z2;
  row1[1] = 1.0f - (x * x2 + z * z2);
  row1[2] = y * z2 + w * x2;
  row1[3] = translation[1];
  row2[0] = x * z2 + w * y2;
  row2[1] = y * z2 - w * x2;
  row2[2] = 1.0f - (x * x2 + y * y2);
  row2[3] = translation[2];
}

void ModelQuatBlendToMatrix(const float a[4], const float b[4], float t, float row0[4],
                            float row1[4], float row2[4]) {
  static const float ZERO[3] = {0.0f, 0.0f, 0.0f};
  float q[4];
  ModelQuatBlend(a, b, t, q);
  ModelQuatToMatrix(q, ZERO, row0, row1, row2);
}
