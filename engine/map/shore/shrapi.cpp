#include "engine/map/shore/shore.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr uint32_t HEADER_BYTES = 8;
constexpr uint32_t CHAIN_HEAD_BYTES = 20;
constexpr uint32_t TRANSPARENT_WHITE = 0x00FFFFFF;

// The name'th of a list of NUL-terminated names ended by an empty one.
const char16_t *NameAt(const char16_t *names, uint32_t index) {
  if (!names)
    return nullptr;
  for (const char16_t *name = names; *name; name += StrLen(name) + 1)
    if (!index--)
      return name;
  return nullptr;
}

void Normalise(float v[2]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (len > 0) {
    v[0] /= len;
    v[1] /= len;
  }
}

// The sum of the left perpendiculars of the segments round point i.
void Direction(const ShoreChain &chain, int32_t i, float d[2]) {
  const int32_t n = (int32_t)chain.points.Count();
  const bool loop = chain.closed != 0;
  int32_t k = loop && n < 8 ? 1 : 2;
  d[0] = d[1] = 0;
  for (int32_t s = i - k; s <= i + k - 1; ++s) {
    int32_t a = s, b = s + 1;
    if (loop) {
      a = ((a % n) + n) % n;
      b = ((b % n) + n) % n;
    } else if (a < 0 || b >= n) {
      continue;
    }
    const ShorePoint &p = chain.points[a], &q = chain.points[b];
    d[0] += -(q.y - p.y);
    d[1] += q.x - p.x;
  }
  Normalise(d);
}

bool InRect(const ShorePoint &p, const float rect[4]) {
  return rect[0] <= p.x && p.x < rect[2] && rect[1] <= p.y && p.y < rect[3];
}

}  // namespace

Shore *ShoreCreate(const float mapRect[4]) {
  ASSERT(mapRect);
  Shore *shore = new Shore();
  for (int i = 0; i < 4; ++i)
    shore->mapRect[i] = mapRect[i];
  // Outside the map, so that the first update always moves.
  shore->lastPos[0] = mapRect[0] - (mapRect[2] - mapRect[0]);
  shore->lastPos[1] = mapRect[3] + (mapRect[3] - mapRect[1]);
  shore->color[0] = shore->color[1] = shore->color[2] = 255;
  return shore;
}

void ShoreDestroy(Shore *shore) {
  if (!shore)
    return;
  for (uint32_t i = 0; i < shore->chains.Count(); ++i)
    delete shore->chains[i];
  delete shore;
}

Shore *ShoreLoad(const float mapRect[4], uint32_t bytes, const void *data, const char16_t *names) {
  ASSERT_MSG(!bytes || data, "!bloatDataLength || bloatData");
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (bytes < HEADER_BYTES || ByteGetLe32(p) != SHORE_SIGNATURE ||
      ByteGetLe32(p + 4) != SHORE_VERSION)
    return nullptr;
  const uint8_t *end = p + bytes;
  const uint8_t *cursor = p + HEADER_BYTES;
  Shore *shore = ShoreCreate(mapRect);
  bool ok = end - cursor >= 4;
  uint32_t count = ok ? ByteGetLe32(cursor) : 0;
  if (ok)
    cursor += 4;
  for (uint32_t c = 0; ok && c < count; ++c) {
    ok = false;
    if (end - cursor < (ptrdiff_t)CHAIN_HEAD_BYTES)
      break;
    uint32_t flags = ByteGetLe32(cursor);
    float height = MsGetFloat(cursor + 4);
    float alpha = MsGetFloat(cursor + 8);
    float rate = MsGetFloat(cursor + 12);
    uint32_t n = ByteGetLe32(cursor + 16);
    cursor += CHAIN_HEAD_BYTES;
    // The negated test also refuses a NaN.
    if (!(alpha >= 0.0f && alpha <= 1.0f) || n < 2)
      break;
    if ((uint64_t)(end - cursor) < (uint64_t)n * 8 + 4)
      break;
    const char16_t *texture = NameAt(names, ByteGetLe32(cursor + (size_t)n * 8));
    if (!texture)
      break;
    ShoreChain *chain = new ShoreChain();
    chain->closed = flags & 1;
    chain->height = height;
    chain->alpha = alpha;
    chain->waveRate = rate;
    chain->points.SetCount(n);
    for (uint32_t i = 0; i < n; ++i, cursor += 8) {
      ShorePoint pt = {MsGetFloat(cursor), MsGetFloat(cursor + 4)};
      chain->points[i] = pt;
      if (!i || pt.x < chain->bounds[0]) chain->bounds[0] = pt.x;
      if (!i || pt.y < chain->bounds[1]) chain->bounds[1] = pt.y;
      if (!i || pt.x > chain->bounds[2]) chain->bounds[2] = pt.x;
      if (!i || pt.y > chain->bounds[3]) chain->bounds[3] = pt.y;
    }
    cursor += 4;
    chain->texture.Append(texture, StrLen(texture) + 1);
    shore->chains.Add(chain);
    ok = true;
  }
  uint32_t endBytes = 0;
  ok = ok && MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, MS_CHUNK_TAG_END, &endBytes) &&
       endBytes <= (uint64_t)(end - cursor);
  if (!ok) {
    ShoreDestroy(shore);
    return nullptr;
  }
  return shore;
}

void ShoreBuildStrip(const ShoreChain &chain, const float rect[4], const uint32_t texDims[2],
                     TArray<ShoreVertex> *vertices, TArray<uint16_t> *indices) {
  const uint32_t n = chain.points.Count();
  ASSERT_MSG(n >= 2, "pointCount >= 2");
  ASSERT(texDims[0] && vertices && indices);
  const bool loop = chain.closed != 0;
  const float depth = (float)texDims[1] * 96.0f / 112.0f;
  const float z0 = chain.height - 1.0f;
  const uint32_t alphaByte = (uint32_t)(chain.alpha * 255.0f);
  const uint32_t first = vertices->Count();
  float u = 0;

  auto appendPair = [&](uint32_t i, bool transparent) {
    const ShorePoint &p = chain.points[i];
    float d[2];
    Direction(chain, (int32_t)i, d);
    vertices->Add({p.x + d[0] * depth, p.y + d[1] * depth, z0 / 2, TRANSPARENT_WHITE, u, 1.0f});
    vertices->Add({p.x, p.y, z0, transparent ? TRANSPARENT_WHITE : alphaByte << 24 | 0xFFFFFF, u,
                   0.0f});
  };

  TArray<uint32_t> quads(16);
  const uint32_t segments = loop ? n : n - 1;
  for (uint32_t i = 0; i < segments; ++i) {
    uint32_t next = i + 1 < n ? i + 1 : 0;
    ASSERT_MSG(i + 1 < n || loop, "(i + 1 < pointCount) || loop");
    const ShorePoint &p = chain.points[i], &q = chain.points[next];
    float length = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
    if (InRect(p, rect)) {
      uint32_t b = vertices->Count() - first;
      appendPair(i, !loop && i == 0);
      // The texture runs on along the whole chain, across cells.
      u += length * 112.0f / (96.0f * (float)texDims[0]);
      const uint16_t quad[6] = {(uint16_t)b,       (uint16_t)(b + 3), (uint16_t)(b + 1),
                                (uint16_t)b,       (uint16_t)(b + 2), (uint16_t)(b + 3)};
      for (uint16_t index : quad)
        indices->Add((uint16_t)(first + index));
      quads.Add(first + b);
      if (i + 1 == segments || !InRect(q, rect))
        appendPair(next, !loop && next == n - 1);
    } else {
      u += length * 112.0f / (96.0f * (float)texDims[0]);
    }
  }

  // A quad whose outer edge crosses its shore line faces down: swap the
  // outer and shore-line corners of its start.
  for (uint32_t qi = 0; qi < quads.Count(); ++qi) {
    uint32_t b = quads[qi];
    const ShoreVertex &a = (*vertices)[b], &c = (*vertices)[b + 2], &d = (*vertices)[b + 3];
    float e1[3] = {d.x - c.x, d.y - c.y, d.z - c.z};
    float e2[3] = {a.x - c.x, a.y - c.y, a.z - c.z};
    float nx = e1[1] * e2[2] - e1[2] * e2[1];
    float ny = e1[2] * e2[0] - e1[0] * e2[2];
    float nz = e1[0] * e2[1] - e1[1] * e2[0];
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len == 0 || !(nz / len >= 0))
      continue;
    ShoreVertex t = (*vertices)[b];
    (*vertices)[b] = (*vertices)[b + 2];
    (*vertices)[b + 2] = t;
  }
}

float ShoreWavePhase(double time, float period, bool second) {
  if (period == 0)
    return 0.5f;
  double t = second ? 0.5 * period + time : time;
  return (float)std::fmod(t / period, 1.0);
}

void ShoreWaveShape(float phase, float *alpha, float *offset) {
  constexpr float PI = 3.14159265f;
  if (phase < 0.5f) {
    *alpha = 0.5f + 0.4f * std::pow(2.0f * phase, 8.0f);
    *offset = std::sin(phase * PI) * 1.0625f - 1.0f;
  } else {
    float a = (phase - 0.5f) * PI;
    *alpha = 0.9f * std::cos(a);
    *offset = std::cos(a / 2.0f) * 1.0625f - 1.0f;
  }
}

void ShoreSetLighting(Shore *shore, const float direction[3], const uint8_t color1[3],
                      float scale1, const uint8_t color2[3], float scale2) {
  ASSERT_MSG(shore, "shore");
  for (int i = 0; i < 3; ++i)
    shore->lightDir[i] = direction[i];
  float e = direction[2];
  for (int i = 0; i < 3; ++i) {
    float c1 = (float)color1[i] * scale1 / 255.0f;
    float c2 = (float)color2[i] * scale2 / 255.0f;
    float v = (e * c1 + c2) * 255.0f;
    shore->color[i] = v >= 255.0f ? 255 : v > 0 ? (uint8_t)v : 0;
  }
}

void ShoreUpdate(Shore *shore, float elapsed, float, const float eye[3]) {
  ASSERT_MSG(shore, "shore");
  shore->time += elapsed;
  float x = std::fmin(std::fmax(eye[0], shore->mapRect[0]), shore->mapRect[2]);
  float y = std::fmin(std::fmax(eye[1], shore->mapRect[1]), shore->mapRect[3]);
  shore->lastPos[0] = x;
  shore->lastPos[1] = y;
  shore->lastPos[2] = eye[2];
}
