// Materials: how the surfaces of a submodel are coloured. A material joins
// a collage (its textures), a shader (its stages and passes, one of four
// kinds) and the flags and sort order its submodels are drawn with. Equal
// descriptions share one object of each kind, so the back end builds each
// distinct set-up once; it reads stages, passes, programs and material-file
// chunks back by id through core callback slots 0 and 23 to 29.
//
// Threads: the graphics thread; only reference counts are interlocked.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"

typedef HHandle HGrMaterial;
typedef HHandle HGrMaterialProgram;

constexpr uint32_t GR_MATERIAL_KEY = HandleKey("grmt");
constexpr uint32_t GR_MATERIAL_PROGRAM_KEY = HandleKey("grmp");

enum : uint32_t {
  GR_SORT_DEFAULT = 0,  // the material chooses
  GR_SORTS = 17,
};

// Material flags with a name; the others are listed where they are read.
enum : uint32_t {
  GR_MATERIAL_READY_WITH_TEXTURES = 0x2,
  GR_MATERIAL_DISABLE_CULLING = 0x80,
};

// Shader flags the analysis derives.
enum : uint32_t {
  GR_SHADER_CALLER_MASK = 0x3381b9fe,  // the bits that take part in sharing
  GR_SHADER_TRANSLUCENT = 0x4000000,
  GR_SHADER_INCONSISTENT_BLEND = 0x400000,
  GR_SHADER_PROGRAMMED = 0x10000000,
};

enum : uint32_t {
  GR_PROGRAM_PIXEL = 0,
  GR_PROGRAM_VERTEX = 1,
};

class CGrMaterial;

//============================================================================
// Creation (handles)
//============================================================================

// Layers beneath the topmost load layer above layer 0 are dropped.
// texFlags, texArray and texTransform may each be null.
HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture *texture,
                             const uint32_t *texOp, const uint32_t *texFlags,
                             const int32_t *texArray, const int32_t *texTransform,
                             uint32_t materialFlags, uint32_t sortOrder);
// Explicit stage records per pass. A null texture handle is a stage
// without texture; the collage holds the others in stage order.
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t *bufferOp,
                                   const uint32_t *stageCount, uint32_t stageTotalCount,
                                   const HGrTexture *texture, const uint32_t *texArgs,
                                   const uint32_t *texColorOp, const uint32_t *texAlphaOp,
                                   const uint32_t *texFlags, const int32_t *texArray,
                                   const int32_t *texTransform, uint32_t materialFlags,
                                   uint32_t sortOrder);
// Passes of pixel (and optionally vertex) programs; textures are numbered
// across the passes.
HGrMaterial GrMaterialCreateProgrammed(uint32_t passCount, const HGrMaterialProgram *pixelProgram,
                                       const HGrMaterialProgram *vertexProgram,
                                       const uint32_t *textureCount, const HGrTexture *texture,
                                       const uint32_t *texFlags, const int32_t *texArray,
                                       const int32_t *texTransform, const uint32_t *frameBlend,
                                       uint32_t materialFlags, uint32_t sortOrder);
// A material over a copy of material-file bytes; resolved before it returns.
HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void *data, uint32_t textureCount,
                                     const HGrTexture *texture, uint32_t texTransformCount,
                                     const uint32_t *texTransform, uint32_t materialFlags);
// A material over a material file read in the background. Loose names
// stay inside the program's and the data folders.
HGrMaterial GrMaterialLoad(const char16_t *filename, uint32_t textureCount,
                           const HGrTexture *texture, uint32_t texTransformCount,
                           const uint32_t *texTransform, uint32_t materialFlags);
// Program bytes are back-end shader code; this unit does not look inside.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void *data,
                                           uint32_t constantCount, const char *const *constants);
bool GrMaterialIsReady(HGrMaterial material);

//============================================================================
// Material objects, for the rest of the graphics core
//============================================================================

// No checks and no trimming; one reference for the caller.
CGrMaterial *IGrMaterialCreate(uint32_t layerCount, GrTextureObject *const *texture,
                               const uint32_t *texOp, const uint32_t *texFlags,
                               const int32_t *texArray, const int32_t *texTransform,
                               uint32_t materialFlags, uint32_t sortOrder);
void IGrMaterialAddRef(CGrMaterial *material);
void IGrMaterialRelease(CGrMaterial *material);
CGrMaterial *IGrMaterialFromHandle(HGrMaterial material);

struct GrMaterialDrawInfo {
  int32_t shaderId;
  uint32_t shaderFlags;
  int32_t collageId;
  uint32_t materialFlags;
  uint32_t sortOrder;
};
// These resolve a material from a file first.
void IGrMaterialGetDrawInfo(CGrMaterial *material, GrMaterialDrawInfo *info);
uint32_t IGrMaterialGetTexArrayRange(CGrMaterial *material);
uint32_t IGrMaterialGetTexTransformRange(CGrMaterial *material);
bool IGrMaterialIsValid(CGrMaterial *material);
bool IGrMaterialIsReady(CGrMaterial *material);
// Marks the textures the shader uses under maskIndex (0 to 3) as used.
void IGrMaterialUseTextures(CGrMaterial *material, uint32_t deviceId, uint32_t maskIndex,
                            float depth);
// Per frame: moves pending material files on.
void IGrMaterialPollFiles();

//============================================================================
// Core callbacks (slots 0, 23, 26 to 29)
//============================================================================

uint32_t DdiCollageGetTextures(uint32_t collageId, const uint32_t **textureIds);
// Writes the shader flags, then the pass; a pass the shader cannot give is
// the two-record fallback pass, with result 0.
uint32_t DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t *stageCounts,
                          uint32_t *stages, uint32_t *shaderFlags, uint32_t *lastPass);
// The first chunk of the shader's file bytes with the tag (its tag, size
// and data), or null; waits for a pending file.
const void *DdiShaderGetBinary(uint32_t shaderId, uint32_t tag, uint32_t *shaderFlags,
                               uint32_t *transformCount, const uint32_t **transforms);
const void *DdiPixelProgramGet(uint32_t programId, uint32_t *bytes, uint32_t *constCount,
                               const void **consts);
const void *DdiVertexProgramGet(uint32_t programId, uint32_t *bytes, uint32_t *constCount,
                                const void **consts);
uint32_t DdiShaderIsBinary(uint32_t shaderId);
