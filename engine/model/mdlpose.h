// Advancing a model's sequences and posing its skeleton: the loop rules and
// event windows of a sequence state, the cross-fade and loop-seam blends,
// blend layers, and the colour tracks of submodels.
//
// Threads: the UI and game thread only.
#pragma once

#include <cstdint>

#include "engine/model/model_internal.h"

enum : int32_t {
  MODEL_SEAM_BLEND_TICKS = 10000,  // either side of a loop seam
};

// Where the effects unit hears of the events a sequence passes; windows are
// half-open and come in time order.
struct ModelEventProcs {
  // Sound events at times relative to the sequence's start in [from, to).
  void (*sounds)(CModel *model, const ModelSequence *sequence, int32_t from, int32_t to);
  // Attach events at absolute times in [from, to).
  void (*attaches)(CModel *model, const ModelSequence *sequence, int32_t from, int32_t to);
  // While posing, on the bone's current world matrix: the bone's count
  // action points from index first, with the running cloud and streak
  // emitter indexes they advance, and the next light of the geometry.
  void (*actionPoints)(CModel *model, uint32_t first, uint32_t count, uint32_t *emitter,
                       uint32_t *streakEmitter);
  void (*light)(CModel *model, uint32_t index);
};
// Returns the previous procs; null entries hear nothing. The procs in
// place at start-up are the effects unit's.
ModelEventProcs ModelSetEventProcs(const ModelEventProcs &procs);
// The model layer's own (start-up installs them).
const ModelEventProcs &ModelDefaultEventProcs();

// Advances one state by ticks, wrapping or stopping at the end and firing
// the windows it passes (model may be null: no events). True when the pose
// of the state changed.
bool ModelSequenceAdvance(CModel *model, ModelSequenceState *state, int32_t ticks);
// Advances the current and previous states and the blend layers; returns
// the weight of the previous state over the current one (0 for none).
float ModelAdvanceSequences(CModel *model, int32_t ticks);

// Poses every bone onto the world transform, on top of the placement
// already there, and stores the bone and texture-transform slots of the
// graphics models. factor is what ModelAdvanceSequences returned; the
// billboards (three rows each) are those of the view in use.
void ModelPoseSkeleton(CModel *model, float factor, const float fullBillboard[12],
                       const float uprightBillboard[12], uint64_t clock);

// Shows and hides what the visibility toggles name as their keys turn
// them on and off at the current sequence's time.
void ModelAnimateToggles(CModel *model);

// Submodel colours from the colour tracks (or the base colour when asked
// to refresh), and material constants from their tracks.
void ModelAnimateColors(CModel *model);
void ModelAnimateConstants(CModel *model);
// The value of one animated constant record at the sequence time (record
// flag bit 0) or on the clock.
void ModelConstantValue(const ModelSkeletonDesc &skeleton, const ModelAnimConst &record,
                        int32_t time, uint64_t clock, float out[4]);

// ARGB of colour track `track` (index + 1) at time, or at the clock within
// the track's span unless material flag bit 2 asks for the sequence time.
uint32_t ModelColorTrackEval(const ModelSkeleton *skeleton, uint32_t track, uint32_t materialFlags,
                             int32_t time, uint64_t clock, float alphaFactor);
