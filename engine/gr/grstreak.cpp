#include "engine/gr/grstreak.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grstreak_internal.h"

namespace {

constexpr uint32_t STREAK_KEY = HandleKey("grgm");
// Draw flag of a dimmed draw.
constexpr uint32_t DRAW_HALF_COLOR = 0x2000;

// Values from model files are refused with a warning, never asserted on.
void Refuse(const char *why) {
  LogMsgA(2, "Streak refused: %s.\n", why);
}

void Widen(StreakEmitter *emitter, const float p[3]) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < emitter->boundsMin[i])
      emitter->boundsMin[i] = p[i];
    if (p[i] > emitter->boundsMax[i])
      emitter->boundsMax[i] = p[i];
  }
}

void Move(float p[3], const float v[3], float t) {
  for (int i = 0; i < 3; ++i)
    p[i] += v[i] * t;
}

// The head and j are both below the capacity: one subtraction wraps (a
// division per entry was a fifth of a frame's cost).
StreakDrop *At(StreakEmitter *emitter, uint32_t j) {
  uint32_t i = emitter->head + j;
  if (i >= emitter->capacity)
    i -= emitter->capacity;
  return &emitter->ring[i];
}

void DropOldest(StreakEmitter *emitter) {
  emitter->head = emitter->head + 1 < emitter->capacity ? emitter->head + 1 : 0;
  emitter->count -= 1;
}

// The next free ring entry. A full ring gives up its oldest entry, so that
// a live cross-section is never overwritten in place.
StreakDrop *Push(StreakEmitter *emitter) {
  if (emitter->count == emitter->capacity)
    DropOldest(emitter);
  StreakDrop *drop = At(emitter, emitter->count);
  emitter->count += 1;
  return drop;
}

void SetDrop(StreakDrop *drop, const float a[3], const float velocityA[3], const float b[3],
             const float velocityB[3], float life, float time) {
  memcpy(drop->a, a, sizeof drop->a);
  memcpy(drop->b, b, sizeof drop->b);
  memcpy(drop->velocityA, velocityA, sizeof drop->velocityA);
  memcpy(drop->velocityB, velocityB, sizeof drop->velocityB);
  drop->life = life;
  drop->time = time;
}

void Advance(StreakEmitter *e, float dt, const float A[3], const float velocityA[3],
             const float B[3], const float velocityB[3]) {
  for (int i = 0; i < 3; ++i) {
    e->boundsMax[i] = -INFINITY;
    e->boundsMin[i] = INFINITY;
  }
  if (e->first) {
    e->first = 0;
    memcpy(e->previousA2, A, sizeof e->previousA2);
    memcpy(e->previousA1, A, sizeof e->previousA1);
    memcpy(e->previousB2, B, sizeof e->previousB2);
    memcpy(e->previousB1, B, sizeof e->previousB1);
  }
  // The last update's head stands where the emitter was; a lone one stays
  // as the tail.
  if (e->count > 1)
    e->count -= 1;

  float h = dt;
  if (e->flags & GR_STREAK_BY_DISTANCE) {
    float d[3] = {A[0] - e->previousA1[0], A[1] - e->previousA1[1], A[2] - e->previousA1[2]};
    h = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  // Time never runs backwards; a step that is not a number is no step.
  if (!(h > 0) || !std::isfinite(h))
    h = 0;

  // The ribbon ends at a cross-section that has just faded out.
  const float f = h / e->lifeTime;
  while (e->count > 1 && At(e, 1)->life <= f)
    DropOldest(e);
  for (uint32_t j = 0; j < e->count; ++j) {
    StreakDrop *drop = At(e, j);
    drop->life = drop->life > f ? drop->life - f : 0;
    Move(drop->a, drop->velocityA, h);
    Move(drop->b, drop->velocityB, h);
    Widen(e, drop->a);
    Widen(e, drop->b);
  }

  e->timer += h;
  // After a stall only the cross-sections that would not have faded are
  // dropped. The exact remainder keeps this right however long it was.
  if (e->timer > e->lifeTime)
    e->timer = e->lifeTime + remainderf(e->timer - e->lifeTime, e->dropPeriod);
  for (uint32_t dropped = 0; e->timer >= e->dropPeriod; ++dropped) {
    // More than a ring's worth in one step means the timer went wrong.
    if (dropped == e->capacity) {
      e->timer = fmodf(e->timer, e->dropPeriod);
      break;
    }
    e->totalTime += e->dropPeriod;
    e->timer -= e->dropPeriod;
    // Where along the frame's path it was dropped: a curve through the
    // last point (s = 0) and this one (s = 1).
    const float s = (h - e->timer) / h;
    const float s2 = s * s, s3 = s2 * s;
    const float w0 = -0.25f * s3 + 0.75f * s2 - 0.5f * s;
    const float w1 = 0.5f * s3 - 1.5f * s2 + 1;
    const float w2 = -0.25f * s3 + 0.75f * s2 + 0.5f * s;
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = w0 * e->previousA2[i] + w1 * e->previousA1[i] + w2 * A[i];
      b[i] = w0 * e->previousB2[i] + w1 * e->previousB1[i] + w2 * B[i];
    }
    StreakDrop *drop = Push(e);
    SetDrop(drop, a, velocityA, b, velocityB, 1 - e->timer / e->lifeTime, e->totalTime);
    // It has drifted for the part of the frame since it was dropped.
    Move(drop->a, drop->velocityA, e->timer);
    Move(drop->b, drop->velocityB, e->timer);
  }

  memcpy(e->previousA2, e->previousA1, sizeof e->previousA2);
  memcpy(e->previousA1, A, sizeof e->previousA1);
  memcpy(e->previousB2, e->previousB1, sizeof e->previousB2);
  memcpy(e->previousB1, B, sizeof e->previousB1);

  SetDrop(Push(e), A, velocityA, B, velocityB, 1, e->totalTime + e->timer);
  Widen(e, A);
  Widen(e, B);
}

StreakEmitter *EmitterAt(CGrStreak *streak, uint32_t emitter) {
  ASSERT_MSG(emitter < streak->m_emitters.Count(), "emitter < m_emitters.Count()");
  return streak->m_emitters[emitter];
}

}  // namespace

CGrStreak::~CGrStreak() {
  for (uint32_t i = 0; i < m_emitters.Count(); ++i) {
    MemFree(m_emitters[i]->ring);
    delete m_emitters[i];
  }
}

CGrStreak *IGrStreakResolve(HGrStreak streak) {
  // Every geometry shares the key and id type: the class tells them apart.
  GrIdObject *object = GrIdFromHandle(streak, STREAK_KEY, DDI_ID_DYNAMIC);
  CGrStreak *ptr = dynamic_cast<CGrStreak *>(object);
  ASSERT_MSG(ptr, "HGrStreak expected");
  return ptr;
}

CGrDynamic *IGrStreakFromHandle(HGrStreak streak) {
  return IGrStreakResolve(streak);
}

HGrStreak GrStreakCreate(uint32_t transformIndex) {
  CGrStreak *streak = new CGrStreak(transformIndex);
  ASSERT(PropIsInteractive());
  return HandleCreate(streak, "HGrStreak", STREAK_KEY, nullptr, nullptr);
}

int32_t GrStreakAddEmitter(HGrStreak handle, float lifeTime, float period, float uScale,
                           uint32_t flags) {
  CGrStreak *streak = IGrStreakResolve(handle);
  // Infinity and NaN fail too: the ring is sized from their ratio.
  if (!(period > 0) || !std::isfinite(period)) {
    Refuse("period > 0");
    return -1;
  }
  if (!(lifeTime > 0) || !std::isfinite(lifeTime)) {
    Refuse("lifeTime > 0");
    return -1;
  }
  if (!std::isfinite(uScale)) {
    Refuse("uScale not finite");
    return -1;
  }
  // Room for every cross-section that can be alive at once, within what
  // 16-bit indices reach over all emitters.
  const float ring = ceilf(lifeTime / period) + 3;
  const uint32_t room = GR_STREAK_MAX_VERTICES / 2 - streak->m_totalCapacity;
  if (!(ring <= (float)room)) {
    Refuse("too many cross-sections for one streak");
    return -1;
  }
  StreakEmitter *emitter = new StreakEmitter{};
  emitter->color = 0xFFFFFFFF;
  emitter->dropPeriod = period;
  emitter->first = 1;
  emitter->flags = flags;
  emitter->lifeTime = lifeTime;
  emitter->capacity = (uint32_t)ring;
  emitter->ring = (StreakDrop *)MEM_ALLOC(emitter->capacity * sizeof(StreakDrop), 0);
  emitter->uScale = uScale;
  for (int i = 0; i < 3; ++i) {
    emitter->boundsMax[i] = -INFINITY;
    emitter->boundsMin[i] = INFINITY;
  }
  streak->m_totalCapacity += emitter->capacity;
  return (int32_t)streak->m_emitters.Add(emitter);
}

void GrStreakUpdateEmitter(HGrStreak handle, uint32_t emitterIndex, float dt,
                           const float pointA[3], const float velocityA[3], const float pointB[3],
                           const float velocityB[3]) {
  CGrStreak *streak = IGrStreakResolve(handle);
  StreakEmitter *emitter = EmitterAt(streak, emitterIndex);
  const uint32_t before = emitter->count;
  Advance(emitter, dt, pointA, velocityA, pointB, velocityB);
  streak->m_totalSegments = streak->m_totalSegments - before + emitter->count;
}

void GrStreakSetColor(HGrStreak handle, uint32_t emitterIndex, const uint32_t *color) {
  CGrStreak *streak = IGrStreakResolve(handle);
  EmitterAt(streak, emitterIndex)->color = *color;
}

void GrStreakUpdateBounds(HGrStreak handle) {
  CGrStreak *streak = IGrStreakResolve(handle);
  float min[3] = {INFINITY, INFINITY, INFINITY};
  float max[3] = {-INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  for (uint32_t e = 0; e < streak->m_emitters.Count(); ++e) {
    const StreakEmitter *emitter = streak->m_emitters[e];
    // An emitter not updated yet has an empty box.
    if (!(emitter->boundsMin[0] <= emitter->boundsMax[0]))
      continue;
    any = true;
    for (int i = 0; i < 3; ++i) {
      min[i] = fminf(min[i], emitter->boundsMin[i]);
      max[i] = fmaxf(max[i], emitter->boundsMax[i]);
    }
  }
  if (any)
    GrGeometrySetBounds(streak, min, max);
  else
    GrGeometryResetBounds(streak);
}

uint32_t CGrStreak::GetIndexCount() {
  uint32_t count = 0;
  for (uint32_t e = 0; e < m_emitters.Count(); ++e) {
    if (m_emitters[e]->count > 0)
      count += 6 * (m_emitters[e]->count - 1);
  }
  return count;
}

void CGrStreak::Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf,
                     uint32_t indexCount, uint16_t *indices, const GrMatrix *, const GrMatrix *,
                     uint32_t *transformed, uint32_t drawFlags) {
  // The driver sized its buffers from the counts of this same frame.
  ASSERT_MSG(vertexCount == m_totalSegments * 2, "vertexCount == m_totalSegments * 2");
  ASSERT_MSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == Vertex::Fvf");
  ASSERT_MSG(indexCount == GetIndexCount(), "pi == piTerm");
  // Points are in the object's own space.
  *transformed = 0;
  auto *pv = (CloudVertex *)vertices;
  for (uint32_t e = 0; e < m_emitters.Count(); ++e) {
    StreakEmitter *emitter = m_emitters[e];
    const uint32_t alphaByte = emitter->color >> 24;
    const float headTime = emitter->totalTime + emitter->timer;
    for (uint32_t j = 0; j < emitter->count; ++j) {
      const StreakDrop *drop = At(emitter, j);
      uint32_t alpha = 255;
      if (!(emitter->flags & GR_STREAK_OPAQUE)) {
        // Life stays within [0, 1] but for a timer thrown back by a stall.
        float a = floorf(drop->life * (float)alphaByte);
        alpha = a > 0 ? (a < 255 ? (uint32_t)a : 255) : 0;
      }
      uint32_t color = (emitter->color & 0x00FFFFFF) | alpha << 24;
      if (drawFlags & DRAW_HALF_COLOR)
        color = CloudColorHalve(color);
      // A fixed texture moves with the cross-sections; otherwise it stays
      // with the emitter, 1 at the head.
      const float u = (emitter->flags & GR_STREAK_TEXTURE_FIXED)
                          ? emitter->uScale * drop->time / emitter->lifeTime
                          : emitter->uScale * (drop->time - headTime) / emitter->lifeTime + 1;
      for (int side = 0; side < 2; ++side) {
        memcpy(pv->position, side ? drop->b : drop->a, sizeof pv->position);
        pv->color = color;
        pv->uv[0] = u;
        pv->uv[1] = (float)side;
        ++pv;
      }
    }
  }
  ASSERT(pv == (CloudVertex *)vertices + vertexCount);

  uint16_t *pi = indices;
  uint32_t b = 0;
  for (uint32_t e = 0; e < m_emitters.Count(); ++e) {
    const uint32_t n = m_emitters[e]->count;
    if (!n)
      continue;
    for (uint32_t gap = 0; gap + 1 < n; ++gap, b += 2) {
      const uint32_t quad[6] = {b, b + 2, b + 3, b, b + 3, b + 1};
      for (uint32_t q : quad)
        *pi++ = (uint16_t)q;
    }
    b += 2;
  }
  ASSERT(pi == indices + indexCount);
}
