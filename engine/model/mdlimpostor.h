// Model impostors: far away, a model whose skeleton allows it is drawn as
// one camera-facing quad textured with a picture of the model, taken from
// the nearest of eight horizontal view directions. Pictures live in cells
// of render-target sheets and are shared by every instance of the same
// geometry, skeleton, facing octant and creation flag (a target set); they
// are rendered when a visible impostor first needs them, faded in and out
// over 1.5 s of model clock, and moved between the most used views by the
// refresh pass when the sheets are full.
//
// Threads: the UI and game thread only. The manager is one static object.
#pragma once

#include <cstdint>

#include "engine/gr/grmodel.h"
#include "engine/model/mdlmat.h"
#include "engine/model/model_internal.h"

enum : uint32_t {
  MODEL_IMPOSTOR_ANGLES = 8,
  IMP_SHEET_COUNT = 14,
  IMP_SHEET_SIZE = 256,
  IMP_FADE_TICKS = 150000,
  IMP_REFRESH_TICKS = 50000,
  IMP_STATUS_NOT_AVAILABLE = 0,
  IMP_STATUS_ALLOCATED = 1,
};

// Device capability bits (metric 19) the impostors read.
enum : uint32_t {
  IMP_CAP_EFFECT_PICTURES = 0x8000,  // pictures get model effect 2
  IMP_CAP_SHEETS = 0x100000,         // render-target sheets are allowed
};

// Counters of s_perfCounts.
enum : uint32_t {
  IMP_COUNTER_BINARY_CELLS,
  IMP_COUNTER_OTHER_CELLS,
  IMP_COUNTER_IMAGES,  // rendered since the last refresh
  IMP_COUNTER_CELLS_32,
  IMP_COUNTER_CELLS_64,
  IMP_COUNTER_CELLS_OTHER,
  IMP_COUNTER_TARGETS,  // allocated cells
  IMP_COUNTERS,
};

// Select flags (the render flags of the pass).
enum : uint32_t {
  IMP_SELECT_NEAR_IS_NONE = 0x1,  // nearer than the switch distance: no impostor
  IMP_SELECT_NO_FADE = 0x2,       // neither fade nor use counting
};

//============================================================================
// Impostors
//============================================================================

// forward and up are the model's axes; flag is the model's creation flag
// 0x40. Returns the impostor id (never 0).
uint32_t ImpostorCreate(ModelGeometry *geometry, ModelSkeleton *skeleton, const float position[3],
                        const float forward[3], const float up[3], uint32_t numAngles,
                        uint32_t flag);
// 0 for id 0, else 1.
uint32_t ImpostorDestroy(uint32_t impostorId);
// Whether the impostor is drawn this frame. camera is a view entry
// (position first); switchDist2 the switch distance squared. *engaged is
// set once the impostor took part in the choice.
uint32_t ImpostorSelect(uint32_t impostorId, const float *camera, float switchDist2,
                        uint64_t clock, uint32_t flags, uint32_t *engaged);
int32_t ImpostorGetFade(uint32_t impostorId);
HGrModel ImpostorGetModel(uint32_t impostorId);
// Places the quad: rows are the camera's 3 rows of 4 floats (their
// translation words are not read), dir the horizontal direction from the
// camera to the model.
void ImpostorPlace(uint32_t impostorId, const float *rows, const float dir[2], const float *scale);
// Id 0 is ignored.
void ImpostorMove(uint32_t impostorId, const float position[3], const float forward[3],
                  const float up[3]);
// opacity 0 to 255. Returns 1 once the fade is complete (above 149,999).
uint32_t ImpostorSetOpacity(uint32_t impostorId, float opacity, uint8_t *modelAlpha);

//============================================================================
// Manager
//============================================================================

// Once per frame with the clock before the frame's ticks: re-renders every
// picture after a device restore, and runs the refresh pass.
void ImpostorTick(uint64_t clock);
// Creates the sheets when the device allows them; the UI's start and end.
void ImpostorStartup();
void ImpostorShutdown();
uint32_t ImpostorsEnabled();
// The switch distance of a skeleton whose file gives none.
float ModelSkeletonDefaultImpostorDistance(const ModelSkeleton *skeleton);

// Hooks the impostors into model construction and the render pass. Runs
// from a static initialiser and again at ImpostorStartup.
void ImpostorInstall();

// For tests and displays.
uint32_t ImpostorGetCounter(uint32_t counter);
uint32_t ImpostorGetTargetSet(uint32_t impostorId);
// Target sets in use (count above 0).
uint32_t ImpostorTargetSetCount();
// The cell of one angle of a target set: its size, its status and its
// rectangle in its sheet as fractions; null texture when it has none.
struct ImpostorCellInfo {
  uint32_t width, height;
  uint32_t status;
  HGrTexture renderTarget;
  HGrMaterial mtl;
  float rect[4];
  uint32_t uses;
};
void ImpostorGetCell(uint32_t targetId, uint32_t angle, ImpostorCellInfo *info);
// The octant (view angle) of a horizontal direction.
uint32_t ImpostorOctant(float x, float y);

// The built-in impostor material binary (mdlimpostordata.cpp).
enum : uint32_t {
  IMP_BLOB_MATERIAL,
  IMP_BLOBS,
};
ModelBuiltinBlob ImpBuiltinBlob(uint32_t which);
extern const char *const IMP_PROGRAM_CONSTANTS[];
extern const uint32_t IMP_PROGRAM_CONSTANT_COUNT;
