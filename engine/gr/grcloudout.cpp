// The looks of a cloud: colour and scale tables sampled from ramps, the
// flipbook, and the quads or triangles the back end draws.
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grcloud_internal.h"

namespace {

// Draw flags that ask for back-to-front order, and the one for a dimmed
// draw.
constexpr uint32_t DRAW_SORT_FLAGS = 0x20000 | 0x40000 | 0x80000;
constexpr uint32_t DRAW_HALF_COLOR = 0x2000;

void Refuse(const char *why) {
  LogMsgA(2, "Particle cloud refused: %s.\n", why);
}

// Key times come from files: only finite, ascending keys are sampled, so a
// bad key can neither divide by zero nor index outside the keys.
bool KeysUsable(uint32_t keyCount, const float *keyTime) {
  // Equal neighbouring times are accepted. FindKeys never divides by their zero gap, because an
  // age that is not below the earlier key is not below its equal twin either.
  for (uint32_t k = 0; k < keyCount; ++k) {
    if (!std::isfinite(keyTime[k]) || (k && keyTime[k] < keyTime[k - 1])) {
      Refuse("ramp key times not ascending");
      return false;
    }
  }
  return true;
}

// Where age t falls among the keys: key index *a and *b with weight *w of b.
void FindKeys(float t, uint32_t keyCount, const float *keyTime, uint32_t *a, uint32_t *b,
              float *w) {
  // The first key is read without a test, so the callers must have refused an empty ramp. Ages up
  // to the first key hold its value.
  if (t <= keyTime[0]) {
    *a = *b = 0;
    *w = 0;
    return;
  }
  // The first key above t ends the search. With keys at 0, 1 and 3 and t = 2, k stops at 2, giving
  // a = 1, b = 2 and w = (2 - 1) / (3 - 1) = 0.5. Past the last key the loop runs out and the last
  // value holds.
  for (uint32_t k = 1; k < keyCount; ++k) {
    if (t < keyTime[k]) {
      *a = k - 1;
      *b = k;
      *w = (t - keyTime[k - 1]) / (keyTime[k] - keyTime[k - 1]);
      return;
    }
  }
  *a = *b = keyCount - 1;
  *w = 0;
}

// Blends the four bytes separately, so the order of the channels does not matter. Bytes 0x10 and
// 0x20 at w = 0.5 give 24, or 0x18. The clamp keeps a result from spilling into the neighbouring
// byte.
uint32_t LerpColor(uint32_t c0, uint32_t c1, float w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float x0 = (float)((c0 >> shift) & 0xFF);
    float x1 = (float)((c1 >> shift) & 0xFF);
    long v = lrintf(x0 + (x1 - x0) * w);
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    out |= (uint32_t)v << shift;
  }
  return out;
}

// The cloud's table length and rate; false for a cloud whose particles live
// no time (which cannot be made).
uint32_t CloudTableLength(CGrCloud *cloud) {
  return CloudRampLength(CloudLifetimeMax(cloud), GR_CLOUD_RAMP_MAX_ENTRIES, &cloud->rampRate);
}

// Farthest first: the key is the particle's depth along the view's Z axis
// less a constant. An in-place quicksort (middle pivot, explicit stack).
void SortParticles(CGrCloud *cloud, const GrMatrix *object, const GrMatrix *view) {
  uint32_t count = cloud->m_particleArray.Count();
  if (count < 2)
    return;
  float dir[3];
  // Combines both matrices once, so a key costs one dot product. The constant left out comes from
  // the translations and is the same for each particle, so it cannot change the order.
  for (int c = 0; c < 3; ++c)
    dir[c] = object->m[0][c] * view->m[2][0] + object->m[1][c] * view->m[2][1] +
             object->m[2][c] * view->m[2][2];
  CloudParticle *p = cloud->m_particleArray.Ptr();
  auto key = [&](uint32_t i) {
    return dir[0] * p[i].position[0] + dir[1] * p[i].position[1] + dir[2] * p[i].position[2];
  };
  // Each pass pushes the larger part and loops on the smaller, so the stack
  // never needs more than one entry per bit of the count.
  struct Span {
    int32_t lo, hi;
  } stack[64];
  uint32_t depth = 0;
  stack[depth++] = {0, (int32_t)count - 1};
  while (depth) {
    Span span = stack[--depth];
    while (span.lo < span.hi) {
      float pivot = key((uint32_t)(span.lo + (span.hi - span.lo) / 2));
      int32_t i = span.lo, j = span.hi;
      while (i <= j) {
        while (key((uint32_t)i) > pivot)
          ++i;
        while (key((uint32_t)j) < pivot)
          --j;
        if (i <= j) {
          CloudParticle t = p[i];
          p[i] = p[j];
          p[j] = t;
          ++i;
          --j;
        }
      }
      // After the partition lo..j and i..hi are left; a particle between them has the pivot's key
      // and is already in place. Parts of fewer than two particles are not pushed.
      if (j - span.lo < span.hi - i) {
        if (i < span.hi)
          stack[depth++] = {i, span.hi};
        span.hi = j;
      } else {
        if (span.lo < j)
          stack[depth++] = {span.lo, j};
        span.lo = i;
      }
    }
  }
}

// The frame a particle of this age shows.
uint32_t FlipbookFrame(const CloudFlipbook *book, float age) {
  // Rounds to the nearest frame: 10 frames a second at age 0.26 gives 2.6, so 3. The negated test
  // below also catches NaN. The divisor of fmod is not zero because GrCloudSetFlipbook refuses an
  // empty flipbook.
  double frames = nearbyint((double)book->flipbookFps * (double)age);
  if (!(frames >= 0) || !std::isfinite(frames))
    frames = 0;
  return (uint32_t)fmod(frames + book->flipbookStart, (double)book->flipbookCount);
}

}  // namespace

//============================================================================
// Ramps

uint32_t CloudRampLength(float lifetimeMax, uint32_t maxEntries, float *rampRate) {
  // The extra entry lets the table hold both ends of the lifetime, and the rate puts the last one
  // at the longest lifetime: 5 entries over 2 seconds give a rate of 2, so age 2 lands on entry 4.
  float entries = floorf(lifetimeMax * GR_CLOUD_RAMP_ENTRIES_PER_SECOND) + 1;
  uint32_t n = entries < (float)maxEntries ? (uint32_t)entries : maxEntries;
  *rampRate = (float)(n - 1) / lifetimeMax;
  return n;
}

// Picks the nearest entry rather than blending two. With a rate of 2 and 5 entries, age 0.8 gives
// 1.6 and so entry 2, while age 9 gives 18 and is held at entry 4. The count must not be zero, or
// count - 1 would wrap.
uint32_t CloudRampIndex(float age, float rampRate, uint32_t count) {
  float x = nearbyintf(age * rampRate);
  // NaN and negative ages show the first entry.
  if (!(x > 0))
    return 0;
  return x < (float)(count - 1) ? (uint32_t)x : count - 1;
}

void CloudRampSampleColors(uint32_t *table, uint32_t count, float rampRate, uint32_t keyCount,
                           const float *keyTime, const uint32_t *keyColor) {
  // A table of one entry has a rate of 0, so the step must not be derived from it. Otherwise entry
  // j stands for age j / rampRate, the inverse of CloudRampIndex.
  float step = count > 1 ? 1 / rampRate : 0;
  float t = 0;
  for (uint32_t j = 0; j < count; ++j, t += step) {
    uint32_t a, b;
    float w;
    FindKeys(t, keyCount, keyTime, &a, &b, &w);
    table[j] = a == b ? keyColor[a] : LerpColor(keyColor[a], keyColor[b], w);
  }
}

void CloudRampSampleScales(float *table, uint32_t count, float rampRate, uint32_t keyCount,
                           const float *keyTime, const float *keyScale) {
  float step = count > 1 ? 1 / rampRate : 0;
  float t = 0;
  for (uint32_t j = 0; j < count; ++j, t += step) {
    uint32_t a, b;
    float w;
    FindKeys(t, keyCount, keyTime, &a, &b, &w);
    table[j] = a == b ? keyScale[a] : keyScale[a] + (keyScale[b] - keyScale[a]) * w;
  }
}

void GrCloudSetColorRamp(HGrCloud handle, uint32_t rampKeyCount, const float *rampTime,
                         const uint32_t *rampColor) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  if (!rampKeyCount || !rampTime || !rampColor) {
    Refuse(!rampKeyCount ? "rampKeyCount" : !rampTime ? "rampTime" : "rampColor");
    return;
  }
  if (!KeysUsable(rampKeyCount, rampTime))
    return;
  // With no scale table to match, one colour needs one entry, and a rate of 0 sends any age to
  // index 0. If a scale table exists the full length is kept, because both tables share rampRate.
  if (rampKeyCount == 1 && !cloud->scaleTable.Count()) {
    cloud->colorTable.SetCount(1);
    cloud->colorTable[0] = rampColor[0];
    cloud->rampRate = 0;
    return;
  }
  uint32_t n = CloudTableLength(cloud);
  cloud->colorTable.SetCount(n);
  CloudRampSampleColors(cloud->colorTable.Ptr(), n, cloud->rampRate, rampKeyCount, rampTime,
                        rampColor);
}

void GrCloudSetScaleRamp(HGrCloud handle, uint32_t rampKeyCount, const float *rampTime,
                         const float *rampScale) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  if (!rampKeyCount || !rampTime || !rampScale) {
    Refuse(!rampKeyCount ? "rampKeyCount" : !rampTime ? "rampTime" : "rampScale");
    return;
  }
  if (!KeysUsable(rampKeyCount, rampTime))
    return;
  // A constant size needs no table: Fill falls back to particleSize when scaleTable is empty. The
  // colour table and rampRate stay as they are.
  if (rampKeyCount == 1) {
    cloud->scaleTable.Clear();
    cloud->particleSize = rampScale[0];
    return;
  }
  uint32_t n = CloudTableLength(cloud);
  cloud->scaleTable.SetCount(n);
  // Fill takes its index from the colour table's length, so a one-entry colour table would pin the
  // scale ramp to its first entry. Repeating the first colour over n entries lets the index move.
  if (cloud->colorTable.Count() != n) {
    // The colour table always holds at least its first entry.
    uint32_t first = cloud->colorTable[0];
    cloud->colorTable.SetCount(n);
    for (uint32_t j = 0; j < n; ++j)
      cloud->colorTable[j] = first;
  }
  CloudRampSampleScales(cloud->scaleTable.Ptr(), n, cloud->rampRate, rampKeyCount, rampTime,
                        rampScale);
  float largest = 0;
  for (uint32_t k = 0; k < rampKeyCount; ++k) {
    if (rampScale[k] > largest)
      largest = rampScale[k];
  }
  cloud->particleSize = largest;
}

void GrCloudSetFlipbook(HGrCloud handle, uint32_t flipbookCellX, uint32_t flipbookCellY,
                        uint32_t flipbookStart, uint32_t flipbookCount, float flipbookFps) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  // Zero cells would divide by zero; zero frames would leave nothing to show.
  if (!flipbookCellX || !flipbookCellY || !flipbookCount) {
    Refuse("flipbook without cells or frames");
    return;
  }
  if (!cloud->flipbook)
    cloud->flipbook = new CloudFlipbook;
  cloud->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
  CloudFlipbook *book = cloud->flipbook;
  book->flipbookCellX = flipbookCellX;
  book->flipbookCellY = flipbookCellY;
  book->flipbookStart = flipbookStart;
  book->flipbookCount = flipbookCount;
  book->flipbookFps = flipbookFps;
  book->uvTable.SetCount(8 * flipbookCount);
  // Cells run left to right, then row by row. In a sheet of 4 by 2 cells, cell 5 is column 1 of
  // row 1, so u runs from 0.25 to 0.5 and v from 0.5 to 1. The corner order matches Fill's quad
  // corners.
  for (uint32_t i = 0; i < flipbookCount; ++i) {
    uint32_t cell = flipbookStart + i;
    float u0 = (float)(cell % flipbookCellX) / (float)flipbookCellX;
    float v0 = (float)(cell / flipbookCellX) / (float)flipbookCellY;
    float u1 = u0 + 1 / (float)flipbookCellX;
    float v1 = v0 + 1 / (float)flipbookCellY;
    const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    memcpy(&book->uvTable[8 * i], uv, sizeof uv);
  }
}

//============================================================================
// Geometry output

uint32_t CGrCloud::GetIndexCount() {
  // Quads share corners through indices, while the triangle form is drawn unindexed. Ten particles
  // need 60 indices and 40 vertices as quads, or 30 vertices as triangles.
  return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0;
}

uint32_t CGrCloud::GetVertexCount() {
  return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count()
                                            : 3 * m_particleArray.Count();
}

void CGrCloud::Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                    uint16_t *indices, const GrMatrix *objectMatrices, const GrMatrix *viewMatrix,
                    uint32_t *transformed, uint32_t drawFlags) {
  // The driver sized its buffers from the counts of this same frame.
  ASSERT_MSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == CloudVertex::Fvf");
  ASSERT_MSG(vertexCount == GetVertexCount(),
             "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() "
             ": 3 * m_particleArray.Count())");
  ASSERT_MSG(indexCount == GetIndexCount(),
             "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() "
             ": 0)");
  *transformed = 1;
  const GrMatrix *object = objectMatrices;
  if (drawFlags & DRAW_SORT_FLAGS)
    SortParticles(this, object, viewMatrix);

  const float *row0 = object->m[0];
  float s = row0[0] * row0[0] + row0[1] * row0[1] + row0[2] * row0[2];
  if (s > 0)
    MathSqrt(&s);
  const bool half = (drawFlags & DRAW_HALF_COLOR) != 0;
  const uint32_t colorCount = colorTable.Count();
  const uint32_t scaleCount = scaleTable.Count();
  auto *out = (CloudVertex *)vertices;

  // Looks up colour and size by one index. The scale index is clamped on its own because its table
  // may be shorter than the colour table.
  auto look = [&](const CloudParticle &particle, uint32_t *color, float *z) {
    uint32_t index = CloudRampIndex(particle.age, rampRate, colorCount);
    *color = half ? CloudColorHalve(colorTable[index]) : colorTable[index];
    *z = scaleCount ? scaleTable[index < scaleCount ? index : scaleCount - 1] : particleSize;
  };

  if (m_flags & GR_CLOUD_QUAD_GEOMETRY) {
    const float h = s / 2;
    const float corners[4][3] = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
    float facing[4][3];
    // The corners are laid out in view space and taken back through the view matrix, so the quad
    // faces the viewer. Once is enough, since the result does not depend on the particle.
    for (int j = 0; j < 4; ++j)
      GrMatrixInverseTransformVector(facing[j], viewMatrix, corners[j]);
    static const float PLAIN_UV[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (uint32_t n = 0; n < m_particleArray.Count(); ++n) {
      const CloudParticle &particle = m_particleArray[n];
      float P[3], z;
      uint32_t color;
      GrMatrixTransformPoint(P, object, particle.position);
      look(particle, &color, &z);
      float rotated[4][3];
      const float(*k)[3] = facing;
      if (m_flags & GR_CLOUD_RANDOM_ROTATION) {
        // A circle of radius 0.5 walked clockwise in 16 steps; the quad
        // stays in the output space's X-Y plane.
        for (uint32_t j = 0; j < 4; ++j) {
          // Corners are 4 steps, or 90 degrees, apart and the mask wraps them: rotation 14 puts
          // corner 0 at step 14 and corner 1 at step 18 & 15 = 2.
          float a = -(float)((particle.rotation + 4 * j) & 15) * (22.5f * 3.14159265f / 180);
          rotated[j][0] = s * 0.5f * cosf(a);
          rotated[j][1] = s * 0.5f * sinf(a);
          rotated[j][2] = 0;
        }
        k = rotated;
      }
      const float *uv = flipbook ? &flipbook->uvTable[8 * FlipbookFrame(flipbook, particle.age)]
                                 : PLAIN_UV;
      CloudVertex *v = out + 4 * n;
      for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 3; ++i)
          v[j].position[i] = P[i] + z * k[j][i];
        v[j].color = color;
        v[j].uv[0] = uv[2 * j];
        v[j].uv[1] = uv[2 * j + 1];
      }
      uint16_t b = (uint16_t)(4 * n);
      uint16_t *ix = indices + 6 * n;
      // Two triangles, 0-1-3 and 3-1-2, share a diagonal and wind the same way. Particle 1 gets 4,
      // 5, 7, 7, 5, 6.
      ix[0] = b;
      ix[1] = (uint16_t)(b + 1);
      ix[2] = (uint16_t)(b + 3);
      ix[3] = (uint16_t)(b + 3);
      ix[4] = (uint16_t)(b + 1);
      ix[5] = (uint16_t)(b + 2);
    }
    return;
  }

  // One triangle around each particle's square; the texture's unit square
  // covers the square.
  const float e = scaleCount ? s : particleSize * s;
  // With the coordinates below, v is 1 at height -0.5e and -1 at 1.5e, so v = 0 lies at 0.5e,
  // where the triangle is exactly e wide. The unit square thus spans -0.5e to 0.5e both ways.
  const float corners[3][3] = {{0, 1.5f * e, 0}, {e, -0.5f * e, 0}, {-e, -0.5f * e, 0}};
  float facing[3][3];
  for (int j = 0; j < 3; ++j)
    GrMatrixInverseTransformVector(facing[j], viewMatrix, corners[j]);
  static const float TRI_UV[6] = {0.5f, -1, 1.5f, 1, -0.5f, 1};
  for (uint32_t n = 0; n < m_particleArray.Count(); ++n) {
    const CloudParticle &particle = m_particleArray[n];
    float P[3], z;
    uint32_t color;
    GrMatrixTransformPoint(P, object, particle.position);
    look(particle, &color, &z);
    // Without a scale table particleSize is already in the corners, so multiplying by z would
    // apply it twice.
    const float scale = scaleCount ? z : 1;
    CloudVertex *v = out + 3 * n;
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i)
        v[j].position[i] = P[i] + scale * facing[j][i];
      v[j].color = color;
      v[j].uv[0] = TRI_UV[2 * j];
      v[j].uv[1] = TRI_UV[2 * j + 1];
    }
  }
}
