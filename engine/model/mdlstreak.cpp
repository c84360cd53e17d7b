// Streak ribbons of a model: each streak emitter follows its two action
// points in the space of the slot its streak is drawn with.
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlpose.h"
#include "engine/model/mdltick_internal.h"

namespace {

constexpr uint32_t STREAK_COLOR_ON_SEQUENCE = 0x8;

// A missing action point array or an index past its end yields the origin, so the caller has a
// defined point to transform either way.
void PointAt(const CModel *model, uint32_t index, float out[3]) {
  if (model->m_actionPoints && index < model->m_skel->desc.actionPointCount)
    memcpy(out, model->m_actionPoints[index].position, 3 * sizeof(float));
  else
    out[0] = out[1] = out[2] = 0.0f;
}

}  // namespace

void ModelUpdateStreaks(CModel *model, int32_t ticks) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!d.streakCount || !model->streaks || !model->streakStates)
    return;
  // The emitters each streak was given at build, in record order.
  static std::vector<uint32_t> emitters;  // scratch, UI thread only
  // The vector outlives the call, so assign must reset every count to zero before the emitters are
  // counted again.
  emitters.assign(d.streakCount, 0);
  for (uint32_t e = 0; e < d.m_streakCount; ++e) {
    uint32_t streak = ByteGetLe32(d.streakEmitters + 84 * e + 4);
    if (streak < d.streakCount)
      ++emitters[streak];
  }
  float alpha = (float)model->appliedOpacity / 255.0f;
  // A tick is a hundred-thousandth of a second: 100000 ticks make 1.0.
  float seconds = (float)ticks * 0.00001f;
  for (uint32_t e = 0; e < d.m_streakCount; ++e) {
    const uint8_t *r = d.streakEmitters + 84 * e;
    uint32_t flags = ByteGetLe32(r), streak = ByteGetLe32(r + 4), segment = ByteGetLe32(r + 8);
    // A segment must be below the number of emitters counted for its streak. With two emitters,
    // segments 0 and 1 pass and 2 is skipped.
    if (streak >= d.streakCount || segment >= emitters[streak] || !model->streaks[streak])
      continue;
    // Each emitter has seven words of state: the first selects the colour track, with zero meaning
    // none, and the other six are the floats of its two direction vectors.
    const uint32_t *state = model->streakStates + 7 * e;
    int32_t slot = (int32_t)ByteGetLe32(d.streaks + 16 * streak + 8);
    float points[2][3], dirs[2][3];
    PointAt(model, ByteGetLe32(r + 12), points[0]);
    PointAt(model, ByteGetLe32(r + 16), points[1]);
    memcpy(dirs, state + 1, sizeof(dirs));
    GrTransformPush(GR_TRANSFORM_WORLD);
    // A negative slot selects the one just after the bones. If the slot does not load, points and
    // directions are emitted untransformed.
    if (ModelLoadSlot(model->m_grModel, slot < 0 ? d.boneCount : (uint32_t)slot)) {
      GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, points);
      GrTransformVectors(GR_TRANSFORM_WORLD, true, 2, dirs);
    }
    ModelGetEffectProcs().streakEmit(model->streaks[streak], segment, seconds, points[0], dirs[0],
                                     points[1], dirs[1]);
    // The pop stands outside the slot test because the push above happens whether or not the slot
    // loads.
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (state[0]) {
      uint32_t color = ModelColorTrackEval(model->m_skel, state[0],
                                           (flags & STREAK_COLOR_ON_SEQUENCE) ? 0x4 : 0,
                                           (int32_t)model->current.time, ModelClock(), alpha);
      ModelGetEffectProcs().streakColor(model->streaks[streak], segment, &color);
    }
  }
  // Finishing waits until all emitters have been handled, since several may feed one streak, and
  // runs once for each streak that exists.
  for (uint32_t i = 0; i < d.streakCount; ++i)
    if (model->streaks[i])
      ModelGetEffectProcs().streakFinish(model->streaks[i]);
}
