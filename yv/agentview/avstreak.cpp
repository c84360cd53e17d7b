// Streak ribbons.
#include "yv/agentview/avstreak.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avutil.h"

namespace {

// Draws ribbons that trail behind a pair of action points on a model and fade out. StreakCreate
// reads the starting points, builds the vertex buffer and its model, and links the streak at the
// end of a list. StreaksAdvance then runs StreakUpdate on each streak, which fades old segments,
// adds those now due and tells when the streak can go. A segment is one slot of two triangles,
// starting on the end edge of the segment before it, and a faded slot is reused. The list and the
// free-slot array are shared by all streaks.
constexpr uint32_t STREAK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;  // 265
constexpr uint32_t STREAK_PLAIN_COLOUR = 0xFFC04040;
constexpr uint32_t STREAK_KEY = HandleKey("strk");

bool ConstClass(uint32_t index, AvStreakClass *row) {
  const ConstStreakClass *c = ConstStreakGetClass(index);
  // The table's words: segment count, lifetime, texture, then the colour
  // bytes (hue, saturation, value) under the start alpha.
  row->segmentCount = c->flags;
  row->lifetime = c->width;
  row->fileId = c->fileId;
  // The casts keep the sign, so the three adjustments can be negative: 0xC805F60A gives hue 10,
  // saturation -10, value 5 and alpha 200.
  row->hue = (int8_t)(c->color & 0xFF);
  row->saturation = (int8_t)(c->color >> 8 & 0xFF);
  row->value = (int8_t)(c->color >> 16 & 0xFF);
  row->alpha = (uint8_t)(c->color >> 24);
  return true;
}

// Must not be null, since StreakInit calls it unchecked; AvSetStreakClassProc turns null into
// ConstClass.
AvStreakClassProc s_classProc = ConstClass;
// In creation order. The list owns one reference to each streak in it.
Streak *s_streakHead = nullptr;
// Scratch for one StreakUpdate call, rebuilt from the vertex alphas each time, so slot numbers
// never carry over to another streak.
TArray<uint32_t> s_freeSlots;

// The box only grows, so it also covers segments that have already faded. HUGE_VAL is the mark of
// a missing point and would ruin the box for good.
void GrowBounds(Streak *s, const float p[3]) {
  ASSERT_MSG(p[0] != (float)HUGE_VAL, "position.x != (float)HUGE_VAL");
  for (int i = 0; i < 3; ++i) {
    s->m_boundsMin[i] = std::min(s->m_boundsMin[i], p[i]);
    s->m_boundsMax[i] = std::max(s->m_boundsMax[i], p[i]);
  }
}

uint8_t Alpha(const StreakVertex &v) {
  return (uint8_t)(v.colour >> 24);
}

// alpha must be 0 to 255: it is not masked, so -2 would wrap to 254.
void SetAlpha(StreakVertex *v, uint32_t alpha) {
  v->colour = (v->colour & 0x00FFFFFF) | alpha << 24;
}

void Vertex(StreakVertex *v, const float p[3], uint32_t alpha, float u, float tv) {
  v->x = p[0];
  v->y = p[1];
  v->z = p[2];
  v->colour = 0x00FFFFFF | alpha << 24;
  v->u = u;
  v->v = tv;
}

bool ReadPoints(HModel model, float (*points)[3]) {
  return AvGetActionPoints(model, STREAK_ACTION_POINT, 2, points);
}

void StreakInit(Streak *s, uint32_t classIndex, HModel emitter, const float (*points)[3],
                float duration) {
  s_classProc(classIndex, &s->m_class);
  s->m_alpha = s->m_class.alpha;
  // Spreads the segments evenly over the duration: 20 segments over 4 give a rate of 5.
  s->m_createRate = (float)s->m_class.segmentCount / duration;
  s->m_lifetime = s->m_class.lifetime;
  // A class without a lifetime fades its segments at once.
  s->m_fadeRate = s->m_lifetime > 0 ? (float)s->m_alpha / s->m_lifetime : 1e9f;
  // An inverted box, so that the first point added sets both ends.
  for (int i = 0; i < 3; ++i) {
    s->m_boundsMax[i] = -HUGE_VALF;
    s->m_boundsMin[i] = HUGE_VALF;
  }
  // The streak keeps its own handle to the emitter, closed in the destructor.
  s->m_emitter = AvModel().duplicate(emitter);
  // With both point sets equal, the first curve has no earlier motion to bend it and runs
  // straight.
  memcpy(s->m_prevPoints, points, sizeof(s->m_prevPoints));
  memcpy(s->m_lastPoints, points, sizeof(s->m_lastPoints));

  s->m_dynaset = GrDynasetCreate(STREAK_FVF, 0);
  HGrTexture texture = s->m_class.fileId ? AvMapServ().textureLoad(s->m_class.fileId, 64)
                                         : GrBuildSolidTextureEx(STREAK_PLAIN_COLOUR, 64);
  if (texture) {
    float hue, saturation, value;
    ConstColorUnpackRotationScale(s->m_class.hue, s->m_class.saturation, s->m_class.value, &hue,
                                  &saturation, &value);
    GrTextureAdjustColor(texture, 0, 1, hue, saturation, value);
  }
  const uint32_t op = 7, layerFlags = 66;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 194, 0);
  HandleCloseSafe(texture);
  HHandle geometry = s->m_dynaset;
  s->m_model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleCloseSafe(material);
  // Vertices from different frames share this buffer, so the model needs one fixed space, whatever
  // world transform is current.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(s->m_model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  GrModelSetLayer(s->m_model, 2);
}

// One segment from the previous slot's end edge (or the last points) to
// the curve point at f between the last and the new points.
void StreakAddSegment(Streak *s, StreakVertex *v, const float (*points)[3], float f,
                      int32_t prevSlot, uint32_t slot) {
  float start[2][3];
  uint32_t startAlpha[2];
  if (prevSlot >= 0) {
    const StreakVertex *p = v + STREAK_VERTICES_PER_SLOT * prevSlot;
    const StreakVertex *ends[2] = {&p[2], &p[5]};  // end A, end B
    for (int e = 0; e < 2; ++e) {
      start[e][0] = ends[e]->x;
      start[e][1] = ends[e]->y;
      start[e][2] = ends[e]->z;
      startAlpha[e] = Alpha(*ends[e]);
    }
  } else {
    // No visible segment to join: start at the last points read, at full alpha.
    memcpy(start, s->m_lastPoints, sizeof(start));
    startAlpha[0] = startAlpha[1] = s->m_alpha;
  }

  float end[2][3];
  uint32_t endAlpha[2];
  if (f >= 1.0f) {
    memcpy(end, points, sizeof(end));
    endAlpha[0] = endAlpha[1] = s->m_alpha;
  } else {
    // The weights add up to 1 and run from the last points at f = 0 to the new ones at f = 1,
    // bending by the previous points. At f = 0.5, h is 0.15625 and the weights are -0.09375,
    // 0.6875 and 0.40625.
    float h = 0.75f * f * f - 0.25f * f * f * f;
    float wp = h - f / 2, wl = 1 - 2 * h, wn = h + f / 2;
    for (int e = 0; e < 2; ++e) {
      for (int i = 0; i < 3; ++i)
        end[e][i] = wp * s->m_prevPoints[e][i] + wl * s->m_lastPoints[e][i] + wn * points[e][i];
      // Alpha climbs from the faded start edge to full, so the join shows no step: from 100
      // towards 200, f = 0.5 gives 150.
      endAlpha[e] = (uint32_t)std::lround(
          f * ((float)s->m_alpha - (float)startAlpha[e]) + (float)startAlpha[e]);
    }
  }

  // Each segment takes a tenth of the texture, counted by segments emitted and not by slot, so
  // reusing slots doesn't break the pattern.
  float u0 = (float)s->m_emitted * 0.1f, u1 = u0 + 0.1f;
  StreakVertex *q = v + STREAK_VERTICES_PER_SLOT * slot;
  Vertex(&q[0], start[1], startAlpha[1], u0, 0);
  Vertex(&q[1], start[0], startAlpha[0], u0, 1);
  Vertex(&q[2], end[0], endAlpha[0], u1, 1);
  q[3] = q[0];
  q[4] = q[2];
  Vertex(&q[5], end[1], endAlpha[1], u1, 0);
  // The start edge needs no call: it is an earlier end edge or the first points, which
  // StreakUpdate adds.
  GrowBounds(s, end[0]);
  GrowBounds(s, end[1]);
}

// Returns true when the streak is done.
bool StreakUpdate(Streak *s, float elapsed) {
  bool done = true;
  s_freeSlots.SetCount(0);
  StreakVertex *v = nullptr;
  if (s->m_slotCount) {
    int32_t fade = (int32_t)std::lround(elapsed * s->m_fadeRate);
    v = (StreakVertex *)GrDynasetLockVertices(s->m_dynaset,
                                              s->m_slotCount * STREAK_VERTICES_PER_SLOT);
    for (uint32_t slot = 0; slot < s->m_slotCount; ++slot) {
      StreakVertex *q = v + STREAK_VERTICES_PER_SLOT * slot;
      for (int i : {0, 1, 2, 5})
        SetAlpha(&q[i], (uint32_t)std::max(0, (int32_t)Alpha(q[i]) - fade));
      SetAlpha(&q[3], Alpha(q[0]));
      SetAlpha(&q[4], Alpha(q[2]));
      // The end edge is never fainter than the start edge, so once it reaches 0 the whole segment
      // is invisible.
      if (Alpha(q[2]) || Alpha(q[5])) {
        done = false;
      } else {
        s_freeSlots.Add(slot);
        // The next segment must not start from a slot that may be overwritten, perhaps by that
        // very segment.
        if (s->m_lastSegment == (int32_t)slot)
          s->m_lastSegment = -1;
      }
    }
  }
  // Before the first segment there are no slots, and a new streak would otherwise be dropped at
  // once.
  if (!s->m_emitted)
    done = false;

  s->m_age += elapsed;
  ASSERT_MSG(s->m_age >= 0.0f, "m_age >= 0.0f");
  ASSERT_MSG(s->m_createRate >= 0.0f, "m_createRate >= 0.0f");
  // At a rate of 5 and age 0.5, 2.5 rounds down to 2 segments due in total; the cap ends emission
  // at the class's count.
  uint32_t due = (uint32_t)std::floor(
      std::min(s->m_age * s->m_createRate, (float)s->m_class.segmentCount));

  if (s->m_emitted < due) {
    float points[2][3];
    // A model whose points went away counts as a vanished emitter.
    if (!ReadPoints(s->m_emitter, points) || points[1][0] == HUGE_VALF) {
      // Ends the streak now, even if some segments are still visible.
      done = true;
    } else {
      if (!s->m_emitted) {
        GrowBounds(s, s->m_lastPoints[0]);
        GrowBounds(s, s->m_lastPoints[1]);
      }
      done = false;
      uint32_t n = due - s->m_emitted;
      float step = 1.0f / (float)n;
      for (uint32_t i = 1; i <= n; ++i) {
        // The last step is exactly 1, free of rounding, so the ribbon ends on the new points
        // themselves.
        float f = i == n ? 1.0f : step * (float)i;
        uint32_t slot;
        if (s_freeSlots.Count()) {
          slot = *s_freeSlots.Top();
          s_freeSlots.SetCount(s_freeSlots.Count() - 1);
        } else {
          // The current lock covers only the old slots, so it is taken again with one more. Older
          // slots are read afterwards, so their contents must survive this.
          slot = s->m_slotCount++;
          if (v)
            GrDynasetUnlockVertices(s->m_dynaset, s->m_boundsMin, s->m_boundsMax);
          v = (StreakVertex *)GrDynasetLockVertices(s->m_dynaset,
                                                    s->m_slotCount * STREAK_VERTICES_PER_SLOT);
        }
        StreakAddSegment(s, v, points, f, s->m_lastSegment, slot);
        ++s->m_emitted;
        s->m_lastSegment = (int32_t)slot;
      }
      memcpy(s->m_prevPoints, s->m_lastPoints, sizeof(s->m_prevPoints));
      memcpy(s->m_lastPoints, points, sizeof(s->m_lastPoints));
    }
  }
  if (v)
    GrDynasetUnlockVertices(s->m_dynaset, s->m_boundsMin, s->m_boundsMax);
  return done;
}

void StreakRelease(Streak *s) {
  if (s->m_refCount.Release())
    delete s;
}

}  // namespace

Streak::~Streak() {
  HandleCloseSafe(m_model);
  HandleCloseSafe(m_dynaset);
  AvModel().close(m_emitter);
}

AvStreakClassProc AvSetStreakClassProc(AvStreakClassProc proc) {
  AvStreakClassProc prev = s_classProc;
  s_classProc = proc ? proc : ConstClass;
  return prev;
}

AvStreakClassProc AvDefaultStreakClassProc() {
  return ConstClass;
}

HHandle StreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags) {
  ASSERT_MSG(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
  ASSERT_MSG(duration < 60.0f, "duration < 60.0f");
  // Also keeps StreakInit from dividing by zero.
  if (!model || !(duration > 0))
    return nullptr;
  float points[2][3];
  if (!ReadPoints(model, points) || points[1][0] == HUGE_VALF)
    return nullptr;
  Streak *s = new Streak();
  StreakInit(s, streakClass, model, points, duration);
  // This is the list's reference, given back by StreaksAdvance or StreaksDestroyAll.
  s->m_refCount.AddRef();
  Streak **tail = &s_streakHead;
  while (*tail)
    tail = &(*tail)->m_next;
  *tail = s;
  // Null here is not a failure: the streak runs on, owned by the list alone.
  if (flags & STREAK_FIRE_AND_FORGET)
    return nullptr;
  return HandleCreate(s, "HStreak", STREAK_KEY, nullptr, nullptr);
}

Streak *StreakFromHandle(HHandle handle) {
  return static_cast<Streak *>(HandleGetObject(handle, STREAK_KEY));
}

bool StreaksAdvance(float elapsed, ModelRenderList *list) {
  // Remembered as an index, because the list may already hold other models and its storage may
  // move as it grows.
  uint32_t first = list ? list->Count() : 0;
  Streak **link = &s_streakHead;
  while (Streak *s = *link) {
    if (StreakUpdate(s, elapsed)) {
      *link = s->m_next;
      // A streak that outlives the list's reference must not keep a link to a neighbour that may
      // be deleted.
      s->m_next = nullptr;
      StreakRelease(s);
      continue;
    }
    if (list)
      list->Add(s->m_model);
    link = &s->m_next;
  }
  uint32_t added = list ? list->Count() - first : 0;
  if (added)
    GrModelsSetView(added, list->Ptr() + first);
  return added != 0;
}

void StreaksDestroyAll() {
  while (Streak *s = s_streakHead) {
    s_streakHead = s->m_next;
    s->m_next = nullptr;
    StreakRelease(s);
  }
  s_freeSlots.Clear();
}

uint32_t StreaksCount() {
  uint32_t n = 0;
  for (Streak *s = s_streakHead; s; s = s->m_next)
    ++n;
  return n;
}
