// The screen passes' built-in materials and the pass cache's insides, for
// the manager and the tests.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"

// Built-in pass materials ("QMAT"), made by postprocgen.py.
struct PostProcBlob {
  const uint8_t *data;
  uint32_t bytes;
};
enum : uint32_t {
  POSTPROC_BLOB_DOWNSAMPLE,
  POSTPROC_BLOB_BLUR1,
  POSTPROC_BLOB_BLUR2,
  POSTPROC_BLOB_COPY,
  POSTPROC_BLOB_MOTION_BLUR,
  POSTPROC_BLOB_BLOOM,
  POSTPROC_BLOB_BLOOM_SCREEN,
  POSTPROC_BLOB_SATURATION,
  POSTPROC_BLOB_TINT,
  POSTPROC_BLOB_DISTORT,
  POSTPROC_BLOBS,
};
PostProcBlob PostProcBuiltinBlob(uint32_t which);
// The shader constants the programs name.
extern const char *const POSTPROC_PROGRAM_CONSTANTS[];
extern const uint32_t POSTPROC_PROGRAM_CONSTANT_COUNT;

// Pass slots of the model cache.
enum : uint32_t {
  POSTPROC_SLOT_COMBINE = 0,
  POSTPROC_SLOT_DISTORT = 1,
  POSTPROC_SLOT_BLUR1 = 2,
  POSTPROC_SLOT_BLUR2 = 3,
  POSTPROC_SLOT_COPY = 6,
  POSTPROC_SLOT_DOWNSAMPLE = 8,
  POSTPROC_SLOT_MOTION_BLUR = 10,
  POSTPROC_SLOTS = 13,
};

// The slot's model, remade only when the material data, the grid flag or
// the textures differ from the last lookup. texCount is 1 or 2.
HGrModel PostProcGetPassModel(uint32_t slot, uint32_t bytes, const void *data,
                              uint32_t texCount, const HGrTexture *textures, bool grid);
// Draws one pass model into the destination and flushes.
void PostProcDrawPassModel(HGrModel model, uint32_t dest);
// The distortion grid (made on first use), the target now active (null for
// the back buffer), and the set's failure flag.
HGrGeoset PostProcGridGeoset();
HGrTexture PostProcActiveTarget();
bool PostProcTargetsFailed();
// Shader constant ids, looked up when targets are first made.
enum : uint32_t {
  POSTPROC_CONST_BLOOM_AMOUNT,
  POSTPROC_CONST_BLUR_PARAMS,
  POSTPROC_CONST_DISTORT_AFT,
  POSTPROC_CONST_MOTION_BLUR,
  POSTPROC_CONST_LEVELS,
  POSTPROC_CONST_SATURATION,
  POSTPROC_CONST_SCREEN_DIMS_INV,
  POSTPROC_CONST_TINT_COLOR,
  POSTPROC_CONST_TINT_COLOR_COMP,
  POSTPROC_CONST_TRANSFER_AMOUNT,
  POSTPROC_CONSTS,
};
uint32_t PostProcConstId(uint32_t which);

//============================================================================
// The manager's resolved values of this frame
//============================================================================

enum : uint32_t {
  POSTPROC_EFFECT_BLOOM = 0x1,
  POSTPROC_EFFECT_DISTORT = 0x2,
  POSTPROC_EFFECT_MOTION_BLUR = 0x4,
  POSTPROC_EFFECT_TINT = 0x8,
};
struct PostProcResolved {
  uint32_t activeMask;   // 0x1 bloom, 0x4 motion blur, 0x8 tint or saturation
  uint32_t effectFlags;  // POSTPROC_EFFECT_* present
  uint32_t enabledMask;  // all ones when the device qualified
  float bloom;
  float motionBlur[2];  // alpha, zoom
  float tint[2];        // amount, saturation
  float tintColor[3];
  float fadeWeight;
};
void PostProcGetResolved(PostProcResolved *out);
