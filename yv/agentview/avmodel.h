// What the agent view asks of models, through one table of calls, so that
// views, ghosts and triggers can be driven by a stand-in model service in
// tests. The defaults are the model layer's own functions; where the model
// layer has no public call yet, the default answers as a model without
// that feature would.
//
// Threads: the UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/model.h"

struct AvModelSequenceInfo {
  uint32_t id;
  float duration;  // seconds
};

// One entry of a sequence's event table: an event id at a time (seconds).
struct AvModelEvent {
  uint32_t id;
  float time;
};

struct AvModelApi {
  // Handles.
  void (*close)(HModel model);
  HModel (*duplicate)(HModel model);
  // Creation; createFlags as ModelCreate. preload is 0 while loading.
  HModel (*create)(const char16_t *fileName, const float position[3], uint32_t createFlags);
  uint32_t (*preload)(const char16_t *fileName);
  void (*setRenderLayer)(HModel model, int32_t layer);

  // Placement and appearance.
  void (*setPosition)(HModel model, const float position[3], const float forward[3],
                      const float up[3]);
  void (*setPositionFacing)(HModel model, const float position[3], const float forward[3]);
  void (*setScale)(HModel model, float scale);
  void (*setOpacity)(HModel model, uint32_t opacity);
  void (*addEffect)(HModel model, uint32_t effectId);
  void (*removeEffect)(HModel model, uint32_t effectId);
  void (*setShaderParam)(HModel model, uint32_t index, const float value[4]);
  // A reference to the blit texture of the id (the caller closes it); null
  // when there is none.
  HGrTexture (*getBlitTexture)(HModel model, uint32_t blitTexId);

  // Queries.
  // The geometry file's flags (0x200: an effect model is a beam) and the
  // model file header's (0x8 tilt along the facing, 0x10 follow the agent,
  // 0x20 face the target).
  uint32_t (*getFileFlags)(HModel model);
  uint32_t (*getHeaderFlags)(HModel model);
  void (*getBoundingCylinder)(HModel model, uint32_t level, float *radius, float *top,
                              float *bottom);
  uint32_t (*getAttachId)(HModel model);
  // Positions of the action points of the id; none leaves the array empty.
  void (*getActionPoints)(HModel model, uint32_t attachId, TArray<ModelVec3> *positions);
  // Seconds the model's particle emitters still need to end, stopping their
  // spawning when asked; 0 for a model without emitters.
  float (*getEffectTime)(HModel model, uint32_t stopEmitters);

  // Sequences.
  void (*findSequence)(HModel model, uint32_t sequenceId, uint32_t *count, uint32_t *first);
  void (*getSequenceInfo)(HModel model, uint32_t index, AvModelSequenceInfo *info);
  // Appends the sequence's events in time order.
  void (*getSequenceEvents)(HModel model, uint32_t index, TArray<AvModelEvent> *events);
  void (*enumSequences)(HModel model, TArray<uint32_t> *sequenceIds);
  void (*playSequence)(HModel model, uint32_t sequenceId, uint32_t playFlags);
  void (*playSequenceIndex)(HModel model, uint32_t index, uint32_t playFlags);
  // Blend layers by sequence id.
  void (*blendSequence)(HModel model, uint32_t sequenceId, float weight, uint32_t playFlags);
  void (*removeBlendSequence)(HModel model, uint32_t sequenceId);
  void (*setBlendPosition)(HModel model, uint32_t sequenceId, float position);

  // Frame.
  void (*render)(HModel model, float elapsed, ModelRenderList *list, uint32_t renderFlags);
  // Graphics models queued by render: references and picking.
  HGrModel (*grDuplicate)(HGrModel model);
  void (*grClose)(HGrModel model);
  uint32_t (*grIntersectRay)(HGrModel model, const float origin[3], const float dir[3],
                             float slope, float *distance);

  // Links of a model to an attach point of another.
  void (*link)(HModel parent, uint32_t attachId, HModel child, uint32_t linkFlags);
  void (*unlink)(HModel parent, uint32_t attachId, HModel child);
  uint32_t (*isLoaded)(HModel model);
  // Sequences a script drives, sequence variables and model sounds; the
  // model layer has none of these yet and the defaults do nothing.
  void (*stopSequence)(HModel model, uint32_t sequenceId);
  void (*setSequenceVar)(HModel model, uint32_t variable, float value);
  void (*soundPlay)(HModel model, uint32_t soundId);
  // Appends the file names the model gives for a sound id.
  void (*soundFiles)(HModel model, uint32_t soundId, TArray<const char16_t *> *files);
};

// The table in use.
const AvModelApi &AvModel();
// Null restores the model layer's functions; returns the previous table.
const AvModelApi *AvSetModelApi(const AvModelApi *api);
// The real entries, which null restores (start-up installs them).
const AvModelApi *AvDefaultModelApi();
