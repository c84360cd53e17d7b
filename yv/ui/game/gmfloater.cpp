// The effect floater: three key tracks evaluated on the frame tick, drawn
// as the parent's model in content layer 5.
#include "yv/ui/game/gmfloater.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtrans.h"

namespace {

// Plays a timed animation of one model and reports its end to the parent. Creation copies the
// caller's keys into a per-frame record, turning segment durations into times from the start. Each
// tick then advances the clock, caches the three track values and invalidates the content, and
// drawing only reads that cache. When the longest track ends, the clock stops there and the tick
// message is unregistered before the parent is told, so the last values remain for later draws.
constexpr uint32_t FLOATER_LAYER = 5;

// Keys once stored: times are cumulative from the start.
struct ScalarKey {
  float time;
  uint32_t curve;
  float value;
};
// Store copies the caller's keys in bytewise, so the fields must keep the order and sizes of the
// key type in the create record.
struct PointKey {
  float time;
  uint32_t curve;
  float x, y;
};

// Maps 0 to 0 and 1 to 1 for the three known curves. Halfway, ease-in gives 0.125 and ease-out
// about 0.794.
float Shape(uint32_t curve, float f) {
  switch (curve) {
    case GM_FLOATER_CURVE_LINEAR:
      return f;
    case GM_FLOATER_CURVE_EASE_IN:
      return f * f * f;
    case GM_FLOATER_CURVE_EASE_OUT:
      return std::cbrt(f);
    default:
      return 0;
  }
}

// The key whose time first passes t (count when none), and the fraction of
// its segment that t has reached.
template <class K>
uint32_t Segment(const TArray<K> &keys, float t, float *shaped) {
  // Binary search, which relies on times that never decrease. With keys at 0, 1 and 3, t = 1 gives
  // index 2: a key reached exactly counts as passed.
  uint32_t lo = 0, hi = keys.Count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (keys[mid].time > t)
      hi = mid;
    else
      lo = mid + 1;
  }
  // Here t lies outside the keys and shaped is left unwritten, so callers must test for both ends
  // before using it.
  if (lo >= keys.Count() || lo == 0)
    return lo;
  // The search guarantees s.time <= t < e.time, so the divisor is above zero even when keys share
  // a time. With keys at 0, 1 and 3, t = 2 gives the fraction 0.5.
  const K &s = keys[lo - 1], &e = keys[lo];
  *shaped = Shape(e.curve, (t - s.time) / (e.time - s.time));
  return lo;
}

template <class K, class G>
void Store(TArray<K> *track, const G *given, uint32_t count) {
  ASSERT_MSG(given && count, "track && keys");
  track->Clear();
  float time = 0;
  for (uint32_t i = 0; given && i < count; ++i) {
    K key;
    static_assert(sizeof(K) == sizeof(G));
    memcpy(&key, &given[i], sizeof key);
    // The first key's own duration is ignored: durations 9, 1, 2 become times 0, 1, 3.
    time = i ? time + given[i].time : 0;
    key.time = time;
    // The first key ends no segment, so its curve has no meaning.
    if (!i)
      key.curve = 0;
    track->Add(key);
  }
}

float ValueAt(const TArray<ScalarKey> &keys, float t) {
  if (!keys.Count())
    return 0;
  float f = 0;
  const uint32_t i = Segment(keys, t, &f);
  // At or past the last key the value is that key's own, not an interpolation, so a track ends on
  // it exactly.
  if (i >= keys.Count())
    return keys[keys.Count() - 1].value;
  if (i == 0)
    return keys[0].value;
  const ScalarKey &s = keys[i - 1], &e = keys[i];
  return s.value + (e.value - s.value) * f;
}

FramePoint PointAt(const TArray<PointKey> &keys, float t) {
  if (!keys.Count())
    return {0, 0};
  float f = 0;
  const uint32_t i = Segment(keys, t, &f);
  // Both ends share this branch: index 0 takes the first key, the count takes the last.
  if (i >= keys.Count() || i == 0) {
    const PointKey &k = keys[i ? keys.Count() - 1 : 0];
    return {k.x, k.y};
  }
  const PointKey &s = keys[i - 1], &e = keys[i];
  return {s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f};
}

// The tracks run side by side, so the longest one decides: 1, 3 and 2 seconds last 3, not 6.
float Total(float a, float b) {
  return std::max(a, b);
}

struct Floater {
  uint32_t frameId = 0;
  float elapsed = 0, duration = 0;
  HGrModel model = nullptr;
  float rect[4] = {};
  float size[2] = {};
  TArray<ScalarKey> alpha{21};
  float alphaValue = 0;
  TArray<PointKey> position{16};
  FramePoint positionValue = {0, 0};
  TArray<ScalarKey> scale{21};
  float scaleValue = 0;
  bool finished = false;

  // Draw sees only these cached values, so this must follow every change of elapsed.
  void Evaluate() {
    alphaValue = ValueAt(alpha, elapsed);
    positionValue = PointAt(position, elapsed);
    scaleValue = ValueAt(scale, elapsed);
  }
};

template <class K>
float LastTime(const TArray<K> &keys) {
  return keys.Count() ? keys[keys.Count() - 1].time : 0;
}

void Create(const FrameMsgHdr *hdr, void *param) {
  const auto *rec = param ? *(const GmEffectFloaterCreate **)param : nullptr;
  ASSERT_MSG(rec, "msg.createParam");
  Floater *f = CtlRecordCreate<Floater>(hdr);
  if (!f || !rec)
    return;
  f->frameId = hdr->frameId;
  // The floater holds its own handle, closed on destroy. A null model is accepted here, but Draw
  // then asserts and adds nothing.
  f->model = rec->iconModel ? HandleDuplicate(rec->iconModel) : nullptr;
  std::copy(rec->texRect, rec->texRect + 4, f->rect);
  // The names cross over: the record's scale is the fixed base size, while its size keys become
  // the scale track that multiplies it.
  std::copy(rec->scale, rec->scale + 2, f->size);
  Store(&f->alpha, rec->opacity, rec->opacityKeys);
  Store(&f->position, rec->pivot, rec->pivotKeys);
  Store(&f->scale, rec->size, rec->sizeKeys);
  f->duration = Total(Total(LastTime(f->alpha), LastTime(f->position)), LastTime(f->scale));
  // Gives a draw that comes before the first tick the starting values.
  f->Evaluate();
  FrameSetMouseFlags(hdr->frameId, 0, ~0u);
  FrameRegisterMessage(hdr->frameId, FRAME_MSG_TICK);
}

void Tick(Floater *f, const FrameTickRec *tick) {
  if (f->finished || !tick)
    return;
  f->elapsed += tick->smoothed;
  // Clamping makes the last evaluation land on the final keys. If every track has a single key,
  // the duration is 0 and the first tick finishes.
  if (f->elapsed >= f->duration) {
    f->elapsed = f->duration;
    f->finished = true;
  }
  f->Evaluate();
  FrameContentInvalidate(f->frameId);
  if (!f->finished)
    return;
  FrameUnregisterMessage(f->frameId, FRAME_MSG_TICK);
  // Comes last because the parent may destroy the floater in response; nothing in Tick reads f
  // after it.
  FrameNotifyParent(f->frameId, GM_EFFECT_FLOATER_NOTIFY_DONE, nullptr, nullptr);
}

void Draw(Floater *f, const FrameDrawRec *draw) {
  if (!draw || !(draw->dirtyLayers & (1u << FLOATER_LAYER)))
    return;
  ASSERT_MSG(f->model, "m_image.model");
  if (!f->model)
    return;
  float w = f->scaleValue * f->size[0], h = f->scaleValue * f->size[1];
  FramePoint at = f->positionValue;
  // The position and size are fractions here: a position of (0.5, 0.25) in an 800 by 600 parent
  // becomes (400, 150).
  if (FrameTestStyles(f->frameId, GM_FLOATER_STYLE_RELATIVE)) {
    FramePoint parent = {0, 0};
    FrameGetPlacement(FrameGetParent(f->frameId), nullptr, &parent, nullptr, nullptr);
    w *= parent.x;
    h *= parent.y;
    at.x *= parent.x;
    at.y *= parent.y;
  }
  const float rw = f->rect[2] - f->rect[0], rh = f->rect[3] - f->rect[1];
  ASSERT_MSG(rw >= 0 && rh >= 0, "MathRectIsValid(rect)");
  // An empty rectangle draws nothing, which also keeps the divisions below from dividing by zero.
  if (!(rw > 0 && rh > 0))
    return;
  // The centre offset is in the model's own units. For the rectangle 10, 20, 30, 60 it is (-20,
  // -40), and a width of 40 gives a horizontal scale of 2.
  const float to[3] = {at.x, at.y, 0}, by[3] = {w / rw, h / rh, 1},
              centre[3] = {-f->rect[0] - rw / 2, -f->rect[1] - rh / 2, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, to);
  GrTransformScale(GR_TRANSFORM_WORLD, by);
  GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
  // Has to run before the pop, while the world transform built above is still current.
  GrModelSetTransform(f->model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  // White with the opacity in the top byte: 0.5 rounds to 128 and gives 0x80FFFFFF. The track is
  // expected to stay within 0 to 1.
  const uint32_t color = ((uint32_t)std::lround(f->alphaValue * 255.0f) << 24) | 0xFFFFFF;
  GrModelSetColor(f->model, &color);
  FrameContentAddModels(f->frameId, 1, &f->model, FLOATER_LAYER);
}

}  // namespace

// Runs the same Store and ValueAt as a live floater, without a frame. Linear keys with durations
// 0, 1, 2 and values 10, 20, 40 give 30 at t = 2.
float GmEffectFloaterTrackValue(const GmEffectFloaterKey *keys, uint32_t count, float t) {
  TArray<ScalarKey> track(21);
  Store(&track, keys, count);
  return ValueAt(track, t);
}

// Create and destroy are answered here; draw and tick go on to the default handler as well, and
// are skipped when the frame has no record.
int32_t GmEffectFloaterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      return 1;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Floater>(hdr, [](Floater *f) { HandleCloseSafe(f->model); });
      return 1;
    case FRAME_MSG_DRAW:
      if (Floater *f = CtlRecordGet<Floater>(hdr))
        Draw(f, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_TICK:
      if (Floater *f = CtlRecordGet<Floater>(hdr))
        Tick(f, (const FrameTickRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
