// Sequence advance with loop wrapping and event windows, the cross-fade and
// seam blends, and colour tracks.
#include "engine/model/mdlpose.h"

#include "base/rtl/byteorder.h"
#include "engine/model/mdlkey.h"
#include "engine/model/mdlseq_internal.h"

namespace {

ModelEventProcs s_eventProcs = {};

void Fire(CModel *model, const ModelSequence *s, int32_t from, int32_t to) {
  if (!model || from >= to)
    return;
  int32_t start = (int32_t)s->start;
  if (s_eventProcs.sounds)
    s_eventProcs.sounds(model, s, from - start, to - start);
  if (s_eventProcs.attaches)
    s_eventProcs.attaches(model, s, from, to);
}

int32_t Mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return (int32_t)(r < 0 ? r + m : r);
}

}  // namespace

ModelEventProcs ModelSetEventProcs(const ModelEventProcs &procs) {
  ModelEventProcs previous = s_eventProcs;
  s_eventProcs = procs;
  return previous;
}

bool ModelSequenceAdvance(CModel *model, ModelSequenceState *state, int32_t ticks) {
  const ModelSequence *s = state->sequence;
  int32_t start = (int32_t)s->start, end = (int32_t)s->end;
  if (state->playFlags & MODEL_PLAY_FROZEN)
    return start != end;
  int32_t old = (int32_t)state->time;
  int64_t time = (int64_t)old + ticks;
  if (start <= time && time < end) {
    state->time = (uint32_t)time;
    Fire(model, s, old, (int32_t)time);
    return true;
  }
  if (start == end)
    return false;
  if (state->playFlags & MODEL_PLAY_ONCE) {
    state->time = (uint32_t)end;
    if (old >= end)
      return false;
    Fire(model, s, old, end);
    return true;
  }
  // A loop offset at or past the end (or before the start) leaves nothing
  // to loop over: the whole sequence loops instead of dividing by zero.
  int64_t loopStart = (int64_t)start + (int32_t)s->c;
  if (loopStart >= end || loopStart < start)
    loopStart = start;
  int64_t span = end - loopStart;
  if (time >= end)
    time = loopStart + Mod(time - loopStart, span);
  else if (time < loopStart)
    time = end - Mod(end - time, span);
  state->time = (uint32_t)time;
  Fire(model, s, old, end);
  Fire(model, s, (int32_t)loopStart, (int32_t)time);
  return true;
}

float ModelAdvanceSequences(CModel *model, int32_t ticks) {
  if (ModelSequenceAdvance(model, &model->current, ticks))
    model->flags |= MODEL_FLAG_CHANGED;
  float factor = 0.0f;
  bool fading = false;
  if (model->flags & MODEL_FLAG_OVERLAY_SEQUENCE) {
    int32_t elapsed = (int32_t)model->fadeClock + ticks;
    model->fadeClock = (uint32_t)elapsed;
    if (0 < elapsed && elapsed < (int32_t)model->fadeLength) {
      fading = true;
      factor = ModelFadeFactor(model) * model->fadeWeight;
      if (ModelSequenceAdvance(model, &model->previous, ticks))
        model->flags |= MODEL_FLAG_CHANGED;
    } else {
      model->flags &= ~MODEL_FLAG_OVERLAY_SEQUENCE;
      model->fadeClock = 0;
      model->fadeLength = 0;
    }
  }
  if (!fading && !model->fadeLength) {
    // Near the seam of a long plain loop the pose leans toward the other
    // side of the seam, half way at the seam itself.
    const ModelSequenceState &a = model->current;
    const ModelSequence *s = a.sequence;
    int32_t start = (int32_t)s->start, end = (int32_t)s->end, time = (int32_t)a.time;
    if (!(a.playFlags & (MODEL_PLAY_SWITCH | MODEL_PLAY_ONCE)) && !s->c &&
        (int64_t)end - start > 2 * MODEL_SEAM_BLEND_TICKS) {
      if ((int64_t)time - start < MODEL_SEAM_BLEND_TICKS) {
        model->previous = a;
        model->previous.time = (uint32_t)end;
        factor = 0.5f - (float)(time - start) / (float)(2 * MODEL_SEAM_BLEND_TICKS);
        model->fadeWeight = 0.0f;
      } else if ((int64_t)end - time < MODEL_SEAM_BLEND_TICKS) {
        model->previous = a;
        model->previous.time = (uint32_t)start;
        factor = 0.5f - (float)(end - time) / (float)(2 * MODEL_SEAM_BLEND_TICKS);
        model->fadeWeight = 0.0f;
      }
    }
  } else if (!fading) {
    int32_t elapsed = (int32_t)model->fadeClock + ticks;
    model->fadeClock = (uint32_t)elapsed;
    if (0 < elapsed && elapsed < (int32_t)model->fadeLength) {
      factor = ModelFadeFactor(model) * model->fadeWeight;
      if (ModelSequenceAdvance(model, &model->previous, ticks))
        model->flags |= MODEL_FLAG_CHANGED;
    } else {
      model->fadeLength = 0;
      model->fadeClock = 0;
    }
  }

  TArray<ModelBoneOverride> &layers = model->boneOverrides;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < layers.Count(); ++i) {
    ModelBoneOverride layer = layers[i];
    ModelSequenceState state = {layer.playFlags, layer.time, layer.sequence};
    if (!ModelSequenceAdvance(model, &state, ticks))
      continue;
    layer.time = state.time;
    layers[kept++] = layer;
    model->flags |= MODEL_FLAG_CHANGED;
  }
  layers.SetCount(kept);
  return factor;
}

uint32_t ModelColorTrackEval(const ModelSkeleton *skeleton, uint32_t track, uint32_t materialFlags,
                             int32_t time, uint64_t clock, float alphaFactor) {
  const ModelTrackTable &colors = skeleton->desc.named[MODEL_TRACK_COLOR];
  if (!colors.count || !track || track > colors.count) {
    float alpha = 255.0f * alphaFactor;
    uint32_t a = alpha > 0.0f ? (alpha < 255.0f ? (uint32_t)alpha : 255u) : 0u;
    return a << 24 | 0xFFFFFFu;
  }
  // {u32 hash, u32 key count, times, values}
  const uint8_t *t = colors.tracks[track - 1];
  uint32_t keyCount = ByteGetLe32(t + 4);
  const uint8_t *keys = t + 8;
  if (!keyCount)
    return ModelColorTrackEval(skeleton, 0, materialFlags, time, clock, alphaFactor);
  if (!(materialFlags & 0x4)) {
    int64_t first = (int32_t)ByteGetLe32(keys), last = (int32_t)ByteGetLe32(keys + 4 * (keyCount - 1));
    time = last > first ? (int32_t)(clock % (uint64_t)(last - first)) : 0;
  }
  return ModelKeyLerpColor(keys, keyCount, time, alphaFactor);
}
