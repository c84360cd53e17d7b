// Sequence advance with loop wrapping and event windows, the cross-fade and
// seam blends, and colour tracks.
#include "engine/model/mdlpose.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlkey.h"
#include "engine/model/mdlseq_internal.h"
#include "engine/model/mdltick_internal.h"

namespace {

// Adapts the hook's argument order to ModelFireSoundEvents. Fire passes this hook times counted
// from the start of the sequence.
void SoundWindow(CModel *model, const ModelSequence *sequence, int32_t from, int32_t to) {
  ModelFireSoundEvents(model, from, to, sequence);
}

// Takes times on the skeleton's own time line, unlike the sound hook. A negative start is turned
// away because the cast to unsigned would make it a huge time.
void AttachWindow(CModel *model, const ModelSequence *sequence, int32_t from, int32_t to) {
  const ModelSkeleton *skeleton = ModelSeqSkeleton(model, sequence);
  if (skeleton && from >= 0)
    ModelFireAttachEvents(model, (uint32_t)from, (uint32_t)to, skeleton);
}

const ModelEventProcs DEFAULT_EVENT_PROCS = {SoundWindow, AttachWindow, ModelUpdateActionPoints,
                                             ModelPlaceLight};
// Shared by all models. Fire and ModelPoseSkeleton test an entry before calling it, so a null
// entry switches that kind of event off.
ModelEventProcs s_eventProcs = DEFAULT_EVENT_PROCS;

// Sends one time window to the hooks. An empty or backward window fires nothing, and without a
// model a state can be advanced silently.
void Fire(CModel *model, const ModelSequence *s, int32_t from, int32_t to) {
  if (!model || from >= to)
    return;
  // Sounds are keyed from the sequence's start, attachments from the skeleton's time line. For a
  // sequence starting at 1000, the window 1200 to 1233 reaches the sounds as 200 to 233 and the
  // attachments unchanged.
  int32_t start = (int32_t)s->start;
  if (s_eventProcs.sounds)
    s_eventProcs.sounds(model, s, from - start, to - start);
  if (s_eventProcs.attaches)
    s_eventProcs.attaches(model, s, from, to);
}

// The C++ remainder takes the sign of the dividend, so negative results are lifted into 0 to m -
// 1: Mod(-3, 10) is 7. m must be positive.
int32_t Mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return (int32_t)(r < 0 ? r + m : r);
}

}  // namespace

// Hands back the table that was in place, so that a caller can restore it afterwards.
ModelEventProcs ModelSetEventProcs(const ModelEventProcs &procs) {
  ModelEventProcs previous = s_eventProcs;
  s_eventProcs = procs;
  return previous;
}

const ModelEventProcs &ModelDefaultEventProcs() {
  return DEFAULT_EVENT_PROCS;
}

// Moves a state on by ticks, fires the events passed on the way and tells whether the sequence
// still plays. ModelAdvanceSequences drops a bone layer when the answer is false.
bool ModelSequenceAdvance(CModel *model, ModelSequenceState *state, int32_t ticks) {
  const ModelSequence *s = state->sequence;
  int32_t start = (int32_t)s->start, end = (int32_t)s->end;
  // A frozen state keeps its time and fires nothing, yet still counts as playing unless its
  // sequence is empty.
  if (state->playFlags & MODEL_PLAY_FROZEN)
    return start != end;
  int32_t old = (int32_t)state->time;
  // Summed in 64 bits, so that a time near the 32-bit limit cannot overflow.
  int64_t time = (int64_t)old + ticks;
  // The end is exclusive: a step that lands exactly on it goes on to the handling of the end
  // below.
  if (start <= time && time < end) {
    state->time = (uint32_t)time;
    Fire(model, s, old, (int32_t)time);
    return true;
  }
  // A sequence without length has nothing to wrap over, and the span below would be zero.
  if (start == end)
    return false;
  // The step that reaches the end still returns true, so the last pose gets shown, and the next
  // one returns false. In a sequence from 0 to 100, 30 ticks from time 90 fire 90 to 100 and stop
  // at 100.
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
  // With start 0, c 200 and end 1000 the span is 800. Time 1050 lies 850 past the loop start,
  // which leaves 50, so it becomes 250. Going backwards, time -50 lies 1050 before the end, which
  // leaves 250, so it becomes 750.
  if (time >= end)
    time = loopStart + Mod(time - loopStart, span);
  else if (time < loopStart)
    time = end - Mod(end - time, span);
  state->time = (uint32_t)time;
  // The wrap splits the step into two windows, up to the end and on from the loop start. In the
  // example above, a step from 990 to 1050 fires 990 to 1000 and then 200 to 250.
  Fire(model, s, old, end);
  Fire(model, s, (int32_t)loopStart, (int32_t)time);
  return true;
}

// Advances the current sequence, the one being faded out and the bone layers. The result is the
// weight of model->previous in the pose, 0 meaning the current sequence alone, and is meant as the
// factor of ModelPoseSkeleton.
float ModelAdvanceSequences(CModel *model, int32_t ticks) {
  if (ModelSequenceAdvance(model, &model->current, ticks))
    model->flags |= MODEL_FLAG_CHANGED;
  float factor = 0.0f;
  bool fading = false;
  if (model->flags & MODEL_FLAG_OVERLAY_SEQUENCE) {
    int32_t elapsed = (int32_t)model->fadeClock + ticks;
    model->fadeClock = (uint32_t)elapsed;
    // The fade runs strictly between 0 and its length; at either bound it is over and its fields
    // are cleared.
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
  // A fade length of zero is the mark that no fade is left. An overlay that ran out just above has
  // cleared it, so the seam blend can take over within the same call.
  if (!fading && !model->fadeLength) {
    // Near the seam of a long plain loop the pose leans toward the other
    // side of the seam, half way at the seam itself.
    const ModelSequenceState &a = model->current;
    const ModelSequence *s = a.sequence;
    int32_t start = (int32_t)s->start, end = (int32_t)s->end, time = (int32_t)a.time;
    // The seam joins end and start only if the loop returns to the start, hence no offset c. The
    // length must exceed both blend windows together, so that a time cannot lie in the two at
    // once.
    if (!(a.playFlags & (MODEL_PLAY_SWITCH | MODEL_PLAY_ONCE)) && !s->c &&
        (int64_t)end - start > 2 * MODEL_SEAM_BLEND_TICKS) {
      if ((int64_t)time - start < MODEL_SEAM_BLEND_TICKS) {
        // With no fade running, previous is free to hold a copy of the current state placed on the
        // far side of the seam.
        model->previous = a;
        model->previous.time = (uint32_t)end;
        // The weight is 0.5 at the start, 0.25 half way through the window and reaches 0 at its
        // edge. The branch for the end mirrors this, so both sides of the seam show the same even
        // mix and the wrap does not jump.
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
    // The plain cross-fade, with the same steps as the overlay but no flag to clear. When it ends,
    // the factor stays 0 for this call and seam blending can begin with the next.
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
  // Finished layers are squeezed out in place. kept cannot overtake i, so no unread layer is
  // overwritten, and the order survives, which ModelPoseSkeleton needs for its single pass over
  // the layers.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < layers.Count(); ++i) {
    ModelBoneOverride layer = layers[i];
    // A layer stores its state in fields of its own, so they are lent to ModelSequenceAdvance and
    // the new time is copied back. Events met by the layer fire on the model as well.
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

// Returns a colour with alpha in the top byte. Tracks count from 1; for track 0, or one out of
// range, the answer is white with the given alpha, so a factor of 0.5 gives 0x7FFFFFFF.
uint32_t ModelColorTrackEval(const ModelSkeleton *skeleton, uint32_t track, uint32_t materialFlags,
                             int32_t time, uint64_t clock, float alphaFactor) {
  const ModelTrackTable &colors = skeleton->desc.named[MODEL_TRACK_COLOR];
  if (!colors.count || !track || track > colors.count) {
    float alpha = 255.0f * alphaFactor;
    // Clamped before the cast, since converting a float outside the target's range is undefined. A
    // NaN fails the first comparison and gives 0.
    uint32_t a = alpha > 0.0f ? (alpha < 255.0f ? (uint32_t)alpha : 255u) : 0u;
    return a << 24 | 0xFFFFFFu;
  }
  // {u32 hash, u32 key count, times, values}
  const uint8_t *t = colors.tracks[track - 1];
  uint32_t keyCount = ByteGetLe32(t + 4);
  const uint8_t *keys = t + 8;
  // Without keys, keyCount - 1 would wrap around. The call with track 0 takes the white branch at
  // once, so the recursion goes one level deep.
  if (!keyCount)
    return ModelColorTrackEval(skeleton, 0, materialFlags, time, clock, alphaFactor);
  // Without this bit the track ignores the sequence time and repeats on the running clock: with
  // keys from 0 to 500, clock 1230 gives 230. A single key has no span, so time 0 avoids a
  // division by zero.
  if (!(materialFlags & 0x4)) {
    int64_t first = (int32_t)ByteGetLe32(keys), last = (int32_t)ByteGetLe32(keys + 4 * (keyCount - 1));
    time = last > first ? (int32_t)(clock % (uint64_t)(last - first)) : 0;
  }
  return ModelKeyLerpColor(keys, keyCount, time, alphaFactor);
}

//============================================================================
// Pose
//============================================================================

namespace {

// The BONE bits belong to the flags word in a bone's head, the TEXANIM bits to the one in a
// texture animation's head. The two words are separate, so a bit means nothing across them.
enum : uint32_t {
  BONE_LEVELS = 0xFF,
  BONE_ACTION_POINTS_SHIFT = 8,
  BONE_ACTION_POINTS_MASK = 0x1F,
  BONE_LIGHT = 1u << 26,
  BONE_NO_SLOT = 1u << 28,
  BONE_BILLBOARD = 1u << 30,
  BONE_BILLBOARD_UPRIGHT = 1u << 31,
  TEXANIM_CLOCK = 1u << 27,
  TEXANIM_PROJECTION = 1u << 29,
};

float F32(const uint8_t *p) {
  uint32_t bits = ByteGetLe32(p);
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

// One bone's tracks: {u16 position, rotation, scale key counts} and the
// three tracks in that order; a track of no keys is absent.
struct BoneKeys {
  uint32_t counts[3];
  const uint8_t *tracks[3];
};

// The tracks follow the six bytes of counts without gaps, and a key takes 4 bytes of time plus its
// value. With counts 2, 1 and 0, position starts at byte 6, rotation at 38 and scale at 58.
BoneKeys ReadBone(const ModelTrack &track) {
  static const uint32_t VALUE_BYTES[3] = {12, 16, 12};
  BoneKeys k;
  const uint8_t *at = track.keys + 6;
  for (int i = 0; i < 3; ++i) {
    k.counts[i] = ByteGetLe16(track.keys + 2 * i);
    k.tracks[i] = at;
    at += (size_t)k.counts[i] * (4 + VALUE_BYTES[i]);
  }
  return k;
}

// The bone's value of one track, or whether it has none.
bool Vector(const BoneKeys &k, int i, int32_t time, float out[3]) {
  if (!k.counts[i])
    return false;
  ModelKeyLerpVector(k.tracks[i], k.counts[i], time, out);
  return true;
}

// No model means no slots, which lets the pose loop compare against the count without testing the
// handle again.
uint32_t WorldSlots(HGrModel model) {
  return model ? IGrModelFromHandle(model)->m_combiner.m_worldToCombined.Count() : 0;
}

void Billboard(uint32_t flags, const float full[12], const float upright[12]) {
  // True when neither billboard bit, 30 or 31, is set. If both are, the upright matrix wins.
  if (flags <= 0x3FFFFFFFu)
    return;
  GrTransformStrip(GR_TRANSFORM_WORLD, GR_MATRIX_STRIP_ROTATION);
  const float *b = (flags & BONE_BILLBOARD_UPRIGHT) ? upright : full;
  GrTransformMultiply(GR_TRANSFORM_WORLD, b, b + 4, b + 8);
}

// One side of a bone: its skeleton's track at a time.
struct Side {
  const ModelSkeleton *skeleton;
  int32_t time;
};

// Position, rotation and scale of one bone blended between two sides with
// weight x on b (x = 0: a alone), then applied.
void EvalBone(const float pivot[3], uint32_t flags, uint32_t bone, Side a, Side b, float x,
              const float full[12], const float upright[12]) {
  // Keyed positions are offsets from the pivot, weighted and summed. With pivot 10, offsets 2 and
  // 4 and x = 0.25 the result is 10 + 1.5 + 1 = 12.5.
  float p[3] = {pivot[0], pivot[1], pivot[2]};
  float qa[4] = {0, 0, 0, 1}, qb[4] = {0, 0, 0, 1}, sa[3] = {1, 1, 1}, sb[3] = {1, 1, 1};
  bool rotation = false, scale = false;
  const Side sides[2] = {a, b};
  float weights[2] = {1.0f - x, x};
  // At weight 0 the second side is not read at all, and the first one counts in full.
  for (int s = 0; s < (x != 0.0f ? 2 : 1); ++s) {
    const ModelSkeletonDesc &d = sides[s].skeleton->desc;
    // The sides may come from another skeleton with fewer bones. A missing bone adds no offset and
    // keeps the identity rotation and scale.
    if (bone >= d.animCount)
      continue;
    BoneKeys k = ReadBone(d.boneTracks[bone]);
    float v[3];
    if (Vector(k, 0, sides[s].time, v))
      for (int i = 0; i < 3; ++i)
        p[i] += (x != 0.0f ? weights[s] : 1.0f) * v[i];
    // Keys on one side are enough to need a rotation. The side without them stays at identity, so
    // the blend leans toward the unrotated bone.
    if (k.counts[1]) {
      rotation = true;
      ModelKeyLerpRotation(k.tracks[1], k.counts[1], sides[s].time, s ? qb : qa);
    }
    if (Vector(k, 2, sides[s].time, s ? sb : sa))
      scale = true;
  }
  if (rotation) {
    float q[4], r0[4], r1[4], r2[4];
    if (x != 0.0f)
      ModelQuatBlend(qa, qb, x, q);
    else
      memcpy(q, qa, sizeof(q));
    // The matrix takes in the position too, which is why only the other branch translates.
    ModelQuatToMatrix(q, p, r0, r1, r2);
    GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
  } else {
    GrTransformTranslate(GR_TRANSFORM_WORLD, p);
  }
  // Comes between rotation and scale: it replaces the rotation gathered so far, and the bone's own
  // scale then applies on top of the billboard.
  Billboard(flags, full, upright);
  if (scale) {
    float s[3];
    for (int i = 0; i < 3; ++i)
      s[i] = x != 0.0f ? (1.0f - x) * sa[i] + x * sb[i] : sa[i];
    GrTransformScale(GR_TRANSFORM_WORLD, s);
  }
}

// Builds one texture matrix per animation and stores it in the slot of the same number. factor is
// the weight of the previous sequence, as for the bones.
void PoseTextures(CModel *model, float factor, const ModelSkeleton *skel2, uint64_t clock) {
  const ModelSkeletonDesc &d = model->m_skel->desc;
  for (uint32_t k = 0; k < d.texAnimCount; ++k) {
    const ModelTrack &anim = d.texAnims[k];
    float offset[3] = {F32(anim.head), F32(anim.head + 4), F32(anim.head + 8)};
    uint32_t flags = ByteGetLe32(anim.head + 12);
    uint32_t counts[2] = {ByteGetLe16(anim.keys), ByteGetLe16(anim.keys + 2)};
    // Two 16-bit counts come first, then the offset keys and the scale keys at 16 bytes each. With
    // three offset keys the scales start at byte 4 + 48 = 52.
    const uint8_t *tracks[2] = {anim.keys + 4, anim.keys + 4 + 16 * (size_t)counts[0]};
    int32_t time = (int32_t)model->current.time;
    bool global = (flags & TEXANIM_CLOCK) != 0;
    // An animation on the clock repeats after the later of its two last keys, so offset and scale
    // stay in step. If that key is at 0 the time stays 0, which avoids a division by zero.
    if (global) {
      int32_t last = 0;
      for (int i = 0; i < 2; ++i)
        if (counts[i]) {
          int32_t t = (int32_t)ByteGetLe32(tracks[i] + 4 * (counts[i] - 1));
          last = t > last ? t : last;
        }
      time = last > 0 ? (int32_t)(clock % (uint64_t)last) : 0;
    }
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    float tr[3] = {0, 0, 0}, sc[3] = {1, 1, 1};
    if (counts[0])
      ModelKeyLerpVector(tracks[0], counts[0], time, tr);
    if (counts[1])
      ModelKeyLerpVector(tracks[1], counts[1], time, sc);
    // Clock animations do not depend on the sequence, so there is nothing to fade. The other
    // skeleton may also have fewer animations than this one.
    if (factor != 0.0f && !global && skel2 && k < skel2->desc.texAnimCount) {
      // The other side's animation of the same slot at the previous time.
      const ModelTrack &other = skel2->desc.texAnims[k];
      uint32_t oc[2] = {ByteGetLe16(other.keys), ByteGetLe16(other.keys + 2)};
      const uint8_t *ot[2] = {other.keys + 4, other.keys + 4 + 16 * (size_t)oc[0]};
      int32_t tb = (int32_t)model->previous.time;
      float trb[3] = {0, 0, 0}, scb[3] = {1, 1, 1};
      if (oc[0])
        ModelKeyLerpVector(ot[0], oc[0], tb, trb);
      if (oc[1])
        ModelKeyLerpVector(ot[1], oc[1], tb, scb);
      for (int i = 0; i < 3; ++i) {
        tr[i] = (1.0f - factor) * tr[i] + factor * trb[i];
        sc[i] = (1.0f - factor) * sc[i] + factor * scb[i];
      }
    }
    float at[3] = {offset[0] + tr[0], offset[1] + tr[1], offset[2] + tr[2]};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, at);
    // During a blend the other side may have brought a scale even if this one has no scale keys.
    if (counts[1] || factor != 0.0f)
      GrTransformScale(GR_TRANSFORM_TEXTURE, sc);
    // Added last, this shift acts first on a coordinate, so the scale works around the middle of
    // the texture. With scale 2 and a total offset of 0.5, coordinate 0.5 stays put and 1 moves to
    // 1.5.
    static const float CENTRE[3] = {-0.5f, -0.5f, 0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, CENTRE);
    if (flags & TEXANIM_PROJECTION) {
      // For projected coordinates, FLIP and BACK together take -1 to 1 into 0 to 1 and turn the
      // vertical axis over: x = -1 gives 0, and y = 1 gives 0.
      static const float BACK[3] = {0.5f, 0.5f, 0.0f}, FLIP[3] = {0.5f, -0.5f, 1.0f};
      GrTransformTranslate(GR_TRANSFORM_TEXTURE, BACK);
      GrTransformScale(GR_TRANSFORM_TEXTURE, FLIP);
    }
    if (model->m_grModel)
      GrModelSetTextureTransform(model->m_grModel, k);
  }
}

}  // namespace

// Walks the bones in file order, parents first, and keeps the parents' matrices on the world
// transform stack. Lights, action points and slots are numbered by running counters, so their
// order has to follow the order of the bones.
void ModelPoseSkeleton(CModel *model, float factor, const float fullBillboard[12],
                       const float uprightBillboard[12], uint64_t clock) {
  // A lineage file that did not load leaves its sequences on the model's
  // own bones rather than ending the process.
  const ModelSkeleton *skel1 = ModelSeqSkeleton(model, model->current.sequence);
  if (!skel1)
    skel1 = model->m_skel;
  const ModelSkeleton *skel2 =
      factor != 0.0f ? ModelSeqSkeleton(model, model->previous.sequence) : skel1;
  if (!skel2)
    skel2 = skel1;
  const ModelSkeletonDesc &d = model->m_skel->desc;
  TArray<ModelBoneOverride> &layers = model->boneOverrides;
  // nextLayer only moves forward, so the layers must be sorted by bone. A layer that comes after
  // one for a higher bone would be passed over.
  uint32_t nextLayer = 0, slot = 0, light = 0, actionPoint = 0, emitter = 0, streakEmitter = 0;
  uint32_t slots = WorldSlots(model->m_grModel);
  uint32_t effectSlots =
      (model->flags & MODEL_FLAG_EFFECT_MODEL) ? WorldSlots(model->m_grEffectModel) : 0;
  int64_t depth = 0;
  for (uint32_t i = 0; i < d.animCount; ++i) {
    const uint8_t *head = d.boneTracks[i].head;
    float pivot[3] = {F32(head), F32(head + 4), F32(head + 8)};
    uint32_t flags = ByteGetLe32(head + 12);
    // Zero means a child of the bone just done, or a first root. A count of n goes back to the
    // matrix saved n levels up.
    uint32_t levels = flags & BONE_LEVELS;
    // A hierarchy that climbs above its root is cut at the root.
    if (levels > depth)
      levels = (uint32_t)depth;
    // Back up to the parent: a new save point, or a return to an old one.
    if (levels)
      GrTransformRevert(GR_TRANSFORM_WORLD, levels);
    else
      GrTransformPush(GR_TRANSFORM_WORLD);
    // A push adds a level. Going back n levels drops n - 1 saved matrices and keeps the last for
    // the next sibling, so level bytes 0, 0, 0, 2 give depths 1, 2, 3, 2.
    depth += 1 - (int64_t)levels;

    Side a = {skel1, (int32_t)model->current.time};
    while (nextLayer < layers.Count() && layers[nextLayer].bone < i)
      ++nextLayer;
    // A bone with layers is blended against those alone; the cross-fade factor does not touch it.
    if (nextLayer < layers.Count() && layers[nextLayer].bone == i) {
      // Each layer of the bone in turn, over the current sequence.
      bool first = true;
      for (; nextLayer < layers.Count() && layers[nextLayer].bone == i; ++nextLayer) {
        const ModelBoneOverride &layer = layers[nextLayer];
        const ModelSkeleton *own = ModelSeqSkeleton(model, layer.sequence);
        // Returns to the parent's matrix before the next layer, which would otherwise be applied
        // on top of the one before it.
        if (!first)
          GrTransformRevert(GR_TRANSFORM_WORLD, 1);
        first = false;
        EvalBone(pivot, flags, i, a, {own ? own : skel1, (int32_t)layer.time}, layer.weight,
                 fullBillboard, uprightBillboard);
      }
    } else if (factor != 0.0f) {
      EvalBone(pivot, flags, i, a, {skel2, (int32_t)model->previous.time}, factor, fullBillboard,
               uprightBillboard);
    } else {
      EvalBone(pivot, flags, i, a, a, 0.0f, fullBillboard, uprightBillboard);
    }
    if ((flags & BONE_LIGHT) && s_eventProcs.light)
      s_eventProcs.light(model, light++);
    uint32_t points = (flags >> BONE_ACTION_POINTS_SHIFT) & BONE_ACTION_POINTS_MASK;
    // Runs before the pivot is taken back out, so the hook sees the world matrix at the bone's
    // pivot. The two emitter counters carry on from bone to bone.
    if (points && s_eventProcs.actionPoints)
      s_eventProcs.actionPoints(model, actionPoint, points, &emitter, &streakEmitter);
    // Counted even when the hook is absent, so that the index always matches the skeleton's point
    // table.
    actionPoint += points;
    // Vertices and child pivots are given in model space, so the pivot is taken out again. For a
    // bone without keys or billboard this cancels the first translation and leaves the parent's
    // matrix.
    float back[3] = {-pivot[0], -pivot[1], -pivot[2]};
    GrTransformTranslate(GR_TRANSFORM_WORLD, back);
    // Bones past the slots the geometry draws with have nowhere to go.
    if (!(flags & BONE_NO_SLOT)) {
      if (slot < slots)
        GrModelSetTransform(model->m_grModel, slot);
      if (slot < effectSlots)
        GrModelSetTransform(model->m_grEffectModel, slot);
      // Advances even past the last slot drawn, but not for a bone without one, because the
      // geometry's slot numbers skip such bones.
      ++slot;
    }
  }
  // Drops the levels still open after the last bone, so the caller gets the world stack back as it
  // was.
  if (depth > 0)
    GrTransformPop(GR_TRANSFORM_WORLD, (uint32_t)depth);
  PoseTextures(model, factor, skel2, clock);
}

//============================================================================
// Visibility toggles
//============================================================================

namespace {

enum : uint32_t {
  TOGGLE_SUBMODEL = 0,
  TOGGLE_LIGHT = 1,
  TOGGLE_CLOUD = 2,
  TOGGLE_ACTION_POINT = 3,
  TOGGLE_CLOTH = 4,
  TOGGLE_SUBMODEL_TOO = 5,
  TOGGLE_MAX = 32,
};

// The effect model has the same submodels in the same order, so it is switched along with the main
// one under the same index.
void SetSubmodel(CModel *model, uint32_t index, uint32_t shown) {
  if (model->m_grModel)
    GrModelSetSubmodelVisible(model->m_grModel, index, shown);
  if ((model->flags & MODEL_FLAG_EFFECT_MODEL) && model->m_grEffectModel)
    GrModelSetSubmodelVisible(model->m_grEffectModel, index, shown);
}

// Indices come from the file: one out of range is skipped, as is an
// action of a type this program does not know.
void RunActions(CModel *model, const uint8_t *list, uint32_t value) {
  const ModelGeometryDesc &g = model->m_geom->desc;
  // A list is a count followed by pairs of type and index, so pair j starts at byte 4 + 8 * j.
  uint32_t count = ByteGetLe32(list);
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t type = ByteGetLe32(list + 4 + 8 * (size_t)j);
    uint32_t index = ByteGetLe32(list + 8 + 8 * (size_t)j);
    switch (type) {
    case TOGGLE_SUBMODEL:
    case TOGGLE_SUBMODEL_TOO:
      if (index < model->m_geom->PartCount())
        SetSubmodel(model, index, value);
      break;
    case TOGGLE_LIGHT:
      if (model->lights && index < g.lightCount && model->lights[index]) {
        if (value)
          GrLightEnable(model->lights[index]);
        else
          GrLightDisable(model->lights[index]);
      }
      break;
    case TOGGLE_CLOUD:
      if (model->clouds && index < g.cloudCount)
        model->clouds[index].enabled = value;
      break;
    case TOGGLE_ACTION_POINT:
      if (model->m_actionPoints && index < model->m_skel->desc.actionPointCount)
        model->m_actionPoints[index].visible = value;
      break;
    case TOGGLE_CLOTH:
      // The submodels hold the geosets first, then the clouds, then the cloths. With three geosets
      // and one cloud, cloth 0 is submodel 4.
      if (index < g.clothCount)
        SetSubmodel(model, g.geosetCount + g.cloudCount + index, value);
      break;
    default:
      LogMsgA(2, "Model: toggle action of unknown type %u", type);
      break;
    }
  }
}

}  // namespace

// Works out which toggles are shown at the current time. visibilityMask remembers the last result,
// and the geometry's actions run just for the toggles that changed.
void ModelAnimateToggles(CModel *model) {
  const ModelSkeleton *skeleton = ModelSeqSkeleton(model, model->current.sequence);
  if (!skeleton || !model->m_geom)
    return;
  const ModelSkeletonDesc &s = skeleton->desc;
  const ModelGeometryDesc &g = model->m_geom->desc;
  // The toggles may come from another skeleton file than the geometry's action lists, so the
  // shorter of the two tables sets the limit.
  uint32_t count = s.toggleCount < g.toggleActionCount ? s.toggleCount : g.toggleActionCount;
  // The mask has 32 bits, and shifting by 32 or more would be undefined.
  if (count > TOGGLE_MAX)
    count = TOGGLE_MAX;
  int32_t time = (int32_t)model->current.time;
  for (uint32_t i = 0; i < count; ++i) {
    // {u32 parent, u32 key count, u32 invert, key times}
    const uint8_t *t = s.toggles[i];
    // A parent with a lower index has already been settled in this pass; one with a higher index
    // is still seen as the last pass left it.
    uint32_t parent = ByteGetLe32(t), keyCount = ByteGetLe32(t + 4), invert = ByteGetLe32(t + 8);
    // A toggle that names no other toggle as its parent stands at the root.
    bool parentShown =
        parent >= count || parent == i || (model->visibilityMask & (1u << parent)) != 0;
    // A lone key is no track: it counts as none.
    uint32_t value = keyCount >= 2 ? ModelKeyFind(t + 12, keyCount, time) & 1 : invert;
    // The low bit of the key index flips at each key. With invert 0 the toggle shows at odd
    // indices, with invert 1 at even ones. Without a track, value equals invert and the toggle
    // stays hidden.
    bool shown = parentShown && value != invert;
    uint32_t bit = 1u << i;
    if (shown && !(model->visibilityMask & bit)) {
      model->visibilityMask |= bit;
      RunActions(model, g.toggleActions[i], 1);
    } else if (!shown && (model->visibilityMask & bit)) {
      model->visibilityMask &= ~bit;
      RunActions(model, g.toggleActions[i], 0);
    }
  }
}
