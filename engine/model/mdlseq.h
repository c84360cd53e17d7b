// Animation sequences of a model: finding them, playing them by id (with a
// fallback id) or by index, cross-fading from the running sequence, timed
// overlays and per-bone blend layers. Advancing and posing is mdlpose.
//
// Threads: the UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/model.h"

// One entry of a skeleton's time table: a sequence's events in time order.
struct ModelTimeEntry {
  uint32_t value;
  float time;  // seconds
};

// Play flags.
enum : uint32_t {
  MODEL_PLAY_BACKWARD = 0x1,  // starts at the end time
  MODEL_PLAY_SWITCH = 0x2,    // no cross-fade
  MODEL_PLAY_ONCE = 0x4,      // stops at the end
  MODEL_PLAY_FROZEN = 0x8,    // the time does not advance
  MODEL_PLAY_KEEP = 0x10,     // the current sequence only takes the new flags
};

enum : uint32_t {
  MODEL_SEQUENCE_NO_FALLBACK = 0xFFFFFFFFu,
  MODEL_CROSS_FADE_TICKS = 20000,
};

struct ModelSequenceFallback {
  uint32_t sequenceId;
  uint32_t fallbackId;  // MODEL_SEQUENCE_NO_FALLBACK for none
};

struct ModelSequenceInfo {
  uint32_t id;
  float duration;  // seconds
  float d;
};

// Installs the process's fallback table; once per process (asserted).
void ModelSetSequenceFallbacks(uint32_t count, const ModelSequenceFallback *pairs);

// *count entries have the id; *first is where the first one stands, or
// where the id would stand.
void ModelFindSequence(HModel model, uint32_t sequenceId, uint32_t *count, uint32_t *first);
// Zeros when the skeleton has no sequences; an index out of range logs and
// answers for index 0.
void ModelGetSequenceInfo(HModel model, uint32_t index, ModelSequenceInfo *data);
// The sequence's time-table entries; null and 0 for an index out of range.
const ModelTimeEntry *ModelGetSequenceEvents(HModel model, uint32_t index, uint32_t *count);
// Appends every sequence id in order, duplicates included.
void ModelEnumSequences(HModel model, TArray<uint32_t> *sequenceArray);

// By id: a missing id takes one fallback step, else the first sequence.
void ModelPlaySequence(HModel model, uint32_t sequenceId, uint32_t playFlags);
void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t playFlags);
// Times in seconds; ramps must fit in the blend time and the ratio lie in
// (0, 1] (asserted). A second overlay while one runs is ignored.
uint32_t ModelPlaySequenceOverlay(HModel model, uint32_t index, float startOffset, float blendTime,
                                  float rampInTime, float rampOutTime, float blendRatio);

// Blend layers on the bones the first sequence of the id deforms.
void ModelBlendSequence(HModel model, uint32_t sequenceId, float weight, uint32_t playFlags);
// position 0 is the start, 1 the end, clamped.
void ModelSetBlendPosition(HModel model, uint32_t sequenceId, float position);
void ModelRemoveBlendSequence(HModel model, uint32_t sequenceId);
