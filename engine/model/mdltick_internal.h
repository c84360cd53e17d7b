// The frame machinery of the model layer: the model clock, the render pass
// (detail, placement, animation, queueing) and the view stack, and the
// seams to the sequence and pose unit built beside it.
//
// Threads: the UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/path.h"
#include "engine/gr/grcloud.h"
#include "engine/model/model.h"
#include "engine/model/model_internal.h"

// Second flag word (CModel::detail).
enum : uint32_t {
  MODEL_DETAIL_LEVEL_MASK = 0x7,       // 1, 2 or 4
  MODEL_DETAIL_CLOTH_LOW = 0x8,        // cloths were told low detail
  MODEL_DETAIL_LATE_MATERIALS = 0x10,  // not ready when first drawn
  MODEL_DETAIL_MATERIALS_READY = 0x20,
  MODEL_DETAIL_CLOUDS_HIDDEN = 0x40,
  MODEL_DETAIL_GEOSETS_HIDDEN = 0x80,
};

enum : uint32_t {
  MODEL_FADE_IN_TICKS = 40000,
  MODEL_CLOUD_STEP_TICKS = 500,
  MODEL_FLAG_CLOUDS_ALIVE = 0x10000000,
  // Link-mode byte of a linked child's skeleton.
  MODEL_LINKMODE_ALWAYS = 0x4,
  MODEL_LINKMODE_AT_PARENT = 0x40,
  MODEL_LINKMODE_PARENT_PLACEMENT = 0x80,
  MODEL_LINKMODE_CLOUDLIKE = 0xF2,
};

// The model clock in ticks of 1/100,000 s. It counts in 64 bits so that
// differences stay right however long the client runs.
uint64_t ModelClock();
// Sets the clock (a client resuming, and the tests).
void ModelClockSet(uint64_t ticks);
const float *ModelGetWind();
int32_t ModelImpostorsDisabled();

// The camera of the top view entry and its billboard matrices (3 rows of
// 4 floats each).
const float *ModelViewCamera();
const float *ModelViewBillboard();
const float *ModelViewUpright();
uint32_t ModelViewCount();

void ModelApplyPlacement(CModel *model, bool setSlots);
void ModelSelectDetail(CModel *model, uint32_t renderFlags);
uint32_t ModelAnimate(CModel *model, int32_t ticks, ModelRenderList *list, uint32_t renderFlags);
void ModelQueue(CModel *model, ModelRenderList *list);
// The detail level chosen for a model at squared distance d2 whose first
// bounding cylinder has the given size.
uint32_t ModelDetailForDistance(float d2, float size);

// The link-mode byte of a linked child's skeleton.
uint8_t ModelLinkMode(const CModel *model);

// Sets the model's current opacity (the render pass's fades).
void ModelApplyOpacity(CModel *model, uint32_t opacity);
// Unlinks a child from one action point and drops the link's reference.
void ModelUnlinkChild(CModel *parent, ModelActionPoint *point, CModel *child);

//============================================================================
// Seams to the sequence, pose and effect units
//============================================================================

// The defaults are the sequence and pose unit's and no impostors.
struct ModelTickProcs {
  // Advances the sequences by ticks; the blend factor goes to pose.
  float (*advanceSequences)(CModel *model, int32_t ticks);
  void (*poseSkeleton)(CModel *model, float factor);
  void (*animateColors)(CModel *model);
  void (*animateConstants)(CModel *model);
  void (*animateToggles)(CModel *model);
  // Impostor decision and fades; null entries take defaults that never
  // show an impostor.
  bool (*impostorDecide)(CModel *model, const float *camera, float switchDist2, uint64_t clock,
                         uint32_t renderFlags, bool *hold, int32_t *fadeState);
  HGrModel (*impostorModel)(CModel *model);
  void (*impostorPlace)(CModel *model, const float *billboard, const float *upright,
                        const float dir[2], float scale);
  // True while the fade runs, with the model's alpha.
  bool (*impostorFade)(CModel *model, uint32_t target, uint32_t *alpha);
  int32_t (*impostorFadeState)(CModel *model);
  void (*impostorTick)(uint64_t clock);
};
// Returns the previous procs; null entries take the defaults.
ModelTickProcs ModelSetTickProcs(const ModelTickProcs &procs);

//============================================================================
// Effects and attachments
//============================================================================

// The graphics core's effect calls, replaceable by tests.
struct ModelEffectProcs {
  uint32_t (*cloudUpdate)(HHandle cloud, float dt, const float wind[3], uint32_t emitterCount,
                          const uint32_t *emitterFlags);
  void (*clothSimulate)(HHandle cloth, float dt, uint32_t iterations, HGrModel model,
                        uint32_t submodel, const float acceleration[3], float dragTime);
  void (*lightningSource)(HHandle lightning, uint32_t index, uint32_t shape, float period,
                          const GrCloudRange *range, const float position[3],
                          uint32_t targetMask);
  void (*lightningTarget)(HHandle lightning, uint32_t index, uint32_t shape,
                          const GrCloudRange *range, const float position[3]);
  uint32_t (*lightningUpdate)(HHandle lightning, float dt, uint32_t sourceMask,
                              uint32_t targetMask);
  void (*streakEmit)(HHandle streak, uint32_t emitter, float dt, const float pointA[3],
                     const float velocityA[3], const float pointB[3], const float velocityB[3]);
  void (*streakColor)(HHandle streak, uint32_t emitter, const uint32_t *color);
  void (*streakFinish)(HHandle streak);
  void (*lightDiffuse)(HHandle light, const uint8_t color[3], float intensity);
  void (*lightRange)(HHandle light, float nearDist, float farDist);
};
const ModelEffectProcs &ModelGetEffectProcs();
// Returns the previous procs; null entries take the graphics core's.
ModelEffectProcs ModelSetEffectProcs(const ModelEffectProcs &procs);
// The real entries, which null members take (start-up installs them).
const ModelEffectProcs &ModelDefaultEffectProcs();

// Runs an attach event: creates the event's model and links it at its
// attach id, to stay (time 0x7FFFFFFF) or until it has finished.
void ModelRunAttachEvent(CModel *model, uint32_t time, uint32_t nameIndex);
// Runs the kind-0 attach events of the skeleton with a <= time < b.
void ModelFireAttachEvents(CModel *model, uint32_t a, uint32_t b, const ModelSkeleton *skeleton);

// While posing, with the bone's matrix current: the bone's count action
// points from index first, the emitters and streak emitters on them (from
// the running indexes, which advance), and the children linked to them.
void ModelUpdateActionPoints(CModel *model, uint32_t first, uint32_t count, uint32_t *emitter,
                             uint32_t *streakEmitter);
// While posing: light `index` of the geometry takes its place from the
// current matrix.
void ModelPlaceLight(CModel *model, uint32_t index);
// Plays the sound events of the sequence at times (from its start) in
// [from, to).
void ModelFireSoundEvents(CModel *model, int32_t from, int32_t to, const ModelSequence *sequence);
// Loads world slot `slot` of a graphics model as the current world matrix;
// false (nothing loaded) for a slot the model does not have.
bool ModelLoadSlot(HGrModel model, uint32_t slot);
// A sound event's file name: joined to the skeleton file's folder unless
// either is an archive id or the skeleton's name has no folder.
const char16_t *ModelSoundPath(const ModelSkeleton *skeleton, const char16_t *name,
                               char16_t out[MAX_PATH]);
// Starts the sound of an 18-byte event record at its place in the model
// and keeps it in list; null when the record names no sound.
HHandle ModelPlaySound(CModel *model, const uint8_t *record, uint32_t playFlags,
                       TArray<ModelSoundEntry> *list);
// Runs the permanent attach event of a freshly built model, if it has one.
void ModelRunLastingAttach(CModel *model);

// Steps the clouds at most once per 500 ticks; true while any is alive.
bool ModelTickClouds(CModel *model, int32_t ticks);
void ModelSimulateCloths(CModel *model, int32_t ticks, bool allowDetailSwitch);
void ModelUpdateLightnings(CModel *model, int32_t ticks);
void ModelUpdateStreaks(CModel *model, int32_t ticks);
void ModelAnimateLights(CModel *model, uint32_t time);
void ModelUpdateSounds(CModel *model);
// The largest remaining effect time in seconds of the model and its
// children; stopSpawning stops the emitters first.
float ModelEffectTime(CModel *model, bool stopSpawning);
