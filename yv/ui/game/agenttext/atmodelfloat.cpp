// Model floats: a prepared model (the digits of a number, a laid-out text)
// that pops, rises and fades along one of three key-framed splines, scaled
// by the font scale, the size preference and the camera distance.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/game/agenttext/at_internal.h"

namespace {

enum : uint32_t {
  PREF_FLOAT_SIZE = 7,
  MODEL_LAYER = 8,
};
// Begin gives the model this near-zero scale, and it holds until the first Tick sets the one from
// the spline.
constexpr float FIRST_SCALE = 0.0025f;
constexpr float DISTANCE_SQ_RANGE = 3000000;
constexpr float MIN_BASE_SCALE = 0.5f;
constexpr float SLIDE_GAP = 10;

struct Curve {
  const AtCurveKey *keys;
  uint32_t count;
  bool smooth;
};
struct Spline {
  Curve scale, alpha, offset;
};

const AtCurveKey S0_SCALE[] = {{0, 0.757401f}};
// The first key is 0.001 and not 0 because Tick destroys a float whose alpha is exactly 0, so a
// tick at time 0 would end it at birth.
const AtCurveKey S0_ALPHA[] = {{0, 0.001f},         {0.200865f, 0.37137f}, {0.424039f, 1},
                               {0.837391f, 1},      {1.080876f, 0.37137f}, {1.25f, 0}};
const AtCurveKey S0_OFFSET[] = {{0, 42.102146f}, {1.25f, 150}};
const AtCurveKey S1_SCALE[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
const AtCurveKey S1_ALPHA[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
const AtCurveKey S1_OFFSET[] = {{0, 42.102146f}, {1.25f, 150}};
const AtCurveKey S2_SCALE[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
const AtCurveKey S2_ALPHA[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
const AtCurveKey S2_OFFSET[] = {{0, 22.102146f}};

// Takes the key count from the array's type, so a key added to a table cannot leave a stale count
// behind.
template <uint32_t N>
constexpr Curve C(const AtCurveKey (&keys)[N], bool smooth) {
  return {keys, N, smooth};
}

// Positive numbers; numbers 0 and below; model texts.
const Spline SPLINES[FLOATER_SPLINES] = {
    {C(S0_SCALE, true), C(S0_ALPHA, true), C(S0_OFFSET, false)},
    {C(S1_SCALE, true), C(S1_ALPHA, true), C(S1_OFFSET, true)},
    {C(S2_SCALE, false), C(S2_ALPHA, false), C(S2_OFFSET, false)},
};
// Zero until AtModelFloatInitSplines has run. With an end time of 0, the first Tick that moves the
// clock forward destroys the float, so startup must come before any float is made.
float s_endTime[FLOATER_SPLINES];

float Value(const Curve &curve, float t) {
  return AtModelFloatCurveValue(curve.keys, curve.count, t, curve.smooth);
}

// Goes through the shared world transform to place the model, then resets it to identity so this
// scale does not carry over into whatever uses the transform next.
void SetModelScale(CAtModelFloat *at, float scale) {
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  // The model's x origin sits at its own place in the frame's box.
  const float s[3] = {scale, scale, scale}, v[3] = {at->m_originX * at->m_baseScale, 0, 0};
  GrTransformScaleTranslate(GR_TRANSFORM_WORLD, s, v);
  GrModelSetTransform(at->m_model, 0);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
}

}  // namespace

// Keys must be in time order. The search finds the first key at or after t, and the value is
// blended between it and the key before. For S0_OFFSET at t = 0.625, b is 0.5 and the result is
// 42.1 + 0.5 * 107.9, about 96.05.
float AtModelFloatCurveValue(const AtCurveKey *keys, uint32_t count, float t, bool smooth) {
  if (!keys || !count)
    return 0;
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (keys[mid].time < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Past the last key the curve holds its last value. The single-key case must leave here too,
  // because the code below reads keys[i + 1].
  if (lo == count || count == 1)
    return keys[count - 1].value;
  uint32_t i = lo ? lo - 1 : 0;
  if (t < keys[i].time)
    return keys[i].value;
  float span = keys[i + 1].time - keys[i].time;
  float b = span != 0 ? (t - keys[i].time) / span : 0;
  float p1 = keys[i].value, p2 = keys[i + 1].value;
  if (!smooth)
    return p1 + b * (p2 - p1);
  // A missing neighbour at either end is replaced by the end key itself. The cubic gives p1 at b =
  // 0 and p2 at b = 1, but may overshoot between them, which is why Tick limits scale and alpha.
  float p0 = i ? keys[i - 1].value : keys[0].value;
  float p3 = i + 2 < count ? keys[i + 2].value : p2;
  return p1 + b * ((p2 - p0) / 2) + b * b * (p0 + 2 * p2 - (p3 + 5 * p1) / 2) +
         b * b * b * ((p3 + 3 * p1 - p0 - 3 * p2) / 2);
}

void AtModelFloatSplineValues(uint32_t spline, float t, float out[3]) {
  ASSERT_MSG(spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
  const Spline &s = SPLINES[spline < FLOATER_SPLINES ? spline : 0];
  out[0] = Value(s.scale, t);
  out[1] = Value(s.alpha, t);
  out[2] = Value(s.offset, t);
}

void AtModelFloatInitSplines() {
  for (uint32_t i = 0; i < FLOATER_SPLINES; ++i) {
    float end = 0;
    // The life of a spline is its longest curve. Spline 0 has a scale curve that ends at 0, but
    // alpha and offset run to 1.25, so it lasts 1.25 s.
    for (const Curve *c : {&SPLINES[i].scale, &SPLINES[i].alpha, &SPLINES[i].offset})
      end = std::max(end, c->keys[c->count - 1].time);
    s_endTime[i] = end;
  }
}

CAtModelFloat::~CAtModelFloat() {
  HandleCloseSafe(m_model);
  m_model = nullptr;
}

void CAtModelFloat::UpdatePlacement() {
  if (Project())
    SetRectFromSize(m_width * m_baseScale, m_height * m_baseScale);
}

void CAtModelFloat::Measure(FramePoint *out) {
  *out = {m_width * m_baseScale, m_height * m_baseScale};
}

// Subclasses call this once m_width, m_height and the model are set. The base scale comes first
// because placement and sliding both multiply by it.
void CAtModelFloat::Begin() {
  if (m_model)
    SetModelScale(this, FIRST_SCALE);
  const AtServices &svc = AtSvc();
  float fontScale = FrameGetFontScale();
  // Font scales above 1 are cancelled out (2 gives 0.5), while smaller ones leave the factor at 1.
  m_baseScale = fontScale > 0 ? std::min(1.0f, 1 / fontScale) : 1.0f;
  // A size preference of 0 gives a factor of 0.7, 50 gives 1.1 and 100 gives 1.5.
  m_baseScale *= (float)svc.prefValue(PREF_FLOAT_SIZE) / 100 * 0.8f + 0.7f;
  // The factor is 1.0 at 1,000 units and 0.2 at 3,000. Beyond about 3,317 units it turns negative,
  // and the minimum below catches that.
  if (svc.agentValid(m_agent))
    m_baseScale *= 1.1f - AtCameraDistanceSq(m_agent) / DISTANCE_SQ_RANGE * 0.3f;
  if (m_baseScale <= MIN_BASE_SCALE)
    m_baseScale = MIN_BASE_SCALE;
  m_flags |= AT_FLAG_THREE_QUARTERS;
  UpdatePlacement();
  ApplyPlacement();
  TList<AtFloatNode> &list = AtFloatList();
  AtFloatNode *first = list.Head();
  // A lone float with an all-zero rectangle offers nothing to measure an overlap against, so this
  // one moves right by its own width plus the gap. Offset, rectangle and placement shift together
  // to stay in step.
  if (first && !list.Next(first)) {
    const FrameRect &r = first->m_owner->m_rect;
    if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0) {
      float d = m_width * m_baseScale + SLIDE_GAP;
      m_offset.x += d;
      m_rect.x0 += d;
      m_rect.x1 += d;
      m_placement.x += d;
    } else {
      AvoidFloats(SLIDE_GAP);
    }
  } else if (first) {
    AvoidFloats(SLIDE_GAP);
  }
  // Taken after the slide, since Tick works out the height from this point.
  m_startOffset = m_offset;
  Hide();
  FrameRegisterMessage(m_frameId, FRAME_MSG_PRE_RENDER);
  AtFloatLink(this);
  FrameEnable(m_frameId, false);
}

void CAtModelFloat::Tick(float seconds) {
  if (!m_model)
    return;
  ASSERT_MSG(m_spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
  if (m_spline >= FLOATER_SPLINES)
    return;
  m_elapsed += seconds;
  // After FrameDestroy the function returns at once, because this object hangs on the frame and
  // its members must not be used any more.
  if (m_elapsed > s_endTime[m_spline]) {
    FrameDestroy(m_frameId);
    return;
  }
  float v[3];
  AtModelFloatSplineValues(m_spline, m_elapsed, v);
  float scale = std::max(v[0] * m_baseScale, 0.0f);
  m_alpha = std::clamp(v[1], 0.0f, 1.0f);
  // Computed from the start offset on each tick, not added up, so the path does not depend on the
  // frame rate. A number starting at -20 with base scale 1.5 is at about 43 when the curve gives
  // 42.1.
  m_offset.y = m_startOffset.y + m_baseScale * v[2];
  if (m_alpha == 0 || scale == 0) {
    FrameDestroy(m_frameId);
    return;
  }
  FrameSetOpacity(m_frameId, m_alpha);
  SetModelScale(this, scale);
  UpdatePlacement();
  ApplyPlacement();
}

int32_t AtModelFloatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *at = AtGet<CAtModelFloat>(hdr);
    auto *draw = (const FrameDrawRec *)param;
    if (at && at->m_model && draw && (draw->dirtyLayers & (1u << MODEL_LAYER)))
      FrameContentAddModels(hdr->frameId, 1, &at->m_model, MODEL_LAYER);
    return 0;
  }
  return AtFloatCommon(hdr, param, extra);
}
