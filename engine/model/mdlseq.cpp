// Sequences: lookup by id, playing with fallback and cross-fade, overlays,
// followers and blend layers.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "base/rtl/byteorder.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdlseq_internal.h"

namespace {

enum : uint32_t {
  // Children at this point keep their own time when the parent changes.
  ACTION_POINT_KEEP_TIME = 36543,
  // The fixed part of a deformer list, ahead of its bone words. The sequence id stands at byte 4
  // and the bone count at byte 12.
  DEFORMER_HEAD_BYTES = 16,
};

// Created once, freed at exit.
std::unique_ptr<std::unordered_map<uint32_t, uint32_t>> s_fallback;

// A model without a skeleton counts as one without sequences, so this single test covers both
// before m_skel or entry 0 is touched.
uint32_t SeqCount(const CModel *model) {
  return model->m_skel ? model->m_skel->desc.m_seqCount : 0;
}

// Reads through m_skel unchecked, so it may be called only once SeqCount has answered more than 0.
const ModelSequence *Sequences(const CModel *model) {
  return model->m_skel->desc.sequences;
}

// Hands on the id rather than the index, because each child looks it up in its own skeleton. The
// child goes through ModelSeqPlayId and so tells its own followers in turn.
void TellFollowers(CModel *model, uint32_t sequenceId) {
  if (!model->m_actionPoints || !model->m_skel)
    return;
  for (uint32_t a = 0; a < model->m_skel->desc.actionPointCount; ++a) {
    const ModelActionPoint &point = model->m_actionPoints[a];
    for (uint32_t c = 0; point.children && c < point.children->Count(); ++c) {
      CModel *child = (*point.children)[c];
      if (!(child->flags & MODEL_FLAG_FOLLOW_SEQUENCE) || !SeqCount(child))
        continue;
      // The child plays with the flags of its own current sequence; the parent's flags do not
      // reach it.
      uint32_t playFlags = child->current.playFlags;
      // With keep, a child already on the entry the id leads to holds its time. A child on another
      // entry still starts the new one, since ModelSeqPlayEntry honours keep only for the same
      // entry.
      if (point.id == ACTION_POINT_KEEP_TIME || (child->flags & MODEL_FLAG_SELF_ENDING))
        playFlags |= MODEL_PLAY_KEEP;
      ModelSeqPlayId(child, sequenceId, playFlags);
    }
  }
}

// The first blend-layer deformer list of the sequence, or null.
const uint8_t *FindDeformers(const ModelSkeleton *skeleton, uint32_t sequenceId) {
  if (!skeleton)
    return nullptr;
  const ModelSkeletonDesc &s = skeleton->desc;
  // Lower-bound search, so the lists must be sorted by id. It closes in on the first list of the
  // id even when several variants follow each other.
  uint32_t lo = 0, hi = s.deformerCount;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    // {id, variant} below {sequenceId, 0}: every variant is at least 0.
    if (ByteGetLe32(s.deformers[mid] + 4) < sequenceId)
      lo = mid + 1;
    else
      hi = mid;
  }
  // For an absent id the search stops at the next higher one or at the end, so the id is compared
  // again. The end test comes first because no list stands at deformerCount.
  if (lo == s.deformerCount || ByteGetLe32(s.deformers[lo] + 4) != sequenceId)
    return nullptr;
  return s.deformers[lo];
}

void LogNoDeformers(const CModel *model, uint32_t sequenceId, bool withVariant) {
  char16_t display[MDL_DISPLAY_NAME_CHARS];
  ModelDisplayName(model->m_skel->m_name.c_str(), display, MDL_DISPLAY_NAME_CHARS);
  if (withVariant)
    LogMsgA(0, "model %S has no deformers for sequence 0x%x:%d", display, sequenceId, 0);
  else
    LogMsgA(0, "model %S has no deformers for sequence 0x%x", display, sequenceId);
}

// The first entry of the id, or null.
const ModelSequence *FirstOf(const CModel *model, uint32_t sequenceId) {
  // SeqCount goes first because ModelSeqFind reads through the skeleton. The blend calls all
  // resolve an id here, so they agree on one entry pointer, which is what marks a layer as
  // belonging to the sequence.
  uint32_t count, first;
  if (!SeqCount(model) || !ModelSeqFind(model->m_skel, sequenceId, &count, &first))
    return nullptr;
  return &Sequences(model)[first];
}

}  // namespace

//============================================================================
// Lookup
//============================================================================

bool ModelSeqFind(const ModelSkeleton *skeleton, uint32_t sequenceId, uint32_t *count,
                  uint32_t *first) {
  // Lower-bound search over entries sorted by id. With ids 5, 9, 9, 12 a search for 9 narrows to
  // index 1; a search for 10 ends at 3, the place where it would stand, and 13 ends at 4, one past
  // the last entry.
  const ModelSkeletonDesc &s = skeleton->desc;
  uint32_t lo = 0, hi = s.m_seqCount;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (s.sequences[mid].id < sequenceId)
      lo = mid + 1;
    else
      hi = mid;
  }
  *first = lo;
  // Entries with the same id are neighbours, so walking on from the first one counts them. A miss
  // leaves end at lo and the count at 0.
  uint32_t end = lo;
  while (end < s.m_seqCount && s.sequences[end].id == sequenceId)
    ++end;
  *count = end - lo;
  return end != lo;
}

// Index 0 means the model's own skeleton and k means m_lineage[k - 1]. An index beyond the lineage
// gives null, which FindDeformers accepts as having no list.
const ModelSkeleton *ModelSeqSkeleton(const CModel *model, const ModelSequence *sequence) {
  if (!sequence->skelIndex)
    return model->m_skel;
  if (sequence->skelIndex > model->m_skel->m_lineageCount)
    return nullptr;
  return model->m_skel->m_lineage[sequence->skelIndex - 1];
}

// Rises from 0 to 1 over the ramp-in, holds 1, then falls to 0 over the ramp-out that ends at the
// length. With length 1000, ramp-in 200 and ramp-out 400, clock 100 gives 0.5, 200 to 600 give 1,
// and 800 gives 1 - 200/400 = 0.5.
float ModelFadeFactor(const CModel *model) {
  int32_t elapsed = (int32_t)model->fadeClock;
  int32_t length = (int32_t)model->fadeLength;
  int32_t fadeIn = (int32_t)model->fadeInLength, fadeOut = (int32_t)model->fadeOutLength;
  if (elapsed < fadeIn)
    return 1.0f - (float)(fadeIn - elapsed) / (float)fadeIn;
  if (elapsed > length - fadeOut)
    return 1.0f - (float)(elapsed - (length - fadeOut)) / (float)fadeOut;
  return 1.0f;
}

//============================================================================
// Playing
//============================================================================

void ModelSeqPlayEntry(CModel *model, const ModelSequence *sequence, uint32_t playFlags) {
  // Keep works on the entry, not the id: another entry with the same id starts afresh. This return
  // leaves the time and the fade alone and does not tell the followers.
  if ((playFlags & MODEL_PLAY_KEEP) && model->current.sequence == sequence) {
    model->current.playFlags = playFlags;
    model->flags |= MODEL_FLAG_CHANGED;
    return;
  }
  // A hard cut ends any fade. The overlay flag has to go too, since ModelSeqOverlay refuses to
  // start while it is set.
  if (playFlags & MODEL_PLAY_SWITCH) {
    model->fadeWeight = 0.0f;
    model->fadeClock = 0;
    model->fadeLength = 0;
    model->flags &= ~MODEL_FLAG_OVERLAY_SEQUENCE;
  } else if (model->flags & MODEL_FLAG_OVERLAY_SEQUENCE) {
    // A fading overlay gives way to the new sequence from where it stands.
    float w = ModelFadeFactor(model) * model->fadeWeight;
    // Below half weight the overlay is dropped and the outgoing current sequence becomes the one
    // to fade from. With w = 0.4 the new weight is 0.6 and the length 0.4 x 0.2 s = 8000 ticks, at
    // 100000 ticks a second. From 0.5 up the overlay stays in previous and only current changes.
    if (w < 0.5f) {
      model->previous = model->current;
      model->fadeWeight = 1.0f - w;
      model->fadeLength = model->fadeOutLength = (uint32_t)(int32_t)(w * 0.2f * 100000.0f);
      model->fadeInLength = 0;
    }
  } else {
    float w = ModelFadeFactor(model) * model->fadeWeight;
    // A finished fade, or one past its middle, starts over from the current sequence. Earlier than
    // that the old sequence still dominates the pose, so previous and the clock stay and only the
    // target changes, which avoids a jump.
    if ((int32_t)model->fadeClock >= (int32_t)model->fadeLength || w < 0.5f) {
      model->previous = model->current;
      model->fadeWeight = 1.0f;
      model->fadeLength = MODEL_CROSS_FADE_TICKS;
      model->fadeInLength = 0;
      model->fadeOutLength = MODEL_CROSS_FADE_TICKS;
      model->fadeClock = 0;
    }
  }
  // Replaced only now, because the branches above may copy the outgoing sequence into previous.
  model->current = {playFlags, (playFlags & MODEL_PLAY_BACKWARD) ? sequence->end : sequence->start,
                    sequence};
  model->flags |= MODEL_FLAG_CHANGED;
  TellFollowers(model, sequence->id);
}

void ModelSeqPlayId(CModel *model, uint32_t sequenceId, uint32_t playFlags) {
  if (!SeqCount(model))
    return;
  uint32_t count, first;
  // The table is consulted only after a miss, and the second search overwrites count and first.
  // The result of that search is final: a fallback id that is missing too is not looked up in the
  // table again.
  if (!ModelSeqFind(model->m_skel, sequenceId, &count, &first) && s_fallback) {
    auto it = s_fallback->find(sequenceId);
    if (it != s_fallback->end() && it->second != MODEL_SEQUENCE_NO_FALLBACK)
      ModelSeqFind(model->m_skel, it->second, &count, &first);
  }
  // After a miss, first is only an insertion place and may lie one past the last entry, so a zero
  // count selects entry 0 instead.
  ModelSeqPlayEntry(model, &Sequences(model)[count ? first : 0], playFlags);
}

// Puts the overlay into previous and leaves current as it is, with the fade fields holding its
// weight and ramps. Every path that returns gives 0, so the result does not tell whether the
// overlay started.
uint32_t ModelSeqOverlay(CModel *model, uint32_t index, float startOffset, float blendTime,
                         float rampInTime, float rampOutTime, float blendRatio) {
  ASSERT_MSG(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
  if (!SeqCount(model))
    return 0;
  int32_t blend = ModelSecondsToTicks(blendTime);
  int32_t rampIn = ModelSecondsToTicks(rampInTime), rampOut = ModelSecondsToTicks(rampOutTime);
  // Checked in ticks, the unit stored below, and summed in 64 bits so that two long ramps cannot
  // overflow.
  ASSERT_MSG((int64_t)rampIn + rampOut <= blend, "rampInTime+rampOutTime<=blendTime");
  // Comes after the ratio and ramp checks but before the index check, so a refused overlay never
  // has its index looked at.
  if (model->flags & MODEL_FLAG_OVERLAY_SEQUENCE)
    return 0;
  ASSERT_MSG(index < model->m_skel->desc.m_seqCount, "seqIndex < m_skel->m_seqCount");
  const ModelSequence *sequence = &Sequences(model)[index];
  model->fadeLength = (uint32_t)blend;
  model->fadeWeight = blendRatio;
  model->fadeClock = 0;
  model->fadeInLength = (uint32_t)rampIn;
  model->fadeOutLength = (uint32_t)rampOut;
  // Added in 64 bits so that a large offset cannot wrap before it is cut to the end. An entry from
  // 2000 to 102000 with an offset of 5 s gives 502000 and is set to 102000.
  int64_t time = (int64_t)sequence->start + ModelSecondsToTicks(startOffset);
  if (time > (int64_t)sequence->end)
    time = sequence->end;
  model->previous = {0, (uint32_t)time, sequence};
  model->flags |= MODEL_FLAG_CHANGED | MODEL_FLAG_OVERLAY_SEQUENCE;
  // Followers get this as an ordinary play by id, not as an overlay.
  TellFollowers(model, sequence->id);
  return 0;
}

//============================================================================
// Blend layers
//============================================================================

void ModelSeqBlend(CModel *model, uint32_t sequenceId, float weight, uint32_t playFlags) {
  if (!SeqCount(model))
    return;
  const ModelSequence *sequence = FirstOf(model, sequenceId);
  if (!sequence) {
    LogNoDeformers(model, sequenceId, false);
    return;
  }
  // Written so that a NaN weight fails the first comparison and becomes 0.
  weight = weight > 0.0f ? (weight < 1.0f ? weight : 1.0f) : 0.0f;

  TArray<ModelBoneOverride> &layers = model->boneOverrides;
  bool found = false;
  // One sequence owns a layer per deformed bone, so all of them are updated together. If there is
  // at least one, no new layers are added, which keeps a repeated call from doubling them.
  for (uint32_t i = 0; i < layers.Count(); ++i) {
    if (layers[i].sequence != sequence)
      continue;
    found = true;
    layers[i].playFlags = playFlags;
    if (!(playFlags & MODEL_PLAY_KEEP))
      layers[i].time = sequence->start;
  }
  if (found) {
    model->flags |= MODEL_FLAG_CHANGED;
    return;
  }

  // The list is searched in the skeleton the sequence comes from, which may be one of the lineage
  // rather than the model's own.
  const uint8_t *list = FindDeformers(ModelSeqSkeleton(model, sequence), sequence->id);
  if (!list) {
    LogNoDeformers(model, sequenceId, true);
    return;
  }
  uint32_t bones = ByteGetLe32(list + 12);
  for (uint32_t b = 0; b < bones; ++b) {
    // Bone numbers are stored from 1 and kept in the layers from 0, so a stored 6 becomes bone 5.
    uint32_t bone = ByteGetLe32(list + DEFORMER_HEAD_BYTES + 4 * b) - 1;
    layers.Add({playFlags, sequence->start, sequence, bone, weight});
  }
  // Keeps the layers ordered by bone. The sort is stable, so layers of different sequences on one
  // bone stay in the order they were blended.
  std::stable_sort(layers.Ptr(), layers.Term(),
                   [](const ModelBoneOverride &a, const ModelBoneOverride &b) {
                     return a.bone < b.bone;
                   });
}

void ModelSeqSetBlendPosition(CModel *model, uint32_t sequenceId, float position) {
  const ModelSequence *sequence = FirstOf(model, sequenceId);
  if (!sequence)
    return;
  position = position > 0.0f ? (position < 1.0f ? position : 1.0f) : 0.0f;
  // The span is taken in 64 bits and scaled as a double, since a float cannot hold every large
  // tick count exactly. A span of 100000 at position 0.25 adds 25000 ticks to the start.
  int64_t span = (int64_t)(int32_t)sequence->end - (int32_t)sequence->start;
  uint32_t time = (uint32_t)((int64_t)(int32_t)sequence->start + (int64_t)(position * (double)span));
  TArray<ModelBoneOverride> &layers = model->boneOverrides;
  for (uint32_t i = 0; i < layers.Count(); ++i)
    if (layers[i].sequence == sequence)
      layers[i].time = time;
}

void ModelSeqRemoveBlend(CModel *model, uint32_t sequenceId) {
  const ModelSequence *sequence = FirstOf(model, sequenceId);
  if (!sequence)
    return;
  TArray<ModelBoneOverride> &layers = model->boneOverrides;
  // Compacts in place: kept never passes i, so no unread layer is overwritten, and the order by
  // bone survives without another sort.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < layers.Count(); ++i)
    if (layers[i].sequence != sequence)
      layers[kept++] = layers[i];
  layers.SetCount(kept);
}

//============================================================================
// Public calls
//============================================================================

void ModelSetSequenceFallbacks(uint32_t count, const ModelSequenceFallback *pairs) {
  ASSERT_MSG(!s_fallback, "!s_fallback");
  s_fallback = std::make_unique<std::unordered_map<uint32_t, uint32_t>>();
  // The pairs are copied into the table. emplace does not replace, so the first pair of a repeated
  // id wins.
  for (uint32_t i = 0; i < count; ++i)
    s_fallback->emplace(pairs[i].sequenceId, pairs[i].fallbackId);
}

void ModelFindSequence(HModel model, uint32_t sequenceId, uint32_t *count, uint32_t *first) {
  ASSERT_MSG(count, "seqCount");
  ASSERT_MSG(first, "seqStartIndex");
  CModel *m = ModelFromHandle(model);
  *count = *first = 0;
  if (SeqCount(m))
    ModelSeqFind(m->m_skel, sequenceId, count, first);
}

void ModelGetSequenceInfo(HModel model, uint32_t index, ModelSequenceInfo *data) {
  ASSERT_MSG(data, "data");
  CModel *m = ModelFromHandle(model);
  // Without sequences there is no entry 0 to answer for.
  *data = {0, 0.0f, 0.0f};
  if (!SeqCount(m))
    return;
  if (index >= SeqCount(m)) {
    char16_t display[MDL_DISPLAY_NAME_CHARS];
    ModelDisplayName(m->m_skel->m_name.c_str(), display, MDL_DISPLAY_NAME_CHARS);
    LogMsgA(2, "Attempt to query invalid sequence %d on model %S", (int)index, display);
    index = 0;
  }
  // Times are in ticks of 0.00001 s: an entry from 1000 to 51000 lasts 0.5 s.
  const ModelSequence &s = Sequences(m)[index];
  *data = {s.id, (float)(s.end - s.start) * 0.00001f, s.d};
}

const ModelTimeEntry *ModelGetSequenceEvents(HModel model, uint32_t index, uint32_t *count) {
  ASSERT_MSG(count, "count");
  CModel *m = ModelFromHandle(model);
  *count = 0;
  // SeqCount is 0 without a skeleton, so this one test also covers a model that has none.
  if (index >= SeqCount(m))
    return nullptr;
  const ModelSequence &s = Sequences(m)[index];
  *count = s.eventCount;
  // Points into the skeleton's own time table, not at a copy.
  return s.events;
}

void ModelEnumSequences(HModel model, TArray<uint32_t> *sequenceArray) {
  ASSERT_MSG(sequenceArray, "sequenceArray");
  CModel *m = ModelFromHandle(model);
  for (uint32_t i = 0; i < SeqCount(m); ++i)
    sequenceArray->Add(Sequences(m)[i].id);
}

void ModelPlaySequence(HModel model, uint32_t sequenceId, uint32_t playFlags) {
  ModelSeqPlayId(ModelFromHandle(model), sequenceId, playFlags);
}

// Reaches entries that play by id cannot, namely the second and later ones of a repeated id.
// Without sequences it returns before the index is checked.
void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t playFlags) {
  CModel *m = ModelFromHandle(model);
  if (!SeqCount(m))
    return;
  ASSERT_MSG(index < SeqCount(m), "seqIndex < m_skel->m_seqCount");
  ModelSeqPlayEntry(m, &Sequences(m)[index], playFlags);
}

uint32_t ModelPlaySequenceOverlay(HModel model, uint32_t index, float startOffset, float blendTime,
                                  float rampInTime, float rampOutTime, float blendRatio) {
  return ModelSeqOverlay(ModelFromHandle(model), index, startOffset, blendTime, rampInTime,
                         rampOutTime, blendRatio);
}

void ModelBlendSequence(HModel model, uint32_t sequenceId, float weight, uint32_t playFlags) {
  ModelSeqBlend(ModelFromHandle(model), sequenceId, weight, playFlags);
}

void ModelSetBlendPosition(HModel model, uint32_t sequenceId, float position) {
  ModelSeqSetBlendPosition(ModelFromHandle(model), sequenceId, position);
}

void ModelRemoveBlendSequence(HModel model, uint32_t sequenceId) {
  ModelSeqRemoveBlend(ModelFromHandle(model), sequenceId);
}
